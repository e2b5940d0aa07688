// Construction, register map, connection with the gateway's password exchange, the user-PIN
// step after authentication, and disconnection.
#include "common_bluetooth/common_bluetooth.h"

#include "global_logger/global_logger.h"
#include "lib_pellix/pellix.h"
#include "qr_utils/async.h"
#include "qr_utils/json_depth.h"
#include "sensor_config/asset_bundle.h"
#include "sensor_config/json_read.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

using common_bluetooth_detail::AuthWait;

namespace {

// The authentication limit in milliseconds, kept in an atomic so the static getter and setter can
// be called from any thread; 30000 is 30 s, and each AuthWait made by connect or
// changeGatewayPassword reads it when it is created.
std::atomic<qint64> g_authLimitMs{30000};
// The file-request limit, 120000 ms = 120 s; it is read and written only through
// fileRequestTimeLimit and setFileRequestTimeLimit.
std::atomic<qint64> g_fileLimitMs{120000};
// How long a disconnect waits for the gateway to report the idle state.
constexpr std::chrono::milliseconds idleTimeLimit{5000};

// Event names given to Pellix::listen; each registration made with one lasts as long as the
// PellixListener that holds it.
const QString kDeviceStatus = QStringLiteral("deviceStatus");
const QString kPasswordRequest = QStringLiteral("passwordRequest");
const QString kPasswordResponse = QStringLiteral("passwordResponse");
const QString kTlsStatus = QStringLiteral("tlsStatus");

// Renders a flag for log lines, e.g. boolText(true) gives "true".
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Sets ABCD on whichever of the three parameter types the shared parameters hold and leaves any
// other type untouched; connect calls it once the gateway reports authenticated, whatever the
// assumeAbcd flag was.
void setAbcd(const ConnectionParamsPtr &params)
{
    if (auto *p = dynamic_cast<BluetoothParams *>(params.get()))
        p->wordOrder = WordOrder::ABCD;
    else if (auto *p = dynamic_cast<ModbusRTUParams *>(params.get()))
        p->wordOrder = WordOrder::ABCD;
    else if (auto *p = dynamic_cast<ModbusTCPParams *>(params.get()))
        p->wordOrder = WordOrder::ABCD;
}

// Sends the password without waiting for the plug-in's reply; the verdict comes as an event.
QCoro::Task<> sendPasswordCommand(QString password)
{
    // The coroutine owns its own copy of the password and wipes it once the send has been awaited,
    // apart from the caller's copy.
    co_await Pellix::instance().sendPassword(password);
    wipeSecret(password);
}

QCoro::Task<> startLibraryLogger()
{
    // Started detached from the constructor, which cannot co_await; nothing waits for its result.
    co_await Pellix::instance().switchLibLogger();
}

} // namespace

// Overwrites every character with NUL, then clears and squeezes the string so its buffer is
// released; an empty string skips the overwrite.
void wipeSecret(QString &secret)
{
    if (!secret.isEmpty())
        std::fill(secret.begin(), secret.end(), QChar(u'\0'));
    secret.clear();
    secret.squeeze();
}

// Wipes the held string, if any, and leaves the optional empty, so a later has_value() check such
// as holdsSecret reads false.
void wipeSecret(std::optional<QString> &secret)
{
    if (secret)
        wipeSecret(*secret);
    secret.reset();
}

// ---------------------------------------------------------------------------------------
// Waits

namespace common_bluetooth_detail {

// The single-shot timer starts in the constructor, so a connect's limit runs from before the
// connect command goes out; its timeout only emits limitReached, and the outcome is decided by
// whatever slot is connected to that signal.
AuthWait::AuthWait(std::chrono::milliseconds limit)
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(limit);
    QObject::connect(&m_limit, &QTimer::timeout, this, &AuthWait::limitReached);
    m_limit.start();
}

void AuthWait::complete(bool result)
{
    // The waiting coroutine resumes from the event loop, not inside the gateway event
    // handling that decided the outcome.
    if (!outcome.complete(result))
        return;
    // Stopping the timer keeps limitReached from firing after the outcome is set; forgetting the
    // password drops the copy kept for onPasswordResponse. Both steps run only for the call that
    // decided the outcome.
    m_limit.stop();
    forgetPassword();
}

void AuthWait::pauseLimit()
{
    // QTimer::stop discards the time already elapsed; the next start begins a full interval.
    m_limit.stop();
}

