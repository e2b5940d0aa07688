/*
 * Runs the Connect page's connection procedure against the communication service.
 * connectWithLoading checks the MAC, syncs the COM port, saves the settings, shows the busy
 * dialog, stops the live-value worker and waits a second. connectToSensor then selects, connects,
 * identifies, checks and loads definitions, and returns a Failure or nothing. The frame turns a
 * Failure into the outcome, closes the link and shows the dialog. QPointer checks after the longer
 * awaits end a run once the procedure has been destroyed. The static helpers work without an
 * instance.
 */
#include "pages/connect/connection_procedure.h"

#include "pages/connect/connect_ui.h"
#include "pages/connect/serial_ports.h"

#include "models/set/settings_model.h"

#include "global_logger/global_logger.h"
#include "qr_com_service/communication_service.h"
#include "qr_sensor/com_service_manager.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "sensor_config/config_manager.h"
#include "sensor_config/project_defs.h"

#include <QHostAddress>
#include <QDeadlineTimer>
#include <QRegularExpression>

using namespace std::chrono_literals;

namespace {

void log(const QString &message)
{
    GlobalLogger::info(message);
}

// Name of the protocol for the error log in connectWithLoading; empty for a value outside the four
// cases.
QString protocolName(InterfaceProtoEnum protocol)
{
    switch (protocol) {
    case InterfaceProtoEnum::sim:
        return QStringLiteral("sim");
    case InterfaceProtoEnum::modbusTcp:
        return QStringLiteral("modbusTcp");
    case InterfaceProtoEnum::modbusRtu:
        return QStringLiteral("modbusRtu");
    case InterfaceProtoEnum::bluetooth:
        return QStringLiteral("bluetooth");
    }
    return {};
}

// A decimal integer as typed (blanks around it allowed); none otherwise.
std::optional<int> decimal(const QString &text)
{
    // Traced: " 502 " is trimmed to "502" and gives 502; "0x1F" or "5 0" fail the pattern;
    // "99999999999" passes the pattern, but toInt reports it out of int range, so the result is
    // none.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Dialog titles and texts shared by the frame and the procedure; notConnected is also the first
// line of every connectFailure text.
const QString warning = QStringLiteral("Warning");
const QString information = QStringLiteral("Information");
const QString errorTitle = QStringLiteral("Error");
const QString notConnected = QStringLiteral("Sensor can not be connected.");
const QString noSignature = QStringLiteral("Codesignature can not be read from sensor.");
const QString notSupported = QStringLiteral("Sensor not supported!");
const QString noInterface = QStringLiteral("Definition of interface can not be found!");

} // namespace

// The delay starts as the free delay() and the worker stop as a call on the given manager. The
// lambda holds `workers` by reference, so that manager must outlive the procedure unless
// setStopWorker replaces the call.
ConnectionProcedure::ConnectionProcedure(SettingsModel &settings, CommunicationService &service, QrSensor &sensor,
                                         ConnectUi &ui, ConfigManager &catalogue, ComServiceManager &workers,
                                         QObject *parent)
    : QObject(parent), m_settings(settings), m_service(service), m_sensor(sensor), m_ui(ui), m_catalogue(catalogue)
    , m_delay(&delay), m_stopWorker([&workers] { return workers.stopWorker(); })
{
}

ConnectionProcedure::~ConnectionProcedure() = default;

bool ConnectionProcedure::isValidMacAddress(const QString &text)
{
    // The separator captured after the first pair is reused through \1, so "AA:BB-CC:DD:EE:FF"
    // fails and "aa-bb-cc-dd-ee-ff" passes. "AABBCCDDEEFF" fails, and so does any text with
    // blanks, because nothing is trimmed.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{2}([:-])[0-9A-Fa-f]{2}(\\1[0-9A-Fa-f]{2}){4}$"));
    return pattern.match(text).hasMatch();
}

bool ConnectionProcedure::isMainUnitSignature(std::uint32_t signature)
{
    // Rotates by 16 bits, so 0x12345678 becomes 0x56781234 and a signature read with its two words
    // in the other order still matches.
    const std::uint32_t exchanged = (signature << 16) | (signature >> 16);
    for (DeviceTypeEnum type :
         {DeviceTypeEnum::MAIN_UNIT, DeviceTypeEnum::MAIN_UNIT_POE, DeviceTypeEnum::MAIN_UNIT_360_380_EX}) {
        // Compared as qint64, the type getCodeSignature returns; the unsigned signature widens
        // without a sign change.
        const qint64 mainUnit = SensorType::getCodeSignature(type);
        if (qint64(signature) == mainUnit || qint64(exchanged) == mainUnit)
            return true;
    }
    return false;
}

ProtocolType ConnectionProcedure::protocolTypeOf(InterfaceProtoEnum protocol)
{
    // Modbus TCP and Modbus RTU share one protocol type; only buildParams tells them apart.
    switch (protocol) {
    case InterfaceProtoEnum::sim:
        return ProtocolType::Sim;
    case InterfaceProtoEnum::bluetooth:
        return ProtocolType::Bluetooth;
    case InterfaceProtoEnum::modbusTcp:
    case InterfaceProtoEnum::modbusRtu:
        break;
    }
    return ProtocolType::Modbus;
}

// Invalid fields throw Exception rather than giving null. Called inside connectToSensor, the throw
// reaches the catch in connectWithLoading and becomes an Error dialog with this text.
ConnectionParamsPtr ConnectionProcedure::buildParams(const SettingsModel &settings, bool useServiceAdapter)
{
    switch (settings.protocol()) {
    case InterfaceProtoEnum::sim:
        return std::make_shared<SimParams>();
    case InterfaceProtoEnum::bluetooth:
        // Bluetooth takes the stored MAC with unit 1; the MAC format was already checked on the
        // page's field text before this point.
        return std::make_shared<BluetoothParams>(settings.macAddress(), 1, WordOrder::ABCD);
    case InterfaceProtoEnum::modbusTcp: {
        log(QStringLiteral("Creating ModbusTCPParams..."));
        // A host name is looked up when connecting; digits and dots must make an IPv4 address.
        static const QRegularExpression dotted(QStringLiteral("^[0-9.]+$"));
        const QString host = settings.ipAddress().trimmed();
        if (host.isEmpty()
            || (dotted.match(host).hasMatch() && QHostAddress(host).protocol() != QAbstractSocket::IPv4Protocol))
            throw Exception(QStringLiteral("\"%1\" is not a valid IP address.").arg(settings.ipAddress()));
        const std::optional<int> port = decimal(settings.port());
        // The port must be 1 to 65535: "0", "70000" and "" all throw.
        if (!port || *port < 1 || *port > 65535)
            throw Exception(QStringLiteral("Port \"%1\" is not a valid port number.").arg(settings.port()));
        auto params = std::make_shared<ModbusTCPParams>(settings.ipAddress(), *port, 1, WordOrder::ABCD);
        log(QStringLiteral("Parameters - IP: %1, Port: %2, Unit ID: 1, Endianness: %3")
                .arg(params->host)
                .arg(params->port)
                .arg(wordOrderName(params->wordOrder)));
        return params;
    }
    case InterfaceProtoEnum::modbusRtu: {
        log(QStringLiteral("Creating ModbusRTUParams..."));
        // With the service adapter, the stored unit id and line settings are not read at all.
        if (useServiceAdapter) {
            // The service adapter always talks 19200 8E1 to unit 1.
            log(QStringLiteral("Using Service Adapter for Modbus RTU. COM-Port: %1").arg(settings.comPortName()));
            auto params = std::make_shared<ModbusRTUParams>(1, WordOrder::ABCD, settings.comPortName(),
                                                            SerialBaudRate::b19200, SerialParity::even,
                                                            SerialStopBits::one, SerialDataBits::bits8);
            log(QStringLiteral("Parameters - COM-Port: %1, Baud: 19200, Parity: even, StopBits: 1, DataBits: 8, "
                               "Unit ID: 1, Endianness: %2")
                    .arg(params->portName, wordOrderName(params->wordOrder)));
            return params;
        }
        const std::optional<int> unitId = decimal(settings.unitId());
        // Unit ids 0 to 255 are accepted; "256", "-1" or "abc" throw with the text as typed.
        if (!unitId || *unitId < 0 || *unitId > 255)
            throw Exception(QStringLiteral("Unit ID \"%1\" is not a valid unit id (0 to 255).").arg(settings.unitId()));
        auto params = std::make_shared<ModbusRTUParams>(*unitId, WordOrder::ABCD, settings.comPortName(),
                                                        settings.baudRate(), settings.parity(), settings.stopBits(),
                                                        settings.dataBits());
        log(QStringLiteral("Parameters - COM-Port: %1, Baud: %2, Parity: %3, StopBits: %4, DataBits: %5, Unit ID: %6, "
                           "Endianness: %7")
                .arg(params->portName)
                .arg(int(params->baudRate))
                .arg(serial_choices::parityLabel(params->parity), serial_choices::stopBitsLabel(params->stopBits),
                     serial_choices::dataBitsLabel(params->dataBits))
                .arg(params->unitId)
                .arg(wordOrderName(params->wordOrder)));
        return params;
    }
    }
    // Reached only for an enum value outside the four cases.
    throw Exception(QStringLiteral("Unknown protocol."));
}

QCoro::Task<ConnectOutcome> ConnectionProcedure::connectWithLoading(ConnectRequest request)
{
    // The kind stays notStarted unless a port problem, a failure or a successful connectToSensor
    // changes it.
    ConnectOutcome outcome;
    QPointer<ConnectionProcedure> self(this);
    const InterfaceProtoEnum protocol = m_settings.protocol();

    // For Bluetooth, the MAC text in the page's field is checked, not the stored setting. The run
    // then ends as notStarted, with a dialog only while the page exists.
    if (protocol == InterfaceProtoEnum::bluetooth && !isValidMacAddress(request.macFieldText)) {
        if (m_ui.isShown())
            co_await m_ui.showAlert(warning, QStringLiteral("Invalid Mac-Address"));
        co_return outcome;
    }
    std::optional<QString> portProblem;
    // The port sync runs before the settings are saved; a text from it marks the chosen port as
    // unusable.
    if (protocol == InterfaceProtoEnum::modbusRtu && m_portSync)
        portProblem = m_portSync();

    // Saving is started but not awaited; the run goes on while it writes.
    runDetached(m_settings.saveSettings());
    // A page that is gone ends the run before any device traffic.
    if (!m_ui.isShown())
        co_return outcome;

    // A port problem fails the run before the busy dialog opens and before the link is touched.
    if (portProblem) {
        co_await m_ui.showAlert(warning, *portProblem);
        outcome.kind = ConnectOutcome::Kind::failed;
        outcome.title = warning;
        outcome.text = *portProblem;
        co_return outcome;
    }

    m_ui.showLoading(QStringLiteral("Connecting to sensor..."));
    std::optional<Failure> failure;
    // From here on, any std::exception becomes an Error Failure that closes the busy dialog first.
    // This includes the throw from buildParams and failures of the service calls.
    try {
        // The worker is stopped, then there is a 1 s pause before any connect attempt. Both go
        // through the replaceable members.
        co_await m_stopWorker();
        co_await m_delay(1000ms);
        // If the procedure was destroyed during the waits, the run returns the outcome as it
        // stands, with no dialog and no cleanup.
        if (!self)
            co_return outcome;
        failure = co_await connectToSensor(request, &outcome);
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("connectWithLoading failed: protocol=%1, mac=%2, location=%3, exception=%4")
                                .arg(protocolName(protocol), m_settings.macAddress(), m_settings.bluetoothLocation(),
                                     errorText(e)));
        GlobalLogger::error(QStringLiteral("connectWithLoading stackTrace: <none>"));
        failure = Failure{errorTitle, errorText(e), true};
    }
    if (!self)
        co_return outcome;

