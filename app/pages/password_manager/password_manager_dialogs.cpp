/*
 * Three dialogs built on AuthDialog's text and action helpers: one shows a stored password, masked
 * or plain, one edits it, and one asks for a backup passphrase. The edit and passphrase dialogs
 * check their input on submit, using PasswordManagerVm's static checks. A failed check puts the
 * error on the field and leaves the dialog open. On success the text goes into m_result, the field
 * is wiped and the dialog accepts, so callers read password() or passphrase() only after an
 * accepted run.
 */
#include "pages/password_manager/password_manager_dialogs.h"

#include "pages/password_manager/password_manager_vm.h"
#include "service/bluetooth_auth/secret_field.h"

#include "qr_i18n/app_localizations.h"
#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/text_common.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ShowPasswordDialog::ShowPasswordDialog(const QString &mac, const QString &password, QWidget *parent)
    : AuthDialog(L("Stored Password"), parent), m_secret(password)
{
    addText(QStringLiteral("MAC: ") + mac);
    m_password = addText(QString());
    m_password->setFont(sizedFont(font(), 17, QFont::DemiBold));
    m_password->setAccessibleName(L("Stored Password"));
    m_toggle = addTextAction(QString());
    QPushButton *close = addTextAction(QStringLiteral("Close"));
    connect(m_toggle, &QPushButton::clicked, this, &ShowPasswordDialog::toggle);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Fills the label and the toggle caption for the starting masked state, because m_masked
    // starts true.
    update();
}

ShowPasswordDialog::~ShowPasswordDialog()
{
    // Overwrites the dialog's copy of the password with spaces before the string is destroyed.
    m_secret.fill(QLatin1Char(' '));
}

void ShowPasswordDialog::toggle()
{
    m_masked = !m_masked;
    update();
}

void ShowPasswordDialog::update()
{
    // Masked text has one U+2022 bullet per character, so an 8-character password shows 8 bullets
    // and its length stays visible.
    m_password->setText(m_masked ? QString(m_secret.size(), QChar(0x2022)) : m_secret);
    m_toggle->setText(m_masked ? L("Show password") : L("Hide password"));
}

// ---------------------------------------------------------------------------

EditPasswordDialog::EditPasswordDialog(const QString &mac, const QString &current, QWidget *parent)
    : AuthDialog(L("Change Stored Password"), parent)
{
    addText(QStringLiteral("MAC: ") + mac);
    m_field = new SecretField(QStringLiteral("Password"), this);
    m_field->setRevealable(true);
    m_field->setText(current);
    content()->addWidget(m_field);
    QPushButton *cancel = addTextAction(QStringLiteral("Cancel"));
    m_save = addFilledAction(QStringLiteral("Save"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &EditPasswordDialog::submit);
    connect(m_field, &SecretField::submitted, this, &EditPasswordDialog::submit);
    // Any edit removes the error left by a rejected submit.
    connect(m_field, &SecretField::edited, this, [this] { m_field->setError(QString()); });
    m_field->setFocus();
}

void EditPasswordDialog::submit()
{
    // An empty string from checkChangedPassword means the text is accepted.
    const QString error = PasswordManagerVm::checkChangedPassword(m_field->text());
    if (!error.isEmpty()) {
        m_field->setError(error);
        return;
    }
    // The stored result is trimmed, so "  abc " is saved as "abc", even though the check ran on
    // the untrimmed text.
    m_result = m_field->text().trimmed();
    // The field is wiped only after its text was copied into m_result.
    m_field->wipe();
    accept();
}

// ---------------------------------------------------------------------------

PassphraseDialog::PassphraseDialog(Purpose purpose, QWidget *parent)
    : AuthDialog(purpose == Purpose::exportBackup ? L("Export passwords") : L("Import passwords"), parent),
      m_purpose(purpose)
{
    const bool exporting = purpose == Purpose::exportBackup;
    addText(exporting ? L("The backup is encrypted with a passphrase of at least %1 characters. Keep it safe: the "
                          "backup cannot be imported without it.")
                            .arg(PasswordManagerVm::minimumPassphraseLength)
                      : L("This backup is encrypted. Enter the passphrase it was exported with."));
    m_field = new SecretField(L("Backup passphrase"), this);
    m_field->setRevealable(true);
    content()->addWidget(m_field);
    if (exporting) {
        m_repeat = new SecretField(L("Repeat passphrase"), this);
        content()->addWidget(m_repeat);
        // Edits in the repeat field clear the error on the first field, because submit shows
        // errors, including a mismatch, only there.
        connect(m_repeat, &SecretField::edited, this, [this] { m_field->setError(QString()); });
        // For an export, Enter in the first field moves to the repeat field. Only Enter in the
        // repeat field submits.
        connect(m_field, &SecretField::submitted, m_repeat, [this] { m_repeat->setFocus(); });
        connect(m_repeat, &SecretField::submitted, this, &PassphraseDialog::submit);
    } else {
        connect(m_field, &SecretField::submitted, this, &PassphraseDialog::submit);
    }
    connect(m_field, &SecretField::edited, this, [this] { m_field->setError(QString()); });
    QPushButton *cancel = addTextAction(QStringLiteral("Cancel"));
    m_confirm = addFilledAction(exporting ? L("Export") : L("Import"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &PassphraseDialog::submit);
    m_field->setFocus();
}

void PassphraseDialog::submit()
{
    const QString passphrase = m_field->text();
    // m_repeat exists only for exports, so only this branch may read it. An import only needs a
    // non-empty passphrase.
    if (m_purpose == Purpose::exportBackup) {
        const QString error = PasswordManagerVm::checkPassphrase(passphrase, m_repeat->text());
        if (!error.isEmpty()) {
            m_field->setError(error);
            return;
        }
        m_repeat->wipe();
    } else if (passphrase.isEmpty()) {
        m_field->setError(L("Enter the backup passphrase."));
        return;
    }
    // The passphrase is kept as typed, not trimmed, unlike the edited password.
    m_result = passphrase;
    m_field->wipe();
    accept();
}
