/*
 * Drives a gateway device through a plug-in transport. Each command is a named call with an
 * argument map, awaited as a coroutine. The plug-in's events come back by name through
 * _methodCallHandler to per-event handlers. The single Pellix instance keeps the device state,
 * gateway list, file-transfer and TLS status, pending Modbus requests and log masks; commands read
 * this state and handlers update it. Handlers read event fields with strict typed getters that
 * throw. Listeners registered by key through MyListenable are told after each change, and
 * replacing the transport resets all of this state.
 */
#include "lib_pellix/pellix.h"

#include "lib_pellix/lib_pellix_logger.h"
#include "lib_pellix/pellix_transport.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_utils/json_depth.h"
#include "qr_utils/one_shot.h"
#include "qr_utils/variant_utils.h"


#include <QHash>

#include <algorithm>
#include <atomic>
#include <cmath>

using nlohmann::json;

namespace {

// Shared by every Pellix for sendModbusRequest's wait, with a default of 3500 ms; atomic so a read
// and a write from different threads do not race.
std::atomic<qint64> g_requestTimeLimitMs{3500};

// Each label is the padded prefix of a showVersions log line, and each name forms the method
// get<name>Version, for example getCoreVersion; "lib_pellix" is answered locally.
const std::pair<const char *, const char *> kVersionLines[] = {
    {"Core Version......: ", "Core"},      {"Central Version...: ", "Central"}, {"Bluetooth Version.: ", "Bluetooth"},
    {"Plugin Version....: ", "Plugin"},    {"MODBUS Version....: ", "Modbus"},  {"lib_pellix Version: ", "lib_pellix"}};

// --- Event fields, read with the types the channel must deliver

[[noreturn]] void badField(const char *key, const char *what)
{
    // Field errors throw an Exception whose text names the key and the problem, for example
    // "state: not an integer".
    throw Exception(QStringLiteral("%1: %2").arg(QLatin1String(key), QLatin1String(what)));
}

// Returns a pointer into the map or null, so callers can tell a missing key from a key that is
// present but has the wrong type.
const QVariant *field(const QVariantMap &fields, const char *key)
{
    auto it = fields.constFind(QLatin1String(key));
    return it == fields.constEnd() ? nullptr : &*it;
}

QString textField(const QVariantMap &fields, const char *key)
{
    const QVariant *v = field(fields, key);
    if (!v)
        badField(key, "missing");
    // The type check is strict: a number or a byte array is rejected rather than converted to
    // text.
    if (v->typeId() != QMetaType::QString)
        badField(key, "not a text");
    return v->toString();
}

QString textFieldOr(const QVariantMap &fields, const char *key, const QString &fallback)
{
    // Only a missing key takes the fallback; a key that is present with the wrong type still
    // throws.
    return field(fields, key) ? textField(fields, key) : fallback;
}

qint64 intField(const QVariantMap &fields, const char *key)
{
    const QVariant *v = field(fields, key);
    if (!v)
        badField(key, "missing");
    if (!isIntegerVariant(*v))
        badField(key, "not an integer");
    return v->toLongLong();
}

qint64 intFieldOr(const QVariantMap &fields, const char *key, qint64 fallback)
{
    return field(fields, key) ? intField(fields, key) : fallback;
}

// Any number, cut to an integer.
qint64 numberField(const QVariantMap &fields, const char *key)
{
    const QVariant *v = field(fields, key);
    if (!v)
        badField(key, "missing");
    // Integer variants pass unchanged, while a double is truncated toward zero, so 3.9 gives 3 and
    // -3.9 gives -3.
    if (isIntegerVariant(*v))
        return v->toLongLong();
    if (v->typeId() == QMetaType::Double) {
        // A real only where a 64-bit integer holds it: NaN, infinities and 1e300 are bad fields.
        const double d = v->toDouble();
        // The bound is 2^63. A double at or above it, or below -2^63, cannot be cast without
        // overflow; -2^63 itself is allowed.
        if (!std::isfinite(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
            badField(key, "number out of range");
        return static_cast<qint64>(d);
    }
    badField(key, "not a number");
}

QByteArray bytesField(const QVariantMap &fields, const char *key)
{
    const QVariant *v = field(fields, key);
    if (!v)
        badField(key, "missing");
    if (v->typeId() != QMetaType::QByteArray)
        badField(key, "not bytes");
    return v->toByteArray();
}

// A present value must be a real boolean: the integer 1 or the text "true" throws instead of
// taking the fallback.
bool boolFieldOr(const QVariantMap &fields, const char *key, bool fallback)
{
    const QVariant *v = field(fields, key);
    if (!v)
        return fallback;
    if (v->typeId() != QMetaType::Bool)
        badField(key, "not a truth value");
    return v->toBool();
}

QString replyText(const QVariant &reply)
{
    // An invalid reply logs and compares as the text "null", so startScan and textCommand treat it
    // as neither "true" nor "Error".
    return reply.isValid() ? reply.toString() : QStringLiteral("null");
}

QVariant arguments(const char *key, const QVariant &value)
{
    QVariantMap map;
    map.insert(QLatin1String(key), value);
    return map;
}

QVariant arguments(const char *key1, const QVariant &value1, const char *key2, const QVariant &value2)
{
    QVariantMap map;
    map.insert(QLatin1String(key1), value1);
    map.insert(QLatin1String(key2), value2);
    return map;
}

void logFailure(const QString &operation, const std::exception &e)
{
    // Formats the shared failure line at Severe level, for example "Unexpected exception connect!
    // Exception: <text>".
    LibPellixLogger::severe(QStringLiteral("Unexpected exception %1! Exception: %2").arg(operation, errorText(e)));
}

} // namespace

// ---------------------------------------------------------------------------------------
// MyListenable

void MyListenable::addMyListener(const QString &key, Listener callback)
{
    // Keyed listeners hold one callback per key, so adding under a key that is already used
    // replaces the earlier callback.
    m_listeners[key] = std::move(callback);
}

void MyListenable::removeMyListener(const QString &key)
{
    m_listeners.erase(key);
}

MyListenable::Registration MyListenable::listen(const QString &key, Listener callback)
{
    // Ids start at 1 and only grow, so an id of 0 marks a Registration that holds nothing.
    const quint64 id = ++m_nextId;
    m_scoped->push_back({id, key, std::move(callback)});
    // The Registration keeps only a weak reference to the list, so a Registration that outlives
    // this object finds nothing to remove.
    return Registration(m_scoped, id);
}

bool MyListenable::hasMyListener(const QString &key) const
{
    if (m_listeners.count(key) != 0)
        return true;
    // A key counts as listened to if either the keyed map or any scoped registration holds it.
    return std::any_of(m_scoped->begin(), m_scoped->end(), [&key](const Scoped &s) { return s.key == key; });
}

void MyListenable::notifyMyListener(const QString &key)
{
    // Copies and ids: a callback may add, replace or end registrations while it runs.
    Listener keyed;
    if (auto it = m_listeners.find(key); it != m_listeners.end())
        keyed = it->second;
    std::vector<quint64> ids;
    for (const Scoped &s : *m_scoped)
        if (s.key == key)
            ids.push_back(s.id);
    // With no listener of either kind, the event is only logged as a warning.
    if (!keyed && ids.empty()) {
        LibPellixLogger::warning(QStringLiteral("No listener found for key: ") + key);
        return;
    }
    if (keyed)
        keyed();
    // Holding the list by a shared pointer keeps it alive for this loop, even if a callback
    // releases this object's own pointer to it.
    const std::shared_ptr<ScopedList> scoped = m_scoped;
    // Each id is looked up again, so a registration ended by an earlier callback is skipped and
    // one added meanwhile is not called this round.
    for (const quint64 id : ids) {
        const auto it = std::find_if(scoped->begin(), scoped->end(), [id](const Scoped &s) { return s.id == id; });
        if (it == scoped->end())
            continue;
        // The callback is copied out so the call stays valid even if its registration is erased
        // during the call, which moves the list's elements.
        const Listener callback = it->callback;
        if (callback)
            callback();
    }
}

// The moved-from object gets id 0 and an empty weak pointer, so a later reset on it removes
// nothing.
MyListenable::Registration::Registration(Registration &&other) noexcept
    : m_list(std::move(other.m_list)), m_id(std::exchange(other.m_id, 0))
{
}

MyListenable::Registration &MyListenable::Registration::operator=(Registration &&other) noexcept
{
    if (this != &other) {
        // This object's own registration is ended before it takes over the other one.
        reset();
        m_list = std::move(other.m_list);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void MyListenable::Registration::reset()
{
    // If the list is gone nothing is removed. Either way the object ends empty, so a second call
    // does nothing.
    if (const std::shared_ptr<ScopedList> list = m_list.lock()) {
        const quint64 id = m_id;
        list->erase(std::remove_if(list->begin(), list->end(), [id](const Scoped &s) { return s.id == id; }),
                    list->end());
    }
    m_list.reset();
    m_id = 0;
}

// ---------------------------------------------------------------------------------------
// Creation and transport

Pellix &Pellix::instance()
{
    // Lives until the process ends; its event handler stays installed.
    static Pellix *client = new Pellix();
    return *client;
}

Pellix::Pellix()
{
    // The logger is installed first, so log calls made by this object are not dropped.
    LibPellixLogger::install();
    resetState();
}

Pellix::~Pellix() = default;

std::chrono::milliseconds Pellix::requestTimeLimit()
{
    return std::chrono::milliseconds(g_requestTimeLimitMs.load());
}

void Pellix::setRequestTimeLimit(std::chrono::milliseconds limit)
{
    // Takes effect for waits that start afterwards; a wait already under way keeps the limit it
    // read.
    g_requestTimeLimitMs.store(limit.count());
}

void Pellix::attachMessenger(HostMessenger *messenger)
{
    useTransport(std::make_shared<ChannelTransport>(messenger));
}

void Pellix::useTransport(std::shared_ptr<PellixTransport> transport)
{
    // Only this object's connections to the old transport are dropped, so its events no longer
    // reach the handler.
    if (m_transport)
        QObject::disconnect(m_transport.get(), nullptr, this, nullptr);
    m_transport = std::move(transport);
    // State from the previous transport, pending Modbus requests included, is discarded before the
    // new transport can deliver events.
    resetState();
    if (m_transport)
        QObject::connect(m_transport.get(), &PellixTransport::eventReceived, this, &Pellix::_methodCallHandler);
}

void Pellix::resetState()
{
    // Gives every event-filled field its default. A waiting sendModbusRequest whose entry is
    // removed here can no longer be matched and ends by its time limit.
    m_deviceStatus = PellixDeviceState::idle;
    m_statusMac = QStringLiteral("00:00:00:00:00");
    m_stateString = QStringLiteral("unknown");
    m_connectedMac.clear();
    m_keyBin.clear();
    m_certBin.clear();
    m_remoteState = RemotePasswordState::unknown;
    m_authStatus = PasswordAuthStatus::invalid;
    m_isSecureConnection = false;
    m_tlsStatus = TlsStatus::error;
    m_statusString.clear();
    m_errorCode = 0;
    m_errorString.clear();
    m_pendingError.clear();
    m_disconnectReason.clear();
    m_fileTransferStatus.reset();
    m_fileOpStatus.reset();
    m_fileAnnounceInfo = FileAnnounceInfo();
    m_gatewayOrder.clear();
    m_gateways.clear();
    m_pendingRequests.clear();
}

// Drops the gateway records and their order without emitting gatewaysChanged.
void Pellix::clearGateways()
{
    m_gatewayOrder.clear();
    m_gateways.clear();
}

void Pellix::setDeviceStatus(PellixDeviceState state)
{
    // Repeating the current state sends nothing. A change first notifies the "deviceStatus"
    // listeners and then emits the Qt signal.
    if (state == m_deviceStatus)
        return;
    m_deviceStatus = state;
    notifyMyListener(QStringLiteral("deviceStatus"));
    emit deviceStatusChanged();
}

// ---------------------------------------------------------------------------------------
// Commands

QCoro::Task<QVariant> Pellix::call(QString method, QVariant args)
{
    // The transport is copied so it stays alive across the await, even if useTransport replaces it
    // meanwhile.
    const std::shared_ptr<PellixTransport> transport = m_transport;
    if (!transport)
        throw Exception(QStringLiteral("No gateway plug-in attached"));
    co_return co_await transport->invoke(std::move(method), std::move(args));
}

QCoro::Task<bool> Pellix::textCommand(QString method, QVariant args, QString failureText, QString operation)
{
    try {
        const QVariant reply = co_await call(method, std::move(args));
        const QString text = replyText(reply);
        // Only the reply text "Error" counts as failure, and any other reply, null included,
        // returns true. The log line then reads, for example, "Password setting failed! +
        // <Error>".
        if (text == QLatin1String("Error")) {
            LibPellixLogger::severe(failureText + QLatin1Char('<') + text + QLatin1Char('>'));
            co_return false;
        }
        co_return true;
    } catch (const std::exception &e) {
        logFailure(operation, e);
        co_return false;
    }
}

QCoro::Task<bool> Pellix::startScan()
{
    // Scanning is refused unless the device is idle, and the plug-in is not contacted.
    if (m_deviceStatus != PellixDeviceState::idle) {
        LibPellixLogger::warning(QStringLiteral("Device is not idle, cannot start scan!"));
        co_return false;
    }
    try {
        const QVariant reply = co_await call(QStringLiteral("startScan"));
        LibPellixLogger::fine(replyText(reply));
        // Succeeds only on a reply whose text is "true", such as the boolean true; "null" or
        // "false" gives false.
        co_return replyText(reply) == QLatin1String("true");
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("starScan"), e);
        co_return false;
    }
}

QCoro::Task<> Pellix::stopScan()
{
    try {
        LibPellixLogger::fine(replyText(co_await call(QStringLiteral("stopScan"))));
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("stopScan"), e);
    }
}

QCoro::Task<> Pellix::setMfcIdFilter()
{
    try {
        LibPellixLogger::fine(
            replyText(co_await call(QStringLiteral("setMfcIdFilter"), arguments("mfcId", int(makerCompanyId)))));
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("setMfcIdFilter"), e);
    }
}

QCoro::Task<> Pellix::addConfig(QString config)
{
    try {
        LibPellixLogger::fine(replyText(co_await call(QStringLiteral("addConfig"), arguments("config", config))));
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("addConfig"), e);
    }
}

