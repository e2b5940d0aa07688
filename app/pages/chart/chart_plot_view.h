#pragma once

#include "pages/chart/chart_page_vm.h"

#include <QHash>
#include <QPointer>
#include <QtCharts/QChartView>

class QDateTimeAxis;
class QLineSeries;
class QToolButton;
class QValueAxis;
class CursorValueBox;

// The plot of the live chart: one line per drawn chart value on a left and a right
// value axis over the time window, the grid, the cursor's dashed line, its value
// box and its switch. It draws what ChartPageVm computes; each series' points are
// set with one replace() per tick (never appended point by point).
class ChartPlotView : public QChartView {
    Q_OBJECT
public:
    // `fullscreen`: narrow margins and no double-click to enter the full-screen view.
    ChartPlotView(ChartPageVm *vm, bool fullscreen, QWidget *parent = nullptr);
    ~ChartPlotView() override;

    // Draws the view model's current state.
    void redraw();

    QLineSeries *lineFor(const QString &key) const { return m_lines.value(key); }
    QValueAxis *leftAxis() const { return m_left; }
    QValueAxis *rightAxis() const { return m_right; }
    QDateTimeAxis *timeAxis() const { return m_time; }
    QToolButton *cursorButton() const { return m_cursorButton; }
    CursorValueBox *cursorBox() const { return m_box; }
    const ChartPageVm::Layout &layoutShown() const { return m_layout; }

    // Y label text of the axis for `value` with `decimals` decimals.
    static QString yLabel(double value, int decimals);

signals:
    // A double-click, or Enter: the tab opens the full-screen view, which closes on it.
    void doubleClicked();

protected:
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyPalette();
    void placeOverlays();
    void updateTimeTicks();
    void styleAxis(QValueAxis *axis, const ChartPageVm::AxisLines &lines, bool hasLines, bool grid);
    void cursorAt(const QPoint &position);

    QPointer<ChartPageVm> m_vm;
    bool m_fullscreen;
    QChart *m_chart;
    QDateTimeAxis *m_time;
    QValueAxis *m_left;
    QValueAxis *m_right;
    QHash<QString, QLineSeries *> m_lines;
    QHash<QString, int> m_revisionShown; // per line: the series revision its points come from
    ChartPageVm::Layout m_layout;
    QToolButton *m_cursorButton;
    CursorValueBox *m_box;
};

// The box with the cursor's time and values, at the top left of the plot area.
class CursorValueBox : public QWidget {
    Q_OBJECT
public:
    explicit CursorValueBox(QWidget *parent = nullptr);
    void setEntries(const QList<ChartPageVm::CursorEntry> &entries);
    const QStringList &lines() const { return m_lines; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<ChartPageVm::CursorEntry> m_entries;
    QString m_time;
    QStringList m_lines;
};

// A step of 1, 2 or 5 times a power of ten that gives about five labels over the span.
double niceStep(double span);

// "HH:mm:ss" in local time of a point's x (milliseconds since the epoch).
QString chartTimeText(double msecsSinceEpoch);
