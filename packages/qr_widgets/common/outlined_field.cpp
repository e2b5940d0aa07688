/*
 * Builds the parts of the outlined input fields: a validator that filters every edit of a line
 * edit and reports the user's changes, a frameless line edit that paints its own hint, a round
 * icon button, the frame that draws the border with a gap for its label, and the OutlinedField
 * base that stacks that frame over an error line. OutlinedField re-applies fonts and colours
 * through applyLook when the font scale, palette, font, enabled state or dirty flag changes. It
 * follows the focus of the editor passed to watchFocus through an event filter that switches the
 * frame's focused look; subclasses place their editors in frame()->row().
 */
#include "qr_widgets/common/outlined_field.h"

#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/scroll_into_view.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <cmath>

EditFilterValidator::EditFilterValidator(QLineEdit *edit, Filter filter)
    : QValidator(edit), m_edit(edit), m_filter(std::move(filter)), m_last(edit->text())
{
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Texts the owner sets through setTextQuietly only move the baseline and are never
        // reported.
        if (m_bypass) {
            m_last = text;
            return;
        }
        // Typing has passed the edit's validator already; a text set through the
        // accessibility interface has not (Qt sets it as it comes), so it is checked here
        // as a typed one would be. Refused, the previous text comes back.
        QString checked = text;
        int pos = m_edit->cursorPosition();
        const QValidator *active = m_edit->validator();
        // A read-only edit takes no outside text, and with no validator installed any text passes.
        if (m_edit->isReadOnly() || (active && active->validate(checked, pos) == Invalid)) {
            setTextQuietly(m_last);
            return;
        }
        // The validator may have rewritten the text; the rewrite is set back without passing this
        // check again, with the cursor at the end.
        if (checked != text)
            setTextQuietly(checked, true);
        m_last = checked;
        emit userChanged(checked);
    });
}

QValidator::State EditFilterValidator::validate(QString &input, int &pos) const
{
    // The owner's texts and an unchanged text pass at once, so re-validating the current text
    // never runs the filter.
    if (m_bypass || input == m_last)
        return Acceptable;
    // Typing cannot reach a read-only edit; assistive technology can, and its text
    // would be shown as the value without being one.
    if (m_edit->isReadOnly())
        return Invalid;
    if (!m_filter)
        return Acceptable;
    const std::optional<QString> kept = m_filter(m_last, input);
    // A refused edit returns Invalid, so QLineEdit drops the keystroke or paste and the previous
    // text stays.
    if (!kept)
        return Invalid;
    if (*kept != input) {
        // Keep the cursor at the same distance from the end of the text.
        const qsizetype fromEnd = input.size() - pos;
        input = *kept;
        pos = static_cast<int>(std::clamp<qsizetype>(input.size() - fromEnd, 0, input.size()));
    }
    return Acceptable;
}

void EditFilterValidator::setTextQuietly(const QString &text, bool cursorAtEnd)
{
    // The flag covers both validate and the textChanged handler, so the owner's text passes
    // unfiltered and unreported.
    m_bypass = true;
    m_edit->setText(text);
    m_bypass = false;
    if (cursorAtEnd)
        m_edit->setCursorPosition(static_cast<int>(text.size()));
}

// ---------------------------------------------------------------------------