void AuthWait::resumeLimit()
{
    // A provider that threw completes the attempt while the timer is paused; this check keeps the
    // timer from restarting on a finished wait.
    if (!isCompleted())
        m_limit.start();
}

void AuthWait::forgetPassword()
{
    wipeSecret(lastSentPassword);
}

} // namespace common_bluetooth_detail

// ---------------------------------------------------------------------------------------
// Construction

std::chrono::milliseconds CommonBluetooth::authenticationTimeLimit()
{
    // The shared limit is read on each call, so a change applies only to AuthWaits made after it,
    // not to one already running.
    return std::chrono::milliseconds(g_authLimitMs.load());
}

void CommonBluetooth::setAuthenticationTimeLimit(std::chrono::milliseconds limit)
{
    g_authLimitMs.store(limit.count());
}

std::chrono::milliseconds CommonBluetooth::fileRequestTimeLimit()
{
    return std::chrono::milliseconds(g_fileLimitMs.load());
}

void CommonBluetooth::setFileRequestTimeLimit(std::chrono::milliseconds limit)
{
    g_fileLimitMs.store(limit.count());
}

// The gateway client is the process-wide Pellix instance held by reference; the parameters and the
// config path are moved in.
CommonBluetooth::CommonBluetooth(QString configPath, ConnectionParamsPtr params)
    : m_gatewayClient(Pellix::instance()), m_params(std::move(params)), m_configPath(std::move(configPath))
{
    // The library logger switch runs detached; the constructor goes on without waiting for it.
    runDetached(startLibraryLogger());
    // The registrations end with this object, so their callbacks never outlive it.
    m_deviceStatusListener = m_gatewayClient.listen(kDeviceStatus, [this] { onDeviceStatus(); });
    // Progress reports of every file transfer reach onFileTransferProgress for as long as
    // m_progressListener holds this registration.
    m_progressListener = m_gatewayClient.listen(common_bluetooth_detail::kFileTransferStatus, [this] { onFileTransferProgress(); });
}

CommonBluetooth::~CommonBluetooth()
{
    // Wipes both the effective password and the password kept by a pending attempt before the
    // object goes.
    forgetSecrets();
}

std::shared_ptr<CommonBluetooth> CommonBluetooth::self()
{
    // shared_from_this works only on an object owned by a shared_ptr; the cast turns the base
    // pointer it returns into this class. Each coroutine keeps the result so the object outlives
    // all its suspensions.
    return std::static_pointer_cast<CommonBluetooth>(shared_from_this());
}

void CommonBluetooth::setPasswordProvider(BluetoothPasswordProvider provider)
{
    m_passwordProvider = std::move(provider);
}

void CommonBluetooth::setPasswordPersistCallback(BluetoothPasswordPersistCallback callback)
{
    m_passwordPersistCallback = std::move(callback);
}

void CommonBluetooth::setUserPinProvider(BluetoothUserPinProvider provider)
{
    m_userPinProvider = std::move(provider);
}

void CommonBluetooth::forgetSecrets()
{
    // Covers only the effective password and the current attempt's copy; passwords held as locals
    // inside running coroutines are wiped by those coroutines.
    wipeSecret(m_effectivePassword);
    if (m_attempt)
        m_attempt->forgetPassword();
}

bool CommonBluetooth::keepsLinkOf(const SensorInterface &previous) const
{
    // Any previous interface that exposes auth hooks counts as one whose authenticated link can be
    // kept; no gateway or MAC is compared.
    return previous.authHooks() != nullptr;
}

// ---------------------------------------------------------------------------------------
// Register map

QCoro::Task<> CommonBluetooth::init()
{
    // Loads the map at most once per successful load: an existing map or an empty path skips
    // loading, and a failed load leaves the map empty so the next init tries again.
    if (!m_registerMap && !m_configPath.isEmpty())
        loadBluetoothConfig();
    co_return;
}

