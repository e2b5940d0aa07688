/*
 * Draws the chart view model's state with Qt Charts and sends taps, drags and keys back to it. The
 * view keeps one QLineSeries per series key, attaches it to the left or right value axis as the
 * layout says, and replaces its points only when the view model's series revision has changed
 * since that line last got them. redraw runs at construction, on every changed signal and on
 * palette changes; it deletes lines whose series has gone and hides those left out of the layout.
 * The dashed cursor line is painted in drawForeground, and a CursorValueBox overlay in the plot's
 * top-left corner lists the cursor entries, with the cursor switch in the top-right corner.
 */
#include "pages/chart/chart_plot_view.h"

#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>

namespace {

const QColor gridColor(0x9E, 0x9E, 0x9E);
const QColor cursorLineColor(0x75, 0x75, 0x75);

// The cursor switch's icon: a vertical line through a ring, the ring filled while on.
QIcon cursorIcon(bool on, const QColor &color)
{
    // Drawn at 48 pixels with a 4-pixel pen and shown at the 24-pixel icon size set on the button,
    // so it is scaled to half.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 4));
    painter.drawLine(QPointF(24, 4), QPointF(24, 44));
    painter.setBrush(on ? QBrush(color) : QBrush(Qt::NoBrush));
    painter.drawEllipse(QPointF(24, 24), 10, 10);
    return QIcon(pixmap);
}

QFont boldFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

} // namespace

// The qint64 cast drops fractional milliseconds; the text is the local time of day, in the same
// format as the time axis labels.
QString chartTimeText(double msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(msecsSinceEpoch)).toString(QStringLiteral("HH:mm:ss"));
}

ChartPlotView::ChartPlotView(ChartPageVm *vm, bool fullscreen, QWidget *parent)
    : QChartView(parent), m_vm(vm), m_fullscreen(fullscreen), m_chart(new QChart),
      m_time(new QDateTimeAxis), m_left(new QValueAxis), m_right(new QValueAxis),
      m_cursorButton(new QToolButton(this)), m_box(new CursorValueBox(this))
{
    setChart(m_chart);
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::NoRubberBand);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Chart"));
    m_chart->legend()->hide();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->setBackgroundRoundness(0);
    m_chart->setMargins(fullscreen ? QMargins(4, 4, 4, 4) : QMargins(10, 10, 10, 10));

    m_time->setFormat(QStringLiteral("HH:mm:ss"));
    m_time->setLabelsAngle(-45);
    // Only a starting value: updateTimeTicks sets the count from the view's width.
    m_time->setTickCount(6);
    m_chart->addAxis(m_time, Qt::AlignBottom);
    m_chart->addAxis(m_left, Qt::AlignLeft);
    m_chart->addAxis(m_right, Qt::AlignRight);
    for (QValueAxis *axis : {m_left, m_right}) {
        axis->setTickCount(6);
        axis->setMinorGridLineVisible(false);
        axis->setTitleFont(boldFont(12));
    }
    QPen grid(gridColor, 1);
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(m_time), static_cast<QAbstractAxis *>(m_left),
                                static_cast<QAbstractAxis *>(m_right)}) {
        axis->setGridLinePen(grid);
        axis->setLinePen(grid);
    }

    m_cursorButton->setAutoRaise(true);
    m_cursorButton->setIconSize(QSize(24, 24));
    m_cursorButton->setFocusPolicy(Qt::StrongFocus);
    // The button does nothing without a view model.
    connect(m_cursorButton, &QToolButton::clicked, this, [this] {
        if (m_vm)
            m_vm->toggleCursor();
    });
    m_box->hide();
    applyPalette();
    // Without a view model nothing connects, and redraw returns at once, so the view stays empty.
    if (m_vm)
        connect(m_vm, &ChartPageVm::changed, this, &ChartPlotView::redraw);
    redraw();
}

ChartPlotView::~ChartPlotView() = default;

// Fixed-point with the given decimals, e.g. yLabel(3.14159, 2) gives "3.14".
QString ChartPlotView::yLabel(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

void ChartPlotView::applyPalette()
{
    const QPalette pal = palette();
    m_chart->setBackgroundBrush(pal.color(QPalette::Base));
    // With the plot area background off, the Base colour of the chart background shows behind the
    // lines too.
    m_chart->setPlotAreaBackgroundVisible(false);
    const QColor text = pal.color(QPalette::Text);
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(m_time), static_cast<QAbstractAxis *>(m_left),
                                static_cast<QAbstractAxis *>(m_right)}) {
        axis->setLabelsColor(text);
        axis->setTitleBrush(text);
    }
    // Redrawing also repaints the cursor icon in the new Text colour.
    redraw();
}

