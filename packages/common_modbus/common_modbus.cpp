/*
 * Implements a Modbus sensor interface over TCP or serial RTU. init builds a client from the
 * connection params, loadModbusConfig reads the register map through AssetBundle, and connect
 * opens the link. Depending on the setup, connect may also power-cycle and switch a service
 * adapter through RTS and a vendor request, then read the sensor's word order and write it back
 * into the shared params. A client must be set by init, setModbusClient or takeClientFrom before
 * connect or any request, otherwise requireClient throws StateError. Requests sent through
 * _sendWithTimeoutTracking feed a time-out tracker that IsTimeoutDetected checks against an
 * injectable clock. connectError reports why a connect failed, or else the client's own error.
 */
#include "common_modbus/common_modbus.h"

#include "common_modbus/modbus_settings.h"
#include "modbus_client/modbus_client_rtu.h"
#include "modbus_client/modbus_client_tcp.h"
#include "modbus_client/modbus_pdu.h"
#include "modbus_client/pty_serial_port.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_utils/json_depth.h"
#include "sensor_config/asset_bundle.h"
#include "sensor_config/json_read.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <map>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// The two word-order values connect accepts from the sensor. Any other value makes connect throw
// UnsupportedError, which it then catches and logs.
constexpr qint64 wordOrderAbcd = 0xABCD;
constexpr qint64 wordOrderCdab = 0xCDAB;
constexpr int serviceAdapterRetries = 10;
constexpr int probeAttempts = 10;
// A run of time-outs counts as a lost link once it lasts longer than this.
constexpr microseconds timeoutRunLimit{2'000'000};

// Process-wide and empty by default. Once setSerialPortFactory installs a factory, it replaces the
// built-in port choice for every RTU client created afterwards.
CommonModbus::SerialPortFactory &serialPortFactory()
{
    static CommonModbus::SerialPortFactory factory;
    return factory;
}

// Order of choice: an installed factory, then a pseudo-terminal port, then a real serial port
// without flow control.
std::shared_ptr<ModbusSerialPort> makeSerialPort(const ModbusRTUParams &params)
{
    if (const auto &factory = serialPortFactory())
        return factory(params);
    // A pseudo-terminal (a socat bridge to a simulated sensor, a network serial
    // adapter's local end) is opened as a plain terminal: libserialport refuses it.
    if (isPseudoTerminal(params.portName))
        return std::make_shared<PtySerialPort>(params.portName, params.baudRate, params.dataBits, params.stopBits,
                                               params.parity);
    return std::make_shared<CommonModbusSerialPort>(params.portName, params.baudRate, params.dataBits,
                                                    params.stopBits, params.parity, SerialFlowControl::none);
}

bool isTcp(const std::shared_ptr<ModbusClient> &client)
{
    return dynamic_cast<const ModbusClientTcp *>(client.get()) != nullptr;
}

ModbusClientRtu *asRtu(const std::shared_ptr<ModbusClient> &client)
{
    return dynamic_cast<ModbusClientRtu *>(client.get());
}

// The service adapter counts as switched when it accepted the request or does
// not know the function (an adapter without the vendor function, or no adapter).
bool adapterReady(ModbusResponseCode code)
{
    return code == ModbusResponseCode::requestSucceed || code == ModbusResponseCode::illegalFunction
           || code == ModbusResponseCode::requestRxWrongFunctionCode;
}

} // namespace

// A useServiceAdapter of nullopt is treated as false by connect.
CommonModbus::CommonModbus(QString modbusConfigPath, ConnectionParamsPtr params, std::optional<bool> useServiceAdapter)
    : m_modbusConfigPath(std::move(modbusConfigPath))
    , m_params(std::move(params))
    , m_useServiceAdapter(useServiceAdapter)
{
}

CommonModbus::~CommonModbus() = default;

// Only valid while the object is owned by a shared_ptr, because shared_from_this throws otherwise.
// Coroutines keep the result in `keep` so the object outlives each suspension.
std::shared_ptr<CommonModbus> CommonModbus::self()
{
    return std::static_pointer_cast<CommonModbus>(shared_from_this());
}

Logger &CommonModbus::logger()
{
    static Logger &log = Logger::get(QStringLiteral("CommonModbus"));
    return log;
}