bool CommonBluetooth::loadBluetoothConfig()
{
    if (m_configPath.isEmpty())
        return false;
    // Any std::exception, whether the asset cannot be read, the JSON fails to parse, the root is
    // not an object or ModbusConfig rejects the content, ends in a log line and false, leaving
    // m_registerMap as it was.
    try {
        const QString text = AssetBundle::loadString(m_configPath);
        // toStdString gives the UTF-8 bytes that the bounded parser reads.
        const std::string bytes = text.toStdString();
        const Json json = parseJsonBounded<Json>(bytes.begin(), bytes.end());
        if (!json.is_object())
            throw Exception(QStringLiteral("The register map is not a JSON object"));
        // emplace replaces a map kept from an earlier load when this public method is called
        // again.
        m_registerMap.emplace(ModbusConfig::fromJson(json));
        return true;
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("Bluetooth configuration can not be loaded from ") + m_configPath,
                            errorText(e));
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// Connect

QCoro::Task<bool> CommonBluetooth::connect(bool assumeAbcd)
{
    const auto keep = self();
    // In this method the flag is only recorded for isForced; setAbcd below runs whatever its
    // value.
    m_isForced = assumeAbcd;
    // Clearing the linked gateway first keeps onDeviceStatus from reporting a loss for state
    // changes during this connect; clearing the cause empties connectError.
    m_linkedGateway.reset();
    m_lossCause.clear();
    std::shared_ptr<AuthWait> attempt;
    try {
        const PellixDeviceState state = m_gatewayClient.deviceStatus();
        // An already authenticated link, such as one kept from a previous interface, is adopted
        // with no password exchange and no user-PIN step.
        if (state == PellixDeviceState::authenticated) {
            GlobalLogger::info(QStringLiteral("Bluetooth: Already authenticated."));
            setAbcd(m_params);
            m_linkedGateway = m_gatewayClient.connectedMac();
            co_return true;
        }
        // Any state other than idle or authenticated means the gateway is busy with something
        // else; the call returns false without sending a command.
        if (state != PellixDeviceState::idle) {
            GlobalLogger::info(QStringLiteral("Bluetooth: Cannot connect — current status: %1.").arg(pellixText(state)));
            co_return false;
        }
        const QString mac = m_params->macAdr();
        GlobalLogger::info(QStringLiteral("Bluetooth: Starting connection to %1...").arg(mac));

        // The attempt's listeners are in place before the command goes out, so no early
        // password request, TLS failure or state change is missed; the time limit runs from here.
        attempt = std::make_shared<AuthWait>(authenticationTimeLimit());
        // m_attempt lets onDeviceStatus decide this attempt; the local shared pointer keeps it
        // alive even if m_attempt is later replaced.
        m_attempt = attempt;
        registerAttemptListeners(attempt);

        const bool started = co_await m_gatewayClient.connect(mac);
        if (!started) {
            GlobalLogger::error(QStringLiteral("Bluetooth: Connection start failed."));
            // Completing first stops the limit timer; disconnectAndWaitIdle returns at once if the
            // gateway never left idle.
            attempt->complete(false);
            endAttempt(attempt);
            co_await disconnectAndWaitIdle();
            co_return false;
        }
        GlobalLogger::info(QStringLiteral("Bluetooth: Waiting for authentication..."));
        // This wait has no limit of its own: the AuthWait timer, a status event, a TLS failure, a
        // provider failure or a cancel completes it. value_or(false) turns an outcome without a
        // value into a failure.
        const bool authenticated = (co_await attempt->outcome.wait()).value_or(false);
        // endAttempt runs on both success and failure, dropping the attempt's listeners and its
        // copy of the password.
        endAttempt(attempt);

        if (!authenticated) {
            GlobalLogger::error(QStringLiteral("Bluetooth: Authentication failed or connection dropped."));
            // A response accepted before the link failed may have stored m_effectivePassword; it
            // is wiped here.
            forgetSecrets();
            co_await disconnectAndWaitIdle();
            co_return false;
        }

        setAbcd(m_params);
        bool pinDone = false;
        try {
            // A throwing user-PIN step counts as not done, so the link is torn down below instead
            // of staying up with the setup half finished.
            pinDone = co_await _checkAndSetupUserPinIfNeeded();
        } catch (const std::exception &e) {
            GlobalLogger::error(QStringLiteral("Bluetooth: UserPin post-auth check failed"), errorText(e));
            pinDone = false;
        }
        if (pinDone) {
            GlobalLogger::info(QStringLiteral("Bluetooth: Connected and authenticated."));
            // The gateway is recorded only if the state is still authenticated after the PIN step;
            // if the link dropped during that step, m_linkedGateway stays empty and no loss is
            // reported for it.
            if (m_gatewayClient.deviceStatus() == PellixDeviceState::authenticated)
                m_linkedGateway = gatewayMac();
            co_return true;
        }
        GlobalLogger::warn(QStringLiteral("Bluetooth: Connect aborted because UserPin setup was not completed."));
        forgetSecrets();
        co_await disconnectAndWaitIdle();
        co_return false;
    } catch (const std::exception &e) {
        // The message goes both into the log text and as its detail; control then falls through to
        // the cleanup below.
        GlobalLogger::error(QStringLiteral("Bluetooth connect error: ") + errorText(e), errorText(e));
    }
    // attempt is still null only when the exception came before the AuthWait was made; completing
    // an attempt that is already completed changes nothing.
    if (attempt) {
        attempt->complete(false);
        endAttempt(attempt);
    }
    forgetSecrets();
    co_return false;
}

void CommonBluetooth::registerAttemptListeners(const std::shared_ptr<AuthWait> &attempt)
{
    // The listeners hold this object weakly and the attempt strongly: the gateway client's
    // callbacks keep the attempt alive but never the interface.
    const std::weak_ptr<CommonBluetooth> weak = self();
    // The slot's context is the attempt itself, so the connection ends when the attempt is
    // destroyed; it logs only when the limit, and not an earlier event, decides the outcome.
    QObject::connect(attempt.get(), &AuthWait::limitReached, attempt.get(), [raw = attempt.get()] {
        if (raw->isCompleted())
            return;
        GlobalLogger::error(QStringLiteral("Bluetooth: Authentication timed out after %1 ms.")
                                .arg(authenticationTimeLimit().count()));
        raw->complete(false);
    });
    // Clearing first drops any previous attempt's registrations, so their callbacks can no longer
    // reach an old attempt.
    m_attemptListeners.clear();
    // Answering may wait on a dialog, so it runs detached and the event callback returns at once.
    m_attemptListeners.push_back(m_gatewayClient.listen(kPasswordRequest, [weak, attempt] {
        if (auto me = weak.lock())
            runDetached(me->answerPasswordRequest(attempt));
    }));
    m_attemptListeners.push_back(m_gatewayClient.listen(kPasswordResponse, [weak, attempt] {
        if (auto me = weak.lock())
            me->onPasswordResponse(attempt);
    }));
    m_attemptListeners.push_back(m_gatewayClient.listen(kTlsStatus, [weak, attempt] {
        if (auto me = weak.lock())
            me->onTlsStatus(attempt);
    }));
}

void CommonBluetooth::endAttempt(const std::shared_ptr<AuthWait> &attempt)
{
    // The password is wiped for any attempt, but m_attempt and the listeners are cleared only
    // while this attempt is the current one, so an older attempt ending late cannot tear down a
    // newer connect's listeners.
    attempt->forgetPassword();
    if (m_attempt == attempt) {
        m_attempt.reset();
        m_attemptListeners.clear();
    }
}

void CommonBluetooth::onDeviceStatus()
{
    // Runs for each deviceStatus event for as long as m_deviceStatusListener holds the
    // registration.
    const PellixDeviceState state = m_gatewayClient.deviceStatus();
    QString line = QStringLiteral("DeviceStatus: ") + pellixName(state);
    if (state == PellixDeviceState::authenticated)
        line += QStringLiteral(", gateway=") + m_gatewayClient.connectedMac();
    GlobalLogger::info(line);
    // Also written to stdout and flushed at once, so the line is not held back in a buffer.
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);

    // m_linkedGateway is set only by a connect that reached authenticated, so any other state now
    // means the link was lost; std::exchange clears it so each loss is reported once.
    if (m_linkedGateway && state != PellixDeviceState::authenticated) {
        // Gone without a disconnect of ours: the gateway or the library ended the link.
        const QString mac = *std::exchange(m_linkedGateway, std::nullopt);
        // E.g. with an empty MAC and the reason "timeout", m_lossCause reads "The connection to
        // the Bluetooth gateway broke off (timeout)."
        const QString gateway = mac.isEmpty() ? QStringLiteral("the Bluetooth gateway")
                                              : QStringLiteral("the Bluetooth gateway ") + mac;
        const QString reason = m_gatewayClient.disconnectReason();
        m_lossCause = reason.isEmpty() ? QStringLiteral("The connection to %1 broke off.").arg(gateway)
                                       : QStringLiteral("The connection to %1 broke off (%2).").arg(gateway, reason);
        GlobalLogger::warn(QStringLiteral("Bluetooth: Connection lost: ") + m_lossCause);
    }

    // A sendFile still waiting for its verdict is ended here with false and the last percent the
    // gateway reported.
    if (m_isSending && state != PellixDeviceState::authenticated) {
        // The gateway's verdict on the sent file will not come any more.
        m_isSending = false;
        m_fileTransferListeners.notify(false, m_gatewayClient.fileTransferStatus().percent,
                                       QStringLiteral("File transfer ended: the gateway connection was lost"));
    }

    const std::shared_ptr<AuthWait> attempt = m_attempt;
    // Only a pending attempt is decided here: authenticated succeeds it, idle fails it, and every
    // other state only emits linkChanged so sendPasswordWhenSecure checks the state again.
    if (!attempt || attempt->isCompleted())
        return;
    if (state == PellixDeviceState::authenticated) {
        attempt->complete(true);
    } else if (state == PellixDeviceState::idle) {
        GlobalLogger::warn(QStringLiteral("Bluetooth: Connection dropped to idle state during authentication"));
        attempt->complete(false);
    } else {
        emit attempt->linkChanged();
    }
}