QCoro::Task<bool> Pellix::connect(QString macAddress)
{
    // An empty address returns false without a call. Any reply counts as success, and the link is
    // then tracked from the onConnected and onStatus events.
    if (macAddress.isEmpty())
        co_return false;
    try {
        LibPellixLogger::fine(
            replyText(co_await call(QStringLiteral("connect"), arguments("macAddress", macAddress))));
        co_return true;
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("connect"), e);
        co_return false;
    }
}

QCoro::Task<> Pellix::disconnect()
{
    try {
        LibPellixLogger::fine(replyText(co_await call(QStringLiteral("disconnect"))));
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("disconnect"), e);
    }
}

QCoro::Task<bool> Pellix::sendPassword(QString password)
{
    // The password travels only inside the argument map; no log line carries it.
    return textCommand(QStringLiteral("sendPassword"), arguments("password", password),
                       QStringLiteral("Password sending failed! + "), QStringLiteral("sendPassword"));
}

QCoro::Task<bool> Pellix::setPassword(QString oldPassword, QString newPassword)
{
    return textCommand(QStringLiteral("setPassword"),
                       arguments("oldPassword", oldPassword, "newPassword", newPassword),
                       QStringLiteral("Password setting failed! + "), QStringLiteral("setPassword"));
}

QCoro::Task<bool> Pellix::requestPrivateKey()
{
    return textCommand(QStringLiteral("generatePrivateKey"), QVariant(),
                       QStringLiteral("Private key generation failed! + "), QStringLiteral("generatePrivateKey"));
}

