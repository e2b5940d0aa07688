/*
 * Implements the password change form. ChangePasswordVm001 holds the three typed texts, judges
 * whether the form is valid and calls the service. ChangePasswordView001 builds the fields, copies
 * each edit into the view model and redraws the hints and the button after every change. A click
 * asks for confirmation, awaits the change and reports the result as a notice. On success it
 * clears the form and offers to store the new password. Password texts are overwritten and emptied
 * once they are no longer needed.
 */
#include "pages/change_password/change_password_001.h"

#include "global_logger/global_logger.h"
#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/helpers/notice.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

bool allDigits(const QString &text)
{
    // The pattern is compiled once and reused. It needs at least one digit, so an empty text is
    // not numeric: "" gives false, "0123" gives true and "12a" gives false.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

void wipe(QString &text)
{
    // The characters are overwritten with NUL before the string is emptied.
    text.fill(QLatin1Char('\0'));
    text.clear();
}

} // namespace

bool ChangePasswordVm001::isFormValid() const
{
    // All three texts must be non-empty; for example, a matching numeric new password with an
    // empty current password still fails.
    return !currentPassword.isEmpty() && !newPassword.isEmpty() && !confirmation.isEmpty() && passwordsMatch() &&
           hasValidLength() && isNewPasswordNumeric();
}

bool ChangePasswordVm001::isNewPasswordNumeric() const
{
    return allDigits(newPassword);
}

QCoro::Task<> ChangePasswordVm001::offerToStorePassword(QString newPassword)
{
    // The awaited call runs on this local copy of the service, not on the member.
    auto service = m_service;
    try {
        auto offer = service->offerToStorePassword(newPassword);
        co_await std::move(offer);
    } catch (const std::exception &error) {
        // Errors are logged and swallowed, so the caller's await always completes normally.
        GlobalLogger::error(QStringLiteral("Storing the new gateway password failed: %1").arg(errorText(error)));
    }
    // The by-value copy of the new password is wiped whether the offer succeeded or threw.
    wipe(newPassword);
}

void ChangePasswordVm001::clearForm()
{
    wipe(currentPassword);
    wipe(newPassword);
    wipe(confirmation);
}

QCoro::Task<PasswordChangeResult> ChangePasswordVm001::changePassword()
{
    if (!isFormValid()) {
        GlobalLogger::warn(QStringLiteral("Password change form is invalid"));
        // The service is never called for an invalid form.
        co_return PasswordChangeResult::notChanged;
    }
    GlobalLogger::info(QStringLiteral("Attempting to change password"));
    auto service = m_service;
    PasswordChangeResult result = PasswordChangeResult::notChanged;
    try {
        auto change = service->changePassword(currentPassword, newPassword);
        result = co_await std::move(change);
    } catch (const std::exception &error) {
        GlobalLogger::error(QStringLiteral("Error changing password: %1").arg(errorText(error)));
        // No call stack is kept with the error: the trace names where it was caught.
        GlobalLogger::error(QStringLiteral("Stack trace: ChangePasswordVm001.changePassword"));
        // Any thrown error ends as notChanged, the same result as an invalid form.
        co_return PasswordChangeResult::notChanged;
    }
    if (result == PasswordChangeResult::changed)
        GlobalLogger::info(QStringLiteral("Password changed successfully"));
    else if (result == PasswordChangeResult::unconfirmed)
        GlobalLogger::warn(QStringLiteral("Password change sent, not confirmed by the gateway"));
    else
        GlobalLogger::error(QStringLiteral("Password change failed - service returned false"));
    co_return result;
}