void CommonBluetooth::onTlsStatus(const std::shared_ptr<AuthWait> &attempt)
{
    if (attempt->isCompleted())
        return;
    const TlsStatus status = m_gatewayClient.tlsStatus();
    // Error, rejected and timeout end the attempt; any other TLS status only emits linkChanged.
    if (status == TlsStatus::error || status == TlsStatus::rejected || status == TlsStatus::timeout) {
        GlobalLogger::error(QStringLiteral("Bluetooth: TLS failed - %1: %2")
                                .arg(pellixName(status), m_gatewayClient.errorString()));
        attempt->complete(false);
        return;
    }
    emit attempt->linkChanged();
}

QString CommonBluetooth::gatewayMac() const
{
    // A request that comes before the connection event has no connected MAC yet; the
    // gateway asked for is the one being connected.
    const QString connected = m_gatewayClient.connectedMac();
    // Once the gateway reports a connected MAC, that MAC wins over the configured one.
    return connected.isEmpty() ? m_params->macAdr() : connected;
}

QCoro::Task<std::optional<QString>> CommonBluetooth::askPassword(std::shared_ptr<AuthWait> attempt,
                                                                std::optional<QString> message)
{
    const auto keep = self();
    // The time limit waits while the user is asked; a failing provider ends the attempt.
    attempt->pauseLimit();
    std::optional<QString> answer;
    try {
        // The provider gets the gateway MAC and the retry message, which is none for the first
        // request; if it throws, answer stays empty and the attempt has already failed.
        answer = co_await m_passwordProvider(gatewayMac(), message);
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("Bluetooth: Password provider failed."), errorText(e));
        attempt->complete(false);
    }
    attempt->resumeLimit();
    co_return answer;
}