QCoro::Task<bool> Pellix::switchLibLogger()
{
    return textCommand(QStringLiteral("switchLibLogger"), arguments("turnOn", true),
                       QStringLiteral("Switching library logger failed! + "), QStringLiteral("switchLibLogger"));
}

QCoro::Task<bool> Pellix::isSecureConnectionEstablished()
{
    try {
        const QVariant reply = co_await call(QStringLiteral("isSecureConnectionEstablished"));
        LibPellixLogger::fine(replyText(reply));
        // Only a boolean true reply counts; a text "true" or a number gives false.
        co_return reply.typeId() == QMetaType::Bool && reply.toBool();
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("isSecureConnectionEstablished"), e);
        co_return false;
    }
}

QCoro::Task<QString> Pellix::getLibraryVersionString(QString name)
{
    // This client's own version is answered locally, and other names become calls such as
    // getCentralVersion.
    if (name == QLatin1String("lib_pellix"))
        co_return QString::fromLatin1(clientVersion);
    try {
        const QVariant reply = co_await call(QStringLiteral("get") + name + QStringLiteral("Version"));
        // A null reply reads "unknown" and a failed call "not available", so each version line
        // still carries a value.
        co_return reply.isValid() ? reply.toString() : QStringLiteral("unknown");
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("get") + name + QStringLiteral("Version"), e);
        co_return QStringLiteral("not available");
    }
}

