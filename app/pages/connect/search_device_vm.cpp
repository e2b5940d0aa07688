/*
 * SearchDeviceVm holds the Connect page's state: the link settings live in SettingsModel, and the
 * view model adds the serial port list, the busy flag, the "without validation" choice and the
 * link status. Setters write to the settings, whose changed signal comes back through notify() and
 * is sent on as changed(). Once onStart() has run, a timer lists serial ports and another polls
 * the link status. Connecting runs ConnectionProcedure under the busy flag. A disconnect is stored
 * as a task that the next connect awaits first. After each await, the coroutines test a guard
 * before they touch any member.
 */
#include "pages/connect/search_device_vm.h"

#include "pages/connect/connect_ui.h"
#include "pages/connect/serial_ports.h"

#include "models/set/settings_model.h"

#include "common_modbus/common_modbus_serial_port.h"
#include "global_logger/global_logger.h"
#include "qr_com_service/communication_service.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"

#include <QTimer>

// The two timers are made here but only started in onStart(), so a view model that is never
// started neither polls nor lists ports.
SearchDeviceVm::SearchDeviceVm(SettingsModel &settings, CommunicationService &service, QrSensor &sensor,
                               ConnectUi &ui, ConfigManager &catalogue, ComServiceManager &workers,
                               std::unique_ptr<SerialPortEnumerator> ports, QObject *parent)
    : PageViewModel(parent)
    , m_settings(settings)
    , m_service(service)
    , m_ui(ui)
    , m_enumerator(std::move(ports))
    , m_procedure(new ConnectionProcedure(settings, service, sensor, ui, catalogue, workers, this))
    , m_portTimer(makeTimer(2000))
    , m_statusTimer(makeTimer(1000))
    , m_useServiceAdapter(settings.xUseServiceAdapter())
{
    // The procedure asks this callback before it connects; a returned text means the chosen serial
    // port is missing.
    m_procedure->setPortSync([this] { return portSyncBeforeConnect(); });
    connect(m_procedure, &ConnectionProcedure::sensorConnected, this, &SearchDeviceVm::sensorConnected);
    // Settings changes go through notify(), so a switch to Modbus RTU lists the ports at once
    // instead of waiting for the port timer.
    connect(&m_settings, &SettingsModel::changed, this, &SearchDeviceVm::notify);
    connect(m_portTimer, &QTimer::timeout, this, &SearchDeviceVm::refreshPorts);
    // The poll is a coroutine started detached; refreshStatus() itself skips a tick while an
    // earlier poll is still waiting.
    connect(m_statusTimer, &QTimer::timeout, this, [this] { runDetached(refreshStatus()); });
}

SearchDeviceVm::~SearchDeviceVm()
{
    dispose();
}

void SearchDeviceVm::onStart()
{
    // Listing before the timers start lets a serial link show its ports on the first paint.
    listPortsForSerialLink();
    m_portTimer->start();
    m_statusTimer->start();
    runDetached(refreshStatus());
}

// Listing the serial ports looks at every terminal device of the system, a few
// milliseconds: at the start it is done only for a serial link; another link's ports
// are listed when the serial link is chosen, or by the first poll.
void SearchDeviceVm::listPortsForSerialLink()
{
    // m_portsAsked limits this to the time before any listing; after that, the port timer keeps
    // the list current.
    if (isStarted() && !m_portsAsked && m_settings.protocol() == InterfaceProtoEnum::modbusRtu)
        refreshPorts();
}

void SearchDeviceVm::notify()
{
    listPortsForSerialLink();
    emit changed();
}

InterfaceProtoEnum SearchDeviceVm::protocol() const
{
    return m_settings.protocol();
}

bool SearchDeviceVm::canConnect() const
{
    // Only Modbus RTU needs a listed port; the other links can connect whenever no connect is
    // running.
    if (m_busy)
        return false;
    return m_settings.protocol() != InterfaceProtoEnum::modbusRtu || m_comPortsAvailable;
}

QList<SearchDeviceVm::PortItem> SearchDeviceVm::portItems() const
{
    QList<PortItem> items;
    // With ports "COM1" and "COM3" and missing "COM5", this gives three items, and only the last
    // is flagged as missing.
    for (const QString &name : m_ports)
        items.append({name, false});
    if (!m_missingPort.isEmpty())
        items.append({m_missingPort, true});
    return items;
}

QList<SerialChoice> SearchDeviceVm::baudRateChoices()
{
    return serial_choices::baudRateChoices(allowedBaudRatesList);
}

QList<SerialChoice> SearchDeviceVm::parityChoices()
{
    return serial_choices::parityChoices();
}

QList<SerialChoice> SearchDeviceVm::stopBitsChoices()
{
    return serial_choices::stopBitsChoices();
}

QList<SerialChoice> SearchDeviceVm::dataBitsChoices()
{
    return serial_choices::dataBitsChoices();
}

void SearchDeviceVm::save()
{
    runDetached(m_settings.saveSettings());
}