QCoro::Task<bool> CommonBluetooth::askAndSendPassword(std::shared_ptr<AuthWait> attempt, std::optional<QString> message)
{
    const auto keep = self();
    // Without a provider the attempt fails and true is returned, so the caller neither logs a
    // cancel nor disconnects on its own.
    if (!m_passwordProvider) {
        GlobalLogger::warn(QStringLiteral("Bluetooth: Password requested but no passwordProvider set."));
        attempt->complete(false);
        co_return true;
    }
    std::optional<QString> answer = co_await askPassword(attempt, std::move(message));
    // Whitespace is trimmed, so an answer made only of spaces counts as a cancel.
    QString password = answer ? answer->trimmed() : QString();
    wipeSecret(answer);
    // The attempt can end while the dialog is open, through a status event, a TLS failure or a
    // failing provider; the password is then wiped without being sent.
    if (attempt->isCompleted()) {
        wipeSecret(password);
        co_return true;
    }
    if (password.isEmpty())
        co_return false;
    co_await sendPasswordWhenSecure(attempt, password);
    wipeSecret(password);
    co_return true;
}

QCoro::Task<> CommonBluetooth::answerPasswordRequest(std::shared_ptr<AuthWait> attempt)
{
    const auto keep = self();
    if (attempt->isCompleted())
        co_return;
    // True means the password went out or the attempt is already over, so nothing is left to do
    // here.
    if (co_await askAndSendPassword(attempt, std::nullopt))
        co_return;
    GlobalLogger::warn(QStringLiteral("Bluetooth: Password request canceled by user."));
    // The gateway is taken down before the attempt fails, so connect's own disconnectAndWaitIdle
    // usually finds it idle and returns at once.
    co_await disconnectAndWaitIdle();
    attempt->complete(false);
}