    // Order of the failure path: record the outcome, close the link, then deal with the dialogs.
    // With loadingFirst (connect failures, exceptions), the busy dialog closes before the alert.
    // Without it (signature, support, definitions, family, interface), the busy dialog stays under
    // the alert and closes at the end.
    if (failure) {
        outcome.kind = ConnectOutcome::Kind::failed;
        outcome.title = failure->title;
        outcome.text = failure->text;
        // A failed run leaves no half-open link behind: the status must not say
        // "Connected" beside the failure dialog.
        co_await closeLink();
        if (!self)
            co_return outcome;
        if (failure->loadingFirst)
            m_ui.hideLoading();
        if (m_ui.isShown())
            co_await m_ui.showAlert(failure->title, failure->text);
        if (!self)
            co_return outcome;
    }
    // Hidden on success and on failure. After a loadingFirst failure this is a second hide.
    m_ui.hideLoading();
    co_return outcome;
}

QCoro::Task<> ConnectionProcedure::closeLink()
{
    // There is nothing to close without a current interface. A failing disconnect is only logged,
    // so the original failure stays the one the user sees.
    if (!m_service.currentInterface())
        co_return;
    try {
        co_await m_service.disconnect();
    } catch (const std::exception &e) {
        GlobalLogger::warn(QStringLiteral("Closing the link after a failed connect: %1").arg(errorText(e)));
    }
}

