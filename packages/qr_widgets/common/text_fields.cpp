/*
 * Implements the outlined input fields and the rows that pair a field with a filled button. Each
 * field places a HintLineEdit in the OutlinedField frame and routes edits through an
 * EditFilterValidator, whose callback keeps, alters or refuses a proposed text and whose
 * userChanged signal marks user edits. TextFieldCommon refuses non-numeric or overlong text and
 * shows a timed hint. NumberFieldBase keeps every typed text, judges it by integer kind and
 * optional bounds, and reports parsed numbers; its subclasses add a unit suffix, a unit menu
 * button or a unit box. TextFieldWithUnit only displays the owner's value, TextFieldValidateFormat
 * chains input filters with a verdict function, and FieldButtonRow aligns its button with the
 * field's outline and checks number fields before emitting.
 */
#include "qr_widgets/common/text_fields.h"

#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/text_common.h"

#include "qr_i18n/app_localizations.h"

#include <algorithm>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// How long the "Maximum … characters" hint stays after the last refused input; each refusal
// restarts the timer.
constexpr int kMaxLengthHintMs = 1500;

// Only these two reasons are excluded; tabbing away or clicking elsewhere counts as a real loss.
bool isRealFocusLoss(const QFocusEvent *event)
{
    // Opening a pop-up or switching windows does not end the edit.
    return event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
}

QStringList itemLabels(const DropDownItems &items)
{
    QStringList labels;
    for (const auto &item : items)
        labels << item.label;
    return labels;
}

int indexOfItem(const DropDownItems &items, const std::optional<DropDownItem> &item)
{
    // Gives -1 when there is no item, or when the item is not in the list.
    return item ? static_cast<int>(items.indexOf(*item)) : -1;
}

} // namespace

// ---------------------------------------------------------------------------
// TextFieldCommon

TextFieldCommon::TextFieldCommon(const QString &label, const QString &valueText, QWidget *parent)
    : OutlinedField(parent), m_valueText(valueText)
{
    m_edit = new HintLineEdit(m_frame);
    m_edit->setText(valueText);
    m_validator = new EditFilterValidator(
        m_edit, [this](const QString &oldText, const QString &newText) { return filter(oldText, newText); });
    m_edit->setValidator(m_validator);
    m_frame->row()->addWidget(m_edit, 1);
    watchFocus(m_edit);

    m_hintTimer = new QTimer(this);
    m_hintTimer->setObjectName(QStringLiteral("maxLengthHintTimer"));
    m_hintTimer->setSingleShot(true);
    m_hintTimer->setInterval(kMaxLengthHintMs);
    // When the timer fires, both the too-long flag and the shown message are cleared.
    connect(m_hintTimer, &QTimer::timeout, this, [this] {
        m_tooLong = false;
        showError({});
    });
    // Typed or set through the accessibility interface: the text shown is the value.
    connect(m_validator, &EditFilterValidator::userChanged, this, &TextFieldCommon::textChanged);
    // The hint is rebuilt in the new language only while it is on screen.
    connect(&AppLocalizations::instance(), &AppLocalizations::languageChanged, this, [this] {
        if (m_tooLong && m_maxLength)
            showError(L("Maximum %1 characters allowed").arg(*m_maxLength));
    });
    setLabel(label);
    applyLook();
}

// The numeric check runs before the length check. A numeric refusal shows nothing, while a length
// refusal shows the hint, e.g. with a maximum of 5, typing a sixth character is refused. Returning
// nullopt keeps the old text.
std::optional<QString> TextFieldCommon::filter(const QString &, const QString &newText)
{
    if (m_numeric && !plainDecimalTextAllowed(newText))
        return std::nullopt;
    if (m_maxLength && newText.size() > *m_maxLength) {
        showTooLong();
        return std::nullopt;
    }
    return newText;
}

void TextFieldCommon::showTooLong()
{
    // Called from filter only when a maximum is set, so m_maxLength holds a value here.
    m_tooLong = true;
    showError(L("Maximum %1 characters allowed").arg(*m_maxLength));
    m_hintTimer->start();
}

void TextFieldCommon::setValueText(const QString &text)
{
    // An owner value equal to the previous one does not overwrite what the user has typed. A new
    // value replaces the text unless the edit already shows it.
    if (text != m_valueText && text != m_edit->text())
        m_validator->setTextQuietly(text);
    m_valueText = text;
}

QString TextFieldCommon::text() const
{
    return m_edit->text();
}

void TextFieldCommon::setHint(const QString &hint)
{
    m_edit->setHint(hint);
}