QCoro::Task<> CommonBluetooth::sendPasswordWhenSecure(std::shared_ptr<AuthWait> attempt, QString password)
{
    const auto keep = self();
    // The password goes out only over the encrypted link: after the TLS handshake has
    // completed and the gateway library reports the session as secure.
    while (!attempt->isCompleted() && m_gatewayClient.deviceStatus() < PellixDeviceState::encrypted) {
        co_await waitForSignal(attempt.get(), &AuthWait::linkChanged, std::chrono::milliseconds(500));
    }
    if (attempt->isCompleted()) {
        wipeSecret(password);
        co_return;
    }
    const bool secure = co_await m_gatewayClient.isSecureConnectionEstablished();
    // The secure-link query is awaited, so the attempt may have ended in the meantime; it is
    // checked again before sending.
    if (attempt->isCompleted()) {
        wipeSecret(password);
        co_return;
    }
    if (!secure) {
        GlobalLogger::error(QStringLiteral("Bluetooth: Secure connection not established, password not sent."));
        wipeSecret(password);
        attempt->complete(false);
        co_return;
    }
    // The previous password is wiped before being replaced; lastSentPassword is kept so that an
    // accepted response can promote it to m_effectivePassword.
    wipeSecret(attempt->lastSentPassword);
    attempt->lastSentPassword = password;
    attempt->passwordSent = true;
    // Sent detached because the verdict comes as a passwordResponse event, handled by
    // onPasswordResponse, and not as the command's return value.
    runDetached(sendPasswordCommand(password));
    wipeSecret(password);
}

void CommonBluetooth::onPasswordResponse(const std::shared_ptr<AuthWait> &attempt)
{
    // Responses that arrive before this attempt's password went out, or after the attempt ended,
    // are ignored.
    if (!attempt->passwordSent || attempt->isCompleted())
        return;
    const RemotePasswordState remote = m_gatewayClient.remoteState();
    const PasswordAuthStatus verdict = m_gatewayClient.authStatus();
    GlobalLogger::info(QStringLiteral("Password status     : ") + pellixText(remote));
    GlobalLogger::info(QStringLiteral("Password Auth status: ") + pellixText(verdict));
    GlobalLogger::info(QStringLiteral("Secure connection   : ") + boolText(m_gatewayClient.isSecureConnection()));
    // The password counts as accepted when the remote reports one set and the verdict is neither
    // invalid nor declined; the attempt stays open, because success is decided by the
    // authenticated state in onDeviceStatus.
    if (remote == RemotePasswordState::passwordSet && verdict != PasswordAuthStatus::invalid &&
        verdict != PasswordAuthStatus::declined) {
        wipeSecret(m_effectivePassword);
        m_effectivePassword = attempt->lastSentPassword;
        GlobalLogger::info(QStringLiteral("Bluetooth: Password accepted, waiting for authenticated state"));
        return;
    }
    GlobalLogger::warn(QStringLiteral("Bluetooth: Invalid password detected, requesting retry"));
    // Clearing passwordSent makes responses that arrive before the retry's send be ignored.
    attempt->passwordSent = false;
    attempt->forgetPassword();
    runDetached(retryPassword(attempt));
}

QCoro::Task<> CommonBluetooth::retryPassword(std::shared_ptr<AuthWait> attempt)
{
    const auto keep = self();
    if (attempt->isCompleted())
        co_return;
    if (co_await askAndSendPassword(attempt, QStringLiteral("Invalid password - please try again")))
        co_return;
    GlobalLogger::warn(QStringLiteral("Bluetooth: Password retry canceled by user"));
    // Unlike a cancel of the first request, a cancelled retry fails the attempt without
    // disconnecting here; connect disconnects after its wait ends.
    attempt->complete(false);
}

QCoro::Task<> CommonBluetooth::disconnectAndWaitIdle()
{
    const auto keep = self();
    // An idle gateway gets no disconnect command.
    if (m_gatewayClient.deviceStatus() == PellixDeviceState::idle)
        co_return;
    co_await m_gatewayClient.disconnect();
    // A timeout is only logged; the caller carries on either way.
    if (!co_await waitForIdle())
        GlobalLogger::warn(QStringLiteral("Bluetooth: Timeout waiting for idle state, current: %1")
                               .arg(pellixText(m_gatewayClient.deviceStatus())));
}