QCoro::Task<> Pellix::showVersions()
{
    // Versions are asked one after another in table order, and each is awaited before its line is
    // logged.
    for (const auto &[label, name] : kVersionLines) {
        const QString version = co_await getLibraryVersionString(QLatin1String(name));
        LibPellixLogger::info(QLatin1String(label) + version);
    }
}

QCoro::Task<PellixModbusResult> Pellix::sendModbusRequest(std::shared_ptr<PellixModbusRequest> request)
{
    const QString text = request->toJson();
    const qint64 id = request->reqId();
    LibPellixLogger::info(QStringLiteral("Pellix.sendModbusRequest: ") + text);
    // The request is registered before the call, so an answer that arrives while the call is still
    // awaited can be matched. A second request with the same id replaces the first entry.
    m_pendingRequests[id] = request;
    try {
        co_await call(QStringLiteral("sendModbusRequestJson"), arguments("req", text));
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("sendModbusRequest"), e);
        // The entry is removed only if it is still this request, so a newer request under the same
        // id stays pending.
        if (auto it = m_pendingRequests.find(id); it != m_pendingRequests.end() && it->second == request)
            m_pendingRequests.erase(it);
        // The request is settled as failed with unknownError before the result is returned.
        request->fail(PellixModBusError::unknownError);
        co_return PellixModbusResult{PellixModBusError::unknownError, false};
    }
    // The answer is waited for from the plug-in's reply on.
    if (!request->isSettled())
        co_await waitForSignal(request.get(), &PellixModbusRequest::settled, requestTimeLimit());
    // The request is still unsettled after the time limit. Its entry is dropped, so a late answer
    // is logged as not found, and the result is timeout with false.
    if (!request->isSettled()) {
        if (auto it = m_pendingRequests.find(id); it != m_pendingRequests.end() && it->second == request)
            m_pendingRequests.erase(it);
        LibPellixLogger::warning(QStringLiteral("Request %1 timed out").arg(id));
        co_return PellixModbusResult{PellixModBusError::timeout, false};
    }
    // The second member is true exactly when the settled outcome is not noError; for example,
    // noError gives {noError, false}.
    const PellixModBusError outcome = *request->result();
    co_return PellixModbusResult{outcome, outcome != PellixModBusError::noError};
}

QCoro::Task<bool> Pellix::sendFile(QString fileName, QByteArray data)
{
    if (fileName.isEmpty() || data.isEmpty()) {
        LibPellixLogger::warning(QStringLiteral("Wrong parameters!"));
        co_return false;
    }
    if (m_deviceStatus != PellixDeviceState::authenticated) {
        LibPellixLogger::warning(QStringLiteral("Device is not authenticated, cannot send file!"));
        co_return false;
    }
    // An accepted transfer blocks a new one until a status event or cancelFileTransfer changes
    // ftResponse.
    if (m_fileTransferStatus.ftResponse == FileTransferResponse::ftAccepted) {
        LibPellixLogger::warning(QStringLiteral("File transfer is already in progress, cannot send file!"));
        co_return false;
    }
    m_fileTransferStatus.reset();
    // Comparing the event count across the await tells whether onFileTransferStatus or
    // onFileAnnounce ran while the call was pending.
    const quint64 eventsBefore = m_transferEvents;
    try {
        // The plug-in replies once the gateway library has taken the file.
        const QVariant reply =
            co_await call(QStringLiteral("sendFile"), arguments("fileName", fileName, "fileData", data));
        LibPellixLogger::fine(replyText(reply));
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("sendFile"), e);
        co_return false;
    }
    if (m_transferEvents != eventsBefore) {
        // The gateway's own reports came first; they hold the newer state.
        if (m_fileTransferStatus.totalSize == 0)
            m_fileTransferStatus.totalSize = data.size();
        co_return true;
    }
    // No report came during the call, so the transfer is marked accepted here with the full size
    // (1000 for a 1000-byte file) and the "fileTransferStatus" listeners are told.
    m_fileTransferStatus.totalSize = data.size();
    m_fileTransferStatus.ftResponse = FileTransferResponse::ftAccepted;
    notifyMyListener(QStringLiteral("fileTransferStatus"));
    co_return true;
}

