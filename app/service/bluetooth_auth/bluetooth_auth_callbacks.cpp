/*
 * Builds the callbacks that the communication service, or a hooks object, calls during a Bluetooth
 * connect: provide the gateway password, offer to save it after success, confirm User PIN setup,
 * and provide the User PIN. Each factory gives its callback a shared AuthContext with guarded
 * pointers to the page and the settings. Every callback checks pageShown before it shows a dialog
 * and otherwise returns its "no answer" value. A password comes from the password store when one
 * is stored and nothing was refused, otherwise from a prompt. Saving asks first and explains a
 * late or impossible save.
 */
#include "service/bluetooth_auth/bluetooth_auth_callbacks.h"

#include "service/bluetooth_auth/gateway_password_prompt.h"
#include "service/bluetooth_auth/user_pin_dialogs.h"

#include "models/set/settings_model.h"

#include "bluetooth_passwords/bluetooth_password_manager.h"
#include "global_logger/global_logger.h"
#include "lib_pellix/pellix.h"
#include "qr_com_service/communication_service.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/dialogs.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

// What the callbacks of one install share: the page they show their dialogs over and the
// connection settings. Both may go away while a connect runs.
struct AuthContext {
    // QPointers become null when the page or settings are destroyed, which pageShown and the
    // settings checks rely on.
    QPointer<QWidget> page;
    QPointer<SettingsModel> settings;

    // The window the page belongs to is shown: a connect started from the app bar while
    // another page covers the Connect page still asks its questions (over that window).
    bool pageShown() const { return page && page->window() && page->window()->isVisible(); }
    // Returns the trimmed Bluetooth location, or "unknown location" when the settings are gone or
    // the text is blank.
    QString location() const
    {
        const QString text = settings ? settings->bluetoothLocation().trimmed() : QString();
        return text.isEmpty() ? QStringLiteral("unknown location") : text;
    }
};
using Context = std::shared_ptr<AuthContext>;

// The gateway library's own log lines help when a password exchange goes wrong.
QCoro::Task<> switchLibLogger()
{
    co_await Pellix::instance().switchLibLogger();
}

// Closes the prompt when the gateway falls back to idle while the user is asked.
std::unique_ptr<QTimer> watchGatewayWhilePrompting()
{
    // Checks every 120 ms tick; it closes the prompt only when the device is idle and a password
    // dialog is open, then stops. The caller owns the timer, and destroying it ends the watch.
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(120);
    QTimer *raw = timer.get();
    QObject::connect(raw, &QTimer::timeout, raw, [raw] {
        if (Pellix::instance().deviceStatus() == PellixDeviceState::idle && GatewayPasswordPrompt::activeDialog()) {
            GlobalLogger::warn(QStringLiteral(
                "Bluetooth: Closing password dialog because connection dropped to idle during authentication."));
            GatewayPasswordPrompt::closeActivePasswordDialog();
            raw->stop();
        }
    });
    timer->start();
    return timer;
}

// Cases: a stored, non-blank password and no message return the trimmed stored value without a
// dialog. A message is a refusal and is shown first if the page is shown. A hidden page gives
// nullopt. Otherwise the prompt is awaited.
QCoro::Task<std::optional<QString>> providePassword(Context context, QString mac, std::optional<QString> message)
{
    const std::optional<QString> stored = co_await BluetoothPasswordManager::instance().getPassword(mac);
    const bool hasStored = stored && !stored->trimmed().isEmpty();
    const bool hasMessage = message && !message->isEmpty();
    if (hasStored && !hasMessage)
        co_return stored->trimmed();
    if (hasMessage && context->pageShown()) {
        // Arguments of a co_await are locals: GCC 12 may destroy a temporary there twice.
        const QString warning = QStringLiteral("Warning");
        const QString refusal = *message;
        co_await AlertInfo::show(context->page, refusal, warning);
    }
    if (!context->pageShown())
        co_return std::nullopt;

    const QString text = QStringLiteral("Enter password for device\n") + context->location()
                         + QStringLiteral("\nwith MAC ") + mac;
    // Fire and forget; the prompt does not wait for the logger switch.
    runDetached(switchLibLogger());
    // Kept in a local, so the watch lasts exactly as long as the prompt's await.
    const std::unique_ptr<QTimer> watch = watchGatewayWhilePrompting();
    // After a refusal the prompt starts empty instead of offering the refused password again.
    std::optional<QString> prefillFrom;
    // prefillFrom carries the MAC only when nothing was refused; after a refusal it stays empty.
    if (!hasMessage)
        prefillFrom = mac;
    const std::optional<QString> answer = co_await GatewayPasswordPrompt::requestPassword(context->page, prefillFrom, text);
    co_return answer;
}

// Tells the user what became of a password whose save the store answered only late.
QCoro::Task<> tellLateSave(Context context, QString mac, OneShot<bool> pending)
{
    const std::optional<bool> stored = co_await pending.wait();
    if (!context->pageShown())
        co_return;
    const QString outcome =
        stored.value_or(false)
            ? QStringLiteral("The password for %1 was saved.").arg(mac)
            : QStringLiteral("The password for %1 was not saved. You will be asked for it at the next connection.")
                  .arg(mac);
    const QString title = QStringLiteral("Save Password");
    co_await AlertInfo::show(context->page, outcome, title);
}

