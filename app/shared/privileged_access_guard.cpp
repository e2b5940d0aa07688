/*
 * Guards the service functions with a password. One flag, shared by the whole run, records whether
 * the password was accepted. ensureUnlocked returns at once when the flag is set. Otherwise it
 * opens a ServicePasswordDialog over the caller's window, records it as the active prompt, and
 * waits for it to finish. Only an Accepted result sets the flag. The dialog re-reads the
 * installation settings on every submission and closes with Accepted only when the entry matches a
 * stored hash. Otherwise it stays open with an error text.
 */
#include "shared/privileged_access_guard.h"

#include "shared/service_passwords.h"

#include "global_logger/global_logger.h"
#include "qr_i18n/app_localizations.h"
#include "qr_widgets/helpers/dialog_awaiter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// Lives only in memory for this process: it is never stored, and only resetForTests() clears it.
bool g_unlocked = false;
// Becomes null once the prompt deletes itself on close. With two prompts open, it holds the later
// one.
QPointer<ServicePasswordDialog> g_activeDialog;

} // namespace

ServicePasswordDialog::ServicePasswordDialog(const QString &feature, QWidget *parent) : FramedDialog(parent)
{
    setObjectName(QStringLiteral("servicePasswordDialog"));
    setModal(true);
    setWindowTitle(L("Password required"));
    auto *title = new QLabel(L("Password required"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto *text = new QLabel(L("Enter password to open %1.").arg(feature), this);
    text->setWordWrap(true);
    auto *fieldLabel = new QLabel(L("Password"), this);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("servicePasswordField"));
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    m_field->setAccessibleName(L("Password"));
    fieldLabel->setBuddy(m_field);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("servicePasswordError"));
    m_error->setWordWrap(true);
    // The theme's error colour; a plain red on light and a light red on dark windows otherwise.
    QPalette errorPalette = m_error->palette();
    const QColor window = errorPalette.color(QPalette::Window);
    QColor error = errorPalette.color(QPalette::BrightText);
    // Example: on a window with lightness 240, a BrightText colour with lightness 255 differs by
    // 15, which is below 96. Because 240 is above 128, the fixed colour for light windows is used.
    if (qAbs(error.lightness() - window.lightness()) < 96)
        error = window.lightness() > 128 ? QColor(0xb3, 0x26, 0x1e) : QColor(0xf2, 0xb8, 0xb5);
    errorPalette.setColor(QPalette::WindowText, error);
    m_error->setPalette(errorPalette);
    m_cancel = new QPushButton(L("Cancel"), this);
    m_ok = new QPushButton(L("OK"), this);
    // With autoDefault off, Enter in the field is handled only through returnPressed and does not
    // also press a button.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(4);
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(text);
    layout->addSpacing(12);
    layout->addWidget(fieldLabel);
    layout->addWidget(m_field);
    layout->addWidget(m_error);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    setMinimumWidth(340);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, &ServicePasswordDialog::submitPassword);
    connect(m_field, &QLineEdit::returnPressed, this, &ServicePasswordDialog::submitPassword);
    m_field->setFocus();
}

void ServicePasswordDialog::submitPassword()
{
    // The settings are read on each submission, so a password stored while the prompt is open is
    // taken into account.
    const auto settings = service_passwords::openInstallationSettings();
    if (service_passwords::storedHashes(*settings).isEmpty()) {
        GlobalLogger::warn(QStringLiteral("No service password is set for this installation (%1 in %2); "
                                          "set one with kelvio-internal --set-service-password")
                               .arg(QLatin1String(service_passwords::settingsKey), settings->fileName()));
        // No password can be right: say why and how the installation gets one.
        m_error->setText(L("No service password is set on this computer. As root, set one with: "
                           "kelvio-internal --set-service-password"));
        // Returns without closing: the prompt stays open and shows how an installation gets a
        // password.
        return;
    }
    // Exact: case-sensitive, nothing trimmed.
    if (service_passwords::isAccepted(m_field->text(), *settings)) {
        // This closes the prompt with Accepted. Opened by ensureUnlocked, it is then deleted
        // because of WA_DeleteOnClose.
        accept();
        return;
    }
    // The entered text is kept, so the user can correct it.
    m_error->setText(L("Incorrect password"));
}

QCoro::Task<bool> PrivilegedAccessGuard::ensureUnlocked(QWidget *context, QString feature)
{
    if (g_unlocked)
        co_return true;
    // A null context gives a top-level prompt.
    auto *dialog = new ServicePasswordDialog(feature, context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    g_activeDialog = dialog;
    dialog->open();
    // Focus is given again once the prompt is open.
    dialog->passwordField()->setFocus();
    // Cancel, Escape, or the prompt going away unanswered all leave the lock closed.
    const std::optional<int> result = co_await DialogFinished(dialog);
    if (result == QDialog::Accepted) {
        g_unlocked = true;
        GlobalLogger::info(QStringLiteral("Service functions unlocked for ") + feature);
        co_return true;
    }
    co_return false;
}

bool PrivilegedAccessGuard::isUnlocked()
{
    return g_unlocked;
}

ServicePasswordDialog *PrivilegedAccessGuard::activeDialog()
{
    return g_activeDialog.data();
}

// The active-dialog pointer is left as it is.
void PrivilegedAccessGuard::resetForTests()
{
    g_unlocked = false;
}