QCoro::Task<bool> CommonBluetooth::waitForIdle()
{
    const auto keep = self();
    // One wait of at most 5 s that the report of the idle state ends.
    if (m_gatewayClient.deviceStatus() == PellixDeviceState::idle)
        co_return true;
    OneShot<bool> idle;
    Pellix *client = &m_gatewayClient;
    // The connection's context is the client, and it is removed after the wait, so later status
    // changes never reach the finished wait.
    const QMetaObject::Connection connection =
        QObject::connect(client, &Pellix::deviceStatusChanged, client, [client, idle]() mutable {
            if (client->deviceStatus() == PellixDeviceState::idle)
                idle.complete(true);
        });
    // The wait ends on idle or after idleTimeLimit (5 s); the result comes from reading the state
    // again, so idle reached just after the timeout still counts as true.
    co_await idle.wait(idleTimeLimit);
    QObject::disconnect(connection);
    co_return m_gatewayClient.deviceStatus() == PellixDeviceState::idle;
}

// ---------------------------------------------------------------------------------------
// User PIN

QCoro::Task<bool> CommonBluetooth::_checkAndSetupUserPinIfNeeded()
{
    const auto keep = self();
    // The MAC comes from the connected gateway, not from the parameters; when it is empty the step
    // is skipped and the connect succeeds.
    const QString mac = m_gatewayClient.connectedMac().trimmed();
    if (mac.isEmpty()) {
        GlobalLogger::warn(QStringLiteral("Bluetooth: Skip UserPin check because gateway MAC is empty."));
        co_return true;
    }
    // A failed read of the status register also lets the connect succeed without a PIN step.
    const std::optional<std::uint32_t> status = co_await getU32(4502);
    if (!status) {
        GlobalLogger::warn(QStringLiteral("Bluetooth: Could not read auth status from register 4502."));
        co_return true;
    }
    // Bit 0 is the master PIN, bit 1 the user PIN, bit 3 the lock, and the high 16 bits are the
    // seconds left; e.g. 0x001E0009 gives master set, user not set, locked, 30 s. The lock and the
    // seconds are only logged.
    const bool masterPinSet = (*status & 0x1u) != 0;
    const bool userPinSet = (*status & 0x2u) != 0;
    const bool authLocked = (*status & 0x8u) != 0;
    const std::uint32_t remainingLockSeconds = *status >> 16;
    GlobalLogger::info(QStringLiteral("Bluetooth: Auth status 0x%1 (masterPinSet=%2, userPinSet=%3, authLocked=%4, "
                                      "remainingLockSeconds=%5)")
                           .arg(QString::number(*status, 16), boolText(masterPinSet), boolText(userPinSet),
                                boolText(authLocked))
                           .arg(remainingLockSeconds));
    // With no master PIN, or a user PIN already set, there is nothing to set up: the password just
    // accepted is handed to the persist callback and the connect succeeds.
    if (!masterPinSet || userPinSet) {
        co_await _persistEffectivePasswordIfAvailable(mac);
        co_return true;
    }
    // A user PIN is needed but nobody can be asked, so connect tears the link down.
    if (!m_userPinProvider) {
        GlobalLogger::warn(QStringLiteral("Bluetooth: UserPin missing, but userPinProvider is not set."));
        co_return false;
    }
    // The old password is needed for the change; it is present only when a password accepted in
    // this connect is still held.
    if (!m_effectivePassword || m_effectivePassword->trimmed().isEmpty()) {
        GlobalLogger::warn(QStringLiteral("Bluetooth: UserPin setup aborted because old password is not available."));
        co_return false;
    }
    std::optional<QString> answer = co_await m_userPinProvider(mac);
    QString pin = answer ? answer->trimmed() : QString();
    wipeSecret(answer);
    if (pin.isEmpty()) {
        GlobalLogger::info(QStringLiteral("Bluetooth: UserPin setup canceled or empty input for %1.").arg(mac));
        co_return false;
    }
    if (!m_effectivePassword) { // dropped by a disconnect while the user typed
        wipeSecret(pin);
        co_return false;
    }
    // The PIN's change is sent with the trimmed old password; the PIN is kept only if the gateway
    // accepts it.
    const bool changed = co_await changeGatewayPassword(m_effectivePassword->trimmed(), pin);
    if (!changed) {
        GlobalLogger::warn(QStringLiteral("Bluetooth: UserPin could not be set on the gateway."));
        wipeSecret(pin);
        co_return false;
    }
    wipeSecret(m_effectivePassword);
    // The PIN becomes the effective password, so it is what is held and persisted from now on.
    m_effectivePassword = pin;
    GlobalLogger::info(QStringLiteral("Bluetooth: UserPin configured successfully for %1.").arg(mac));
    if (m_passwordPersistCallback) {
        try {
            // A failing persist callback is only logged; the PIN is already set on the gateway and
            // the connect succeeds.
            co_await m_passwordPersistCallback(mac, pin);
        } catch (const std::exception &e) {
            GlobalLogger::error(QStringLiteral("Bluetooth: Persist callback failed after UserPin update."),
                                errorText(e));
        }
    }
    wipeSecret(pin);
    co_return true;
}

