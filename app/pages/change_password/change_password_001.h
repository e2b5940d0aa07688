#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class ButtonFilledCommon;
class QLabel;
class TextFieldValidateFormat;

// The device password of a sensor behind the Bluetooth gateway: current password, new
// password (8 to 10 digits) and its confirmation, a confirmation question, and the result.
// No password is ever logged or shown.

// What became of a change: the gateway's verdict, or that it was sent without one.
enum class PasswordChangeResult { changed, notChanged, unconfirmed };

class ChangePasswordService001 {
public:
    virtual ~ChangePasswordService001() = default;
    virtual QCoro::Task<PasswordChangeResult> changePassword(QString currentPassword, QString newPassword) = 0;
    // After an accepted change: offers to store the new password for the gateway (the
    // stored old one would fail the next connection).
    virtual QCoro::Task<> offerToStorePassword(QString newPassword) = 0;
};

// A plain view model (no notifications): the view reads it after each keystroke.
class ChangePasswordVm001 {
public:
    explicit ChangePasswordVm001(std::shared_ptr<ChangePasswordService001> service) : m_service(std::move(service)) {}

    QString currentPassword, newPassword, confirmation;

    bool isFormValid() const;
    bool passwordsMatch() const { return newPassword == confirmation; }
    bool isNewPasswordNumeric() const;
    bool hasValidLength() const { return newPassword.size() >= 8 && newPassword.size() <= 10; }
    // An invalid form gives notChanged without asking the service.
    QCoro::Task<PasswordChangeResult> changePassword();
    void clearForm();
    QCoro::Task<> offerToStorePassword(QString newPassword);

private:
    std::shared_ptr<ChangePasswordService001> m_service;
};

class ChangePasswordView001 : public QWidget {
    Q_OBJECT
public:
    explicit ChangePasswordView001(std::shared_ptr<ChangePasswordService001> service, QWidget *parent = nullptr);
    ~ChangePasswordView001() override;

    ChangePasswordVm001 &viewModel() { return m_vm; }
    TextFieldValidateFormat *currentField() const { return m_current; }
    TextFieldValidateFormat *newField() const { return m_new; }
    TextFieldValidateFormat *confirmField() const { return m_confirm; }
    ButtonFilledCommon *changeButton() const { return m_change; }
    QLabel *lengthHint() const { return m_lengthHint; }
    QLabel *digitsHint() const { return m_digitsHint; }
    QLabel *matchLine() const { return m_match; }
    // What "Change Password" runs: the question, the change, the notice.
    QCoro::Task<> confirmAndChange();

private:
    void refresh();

    ChangePasswordVm001 m_vm;
    TextFieldValidateFormat *m_current;
    TextFieldValidateFormat *m_new;
    TextFieldValidateFormat *m_confirm;
    QLabel *m_lengthHint;
    QLabel *m_digitsHint;
    QLabel *m_match;
    ButtonFilledCommon *m_change;
};
