/*
 * Turns the view model's segments into a drawable plan and shows it with Qt Charts.
 * planHistoryChart() filters and colours the series, collects their bounds and adds one marker per
 * drawn segment; the plan's own methods derive axis steps and label positions from those bounds.
 * HistoryChartView::redraw() rebuilds the plan when the view model's state or the palette changes
 * and recreates every line and marker series. fillLines() then hands each line its points reduced
 * to the current pixel width, and placeSegmentLabels() lays labels over the markers; a resize
 * repeats only these two steps. HistoryPlot paints the axis labels on top, reading the view's plan
 * through a pointer.
 */
#include "pages/history/history_chart_view.h"

#include "pages/history/history_page_vm.h"

#include <QEasingCurve>
#include <QEvent>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// Height kept below the plot for the x labels; redraw() gives the chart a bottom margin of this
// minus 40, that is 26 pixels.
constexpr int kBottomReserve = 66;
// Width allowed for one segment label: its text is elided to 10 pixels less, and its left edge is
// clamped so this width stays inside the view.
constexpr int kLabelWidth = 96;

// The plot with its own axis labels (the axes draw the grid only): the label rules of
// the history chart (steps, no labels at the ends) are not those of Qt Charts' axes.
class HistoryPlot : public QChartView {
public:
    // The plan belongs to HistoryChartView and is read on every paint, so it must outlive this
    // plot.
    HistoryPlot(const HistoryChartPlan *plan, QWidget *parent) : QChartView(parent), m_plan(plan) {}

protected:
    void drawForeground(QPainter *painter, const QRectF &rect) override
    {
        QChartView::drawForeground(painter, rect);
        if (m_plan->empty())
            return;
        const QRectF area = chart()->plotArea();
        painter->save();
        painter->setPen(palette().color(QPalette::Text));
        QFont font = painter->font();
        const int decimals = m_plan->yDecimals();
        // Smaller text when the y labels carry two decimals, so they fit the same left margin.
        font.setPixelSize(decimals == 2 ? 10 : 11);
        painter->setFont(font);
        for (const auto &[y, text] : m_plan->yLabels()) {
            // Only the y of the mapped point is used; minX just supplies a position on the x axis.
            const QPointF at = chart()->mapToPosition(QPointF(m_plan->minX, y));
            // Each y label sits in a 44 by 16 box that ends 4 pixels left of the plot area and is
            // centred on its value.
            painter->drawText(QRectF(area.left() - 48, at.y() - 8, 44, 16), Qt::AlignRight | Qt::AlignVCenter, text);
        }
        font.setPixelSize(10);
        painter->setFont(font);
        for (const auto &[x, text] : m_plan->xLabels()) {
            const QPointF at = chart()->mapToPosition(QPointF(x, m_plan->minY));
            // Each x label is centred in an 80-pixel box just below the plot area.
            painter->drawText(QRectF(at.x() - 40, area.bottom() + 4, 80, 14), Qt::AlignHCenter | Qt::AlignTop, text);
        }
        painter->restore();
    }

private:
    const HistoryChartPlan *m_plan;
};

} // namespace

double HistoryChartPlan::xSpan() const
{
    const double span = maxX - minX;
    // A near-zero span becomes 1, so positions divided by it (segment labels, summary shares) stay
    // finite.
    return std::abs(span) < 0.0001 ? 1.0 : span;
}

double HistoryChartPlan::yStep() const
{
    const double step = (maxY - minY) / 4;
    // Example: y from 0 to 0.2 gives 0.05, raised to 0.1; y from 0 to 8 gives 2.
    return (step == 0 || std::abs(step) < 0.1) ? 0.1 : step;
}

double HistoryChartPlan::xStep() const
{
    const double step = (maxX - minX) / 6;
    // Example: x from 0 to 3 gives 0.5, raised to 1; x from 0 to 60 gives 10.
    return std::abs(step) < 1 ? 1.0 : step;
}

