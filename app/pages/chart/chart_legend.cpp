/*
 * Draws chart legend entries, each a coloured dot and "name [unit]" text, and arranges them either
 * inline above the plot or in a modal dialog. ChartLegend keeps the value list and rebuilds its
 * child entries only when an entry's key, name, unit or colour changes, or when a resize switches
 * between one row and a column, or between compact and normal size. Whether the row fits is judged
 * by neededWidth, which uses a fixed 12-pixel font and 40 pixels per entry rather than the
 * entries' own size hints. ChartLegendSheet builds the same entries once, sized by its parent's
 * window.
 */
#include "pages/chart/chart_legend.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

QString chartLegendText(const ChartValue &value)
{
    // For example, name "Temp" and unit "°C" give "Temp [°C]"; an empty unit still gives the
    // brackets, as "Temp []".
    return value.name + QStringLiteral(" [") + value.unit + QLatin1Char(']');
}

bool chartLegendCompact(const QWidget *context)
{
    // A null context counts as not compact. The test uses the top-level window's width, not the
    // widget's own, so a narrow legend inside a wide window keeps the normal sizes.
    return context && context->window() && context->window()->width() < 400;
}

// The value is read only here, so a later change of name, unit or colour needs a new entry, which
// ChartLegend::rebuild makes. Compact mode gives a dot of 10 instead of 12, a gap of 3 instead of
// 4 and side margins of 4 instead of 8.
ChartLegendEntry::ChartLegendEntry(const ChartValuePtr &value, bool compact, QWidget *parent)
    : QWidget(parent), m_text(chartLegendText(*value)), m_color(QColor::fromRgba(value->color)),
      m_dot(compact ? 10 : 12), m_gap(compact ? 3 : 4), m_side(compact ? 4 : 8)
{
    // The widget's font is copied once, and its size is replaced by the fixed pixel size.
    m_font = font();
    m_font.setPixelSize(compact ? 11 : 12);
    setToolTip(m_text);
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ChartLegendEntry::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    // Width is both side margins, the dot, the gap and the full text plus 2; for example, normal
    // mode with 60-pixel text gives 2*8+12+4+60+2 = 94. Height is the taller of dot and text line,
    // plus 2.
    return QSize(2 * m_side + m_dot + m_gap + metrics.horizontalAdvance(m_text) + 2,
                 std::max(m_dot, metrics.height()) + 2);
}

QSize ChartLegendEntry::minimumSizeHint() const
{
    // Lets the layout shrink the entry to 24 pixels of text; paintEvent then elides the rest.
    return QSize(2 * m_side + m_dot + m_gap + 24, sizeHint().height());
}

void ChartLegendEntry::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(m_side, (height() - m_dot) / 2.0, m_dot, m_dot));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(m_font);
    const int left = m_side + m_dot + m_gap;
    // Text gets what remains after the dot and both margins; at width 94 in normal mode that is
    // 94-24-8 = 62. The elided text keeps it out of the right margin.
    const int available = width() - left - m_side;
    painter.drawText(QRect(left, 0, available, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(m_font).elidedText(m_text, Qt::ElideRight, available));
}

// The layout is installed on this widget at once; rebuild later switches its direction and
// spacing.
ChartLegend::ChartLegend(QWidget *parent) : QWidget(parent), m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    m_layout->setContentsMargins(0, 8, 0, 8);
    m_layout->setSpacing(0);
    setAccessibleName(QStringLiteral("Legend"));
}

void ChartLegend::setEntries(const ChartValueList &values)
{
    // Only identity and appearance are compared, not enabled flags or sampled values, so a legend
    // update after each tick keeps the existing child widgets.
    bool same = values.size() == m_values.size();
    for (qsizetype i = 0; same && i < values.size(); ++i) {
        const ChartValue &a = *values.at(i);
        const ChartValue &b = *m_values.at(i);
        same = a.key() == b.key() && a.name == b.name && a.unit == b.unit && a.color == b.color;
    }
    // Stored even when nothing visible changed, because neededWidth and later rebuilds read
    // m_values.
    m_values = values;
    if (!same)
        rebuild();
}

int ChartLegend::neededWidth() const
{
    // Each entry's text on one line at size 12, plus dot, gap and space.
    QFont font = this->font();
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    int needed = 0;
    for (const ChartValuePtr &value : m_values)
        needed += metrics.horizontalAdvance(chartLegendText(*value)) + 40;
    return needed;
}

void ChartLegend::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int needed = neededWidth();
    const bool row = needed <= event->size().width();
    // Queued, so the children are replaced from the event loop after this resize event returns
    // rather than while it is handled.
    if (row != m_row || chartLegendCompact(this) != m_compact)
        QMetaObject::invokeMethod(this, &ChartLegend::rebuild, Qt::QueuedConnection);
}

void ChartLegend::rebuild()
{
    // Stretch items have no widget; deleting a null widget does nothing, so entries and stretches
    // are removed alike.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int needed = neededWidth();
    // Row or column is decided again from the current width, not taken from the resize event that
    // queued this call.
    m_row = needed <= width();
    m_compact = chartLegendCompact(this);
    m_layout->setDirection(m_row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_layout->setSpacing(m_row ? 0 : 5);
    // Stretches on both sides centre the row; a column has none and each entry is centred by
    // AlignHCenter instead.
    if (m_row)
        m_layout->addStretch();
    for (const ChartValuePtr &value : m_values)
        m_layout->addWidget(new ChartLegendEntry(value, m_compact, this), 0, Qt::AlignHCenter);
    if (m_row)
        m_layout->addStretch();
    // An empty list hides the whole legend, so it takes no space above the plot.
    setVisible(!m_values.isEmpty());
}

ChartLegendSheet::ChartLegendSheet(const ChartValueList &values, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Legend"));
    setModal(true);
    setMinimumWidth(260);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    auto *title = new QLabel(QStringLiteral("Legend"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);
    // Without values the sheet shows a placeholder instead of entries.
    if (values.isEmpty()) {
        layout->addWidget(new QLabel(QStringLiteral("No series visible."), this));
    } else {
        for (const ChartValuePtr &value : values) {
            // Compact mode follows the parent's window; a null parent gives the normal sizes.
            auto *entry = new ChartLegendEntry(value, chartLegendCompact(parent), this);
            entry->setContentsMargins(0, 4, 0, 4);
            layout->addWidget(entry);
        }
    }
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setAccessibleName(QStringLiteral("Close"));
    // Close only accepts the dialog; whoever opens it decides whether it is then deleted.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
}
