/*
 * Shows the gateway password dialog and hands its entry back from a coroutine. requestPassword
 * looks up a stored password when a MAC is given, builds a GatewayPasswordDialog prefilled with
 * it, records it as the one active dialog and awaits AuthDialog::run. closeActivePasswordDialog
 * and activeDialog reach that same record from outside, so a watcher can dismiss the open prompt.
 * On submit the dialog keeps the trimmed entry and overwrites its field before accepting.
 */
#include "service/bluetooth_auth/gateway_password_prompt.h"

#include "service/bluetooth_auth/secret_field.h"

#include "bluetooth_passwords/bluetooth_password_manager.h"
#include "global_logger/global_logger.h"
#include "qr_widgets/common/text_common.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A function-local static holds the single record. QPointer turns null by itself when the dialog
// is destroyed, so a dialog that has gone is never rejected through it.
QPointer<GatewayPasswordDialog> &active()
{
    static QPointer<GatewayPasswordDialog> dialog;
    return dialog;
}

} // namespace

GatewayPasswordDialog::GatewayPasswordDialog(const QString &text, const QString &prefill, QWidget *parent)
    : AuthDialog(QStringLiteral("Password required"), parent)
{
    addText(text);
    m_field = new SecretField(QStringLiteral("Password"), this);
    m_field->setRevealable(true);
    m_field->setText(prefill);
    content()->addWidget(m_field);
    m_cancel = addTextAction(QStringLiteral("Cancel"));
    m_connect = addFilledAction(QStringLiteral("Connect"));
    // Any edit clears the error left by a blank submit.
    connect(m_field, &SecretField::edited, this, [this] { m_field->setError(QString()); });
    connect(m_field, &SecretField::submitted, this, &GatewayPasswordDialog::submit);
    connect(m_connect, &QPushButton::clicked, this, &GatewayPasswordDialog::submit);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_field->setFocus();
}

void GatewayPasswordDialog::submit()
{
    // For example, "  abc " is kept as "abc"; an entry of only whitespace counts as blank.
    const QString entry = m_field->text().trimmed();
    if (entry.isEmpty()) {
        m_field->setError(QStringLiteral("Password"));
        return;
    }
    m_password = entry;
    // The entry is already copied into m_password before the field is overwritten.
    m_field->wipe();
    accept();
}

QCoro::Task<std::optional<QString>> GatewayPasswordPrompt::requestPassword(QWidget *context, std::optional<QString> mac,
                                                                            QString text)
{
    // A guarded pointer, because the page can be destroyed while the store lookup is awaited.
    QPointer<QWidget> caller(context);
    QString prefill;
    if (mac && !mac->trimmed().isEmpty()) {
        // The store logs "Password found for MAC: <mac>" itself.
        const QString key = *mac;
        const std::optional<QString> stored = co_await BluetoothPasswordManager::instance().getPassword(key);
        if (stored)
            prefill = *stored;
    }
    // This is checked only when a lookup was awaited. Without a MAC nothing suspends before this
    // point, so the page cannot have gone in between.
    if (mac && !caller)
        co_return std::nullopt;
    QPointer<GatewayPasswordDialog> dialog = new GatewayPasswordDialog(text, prefill, AuthDialog::parentFor(caller));
    // Overwrites the local copy of the stored password once the dialog has been built with it.
    prefill.fill(QLatin1Char(' '));
    active() = dialog;
    // Any outcome other than Accepted yields none, and so does a dialog that was deleted
    // meanwhile.
    const std::optional<int> code = co_await AuthDialog::run(dialog);
    std::optional<QString> result;
    if (dialog && code == QDialog::Accepted)
        result = dialog->password();
    // Another prompt may have become active in the meantime. The record is cleared only if it
    // still names this dialog or its dialog is already gone.
    if (active() == dialog || active().isNull())
        active() = nullptr;
    co_return result;
}

void GatewayPasswordPrompt::closeActivePasswordDialog()
{
    // Rejecting resumes the awaiting requestPassword, which then returns none.
    if (GatewayPasswordDialog *dialog = active())
        dialog->reject();
}

GatewayPasswordDialog *GatewayPasswordPrompt::activeDialog()
{
    return active();
}