// Returns nullopt both on success, with the outcome kind set to connected, and when the procedure
// was destroyed mid-run; the caller tells these apart with its own self check. Outcome fields fill
// as steps pass, so a failed run still carries the signature, family or path it reached.
QCoro::Task<std::optional<ConnectionProcedure::Failure>> ConnectionProcedure::connectToSensor(ConnectRequest request,
                                                                                             ConnectOutcome *outcome)
{
    QPointer<ConnectionProcedure> self(this);
    const InterfaceProtoEnum protocol = m_settings.protocol();
    const ProtocolType protocolType = protocolTypeOf(protocol);
    // The sentence the user knows, with the link's reason under it where there is one.
    const auto connectFailure = [&]() -> Failure {
        // For RTU, a port problem takes precedence over the service's connect error. A vanished
        // COM port, for example, gives "Sensor can not be connected." followed by that port's text
        // on the next line. All three results close the busy dialog first.
        log(notConnected);
        if (protocol == InterfaceProtoEnum::modbusRtu) {
            if (const std::optional<QString> problem = serialPortProblem(m_settings.comPortName()))
                return Failure{warning, notConnected + QLatin1Char('\n') + *problem, true};
        }
        const QString cause = m_service.connectError();
        if (!cause.isEmpty()) {
            log(QStringLiteral("Cause: %1").arg(cause));
            return Failure{warning, notConnected + QLatin1Char('\n') + cause, true};
        }
        return Failure{warning, notConnected, true};
    };

    // 1. A previous link is closed before the new one opens (a Bluetooth link stays:
    //    the gateway connection is reused). Awaited, so the old link has let go of
    //    its port before the new one opens it.
    if (protocol != InterfaceProtoEnum::bluetooth && co_await m_service.isConnected()) {
        co_await m_service.disconnect();
        if (!self)
            co_return std::nullopt;
    }

    // 2. First selection, family unknown.
    const ConnectionParamsPtr params = buildParams(m_settings, request.useServiceAdapter);
    if (protocol == InterfaceProtoEnum::modbusTcp)
        log(QStringLiteral("Communication Server: selectSensor for Modbus ..."));
    else if (protocol == InterfaceProtoEnum::modbusRtu)
        log(QStringLiteral("Communication Server: selectSensor for Modbus-RTU ..."));
    // An unknown family and an empty definition path: an interface only good enough to connect and
    // read the signature.
    m_service.selectSensor(DeviceFamilyEnum::unknown, protocolType, params, QString(), request.useServiceAdapter);
    // The gateway callbacks are installed between this selection and the first connect, and only
    // for Bluetooth.
    if (protocol == InterfaceProtoEnum::bluetooth && m_installBluetoothCallbacks)
        m_installBluetoothCallbacks(m_service);

    // 3. First connect.
    const bool connected = co_await initAndConnect(request.withoutValidation);
    if (!self)
        co_return std::nullopt;
    if (!connected)
        co_return connectFailure();

    // 4. Identification.
    log(QStringLiteral("Sensor connected."));
    std::uint32_t signature = 0;
    if (request.withoutValidation) {
        // Without validation, nothing is read: the fixed RQ336_340 signature stands in, and it
        // still has to pass the brand check below.
        signature = std::uint32_t(SensorType::getCodeSignature(DeviceTypeEnum::RQ336_340));
    } else {
        if (request.useServiceAdapter) {
            log(QStringLiteral("Using Service Adapter - wait until it is ready..."));
            // Only with the service adapter, and only when validating: a 3 s pause through m_delay
            // before the first read.
            co_await m_delay(3000ms);
        }
        log(QStringLiteral("Read Codesignature..."));
        const std::optional<std::uint32_t> app = co_await m_service.getCodeSignatureApp();
        if (!self)
            co_return std::nullopt;
        log(QStringLiteral("Codesignature: %1").arg(app ? QString::number(*app) : QStringLiteral("null")));
        if (!app) {
            log(noSignature);
            // A missing signature gives an Information dialog; loadingFirst is false, so the busy
            // dialog stays under it.
            co_return Failure{information, noSignature};
        }
        signature = *app;
        // A main unit reports its own signature. The sensor module's signature then replaces it
        // and is used for the brand check, the file names and the family.
        if (isMainUnitSignature(signature)) {
            if (protocol == InterfaceProtoEnum::modbusRtu) {
                log(QStringLiteral("Check word order for Modbus RTU connection..."));
                // The params object is the one given to selectSensor. After the service is told to
                // force the order, its word order is set to ABCD so the later switch passes the
                // same order.
                if (auto rtu = std::dynamic_pointer_cast<ModbusRTUParams>(params)) {
                    log(QStringLiteral("Setting word order to ABCD for Modbus RTU..."));
                    if (rtu->wordOrder != WordOrder::ABCD) {
                        log(QStringLiteral("Force word order to ABCD for Modbus RTU connection..."));
                        co_await m_service.forceWordOrder();
                        rtu->wordOrder = WordOrder::ABCD;
                    }
                }
            }
            log(QStringLiteral("Read codesignature of sensor module..."));
            const std::optional<std::uint32_t> module = co_await m_service.getCodeSignatureSensorModule();
            if (!self)
                co_return std::nullopt;
            log(QStringLiteral("Codesignature sensor module: %1")
                    .arg(module ? QString::number(*module) : QStringLiteral("null")));
            if (!module) {
                log(noSignature);
                co_return Failure{information, noSignature};
            }
            signature = *module;
        }
    }
    // Stored before the support check, so a "not supported" outcome still carries the signature.
    outcome->codeSignature = signature;

    // 5. Support check against the brand.
    log(QStringLiteral("Is sensor supported?"));
    ConfigManager &catalogue = m_catalogue;
    bool supported = false;
    // Without a brand, nothing is supported. Otherwise any listed sensor with an equal signature
    // makes it supported; the loop does not stop early, but the result is the same.
    if (const auto brand = catalogue.brand()) {
        for (const BrandSensor &sensor : brand->supportedSensors)
            supported = supported || sensor.signature == qint64(signature);
    }
    if (!supported) {
        log(notSupported);
        co_return Failure{warning, notSupported};
    }
    log(QStringLiteral("Sensor is supported."));
    // QrSensor gets the signature only once it has passed the brand check.
    m_sensor.codeSignature = signature;

    // 6. Definitions.
    const std::optional<QString> base = m_base ? *m_base : ProjectDefs::pathLocalAppDataWin();
    log(QStringLiteral("Load sensor configuration..."));
    // The sensor configuration file is named after the signature in decimal, so 0x12345678 gives
    // "305419896_en.json".
    const bool configLoaded = co_await catalogue.loadConfig(base, QString::number(signature) + QStringLiteral("_en.json"));
    log(QStringLiteral("Sensor configuration loaded."));
    // The five definitions load in this order, and the first that fails stops the run with its own
    // Information text.
    if (!configLoaded)
        co_return Failure{information, QStringLiteral("Sensorconfig can not be read.")};
    log(QStringLiteral("Load parameter definition..."));
    if (!co_await catalogue.loadParadef(base))
        co_return Failure{information, QStringLiteral("Parameterdefinition can not be read.")};
    log(QStringLiteral("Load units definition..."));
    if (!co_await catalogue.loadUnitdef(base))
        co_return Failure{information, QStringLiteral("Definition of units can not be read.")};
    log(QStringLiteral("Load error definition..."));
    if (!co_await catalogue.loadErrdef(base))
        co_return Failure{information, QStringLiteral("Definition of error codes can not be read.")};
    log(QStringLiteral("Load bootloader definition..."));
    if (!co_await catalogue.loadBootloader(base))
        co_return Failure{information, QStringLiteral("Bootloader definition can not be read.")};
    // The first self check after the loads: nothing in between touches the page or the outcome's
    // kind.
    if (!self)
        co_return std::nullopt;

    // 7. Family. A signature the sensor-type table does not know has no family.
    DeviceFamilyEnum family = DeviceFamilyEnum::unknown;
    try {
        // getFamily throws for a signature the table lacks. That is turned into an Error dialog
        // naming the signature, with the busy dialog still under it.
        family = SensorType::getFamily(signature);
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("No device family for code signature %1").arg(signature), errorText(e));
        co_return Failure{errorTitle, QStringLiteral("Sensor type of code signature %1 is unknown.").arg(signature)};
    }
    outcome->family = family;
    m_sensor.family = family;
    log(QStringLiteral("DeviceFamily:  %1").arg(deviceFamilyLabel(family)));

    // 8. Interface definition of the protocol in use.
    log(QStringLiteral("Read filename of interface definition..."));
    QString path;
    if (const auto config = catalogue.config()) {
        // The first interface entry whose type equals the protocol type's name wins; the path is
        // relative, under assets/data/interfacedef/.
        for (const SensorComInterface &entry : config->sensorInterface) {
            if (entry.type == protocolTypeName(protocolType)) {
                path = QStringLiteral("assets/data/interfacedef/") + entry.definition;
                break;
            }
        }
    }
    if (path.isEmpty()) {
        GlobalLogger::error(noInterface);
        co_return Failure{errorTitle, noInterface};
    }
    log(QStringLiteral("Definition of interface:  %1").arg(path));
    outcome->definitionPath = path;

    // 9. The family's interface, over the same link where it can take it over.
    bool secondConnect = false;
    // Bluetooth selects again with the family and path and reconnects over the kept gateway link.
    // Modbus first asks switchSensor to take over the open client and reconnects only if the
    // switch is refused.
    if (protocol == InterfaceProtoEnum::bluetooth) {
        log(QStringLiteral("Communication Server: selectSensor (Bluetooth) ..."));
        m_service.selectSensor(family, protocolType, params, path, request.useServiceAdapter);
        secondConnect = co_await initAndConnect(request.withoutValidation);
    } else {
        log(QStringLiteral("Switch to device-specific Modbus interface..."));
        outcome->switched = co_await m_service.switchSensor(family, protocolType, params, path,
                                                            request.useServiceAdapter);
        if (outcome->switched) {
            log(QStringLiteral("Communication Server: Connect ..."));
            // A successful switch counts as the second connect without another connect call.
            secondConnect = true;
        } else {
            log(QStringLiteral("Fallback: reconnect with correct interface..."));
            secondConnect = co_await initAndConnect(request.withoutValidation);
        }
    }
    if (!self)
        co_return std::nullopt;
    if (!secondConnect)
        co_return connectFailure();

    // 10. The sensor model.
    log(QStringLiteral("Sensor is connected."));
    log(QStringLiteral("Load configuration from branding for connected sensor..."));
    // config() is dereferenced without a check. A non-empty path at step 8 came from its entries,
    // so it is present here.
    m_sensor.setConfiguration(*catalogue.config());

    // 11. Stability.
    const bool stable = co_await waitUntilConnected();
    if (!self)
        co_return std::nullopt;
    if (!stable) {
        log(QStringLiteral("Connected was reported, but stable isConnected=true was not reached before timeout. "
                           "Navigation to actuals is skipped to avoid temporary disconnected state."));
        co_return Failure{warning, notConnected};
    }
    outcome->kind = ConnectOutcome::Kind::connected;
    // The outcome is connected whether or not the page still exists; the signal that moves to the
    // Actuals page goes out only while it does.
    if (m_ui.isShown()) {
        log(QStringLiteral("Go to actuals page..."));
        emit sensorConnected(request.withoutValidation);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ConnectionProcedure::initAndConnect(bool withoutValidation)
{
    // init always comes before connect. A second call initialises the interface chosen by the
    // newer selection.
    log(QStringLiteral("Communication Server: Init ..."));
    co_await m_service.init();
    log(QStringLiteral("Communication Server: Connect ..."));
    co_return co_await m_service.connect(withoutValidation);
}

QCoro::Task<bool> ConnectionProcedure::waitUntilConnected()
{
    // Two positive answers in a row, 200 ms apart, within 8 s: at most 40 polls,
    // and never past 8 s of real time when the reads themselves are slow. The
    // polls are counted, so a shortened delay keeps the same number of them.
    QPointer<ConnectionProcedure> self(this);
    constexpr int polls = 8000 / 200;
    QDeadlineTimer deadline(8000);
    int positives = 0;
    // Traced: the answers yes, no, yes, yes return true on the fourth poll, after three 200 ms
    // delays. A single no resets the count. Slow isConnected calls can reach the 8 s deadline
    // before all 40 polls have run.
    for (int poll = 0; poll < polls && !deadline.hasExpired(); ++poll) {
        const bool connected = co_await m_service.isConnected();
        if (!self)
            co_return false;
        if (connected) {
            if (++positives == 2)
                co_return true;
        } else {
            positives = 0;
        }
        co_await m_delay(200ms);
        if (!self)
            co_return false;
    }
    co_return false;
}