void TextFieldCommon::setNumeric(bool numeric)
{
    m_numeric = numeric;
    // A numeric field asks the input method for a number keyboard.
    m_edit->setInputMethodHints(numeric ? Qt::ImhFormattedNumbersOnly : Qt::ImhNone);
}

void TextFieldCommon::setMaxLength(std::optional<int> maxLength)
{
    m_maxLength = maxLength;
    // Removing the limit while the hint is up clears it at once instead of waiting for the timer.
    if (!maxLength && m_tooLong) {
        m_hintTimer->stop();
        m_tooLong = false;
        showError({});
    }
}

void TextFieldCommon::applyLook()
{
    OutlinedField::applyLook();
    // The hint is drawn in the primary colour while the field is dirty, otherwise in the hint
    // colour.
    applyEditLook(m_edit, sizedFont(font(), FieldFontSize::value * fontScale()),
                  isDirty() ? primaryColor(this) : hintColor(this), valueColor());
    applyEditEnabled(m_edit);
}

// ---------------------------------------------------------------------------
// NumberFieldBase

NumberFieldBase::NumberFieldBase(const QString &label, const QString &valueText, bool integer, bool rangeChecked,
                                 bool validateOnlyWhenEnabled, QWidget *parent)
    : OutlinedField(parent), m_valueText(valueText), m_integer(integer), m_rangeChecked(rangeChecked),
      m_validateOnlyWhenEnabled(validateOnlyWhenEnabled)
{
    m_edit = new HintLineEdit(m_frame);
    m_edit->setText(valueText);
    // Every text is kept as typed: refusing a character would leave a shorter text
    // (a prefix of what was meant) that may pass as a number. The verdict says why a
    // text is not taken.
    m_validator = new EditFilterValidator(
        m_edit, [](const QString &, const QString &newText) -> std::optional<QString> { return newText; });
    m_edit->setValidator(m_validator);
    m_frame->row()->addWidget(m_edit, 1);
    watchFocus(m_edit);
    // User edits go to onUserEdit, which decides whether to show a message and report a number.
    connect(m_validator, &EditFilterValidator::userChanged, this, &NumberFieldBase::onUserEdit);
    // Only a message already on screen is rebuilt; shownMessage keeps the "Not saved" prefix if a
    // save was refused.
    connect(&AppLocalizations::instance(), &AppLocalizations::languageChanged, this, [this] {
        if (!errorText().isEmpty())
            showError(shownMessage());
    });
    // The initial text is judged so acceptForSave and onUserEdit start from a verdict, but no
    // message is shown.
    m_validation = validate(valueText);
    // m_integer already equals integer here, so this only sets the input-method hints.
    setIntegerKind(integer);
    setLabel(label);
    applyLook();
}

QHBoxLayout *NumberFieldBase::row() const
{
    return m_frame->row();
}

void NumberFieldBase::setIntegerKind(bool integer)
{
    // Only an actual kind change re-judges the text, and a message is re-shown only if one was
    // showing.
    const bool changed = integer != m_integer;
    m_integer = integer;
    m_edit->setInputMethodHints(integer ? Qt::ImhPreferNumbers : Qt::ImhFormattedNumbersOnly);
    if (changed)
        updateValidation(!errorText().isEmpty());
}

void NumberFieldBase::setBounds(std::optional<NumberBound> minimum, std::optional<NumberBound> maximum)
{
    // Two bounds are the same when both are empty, or when both hold the same value and integer
    // flag. Unchanged bounds return early without re-judging or clearing the save refusal.
    const auto same = [](const std::optional<NumberBound> &a, const std::optional<NumberBound> &b) {
        return a.has_value() == b.has_value() && (!a || (a->value == b->value && a->isInteger == b->isInteger));
    };
    if (same(minimum, m_min) && same(maximum, m_max))
        return;
    m_min = minimum;
    m_max = maximum;
    // The text shown is judged by the new range; a shown message follows it.
    updateValidation(!errorText().isEmpty());
}

void NumberFieldBase::setValueText(const QString &text)
{
    const QString previous = m_valueText;
    m_valueText = text;
    // The owner's value is always shown as the hint, even while the edit text is kept.
    m_edit->setHint(text);
    // While the user is editing, the owner's value never replaces the text. It also does not when
    // it is unchanged or already shown.
    if (!editHasFocus() && text != previous && text != m_edit->text()) {
        m_validator->setTextQuietly(text);
        // The owner's own value: judged, but not reported and not shown as an error.
        m_validation = validate(text);
        // A new owner value drops the "Not saved" state and any message about the replaced text.
        m_saveRefused = false;
        showError({});
    }
}