QCoro::Task<bool> CommonBluetooth::changeGatewayPassword(QString oldPassword, QString newPassword)
{
    const auto keep = self();
    // The gateway's verdict on the change arrives as a password response; only an accepted
    // change counts as done.
    auto verdict = std::make_shared<AuthWait>(authenticationTimeLimit());
    QObject::connect(verdict.get(), &AuthWait::limitReached, verdict.get(), [raw = verdict.get()] {
        raw->complete(false);
    });
    const std::weak_ptr<CommonBluetooth> weak = keep;
    // Any passwordResponse while this registration lives counts as the verdict: an accepted status
    // gives true, anything else false. endAttempt has already cleared connect's attempt listeners,
    // so onPasswordResponse does not handle it too.
    PellixListener verdictListener = m_gatewayClient.listen(kPasswordResponse, [weak, verdict] {
        if (auto me = weak.lock())
            verdict->complete(me->m_gatewayClient.authStatus() == PasswordAuthStatus::accepted);
    });
    // The listener is registered before setPassword goes out, so a fast response is not missed.
    const bool sent = co_await m_gatewayClient.setPassword(oldPassword, newPassword);
    wipeSecret(oldPassword);
    wipeSecret(newPassword);
    // A failed send decides the verdict at once, so the wait below does not run out the full
    // limit.
    if (!sent)
        verdict->complete(false);
    const bool accepted = (co_await verdict->outcome.wait()).value_or(false);
    // Ending the registration here keeps later password responses from reaching a finished
    // verdict.
    verdictListener.reset();
    co_return accepted;
}

QCoro::Task<> CommonBluetooth::_persistEffectivePasswordIfAvailable(QString mac)
{
    const auto keep = self();
    // Without a callback or a held password there is nothing to persist.
    if (!m_passwordPersistCallback || !m_effectivePassword)
        co_return;
    QString password = m_effectivePassword->trimmed();
    if (password.isEmpty())
        co_return;
    try {
        co_await m_passwordPersistCallback(mac, password);
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("Bluetooth: Persist callback failed after authentication."), errorText(e));
    }
    wipeSecret(password);
}

// ---------------------------------------------------------------------------------------
// Disconnect

QCoro::Task<> CommonBluetooth::disconnect()
{
    const auto keep = self();
    GlobalLogger::info(QStringLiteral("Bluetooth: Disconnect requested"));
    // Clearing the linked gateway first means the end of the link here is not reported as a loss
    // by onDeviceStatus.
    m_linkedGateway.reset();
    m_lossCause.clear();
    forgetSecrets();
    try {
        // Only an authenticated link gets a disconnect command; every other state returns without
        // one.
        if (m_gatewayClient.deviceStatus() != PellixDeviceState::authenticated) {
            GlobalLogger::info(QStringLiteral("Bluetooth: Not authenticated, nothing to disconnect"));
            co_return;
        }
        GlobalLogger::info(QStringLiteral("Bluetooth: Disconnecting..."));
        co_await m_gatewayClient.disconnect();
        if (co_await waitForIdle()) {
            GlobalLogger::info(QStringLiteral("Bluetooth: Successfully disconnected and idle"));
            co_return;
        }
        GlobalLogger::warn(QStringLiteral("Bluetooth: Timeout waiting for idle state, current: %1")
                               .arg(pellixText(m_gatewayClient.deviceStatus())));
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("Bluetooth disconnect error: ") + errorText(e), errorText(e));
    }
}

QCoro::Task<bool> CommonBluetooth::isConnected()
{
    // Reads the cached device state only, without a request to the gateway; getConnectionStatus
    // below answers the same way.
    co_return m_gatewayClient.deviceStatus() == PellixDeviceState::authenticated;
}

QCoro::Task<bool> CommonBluetooth::getConnectionStatus()
{
    co_return m_gatewayClient.deviceStatus() == PellixDeviceState::authenticated;
}