ChangePasswordView001::ChangePasswordView001(std::shared_ptr<ChangePasswordService001> service, QWidget *parent)
    : QWidget(parent), m_vm(std::move(service))
{
    setObjectName(QStringLiteral("ChangePasswordView001"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Builds a masked password field. Digit-only fields also filter out anything but 0-9 and ask
    // for a digit keyboard; the current password accepts any characters.
    const auto secretField = [this](const char *label, const char *hint, const char *name, bool digitsOnly) {
        auto *field = new TextFieldValidateFormat(L(label), {}, this);
        field->setObjectName(QString::fromLatin1(name));
        field->lineEdit()->setEchoMode(QLineEdit::Password);
        field->lineEdit()->setPlaceholderText(L(hint));
        field->lineEdit()->setAccessibleName(L(label));
        if (digitsOnly) {
            field->setInputFilters({TextFieldValidateFormat::allowCharacters(QStringLiteral("[0-9]"))});
            field->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        } else {
            field->lineEdit()->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        }
        return field;
    };
    const auto hintLabel = [this](const char *name) {
        auto *label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        QFont font = label->font();
        // 11 × 0.75 gives 8.25 points.
        font.setPointSizeF(11 * 0.75); // 11 logical pixels
        label->setFont(font);
        return label;
    };
    m_current = secretField("Current Password", "Enter your current password", "currentPassword", false);
    m_new = secretField("New Password", "Enter new password (8-10 digits)", "newPassword", true);
    m_lengthHint = hintLabel("lengthHint");
    m_digitsHint = hintLabel("digitsHint");
    m_confirm = secretField("Confirm New Password", "Confirm new password", "confirmPassword", true);
    m_match = hintLabel("matchLine");
    m_change = new ButtonFilledCommon(L("Change Password"), this);
    m_change->setObjectName(QStringLiteral("changePasswordButton"));
    m_change->setAccessibleName(L("Change Password"));
    column->addWidget(m_current);
    column->addWidget(m_new);
    column->addWidget(m_lengthHint);
    column->addWidget(m_digitsHint);
    column->addWidget(m_confirm);
    column->addWidget(m_match);
    column->addWidget(m_change, 0, Qt::AlignHCenter);
    // Each edit is copied into the view model before refresh, so the hints and the button judge
    // the text just typed.
    connect(m_current, &TextFieldValidateFormat::textChanged, this, [this](const QString &t) {
        m_vm.currentPassword = t;
        refresh();
    });
    connect(m_new, &TextFieldValidateFormat::textChanged, this, [this](const QString &t) {
        m_vm.newPassword = t;
        refresh();
    });
    connect(m_confirm, &TextFieldValidateFormat::textChanged, this, [this](const QString &t) {
        m_vm.confirmation = t;
        refresh();
    });
    // The click does not wait for the dialog or the change; the task runs on its own.
    connect(m_change, &QPushButton::clicked, this, [this] { runDetached(confirmAndChange()); });
    refresh();
}

ChangePasswordView001::~ChangePasswordView001()
{
    // Wipes the view model's copies of the three texts when the view is destroyed.
    m_vm.clearForm();
}

void ChangePasswordView001::refresh()
{
    const auto colour = [](QLabel *label, const char *rgb) { label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(rgb))); };
    m_lengthHint->setText(L("Must be 8 to 10 digits"));
    // Green once the length is valid, grey before that; the length hint never shows red.
    colour(m_lengthHint, m_vm.hasValidLength() ? "#2e7d32" : "#808080");
    m_digitsHint->setText(L("Only digits (0-9) allowed"));
    // Red only while the new password is non-empty and not all digits; for example, "12a" is red
    // while "" and "123" are green.
    colour(m_digitsHint, !m_vm.newPassword.isEmpty() && !m_vm.isNewPasswordNumeric() ? "#d32f2f" : "#2e7d32");
    // The match line stays hidden until the confirmation has text.
    m_match->setVisible(!m_vm.confirmation.isEmpty());
    if (m_vm.passwordsMatch()) {
        m_match->setText(QStringLiteral("✓ ") + L("Passwords match"));
        colour(m_match, "#2e7d32");
    } else {
        m_match->setText(QStringLiteral("✗ ") + L("Passwords do not match"));
        colour(m_match, "#d32f2f");
    }
    m_change->setEnabled(m_vm.isFormValid());
}

QCoro::Task<> ChangePasswordView001::confirmAndChange()
{
    // The dialog and the change both suspend this task; the guard shows whether the view still
    // exists when it resumes.
    QPointer<ChangePasswordView001> self(this);
    const QString title = L("Change Password");
    const QString question = L("Are you sure you want to change the password?");
    const QString confirm = L("Confirm");
    const QString cancel = L("Cancel");
    auto ask = AlertConfirm::show(this, title, question, confirm, cancel);
    const std::optional<bool> answer = co_await std::move(ask);
    // A dismissed dialog gives no answer, which counts as a refusal.
    if (!self || !isVisible() || !answer.value_or(false))
        co_return;
    NoticeWidget::show(this, L("Changing password..."), NoticeWidget::Kind::info, 4s);
    // A local copy is taken because clearForm wipes the view model's new password on success,
    // while the offer still needs it afterwards.
    QString newPassword = m_vm.newPassword;
    auto change = m_vm.changePassword();
    const PasswordChangeResult result = co_await std::move(change);
    if (!self || !isVisible()) {
        // The local copy is wiped even when the view is gone, before leaving early.
        wipe(newPassword);
        co_return;
    }
    switch (result) {
    case PasswordChangeResult::changed: {
        NoticeWidget::show(this, L("Password changed successfully!"), NoticeWidget::Kind::success, 4s);
        m_vm.clearForm();
        m_current->setValueText({});
        m_new->setValueText({});
        m_confirm->setValueText({});
        // Refresh runs on the emptied form, so the button is disabled again.
        refresh();
        auto offer = m_vm.offerToStorePassword(newPassword);
        co_await std::move(offer);
        break;
    }
    case PasswordChangeResult::unconfirmed:
        // The form keeps its texts so the user can retry or check.
        NoticeWidget::show(this, L("Password change sent, not confirmed by the gateway."), NoticeWidget::Kind::info, 4s);
        break;
    case PasswordChangeResult::notChanged:
        NoticeWidget::show(this, L("Failed to change password. Please try again."), NoticeWidget::Kind::failure, 4s);
        break;
    }
    // The local copy of the new password is wiped on every path that reaches the end of the
    // switch.
    wipe(newPassword);
}