NumberValidation NumberFieldBase::validate(const QString &text) const
{
    // The range applies only to fields built with rangeChecked; TextFieldNum and
    // TextFieldNumWithUnit2 pass true, while TextFieldNum3 and TextFieldNumWithUnit3 pass false.
    return m_rangeChecked ? validateNumberTextWithRange(text, m_integer, m_min, m_max)
                          : validateNumberTextWithRange(text, m_integer, std::nullopt, std::nullopt);
}

void NumberFieldBase::updateValidation(bool show)
{
    // Always judges the edit's current text and resets the save refusal. With show false, the
    // message on screen is left as it is.
    m_validation = validate(m_edit->text());
    m_saveRefused = false;
    if (show)
        showError(m_validation.message());
}

QString NumberFieldBase::shownMessage() const
{
    const QString why = m_validation.message();
    // After a refused save with message M, the text reads "Not saved: M"; an empty reason stays
    // empty.
    return m_saveRefused && !why.isEmpty() ? L("Not saved: %1").arg(why) : why;
}

QString NumberFieldBase::text() const
{
    return m_edit->text();
}

bool NumberFieldBase::editHasFocus() const
{
    // The window's focus widget, so an edit in an inactive window still counts as focused.
    return m_edit->hasFocus() || m_edit->window()->focusWidget() == m_edit;
}

void NumberFieldBase::onUserEdit(const QString &text)
{
    // A text set while the field has no focus (assistive technology sets the whole
    // text without focusing it) is a finished edit: no focus loss will validate it.
    if (!editHasFocus()) {
        validateAndNotify();
        return;
    }
    // The message follows the text at every edit, so a refused value's message never
    // stays under the next text, and an out-of-range text never passes silently.
    Q_UNUSED(text);
    // With validateOnlyWhenEnabled, a disabled field still updates its verdict but shows no
    // message.
    updateValidation(!m_validateOnlyWhenEnabled || isEnabled());
    // Every valid keystroke is reported, e.g. typing "12" reports 1 and then 12.
    if (m_validation.number)
        report(*m_validation.number);
}

void NumberFieldBase::report(const FieldNumber &number)
{
    // Integer fields emit intChanged before numberChanged, both from the same parsed number.
    if (m_integer)
        emit intChanged(number.intValue);
    emit numberChanged(number.value);
}

void NumberFieldBase::validateAndNotify()
{
    // For such a field, nothing is judged or reported while it is disabled.
    if (m_validateOnlyWhenEnabled && !isEnabled())
        return;
    updateValidation(true);
    if (m_validation.number)
        report(*m_validation.number);
}

bool NumberFieldBase::acceptForSave()
{
    // A disabled or read-only field cannot have been edited, so it passes without a check.
    if (!isEnabled() || m_edit->isReadOnly())
        return true;
    // show is false because the outcome below decides which message appears.
    updateValidation(false);
    if (!m_validation.number) {
        m_saveRefused = true;
        showError(shownMessage());
        return false;
    }
    // The text is accepted, so any message is cleared. When the text equals the owner's value,
    // nothing is reported because the owner already holds it.
    showError({});
    // The value saved is the text shown, also when the owner's value moved on meanwhile.
    if (m_edit->text() != m_valueText)
        report(*m_validation.number);
    return true;
}

bool NumberFieldBase::acceptForSave(const QList<NumberFieldBase *> &fields)
{
    bool all = true;
    // Every field is checked without stopping at the first refusal, so each refused field shows
    // its own message; null entries are skipped.
    for (NumberFieldBase *field : fields) {
        if (field && !field->acceptForSave())
            all = false;
    }
    return all;
}

bool NumberFieldBase::eventFilter(QObject *watched, QEvent *event)
{
    // The base filter runs first and its result is passed on; validation follows only a real focus
    // loss of the edit itself.
    const bool handled = OutlinedField::eventFilter(watched, event);
    if (watched == m_edit && event->type() == QEvent::FocusOut &&
        isRealFocusLoss(static_cast<QFocusEvent *>(event)))
        validateAndNotify();
    return handled;
}

QColor NumberFieldBase::hintTextColor() const
{
    return isDirty() ? primaryColor(this) : hintColor(this);
}

QFont NumberFieldBase::valueFont() const
{
    return sizedFont(font(), FieldFontSize::value * fontScale());
}

void NumberFieldBase::applyLook()
{
    OutlinedField::applyLook();
    applyEditLook(m_edit, valueFont(), hintTextColor(), valueColor());
    // The hint is set back to the owner's value after the base look is applied.
    m_edit->setHint(m_valueText);
    applyEditEnabled(m_edit);
}

// ---------------------------------------------------------------------------
// TextFieldNum

TextFieldNum::TextFieldNum(const QString &label, const QString &valueText, NumberInputType kind, QWidget *parent)
    : NumberFieldBase(label, valueText, kind == NumberInputType::intType, true, true, parent)
{
}

