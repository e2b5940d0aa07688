/*
 * Draws the status chip and builds the status dialog. setStatus stores the update, renames the
 * chip for accessibility and shows it only when the status was decoded, then asks for a new size
 * and a repaint. sizeHint and paintEvent measure the same text with the same font, so the painted
 * row fits the space it reserves: padding, icon, gap, text, gap, info icon, padding. The dialog
 * takes its text from statusLines and sizes its text box from the number of lines.
 */
#include "pages/actuals/status_chip.h"

#include "qr_widgets/common/common_icons.h"
#include "qr_widgets/common/common_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kIconSize = 20;
constexpr int kInfoSize = 18;
constexpr int kPadding = 10;
constexpr int kGap = 6;
constexpr int kHeight = 32;

// Used by both sizeHint and paintEvent; if the two fonts differed, the measured width would not
// match the painted text.
QFont chipFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    return f;
}

// A warning triangle with an exclamation mark, filled or outlined.
void drawWarning(QPainter &p, const QRectF &box, const QColor &color, bool filled, const QColor &background)
{
    QPainterPath triangle;
    // The inset keeps the 1.8-wide rounded stroke inside the icon box.
    const QRectF r = box.adjusted(1.5, 2, -1.5, -1.5);
    triangle.moveTo(r.center().x(), r.top());
    triangle.lineTo(r.right(), r.bottom());
    triangle.lineTo(r.left(), r.bottom());
    triangle.closeSubpath();
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(filled ? QBrush(color) : Qt::NoBrush);
    p.drawPath(triangle);
    // On a filled triangle the mark is drawn in the background colour so it shows through the
    // fill; on an outline it takes the outline's colour.
    const QColor mark = filled ? background : color;
    p.setPen(QPen(mark, 2, Qt::SolidLine, Qt::RoundCap));
    const double x = r.center().x();
    // The stem runs from 38% to 66% of the height, and the dot sits at 84%.
    p.drawLine(QPointF(x, r.top() + r.height() * 0.38), QPointF(x, r.top() + r.height() * 0.66));
    p.drawPoint(QPointF(x, r.top() + r.height() * 0.84));
}

// An "i" in a circle.
void drawInfo(QPainter &p, const QRectF &box, const QColor &color)
{
    const QRectF r = box.adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(color, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    const double x = r.center().x();
    p.drawLine(QPointF(x, r.top() + r.height() * 0.45), QPointF(x, r.top() + r.height() * 0.75));
    // Unlike the warning mark, the dot is above the stem here, at 27% of the height.
    p.drawPoint(QPointF(x, r.top() + r.height() * 0.27));
}

} // namespace

StatusChip::StatusChip(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Hidden until setStatus receives a decoded status.
    setVisible(false);
}

void StatusChip::setStatus(const SensorStatusUpdate &status)
{
    m_status = status;
    const QString text = statusText(status);
    setAccessibleName(QStringLiteral("Sensor Status: ") + text);
    setToolTip(QStringLiteral("Sensor Status"));
    // An undecoded status hides the chip, and sizeHint then returns 0 by 0, so it takes no room in
    // the header.
    setVisible(status.decoded);
    updateGeometry();
    update();
}

QString StatusChip::statusText(const SensorStatusUpdate &status)
{
    // The count belongs to the chosen severity's own list: two errors show "Error (2)", whatever
    // the number of warnings.
    switch (status.severity()) {
    case SensorStatusSeverity::error:
        return QStringLiteral("Error (%1)").arg(status.errors.size());
    case SensorStatusSeverity::warning:
        return QStringLiteral("Warning (%1)").arg(status.warnings.size());
    case SensorStatusSeverity::ok:
        break;
    }
    return QStringLiteral("OK");
}

QColor StatusChip::severityColor(SensorStatusSeverity severity)
{
    switch (severity) {
    case SensorStatusSeverity::error:
        return QColor(0xff, 0x57, 0x22); // deep orange
    case SensorStatusSeverity::warning:
        return QColor(0xff, 0x98, 0x00); // orange
    case SensorStatusSeverity::ok:
        break;
    }
    return QColor(0x4c, 0xaf, 0x50); // green
}