void CommonModbus::initLogger()
{
    logger().setLevel(LogLevel::All);
    ModbusClient::logger().setLevel(LogLevel::All);
}

void CommonModbus::setSerialPortFactory(SerialPortFactory factory)
{
    serialPortFactory() = std::move(factory);
}

void CommonModbus::setClock(SteadyNow now)
{
    m_clock = std::move(now);
}

steady_clock::time_point CommonModbus::now() const
{
    // Uses the injected clock when setClock installed one, so tests can move time across the 2 s
    // time-out limit without waiting.
    return m_clock ? m_clock() : steady_clock::now();
}

// --- client ----------------------------------------------------------------------

std::shared_ptr<ModbusClient> CommonModbus::initModbusClient(const ConnectionParamsPtr &params)
{
    if (const auto *tcp = dynamic_cast<const ModbusTCPParams *>(params.get())) {
        // The range is checked before narrowing to quint16. Port 70000 would otherwise wrap to
        // 4464.
        if (tcp->port < 0 || tcp->port > 0xFFFF)
            throw Exception(QStringLiteral("Invalid TCP port: %1").arg(tcp->port));
        return ModbusClientTcp::create(tcp->host, static_cast<quint16>(tcp->port), ModbusClientTcp::defaultConnectTimeout,
                                       ModbusClient::defaultResponseTimeout);
    }
    if (const auto *rtu = dynamic_cast<const ModbusRTUParams *>(params.get()))
        return ModbusClientRtu::create(makeSerialPort(*rtu), ModbusClient::defaultResponseTimeout);
    throw Exception(QStringLiteral("Connection params not supported!"));
}

// Only builds the client. It neither loads the register map nor opens the link.
QCoro::Task<> CommonModbus::init()
{
    std::shared_ptr<ModbusClient> client = initModbusClient(m_params);
    if (!isTcp(client) && !asRtu(client))
        throw Exception(QStringLiteral("Unsupported Client Type"));
    m_client = std::move(client);
    co_return;
}

QCoro::Task<> CommonModbus::setModbusClient(std::shared_ptr<ModbusClient> client)
{
    if (!isTcp(client) && !asRtu(client))
        throw Exception(QStringLiteral("Unsupported Client Type"));
    m_client = std::move(client);
    co_return;
}

// The register map is loaded only when a path was given. A path that fails to load throws, and the
// client has already been set by then.
QCoro::Task<> CommonModbus::initWithExistingClient(std::shared_ptr<ModbusClient> client)
{
    const auto keep = self();
    co_await setModbusClient(std::move(client));
    if (!m_modbusConfigPath.isEmpty() && !co_await loadModbusConfig())
        throw Exception(QStringLiteral("ModbusConfig can not be loaded!"));
}

// Shares the previous interface's client object rather than opening a new link. It returns false
// when previous is not a CommonModbus (or a subclass) or has no client.
QCoro::Task<bool> CommonModbus::takeClientFrom(std::shared_ptr<SensorInterface> previous)
{
    const auto keep = self();
    const auto *plain = dynamic_cast<const CommonModbus *>(previous.get());
    if (!plain || !plain->m_client)
        co_return false;
    co_await initWithExistingClient(plain->m_client);
    co_return true;
}

std::shared_ptr<ModbusClient> CommonModbus::requireClient() const
{
    if (!m_client)
        throw StateError(QStringLiteral("ModbusClient is not initialized"));
    return m_client;
}

quint8 CommonModbus::unitId() const
{
    if (!m_params)
        throw StateError(QStringLiteral("Connection parameters are missing"));
    const int id = m_params->modbusId();
    // Rejects ids outside one byte instead of truncating them: 300 throws rather than becoming 44.
    if (id < 0 || id > 255)
        throw Exception(QStringLiteral("Invalid Modbus unit id: %1").arg(id));
    return static_cast<quint8>(id);
}

WordOrder CommonModbus::wordOrder() const
{
    if (!m_params)
        throw StateError(QStringLiteral("Connection parameters are missing"));
    return m_params->endian();
}