void TextFieldNum::setKind(NumberInputType kind)
{
    // intType maps to the integer kind; any other kind is judged as a decimal.
    setIntegerKind(kind == NumberInputType::intType);
}

NumberInputType TextFieldNum::kind() const
{
    return isIntegerKind() ? NumberInputType::intType : NumberInputType::doubleType;
}

void TextFieldNum::setRange(std::optional<qint64> minimum, std::optional<qint64> maximum)
{
    // Integer limits are wrapped as NumberBound; a missing side leaves that end open.
    setBounds(minimum ? std::optional<NumberBound>(NumberBound(*minimum)) : std::nullopt,
              maximum ? std::optional<NumberBound>(NumberBound(*maximum)) : std::nullopt);
}

// ---------------------------------------------------------------------------
// TextFieldNum3

TextFieldNum3::TextFieldNum3(const QString &label, const QString &valueText, const QString &unitText, QWidget *parent)
    : NumberFieldBase(label, valueText, false, false, false, parent)
{
    m_suffix = new QLabel(m_frame);
    m_suffix->setObjectName(QStringLiteral("unitSuffix"));
    row()->addWidget(m_suffix);
    setUnitText(unitText);
    // applyLook returns early before the suffix exists; this call styles it now that it does.
    applyLook();
}

void TextFieldNum3::setUnitText(const QString &unit)
{
    m_unit = unit;
    // The unit is trimmed, so a unit of only spaces hides the suffix.
    m_suffix->setText(unit.trimmed());
    m_suffix->setVisible(!unit.trimmed().isEmpty());
}

void TextFieldNum3::applyLook()
{
    NumberFieldBase::applyLook();
    if (!m_suffix)
        return;
    // Same size as the value, at weight 600.
    m_suffix->setFont(sizedFont(font(), FieldFontSize::value * fontScale(), 600));
    QPalette p = m_suffix->palette();
    // The suffix takes the primary colour while the field is dirty, otherwise the body colour.
    p.setColor(QPalette::WindowText, isDirty() ? primaryColor(this) : bodyColor(this));
    m_suffix->setPalette(p);
}

// ---------------------------------------------------------------------------
// TextFieldNumWithUnit2

TextFieldNumWithUnit2::TextFieldNumWithUnit2(const QString &label, const QString &valueText, NumberInputType2 kind,
                                             QWidget *parent)
    : NumberFieldBase(label, valueText, kind == NumberInputType2::intType, true, true, parent)
{
    m_unitButton = new IconButton(CommonIcon::ArrowCircleDown, L("Unit"), m_frame);
    m_unitButton->setFocusPolicy(Qt::StrongFocus);
    row()->addWidget(m_unitButton);
    connect(m_unitButton, &QAbstractButton::clicked, this, &TextFieldNumWithUnit2::openUnitMenu);
    // The button stays hidden until there are at least two units and the field is enabled.
    updateUnitButton();
    applyLook();
}

void TextFieldNumWithUnit2::setKind(NumberInputType2 kind)
{
    setIntegerKind(kind == NumberInputType2::intType);
}

void TextFieldNumWithUnit2::setRange(std::optional<NumberBound> minimum, std::optional<NumberBound> maximum)
{
    setBounds(minimum, maximum);
}

void TextFieldNumWithUnit2::setUnits(const DropDownItems &units)
{
    m_units = units;
    updateUnitButton();
}

void TextFieldNumWithUnit2::setSelectedUnit(std::optional<DropDownItem> unit)
{
    // A different unit from the owner replaces both the selection and the unit shown in the label,
    // dropping any choice made in the menu.
    if (unit != m_selectedUnit) {
        m_selectedUnit = unit;
        m_shownUnit = unit;
        refreshLabel();
    } else if (unit && m_selectedUnit->label != unit->label) {
        // The same unit under a new label (a language change): the shown one follows it.
        if (m_shownUnit == unit)
            m_shownUnit = unit;
        m_selectedUnit = unit;
        refreshLabel();
    }
}

void TextFieldNumWithUnit2::setAccentColor(const QColor &color)
{
    m_accent = color;
    applyLook();
}

void TextFieldNumWithUnit2::setValueFont(std::optional<QFont> font)
{
    m_valueFont = std::move(font);
    applyLook();
}

bool TextFieldNumWithUnit2::hasUnitMenu() const
{
    // A menu needs at least two units and an enabled field.
    return m_units.size() > 1 && isEnabled();
}

void TextFieldNumWithUnit2::updateUnitButton()
{
    // Guards calls made before the button is created.
    if (m_unitButton)
        m_unitButton->setVisible(hasUnitMenu());
}