// Returns a round label step of about a fifth of the span: span 37 gives raw 7.4, magnitude 1,
// fraction 7.4, so 5; span 0.8 gives raw 0.16, magnitude 0.1, fraction 1.6, so 0.2. Zero,
// negative, NaN or infinite spans give 1.
double niceStep(double span)
{
    if (!(span > 0) || !std::isfinite(span))
        return 1.0;
    const double raw = span / 5.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / magnitude;
    const double nice = fraction < 1.5 ? 1.0 : fraction < 3.5 ? 2.0 : fraction < 7.5 ? 5.0 : 10.0;
    return nice * magnitude;
}

void ChartPlotView::styleAxis(QValueAxis *axis, const ChartPageVm::AxisLines &lines, bool hasLines, bool grid)
{
    axis->setRange(lines.min, lines.max);
    // Labels at round values inside the range (the range itself stays as computed).
    axis->setTickType(QValueAxis::TicksDynamic);
    // Anchored at 0, labels fall on multiples of the step: range -3 to 42 has span 45, step 10,
    // labels 0 to 40.
    axis->setTickAnchor(0.0);
    axis->setTickInterval(niceStep(lines.max - lines.min));
    axis->setLabelFormat(QStringLiteral("%.") + QString::number(lines.decimals) + QStringLiteral("f"));
    QFont font;
    // Two-decimal labels (spans below 10) get a 9-pixel font instead of 12.
    font.setPixelSize(lines.decimals == 2 ? 9 : 12);
    axis->setLabelsFont(font);
    // An axis without lines keeps its range but shows no labels, title or grid.
    axis->setLabelsVisible(hasLines);
    axis->setTitleText(hasLines ? lines.unit : QString());
    axis->setTitleVisible(hasLines && !lines.unit.isEmpty());
    axis->setGridLineVisible(hasLines && grid);
}

void ChartPlotView::redraw()
{
    // After disposal the view model is no longer read, so the chart keeps its last drawing.
    if (!m_vm || m_vm->isDisposed())
        return;
    // Runs on every redraw; with automatic scaling this also writes the range into ChartModel's
    // axis settings.
    m_layout = m_vm->computeLayout();
    const int revision = m_vm->seriesRevision();
    QSet<QString> shown;
    // For each value of one axis: create its line on first sight, bind it to this axis, refresh
    // its pen, and reload its points when the revision moved.
    auto show = [&](const ChartPageVm::AxisLines &lines, QValueAxis *axis, QValueAxis *other) {
        for (const ChartValuePtr &value : lines.values) {
            const QString key = value->key();
            const ChartPageVm::Series *series = m_vm->findSeries(key);
            if (!series)
                continue;
            QLineSeries *line = m_lines.value(key);
            if (!line) {
                line = new QLineSeries;
                line->setName(key);
                m_chart->addSeries(line);
                line->attachAxis(m_time);
                m_lines.insert(key, line);
                // The revision counter never goes below 0, so -1 makes the first pass load the
                // points.
                m_revisionShown.insert(key, -1);
            }
            // A value can change axis between redraws; detaching from the other axis first keeps
            // the line on one Y axis.
            if (line->attachedAxes().contains(other))
                line->detachAxis(other);
            if (!line->attachedAxes().contains(axis))
                line->attachAxis(axis);
            // The pen is set only when colour or width differs, so plain redraws do not restyle
            // each line.
            if (line->color() != QColor::fromRgba(value->color) || line->pen().width() != 2) {
                QPen pen(QColor::fromRgba(value->color), 2);
                line->setPen(pen);
            }
            // Points are replaced whole, once per revision: once revision 7 is shown, redraws from
            // cursor moves leave the points alone.
            if (m_revisionShown.value(key) != revision) {
                line->replace(series->points);
                m_revisionShown.insert(key, revision);
            }
            line->setVisible(true);
            shown.insert(key);
        }
    };
    show(m_layout.left, m_left, m_right);
    show(m_layout.right, m_right, m_left);
    // Lines not drawn this time: those whose series no longer exists are removed and deleted,
    // since removeSeries hands ownership back; the others are hidden and keep their points for
    // when they return.
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        if (shown.contains(it.key())) {
            ++it;
            continue;
        }
        if (!m_vm->findSeries(it.key())) {
            m_chart->removeSeries(it.value());
            delete it.value();
            m_revisionShown.remove(it.key());
            it = m_lines.erase(it);
            continue;
        }
        it.value()->setVisible(false);
        ++it;
    }

    const bool hasLeft = !m_layout.left.values.isEmpty();
    const bool hasRight = !m_layout.right.values.isEmpty();
    // Without left lines there is no left plot: no left labels, grid or time labels.
    styleAxis(m_left, m_layout.left, hasLeft, m_layout.left.horizontalGridLines);
    styleAxis(m_right, m_layout.right, hasRight, m_layout.right.horizontalGridLines);
    m_time->setLabelsVisible(hasLeft);
    // Before the first tick the window is one instant; a time axis shown with an
    // empty range stops drawing for good (Qt 6.4), so it gets one second then.
    const qint64 end = qint64(m_vm->windowEnd());
    // Windows of at least one second keep their start; shorter ones are widened backward, e.g.
    // 5000 to 5400 becomes 4400 to 5400.
    const qint64 start = std::min(qint64(m_vm->windowStart()), end - 1000);
    m_time->setRange(QDateTime::fromMSecsSinceEpoch(start), QDateTime::fromMSecsSinceEpoch(end));
    // Slanted "HH:mm:ss" labels need about 80 pixels each, else the axis cuts them.
    updateTimeTicks();
    // The time axis draws vertical grid lines when any axis that has lines asks for them.
    m_time->setGridLineVisible((hasLeft && m_layout.left.verticalGridLines)
                               || (hasRight && m_layout.right.verticalGridLines));

    const bool on = m_vm->cursorEnabled();
    const QString tip = on ? QStringLiteral("Disable cursor") : QStringLiteral("Enable cursor");
    m_cursorButton->setToolTip(tip);
    m_cursorButton->setAccessibleName(tip);
    m_cursorButton->setIcon(cursorIcon(on, palette().color(QPalette::Text)));
    const QList<ChartPageVm::CursorEntry> entries = m_vm->cursorEntries();
    m_box->setEntries(entries);
    // The box shows only while the cursor is on and there are entries.
    m_box->setVisible(on && !entries.isEmpty());
    placeOverlays();
    viewport()->update();
}