QSize StatusChip::sizeHint() const
{
    if (!m_status.decoded)
        return QSize(0, 0);
    const QFontMetrics metrics(chipFont(font()));
    const int textWidth = metrics.horizontalAdvance(statusText(m_status));
    // For example, text 60 pixels wide gives 10+20+6+60+6+18+10 = 130 by 32.
    return QSize(kPadding + kIconSize + kGap + textWidth + kGap + kInfoSize + kPadding, kHeight);
}

void StatusChip::paintEvent(QPaintEvent *)
{
    if (!m_status.decoded)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SensorStatusSeverity severity = m_status.severity();
    const QColor color = severityColor(severity);
    // The half-pixel inset puts a 1-pixel outline on whole pixels inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = color;
    // The fill is stronger while hovered or pressed, and the outline thickens to 2 with focus.
    fill.setAlpha(underMouse() || isDown() ? 40 : 22);
    p.setBrush(fill);
    p.setPen(QPen(color, hasFocus() ? 2.0 : 1.0));
    // At the height of 32 the frame is 31 high, so the radius is 15.5 and the ends are fully
    // round; the cap of 20 only applies to taller chips.
    const double radius = std::min(20.0, frame.height() / 2);
    p.drawRoundedRect(frame, radius, radius);

    // Centres the icon vertically: (32 − 20) / 2 = 6.
    const double y = (height() - kIconSize) / 2.0;
    const QRectF icon(kPadding, y, kIconSize, kIconSize);
    // OK uses the check-circle pixmap. A warning gets an outlined triangle, and an error a filled
    // one with its mark in the surface colour.
    if (severity == SensorStatusSeverity::ok)
        p.drawPixmap(icon.toRect(), commonIconPixmap(CommonIcon::CheckCircle, color, kIconSize, devicePixelRatioF()));
    else
        drawWarning(p, icon, color, severity == SensorStatusSeverity::error, surfaceColor(this));

    p.setFont(chipFont(font()));
    p.setPen(color);
    const QString text = statusText(m_status);
    const int textLeft = kPadding + kIconSize + kGap;
    const int textWidth = p.fontMetrics().horizontalAdvance(text);
    // The text box starts right after the icon and one gap, and is one pixel wider than the
    // measured advance. The info icon follows one gap after the measured end.
    p.drawText(QRect(textLeft, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    drawInfo(p, QRectF(textLeft + textWidth + kGap, (height() - kInfoSize) / 2.0, kInfoSize, kInfoSize), color);
}

SensorStatusDialog::SensorStatusDialog(const SensorStatusUpdate &status, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Sensor Status"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    auto *title = new QLabel(QStringLiteral("Sensor Status"), this);
    QFont f = title->font();
    f.setPixelSize(20);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    column->addWidget(title);
    m_text = new QPlainTextEdit(statusLines(status), this);
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setAccessibleName(QStringLiteral("Sensor Status"));
    QFont body = m_text->font();
    body.setPixelSize(15);
    m_text->setFont(body);
    // Tall enough for the lines up to a limit; longer lists scroll.
    const int lines = int(m_text->toPlainText().count(QLatin1Char('\n'))) + 1;
    // Five lines need five line spacings plus both document margins and 4 pixels. The result is
    // clamped to 60–360, and longer text scrolls.
    const int textHeight = lines * QFontMetrics(body).lineSpacing() + 2 * int(m_text->document()->documentMargin()) + 4;
    m_text->setMinimumSize(360, std::clamp(textHeight, 60, 360));
    column->addWidget(m_text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    buttons->addWidget(m_ok);
    column->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    // The width is fixed at 460, and the height comes from the layout once the text box's minimum
    // is set.
    resize(460, sizeHint().height());
}

QString SensorStatusDialog::statusLines(const SensorStatusUpdate &status)
{
    QStringList lines;
    // Each section ends with an empty line, and the trim at the end removes the last one.
    if (!status.errors.isEmpty()) {
        lines << QStringLiteral("Errors:");
        for (const QString &text : status.errors)
            lines << QStringLiteral("- ") + text;
        lines << QString();
    }
    if (!status.warnings.isEmpty()) {
        lines << QStringLiteral("Warnings:");
        for (const QString &text : status.warnings)
            lines << QStringLiteral("- ") + text;
        lines << QString();
    }
    const QString text = lines.join(QLatin1Char('\n')).trimmed();
    return text.isEmpty() ? QStringLiteral("No active warnings or errors.") : text;
}

QString SensorStatusDialog::text() const
{
    return m_text->toPlainText();
}
