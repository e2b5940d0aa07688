#pragma once

#include "shared/page_base.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class AppScope;
class ChartLegend;
class ChartPageVm;
class ChartPlotView;
class QToolButton;

// The full-screen chart: the same view model's plot with narrow margins, a legend
// button at the top left and a close button at the top right; a double-click or
// Escape closes it too.
class FullscreenChartWindow : public QWidget {
    Q_OBJECT
public:
    FullscreenChartWindow(ChartPageVm *vm, QWidget *parent = nullptr);
    ChartPlotView *plot() const { return m_plot; }
    QToolButton *legendButton() const { return m_legendButton; }
    QToolButton *exitButton() const { return m_exitButton; }
    void showLegendSheet();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPointer<ChartPageVm> m_vm;
    ChartPlotView *m_plot;
    QToolButton *m_legendButton;
    QToolButton *m_exitButton;
};

// The Chart tab of the actuals page: the inline legend above the live chart. It
// samples on its own timer from its creation until it is destroyed, also while
// another tab of the actuals page is shown. A double-click on the plot opens the
// full-screen view; the first time the tab is shown a hint says so. After read
// time-outs the user may choose to disconnect: connectPageRequested().
class ChartPage : public PageBase {
    Q_OBJECT
public:
    explicit ChartPage(AppScope &scope, QWidget *parent = nullptr);
    ~ChartPage() override;

    // The main window's "Fullscreen" button: opens the full-screen view of the chart
    // page that exists, if any.
    static void openFullscreen();
    // The chart page that exists (the most recently created one), if any.
    static ChartPage *current();

    void openFullscreenView();
    FullscreenChartWindow *fullscreenWindow() const { return m_fullscreen; }

    ChartPageVm *viewModel() const { return m_vm; }
    ChartPlotView *plot() const { return m_plot; }
    ChartLegend *legend() const { return m_legend; }
    bool hintShown() const { return m_hintShown; }

    // "Tipp: Für Vollbild ..." for a German language code, the English hint otherwise.
    static QString doubleClickHint(const QString &languageCode);

protected:
    void onFirstShow() override;

private:
    QCoro::Task<bool> askDisconnect();
    void updateLegend();

    ChartPageVm *m_vm;
    ChartLegend *m_legend;
    ChartPlotView *m_plot;
    QPointer<FullscreenChartWindow> m_fullscreen;
    bool m_hintShown = false;
};