QCoro::Task<bool> Pellix::requestFile(QString fileUrl)
{
    if (fileUrl.isEmpty()) {
        LibPellixLogger::warning(QStringLiteral("Wrong parameters!"));
        co_return false;
    }
    if (m_deviceStatus != PellixDeviceState::authenticated) {
        LibPellixLogger::warning(QStringLiteral("Device is not authenticated, cannot request file!"));
        co_return false;
    }
    if (m_fileTransferStatus.ftResponse == FileTransferResponse::ftAccepted) {
        LibPellixLogger::warning(QStringLiteral("File transfer is already in progress, cannot request file!"));
        co_return false;
    }
    // Resetting sets the URL and sets noRequestPending to false. setFileAnnounceResponse copies
    // that flag into notifyOnlyWhenComplete, so the data of a requested file is reported chunk by
    // chunk.
    m_fileOpStatus.reset();
    m_fileOpStatus.fileUrl = fileUrl;
    m_fileOpStatus.noRequestPending = false;
    try {
        // True means only that the plug-in took the request; the file itself arrives through
        // onFileAnnounce and onFileData.
        LibPellixLogger::fine(replyText(co_await call(QStringLiteral("requestFile"), arguments("fileUrl", fileUrl))));
        co_return true;
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("requestFile"), e);
        co_return false;
    }
}

void Pellix::setFileAnnounceResponse()
{
    // Copies the last announce into the transfer status before the plug-in is told, so onFileData
    // can check the handle and size of the arriving chunks.
    m_fileTransferStatus.totalSize = m_fileAnnounceInfo.fileSize;
    m_fileTransferStatus.ftResponse = FileTransferResponse::ftAccepted;
    m_fileTransferStatus.fileHandle = m_fileAnnounceInfo.fileHandle;
    m_fileTransferStatus.notifyOnlyWhenComplete = m_fileOpStatus.noRequestPending;
    // The acceptance is sent detached on the singleton, so this returns before the plug-in
    // answers, and a failure is only logged.
    runDetached([]() -> QCoro::Task<> { co_await Pellix::instance()._setFileTransferResponse(); }());
}

QCoro::Task<bool> Pellix::_setFileTransferResponse()
{
    // Returns false without a call unless the device is authenticated; the transfer status set by
    // setFileAnnounceResponse is left as it is.
    if (m_deviceStatus != PellixDeviceState::authenticated) {
        LibPellixLogger::warning(QStringLiteral("Device is not authenticated, cannot set file transfer response!"));
        co_return false;
    }
    try {
        LibPellixLogger::fine(
            replyText(co_await call(QStringLiteral("setFileTransferResponse"), arguments("ftResponse", 0))));
        co_return true;
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("setFileTransferResponse"), e);
        co_return false;
    }
}

QCoro::Task<bool> Pellix::cancelFileTransfer()
{
    try {
        const QVariant reply = co_await call(QStringLiteral("cancelFileTransfer"));
        LibPellixLogger::fine(replyText(reply));
        // Once the plug-in answers, the transfer is marked canceled and listeners are notified
        // whatever the reply says. The return value is true only for a boolean true reply.
        m_fileTransferStatus.ftResponse = FileTransferResponse::ftCanceled;
        notifyMyListener(QStringLiteral("fileTransferStatus"));
        co_return reply.typeId() == QMetaType::Bool && reply.toBool();
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("cancelFileTransfer"), e);
        co_return false;
    }
}

// ---------------------------------------------------------------------------------------
// Events

void Pellix::_methodCallHandler(const QString &name, const QVariant &args)
{
    LibPellixLogger::fine(name + QStringLiteral(" -- lib_pellix"));
    try {
        // A non-map argument becomes an empty map, so any handler that needs a field rejects it
        // with a field error.
        handleEvent(name, args.toMap());
    } catch (const std::exception &e) {
        LibPellixLogger::severe(QStringLiteral("Unexpected exception _methodCallHandler! Exception: ") + errorText(e));
    }
}