HintLineEdit::HintLineEdit(QWidget *parent) : QLineEdit(parent)
{
    // The object name lets the style sheet below match this editor alone.
    setObjectName(QStringLiteral("qrFieldEdit"));
    setFrame(false);
    // The outline is the field's; keep an application style sheet from boxing the editor in.
    setStyleSheet(QStringLiteral("QLineEdit#qrFieldEdit { border: none; background: transparent; padding: 0px; }"));
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void HintLineEdit::setHint(const QString &hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    update();
}

void HintLineEdit::setHintFont(const QFont &font)
{
    m_hintFont = font;
    update();
}

void HintLineEdit::setHintColor(const QColor &color)
{
    m_hintColor = color;
    update();
}

void HintLineEdit::setTextColor(const QColor &color)
{
    // Only the text colour is set here; every other role follows the parent, so a
    // new application palette reaches the editor.
    QPalette p;
    if (color.isValid()) {
        // The disabled group is left unset, so disabled text keeps the colour it inherits.
        p.setColor(QPalette::Active, QPalette::Text, color);
        p.setColor(QPalette::Inactive, QPalette::Text, color);
    }
    setPalette(p);
}

void HintLineEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    // The hint is painted over the base drawing, and only while the text is empty and a hint
    // exists.
    if (!text().isEmpty() || m_hint.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A hint font without a pixel size falls back to the edit's own font.
    p.setFont(m_hintFont.pixelSize() > 0 ? m_hintFont : font());
    p.setPen(m_hintColor.isValid() ? m_hintColor : palette().color(QPalette::PlaceholderText));
    // The hint keeps a 2 px inset on each side, follows the edit's horizontal alignment and is
    // elided to fit the width.
    const QRect r = rect().adjusted(2, 0, -2, 0);
    const Qt::Alignment h = alignment() & Qt::AlignHorizontal_Mask;
    const QString shown = QFontMetrics(p.font()).elidedText(m_hint, Qt::ElideRight, r.width());
    p.drawText(r, int(h | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

// ---------------------------------------------------------------------------

IconButton::IconButton(CommonIcon icon, const QString &name, QWidget *parent) : QAbstractButton(parent), m_icon(icon)
{
    // Q_ASSERT_X checks only in debug builds; a release build takes an empty name.
    Q_ASSERT_X(!name.trimmed().isEmpty(), "IconButton", "an icon-only button needs a name in words");
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setName(name);
}

void IconButton::setName(const QString &name)
{
    setAccessibleName(name);
    setToolTip(name);
}

void IconButton::setIconKind(CommonIcon icon)
{
    m_icon = icon;
    update();
}

void IconButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void IconButton::setIconSize(int size)
{
    m_iconSize = size;
    updateGeometry();
    update();
}

QSize IconButton::sizeHint() const
{
    // The button leaves 5 px around the icon: the default 22 px icon gives a 32×32 hint.
    return QSize(m_iconSize + 10, m_iconSize + 10);
}

void IconButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = m_color.isValid() ? m_color : iconColor(this);
    // A transparent colour paints nothing, yet the button keeps its size and still takes clicks.
    if (c.alpha() == 0)
        return;
    if (!isEnabled())
        c.setAlphaF(c.alphaF() * 0.38);
    if ((m_hover || isDown() || hasFocus()) && isEnabled()) {
        QColor h = c;
        // The highlight alpha replaces the colour's own: 0.18 while pressed, 0.10 for hover or
        // focus.
        h.setAlphaF(isDown() ? 0.18 : 0.10);
        p.setPen(Qt::NoPen);
        p.setBrush(h);
        // The highlight circle takes the shorter side as diameter and is centred.
        const int d = std::min(width(), height());
        p.drawEllipse(QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d));
    }
    const QPixmap pm = commonIconPixmap(m_icon, c, m_iconSize, devicePixelRatioF());
    p.drawPixmap((width() - m_iconSize) / 2, (height() - m_iconSize) / 2, pm);
}

// ---------------------------------------------------------------------------

namespace {
constexpr int kLabelInset = 12; // label start from the field's left edge
constexpr int kLabelGap = 4;    // gap in the border around the label
} // namespace

FieldFrame::FieldFrame(QWidget *parent) : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setSpacing(2);
    // Margins depend on the label's line height, so they are set here and again when the label or
    // its size changes.
    updateMargins();
}

void FieldFrame::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    updateMargins();
    update();
}

void FieldFrame::setLabelFontSize(double pixelSize)
{
    m_labelSize = pixelSize;
    updateMargins();
    update();
}

void FieldFrame::setLabelColor(const QColor &color)
{
    m_labelColor = color;
    update();
}

