/*
 * Implements the Expert tab's services and the password change service. Calibration dates are read
 * and written as parameters through para_vm_helpers on the interface that requireInterface
 * returns, and the keypad service answers fixed values. changePassword needs a Bluetooth link: it
 * masks both passwords in the library log, listens for "passwordResponse", sends setPassword and
 * waits a bounded time for the verdict. It records the connected MAC, which offerToStorePassword
 * needs before it asks "Save Password". Every path wipes the passwords this service received.
 */
#include "service/expert/expert_services.h"

#include "service/bluetooth_auth/bluetooth_auth_callbacks.h"

#include "global_logger/global_logger.h"
#include "lib_pellix/pellix.h"
#include "param_config/para_vm_helpers.h"
#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_utils/one_shot.h"
#include "qr_utils/time_utils.h"
#include "sensor_config/parameter_lookup.h"
#include "service/require_interface.h"

using namespace std::chrono_literals;

namespace {

// Returns none without reading when getParameterById knows no such parameter.
QCoro::Task<std::optional<QDateTime>> readDate(SensorInterfacePtr iface, QString id)
{
    if (!getParameterById(id))
        co_return std::nullopt;
    auto read = para_vm_helpers::getParaValue(std::move(iface), id);
    const std::optional<ParaValue> value = co_await std::move(read);
    // A value that toInt cannot turn into an integer also yields none.
    const std::optional<qint64> seconds = para_vm_helpers::toInt(value);
    // A date of 0 is one the sensor never had set: unknown, not 1970-01-01.
    if (!seconds || *seconds == 0)
        co_return std::nullopt;
    co_return ToTime(*seconds);
}

void wipe(QString &text)
{
    // Every character is set to NUL before the string is emptied.
    text.fill(QLatin1Char('\0'));
    text.clear();
}

} // namespace

// --- calibration dates -------------------------------------------------------------------------------

QCoro::Task<std::optional<QDateTime>> GeneralExpServiceImpl001::getCalDate()
{
    // requireInterface is called before the read starts.
    auto task = readDate(requireInterface(m_comserv), QStringLiteral("IdCaldate"));
    co_return co_await std::move(task);
}

QCoro::Task<std::optional<QDateTime>> GeneralExpServiceImpl001::getNextCalDate()
{
    auto task = readDate(requireInterface(m_comserv), QStringLiteral("IdNextCalDate"));
    co_return co_await std::move(task);
}

QCoro::Task<> GeneralExpServiceImpl001::setNextCalDate(QDateTime date)
{
    const QString id = QStringLiteral("IdNextCalDate");
    // Unlike the date reads, a missing id raises an error here instead of returning none.
    if (!getParameterById(id))
        throw Exception(QStringLiteral("%1 is not available on this sensor").arg(id));
    const qint64 seconds = toUnixTime(date);
    auto write = para_vm_helpers::setParaValue(requireInterface(m_comserv), id, ParaValue(seconds));
    const std::optional<bool> done = co_await std::move(write);
    // A write that yields none counts as not accepted.
    if (!done.value_or(false))
        throw Exception(L("The sensor did not accept the value."));
}

// --- keypad --------------------------------------------------------------------------------------------

QCoro::Task<KeyPadValues> KeypadCalibrExpServiceImpl001::getKeyPadValues()
{
    co_return KeyPadValues{1, 2, 3, 4};
}

QCoro::Task<bool> KeypadCalibrExpServiceImpl001::setCalibration()
{
    co_return false;
}

// --- password -----------------------------------------------------------------------------------------

std::chrono::milliseconds ChangePasswordServiceImpl001::verdictTimeLimit()
{
    // The limit is 10 s scaled by delayScale; for example, a scale of 0.5 gives 5000 ms.
    return std::chrono::milliseconds(qint64(10000 * delayScale()));
}