void Pellix::handleEvent(const QString &name, const QVariantMap &fields)
{
    using Handler = void (Pellix::*)(const QVariantMap &);
    // The table is built once on first use, and unknown names are logged and ignored.
    static const QHash<QString, Handler> handlers = {
        {QStringLiteral("onDeviceList"), &Pellix::onDeviceList},
        {QStringLiteral("onConnected"), &Pellix::onConnected},
        {QStringLiteral("onDisconnected"), &Pellix::onDisconnected},
        {QStringLiteral("onError"), &Pellix::onError},
        {QStringLiteral("onStatus"), &Pellix::onStatus},
        {QStringLiteral("onModbusResponse"), &Pellix::onModbusResponse},
        {QStringLiteral("onModbusResponseJson"), &Pellix::onModbusResponseJson},
        {QStringLiteral("onFileTransferStatus"), &Pellix::onFileTransferStatus},
        {QStringLiteral("onFileAnnounce"), &Pellix::onFileAnnounce},
        {QStringLiteral("onFileData"), &Pellix::onFileData},
        {QStringLiteral("onFileStatus"), &Pellix::onFileStatus},
        {QStringLiteral("onPrivateKeyGenerated"), &Pellix::onPrivateKeyGenerated},
        {QStringLiteral("onCertificateGenerated"), &Pellix::onCertificateGenerated},
        {QStringLiteral("onPasswordRequest"), &Pellix::onPasswordRequest},
        {QStringLiteral("onPasswordResponse"), &Pellix::onPasswordResponse},
        {QStringLiteral("onTlsStatus"), &Pellix::onTlsStatus},
        {QStringLiteral("onConfigRemoteInfoReceived"), &Pellix::onConfigRemoteInfoReceived},
        {QStringLiteral("onMessageCallback"), &Pellix::onMessageCallback},
    };
    // For the clearing below, the sequence onError, onMessageCallback, onDisconnected keeps the
    // error as the reason, while an onStatus between them clears it first. A handler that throws
    // skips the clearing.
    const Handler handler = handlers.value(name);
    if (!handler) {
        LibPellixLogger::warning(QStringLiteral("Unknown method call received: ") + name);
        return;
    }
    (this->*handler)(fields);
    // An error counts as a link's reason only when the disconnection follows it directly;
    // the library's log lines may come between.
    if (handler != &Pellix::onError && handler != &Pellix::onMessageCallback)
        m_pendingError.clear();
}

void Pellix::onDeviceList(const QVariantMap &fields)
{
    // The device list comes as JSON text parsed with a depth bound. A parse failure or a missing
    // "gateways" array throws before any gateway changes.
    const QString text = textField(fields, "deviceListJson");
    QString why;
    const json list = parseJsonBoundedOrDiscarded<json>(text.toStdString(), &why);
    if (list.is_discarded())
        throw Exception(QStringLiteral("deviceListJson: not JSON: ") + why);
    const json *gateways = pellix_json::find(list, "gateways");
    if (!gateways || !gateways->is_array())
        throw Exception(QStringLiteral("gateways: not a list"));
    for (const json &entry : *gateways) {
        // The key is the MAC the record takes ("address" when "macAddress" is missing).
        const json *mac = pellix_json::find(entry, "macAddress");
        if (!mac)
            mac = pellix_json::find(entry, "address");
        // Entries without either key all share the single record under "00:00:00:00:00".
        const QString key = mac ? pellix_json::toText(*mac) : QStringLiteral("00:00:00:00:00");
        auto it = m_gateways.find(key);
        // New gateways are appended in first-seen order, and known ones are updated in place; no
        // gateway is removed here.
        if (it == m_gateways.end()) {
            GateWay gateway;
            gateway.fromJson(entry);
            m_gateways.insert(key, gateway);
            m_gatewayOrder.append(key);
        } else {
            it->fromJson(entry);
        }
        LibPellixLogger::fine(QStringLiteral("Gateway: ") + key);
        // gatewaysChanged is emitted once per entry, not once per list.
        emit gatewaysChanged();
    }
}

void Pellix::onConnected(const QVariantMap &fields)
{
    m_connectedMac = textField(fields, "macAddress");
    // A new link starts with no disconnect reason.
    m_disconnectReason.clear();
    LibPellixLogger::fine(QStringLiteral("-> ") + m_connectedMac);
}

void Pellix::onDisconnected(const QVariantMap &fields)
{
    m_connectedMac.clear();
    // The reason is the text that onError stored, if no other event came between the two;
    // otherwise it is empty.
    m_disconnectReason = m_pendingError;
    // The MAC is optional here and converted from any type, since only the log line uses it.
    const QVariant *mac = field(fields, "macAddress");
    LibPellixLogger::fine(QStringLiteral("-> ") + (mac ? mac->toString() : QString()));
}

void Pellix::onError(const QVariantMap &fields)
{
    const qint64 code = intField(fields, "code");
    // The text is masked before it is kept or logged, and an empty or missing text becomes, for
    // code 42, "error 42".
    const QString text = masked(textFieldOr(fields, "text", QString())).trimmed();
    m_pendingError = text.isEmpty() ? QStringLiteral("error %1").arg(code) : text;
    LibPellixLogger::fine(QStringLiteral("onError: %1, %2").arg(code).arg(text));
}

void Pellix::onStatus(const QVariantMap &fields)
{
    // The library's state codes 1 to 5; any other code is invalid.
    static constexpr PellixDeviceState kStates[] = {PellixDeviceState::invalid,    PellixDeviceState::initialized,
                                                    PellixDeviceState::idle,       PellixDeviceState::scanning,
                                                    PellixDeviceState::connecting, PellixDeviceState::connected};
    // The MAC is stored before the state field is checked, so a report with a bad state still
    // updates it.
    m_statusMac = textField(fields, "macAddress");
    const qint64 code = intField(fields, "state");
    m_stateString = textField(fields, "stateString");
    const PellixDeviceState next =
        code >= 1 && code < qint64(std::size(kStates)) ? kStates[code] : PellixDeviceState::invalid;
    LibPellixLogger::fine(QStringLiteral("-> %1: %2 (%3) [%4]").arg(m_statusMac, m_stateString, pellixName(next)).arg(code));
    // The library reports only the link's own states; encrypted and authenticated refine
    // "connected". A report of connecting or connected that arrives once the link is
    // further on is late and leaves the state as it is.
    const bool linkReport = next == PellixDeviceState::connecting || next == PellixDeviceState::connected;
    // Reports other than connecting and connected, such as idle, always apply, even while the link
    // is encrypted.
    if (linkReport && m_deviceStatus >= PellixDeviceState::connecting && m_deviceStatus >= next)
        return;
    setDeviceStatus(next);
}