void FieldFrame::setCornerRadius(double radius)
{
    m_radius = radius;
    update();
}

void FieldFrame::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    update();
}

void FieldFrame::setErrorShown(bool error)
{
    if (error == m_error)
        return;
    m_error = error;
    update();
}

double FieldFrame::effectiveLabelSize() const
{
    // The label may use the width minus 12 px on each side; a 200 px frame leaves 176 px for it.
    const double available = width() - 2 * kLabelInset;
    return adaptiveFontSize(m_label, font(), m_labelSize, available);
}

int FieldFrame::labelBand() const
{
    // The label always floats; its line height sets the space above the border.
    const QFontMetrics fm(sizedFont(font(), m_labelSize));
    return fm.height();
}

void FieldFrame::updateMargins()
{
    const int band = labelBand();
    // The border's top edge runs at band/2, so content starts 10 px below it; a 20 px band gives a
    // top margin of 20.
    m_row->setContentsMargins(kLabelInset, band / 2 + 10, 6, 10);
}

void FieldFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A repaint is needed on resize because the drawn label size depends on the width.
    update();
}

void FieldFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int band = labelBand();
    const double top = band / 2.0;
    const double penWidth = m_focused ? 2.0 : 1.0;
    // The box is inset by half the pen so the whole stroke stays inside the widget; a focused
    // frame draws 2 px wide.
    const QRectF box = QRectF(0, top, width(), height() - top).adjusted(penWidth / 2, penWidth / 2, -penWidth / 2, -penWidth / 2);

    QFont labelFont = sizedFont(font(), effectiveLabelSize());
    const double labelWidth = m_label.isEmpty() ? 0.0 : QFontMetricsF(labelFont).horizontalAdvance(m_label);

    QColor border = m_error ? errorColor(this) : (m_focused ? primaryColor(this) : bodyColor(this));
    // The disabled colour takes precedence over both the error and the focus colours.
    if (!isEnabled())
        border = disabledColor(this);

    p.save();
    if (labelWidth > 0) {
        // Leave a gap in the top edge for the label.
        QPainterPath clip;
        clip.addRect(QRectF(rect()));
        QPainterPath gap;
        // The gap starts 8 px from the left, is 8 px wider than the label, and reaches just below
        // the top stroke.
        gap.addRect(QRectF(kLabelInset - kLabelGap, 0, labelWidth + 2 * kLabelGap, top + penWidth + 1));
        p.setClipPath(clip.subtracted(gap));
    }
    p.setPen(QPen(border, penWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, m_radius, m_radius);
    // Restoring drops the clip before the label is drawn into the gap.
    p.restore();

    if (labelWidth > 0) {
        p.setFont(labelFont);
        p.setPen(m_labelColor.isValid() ? m_labelColor : bodyColor(this));
        p.drawText(QRectF(kLabelInset, 0, labelWidth + 1, band), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   m_label);
    }
}

// ---------------------------------------------------------------------------

OutlinedField::OutlinedField(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_frame = new FieldFrame(this);
    column->addWidget(m_frame);
    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(12, 0, 12, 0);
    // The error line stays hidden until showError gets a non-empty text.
    m_error->hide();
    column->addWidget(m_error);
    m_scale = new FontScaleWatcher(this);
    // A change in the window's font scale re-applies fonts and colours.
    connect(m_scale, &FontScaleWatcher::scaleChanged, this, [this] { applyLook(); });
    // The field stretches sideways but keeps the height its layout gives.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OutlinedField::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    refreshLabel();
}

void OutlinedField::refreshLabel()
{
    // frameLabel is virtual, so subclasses can decorate the drawn text while the accessible name
    // stays the plain label.
    m_frame->setLabel(frameLabel());
    // Screen readers name the focusable editor inside by the field's label.
    if (m_focusEditor)
        m_focusEditor->setAccessibleName(m_label);
}

void OutlinedField::setDirty(bool dirty)
{
    if (dirty == m_dirty)
        return;
    m_dirty = dirty;
    applyLook();
}