// Writes into the params object that m_params points to, so every holder of the same params sees
// the new order.
void CommonModbus::setEndian(WordOrder order)
{
    if (auto *rtu = dynamic_cast<ModbusRTUParams *>(m_params.get()))
        rtu->wordOrder = order;
    else if (auto *tcp = dynamic_cast<ModbusTCPParams *>(m_params.get()))
        tcp->wordOrder = order;
    else if (auto *gateway = dynamic_cast<BluetoothParams *>(m_params.get()))
        gateway->wordOrder = order;
    else
        throw UnimplementedError(QStringLiteral("This connection type does not support 'endian'."));
}

std::shared_ptr<ModbusLineLock> CommonModbus::fileTransactionLock() const
{
    // One lock per client object. Two interfaces sharing a client through takeClientFrom therefore
    // get the same lock.
    const std::shared_ptr<ModbusClient> client = requireClient();
    // Only the UI thread sends Modbus requests, so the table needs no mutex.
    // Entries of clients that have gone are dropped on the way.
    static std::map<std::weak_ptr<ModbusClient>, std::shared_ptr<ModbusLineLock>,
                    std::owner_less<std::weak_ptr<ModbusClient>>>
        locks;
    // Erases keys whose client is gone before the lookup, so the static map does not grow with
    // every dropped client.
    for (auto it = locks.begin(); it != locks.end();)
        it = it->first.expired() ? locks.erase(it) : std::next(it);
    std::shared_ptr<ModbusLineLock> &lock = locks[client];
    if (!lock)
        lock = std::make_shared<ModbusLineLock>();
    return lock;
}

// --- register map ------------------------------------------------------------------

QCoro::Task<bool> CommonModbus::loadModbusConfig()
{
    // With no path it returns false without logging. Load or parse errors are logged at severe
    // level, and false is returned.
    if (m_modbusConfigPath.isEmpty())
        co_return false;
    try {
        const QByteArray bytes = AssetBundle::loadBytes(m_modbusConfigPath);
        const Json json = parseJsonBounded<Json>(bytes.constBegin(), bytes.constEnd());
        // emplace replaces any map loaded earlier.
        m_registerMap.emplace(ModbusConfig::fromJson(json));
        co_return true;
    } catch (const std::exception &e) {
        logger().severe(QStringLiteral("Modbus configuration can not be loaded from %1").arg(m_modbusConfigPath),
                        errorText(e));
    }
    co_return false;
}

// --- send path and time-out tracking -----------------------------------------------------

QCoro::Task<ModbusResponseCode> CommonModbus::_sendWithTimeoutTracking(ModbusRequest request)
{
    const auto keep = self();
    const std::shared_ptr<ModbusClient> client = requireClient();
    const ModbusResponseCode code = co_await client->send(std::move(request));
    _updateTimeoutState(code);
    co_return code;
}

// A time-out starts a run, and only the first time-out sets its start time. A success ends the
// run. Any other code, such as illegalFunction, leaves the state as it was. For example, time-outs
// at 0 s and 1.5 s, then a check at 2.1 s, report a lost link; a success at 1.8 s would have reset
// it.
void CommonModbus::_updateTimeoutState(ModbusResponseCode code)
{
    if (code == ModbusResponseCode::requestTimeout) {
        m_isTimeout = true;
        if (!m_firstTimeoutTime)
            m_firstTimeoutTime = now();
    } else if (code == ModbusResponseCode::requestSucceed) {
        m_isTimeout = false;
        m_firstTimeoutTime.reset();
    }
}

bool CommonModbus::IsTimeoutDetected() const
{
    // Reports a lost link only while a time-out run is open and has lasted strictly longer than
    // timeoutRunLimit.
    if (!m_isTimeout || !m_firstTimeoutTime)
        return false;
    return duration_cast<microseconds>(now() - *m_firstTimeoutTime) > timeoutRunLimit;
}

// --- connection ------------------------------------------------------------------------