void ChartPlotView::placeOverlays()
{
    // The plot area is in scene coordinates; mapped to view coordinates it places the switch 8
    // pixels in from the top-right corner and the box 8 pixels in from the top-left.
    const QRect plot = mapFromScene(m_chart->plotArea()).boundingRect();
    const QSize button = m_cursorButton->sizeHint();
    m_cursorButton->move(plot.right() - 8 - button.width(), plot.top() + 8);
    m_box->resize(m_box->sizeHint());
    m_box->move(plot.left() + 8, plot.top() + 8);
    // Raised so both overlays stay above the chart's viewport.
    m_box->raise();
    m_cursorButton->raise();
}

void ChartPlotView::drawForeground(QPainter *painter, const QRectF &rect)
{
    QChartView::drawForeground(painter, rect);
    if (!m_vm || !m_vm->cursorX())
        return;
    const double start = m_vm->windowStart();
    const double end = m_vm->windowEnd();
    // An empty or reversed window draws no cursor and avoids dividing by zero.
    if (end <= start)
        return;
    const QRectF plot = m_chart->plotArea();
    // Linear mapping: plot left 50, width 400, window 0 to 60000, cursor at 15000 gives x = 50 +
    // 0.25 * 400 = 150.
    const double x = plot.left() + (*m_vm->cursorX() - start) / (end - start) * plot.width();
    QPen pen(cursorLineColor, 1);
    pen.setDashPattern({6, 4});
    painter->save();
    painter->setPen(pen);
    painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter->restore();
}

void ChartPlotView::cursorAt(const QPoint &position)
{
    if (!m_vm || !m_vm->cursorEnabled())
        return;
    const QRectF plot = m_chart->plotArea();
    // dx is the scene x measured from the plot's left edge, so placeCursorFromLocalDx works in
    // plot pixels.
    m_vm->placeCursorFromLocalDx(mapToScene(position).x() - plot.left(), plot.width());
}

void ChartPlotView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        cursorAt(event->position().toPoint());
    // Accepting keeps the base view from handling the event.
    event->accept();
}

void ChartPlotView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves follow only while the left button is held, so a drag sweeps the cursor.
    if (event->buttons() & Qt::LeftButton)
        cursorAt(event->position().toPoint());
    event->accept();
}

void ChartPlotView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void ChartPlotView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    emit doubleClicked();
}

