/*
 * Implements two widgets that follow the shared look. TextCommon is a label whose font is
 * recomputed whenever its FontScaleWatcher reports a new scale, unless the owner has set a font of
 * their own. ButtonFilledCommon is a push button that paints its pill-shaped background, focus
 * ring, optional leading icon and elided caption itself. Its size hint is computed from the
 * caption width, and the minimum equals that hint.
 */
#include "qr_widgets/common/text_common.h"

#include <QPainter>
#include <QStyleOptionButton>

TextCommon::TextCommon(const QString &text, QWidget *parent) : ElidedLabel(text, parent)
{
    m_scale = new FontScaleWatcher(this);
    // Every scale change re-runs applyLook; when an owner font is set, that font is simply applied
    // again.
    connect(m_scale, &FontScaleWatcher::scaleChanged, this, [this] { applyLook(); });
    applyLook();
}

void TextCommon::setTextFont(std::optional<QFont> font)
{
    // Passing nullopt returns to the scaled default.
    m_font = std::move(font);
    applyLook();
}

void TextCommon::applyLook()
{
    // The default is the widget's current font at 16 × scale, e.g. a scale of 1.25 gives 20.
    setFont(m_font ? *m_font : sizedFont(QWidget::font(), 16.0 * m_scale->scale()));
}

// ---------------------------------------------------------------------------

ButtonFilledCommon::ButtonFilledCommon(const QString &caption, QWidget *parent) : QPushButton(caption, parent)
{
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setPixelSize(15);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    // Minimum horizontally means layouts never make it narrower than sizeHint.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

void ButtonFilledCommon::setLeadingIcon(std::optional<CommonIcon> icon)
{
    m_icon = icon;
    // The icon changes the width, so the layout is told to ask for the size again.
    updateGeometry();
    update();
}

QSize ButtonFilledCommon::sizeHint() const
{
    const QFontMetrics fm(font());
    // Caption width plus 48 px of padding, plus 26 for a 20 px icon and its 6 px gap: a 100 px
    // caption gives 148, or 174 with an icon. The width is never below 64, and the height is at
    // least 40 or the font height plus 20.
    int w = fm.horizontalAdvance(text()) + 48;
    if (m_icon)
        w += 26;
    return QSize(std::max(w, 64), std::max(40, fm.height() + 20));
}

QSize ButtonFilledCommon::minimumSizeHint() const
{
    // Equal to sizeHint, so a layout cannot squeeze the button below what it paints.
    return sizeHint();
}

void ButtonFilledCommon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    QColor background = enabled ? primaryColor(this) : disabledColor(this);
    QColor foreground = enabled ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Window);
    // The order sets precedence: disabled wins over pressed, and pressed wins over hover.
    if (!enabled) {
        background.setAlphaF(0.35);
        foreground = disabledColor(this);
    } else if (isDown()) {
        background = background.darker(115);
    } else if (underMouse()) {
        background = background.lighter(108);
    }
    // The half-pixel inset keeps the antialiased edge inside the widget; a radius of half the
    // height gives round ends.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = r.height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(r, radius, radius);
    // The dotted focus ring is drawn 3 px inside the pill, only when enabled.
    if (hasFocus() && enabled) {
        p.setPen(QPen(palette().color(QPalette::HighlightedText), 1.5, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(3, 3, -3, -3), radius - 3, radius - 3);
    }

    const QFontMetrics fm(font());
    const int iconSize = 20;
    const int textWidth = fm.horizontalAdvance(text());
    const int total = textWidth + (m_icon ? iconSize + 6 : 0);
    // The icon and text are centred as one block, e.g. width 200 with a 100 px caption and an icon
    // gives total 126 and x = 37.
    int x = (width() - total) / 2;
    if (m_icon) {
        p.drawPixmap(x, (height() - iconSize) / 2, commonIconPixmap(*m_icon, foreground, iconSize, devicePixelRatioF()));
        x += iconSize + 6;
    }
    p.setFont(font());
    p.setPen(foreground);
    // Elision leaves 8 px on each side, less the icon's room, so a long caption ends in an
    // ellipsis instead of overflowing.
    const QString shown = fm.elidedText(text(), Qt::ElideRight, width() - 16 - (m_icon ? iconSize + 6 : 0));
    p.drawText(QRect(x, 0, width() - x - 8, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