void SearchDeviceVm::setProtocol(InterfaceProtoEnum protocol)
{
    // Only a real change reaches the settings; these text setters don't save, unlike the serial
    // choices below.
    if (protocol != m_settings.protocol())
        m_settings.setProtocol(protocol);
}

void SearchDeviceVm::setIpAddress(const QString &text)
{
    if (text != m_settings.ipAddress())
        m_settings.setIpAddress(text);
}

void SearchDeviceVm::setPort(const QString &text)
{
    if (text != m_settings.port())
        m_settings.setPort(text);
}

void SearchDeviceVm::setUnitId(const QString &text)
{
    if (text != m_settings.unitId())
        m_settings.setUnitId(text);
}

void SearchDeviceVm::chooseComPort(const QString &name)
{
    GlobalLogger::info(QStringLiteral("ComPort: %1").arg(name));
    // Picking another port drops the missing mark; picking the missing port again keeps it
    // flagged.
    if (name != m_missingPort)
        m_missingPort.clear();
    m_settings.setComPortName(name);
    save();
}

void SearchDeviceVm::chooseBaudRate(const QString &label)
{
    const SerialBaudRate rate = serial_choices::baudRateFromLabel(label);
    GlobalLogger::info(QStringLiteral("Baudrate: %1").arg(int(rate)));
    m_settings.setBaudRate(rate);
    save();
}

void SearchDeviceVm::chooseParity(int value)
{
    const SerialParity parity = serial_choices::parityFromChoice(value);
    GlobalLogger::info(QStringLiteral("Parity: %1").arg(serial_choices::parityLabel(parity)));
    m_settings.setParity(parity);
    save();
}

void SearchDeviceVm::chooseStopBits(int value)
{
    const SerialStopBits stopBits = serial_choices::stopBitsFromChoice(value);
    GlobalLogger::info(QStringLiteral("StopBits: %1").arg(serial_choices::stopBitsLabel(stopBits)));
    m_settings.setStopBits(stopBits);
    save();
}

void SearchDeviceVm::chooseDataBits(int value)
{
    const SerialDataBits dataBits = serial_choices::dataBitsFromChoice(value);
    GlobalLogger::info(QStringLiteral("DataBits: %1").arg(serial_choices::dataBitsLabel(dataBits)));
    m_settings.setDataBits(dataBits);
    save();
}

void SearchDeviceVm::setUseServiceAdapter(bool on)
{
    // There is no equality check here, so every call writes and saves, even when the value is
    // unchanged.
    m_useServiceAdapter = on;
    m_settings.setXUseServiceAdapter(on);
    save();
}

void SearchDeviceVm::setWithoutValidation(bool on)
{
    // This flag is kept only in the view model and is read by runConnect().
    if (on == m_withoutValidation)
        return;
    m_withoutValidation = on;
    notify();
}

void SearchDeviceVm::selectEthernetDevice(const QString &ipAddress)
{
    // The address is written to the settings without a save.
    m_settings.setIpAddress(ipAddress);
    GlobalLogger::info(QStringLiteral("Selected Device IP: %1").arg(ipAddress));
}

QCoro::Task<ConnectOutcome> SearchDeviceVm::selectGateway(QString mac, QString location, QString name, int advValues)
{
    try {
        m_settings.setMacAddress(mac);
        m_settings.setBluetoothLocation(location);
        GlobalLogger::info(QStringLiteral("Selected Device MAC: %1 at location: %2 (name: %3, advValues: %4)")
                               .arg(mac, location, name)
                               .arg(advValues));
        // If a connect is already running, runConnect() returns a default outcome and the
        // selection stays stored.
        co_return co_await runConnect();
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("BLE selection callback failed for MAC=%1, location=%2, name=%3, "
                                           "advValues=%4: %5")
                                .arg(mac, location, name)
                                .arg(advValues)
                                .arg(errorText(e)));
        GlobalLogger::error(QStringLiteral("BLE selection callback stackTrace: <none>"));
        // Failures are logged together with the selection and then passed on to the awaiting
        // caller.
        throw;
    }
}

