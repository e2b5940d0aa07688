/*
 * Draws the analysis page charts from AnalysisPageVm: a bar chart per period, the 12-month
 * leakage-rate step line and two ring charts. The shared base redraws whenever the view model
 * signals a change of view or window width, or the palette changes. Bars, bottom titles, tooltips
 * and focus rings are not chart series; they are painted by hand in drawForeground from the
 * chart's current plot area. The base holds one chosen entry, m_active, which is set by hover,
 * press or the arrow keys and cleared on focus loss. Each subclass supplies indexAt and entryCount
 * to map a position or key to that entry.
 */
#include "pages/analysis/analysis_charts.h"

#include "pages/chart/chart_plot_view.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <cmath>

namespace {

const QColor gridColor(0x9E, 0x9E, 0x9E);
const QColor tooltipColor(0x37, 0x47, 0x4F);
// Corner radius of each bar, in pixels; the focus ring around a bar uses this plus 2.
constexpr double barRadius = 5;
constexpr double tooltipPadding = 6;
// Vertical gap between a bar's top and the bottom of its tooltip.
constexpr double tooltipGap = 6;

QFont boldFont(int pixelSize, bool bold = true)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// QPainter::rotate takes degrees, while title angles are kept in radians.
constexpr double degrees(double radians)
{
    return radians * 180.0 / M_PI;
}

// The index moved by the arrow keys over `count` entries, or nothing for another key.
std::optional<int> steppedIndex(const QKeyEvent *event, std::optional<int> current, int count)
{
    // With nothing chosen yet, Left starts at the last entry and Right at the first. After that
    // the index stops at the ends: with count 12 and current 0, Left stays at 0.
    if (count <= 0)
        return std::nullopt;
    if (event->key() == Qt::Key_Left)
        return current ? std::max(0, *current - 1) : count - 1;
    if (event->key() == Qt::Key_Right)
        return current ? std::min(count - 1, *current + 1) : 0;
    return std::nullopt;
}

} // namespace

// --- AnalysisChartView

AnalysisChartView::AnalysisChartView(AnalysisPageVm *vm, QWidget *parent)
    : QChartView(parent), m_vm(vm), m_chart(new QChart)
{
    // setChart gives the view ownership of m_chart.
    setChart(m_chart);
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::NoRubberBand);
    setFrameShape(QFrame::NoFrame);
    m_chart->legend()->hide();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->setBackgroundRoundness(0);
    m_chart->setMargins(QMargins(4, 8, 8, 4));
    m_chart->setPlotAreaBackgroundVisible(false);
    // A null view model leaves the view unconnected, and every redraw returns at once.
    if (m_vm) {
        // The derived redraw runs through these connections; the base constructor itself cannot
        // reach the override.
        connect(m_vm, &AnalysisPageVm::viewChanged, this, &AnalysisChartView::redraw);
        connect(m_vm, &AnalysisPageVm::windowWidthChanged, this, &AnalysisChartView::redraw);
    }
}

void AnalysisChartView::changeEvent(QEvent *event)
{
    QChartView::changeEvent(event);
    // Background, axis labels and title colours come from the palette, so a theme change repaints
    // them all.
    if (event->type() == QEvent::PaletteChange)
        redraw();
}

void AnalysisChartView::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    // The hand-drawn foreground depends on the plot area, which changes with the size.
    viewport()->update();
}

void AnalysisChartView::applyBackground()
{
    m_chart->setBackgroundBrush(palette().color(QPalette::Base));
}

void AnalysisChartView::setActiveIndex(std::optional<int> index)
{
    // An unchanged choice causes no repaint.
    if (index == m_active)
        return;
    m_active = index;
    viewport()->update();
}

void AnalysisChartView::mouseMoveEvent(QMouseEvent *event)
{
    setActiveIndex(indexAt(event->position()));
    event->accept();
}

void AnalysisChartView::mousePressEvent(QMouseEvent *event)
{
    // Pressing also chooses an entry, so a tap on a touch screen shows a tooltip without any
    // hover.
    setActiveIndex(indexAt(event->position()));
    event->accept();
}

void AnalysisChartView::leaveEvent(QEvent *event)
{
    QChartView::leaveEvent(event);
    // A keyboard choice stays while the view has focus, even after the pointer leaves.
    if (!hasFocus())
        setActiveIndex(std::nullopt);
}