QList<std::pair<double, QString>> HistoryChartPlan::xLabels() const
{
    QList<std::pair<double, QString>> labels;
    if (empty())
        return labels;
    const double step = xStep();
    const double margin = 0.02 * std::abs(xSpan());
    // k stops at 999, so a tiny step against a wide range cannot loop without end. Example: x from
    // 0 to 60 gives step 10 and margin 1.2; x = 10 to 50 are labelled, and 60 ends the loop
    // because it lies within the margin of maxX.
    for (int k = 1; k < 1000; ++k) {
        const double x = minX + k * step;
        if (x >= maxX - margin)
            break;
        if (x - minX <= margin)
            continue;
        labels.append({x, timeAxis ? historyAxisTime(x) : QString::number(x, 'f', 0)});
    }
    return labels;
}

QList<std::pair<double, QString>> HistoryChartPlan::yLabels() const
{
    QList<std::pair<double, QString>> labels;
    // A flat range has no interior to label; redraw() pads such a range by 0.5 on each side
    // instead.
    if (empty() || !(maxY > minY))
        return labels;
    const double step = yStep();
    for (int k = 1; k < 1000; ++k) {
        const double y = minY + k * step;
        // The tiny tolerance keeps rounding from adding a label at the top. Example: y from 0 to 8
        // with step 2 gives labels 2, 4 and 6, and 8 ends the loop.
        if (y >= maxY - step * 1e-6)
            break;
        labels.append({y, QString::number(y, 'f', yDecimals())});
    }
    return labels;
}

QString HistoryChartPlan::dateLabel() const
{
    return (timeAxis && !empty()) ? historyDateLabel(minX, maxX) : QString();
}

HistoryChartPlan planHistoryChart(const QList<HistoryChartSegment> &segments, const QHash<QString, bool> &visible,
                                  const std::function<QColor(const QString &)> &colorOf, const QColor &primary,
                                  const QColor &outline)
{
    HistoryChartPlan plan;
    constexpr double inf = std::numeric_limits<double>::infinity();
    double minX = inf, maxX = -inf, minY = inf, maxY = -inf;
    // One time-based segment is enough to make the whole x axis a time axis.
    for (const HistoryChartSegment &segment : segments)
        plan.timeAxis = plan.timeAxis || segment.timeBased;
    for (const HistoryChartSegment &segment : segments) {
        double segmentMinX = inf;
        QColor markerColor = outline;
        bool drawn = false;
        for (const HistorySeries &series : segment.series) {
            // A series missing from the map counts as visible.
            if (!visible.value(series.name, true) || series.count < 2)
                continue;
            const QColor color = colorOf(series.name);
            plan.lines.append({series.points, color.isValid() ? color : primary, series.summary});
            minX = std::min(minX, series.minX);
            maxX = std::max(maxX, series.maxX);
            minY = std::min(minY, series.minY);
            maxY = std::max(maxY, series.maxY);
            segmentMinX = std::min(segmentMinX, series.minX);
            // The marker takes the colour of the segment's last drawn series, or outline when that
            // has none, while the line itself falls back to primary.
            markerColor = color.isValid() ? color : outline;
            drawn = true;
        }
        // A segment with nothing drawn gets no marker.
        if (drawn)
            plan.markers.append({segmentMinX, segment.fileName, markerColor});
    }
    // Either failure returns a default plan, so markers and the time flag are dropped along with
    // the lines and empty() is true.
    if (plan.lines.isEmpty() || !std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) ||
        !std::isfinite(maxY)) {
        return HistoryChartPlan{};
    }
    plan.minX = minX;
    plan.maxX = maxX;
    plan.minY = minY;
    plan.maxY = maxY;
    return plan;
}