// Both values are trimmed; an empty MAC or password, or a hidden page, ends without asking.
// Exceptions from the store are logged and not passed on.
QCoro::Task<> persistPassword(Context context, QString mac, QString password)
{
    mac = mac.trimmed();
    password = password.trimmed();
    if (mac.isEmpty() || password.isEmpty() || !context->pageShown())
        co_return;
    BluetoothPasswordManager &store = BluetoothPasswordManager::instance();
    try {
        const std::optional<QString> current = co_await store.getPassword(mac);
        // An unchanged stored password needs no question.
        if (current == password || !context->pageShown())
            co_return;
        const QString title = QStringLiteral("Save Password");
        const QString question =
            QStringLiteral("Would you like to save this password for future connections?\n\nMAC: ") + mac;
        const QString yesCaption = QStringLiteral("Yes");
        const QString noCaption = QStringLiteral("No");
        const bool yes = co_await AlertConfirm::ask(context->page, title, question, yesCaption, noCaption);
        if (!yes) {
            GlobalLogger::info(QStringLiteral("Bluetooth: User declined password save after successful auth for MAC ")
                               + mac);
            co_return;
        }
        const bool saved = co_await store.savePassword(mac, password);
        GlobalLogger::info(QStringLiteral("Bluetooth: Stored password updated after successful auth for MAC ") + mac);
        // The store may still be waiting for the user (a prompt to create or unlock a
        // keyring): say so, and once it has ended, what became of the password.
        if (const std::optional<OneShot<bool>> pending = store.pendingSave(); !saved && pending) {
            if (context->pageShown()) {
                const QString notice = QStringLiteral(
                    "The secure password storage has not answered yet. It may be waiting for you, for example to "
                    "create or unlock a keyring. The password is saved once you allow it there.");
                const QString noticeTitle = QStringLiteral("Password not saved yet");
                co_await AlertInfo::show(context->page, notice, noticeTitle);
            }
            runDetached(tellLateSave(context, mac, *pending));
            co_return;
        }
        // Never a plain-text fallback: without a secure store the user learns that nothing was kept.
        if (!saved && store.storageUnavailable() && context->pageShown()) {
            const QString notice = QStringLiteral("No secure password storage is available on this computer, so the "
                                                  "password was not saved. You will be asked for it at the next "
                                                  "connection.");
            const QString noticeTitle = QStringLiteral("Password not saved");
            co_await AlertInfo::show(context->page, notice, noticeTitle);
        }
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("Bluetooth: Failed to store password for MAC ") + mac, errorText(e),
                            QStringLiteral("BluetoothAuthCallbacks.persistPassword"));
    }
}

// Returns false without asking when the MAC is blank, the settings are gone, asking is disallowed
// or the page is hidden.
QCoro::Task<bool> confirmUserPinSetup(Context context, QString mac)
{
    mac = mac.trimmed();
    if (mac.isEmpty())
        co_return false;
    if (!context->settings || !context->settings->isAskForUserPinAllowed()) {
        GlobalLogger::info(QStringLiteral("Bluetooth: UserPin setup prompt disabled by settings"));
        co_return false;
    }
    if (!context->pageShown())
        co_return false;
    const QString device = context->location();
    const bool answer = co_await UserPinDialogs::requestUserPinSetupConfirmation(context->page, device, mac);
    // setAskForUserPinAllowed is called after any answer, yes or no, if the settings still exist.
    if (context->settings)
        co_await context->settings->setAskForUserPinAllowed();
    co_return answer;
}

QCoro::Task<std::optional<QString>> provideUserPin(Context context, QString mac)
{
    if (!context->pageShown())
        co_return std::nullopt;
    co_return co_await UserPinDialogs::requestUserPin(context->page, mac);
}

// settings may be null; location then falls back, and confirmUserPinSetup returns false.
Context makeContext(QWidget *page, SettingsModel *settings)
{
    auto context = std::make_shared<AuthContext>();
    context->page = page;
    context->settings = settings;
    return context;
}

} // namespace

// Each factory makes its own context; the lambda copies the shared_ptr, so the context lives as
// long as the callback and any coroutine it started.
BluetoothPasswordProvider BluetoothAuthCallbacks::passwordProvider(QWidget *page, SettingsModel &settings)
{
    Context context = makeContext(page, &settings);
    return [context](QString mac, std::optional<QString> message) { return providePassword(context, mac, message); };
}

BluetoothPasswordPersistCallback BluetoothAuthCallbacks::passwordPersistCallback(QWidget *page)
{
    Context context = makeContext(page, nullptr);
    return [context](QString mac, QString password) { return persistPassword(context, mac, password); };
}

BluetoothUserPinSetupConfirmProvider BluetoothAuthCallbacks::userPinSetupConfirmProvider(QWidget *page,
                                                                                         SettingsModel &settings)
{
    Context context = makeContext(page, &settings);
    return [context](QString mac) { return confirmUserPinSetup(context, mac); };
}

BluetoothUserPinProvider BluetoothAuthCallbacks::userPinProvider(QWidget *page)
{
    Context context = makeContext(page, nullptr);
    return [context](QString mac) { return provideUserPin(context, mac); };
}

// Installs all four callbacks on the service.
void BluetoothAuthCallbacks::install(CommunicationService &service, QWidget *page, SettingsModel &settings)
{
    service.setBluetoothPasswordProvider(passwordProvider(page, settings));
    service.setBluetoothPasswordPersistCallback(passwordPersistCallback(page));
    service.setBluetoothUserPinSetupProviders(userPinSetupConfirmProvider(page, settings), userPinProvider(page));
}

// Hooks get three callbacks; the User PIN setup confirmation is not installed there.
void BluetoothAuthCallbacks::install(BluetoothAuthHooks &hooks, QWidget *page, SettingsModel &settings)
{
    hooks.setPasswordProvider(passwordProvider(page, settings));
    hooks.setPasswordPersistCallback(passwordPersistCallback(page));
    hooks.setUserPinProvider(userPinProvider(page));
}
