#pragma once

#include "qr_widgets/common/dialogs.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The service-password prompt: "Password required", "Enter password to open
// <feature>.", a hidden password field (Enter submits) with its error text, and
// "Cancel" / "OK". A wrong entry shows "Incorrect password" and keeps it open. Drawn on
// the surface with an outline, so it stands apart from the value tiles it covers.
class ServicePasswordDialog : public FramedDialog {
    Q_OBJECT
public:
    ServicePasswordDialog(const QString &feature, QWidget *parent = nullptr);

    QLineEdit *passwordField() const { return m_field; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Checks the field's text against the accepted passwords: closes with Accepted
    // on a match, else shows "Incorrect password".
    void submitPassword();

private:
    QLineEdit *m_field;
    QLabel *m_error;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

// Guards the service functions with one service password, asked for at most once
// per run.
class PrivilegedAccessGuard {
public:
    // True when the lock is open: at once if it already was, otherwise after the
    // right password in the prompt; false when the prompt ends in any other way.
    // `feature` is named in the prompt ("Factory", "Raw").
    static QCoro::Task<bool> ensureUnlocked(QWidget *context, QString feature);

    // The run-wide unlocked flag: false at start, set by a successful ensureUnlocked,
    // never cleared and never stored.
    static bool isUnlocked();

    // The prompt while one is open (tests drive it).
    static ServicePasswordDialog *activeDialog();

    // Tests only: closes the lock again.
    static void resetForTests();
};