void AnalysisChartView::keyPressEvent(QKeyEvent *event)
{
    // Only arrow keys that produce an index are consumed; every other key goes to QChartView.
    if (const auto next = steppedIndex(event, m_active, entryCount())) {
        setActiveIndex(next);
        event->accept();
        return;
    }
    QChartView::keyPressEvent(event);
}

void AnalysisChartView::focusOutEvent(QFocusEvent *event)
{
    QChartView::focusOutEvent(event);
    setActiveIndex(std::nullopt);
}

void AnalysisChartView::styleAxis(QAbstractAxis *axis, bool grid)
{
    axis->setLabelsColor(palette().color(QPalette::Text));
    axis->setLineVisible(false);
    axis->setGridLineVisible(grid);
    QPen pen(gridColor, 0.5);
    axis->setGridLinePen(pen);
    axis->setMinorGridLineVisible(false);
}

void AnalysisChartView::setValueRange(QValueAxis *axis, double min, double max)
{
    axis->setRange(min, max);
    axis->setTickType(QValueAxis::TicksDynamic);
    // Ticks are anchored at 0 and spaced by niceStep of the range.
    axis->setTickAnchor(0.0);
    const double step = niceStep(max - min);
    axis->setTickInterval(step);
    // Labels are whole numbers when the step is 1 or more, otherwise one decimal.
    axis->setLabelFormat(step >= 1 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
    QFont font;
    font.setPixelSize(12);
    axis->setLabelsFont(font);
}

namespace {
// Pixels between the bottom of the plot and the top of the turned titles.
constexpr double titleGap = 8;
const int titleFontSize = 10;

// Width and height of a title's lines.
QSizeF titleSize(const QString &title)
{
    const QFontMetricsF metrics(boldFont(titleFontSize));
    double width = 0;
    const QStringList lines = title.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    return QSizeF(width, metrics.height() * double(lines.size()));
}
} // namespace

void AnalysisChartView::setBottomTitles(QCategoryAxis *axis, const QStringList &titles, double angle, bool visible)
{
    // Old categories are removed first, so a redraw never stacks labels.
    for (const QString &label : axis->categoriesLabels())
        axis->remove(label);
    // Each title sits on a whole x with half a slot at either end. For 12 titles the range is -0.5
    // to 11.5.
    axis->setRange(-0.5, double(titles.size()) - 0.5);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (qsizetype i = 0; i < titles.size(); ++i)
        axis->append(QString::number(i), double(i));
    // The axis would cut turned titles short; they are drawn by drawBottomTitles.
    axis->setLabelsVisible(false);
    m_titles = titles;
    m_titleAngle = angle;
    m_titlesShown = visible;
    // Room below the plot for the highest turned title.
    double room = 0;
    if (visible)
        for (const QString &title : titles) {
            const QSizeF size = titleSize(title);
            // |w·sin a| + |h·cos a| is the height of the title's box once turned by a. For w = 40,
            // h = 12 and a = π/4 that is about 36.8, so the bottom margin becomes ceil(36.8 + 8) +
            // 4 = 49.
            room = std::max(room, std::abs(size.width() * std::sin(angle)) + std::abs(size.height() * std::cos(angle)));
        }
    QMargins margins = m_chart->margins();
    // Hidden titles still leave a 4 px bottom margin.
    margins.setBottom(int(std::ceil(room + (visible ? titleGap : 0))) + 4);
    m_chart->setMargins(margins);
}

void AnalysisChartView::drawBottomTitles(QPainter &painter) const
{
    if (!m_titlesShown || m_titles.isEmpty())
        return;
    const QRectF plot = m_chart->plotArea();
    const double n = double(m_titles.size());
    painter.save();
    painter.setFont(boldFont(titleFontSize));
    painter.setPen(palette().color(QPalette::Text));
    for (qsizetype i = 0; i < m_titles.size(); ++i) {
        const QSizeF size = titleSize(m_titles.at(i));
        const double room = std::abs(size.width() * std::sin(m_titleAngle)) + std::abs(size.height() * std::cos(m_titleAngle));
        // Turned about its centre, below the axis.
        const QPointF centre(xPosition(double(i), -0.5, n - 0.5), plot.bottom() + titleGap + room / 2);
        painter.save();
        painter.translate(centre);
        painter.rotate(degrees(m_titleAngle));
        // The text is centred on the origin before the rotation applies, with the box 1 px wider
        // on each side.
        painter.drawText(QRectF(-size.width() / 2 - 1, -size.height() / 2, size.width() + 2, size.height()),
                         Qt::AlignCenter, m_titles.at(i));
        painter.restore();
    }
    painter.restore();
}

double AnalysisChartView::xPosition(double value, double min, double max) const
{
    const QRectF plot = m_chart->plotArea();
    // Linear map onto the plot width. With the plot's left edge at 50, width 600 and range
    // -0.5..11.5, value 0 lands at 50 + 0.5/12·600 = 75.
    return plot.left() + (value - min) / (max - min) * plot.width();
}

double AnalysisChartView::yPosition(double value, double min, double max) const
{
    const QRectF plot = m_chart->plotArea();
    // Measured up from the plot's bottom edge, because screen y grows downward.
    return plot.bottom() - (value - min) / (max - min) * plot.height();
}

QRectF AnalysisChartView::drawTooltip(QPainter &painter, const QList<AnalysisPageVm::TextLine> &lines, QPointF anchor,
                                      const QRectF &fit, int fontSize)
{
    double width = 0;
    double height = 0;
    for (const AnalysisPageVm::TextLine &line : lines) {
        // Each line is measured in its own weight, so bold lines can set the width.
        const QFontMetricsF metrics(boldFont(fontSize, line.bold));
        width = std::max(width, metrics.horizontalAdvance(line.text));
        height += metrics.height();
    }
    QRectF box(0, 0, width + 2 * tooltipPadding, height + 2 * tooltipPadding);
    // Centred horizontally on the anchor, with the box's bottom edge on the anchor.
    box.moveCenter(QPointF(anchor.x(), anchor.y() - box.height() / 2));
    // Fitted inside the chart: moved in from an edge it would cross.
    if (box.right() > fit.right())
        box.moveRight(fit.right());
    if (box.left() < fit.left())
        box.moveLeft(fit.left());
    if (box.top() < fit.top())
        box.moveTop(fit.top());
    if (box.bottom() > fit.bottom())
        box.moveBottom(fit.bottom());
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(tooltipColor);
    painter.drawRoundedRect(box, 4, 4);
    double y = box.top() + tooltipPadding;
    for (const AnalysisPageVm::TextLine &line : lines) {
        const QFont font = boldFont(fontSize, line.bold);
        const double lineHeight = QFontMetricsF(font).height();
        painter.setFont(font);
        // Lines flagged as leakage use the leakage colour; all others are white.
        painter.setPen(line.leakage ? AnalysisPageVm::leakageColor() : QColor(Qt::white));
        painter.drawText(QRectF(box.left(), y, box.width(), lineHeight), Qt::AlignCenter, line.text);
        y += lineHeight;
    }
    painter.restore();
    return box;
}

// --- AnalysisBarChart

AnalysisBarChart::AnalysisBarChart(AnalysisPageVm *vm, BarChartType type, QWidget *parent)
    : AnalysisChartView(vm, parent), m_type(type), m_axisY(new QValueAxis), m_axisX(new QCategoryAxis)
{
    // The object name carries the period's enum value, keeping each bar chart's name distinct.
    setObjectName(QStringLiteral("barChart%1").arg(int(type)));
    // Mouse tracking lets hover choose a bar with no button held.
    setMouseTracking(true);
    // Strong focus lets the chart take the arrow keys.
    setFocusPolicy(Qt::StrongFocus);
    m_chart->addAxis(m_axisY, Qt::AlignLeft);
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    // The axes need a series to lay out the plot; the bars are drawn over it.
    auto *anchor = new QLineSeries;
    m_chart->addSeries(anchor);
    anchor->attachAxis(m_axisX);
    anchor->attachAxis(m_axisY);
    // Called here because the base constructor cannot dispatch to this override.
    redraw();
}

double AnalysisBarChart::maxY() const
{
    // The scale comes from the period's static data, not from the view model instance.
    return AnalysisPageVm::barChartMaxY(AnalysisPageVm::periodData(m_type), m_type);
}

void AnalysisBarChart::redraw()
{
    if (!m_vm)
        return;
    const int width = m_vm->windowWidth();
    applyBackground();
    setValueRange(m_axisY, 0, maxY());
    styleAxis(m_axisY, true);
    styleAxis(m_axisX, false);
    const QStringList titles = m_vm->periodTitles(m_type);
    setBottomTitles(m_axisX, titles, AnalysisPageVm::titleAngle(m_type, width), true);

    const QString title = AnalysisPageVm::sectionTitle(m_type);
    setAccessibleName(title + QStringLiteral(" chart"));
    QStringList description;
    const QList<AnalysisPageVm::Bar> bars = m_vm->bars(m_type);
    for (qsizetype i = 0; i < bars.size(); ++i) {
        QStringList lines;
        // The detailed tooltip, the form a chosen bar shows, is what goes into each bar's
        // accessible description.
        for (const AnalysisPageVm::TextLine &line : m_vm->barTooltip(m_type, int(i), true))
            lines << line.text;
        // A missing title reads as empty. A line break in a title reads as " to ".
        description << QString(titles.value(i)).replace(QLatin1Char('\n'), QStringLiteral(" to ")) + QStringLiteral(": ")
                           + lines.join(QStringLiteral(", "));
    }
    setAccessibleDescription(description.join(QStringLiteral("; ")));
    viewport()->update();
}

QRectF AnalysisBarChart::barRect(int index) const
{
    const QList<double> &values = AnalysisPageVm::periodData(m_type);
    // An index out of range gives an empty rectangle.
    if (index < 0 || index >= values.size())
        return {};
    const double n = double(values.size());
    const double centre = xPosition(index, -0.5, n - 0.5);
    const double top = yPosition(values.at(index), 0, maxY());
    const double bottom = yPosition(0, 0, maxY());
    // Without a view model, the width table is read for a 1000 px window.
    const double width = AnalysisPageVm::barWidth(m_type, m_vm ? m_vm->windowWidth() : 1000);
    return QRectF(centre - width / 2, top, width, bottom - top);
}

// Every bar when the width keeps tooltips always shown; otherwise only the chosen bar, or none.
QList<int> AnalysisBarChart::tooltipBars() const
{
    if (!m_vm)
        return {};
    QList<int> shown;
    if (AnalysisPageVm::tooltipsAlwaysShown(m_type, m_vm->windowWidth())) {
        for (int i = 0; i < AnalysisPageVm::periodData(m_type).size(); ++i)
            shown << i;
    } else if (m_active) {
        shown << *m_active;
    }
    return shown;
}

void AnalysisBarChart::drawForeground(QPainter *painter, const QRectF &rect)
{
    // Drawn over QChartView's own foreground; the anchor series behind is never visible.
    QChartView::drawForeground(painter, rect);
    if (!m_vm)
        return;
    drawBottomTitles(*painter);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QList<AnalysisPageVm::Bar> bars = m_vm->bars(m_type);
    const double top = maxY();
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const AnalysisPageVm::Bar &bar = bars.at(i);
        const QRectF area = barRect(int(i));
        QPainterPath shape;
        shape.addRoundedRect(area, barRadius, barRadius);
        painter->setPen(Qt::NoPen);
        painter->fillPath(shape, AnalysisPageVm::consumptionColor());
        // The segments are drawn inside the bar, each from 0 up to its figure: the
        // share of the sum (a percentage, in the bar's own colour), then the leakage.
        auto segment = [&](double to, const QColor &color) {
            // The segment runs from its figure's height down to the bar's foot, never above the
            // bar's top. Clipping the rounded shape keeps the bottom corners round.
            const double y = std::max(area.top(), yPosition(to, 0, top));
            painter->save();
            painter->setClipRect(QRectF(area.left(), y, area.width(), area.bottom() - y));
            painter->fillPath(shape, color);
            painter->restore();
        };
        segment(bar.sharePercent, AnalysisPageVm::consumptionColor());
        // The leakage segment is drawn last, so it lies over the share segment.
        if (bar.leakage)
            segment(*bar.leakage, AnalysisPageVm::leakageColor());
    }
    const int fontSize = AnalysisPageVm::tooltipFontSize(m_vm->windowWidth());
    const QRectF fit = m_chart->rect();
    for (int index : tooltipBars()) {
        const QRectF area = barRect(index);
        // Only the chosen bar gets the detailed tooltip; other shown bars get the short one.
        drawTooltip(*painter, m_vm->barTooltip(m_type, index, m_active == index),
                    QPointF(area.center().x(), area.top() - tooltipGap), fit, fontSize);
    }
    if (hasFocus() && m_active) {
        QPen pen(palette().color(QPalette::Highlight), 2);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // The focus ring sits 3 px outside the bar, with a radius 2 px larger to follow the
        // corners.
        painter->drawRoundedRect(barRect(*m_active).adjusted(-3, -3, 3, 3), barRadius + 2, barRadius + 2);
    }
    painter->restore();
}

