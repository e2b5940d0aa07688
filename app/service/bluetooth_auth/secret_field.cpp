/*
 * Builds a secret entry inside OutlinedField's frame. It holds a HintLineEdit with a bullet echo
 * style, an EditFilterValidator that can refuse non-digit edits, and an optional reveal button.
 * The button's icon, tooltip and accessible name follow m_revealed and the palette through
 * updateReveal. Text is set and cleared through the validator, and wipe overwrites the content
 * before emptying it.
 */
#include "service/bluetooth_auth/secret_field.h"

#include "service/bluetooth_auth/password_icons.h"
#include "shared/icons.h"

#include "qr_i18n/app_localizations.h"
#include "qr_widgets/common/common_look.h"

#include <QHBoxLayout>
#include <QProxyStyle>
#include <QToolButton>

namespace {

// Hides the text behind "•" whatever the platform style would draw.
class BulletStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // 0x2022 is the code point of the bullet "•".
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

SecretField::SecretField(const QString &label, QWidget *parent) : OutlinedField(parent)
{
    m_edit = new HintLineEdit(m_frame);
    // The style is parented to the edit so it is destroyed with the edit, since setStyle does not
    // take ownership.
    auto *style = new BulletStyle;
    style->setParent(m_edit);
    m_edit->setStyle(style);
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setAccessibleName(label);
    // The filter sees each proposed new text and returning none refuses the edit. For example,
    // "12a" is refused in digits-only mode; otherwise the text is accepted unchanged.
    m_validator = new EditFilterValidator(m_edit, [this](const QString &, const QString &newText) -> std::optional<QString> {
        if (m_digitsOnly)
            for (const QChar c : newText)
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    return std::nullopt;
        return newText;
    });
    m_edit->setValidator(m_validator);
    m_frame->row()->addWidget(m_edit, 1);
    watchFocus(m_edit);

    m_reveal = new QToolButton(m_frame);
    m_reveal->setAutoRaise(true);
    m_reveal->setCursor(Qt::PointingHandCursor);
    m_reveal->setFocusPolicy(Qt::StrongFocus);
    m_reveal->setIconSize(QSize(22, 22));
    // Stays hidden until setRevealable(true).
    m_reveal->setVisible(false);
    m_frame->row()->addWidget(m_reveal);
    connect(m_reveal, &QToolButton::clicked, this, [this] { setRevealed(!m_revealed); });
    // Re-runs updateReveal when the palette changes, so the icon colour keeps matching it.
    icons::followPalette(m_reveal, [this] { updateReveal(); });

    // textEdited fires only for user edits, so text set through the validator does not emit
    // edited.
    connect(m_edit, &QLineEdit::textEdited, this, &SecretField::edited);
    connect(m_edit, &QLineEdit::returnPressed, this, &SecretField::submitted);
    // Focusing the field, as the dialogs do, lands the focus in the edit.
    setFocusProxy(m_edit);
    setLabel(label);
    updateReveal();
    applyLook();
}

QString SecretField::text() const
{
    return m_edit->text();
}

void SecretField::setText(const QString &text)
{
    m_validator->setTextQuietly(text, true);
}

void SecretField::setDigitsOnly(bool digitsOnly)
{
    m_digitsOnly = digitsOnly;
    // The digit hint is added only in digits-only mode; ImhSensitiveData is kept in both modes.
    m_edit->setInputMethodHints(digitsOnly ? Qt::ImhDigitsOnly | Qt::ImhSensitiveData : Qt::ImhSensitiveData);
}

void SecretField::setRevealable(bool revealable)
{
    m_reveal->setVisible(revealable);
}

void SecretField::setRevealed(bool revealed)
{
    m_revealed = revealed;
    // Normal echo shows the clear text; Password echo uses the bullet from BulletStyle.
    m_edit->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    updateReveal();
}

void SecretField::updateReveal()
{
    // The button names what it does: show while hidden, hide while shown.
    const QString caption = m_revealed ? L("Hide password") : L("Show password");
    m_reveal->setToolTip(caption);
    m_reveal->setAccessibleName(caption);
    const QColor color = iconColor(m_reveal);
    m_reveal->setIcon(m_revealed ? password_icons::eyeOff(color) : password_icons::eye(color));
}

void SecretField::wipe()
{
    QString text = m_edit->text();
    // The edit's text is first replaced by as many spaces, then by nothing.
    text.fill(QLatin1Char(' '));
    m_validator->setTextQuietly(text);
    m_validator->setTextQuietly(QString());
}

void SecretField::applyLook()
{
    OutlinedField::applyLook();
    // The edit's font size is FieldFontSize scaled by fontScale.
    applyEditLook(m_edit, sizedFont(font(), FieldFontSize::value * fontScale()), hintColor(this), valueColor());
}