void SearchDeviceVm::refreshPorts()
{
    if (isDisposed())
        return;
    m_portsAsked = true;
    QStringList names;
    try {
        names = m_enumerator->listPorts();
    } catch (const std::exception &e) {
        GlobalLogger::info(QStringLiteral("Available ports can not be detected! Error: %1\nStackTrace: <none>")
                               .arg(errorText(e)));
        // A failed listing leaves the old names in m_ports but marks no port as available, so RTU
        // connects are refused.
        if (m_comPortsAvailable) {
            m_comPortsAvailable = false;
            notify();
        }
        return;
    }
    QStringList sorted = sortComPortsAsc(names);
    // A chosen port the system does not list but that exists (a pseudo-terminal, a link
    // of its own) stays chosen and is offered too.
    const QString stored = m_settings.comPortName();
    // For example, with "/dev/ttyUSB0" listed and "/dev/pts/3" stored as a character device, the
    // list becomes both, with the stored one last.
    if (!sorted.contains(stored) && isCharacterDevice(stored))
        sorted << stored;
    // The names decide, not their number: a port replaced by another is a change.
    if (m_portsListed && sorted == m_ports)
        return;
    const QStringList previous = m_ports;
    m_ports = sorted;
    m_portsListed = true;
    m_comPortsAvailable = !m_ports.isEmpty();

    const QString chosen = m_settings.comPortName();
    // There are three cases: a listed port clears the mark; a port seen before, or already
    // missing, is kept as missing; a port never seen (say, stored from an earlier run) is replaced
    // by the first listed port.
    if (m_ports.contains(chosen)) {
        m_missingPort.clear();
    } else if (previous.contains(chosen) || m_missingPort == chosen) {
        // Unplugged while chosen: keep it and show it as missing.
        if (m_missingPort != chosen)
            GlobalLogger::info(QStringLiteral("Selected COM-Port %1 is no longer available.").arg(chosen));
        m_missingPort = chosen;
    } else {
        syncSelectedComPortWithAvailablePorts();
    }
    notify();
}

bool SearchDeviceVm::syncSelectedComPortWithAvailablePorts()
{
    const QString chosen = m_settings.comPortName();
    // Returns false when no port is listed or the chosen one is present, and then the settings are
    // left unchanged.
    if (m_ports.isEmpty() || m_ports.contains(chosen))
        return false;
    const QString first = m_ports.first();
    GlobalLogger::info(
        QStringLiteral("Selected COM-Port %1 is not available. Using detected COM-Port: %2").arg(chosen, first));
    m_missingPort.clear();
    m_settings.setComPortName(first);
    save();
    return true;
}

std::optional<QString> SearchDeviceVm::portSyncBeforeConnect()
{
    // A missing chosen port blocks the connect with a message; otherwise an unlisted choice is
    // quietly moved to the first listed port.
    if (!m_missingPort.isEmpty() && m_missingPort == m_settings.comPortName())
        return QStringLiteral("Com Port %1 is not available. Connect the device or choose another port.")
            .arg(m_missingPort);
    syncSelectedComPortWithAvailablePorts();
    return std::nullopt;
}

void SearchDeviceVm::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
    emit changed();
}

void SearchDeviceVm::connectSensor()
{
    if (!canConnect())
        return;
    // The pointer is passed as an argument rather than captured, so it lives in the coroutine
    // frame after the temporary lambda is gone.
    runDetached([](SearchDeviceVm *vm) -> QCoro::Task<> { co_await vm->runConnect(); }(this));
}

QCoro::Task<ConnectOutcome> SearchDeviceVm::runConnect()
{
    ConnectOutcome outcome;
    // A second connect while one is running returns a default ConnectOutcome without starting the
    // procedure.
    if (m_busy)
        co_return outcome;
    const Guard guard = this->guard();
    setBusy(true);
    try {
        if (m_pendingDisconnect) {
            // The pending task is moved out before the await, so a disconnect asked for meanwhile
            // is stored on its own and not lost.
            QCoro::Task<> pending = std::move(*m_pendingDisconnect);
            m_pendingDisconnect.reset();
            co_await std::move(pending);
            if (!guard)
                co_return outcome;
        }
        ConnectRequest request;
        request.withoutValidation = m_withoutValidation;
        request.useServiceAdapter = m_useServiceAdapter;
        request.macFieldText = m_settings.macAddress();
        outcome = co_await m_procedure->connectWithLoading(request);
    } catch (...) {
        if (guard)
            setBusy(false);
        throw;
    }
    if (!guard)
        co_return outcome;
    m_lastOutcome = outcome;
    setBusy(false);
    // The status is read right after the connect, so the icon doesn't wait for the next timer
    // tick.
    co_await refreshStatus();
    co_return outcome;
}

void SearchDeviceVm::disconnectSensor()
{
    // The task is kept rather than awaited, and runConnect() awaits it before its next connect.
    m_pendingDisconnect = runDisconnect();
}

QCoro::Task<> SearchDeviceVm::runDisconnect()
{
    const Guard guard = this->guard();
    try {
        // Errors are logged and not thrown; the status is refreshed after both success and
        // failure.
        if (co_await m_service.isConnected())
            co_await m_service.disconnect();
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("Disconnect failed"), errorText(e));
    }
    if (guard)
        co_await refreshStatus();
}

QCoro::Task<> SearchDeviceVm::refreshStatus()
{
    const Guard guard = this->guard();
    // The running flag keeps the timer poll and the polls after connect or disconnect from
    // overlapping.
    if (m_statusPollRunning || !guard)
        co_return;
    m_statusPollRunning = true;
    bool connected = false;
    try {
        connected = co_await m_service.isConnected();
    } catch (const std::exception &) {
        connected = false;
    }
    if (!guard)
        co_return;
    m_statusPollRunning = false;
    // Signals go out only when the state flips, so the timer ticks stay silent while the link is
    // steady.
    if (connected != m_connected) {
        m_connected = connected;
        emit connectedChanged(connected);
        emit changed();
    }
}