QString OutlinedField::errorText() const
{
    // A hidden error line counts as no error, even if it still holds text.
    return m_error->isHidden() ? QString() : m_error->text();
}

double OutlinedField::fontScale() const
{
    return m_scale->scale();
}

void OutlinedField::showError(const QString &text)
{
    m_error->setText(text);
    // An empty text hides the line and drops the red border together.
    m_error->setVisible(!text.isEmpty());
    m_frame->setErrorShown(!text.isEmpty());
}

QColor OutlinedField::labelColor() const
{
    // The dirty colour wins even over the disabled one.
    if (m_dirty)
        return primaryColor(this);
    return isEnabled() ? iconColor(this) : disabledColor(this);
}

QColor OutlinedField::valueColor() const
{
    return m_dirty ? primaryColor(this) : QColor();
}

void OutlinedField::applyEditLook(HintLineEdit *edit, const QFont &valueFont, const QColor &hint,
                                  const QColor &text) const
{
    const QFont hintFont = sizedFont(font(), FieldFontSize::hint * fontScale());
    edit->setFont(valueFont);
    edit->setHintFont(hintFont);
    // The minimum height fits the hint's line, so an empty field is no shorter than one holding
    // text.
    edit->setMinimumHeight(QFontMetrics(hintFont).height());
    edit->setHintColor(hint);
    edit->setTextColor(text);
}

void OutlinedField::applyEditEnabled(HintLineEdit *edit) const
{
    // A disabled field's edit is made read-only, which also makes EditFilterValidator refuse
    // outside texts for it.
    edit->setReadOnly(!isEnabled());
    edit->setAlignment((isEnabled() ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
}

void OutlinedField::applyLook()
{
    const double scale = fontScale();
    m_frame->setLabelFontSize(FieldFontSize::label * FieldFontSize::floatingFactor * scale);
    m_frame->setLabelColor(labelColor());
    QPalette ep = m_error->palette();
    ep.setColor(QPalette::WindowText, errorColor(this));
    m_error->setPalette(ep);
    m_error->setFont(sizedFont(font(), FieldFontSize::error));
    refreshLabel();
}

void OutlinedField::watchFocus(QWidget *editor)
{
    m_focusEditor = editor;
    // The editor is held in a QPointer, so it becomes null once the editor is destroyed.
    editor->installEventFilter(this);
    editor->setAccessibleName(m_label);
}

bool OutlinedField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_focusEditor) {
        if (event->type() == QEvent::FocusIn)
            m_frame->setFocused(true);
        else if (event->type() == QEvent::FocusOut)
            m_frame->setFocused(false);
    }
    // Focus events are only watched, never consumed, so the editor still gets them.
    return QWidget::eventFilter(watched, event);
}

void OutlinedField::changeEvent(QEvent *event)
{
    // Palette, enabled-state and font changes all re-derive the colours and fonts applyLook sets.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange ||
        event->type() == QEvent::FontChange)
        applyLook();
    QWidget::changeEvent(event);
}

QMenu *OutlinedField::popupChoices(QWidget *anchor, const QStringList &texts, int current, std::function<void(int)> chosen)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qrChoiceMenu"));
    // Entries 48 px high, as touch-friendly as the fields.
    menu->setStyleSheet(QStringLiteral("QMenu#qrChoiceMenu::item { min-height: 32px; padding: 8px 24px 8px 16px; }"));
    for (int i = 0; i < texts.size(); ++i) {
        QAction *a = menu->addAction(texts[i]);
        a->setCheckable(true);
        a->setChecked(i == current);
        // chosen and i are captured by value, so each action reports its own index after the loop
        // ends.
        connect(a, &QAction::triggered, this, [chosen, i] { chosen(i); });
    }
    // The menu deletes itself once it closes, so the returned pointer is only good while it is
    // open.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    scrollIntoView(anchor);
    // The menu opens at the anchor's bottom-left corner, mapped to global coordinates after
    // scrollIntoView has run.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    return menu;
}