QCoro::Task<bool> CommonModbus::connect(bool assumeAbcd)
{
    const auto keep = self();
    // Clears the forced flag and the last reason, so a previous attempt leaves nothing behind.
    m_isWordOrderForced = false;
    m_connectError.clear();
    // A local copy keeps the client alive across the awaits, even if m_client is replaced
    // meanwhile.
    const std::shared_ptr<ModbusClient> client = m_client;
    if (!client) {
        logger().severe(QStringLiteral("ModbusClient is not initialized"));
        co_return false;
    }

    bool connected = false;
    bool connectDone = false;
    try {
        if (client->isConnected()) {
            logger().info(QStringLiteral("ModbusClient is connected. Disconnect..."));
            // Waited for: a serial port must be closed before it is opened again.
            co_await client->disconnect();
        }
        logger().info(QStringLiteral("ModbusClient: Connect..."));
        // A false result keeps the client's reason but does not stop the sequence: the word-order
        // read below still runs.
        connected = co_await client->connect();
        connectDone = true;
        if (!connected)
            m_connectError = client->connectError();
        // Waits one second after connecting before the first request.
        co_await delay(1s);

        std::optional<qint64> order;
        // The adapter path is taken only for RTU clients with useServiceAdapter set. On that path
        // a missing word-order answer falls back to ABCD. On the direct paths a missing answer
        // fails the connect.
        if (m_useServiceAdapter.value_or(false) && asRtu(client)) {
            if (!co_await runServiceAdapterSequence()) {
                m_connectError = QStringLiteral("The service adapter did not get ready.");
                co_return false;
            }
            if (assumeAbcd) {
                logger().info(QStringLiteral("Force wordorder to 0xABCD"));
                order = wordOrderAbcd;
            } else {
                logger().info(QStringLiteral("Read wordorder from sensor..."));
                order = co_await getU16(2499);
                if (!order)
                    order = wordOrderAbcd;
            }
        } else {
            logger().info(QStringLiteral("ModbusClient: getWordOrder..."));
            if (assumeAbcd) {
                logger().info(QStringLiteral("Force wordorder to 0xABCD"));
                order = wordOrderAbcd;
            } else if (asRtu(client)) {
                order = co_await getWordOrder();
            } else if (isTcp(client)) {
                order = co_await getWordOrderTCP();
            } else {
                throw UnimplementedError(QStringLiteral("Unsupported type of modbus client"));
            }
        }

        if (!order) {
            logger().severe(QStringLiteral("WordOrder is null. Sensor cannot be connected!"));
            if (m_connectError.isEmpty())
                m_connectError = QStringLiteral("The sensor did not answer.");
            co_return false;
        }
        // Returns `connected`, not true, so a sensor that answers the word order still yields
        // false when client->connect reported failure.
        if (*order == wordOrderAbcd) {
            setEndian(WordOrder::ABCD);
            co_return connected;
        }
        if (*order == wordOrderCdab) {
            setEndian(WordOrder::CDAB);
            co_return connected;
        }
        throw UnsupportedError(QStringLiteral("Unsupported WordOrder: %1").arg(*order));
    } catch (const std::exception &e) {
        // Catches a thrown request error as well as an unsupported word order. Either way the
        // error is logged, and connect returns instead of propagating it.
        logger().severe(errorText(e));
        // A link that is up in spite of the error keeps no reason: a later loss of it is
        // named by the client.
        if (m_connectError.isEmpty() && !(connectDone && connected))
            m_connectError = errorText(e);
    }
    // false when the exception came before client->connect returned. Otherwise it is that call's
    // result.
    co_return connectDone ? connected : false;
}

QString CommonModbus::connectError() const
{
    // A connect that failed here, else what the client saw (also a link lost later).
    if (!m_connectError.isEmpty() || !m_client)
        return m_connectError;
    return m_client->connectError();
}

