#pragma once

#include "service/bluetooth_auth/auth_dialog.h"

class ButtonFilledCommon;
class SecretField;

// "Stored Password": the MAC and the password as selectable text, masked with one "•" per
// character until the toggle shows it.
class ShowPasswordDialog : public AuthDialog {
    Q_OBJECT
public:
    ShowPasswordDialog(const QString &mac, const QString &password, QWidget *parent);
    ~ShowPasswordDialog() override;
    QLabel *passwordLabel() const { return m_password; }
    QPushButton *toggleButton() const { return m_toggle; }
    bool isMasked() const { return m_masked; }
    void toggle();

private:
    void update();
    QString m_secret;
    QLabel *m_password;
    QPushButton *m_toggle;
    bool m_masked = true;
};

// "Change Stored Password": the password field prefilled with the stored one. It takes what
// the gateway password prompt takes: any text that is not blank, trimmed.
class EditPasswordDialog : public AuthDialog {
    Q_OBJECT
public:
    EditPasswordDialog(const QString &mac, const QString &current, QWidget *parent);
    SecretField *field() const { return m_field; }
    ButtonFilledCommon *saveButton() const { return m_save; }
    QString password() const { return m_result; }
    void submit();

private:
    SecretField *m_field;
    ButtonFilledCommon *m_save;
    QString m_result;
};

// The backup passphrase: twice for an export (at least 8 characters, both equal), once
// for an import.
class PassphraseDialog : public AuthDialog {
    Q_OBJECT
public:
    enum class Purpose { exportBackup, importBackup };
    PassphraseDialog(Purpose purpose, QWidget *parent);
    SecretField *field() const { return m_field; }
    SecretField *repeatField() const { return m_repeat; }
    ButtonFilledCommon *confirmButton() const { return m_confirm; }
    QString passphrase() const { return m_result; }
    void submit();

private:
    Purpose m_purpose;
    SecretField *m_field;
    SecretField *m_repeat = nullptr;
    ButtonFilledCommon *m_confirm;
    QString m_result;
};
