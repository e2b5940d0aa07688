#pragma once

#include "pages/analysis/analysis_page_vm.h"

#include <QPointer>
#include <QtCharts/QChartView>

#include <optional>

class QCategoryAxis;
class QLineSeries;
class QPieSeries;
class QScatterSeries;
class QValueAxis;

// The charts of the analysis page. Each draws what AnalysisPageVm computes for the
// current view and window width, on the theme's base colour with text-coloured
// labels, and redraws when the view or the width changes.
class AnalysisChartView : public QChartView {
    Q_OBJECT
public:
    // Draws the view model's current state.
    virtual void redraw() {}

    // A tooltip box: the lines centred in a dark rounded box whose bottom centre is
    // `anchor`, moved inside `fit`. Returns the box drawn.
    static QRectF drawTooltip(QPainter &painter, const QList<AnalysisPageVm::TextLine> &lines, QPointF anchor,
                              const QRectF &fit, int fontSize);

protected:
    AnalysisChartView(AnalysisPageVm *vm, QWidget *parent);
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // The entry at a point of the view, and the number of entries, for choosing one.
    virtual std::optional<int> indexAt(QPointF) const { return std::nullopt; }
    virtual int entryCount() const { return 0; }
    // The chart's background in the theme's base colour.
    void applyBackground();
    // The labels' and grid's look on an axis (the grid grey and 0.5 px wide).
    void styleAxis(QAbstractAxis *axis, bool grid);
    // A left axis from 0 (or `min`) to `max` with round labels.
    void setValueRange(QValueAxis *axis, double min, double max);
    // Bottom titles at whole x = 0 .. n-1 (the axis keeps a category per title for its
    // grid lines), bold, turned by `angle` radians; drawn by drawBottomTitles below the
    // plot, with the room they need kept free.
    void setBottomTitles(QCategoryAxis *axis, const QStringList &titles, double angle, bool visible);
    void drawBottomTitles(QPainter &painter) const;

public:
    // The entry (bar or month) chosen by pointer, touch or the arrow keys; its tooltip shows.
    std::optional<int> activeIndex() const { return m_active; }
    void setActiveIndex(std::optional<int> index);

    // The bottom titles as drawn now: the texts, their angle in radians, shown or not.
    QStringList bottomTitles() const { return m_titles; }
    double bottomTitleAngle() const { return m_titleAngle; }
    bool bottomTitlesShown() const { return m_titlesShown; }

protected:
    // The x coordinate in the view of x = `value` on a bottom axis from `min` to `max`.
    double xPosition(double value, double min, double max) const;
    double yPosition(double value, double min, double max) const;

    QPointer<AnalysisPageVm> m_vm;
    QChart *m_chart;
    QStringList m_titles;
    double m_titleAngle = 0;
    bool m_titlesShown = false;
    std::optional<int> m_active;
};

// A bar chart of one period: a bar per entry (rounded corners, the width of the
// window-width table), in the leakage view with the leakage at its foot in red, the
// period labels below and the tooltips: for every bar when the window is wide enough,
// else for the bar under the pointer, the finger or the keyboard's choice (the arrow
// keys). That chosen bar's tooltip also gives its share of the period's sum.
class AnalysisBarChart : public AnalysisChartView {
    Q_OBJECT
public:
    AnalysisBarChart(AnalysisPageVm *vm, BarChartType type, QWidget *parent = nullptr);
    void redraw() override;

    BarChartType type() const { return m_type; }
    QValueAxis *valueAxis() const { return m_axisY; }
    QCategoryAxis *titleAxis() const { return m_axisX; }
    // The bars whose tooltips are drawn now.
    QList<int> tooltipBars() const;
    // The bar's rectangle in the view.
    QRectF barRect(int index) const;

protected:
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    std::optional<int> indexAt(QPointF position) const override;
    int entryCount() const override;

private:
    double maxY() const;

    BarChartType m_type;
    QValueAxis *m_axisY;
    QCategoryAxis *m_axisX;
};

// The leakage rate of the last 12 months as a step line with a dot on each month;
// the tooltip of the month under the pointer (or chosen with the arrow keys) gives
// its label and rate.
class AnalysisRateChart : public AnalysisChartView {
    Q_OBJECT
public:
    explicit AnalysisRateChart(AnalysisPageVm *vm, QWidget *parent = nullptr);
    void redraw() override;

    QLineSeries *stepLine() const { return m_line; }
    QScatterSeries *dots() const { return m_dots; }
    QCategoryAxis *titleAxis() const { return m_axisX; }
    QValueAxis *valueAxis() const { return m_axisY; }

protected:
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    std::optional<int> indexAt(QPointF position) const override;
    int entryCount() const override { return 12; }

private:
    QLineSeries *m_line;
    QScatterSeries *m_dots;
    QCategoryAxis *m_axisX;
    QValueAxis *m_axisY;
};

// A ring chart: the today pie (outer radius 80, hole 50) or the year pie (65, 40).
class AnalysisPieChart : public AnalysisChartView {
    Q_OBJECT
public:
    enum class Kind { today, year };
    AnalysisPieChart(AnalysisPageVm *vm, Kind kind, QWidget *parent = nullptr);
    void redraw() override;
    QPieSeries *series() const { return m_series; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitSizes();
    Kind m_kind;
    QPieSeries *m_series;
};