// The chart and both axes are created without parents; setChart() and addAxis() below give them to
// the view and the chart.
HistoryChartView::HistoryChartView(HistoryPageVm *vm, QWidget *parent)
    : QWidget(parent), m_vm(vm), m_date(new QLabel(this)), m_chart(new QChart), m_x(new QValueAxis), m_y(new QValueAxis)
{
    setObjectName(QStringLiteral("historyChart"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_date->setObjectName(QStringLiteral("historyDateLabel"));
    m_date->setAlignment(Qt::AlignCenter);
    QFont small = m_date->font();
    small.setPixelSize(12);
    m_date->setFont(small);
    layout->addWidget(m_date);
    m_view = new HistoryPlot(&m_plan, this);
    m_view->setObjectName(QStringLiteral("historyPlot"));
    m_view->setAccessibleName(QStringLiteral("History chart"));
    m_view->setChart(m_chart);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setRubberBand(QChartView::NoRubberBand);
    m_view->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_view, 1);
    m_chart->legend()->hide();
    m_chart->setBackgroundRoundness(0);
    m_chart->setAnimationOptions(QChart::SeriesAnimations);
    m_chart->setAnimationDuration(150);
    m_chart->setAnimationEasingCurve(QEasingCurve(QEasingCurve::Linear));
    m_chart->addAxis(m_x, Qt::AlignBottom);
    m_chart->addAxis(m_y, Qt::AlignLeft);
    // Qt's own axis labels stay hidden because HistoryPlot paints them; the axes keep only grid
    // and lines, with ticks placed by anchor and interval.
    for (QValueAxis *axis : {m_x, m_y}) {
        axis->setLabelsVisible(false);
        axis->setMinorGridLineVisible(false);
        axis->setTickType(QValueAxis::TicksDynamic);
    }
    // Without a view model the view stays empty, since redraw() then produces an empty plan.
    if (m_vm)
        connect(m_vm, &HistoryPageVm::stateChanged, this, &HistoryChartView::redraw);
    redraw();
}

qsizetype HistoryChartView::pointsShown() const
{
    qsizetype count = 0;
    for (QLineSeries *line : m_lines)
        count += line->count();
    return count;
}

void HistoryChartView::redraw()
{
    const QPalette pal = palette();
    const QColor divider = pal.color(QPalette::Mid);
    if (m_vm) {
        const QPointer<HistoryPageVm> vm = m_vm;
        m_plan = planHistoryChart(
            m_vm->segments(), m_vm->seriesVisibility(), [vm](const QString &name) { return vm->seriesColor(name); },
            pal.color(QPalette::Highlight), pal.color(QPalette::Mid));
    } else {
        m_plan = HistoryChartPlan{};
    }
    // Every series is rebuilt from scratch; resetting m_columnsShown makes fillLines() fill the
    // new, empty lines even when the width has not changed.
    m_chart->removeAllSeries();
    m_lines.clear();
    m_columnsShown = -1;
    // Colours are read from the palette on every call, which is why a palette change triggers
    // redraw().
    m_chart->setBackgroundBrush(pal.color(QPalette::Base));
    m_chart->setPlotAreaBackgroundVisible(false);
    QPen grid(divider, 1, Qt::DashLine);
    for (QValueAxis *axis : {m_x, m_y}) {
        axis->setGridLinePen(grid);
        axis->setLinePen(QPen(divider, 1));
        axis->setVisible(!m_plan.empty());
    }
    m_date->setText(m_plan.dateLabel());
    m_date->setVisible(!m_plan.dateLabel().isEmpty());
    // Left margin for the painted y labels, wider when they show two decimals.
    const int leftReserve = m_plan.yDecimals() == 2 ? 46 : 42;
    m_chart->setMargins(QMargins(leftReserve, 8, 12, kBottomReserve - 40));
    // An empty plan still clears the segment labels and repaints, so old labels and text
    // disappear.
    if (m_plan.empty()) {
        placeSegmentLabels();
        m_view->viewport()->update();
        return;
    }
    const double span = m_plan.xSpan();
    // The range uses xSpan(), so a single x value still gives an axis one unit wide.
    m_x->setRange(m_plan.minX, m_plan.minX + span);
    m_x->setTickAnchor(m_plan.minX);
    m_x->setTickInterval(m_plan.xStep());
    double low = m_plan.minY, high = m_plan.maxY;
    // A flat series, for example all values 3, gets the range 2.5 to 3.5 so the plot has height;
    // the markers below use the same padded range.
    if (!(high > low)) {
        low -= 0.5;
        high += 0.5;
    }
    m_y->setRange(low, high);
    m_y->setTickAnchor(m_plan.minY);
    m_y->setTickInterval(m_plan.yStep());

    // Lines are created empty and in plan order: fillLines() pairs m_lines[i] with m_plan.lines[i]
    // by index and supplies their points.
    for (const HistoryChartPlan::Line &line : m_plan.lines) {
        auto *series = new QLineSeries;
        series->setPen(QPen(line.color, 2));
        series->setPointsVisible(false);
        m_chart->addSeries(series);
        series->attachAxis(m_x);
        series->attachAxis(m_y);
        m_lines << series;
    }
    // Markers are separate two-point vertical series spanning the padded y range; they are not
    // kept in m_lines, so pointsShown() and fillLines() leave them out.
    for (const HistorySegmentMarker &marker : m_plan.markers) {
        auto *series = new QLineSeries;
        QColor color = marker.color;
        color.setAlphaF(0.35);
        QPen pen(color, 1);
        pen.setDashPattern({6, 4});
        series->setPen(pen);
        series->append(marker.x, low);
        series->append(marker.x, high);
        m_chart->addSeries(series);
        series->attachAxis(m_x);
        series->attachAxis(m_y);
    }
    fillLines();
    placeSegmentLabels();
}

void HistoryChartView::fillLines()
{
    // Two points per pixel column at most: the chart's work no longer grows with the log,
    // and a long series is redrawn from its summary, not from every point.
    const int columns = std::max(1, m_view->width());
    // Nothing is redone while the width in pixels matches the last fill.
    if (columns == m_columnsShown)
        return;
    m_columnsShown = columns;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const HistoryChartPlan::Line &line = m_plan.lines[i];
        if (line.summary.isEmpty()) {
            // A series without a summary is reduced over the plan's whole x range at the full
            // width.
            m_lines[i]->replace(reduceToColumns(line.points, m_plan.minX, m_plan.maxX, columns));
            continue;
        }
        // A long series' summary, at the pixels its stretch of the x axis takes.
        const double share = std::clamp((line.summary.lastX - line.summary.firstX) / m_plan.xSpan(), 0.0, 1.0);
        // Example: a summary covering 30 of a 60-unit span in an 800-pixel view gets ceil(0.5 ×
        // 800) = 400 columns; at least one column is always asked for.
        m_lines[i]->replace(reduceSummary(line.summary, std::max(1, int(std::ceil(share * columns)))));
    }
}

