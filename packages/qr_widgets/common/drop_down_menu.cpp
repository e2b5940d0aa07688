/*
 * Implements the outlined drop-down field, its label-and-arrow button, a variant paired with a
 * check button, and a label-less table variant. The owner supplies a list of options and an
 * initial option. resolveFromSettings turns these into the shown option via resolveSelectedValue,
 * and updateShown puts its label on the button. Clicking the button opens a popup menu of the
 * labels. A pick goes through chooseIndex, the only place that emits changed, so options set by
 * the owner raise no signal. applyLook recomputes label size, option font and text colour whenever
 * the list or the fonts change.
 */
#include "qr_widgets/common/drop_down_menu.h"

#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/text_common.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

DropDownButton::DropDownButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DropDownButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize DropDownButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // Width is the text plus 32 px, enough for the 22 px arrow and its 4 px gap. Height is the
    // font height plus 4, at least 24 px.
    return QSize(fm.horizontalAdvance(text()) + 32, std::max(fm.height() + 4, 24));
}

QSize DropDownButton::minimumSizeHint() const
{
    // Lets layouts shrink the button to 48 px; paintEvent elides the label to whatever width
    // remains.
    return QSize(48, sizeHint().height());
}

void DropDownButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An invalid colour, as set when no highlight applies, falls back to the body colour.
    const QColor c = m_color.isValid() ? m_color : bodyColor(this);
    if (hasFocus()) {
        QColor h = primaryColor(this);
        h.setAlphaF(0.12);
        p.fillRect(rect(), h);
    }
    const int arrow = 22;
    p.setFont(font());
    p.setPen(c);
    // Text stops 26 px short of the right edge, leaving room for the arrow drawn there.
    const QRect textRect = rect().adjusted(0, 0, -arrow - 4, 0);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               elidedKeepingBrackets(QFontMetrics(font()), text(), textRect.width()));
    p.drawPixmap(width() - arrow, (height() - arrow) / 2,
                 commonIconPixmap(CommonIcon::ExpandMore, isEnabled() ? iconColor(this) : disabledColor(this), arrow,
                                  devicePixelRatioF()));
}

// ---------------------------------------------------------------------------

DropDownMenuCommon::DropDownMenuCommon(const QString &label, QWidget *parent) : OutlinedField(parent)
{
    m_button = new DropDownButton(m_frame);
    m_frame->row()->addWidget(m_button, 1);
    watchFocus(m_button);
    connect(m_button, &QAbstractButton::clicked, this, &DropDownMenuCommon::openMenu);
    setLabel(label);
    applyLook();
}

std::optional<DropDownItem> DropDownMenuCommon::resolveSelectedValue(const std::optional<DropDownItem> &initial,
                                                                    const std::optional<DropDownItems> &items)
{
    // Example: items [{"A",1},{"B",2}]. An initial {"old",2} returns {"B",2}, because equality
    // compares only values. An initial {"x",5}, or none, returns {"A",1}.
    if (!items || items->isEmpty())
        return std::nullopt;
    if (initial) {
        const qsizetype i = items->indexOf(*initial);
        if (i >= 0)
            return items->at(i); // the list's own label
    }
    return items->first();
}

void DropDownMenuCommon::resolveFromSettings()
{
    m_selected = resolveSelectedValue(m_initial, m_items);
    updateShown();
}

void DropDownMenuCommon::setItems(std::optional<DropDownItems> items)
{
    m_items = std::move(items);
    resolveFromSettings();
    // Re-applied because the label's size depends on whether the list has items.
    applyLook();
}

void DropDownMenuCommon::setInitialItem(std::optional<DropDownItem> item)
{
    // Equality compares values only, so a new label with the same value does not trigger a
    // resolve. shownGone catches a shown option whose value is no longer in the list.
    const bool changedValue = item != m_initial;
    m_initial = item;
    const bool shownGone = m_selected && (!m_items || !m_items->contains(*m_selected));
    if (changedValue || shownGone)
        resolveFromSettings();
}

void DropDownMenuCommon::setChoice(const HeldChoice &choice)
{
    // The list goes first, so the shown option is checked against the new list.
    setItems(choice.items);
    setInitialItem(choice.shown);
}

void DropDownMenuCommon::setItemFont(std::optional<QFont> font)
{
    m_itemFont = std::move(font);
    applyLook();
}

void DropDownMenuCommon::setLabelFont(std::optional<QFont> font)
{
    m_labelFont = std::move(font);
    applyLook();
}