void ChartPlotView::keyPressEvent(QKeyEvent *event)
{
    // The keyboard's way to the cursor and the full-screen view: the arrows move a
    // switched-on cursor by a fiftieth of the window, Enter does what a double-click does.
    if (m_vm && m_vm->cursorEnabled() && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        const double start = m_vm->windowStart();
        const double span = m_vm->windowEnd() - start;
        if (span > 0) {
            // Without a cursor the step starts from the right edge, so a first Left press puts it
            // at 0.98. A width of 1.0 makes the fraction itself the dx: 0.50 becomes 0.52 on
            // Right, clamped to the window.
            const double at = m_vm->cursorX() ? (*m_vm->cursorX() - start) / span : 1.0;
            const double step = event->key() == Qt::Key_Left ? -0.02 : 0.02;
            m_vm->placeCursorFromLocalDx(std::clamp(at + step, 0.0, 1.0), 1.0);
        }
        // Arrows are consumed even when the window is empty.
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        emit doubleClicked();
        return;
    }
    // Other keys reach the base view.
    QChartView::keyPressEvent(event);
}

void ChartPlotView::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    // The tick count and the overlay positions depend on the view's size.
    updateTimeTicks();
    placeOverlays();
}

void ChartPlotView::updateTimeTicks()
{
    // Slanted "HH:mm:ss" labels need about 80 pixels each, else the axis cuts them;
    // the plot is the view less about 120 pixels of Y labels and unit titles.
    m_time->setTickCount(std::clamp((width() - 120) / 80 + 1, 2, 6));
}

void ChartPlotView::changeEvent(QEvent *event)
{
    QChartView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
}

// --- CursorValueBox

namespace {
constexpr int boxPadding = 8;
// Caps the box width; text beyond it is elided when painted.
constexpr int boxMaxWidth = 280;
constexpr int dotDiameter = 8;
constexpr int lineGap = 4;

QFont boxFont(const QWidget *widget, bool bold)
{
    QFont font = widget->font();
    font.setPixelSize(12);
    font.setBold(bold);
    return font;
}
} // namespace

CursorValueBox::CursorValueBox(QWidget *parent) : QWidget(parent)
{
    // Taps on the box fall through to the chart view, so the cursor can still be placed under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Cursor values"));
}

void CursorValueBox::setEntries(const QList<ChartPageVm::CursorEntry> &entries)
{
    // m_entries and m_lines stay index-aligned; paintEvent takes each row's dot colour from the
    // entry at the same index.
    m_entries = entries;
    m_lines.clear();
    // The box's time is the x of the first entry's point.
    m_time = entries.isEmpty() ? QString() : chartTimeText(entries.first().point.x());
    for (const ChartPageVm::CursorEntry &entry : entries)
        m_lines << entry.value->name + QStringLiteral(": ") + QString::number(entry.point.y(), 'f', 2)
                       + QLatin1Char(' ') + entry.value->unit;
    setAccessibleDescription(QStringList(m_time).join(QString()) + QLatin1Char('\n') + m_lines.join(QLatin1Char('\n')));
    resize(sizeHint());
    update();
}

QSize CursorValueBox::sizeHint() const
{
    const QFontMetrics bold(boxFont(this, true));
    const QFontMetrics plain(boxFont(this, false));
    int width = bold.horizontalAdvance(m_time);
    for (const QString &line : m_lines)
        width = std::max(width, dotDiameter + 6 + plain.horizontalAdvance(line) + 4); // + rounding of the advances
    // One bold time row plus each value row and its gap: with a 15-pixel font height and two
    // lines, 15 + 2 * (15 + 4) = 53, plus 16 of padding.
    const int height = bold.height() + int(m_lines.size()) * (plain.height() + lineGap);
    return QSize(std::min(boxMaxWidth, width + 2 * boxPadding), height + 2 * boxPadding);
}

void CursorValueBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // 65 % opaque black gives alpha 165.
    painter.setBrush(QColor(0, 0, 0, int(255 * 0.65)));
    painter.drawRoundedRect(rect(), 8, 8);
    painter.setPen(Qt::white);
    painter.setFont(boxFont(this, true));
    const QFontMetrics bold(painter.font());
    const int inner = width() - 2 * boxPadding;
    int y = boxPadding;
    painter.drawText(QRect(boxPadding, y, inner, bold.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     bold.elidedText(m_time, Qt::ElideRight, inner));
    y += bold.height() + lineGap;
    painter.setFont(boxFont(this, false));
    const QFontMetrics plain(painter.font());
    // Each row: a dot in the value's colour centred on the row, then the text, elided to the width
    // left after the dot and gap.
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const int rowHeight = plain.height();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(m_entries.at(i).value->color));
        painter.drawEllipse(QRectF(boxPadding, y + (rowHeight - dotDiameter) / 2.0, dotDiameter, dotDiameter));
        painter.setPen(Qt::white);
        const int textLeft = boxPadding + dotDiameter + 6;
        painter.drawText(QRect(textLeft, y, inner - dotDiameter - 6, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         plain.elidedText(m_lines.at(i), Qt::ElideRight, inner - dotDiameter - 6));
        y += rowHeight + lineGap;
    }
}