QCoro::Task<bool> CommonModbus::runServiceAdapterSequence()
{
    Logger &log = logger();
    log.info(QStringLiteral("Using Service Adapter: ..."));
    log.info(QStringLiteral("Power of: setRts(true)..."));
    if (!co_await setRts(true))
        log.warning(QStringLiteral("setRts(true) failed"));
    co_await delay(500ms);
    log.info(QStringLiteral("Power on: setRts(false)..."));
    if (!co_await setRts(false))
        log.warning(QStringLiteral("setRts(false) failed"));
    co_await delay(2s);
    log.info(QStringLiteral("setConnectionMode ..."));

    ModbusResponseCode code = co_await setConnectionMode();
    int retries = 0;
    // Up to 1 + serviceAdapterRetries sends, 500 ms apart. If every send times out, that is 11
    // sends.
    while (!adapterReady(code) && retries < serviceAdapterRetries) {
        ++retries;
        log.warning(QStringLiteral("setConnectionMode returned %1. Retry %2/%3 in 500 ms...")
                        .arg(modbusResponseCodeName(code))
                        .arg(retries)
                        .arg(serviceAdapterRetries));
        co_await delay(500ms);
        code = co_await setConnectionMode();
    }
    if (!adapterReady(code)) {
        log.warning(QStringLiteral("setConnectionMode failed after %1 retries (%2)").arg(retries).arg(modbusResponseCodeName(code)));
        co_return false;
    }

    // The sensor behind the adapter needs a moment after its power returns; the
    // probe waits for its first answer but does not decide the connection.
    for (int attempt = 1; attempt <= probeAttempts; ++attempt) {
        // The probe result is only logged. The method returns true even if all ten reads fail.
        const std::optional<double> value = co_await getFloat(1000);
        if (value) {
            log.info(QStringLiteral("getFloat(1000) succeeded with value %1 after %2 attempt(s)").arg(*value).arg(attempt));
            break;
        }
        if (attempt < probeAttempts) {
            log.warning(QStringLiteral("getFloat(1000) returned null. Retry %1/%2 in 500 ms...").arg(attempt).arg(probeAttempts));
            co_await delay(500ms);
        } else {
            log.warning(QStringLiteral("getFloat(1000) failed after %1 retries").arg(probeAttempts));
        }
    }
    co_return true;
}

QCoro::Task<ModbusResponseCode> CommonModbus::setConnectionMode()
{
    const auto keep = self();
    try {
        // Without a client, requireClient throws StateError. The generic handler turns that into
        // undefinedErrorCode, which adapterReady rejects, so the retry loop repeats.
        requireClient();
        // The adapter listens on unit 1 whatever the sensor's unit id.
        ModbusRequest request = ModbusRequest::custom(QStringLiteral("setConnectionMode"), 1,
                                                      ModbusPdu::vendorRequest(modbus_settings::serviceAdapterIdentification()));
        // Sent through time-out tracking, so adapter time-outs count towards the lost-link run.
        const ModbusResponseCode code = co_await _sendWithTimeoutTracking(request);
        if (code == ModbusResponseCode::illegalFunction || code == ModbusResponseCode::requestRxWrongFunctionCode)
            logger().info(QStringLiteral("setConnectionMode not supported by device (mode=1)"));
        else if (code == ModbusResponseCode::requestSucceed)
            logger().info(QStringLiteral("setConnectionMode succeeded (mode=1)"));
        else
            logger().warning(QStringLiteral("setConnectionMode failed (mode=1): %1").arg(modbusResponseCodeName(code)));
        co_return code;
    } catch (const UnimplementedError &) {
        logger().info(QStringLiteral("setConnectionMode not implemented for this client (mode=1)"));
        // Mapped to the wrong-function code so that adapterReady treats a client without the
        // vendor request as ready.
        co_return ModbusResponseCode::requestRxWrongFunctionCode;
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("setConnectionMode exception (mode=1): %1").arg(errorText(e)));
    }
    co_return ModbusResponseCode::undefinedErrorCode;
}

QCoro::Task<bool> CommonModbus::setRts(bool on)
{
    const std::shared_ptr<ModbusClient> client = requireClient();
    ModbusClientRtu *rtu = asRtu(client);
    if (!rtu)
        co_return false;
    // false unless the RTU port implements RtsSwitchable. TCP clients return false before reaching
    // this point.
    auto *port = dynamic_cast<RtsSwitchable *>(&rtu->serialPort());
    co_return port && port->setRts(on);
}

QCoro::Task<> CommonModbus::disconnect()
{
    const auto keep = self();
    const std::shared_ptr<ModbusClient> client = m_client;
    // Without a client there is no link to close.
    if (!client || !client->isConnected())
        co_return;
    // The forced order is undone while the link is still open, because resetting it is a register
    // write to the sensor.
    if (m_isWordOrderForced) {
        logger().info(QStringLiteral("Reset forced word order to default (0xABCD)..."));
        co_await forceWordOrder(false);
    }
    co_await client->disconnect();
}

QCoro::Task<bool> CommonModbus::isConnected()
{
    co_return m_client && m_client->isConnected();
}