void HistoryChartView::placeSegmentLabels()
{
    // Labels are recreated on every call, each resize included, rather than moved.
    qDeleteAll(m_segmentLabels);
    m_segmentLabels.clear();
    // With labels turned off or nothing drawn, the deletion above is all that happens.
    if (!m_vm || !m_vm->showSegmentLabels() || m_plan.empty())
        return;
    const int chartWidth = m_view->width();
    const QPalette pal = palette();
    QColor surface = pal.color(QPalette::Base);
    surface.setAlphaF(0.85);
    for (const HistorySegmentMarker &marker : m_plan.markers) {
        auto *label = new QLabel(m_view);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setObjectName(QStringLiteral("segmentLabel"));
        QColor border = marker.color;
        border.setAlphaF(0.55);
        label->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 4px; "
                                            "padding: 1px 4px; font-size: 10px; color: %3; }")
                                 .arg(surface.name(QColor::HexArgb), border.name(QColor::HexArgb),
                                      pal.color(QPalette::Text).name()));
        // Long names are cut with an ellipsis; the tooltip keeps the full text.
        const QString text = label->fontMetrics().elidedText(marker.label, Qt::ElideRight, kLabelWidth - 10);
        label->setText(text);
        label->setToolTip(marker.label);
        label->adjustSize();
        // The position is scaled across the whole view width, not the plot area. Example: width
        // 500 and a marker halfway gives 250; a marker at maxX gives 500, clamped to 404 so the
        // label fits; below 96 pixels every label sits at 0.
        const double left = (marker.x - m_plan.minX) / m_plan.xSpan() * chartWidth;
        const int maxLeft = chartWidth < kLabelWidth ? 0 : chartWidth - kLabelWidth;
        label->move(int(std::clamp(left, 0.0, double(maxLeft))), 2);
        label->show();
        m_segmentLabels << label;
    }
}

void HistoryChartView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the width-dependent parts are redone; the plan and the series stay.
    fillLines();
    placeSegmentLabels();
}

void HistoryChartView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Pens and backgrounds hold palette colours, so a palette change needs a full redraw.
    if (event->type() == QEvent::PaletteChange)
        redraw();
}
