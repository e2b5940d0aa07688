/*
 * Checks and asks for a gateway user PIN. checkUserPin applies its rules in a fixed order, and
 * UserPinDialog runs it on submit, showing the first failure under the first field.
 * requestUserPinSetupConfirmation and requestUserPin each build a dialog over the page and await
 * AuthDialog::run. They turn the outcome into true or false, or into the entered PIN.
 */
#include "service/bluetooth_auth/user_pin_dialogs.h"

#include "service/bluetooth_auth/secret_field.h"

#include "qr_widgets/common/text_common.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QString checkUserPin(const QString &newPin, const QString &confirmation)
{
    const QString pin = newPin.trimmed();
    const QString again = confirmation.trimmed();
    // Only the first failing rule is reported. For example, "1234567" gets the length error even
    // when the confirmation differs, and "12ab5678" (8 characters) gets the digits error.
    if (pin.isEmpty() || again.isEmpty())
        return QStringLiteral("UserPin is required");
    // size counts UTF-16 units, which equals the digit count for decimal digits.
    if (pin.size() < 8 || pin.size() > 10)
        return QStringLiteral("UserPin must be 8 to 10 digits long");
    for (const QChar c : pin)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QStringLiteral("UserPin must contain only numbers");
    // The comparison runs after trimming, so " 12345678" matches "12345678".
    if (pin != again)
        return QStringLiteral("UserPin values do not match");
    return QString();
}

UserPinDialog::UserPinDialog(const QString &mac, QWidget *parent) : AuthDialog(QStringLiteral("Set UserPin"), parent)
{
    addText(QStringLiteral("Enter a new UserPin for device with MAC ") + mac);
    m_newPin = new SecretField(QStringLiteral("New UserPin"), this);
    m_confirm = new SecretField(QStringLiteral("Confirm UserPin"), this);
    for (SecretField *field : {m_newPin, m_confirm}) {
        field->setDigitsOnly(true);
        content()->addWidget(field);
        // Editing either field removes the error shown under the first.
        connect(field, &SecretField::edited, this, [this] { m_newPin->setError(QString()); });
    }
    m_cancel = addTextAction(QStringLiteral("Cancel"));
    m_set = addFilledAction(QStringLiteral("Set"));
    // Enter in the first field moves focus to the confirmation instead of submitting.
    connect(m_newPin, &SecretField::submitted, m_confirm, [this] { m_confirm->setFocus(); });
    connect(m_confirm, &SecretField::submitted, this, &UserPinDialog::submit);
    connect(m_set, &QPushButton::clicked, this, &UserPinDialog::submit);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_newPin->setFocus();
}

void UserPinDialog::submit()
{
    const QString error = checkUserPin(m_newPin->text(), m_confirm->text());
    if (!error.isEmpty()) {
        m_newPin->setError(error);
        return;
    }
    // The PIN is trimmed again here, because checkUserPin returns only an error text.
    m_pin = m_newPin->text().trimmed();
    // Both fields are overwritten after the PIN has been copied into m_pin.
    m_newPin->wipe();
    m_confirm->wipe();
    accept();
}

QCoro::Task<bool> UserPinDialogs::requestUserPinSetupConfirmation(QWidget *context, QString device, QString mac)
{
    auto *dialog = new AuthDialog(QStringLiteral("UserPin"), AuthDialog::parentFor(context));
    dialog->addText(QStringLiteral("UserPin is not set yet.\nSet UserPin now?\n\nDevice: ") + device
                    + QStringLiteral("\nMAC: ") + mac);
    QPushButton *cancel = dialog->addTextAction(QStringLiteral("Cancel"));
    ButtonFilledCommon *set = dialog->addFilledAction(QStringLiteral("Set"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(set, &QPushButton::clicked, dialog, &QDialog::accept);
    set->setDefault(true);
    const std::optional<int> code = co_await AuthDialog::run(dialog);
    // An empty code compares unequal to Accepted, so a missing result counts as "Cancel".
    co_return code == QDialog::Accepted;
}

QCoro::Task<std::optional<QString>> UserPinDialogs::requestUserPin(QWidget *context, QString mac)
{
    // A guarded pointer, so pin() is read only if the dialog still exists after the await.
    QPointer<UserPinDialog> dialog = new UserPinDialog(mac, AuthDialog::parentFor(context));
    const std::optional<int> code = co_await AuthDialog::run(dialog);
    if (dialog && code == QDialog::Accepted)
        co_return dialog->pin();
    co_return std::nullopt;
}
