#pragma once

#include "pages/history/history_chart_data.h"

#include <QChartView>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineSeries;
class QValueAxis;
class HistoryPageVm;

// One dashed vertical line per drawn segment, at its smallest x.
struct HistorySegmentMarker {
    double x = 0;
    QString label;
    QColor color;
};

// What the history chart draws, worked out from the segments: the lines with their
// colours, the bounds, the markers and the axis rules.
struct HistoryChartPlan {
    struct Line {
        Line(QList<QPointF> points, QColor color, HistorySummary summary = {})
            : points(std::move(points)), color(color), summary(std::move(summary))
        {
        }
        QList<QPointF> points;
        QColor color;
        HistorySummary summary; // a long series: drawn from this instead of its points
    };
    QList<Line> lines;
    QList<HistorySegmentMarker> markers;
    bool timeAxis = false;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool empty() const { return lines.isEmpty(); }
    // The x span used for positions (1 when it is nearly 0).
    double xSpan() const;
    int yDecimals() const { return historyYAxisDecimalPlaces(maxY - minY); }
    // The left axis' label step ((maxY - minY) / 4; 0.1 when that is below 0.1).
    double yStep() const;
    // The bottom axis' label step ((maxX - minX) / 6; 1 when below 1).
    double xStep() const;
    // Bottom labels: (x, text), none at the ends or within 2 % of the span from them.
    QList<std::pair<double, QString>> xLabels() const;
    // Left labels: (y, text), none at the axis' minimum or maximum.
    QList<std::pair<double, QString>> yLabels() const;
    // The date line above the chart (time axis only; else empty).
    QString dateLabel() const;
};

// Works out the plan: hidden series (visibility false) and series with fewer than two
// points are left out; a name without a colour gets `primary`, a marker without one `outline`.
HistoryChartPlan planHistoryChart(const QList<HistoryChartSegment> &segments, const QHash<QString, bool> &visible,
                                  const std::function<QColor(const QString &)> &colorOf, const QColor &primary,
                                  const QColor &outline);

// The history chart: the date line, the plot and the segment labels over it. Points are
// reduced to a minimum and maximum per horizontal pixel before the chart sees them.
class HistoryChartView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryChartView(HistoryPageVm *vm, QWidget *parent = nullptr);
    void redraw();
    const HistoryChartPlan &plan() const { return m_plan; }
    QLabel *dateLabel() const { return m_date; }
    QList<QLabel *> segmentLabels() const { return m_segmentLabels; }
    QChartView *chartView() const { return m_view; }
    // Points handed to the chart, summed over its lines.
    qsizetype pointsShown() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fillLines();
    void placeSegmentLabels();

    QPointer<HistoryPageVm> m_vm;
    QLabel *m_date;
    QChartView *m_view;
    QChart *m_chart;
    QValueAxis *m_x;
    QValueAxis *m_y;
    HistoryChartPlan m_plan;
    QList<QLineSeries *> m_lines;
    QList<QLabel *> m_segmentLabels;
    int m_columnsShown = -1;
};