void TextFieldNumWithUnit2::openUnitMenu()
{
    if (!hasUnitMenu())
        return;
    // The menu marks the shown unit, or nothing when it is not in the list.
    popupChoices(m_unitButton, itemLabels(m_units), indexOfItem(m_units, m_shownUnit),
                 [this](int index) { chooseUnit(index); });
}

void TextFieldNumWithUnit2::chooseUnit(int index)
{
    // Out-of-range indexes are ignored. Only the shown unit changes; m_selectedUnit stays the
    // owner's until setSelectedUnit.
    if (index < 0 || index >= m_units.size())
        return;
    m_shownUnit = m_units[index];
    refreshLabel();
    emit unitChanged(m_units[index]);
}

QString TextFieldNumWithUnit2::frameLabel() const
{
    // E.g. label "Speed" with unit "km/h" gives "Speed [km/h]"; with no unit or an empty unit
    // label, only the label is shown.
    if (m_shownUnit && !m_shownUnit->label.isEmpty())
        return label() + QStringLiteral(" [") + m_shownUnit->label + QStringLiteral("]");
    return label();
}

QColor TextFieldNumWithUnit2::hintTextColor() const
{
    if (isDirty())
        return primaryColor(this);
    // A valid accent colour replaces the hint colour, but never the dirty primary colour.
    return m_accent.isValid() ? m_accent : hintColor(this);
}

QFont TextFieldNumWithUnit2::valueFont() const
{
    // An owner font replaces the scaled default.
    return m_valueFont ? *m_valueFont : NumberFieldBase::valueFont();
}

void TextFieldNumWithUnit2::applyLook()
{
    NumberFieldBase::applyLook();
    if (!m_unitButton)
        return;
    m_unitButton->setColor(isDirty() ? primaryColor(this) : (m_accent.isValid() ? m_accent : iconColor(this)));
    // The icon size follows the font scale, e.g. 22 × 1.5 = 33 px.
    m_unitButton->setIconSize(static_cast<int>(22 * fontScale()));
    updateUnitButton();
}

void TextFieldNumWithUnit2::changeEvent(QEvent *event)
{
    NumberFieldBase::changeEvent(event);
    // hasUnitMenu depends on isEnabled, so enabling or disabling the field shows or hides the
    // button.
    if (event->type() == QEvent::EnabledChange)
        updateUnitButton();
}

// ---------------------------------------------------------------------------
// UnitBox and TextFieldNumWithUnit3