void DropDownMenuCommon::updateShown()
{
    m_button->setText(m_selected ? m_selected->label : QString());
    // The button is named by the field's label; the shown option is its description, so
    // a screen reader tells both (and hears the change when another option is chosen).
    m_button->setAccessibleDescription(m_button->text());
    // The size hint depends on the text, so layouts must re-query it.
    m_button->updateGeometry();
}

void DropDownMenuCommon::openMenu()
{
    if (!isEnabled() || !m_items || m_items->isEmpty())
        return;
    QStringList labels;
    for (const auto &item : *m_items)
        labels << item.label;
    // The menu marks the shown option by its index in the list, or none (-1) when nothing is
    // shown.
    const int current = m_selected ? static_cast<int>(m_items->indexOf(*m_selected)) : -1;
    QMenu *menu = popupChoices(m_button, labels, current, [this](int index) { chooseIndex(index); });
    // The popup is at least as wide as the field's button.
    menu->setMinimumWidth(m_button->width());
    if (m_itemFont)
        menu->setFont(*m_itemFont);
}

void DropDownMenuCommon::chooseIndex(int index)
{
    // Rejects out-of-range indexes and disabled fields, so a stale menu callback cannot set an
    // option.
    if (!isEnabled() || !m_items || index < 0 || index >= m_items->size())
        return;
    m_selected = m_items->at(index);
    updateShown();
    emit changed(*m_selected);
}

void DropDownMenuCommon::applyLook()
{
    OutlinedField::applyLook();
    const double scale = fontScale();
    const bool hasItems = m_items && !m_items->isEmpty();
    if (m_labelFont) {
        // The owner's pixel size wins. A font given in points is converted at 4/3, so 12 pt
        // becomes a 16 px label.
        m_frame->setLabelFontSize(m_labelFont->pixelSize() > 0 ? m_labelFont->pixelSize() : m_labelFont->pointSizeF() * 4 / 3);
    } else {
        // Without an owner font, a field with options uses the smaller floating-label size, and an
        // empty one uses the empty-list size, both times the font scale.
        m_frame->setLabelFontSize(hasItems ? FieldFontSize::label * FieldFontSize::floatingFactor * scale
                                           : FieldFontSize::emptyListLabel * scale);
    }
    // Options in the medium body style (14 px), unless the owner gives a font.
    m_button->setFont(m_itemFont ? *m_itemFont : sizedFont(font(), 14.0 * scale));
    // While isDirty() holds and no owner font is set, the option text turns primary; otherwise the
    // invalid colour restores the body colour.
    m_button->setColor(isDirty() && !m_itemFont ? primaryColor(this) : QColor());
}

void DropDownMenuCommon::changeEvent(QEvent *event)
{
    OutlinedField::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // A disabled drop-down is drawn faded.
        if (isEnabled()) {
            // Passing null removes the current effect, and Qt deletes it.
            setGraphicsEffect(nullptr);
        } else {
            auto *effect = new QGraphicsOpacityEffect(this);
            effect->setOpacity(0.6);
            setGraphicsEffect(effect);
        }
    }
}

// ---------------------------------------------------------------------------

DropDownMenuWithButtonCommon::DropDownMenuWithButtonCommon(const QString &label, QWidget *parent)
    : FieldButtonRow(new DropDownMenuCommon(label), QStringLiteral("✓"), parent)
{
    // Looks the drop-down up among its descendants rather than keeping the pointer handed to the
    // base constructor.
    m_dropDown = findChild<DropDownMenuCommon *>();
    updateButton();
}

void DropDownMenuWithButtonCommon::setDropDownEnabled(bool enabled)
{
    m_dropDown->setEnabled(enabled);
    updateButton();
}

void DropDownMenuWithButtonCommon::setButtonEnabled(std::optional<bool> enabled)
{
    m_buttonEnabled = enabled;
    updateButton();
}

void DropDownMenuWithButtonCommon::updateButton()
{
    // Example: with no explicit flag and the drop-down disabled, the button is disabled; an
    // explicit true enables it regardless of the drop-down.
    button()->setEnabled(m_buttonEnabled.value_or(m_dropDown->isEnabled()));
}

// ---------------------------------------------------------------------------

DropDownMenuTable::DropDownMenuTable(QWidget *parent) : DropDownMenuCommon(QString(), parent) {}

void DropDownMenuTable::setSelectedItem(std::optional<DropDownItem> item)
{
    // Unlike setInitialItem, this always resolves again, even when the value is unchanged.
    m_initial = item;
    resolveFromSettings();
}
