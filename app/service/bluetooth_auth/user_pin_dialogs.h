#pragma once

#include "service/bluetooth_auth/auth_dialog.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class ButtonFilledCommon;
class SecretField;

// The error text of a new user PIN and its confirmation (both trimmed first), or the empty
// text when they pass: both present, 8 to 10 characters, decimal digits only, equal.
QString checkUserPin(const QString &newPin, const QString &confirmation);

// "Set UserPin": the new PIN twice, hidden, digits only.
class UserPinDialog : public AuthDialog {
    Q_OBJECT
public:
    UserPinDialog(const QString &mac, QWidget *parent);
    SecretField *newPinField() const { return m_newPin; }
    SecretField *confirmField() const { return m_confirm; }
    ButtonFilledCommon *setButton() const { return m_set; }
    QPushButton *cancelButton() const { return m_cancel; }
    QString pin() const { return m_pin; }
    void submit();

private:
    SecretField *m_newPin;
    SecretField *m_confirm;
    ButtonFilledCommon *m_set;
    QPushButton *m_cancel;
    QString m_pin;
};

// The user-PIN questions of a gateway that has a master PIN and no user PIN yet.
class UserPinDialogs {
public:
    // "UserPin is not set yet. Set UserPin now?" with the device and MAC; true for "Set".
    static QCoro::Task<bool> requestUserPinSetupConfirmation(QWidget *context, QString device, QString mac);
    // The new PIN (trimmed), or none after "Cancel".
    static QCoro::Task<std::optional<QString>> requestUserPin(QWidget *context, QString mac);
};