QCoro::Task<PasswordChangeResult> ChangePasswordServiceImpl001::changePassword(QString currentPassword,
                                                                               QString newPassword)
{
    GlobalLogger::info(QStringLiteral("ChangePassword: Initiating password change"));
    // If isBluetooth yields none, the link is treated as not Bluetooth.
    if (!m_comserv.isBluetooth().value_or(false)) {
        GlobalLogger::error(QStringLiteral("ChangePassword: Cannot change password - not connected via Bluetooth"));
        wipe(currentPassword);
        wipe(newPassword);
        co_return PasswordChangeResult::notChanged;
    }
    PasswordChangeResult result = PasswordChangeResult::notChanged;
    try {
        Pellix &gateway = m_gateway;
        // Recorded for offerToStorePassword, which asks nothing while m_mac is empty.
        m_mac = gateway.connectedMac();
        // The library's own lines may carry what it was given: masked until the verdict.
        const std::shared_ptr<const QStringList> mask = gateway.maskInLibraryLog({currentPassword, newPassword});
        // Runs switchLibLogger without awaiting it. The coroutine lambda captures nothing and
        // takes the gateway as an argument, so no lambda object has to outlive this statement.
        runDetached([](Pellix *client) -> QCoro::Task<> { co_await client->switchLibLogger(); }(&gateway));
        // The verdict arrives as a password response; listen before the command goes out.
        OneShot<bool> verdict;
        PellixListener listener = gateway.listen(QStringLiteral("passwordResponse"), [verdict, &gateway]() mutable {
            // authStatus is read when the response arrives. accepted maps to true, and any other
            // status maps to false, which is logged as refused.
            verdict.complete(gateway.authStatus() == PasswordAuthStatus::accepted);
        });
        GlobalLogger::info(QStringLiteral("ChangePassword: Sending password change request"));
        auto send = gateway.setPassword(currentPassword, newPassword);
        const bool begun = co_await std::move(send);
        // Both passwords are wiped as soon as the request has gone out, before the verdict wait.
        wipe(currentPassword);
        wipe(newPassword);
        // If setPassword reports it did not begin, nothing is awaited and the result stays
        // notChanged.
        if (begun) {
            // None means the time limit passed without a verdict, giving unconfirmed.
            const std::optional<bool> accepted = co_await verdict.wait(verdictTimeLimit());
            if (!accepted) {
                GlobalLogger::warn(QStringLiteral("ChangePassword: Password change sent, no verdict from the gateway"));
                result = PasswordChangeResult::unconfirmed;
            } else if (*accepted) {
                GlobalLogger::info(QStringLiteral("ChangePassword: Password changed successfully"));
                result = PasswordChangeResult::changed;
            } else {
                GlobalLogger::error(QStringLiteral("ChangePassword: The gateway refused the password change"));
            }
        }
    } catch (const std::exception &error) {
        GlobalLogger::error(QStringLiteral("ChangePassword: Error changing password: %1").arg(errorText(error)));
        // No call stack is kept with the error: the trace names where it was caught.
        GlobalLogger::error(QStringLiteral("ChangePassword: Stack trace: ChangePasswordServiceImpl001.changePassword"));
        // Any std::exception thrown in the try block ends as notChanged.
        result = PasswordChangeResult::notChanged;
    }
    // Repeated here for the exception path, where the wipes inside the try block may not have run.
    wipe(currentPassword);
    wipe(newPassword);
    co_return result;
}

QCoro::Task<> ChangePasswordServiceImpl001::offerToStorePassword(QString newPassword)
{
    // Nothing is asked when changePassword recorded no MAC or the view has been destroyed.
    if (m_mac.isEmpty() || !m_context) {
        wipe(newPassword);
        co_return;
    }
    // The connection's own question ("Save Password"), which skips a password already stored.
    BluetoothPasswordPersistCallback persist = BluetoothAuthCallbacks::passwordPersistCallback(m_context);
    // persist is called before this copy of the password is wiped; only the task it returns is
    // awaited afterwards.
    auto ask = persist(m_mac, newPassword);
    wipe(newPassword);
    co_await std::move(ask);
}
