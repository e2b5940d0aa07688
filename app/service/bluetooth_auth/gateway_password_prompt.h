#pragma once

#include "service/bluetooth_auth/auth_dialog.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class ButtonFilledCommon;
class SecretField;

// The prompt for a gateway's password: the caller's text, the field "Password" (hidden,
// with the eye button), "Cancel" and "Connect". An entry blank after trimming keeps the
// prompt open with the error "Password".
class GatewayPasswordDialog : public AuthDialog {
    Q_OBJECT
public:
    GatewayPasswordDialog(const QString &text, const QString &prefill, QWidget *parent);
    SecretField *field() const { return m_field; }
    ButtonFilledCommon *connectButton() const { return m_connect; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The trimmed entry once the dialog was accepted.
    QString password() const { return m_password; }
    void submit();

private:
    SecretField *m_field;
    ButtonFilledCommon *m_connect;
    QPushButton *m_cancel;
    QString m_password;
};

// The gateway password prompt of the connect procedure. At most one is open at a time;
// the caller's gateway watch closes it from outside when the gateway falls back to idle.
class GatewayPasswordPrompt {
public:
    // Prefills from the password store when a MAC is given (the caller gives none after a
    // rejected password). The trimmed entry, or none after "Cancel" or a forced close.
    static QCoro::Task<std::optional<QString>> requestPassword(QWidget *context, std::optional<QString> mac,
                                                               QString text);
    // Closes the open prompt as if it had been cancelled; nothing without one.
    static void closeActivePasswordDialog();
    static GatewayPasswordDialog *activeDialog();
};