UnitBox::UnitBox(QWidget *parent) : QAbstractButton(parent)
{
    // Starts unfocusable; updateUnitBox gives it focus only when there is a menu.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void UnitBox::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize UnitBox::sizeHint() const
{
    // 40 px; a longer unit label widens the box a little so it stays readable, and
    // beyond that it is cut with an ellipsis.
    const int needed = QFontMetrics(font()).horizontalAdvance(text()) + 2;
    // E.g. a 30 px label gives 40, 60 px gives 62, and 100 px is held at 72 and elided.
    return QSize(std::clamp(needed, 40, 72), QFontMetrics(font()).height());
}

void UnitBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    QColor c = m_color.isValid() ? m_color : bodyColor(this);
    // The hover tint needs an enabled box with the pointing cursor, which updateUnitBox sets only
    // when there is a menu.
    if (isCheckable() || isEnabled()) {
        if (underMouse() && isEnabled() && cursor().shape() == Qt::PointingHandCursor) {
            QColor h = c;
            h.setAlphaF(0.10);
            p.fillRect(rect(), h);
        }
    }
    p.setPen(c);
    const QString shown = elidedKeepingBrackets(QFontMetrics(font()), text(), width());
    // The unit is right-aligned against the edit's value and elided to the box width.
    p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

TextFieldNumWithUnit3::TextFieldNumWithUnit3(const QString &label, const QString &valueText, QWidget *parent)
    : NumberFieldBase(label, valueText, false, false, false, parent)
{
    m_unitBox = new UnitBox(m_frame);
    row()->addWidget(m_unitBox);
    connect(m_unitBox, &QAbstractButton::clicked, this, [this] {
        if (!hasUnitMenu())
            return;
        // The click handler opens nothing unless there is a menu.
        popupChoices(m_unitBox, itemLabels(m_units), indexOfItem(m_units, m_shownUnit),
                     [this](int index) { chooseUnit(index); });
    });
    updateUnitBox();
    applyLook();
}

void TextFieldNumWithUnit3::setUnits(const DropDownItems &units)
{
    m_units = units;
    updateUnitBox();
}

void TextFieldNumWithUnit3::setSelectedUnit(std::optional<DropDownItem> unit)
{
    // Only a different unit changes the box; an equal one is ignored.
    if (unit != m_selectedUnit) {
        m_selectedUnit = unit;
        m_shownUnit = unit;
        updateUnitBox();
    }
}

void TextFieldNumWithUnit3::chooseUnit(int index)
{
    if (index < 0 || index >= m_units.size())
        return;
    m_shownUnit = m_units[index];
    updateUnitBox();
    emit unitChanged(m_units[index]);
}

void TextFieldNumWithUnit3::updateUnitBox()
{
    if (!m_unitBox)
        return;
    const QString text = m_shownUnit ? m_shownUnit->label : QString();
    m_unitBox->setText(text);
    m_unitBox->setToolTip(text);
    // The width is fixed to the hint so the layout neither stretches nor squeezes the box.
    m_unitBox->setFixedWidth(m_unitBox->sizeHint().width());
    const bool menu = hasUnitMenu();
    m_unitBox->setCursor(menu ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A unit choice is a control of its own: reachable by the keyboard and named.
    m_unitBox->setFocusPolicy(menu ? Qt::StrongFocus : Qt::NoFocus);
    // Without a menu, clicks pass through to the field underneath.
    m_unitBox->setAttribute(Qt::WA_TransparentForMouseEvents, !menu);
    // With a menu, the name is e.g. "Unit: kg"; without one, it is the unit label alone.
    m_unitBox->setAccessibleName(menu ? L("Unit") + QStringLiteral(": ") + text : text);
    // The box is hidden only when there is neither a menu nor a unit label.
    m_unitBox->setVisible(menu || !text.isEmpty());
}

void TextFieldNumWithUnit3::applyLook()
{
    NumberFieldBase::applyLook();
    if (!m_unitBox)
        return;
    m_unitBox->setFont(sizedFont(font(), FieldFontSize::value * fontScale(), 600));
    // A new font changes the needed width, so the width is fixed again.
    m_unitBox->setFixedWidth(m_unitBox->sizeHint().width());
    m_unitBox->setColor(isDirty() ? primaryColor(this) : bodyColor(this));
}

// ---------------------------------------------------------------------------
// TextFieldWithUnit

TextFieldWithUnit::TextFieldWithUnit(const QString &label, const QString &unitText, const QString &valueText,
                                     QWidget *parent)
    : OutlinedField(parent), m_shownUnit(unitText)
{
    m_edit = new HintLineEdit(m_frame);
    m_edit->setText(valueText);
    // Read-only, and focusable only by click, so the text can be selected but not typed.
    m_edit->setReadOnly(true);
    m_edit->setFocusPolicy(Qt::ClickFocus);
    // Shows the owner's value only: a text set through the accessibility interface is refused.
    m_display = new EditFilterValidator(m_edit, {});
    m_edit->setValidator(m_display);
    m_frame->row()->addWidget(m_edit, 1);
    m_unitButton = new IconButton(CommonIcon::ArrowCircleDown, L("Unit"), m_frame);
    m_unitButton->setFixedSize(40, 40);
    // Unfocusable at first; updateUnitButton makes it reachable once there is a choice.
    m_unitButton->setFocusPolicy(Qt::NoFocus);
    m_frame->row()->addWidget(m_unitButton);
    connect(m_unitButton, &QAbstractButton::clicked, this, [this] {
        if (!hasUnitMenu())
            return;
        // The current entry is -1 when the shown unit is not among the unit texts.
        popupChoices(m_unitButton, m_units, static_cast<int>(m_units.indexOf(m_shownUnit)),
                     [this](int index) { chooseUnit(index); });
    });
    connect(m_edit, &QLineEdit::textChanged, this, &TextFieldWithUnit::textChanged);
    setLabel(label);
    applyLook();
}

void TextFieldWithUnit::setValueText(const QString &text)
{
    // Taken after the current frame; the timer dies with the control.
    QTimer::singleShot(0, this, [this, text] {
        if (text != m_edit->text())
            m_display->setTextQuietly(text);
    });
}

void TextFieldWithUnit::setUnitText(const QString &unit)
{
    QTimer::singleShot(0, this, [this, unit] {
        // Only a different unit rebuilds the frame label.
        if (unit != m_shownUnit) {
            m_shownUnit = unit;
            refreshLabel();
        }
    });
}

void TextFieldWithUnit::setUnitTexts(const QStringList &units)
{
    // The unit list is replaced but the shown unit is kept, even if the new list lacks it.
    m_units = units;
    updateUnitButton();
}

QString TextFieldWithUnit::text() const
{
    return m_edit->text();
}

void TextFieldWithUnit::chooseUnit(int index)
{
    if (index < 0 || index >= m_units.size())
        return;
    m_shownUnit = m_units[index];
    refreshLabel();
    // Emits the chosen unit text itself.
    emit unitSelected(m_shownUnit);
}

QString TextFieldWithUnit::frameLabel() const
{
    // The brackets are always present, so an empty unit gives "Label []".
    return label() + QStringLiteral(" [") + m_shownUnit + QStringLiteral("]");
}

void TextFieldWithUnit::updateUnitButton()
{
    // With fewer than two units the icon is transparent but keeps its place.
    m_unitButton->setColor(hasUnitMenu() ? (isDirty() ? primaryColor(this) : iconColor(this)) : QColor(Qt::transparent));
    m_unitButton->setCursor(hasUnitMenu() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Without a choice it is no control; with one, the keyboard reaches it.
    m_unitButton->setEnabled(hasUnitMenu());
    m_unitButton->setFocusPolicy(hasUnitMenu() ? Qt::StrongFocus : Qt::NoFocus);
}

void TextFieldWithUnit::applyLook()
{
    OutlinedField::applyLook();
    const double scale = fontScale();
    m_edit->setFont(sizedFont(font(), FieldFontSize::value * scale));
    m_edit->setHintFont(sizedFont(font(), FieldFontSize::hint * scale));
    m_edit->setTextColor(valueColor());
    // The value is centred in the display.
    m_edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    updateUnitButton();
}

// ---------------------------------------------------------------------------
// TextFieldValidateFormat

TextFieldValidateFormat::TextFieldValidateFormat(const QString &label, const QString &valueText, QWidget *parent)
    : OutlinedField(parent)
{
    m_edit = new HintLineEdit(m_frame);
    m_edit->setText(valueText);
    // At first the hint shows the same value as the text.
    m_edit->setHint(valueText);
    // Filters run in order, each seeing the old text and the previous filter's output, and the
    // first refusal refuses the whole edit. E.g. with allowCharacters("[0-9]") then
    // lengthLimit(4), "12a345" becomes "12345" and is then refused.
    m_filter = new EditFilterValidator(m_edit, [this](const QString &oldText, const QString &newText) -> std::optional<QString> {
        QString current = newText;
        for (const auto &filter : m_filters) {
            const auto kept = filter(oldText, current);
            if (!kept)
                return std::nullopt;
            current = *kept;
        }
        return current;
    });
    m_edit->setValidator(m_filter);
    m_frame->row()->addWidget(m_edit, 1);
    watchFocus(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, &TextFieldValidateFormat::textChanged);
    connect(m_filter, &EditFilterValidator::userChanged, this, [this](const QString &text) {
        // A verdict is given only for user edits on an enabled field with a validator. A nullopt
        // verdict becomes empty and clears the message, and showError is called only when the text
        // changes.
        if (!isEnabled() || !m_validator)
            return;
        const QString verdict = m_validator(text).value_or(QString());
        if (verdict != errorText())
            showError(verdict);
    });
    setLabel(label);
    applyLook();
}

void TextFieldValidateFormat::setValueText(const QString &text)
{
    m_edit->setHint(text);
    // An unchanged value returns here and keeps the current message.
    if (text == m_edit->text())
        return;
    m_filter->setTextQuietly(text, true);
    // The error was about the text just replaced.
    showError({});
}

QString TextFieldValidateFormat::text() const
{
    return m_edit->text();
}

void TextFieldValidateFormat::setInputFilters(QList<InputFilter> filters)
{
    // New filters apply to later edits only; the current text is not checked again.
    m_filters = std::move(filters);
}

void TextFieldValidateFormat::setValidator(Validator validator)
{
    m_validator = std::move(validator);
}

TextFieldValidateFormat::InputFilter TextFieldValidateFormat::allowCharacters(const QString &characterClass)
{
    // The class is anchored and matched against one character at a time, e.g. "[0-9]" keeps only
    // digits.
    const QRegularExpression allowed(QStringLiteral("^") + characterClass + QStringLiteral("$"));
    return [allowed](const QString &oldText, const QString &newText) -> std::optional<QString> {
        QString kept;
        for (const QChar c : newText) {
            if (allowed.match(QString(c)).hasMatch())
                kept += c;
        }
        // When filtering removes all of an edit, so the result equals the old text although the
        // input differed, the edit is refused. E.g. old "12" and new "12x" give "12" and are
        // refused, while pasting "1a2" into an empty field gives "12".
        if (kept == oldText && newText != oldText)
            return std::nullopt;
        return kept;
    };
}

TextFieldValidateFormat::InputFilter TextFieldValidateFormat::lengthLimit(int maximum)
{
    return [maximum](const QString &, const QString &newText) -> std::optional<QString> {
        // An overlong text is refused whole, not cut.
        if (newText.size() > maximum)
            return std::nullopt;
        return newText;
    };
}

void TextFieldValidateFormat::applyLook()
{
    OutlinedField::applyLook();
    // The value colour is primary while dirty, otherwise the body colour when enabled or the
    // disabled colour when not.
    applyEditLook(m_edit, sizedFont(font(), FieldFontSize::value * fontScale()), hintColor(this),
                  isDirty() ? primaryColor(this) : (isEnabled() ? bodyColor(this) : disabledColor(this)));
    applyEditEnabled(m_edit);
}

// ---------------------------------------------------------------------------
// Field and button rows

FieldButtonRow::FieldButtonRow(OutlinedField *field, const QString &caption, QWidget *parent)
    : QWidget(parent), m_fieldBox(field)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The field takes all spare width and sits at the top; the button's vertical place comes from
    // placeButton.
    layout->addWidget(field, 1, Qt::AlignTop);
    m_buttonColumn = new QVBoxLayout;
    m_buttonColumn->setContentsMargins(0, 0, 0, 0);
    m_button = new ButtonFilledCommon(caption, this);
    m_buttonColumn->addWidget(m_button);
    // The stretch below keeps the button at the top margin that placeButton sets.
    m_buttonColumn->addStretch(1);
    layout->addLayout(m_buttonColumn);
    // The frame's moves and resizes are watched so the button follows the outline.
    field->frame()->installEventFilter(this);
    // A number field's text is checked first: a refused text sends nothing and says why.
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        // Only number fields are checked; for any other field the button emits directly.
        if (auto *number = qobject_cast<NumberFieldBase *>(m_fieldBox); number && !number->acceptForSave())
            return;
        emit buttonPressed();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    placeButton();
}

bool FieldButtonRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_fieldBox->frame() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeButton();
    return QWidget::eventFilter(watched, event);
}

void FieldButtonRow::placeButton()
{
    FieldFrame *frame = m_fieldBox->frame();
    // The outline starts halfway down the label band. E.g. with labelBand 16, frame y 0, height 56
    // and a 40 px button: boxTop 8, boxHeight 48, top = 8 + (48 − 40) / 2 = 12.
    const int boxTop = frame->labelBand() / 2;
    // The size hint stands in while the frame has not yet been given its full height.
    const int boxHeight = std::max(frame->height(), frame->sizeHint().height()) - boxTop;
    const int top = frame->y() + boxTop + (boxHeight - m_button->sizeHint().height()) / 2;
    // A negative offset is held at 0.
    m_buttonColumn->setContentsMargins(0, std::max(0, top), 0, 0);
}

TextFieldNum3AndButtonCommon::TextFieldNum3AndButtonCommon(const QString &label, const QString &valueText,
                                                           const QString &unitText, QWidget *parent)
    : FieldButtonRow(new TextFieldNum3(label, valueText, unitText), QStringLiteral("✓"), parent)
{
    // The base's layout has made the new field a child of this row, so findChild finds it.
    m_field = findChild<TextFieldNum3 *>();
}

TextFieldNumWithUnit2AndButtonCommon::TextFieldNumWithUnit2AndButtonCommon(const QString &label,
                                                                           const QString &valueText,
                                                                           const QString &buttonCaption,
                                                                           QWidget *parent)
    : FieldButtonRow(new TextFieldNumWithUnit2(label, valueText), buttonCaption, parent)
{
    m_field = findChild<TextFieldNumWithUnit2 *>();
    // The button starts enabled exactly when the field is.
    updateButton();
}

void TextFieldNumWithUnit2AndButtonCommon::setFieldEnabled(bool enabled)
{
    m_field->setEnabled(enabled);
    updateButton();
}

void TextFieldNumWithUnit2AndButtonCommon::setButtonCaption(const QString &caption)
{
    button()->setText(caption);
}

void TextFieldNumWithUnit2AndButtonCommon::setButtonEnabled(std::optional<bool> enabled)
{
    m_buttonEnabled = enabled;
    updateButton();
}

void TextFieldNumWithUnit2AndButtonCommon::updateButton()
{
    // An explicit setting wins; nullopt makes the button follow the field's enabled state.
    button()->setEnabled(m_buttonEnabled.value_or(m_field->isEnabled()));
}

TextFieldNumWithUnit3AndButtonCommon::TextFieldNumWithUnit3AndButtonCommon(const QString &label,
                                                                           const QString &valueText, QWidget *parent)
    : FieldButtonRow(new TextFieldNumWithUnit3(label, valueText), QStringLiteral("✓"), parent)
{
    m_field = findChild<TextFieldNumWithUnit3 *>();
}