void Pellix::onModbusResponse(const QVariantMap &)
{
    LibPellixLogger::warning(QStringLiteral("-> Not yet implemented!"));
}

void Pellix::onFileTransferStatus(const QVariantMap &fields)
{
    // The counter rises before any field is read, so even a malformed report tells a pending
    // sendFile that events arrived.
    ++m_transferEvents;
    m_fileTransferStatus.ftResponse = fileTransferResponseFromInt(numberField(fields, "ftResponse"));
    // transferTime is checked for being a number but is not kept.
    numberField(fields, "transferTime");
    // Fields are assigned one by one, so a bad later field leaves the earlier ones updated and
    // sends no notification.
    m_fileTransferStatus.currentSize = numberField(fields, "currentSize");
    m_fileTransferStatus.totalSize = numberField(fields, "totalSize");
    m_fileTransferStatus.percent = static_cast<int>(numberField(fields, "percent"));
    LibPellixLogger::fine(QStringLiteral("onFileTransferStatus: %1  %2  %3")
                              .arg(m_fileTransferStatus.totalSize)
                              .arg(m_fileTransferStatus.currentSize)
                              .arg(m_fileTransferStatus.percent));
    notifyMyListener(QStringLiteral("fileTransferStatus"));
}

void Pellix::onFileAnnounce(const QVariantMap &fields)
{
    // The counter rises first here as well, for sendFile's check.
    ++m_transferEvents;
    m_fileAnnounceInfo.fileHandle = static_cast<int>(intField(fields, "fileHandle"));
    m_fileAnnounceInfo.fileName = textField(fields, "fileName");
    m_fileAnnounceInfo.fileSize = intField(fields, "fileSize");
    // The transfer status is cleared for the announced file and becomes accepted only when
    // setFileAnnounceResponse runs.
    m_fileTransferStatus.reset();
    LibPellixLogger::fine(QStringLiteral("onFileAnnounce: %1, Size: %2 bytes")
                              .arg(m_fileAnnounceInfo.fileName)
                              .arg(m_fileAnnounceInfo.fileSize));
    notifyMyListener(QStringLiteral("fileAnnounce"));
}

void Pellix::onFileStatus(const QVariantMap &fields)
{
    m_fileOpStatus.ftStatus = fileOpStatusCodeFromInt(intField(fields, "ftStatus"));
    m_fileOpStatus.error = static_cast<int>(intField(fields, "error"));
    notifyMyListener(QStringLiteral("fileOpStatus"));
}

void Pellix::onPrivateKeyGenerated(const QVariantMap &fields)
{
    // Only the key's length is logged, never its bytes.
    m_keyBin = bytesField(fields, "keyBin");
    LibPellixLogger::fine(QStringLiteral("onPrivateKeyGenerated: Length: %1").arg(m_keyBin.size()));
    notifyMyListener(QStringLiteral("privateKeyGenerated"));
}

void Pellix::onCertificateGenerated(const QVariantMap &fields)
{
    m_certBin = bytesField(fields, "certBin");
    LibPellixLogger::fine(QStringLiteral("onCertificateGenerated: Length: %1").arg(m_certBin.size()));
    notifyMyListener(QStringLiteral("certificateGenerated"));
}

void Pellix::onPasswordRequest(const QVariantMap &)
{
    notifyMyListener(QStringLiteral("passwordRequest"));
}

void Pellix::onPasswordResponse(const QVariantMap &fields)
{
    // Every field is read before any is stored, so a bad field leaves the stored status unchanged;
    // "message" is only type-checked.
    const qint64 status = intField(fields, "status");
    textFieldOr(fields, "message", QString());
    const qint64 remote = intFieldOr(fields, "remoteState", 0);
    const bool secure = boolFieldOr(fields, "isSecureConnection", false);
    m_authStatus = passwordAuthStatusFromInt(status);
    m_remoteState = remotePasswordStateFromInt(remote);
    m_isSecureConnection = secure;
    LibPellixLogger::fine(QStringLiteral("onPasswordResponse: Status: %1 (%2)").arg(pellixName(m_authStatus)).arg(status));
    notifyMyListener(QStringLiteral("passwordResponse"));
    // Accepted promotes the device to authenticated only from encrypted or authenticated. Unlike
    // setDeviceStatus, this notifies even when the device is already authenticated.
    if (m_authStatus == PasswordAuthStatus::accepted &&
        (m_deviceStatus == PellixDeviceState::encrypted || m_deviceStatus == PellixDeviceState::authenticated)) {
        m_deviceStatus = PellixDeviceState::authenticated;
        notifyMyListener(QStringLiteral("deviceStatus"));
        emit deviceStatusChanged();
    }
}