std::optional<int> AnalysisBarChart::indexAt(QPointF position) const
{
    const QPointF scene = mapToScene(position.toPoint());
    const QRectF plot = m_chart->plotArea();
    if (!plot.contains(scene))
        return std::nullopt;
    const int n = int(AnalysisPageVm::periodData(m_type).size());
    // Each bar owns an equal slice of the plot width. With width 600, 12 bars and x 130 px from
    // the left, 130/600·12 = 2.6 gives bar 2.
    const int index = int(std::floor((scene.x() - plot.left()) / plot.width() * n));
    if (index < 0 || index >= n)
        return std::nullopt;
    return index;
}

int AnalysisBarChart::entryCount() const
{
    return int(AnalysisPageVm::periodData(m_type).size());
}

// --- AnalysisRateChart

AnalysisRateChart::AnalysisRateChart(AnalysisPageVm *vm, QWidget *parent)
    : AnalysisChartView(vm, parent), m_line(new QLineSeries), m_dots(new QScatterSeries),
      m_axisX(new QCategoryAxis), m_axisY(new QValueAxis)
{
    setObjectName(QStringLiteral("rateChart"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Leakagerate chart"));
    m_chart->addAxis(m_axisY, Qt::AlignLeft);
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    QPen pen(AnalysisPageVm::consumptionColor(), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    m_line->setPen(pen);
    m_dots->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    m_dots->setMarkerSize(8);
    m_dots->setColor(AnalysisPageVm::consumptionColor());
    m_dots->setBorderColor(AnalysisPageVm::consumptionColor());
    // Both series share the same axes, so the dots sit on the line's corners.
    for (QXYSeries *series : {static_cast<QXYSeries *>(m_line), static_cast<QXYSeries *>(m_dots)}) {
        m_chart->addSeries(series);
        series->attachAxis(m_axisX);
        series->attachAxis(m_axisY);
    }
    // A step line: level at each month, stepping half-way to the next.
    const QList<QPointF> points = AnalysisPageVm::ratePoints();
    QList<QPointF> steps;
    for (qsizetype i = 0; i < points.size(); ++i) {
        steps << points.at(i);
        if (i + 1 < points.size())
            steps << QPointF(points.at(i).x() + 0.5, points.at(i).y()) << QPointF(points.at(i).x() + 0.5, points.at(i + 1).y());
    }
    // The points come from static data and are built once here; redraw only restyles.
    m_line->replace(steps);
    m_dots->replace(points);
    redraw();
}

void AnalysisRateChart::redraw()
{
    if (!m_vm)
        return;
    const int width = m_vm->windowWidth();
    const bool detailed = AnalysisPageVm::rateChartDetailed(width);
    const auto [min, max] = AnalysisPageVm::rateRange();
    applyBackground();
    setValueRange(m_axisY, min, max);
    styleAxis(m_axisY, true);
    // In the narrow layout the month grid lines and titles are hidden.
    styleAxis(m_axisX, detailed);
    setBottomTitles(m_axisX, m_vm->periodTitles(BarChartType::months),
                    AnalysisPageVm::titleAngle(BarChartType::months, width), detailed);
    QStringList description;
    for (int i = 0; i < int(AnalysisPageVm::leakageRateMonths().size()); ++i)
        description << m_vm->rateTooltip(i).replace(QLatin1Char('\n'), QStringLiteral(": "));
    setAccessibleDescription(description.join(QStringLiteral("; ")));
    viewport()->update();
}

std::optional<int> AnalysisRateChart::indexAt(QPointF position) const
{
    const QPointF scene = mapToScene(position.toPoint());
    const QRectF plot = m_chart->plotArea();
    if (!plot.contains(scene))
        return std::nullopt;
    // Month i covers the i-th twelfth of the width, to match the axis range -0.5..11.5. A fraction
    // of 0.1 gives 1.2 - 0.5 = 0.7, which rounds to month 1.
    const int index = int(std::lround((scene.x() - plot.left()) / plot.width() * 12.0 - 0.5));
    if (index < 0 || index > 11)
        return std::nullopt;
    return index;
}

void AnalysisRateChart::drawForeground(QPainter *painter, const QRectF &rect)
{
    QChartView::drawForeground(painter, rect);
    if (!m_vm)
        return;
    drawBottomTitles(*painter);
    // Only the chosen month has a tooltip and a ring.
    if (!m_active)
        return;
    const auto [min, max] = AnalysisPageVm::rateRange();
    const QPointF point = AnalysisPageVm::ratePoints().value(*m_active);
    // Same axis span as setBottomTitles gives 12 titles, so the ring lands on the dot.
    const QPointF at(xPosition(point.x(), -0.5, 11.5), yPosition(point.y(), min, max));
    QList<AnalysisPageVm::TextLine> lines;
    for (const QString &text : m_vm->rateTooltip(*m_active).split(QLatin1Char('\n')))
        lines.append({text});
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        painter->setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(at, 8, 8);
    }
    // The tooltip sits 10 px above the dot, at a fixed 12 px font.
    drawTooltip(*painter, lines, QPointF(at.x(), at.y() - 10), m_chart->rect(), 12);
    painter->restore();
}

// --- AnalysisPieChart

AnalysisPieChart::AnalysisPieChart(AnalysisPageVm *vm, Kind kind, QWidget *parent)
    : AnalysisChartView(vm, parent), m_kind(kind), m_series(new QPieSeries)
{
    setObjectName(kind == Kind::today ? QStringLiteral("todayPie") : QStringLiteral("yearPie"));
    // No margins, so the ring's pixel size is worked out from the whole view.
    m_chart->setMargins(QMargins(0, 0, 0, 0));
    m_chart->addSeries(m_series);
    // A full circle starting at 0 degrees.
    m_series->setPieStartAngle(0);
    m_series->setPieEndAngle(360);
    redraw();
}

void AnalysisPieChart::redraw()
{
    if (!m_vm)
        return;
    applyBackground();
    const QList<AnalysisPageVm::PieSection> sections = m_kind == Kind::today ? m_vm->todayPie() : m_vm->yearPie();
    // Slices are rebuilt from scratch on every redraw.
    m_series->clear();
    QStringList description;
    for (const AnalysisPageVm::PieSection &section : sections) {
        auto *slice = m_series->append(section.title, section.value);
        slice->setBrush(section.color);
        // No space between the sections.
        slice->setPen(Qt::NoPen);
        // Untitled sections are drawn without a label and left out of the description.
        slice->setLabelVisible(!section.title.isEmpty());
        slice->setLabelPosition(QPieSlice::LabelInsideHorizontal);
        slice->setLabelColor(Qt::white);
        slice->setLabelFont(boldFont(16));
        if (!section.title.isEmpty())
            description << section.title;
    }
    setAccessibleName(m_kind == Kind::today ? QStringLiteral("Today chart") : QStringLiteral("Year chart"));
    setAccessibleDescription(description.join(QStringLiteral(", ")));
    // Recomputed here because a rebuilt series needs its sizes again.
    fitSizes();
}

void AnalysisPieChart::resizeEvent(QResizeEvent *event)
{
    AnalysisChartView::resizeEvent(event);
    // The plot area changes with the view, so the relative sizes must be recomputed.
    fitSizes();
}

// The series sizes the ring relative to the smaller side of the plot area; the
// radii are fixed in pixels.
void AnalysisPieChart::fitSizes()
{
    const double outer = m_kind == Kind::today ? 80 : 65;
    const double hole = m_kind == Kind::today ? 50 : 40;
    const QRectF plot = m_chart->plotArea();
    const double side = std::min(plot.width(), plot.height());
    // Before layout the plot area can be empty, and the sizes are left as they are.
    if (side <= 0)
        return;
    // For the today ring on a 200 px side: 160/200 = 0.8 for the pie and 100/200 = 0.5 for the
    // hole. A side smaller than the ring's diameter caps both at 1.
    m_series->setPieSize(std::min(1.0, 2 * outer / side));
    m_series->setHoleSize(std::min(1.0, 2 * hole / side));
}
