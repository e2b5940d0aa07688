#pragma once

#include "pages/analysis/analysis_charts.h"
#include "pages/analysis/analysis_page_vm.h"
#include "shared/page_base.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class AppScope;
class DecoratedBoxCommon;
class ExpansionTileCommon;
class QLabel;
class QGridLayout;
class QScrollArea;
class QTabBar;
class QVBoxLayout;

// The menu page "Analysis" of the internal edition: sample figures of the consumption
// of today, the last 7 days, 4 weeks and 12 months as charts with statistics, and in
// its leakage view their leakage, the year's leakage share and the leakage rate. The
// bottom bar switches the view; every section can be collapsed and keeps that while
// it stays on screen. It reads nothing from a sensor and needs no connection.
class AnalysisPage : public PageBase {
    Q_OBJECT
public:
    explicit AnalysisPage(AppScope &scope, QWidget *parent = nullptr);
    ~AnalysisPage() override;

    AnalysisPageVm *viewModel() const { return m_vm; }
    QTabBar *navigationBar() const { return m_navigation; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The section of that title while it is on the page, else null.
    ExpansionTileCommon *section(const QString &title) const;
    // The titles of the sections on the page, top to bottom.
    QStringList sectionTitles() const;
    AnalysisBarChart *barChart(BarChartType type) const { return m_barCharts.value(int(type)); }
    AnalysisPieChart *todayPie() const { return m_todayPie; }
    AnalysisPieChart *yearPie() const { return m_yearPie; }
    AnalysisRateChart *rateChart() const { return m_rateChart; }
    // The statistics lines shown under a bar chart.
    QStringList statisticTexts(BarChartType type) const;
    // The texts shown under the pies, as they are visible now.
    QStringList todayTexts() const;
    QStringList yearTexts() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ExpansionTileCommon *addSection(const QString &title, int position = -1);
    QWidget *buildToday();
    QWidget *buildBarSection(BarChartType type);
    QWidget *buildYearPie();
    // A pie with its consumption and leakage lines under it.
    QWidget *buildPie(AnalysisPieChart::Kind kind, int height, int topMargin, const QString &consumption,
                      const QString &leakage, AnalysisPieChart *&pie, QLabel *&consumptionLabel,
                      QLabel *&leakageLabel);
    void fillStatistics(BarChartType type);
    void applyView();
    void followWindow();
    void updateIcons();

    AnalysisPageVm *m_vm;
    QPointer<QWidget> m_window;
    QTabBar *m_navigation;
    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    QHash<QString, DecoratedBoxCommon *> m_boxes;
    QHash<int, AnalysisBarChart *> m_barCharts;
    QHash<int, QGridLayout *> m_statistics;
    AnalysisPieChart *m_todayPie = nullptr;
    AnalysisPieChart *m_yearPie = nullptr;
    QWidget *m_yearBlock = nullptr;
    QLabel *m_todayConsumption = nullptr;
    QLabel *m_todayLeakage = nullptr;
    QLabel *m_yearConsumption = nullptr;
    QLabel *m_yearLeakage = nullptr;
    QPointer<AnalysisRateChart> m_rateChart;
};