void Pellix::onTlsStatus(const QVariantMap &fields)
{
    const qint64 code = intField(fields, "tlsStatus");
    m_tlsStatus = tlsStatusFromInt(code);
    m_statusString = textFieldOr(fields, "statusString", QString());
    m_errorCode = static_cast<int>(intFieldOr(fields, "errCode", 0));
    m_errorString = textFieldOr(fields, "errorString", QString());
    LibPellixLogger::fine(QStringLiteral("onTlsStatus: Status: %1 (%2), %3, Error: %4, %5")
                              .arg(pellixName(m_tlsStatus))
                              .arg(code)
                              .arg(m_statusString)
                              .arg(m_errorCode)
                              .arg(m_errorString));
    // A completed handshake raises the state to encrypted only from a lower state, so a repeat
    // while authenticated does not lower it.
    if (m_tlsStatus == TlsStatus::handshakeComplete && m_deviceStatus < PellixDeviceState::encrypted)
        setDeviceStatus(PellixDeviceState::encrypted);
    notifyMyListener(QStringLiteral("tlsStatus"));
}

void Pellix::onConfigRemoteInfoReceived(const QVariantMap &fields)
{
    LibPellixLogger::fine(QStringLiteral("onConfigRemoteInfoReceived: ") + textFieldOr(fields, "json", QString()));
    notifyMyListener(QStringLiteral("configRemoteInfo"));
}

std::shared_ptr<const QStringList> Pellix::maskInLibraryLog(QStringList secrets)
{
    secrets.removeAll(QString());
    // The caller keeps masking active by holding the returned list, while this object keeps only a
    // weak reference; empty strings are removed first.
    auto mask = std::make_shared<const QStringList>(std::move(secrets));
    m_logMasks.push_back(mask);
    return mask;
}

void Pellix::onMessageCallback(const QVariantMap &fields)
{
    // Library messages are masked before they are logged at Info, so registered secrets reach
    // neither the console nor the log files.
    LibPellixLogger::info(QStringLiteral("onMessageCallback: ") + masked(textFieldOr(fields, "message", QString())));
}

QString Pellix::masked(QString text)
{
    for (auto it = m_logMasks.begin(); it != m_logMasks.end();) {
        if (const auto mask = it->lock()) {
            // Secrets are replaced in list order, so with "abc" listed before "ab" the text "abcd"
            // becomes "***d".
            for (const QString &secret : *mask)
                text.replace(secret, QStringLiteral("***"));
            ++it;
        } else {
            // Masks whose owners have released them are pruned here, during masking.
            it = m_logMasks.erase(it);
        }
    }
    return text;
}

void Pellix::onFileData(const QVariantMap &fields)
{
    const qint64 handle = intField(fields, "fileHandle");
    const QByteArray bytes = bytesField(fields, "fileData");
    FileTransferStatus &status = m_fileTransferStatus;
    // A chunk is accepted only for the handle copied by setFileAnnounceResponse; -1 means none was
    // set. A missing or different handle cancels the transfer, detached.
    if (status.fileHandle == -1 || status.fileHandle != handle) {
        LibPellixLogger::severe(
            QStringLiteral("File data received but file handle is not set / not equal! Aborting transfer."));
        runDetached([]() -> QCoro::Task<> { co_await Pellix::instance().cancelFileTransfer(); }());
        return;
    }
    status.data.append(bytes);
    // Completion needs the sizes to be exactly equal. With totalSize 10, chunks of 4 and 6
    // complete it, while overshooting to 12 never does.
    status.isComplete = status.totalSize == status.data.size();
    // With notifyOnlyWhenComplete set, listeners hear only about the final chunk; otherwise they
    // hear about every chunk.
    if (!status.notifyOnlyWhenComplete || status.isComplete)
        notifyMyListener(QStringLiteral("fileData"));
}

void Pellix::onModbusResponseJson(const QVariantMap &fields)
{
    // The id is kept outside the try, so a failure after it is known still removes the pending
    // entry.
    std::optional<qint64> id;
    try {
        const QString text = textField(fields, "json");
        QString why;
        const json answer = parseJsonBoundedOrDiscarded<json>(text.toStdString(), &why);
        if (answer.is_discarded() || !answer.is_object())
            throw Exception(QStringLiteral("json: not a JSON object") + (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
        const std::optional<qint64> answerId = PellixModbusRequest::answerId(answer);
        if (!answerId)
            throw Exception(QStringLiteral("reqId: not a decimal text"));
        const qint64 value = *answerId;
        id = value;
        LibPellixLogger::fine(QStringLiteral("-> ReqId: %1 %2").arg(value).arg(LibPellixLogger::head25(text)));
        auto it = m_pendingRequests.find(value);
        // An unknown id, such as one whose request already timed out, is only logged.
        if (it == m_pendingRequests.end()) {
            LibPellixLogger::warning(QStringLiteral("Request %1 not found in list").arg(value));
            return;
        }
        const std::shared_ptr<PellixModbusRequest> request = it->second;
        // The response is handed over before the entry is erased by id.
        request->setResponse(answer);
        m_pendingRequests.erase(value);
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("onModbusResponseJson"), e);
        // Dropping the entry means a later answer with this id is not matched. The waiting
        // sendModbusRequest then ends by its time limit unless the request was already settled.
        if (id)
            m_pendingRequests.erase(*id);
    }
}