// Writes 0xABCD or 0 to register 2122. The flag only tells disconnect whether to write 0 before
// closing.
QCoro::Task<> CommonModbus::forceWordOrder(bool force)
{
    const auto keep = self();
    if (force) {
        logger().info(QStringLiteral("Force WordOrder to 0xABCD"));
        co_await setU32(2122, 0xABCD);
        m_isWordOrderForced = true;
    } else {
        logger().info(QStringLiteral("Disable forced WordOrder"));
        co_await setU32(2122, 0);
        m_isWordOrderForced = false;
    }
}

QCoro::Task<std::optional<qint64>> CommonModbus::getWordOrder()
{
    co_return co_await getU16(2004);
}

QCoro::Task<std::optional<qint64>> CommonModbus::getWordOrderTCP()
{
    co_return co_await getU16(3226);
}

// Checks whether the TCP host accepts a plain socket connection, independently of the Modbus link.
// It returns false for RTU clients, missing TCP params, a bad port or a failed lookup.
QCoro::Task<bool> CommonModbus::getConnectionStatus()
{
    const auto keep = self();
    if (!m_client) {
        logger().severe(QStringLiteral("getConnectionStatus error: ModbusClient is not initialized"));
        co_return false;
    }
    const auto *tcp = dynamic_cast<const ModbusTCPParams *>(m_params.get());
    if (!isTcp(m_client) || !tcp)
        co_return false;
    const QString host = tcp->host;
    const int port = tcp->port;
    if (port < 0 || port > 0xFFFF)
        co_return false;

    QList<QHostAddress> addresses;
    QHostAddress literal;
    // A literal address skips DNS. Otherwise the blocking QHostInfo::fromName lookup runs on a
    // worker thread and is awaited, and only the first resolved address is tried.
    if (literal.setAddress(host)) {
        addresses.append(literal);
    } else {
        auto lookup = QtConcurrent::run([host] { return QHostInfo::fromName(host); });
        const QHostInfo info = co_await lookup;
        if (info.error() != QHostInfo::NoError) {
            logger().severe(QStringLiteral("getConnectionStatus error: %1").arg(info.errorString()));
            co_return false;
        }
        addresses = info.addresses();
    }
    if (addresses.isEmpty())
        co_return false;

    // Ends at the first of: connected, refused or failed, 2 s passed.
    QTcpSocket socket;
    QTimer limit;
    ModbusCompletion<bool> outcome;
    // The lambdas capture outcome by reference. That is valid because the socket, the timer and
    // outcome all live in the coroutine frame until after the await.
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&outcome] { outcome.complete(true); });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [&outcome] { outcome.complete(false); });
    QObject::connect(&limit, &QTimer::timeout, &limit, [&outcome] { outcome.complete(false); });
    limit.setSingleShot(true);
    limit.start(2s);
    socket.connectToHost(addresses.first(), static_cast<quint16>(port));
    const bool reached = co_await outcome;
    // The probe connection is dropped immediately, whatever the result.
    socket.abort();
    co_return reached;
}

ConnectionParamsPtr CommonModbus::copyConnectionParams(const ConnectionParamsPtr &params)
{
    // Builds a new params object of the same type. Bluetooth and TCP copies reset the unit id to
    // 1, while RTU keeps its unitId. Null or unknown params throw, naming the type.
    if (dynamic_cast<const SimParams *>(params.get()))
        return std::make_shared<SimParams>();
    if (const auto *gateway = dynamic_cast<const BluetoothParams *>(params.get()))
        return std::make_shared<BluetoothParams>(gateway->macAddress, 1, gateway->wordOrder);
    if (const auto *rtu = dynamic_cast<const ModbusRTUParams *>(params.get()))
        return std::make_shared<ModbusRTUParams>(rtu->unitId, rtu->wordOrder, rtu->portName, rtu->baudRate, rtu->parity,
                                                 rtu->stopBits, rtu->dataBits);
    if (const auto *tcp = dynamic_cast<const ModbusTCPParams *>(params.get()))
        return std::make_shared<ModbusTCPParams>(tcp->host, tcp->port, 1, tcp->wordOrder);
    throw Exception(QStringLiteral("Unsupported ConnectionParams type: %1")
                        .arg(params ? params->typeName() : QStringLiteral("null")));
}
