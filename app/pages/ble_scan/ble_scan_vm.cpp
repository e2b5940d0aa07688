/*
 * Holds the state and the Bluetooth scan flow behind the gateway scan page. GatewayListModel
 * copies the client's gateways, in the client's order, into rows that it exposes through roles;
 * BleScanVm refreshes it on every gatewaysChanged and clears it before each scan. startScan checks
 * the Bluetooth service, adds a definition once, sets the manufacturer filter, waits and then
 * starts the client scan, while the starting, scanning, connecting and pending flags drive the
 * page through changed. A tap stops the scan, waits for the client to leave its scanning state and
 * hands the gateway to the selection callback. Each coroutine holds a guard and returns once it
 * fails, and each run and native call is numbered in the log.
 */
#include "pages/ble_scan/ble_scan_vm.h"

#include "global_logger/global_logger.h"
#include "lib_pellix/pellix.h"
#include "qr_i18n/app_localizations.h"
#include "qr_platform/bluetooth_service.h"
#include "qr_utils/async.h"
#include "qr_utils/one_shot.h"
#include "qr_utils/errors.h"
#include "sensor_config/asset_bundle.h"

#include <QGuiApplication>
#include <QTimer>

namespace {

// Added to the client at most once per view model, by the first start that gets past the service
// check.
const QString kDefinitionAsset = QStringLiteral("assets/data/bledef/RQ3xx.json");

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString lifecycleName(Qt::ApplicationState state)
{
    // These names are used only in the log; a state outside the switch falls back to resumed.
    switch (state) {
    case Qt::ApplicationSuspended: return QStringLiteral("detached");
    case Qt::ApplicationHidden: return QStringLiteral("hidden");
    case Qt::ApplicationInactive: return QStringLiteral("inactive");
    case Qt::ApplicationActive: return QStringLiteral("resumed");
    }
    return QStringLiteral("resumed");
}

QString orNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("<none>") : trimmed;
}

} // namespace

// ---------------------------------------------------------------------------
// Row texts and the signal look

SignalLook signalLook(int rssi)
{
    // Thresholds are tested from the strongest down, each inclusive: -69 and above is full, -70 to
    // -84 is two, -85 to -99 is one, -100 to -109 is weak, and anything lower is none. For
    // example, -90 fails the first two tests and returns one.
    if (rssi >= -69)
        return {SignalLevel::full, QColor(0, 168, 143)};
    if (rssi >= -84)
        return {SignalLevel::two, QColor(0x9C, 0xCC, 0x65)}; // light green
    if (rssi >= -99)
        return {SignalLevel::one, QColor(0xFF, 0x98, 0x00)}; // orange
    if (rssi >= -109)
        return {SignalLevel::weak, QColor(0xFF, 0x57, 0x22)}; // deep orange
    return {SignalLevel::none, QColor(0xF4, 0x43, 0x36)};    // red
}

bool isUnknownGatewayName(const QString &name)
{
    // The name is trimmed and lower-cased first, so " Unknown " also counts as unknown.
    const QString n = name.trimmed().toLower();
    return n.isEmpty() || n == QLatin1String("unknown") || n == QLatin1String("<no name>");
}

QString advertisedValueText(const Register &value)
{
    // A value with a blank name still gets a line, under a placeholder name.
    const QString name = value.name.trimmed().isEmpty() ? QStringLiteral("<No Register Name>") : value.name;
    QString shown;
    const QVariant &v = value.value;
    // An invalid or null value shows as 0.00, a string as it is, a bool as a word and anything
    // else as a number with two decimals, so 7 gives 7.00 and 3.14159 gives 3.14.
    if (!v.isValid() || v.isNull())
        shown = QStringLiteral("0.00");
    else if (v.typeId() == QMetaType::QString)
        shown = v.toString();
    else if (v.typeId() == QMetaType::Bool)
        shown = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else
        shown = QString::number(v.toDouble(), 'f', 2);
    QString text = name + QStringLiteral(": ") + shown;
    // The unit is appended after one space, and only when it is not blank: name Supply, value 3.3
    // and unit V give "Supply: 3.30 V".
    if (!value.unit.trimmed().isEmpty())
        text += QLatin1Char(' ') + value.unit.trimmed();
    return text;
}

// ---------------------------------------------------------------------------
// GatewayListModel

GatewayListModel::GatewayListModel(Pellix &client, QObject *parent) : QAbstractListModel(parent), m_client(client)
{
}

int GatewayListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant GatewayListModel::data(const QModelIndex &index, int role) const
{
    // A row past the end can occur with a stale index after a reset; it returns an invalid value.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const GateWay &gw = m_rows.at(index.row());
    switch (role) {
    // An unusable name is shown as the localized Unnamed Device, in the display text and in the
    // accessible text alike.
    case Qt::DisplayRole: return isUnknownGatewayName(gw.gatewayname) ? L("Unnamed Device") : gw.gatewayname;
    case Qt::AccessibleTextRole: {
        QString text = (isUnknownGatewayName(gw.gatewayname) ? L("Unnamed Device") : gw.gatewayname)
                       + QStringLiteral(", ") + L("Address: ") + gw.macAddress;
        if (gw.isConnected)
            text += QStringLiteral(", ") + L("already connected");
        return text;
    }
    case MacRole: return gw.macAddress;
    case LocationRole: return gw.location;
    case ConnectedRole: return gw.isConnected;
    case RssiRole: return gw.rssi;
    case ValuesRole: {
        QStringList lines;
        // Lines follow the iteration order of advValues; the key of each value is not shown.
        for (const auto &[indexOfValue, value] : gw.advValues)
            lines.append(advertisedValueText(value));
        return lines;
    }
    default: return {};
    }
}

void GatewayListModel::refresh()
{
    // Rebuilds every row in gatewayOrder. It skips MACs missing from the map, blank MACs, and
    // gateways that have neither advertised values nor a usable name.
    QList<GateWay> rows;
    for (const QString &mac : m_client.gatewayOrder()) {
        const auto it = m_client.gateways().constFind(mac);
        if (it == m_client.gateways().constEnd() || it->macAddress.trimmed().isEmpty())
            continue;
        if (it->advValues.empty() && isUnknownGatewayName(it->gatewayname))
            continue;
        rows.append(*it);
    }
    // The rows are built before the reset, so the reset holds only the swap. Any index into the
    // old rows is invalid afterwards.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

std::optional<GateWay> GatewayListModel::gatewayAt(int row) const
{
    // An out-of-range row gives nullopt, so a tap on a row that vanished in a refresh is ignored.
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    return m_rows.at(row);
}

// ---------------------------------------------------------------------------
// BleScanVm

BleScanVm::BleScanVm(Pellix &client, std::shared_ptr<BluetoothService> service, QObject *parent)
    : PageViewModel(parent), m_client(client), m_service(std::move(service)), m_model(client)
{
    // The starting state is read once here; later changes arrive through onLifecycleChanged, after
    // initialize has connected it.
    if (qGuiApp)
        m_lifecycle = qGuiApp->applicationState();
    // The list and the page follow the client's gateway map. After dispose, updates are ignored.
    connect(&m_client, &Pellix::gatewaysChanged, this, [this] {
        if (isDisposed())
            return;
        m_model.refresh();
        logGatewaySnapshot(QStringLiteral("gateway-list-event"), false);
        emit changed();
    });
}

BleScanVm::~BleScanVm()
{
    dispose();
}

QString BleScanVm::describe(const GateWay &gw)
{
    return QStringLiteral("name=%1, mac=%2, location=%3, advValues=%4, rssi=%5")
        .arg(gw.gatewayname, gw.macAddress, gw.location)
        .arg(gw.advValues.size())
        .arg(gw.rssi);
}

void BleScanVm::setShown(bool shown)
{
    m_shown = shown;
}

void BleScanVm::setFlag(bool &flagRef, bool value)
{
    // changed is emitted only on a real change and never after dispose, so setting the same value
    // twice causes no redraw.
    if (flagRef == value)
        return;
    flagRef = value;
    if (!isDisposed())
        emit changed();
}

void BleScanVm::setStatusText(const QString &text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    if (!isDisposed())
        emit changed();
}

// --- Diagnostics

QString BleScanVm::tag() const
{
    // The log prefix names the open run, or shows a dash between runs.
    return m_currentRun ? QStringLiteral("[scan %1]").arg(*m_currentRun) : QStringLiteral("[scan -]");
}

QString BleScanVm::snapshot() const
{
    // Reads the live application state when an application exists, and otherwise the last state
    // recorded.
    Qt::ApplicationState state = qGuiApp ? qGuiApp->applicationState() : m_lifecycle;
    return QStringLiteral("mounted=%1, isScanning=%2, isStarting=%3, isConnecting=%4, pendingResume=%5, "
                          "lifecycle=%6, gatewayCount=%7")
        .arg(flag(m_shown), flag(m_isScanning), flag(m_isStarting), flag(m_isConnecting), flag(m_pendingResume),
             lifecycleName(state))
        .arg(m_client.gateways().size());
}

void BleScanVm::logTagged(const QString &text, bool withSnapshot)
{
    // Callers end their text with " (", so with the snapshot appended the parenthesis closes: "
    // session started (" becomes " session started (mounted=true, ...)".
    QString line = QStringLiteral("BleScanView: ") + tag() + text;
    if (withSnapshot)
        line += snapshot() + QLatin1Char(')');
    GlobalLogger::info(line);
}

void BleScanVm::openRun()
{
    // Each start gets a new run number. The snapshot throttle is reset, so the first snapshot of a
    // run is always logged.
    m_currentRun = ++m_runCounter;
    m_runStart.start();
    m_lastSnapshotCount = -1;
    m_lastSnapshotDigest.clear();
    m_lastSnapshotTime.invalidate();
    logTagged(QStringLiteral(" session started ("));
}

void BleScanVm::endRun(const QString &reason)
{
    // Without an open run this does nothing, so several exit paths can call it and only the first
    // one logs.
    if (!m_currentRun)
        return;
    const QString elapsed =
        m_runStart.isValid() ? QString::number(m_runStart.elapsed()) + QStringLiteral("ms") : QStringLiteral("n/a");
    logTagged(QStringLiteral(" session ended (") + reason + QStringLiteral(", elapsed=") + elapsed
              + QStringLiteral(", "));
    m_currentRun.reset();
    m_runStart.invalidate();
}

int BleScanVm::beginNative(const QString &name, const QString &details)
{
    // Native calls are numbered by their own counter, separate from runs, so a begin and its end
    // can be matched in the log.
    const int number = ++m_callCounter;
    QString text = QStringLiteral(" [native %1] begin ").arg(number) + name;
    if (!details.isEmpty())
        text += QStringLiteral(", details=") + details;
    logTagged(text + QStringLiteral(" ("));
    return number;
}

void BleScanVm::endNative(int number, const QString &name)
{
    logTagged(QStringLiteral(" [native %1] end ").arg(number) + name + QStringLiteral(" ("));
}

void BleScanVm::logGatewaySnapshot(const QString &source, bool force)
{
    const auto &order = m_client.gatewayOrder();
    const int count = int(m_client.gateways().size());
    QStringList parts;
    // At most three gateways are sampled, in list order, so a long list still gives a short line.
    for (const QString &mac : order) {
        if (parts.size() == 3)
            break;
        const auto it = m_client.gateways().constFind(mac);
        if (it == m_client.gateways().constEnd())
            continue;
        parts.append(QStringLiteral("mac=%1,name=%2,loc=%3,adv=%4,rssi=%5")
                         .arg(orNone(it->macAddress), orNone(it->gatewayname), orNone(it->location))
                         .arg(it->advValues.size())
                         .arg(it->rssi));
    }
    const QString digest = parts.join(QStringLiteral(" | "));
    // The log is skipped when nothing has changed: the same count, the same sample and less than
    // 3000 ms since the last line. A forced call always logs and restarts the 3 s window.
    if (!force && count == m_lastSnapshotCount && digest == m_lastSnapshotDigest && m_lastSnapshotTime.isValid()
        && m_lastSnapshotTime.elapsed() < 3000)
        return;
    m_lastSnapshotCount = count;
    m_lastSnapshotDigest = digest;
    m_lastSnapshotTime.start();
    logTagged(QStringLiteral(" gateway snapshot from ") + source + QStringLiteral(": count=") + QString::number(count)
              + QStringLiteral(", sample=") + (digest.isEmpty() ? QStringLiteral("<empty>") : digest)
              + QStringLiteral(" ("));
}

// --- Set-up and tear-down

void BleScanVm::initialize()
{
    // Runs once per page. It hooks the lifecycle, switches the library logger, adds both key
    // listeners, requests keys, logs versions, and finally queues the automatic first scan.
    GlobalLogger::info(QStringLiteral("BleScanView: initState() called"));
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &BleScanVm::onLifecycleChanged);
    runDetached([](Pellix *client) -> QCoro::Task<> { co_await client->switchLibLogger(); }(&m_client));
    for (const QString &key : {QStringLiteral("privateKeyGenerated"), QStringLiteral("certificateGenerated")}) {
        const int n = beginNative(QStringLiteral("pellix.addMyListener"), key);
        if (key == QLatin1String("privateKeyGenerated"))
            m_client.addMyListener(key, [this, guard = guard()] {
                if (!guard || !m_shown)
                    return;
                m_privateKeyReceived = true;
                GlobalLogger::info(QStringLiteral("Private key received: %1 bytes").arg(m_client.keyBin().size()));
            });
        else
            m_client.addMyListener(key, [this, guard = guard()] {
                if (!guard || !m_shown)
                    return;
                GlobalLogger::info(QStringLiteral("Certificate generated: %1 bytes").arg(m_client.certBin().size()));
            });
        endNative(n, QStringLiteral("pellix.addMyListener"));
    }
    runDetached(initializeKeys());
    {
        const int n = beginNative(QStringLiteral("pellix.showVersions"));
        runDetached([](Pellix *client) -> QCoro::Task<> { co_await client->showVersions(); }(&m_client));
        endNative(n, QStringLiteral("pellix.showVersions"));
    }
    GlobalLogger::info(QStringLiteral("BleScanView: initState() completed"));

    // The automatic first scan, once, after the first frame.
    GlobalLogger::info(QStringLiteral("BleScanView: didChangeDependencies() called"));
    if (!m_autoScanStarted) {
        m_autoScanRequested = true;
        // The zero timer runs after the current events. It repeats the checks because the page may
        // have been hidden, or a lifecycle change may have started the scan, before it fires.
        QTimer::singleShot(0, this, [this] {
            if (m_shown && m_autoScanRequested && !m_autoScanStarted)
                tryStartAutoScan();
        });
    }
    GlobalLogger::info(QStringLiteral("BleScanView: didChangeDependencies() completed"));
}

QCoro::Task<> BleScanVm::initializeKeys()
{
    // The key request is made once per view model, however often this is called.
    if (m_keySetupStarted)
        co_return;
    m_keySetupStarted = true;
    m_privateKeyReceived = false;
    const Guard guard = this->guard();
    try {
        const int n = beginNative(QStringLiteral("pellix.requestPrivateKey"));
        co_await m_client.requestPrivateKey();
        if (!guard)
            co_return;
        endNative(n, QStringLiteral("pellix.requestPrivateKey"));
        // Polls up to 50 times every 50 ms, about 2.5 s in all, for the listener to report the
        // key; the loop ends either way and the same log lines follow.
        for (int i = 0; i < 50 && guard && !m_privateKeyReceived; ++i)
            co_await delay(std::chrono::milliseconds(50));
        if (!guard)
            co_return;
        GlobalLogger::info(QStringLiteral("BleScanView: Private key initialized"));
        GlobalLogger::info(QStringLiteral("BleScanView: Certificate initialized"));
    } catch (const std::exception &e) {
        // Failures are only logged; the page goes on without the keys.
        GlobalLogger::error(QStringLiteral("BleScanView: Exception initializing RSA keys: ") + errorText(e));
        GlobalLogger::error(QStringLiteral("BleScanView: RSA keys initialization stackTrace: <not available>"));
    }
}

void BleScanVm::onDispose()
{
    // Stops the poll and the diagnostics, stops the client scan if one runs, drops the lifecycle
    // hook and both listeners, and closes any open run.
    logTagged(QStringLiteral(" dispose() called ("));
    stopServicePoll();
    stopDiagnostics();
    if (m_isScanning)
        runDetached([](Pellix *client) -> QCoro::Task<> { co_await client->stopScan(); }(&m_client));
    if (qGuiApp)
        disconnect(qGuiApp, nullptr, this, nullptr);
    for (const QString &key : {QStringLiteral("privateKeyGenerated"), QStringLiteral("certificateGenerated")}) {
        const int n = beginNative(QStringLiteral("pellix.removeMyListener"), key);
        m_client.removeMyListener(key);
        endNative(n, QStringLiteral("pellix.removeMyListener"));
    }
    endRun(QStringLiteral("dispose"));
    GlobalLogger::info(QStringLiteral("BleScanView: dispose() completed"));
}

void BleScanVm::leavePage()
{
    // Stopping runs detached, so leaving the page does not wait for the scan to go idle.
    if (isDisposed())
        return;
    logTagged(QStringLiteral(" _onReturnFromSecondPage called ("));
    runDetached(stopScan());
}

void BleScanVm::tryStartAutoScan()
{
    // At most one automatic scan per view model: the started flag is set before the scan runs, so
    // the deferred timer and a lifecycle change cannot both start it.
    if (m_autoScanStarted || isDisposed())
        return;
    m_autoScanRequested = false;
    m_autoScanStarted = true;
    GlobalLogger::info(QStringLiteral("BleScanView: Starting automatic scan"));
    runDetached(startScan());
}

void BleScanVm::onLifecycleChanged(Qt::ApplicationState state)
{
    if (isDisposed())
        return;
    m_lifecycle = state;
    GlobalLogger::info(QStringLiteral("BleScanView: Lifecycle changed to ") + lifecycleName(state));
    logTagged(QStringLiteral(" lifecycle snapshot ("));
    // Only a return to the active state acts. It attempts the automatic scan, and if a start was
    // left pending and nothing is scanning, it retries that start.
    if (state != Qt::ApplicationActive)
        return;
    tryStartAutoScan();
    if (m_pendingResume && !m_isScanning) {
        GlobalLogger::info(m_bluetoothDisabledPending
                               ? QStringLiteral("BleScanView: Resumed with pending scan because Bluetooth service was "
                                                "disabled. Retrying now.")
                               : QStringLiteral("BleScanView: Resumed after permission dialog. Continuing pending BLE "
                                                "scan start."));
        runDetached(startScan());
    }
}

// --- Bluetooth service

QCoro::Task<bool> BleScanVm::isBluetoothServiceEnabled(bool logStatus)
{
    try {
        // Only a clear disabled answer blocks the scan. Enabled or unknown gives true, and a
        // failed query also gives true, so the scan is still attempted.
        const BluetoothServiceStatus status = co_await m_service->status();
        if (logStatus)
            logTagged(QStringLiteral(" Bluetooth service status: ") + bluetoothServiceStatusName(status), false);
        // An answer with an error does not keep the user from trying.
        co_return status == BluetoothServiceStatus::enabled || status == BluetoothServiceStatus::unknown;
    } catch (const std::exception &e) {
        GlobalLogger::warn(QStringLiteral("BleScanView: ") + tag()
                           + QStringLiteral(" Could not read Bluetooth service status: ") + errorText(e));
        co_return true;
    }
}

void BleScanVm::showDisabledNotice()
{
    if (!m_shown || isDisposed())
        return;
    // The notice is shown at most once per noticeInterval, and only while the page is shown.
    if (m_lastNotice.isValid() && m_lastNotice.elapsed() < noticeInterval.count())
        return;
    m_lastNotice.start();
    emit notice(L("Bluetooth is disabled. Please enable Bluetooth to scan for devices."));
}

void BleScanVm::startServicePoll()
{
    // One poll loop at a time. The loop clears the flag itself when it ends because nothing is
    // pending any more.
    if (m_pollRunning || !m_shown || isDisposed())
        return;
    m_pollRunning = true;
    runDetached(servicePoll(m_polls.next(*this)));
}

QCoro::Task<> BleScanVm::servicePoll(Requests::Ticket ticket)
{
    while (true) {
        co_await delay(servicePollInterval);
        // A failed ticket ends the loop without touching m_pollRunning or any other flag.
        if (!ticket)
            co_return;
        // The loop ends once it has no reason to run: the page is hidden, no start is pending, or
        // a scan is running.
        if (!m_shown || !m_pendingResume || m_isScanning) {
            m_pollRunning = false;
            co_return;
        }
        // While a start or a connect is busy, the round is skipped, not ended.
        if (m_isStarting || m_isConnecting)
            continue;
        const bool enabled = co_await isBluetoothServiceEnabled(false);
        if (!ticket)
            co_return;
        if (enabled && m_shown) {
            GlobalLogger::info(
                QStringLiteral("BleScanView: Bluetooth service enabled during polling. Retrying pending BLE scan start."));
            setFlag(m_pendingResume, false);
            setFlag(m_bluetoothDisabledPending, false);
            stopServicePoll();
            co_await startScan();
            co_return;
        }
    }
}

// --- Diagnostics timer

void BleScanVm::startDiagnostics()
{
    if (m_diagnosticsRunning || isDisposed())
        return;
    m_diagnosticsRunning = true;
    runDetached(diagnosticsLoop(m_diagnostics.next(*this)));
}

QCoro::Task<> BleScanVm::diagnosticsLoop(Requests::Ticket ticket)
{
    // Every diagnosticsInterval, logs the client status and a throttled snapshot while starting or
    // scanning, and stops itself once the page is hidden.
    while (true) {
        co_await delay(diagnosticsInterval);
        if (!ticket)
            co_return;
        if (!m_shown) {
            stopDiagnostics();
            co_return;
        }
        if (m_isScanning || m_isStarting) {
            logTagged(QStringLiteral(" scan diagnostics tick: status=") + pellixName(m_client.deviceStatus())
                      + QStringLiteral(" ("));
            logGatewaySnapshot(QStringLiteral("scan-diagnostics-timer"), false);
        }
    }
}

// --- Scan start and stop

QCoro::Task<> BleScanVm::startScan()
{
    if (isDisposed())
        co_return;
    // The run is opened before the checks, so an ignored or aborted start also appears in the log
    // with its reason.
    openRun();
    if (m_isStarting) {
        logTagged(QStringLiteral(" _startScan ignored because a start is already in progress ("));
        endRun(QStringLiteral("start ignored: already starting"));
        co_return;
    }
    if (!m_shown) {
        GlobalLogger::warn(QStringLiteral("BleScanView: ") + tag() + QStringLiteral(" start aborted: page not shown"));
        endRun(QStringLiteral("start aborted: not mounted"));
        co_return;
    }
    // The guard and the flag are taken only after the early checks, so those exits leave
    // isStarting untouched.
    const Guard guard = this->guard();
    setFlag(m_isStarting, true);
    // The run number is kept because the run may be ended during the awaits below, for example by
    // a stop.
    const int run = *m_currentRun;
    // finish captures by reference, so it checks the guard first. It clears isStarting and, unless
    // a scan is now running, stops the diagnostics; each exit after isStarting was set calls it.
    auto finish = [&] {
        if (!guard)
            return;
        setFlag(m_isStarting, false);
        if (!m_isScanning)
            stopDiagnostics();
    };
    try {
        // This platform asks for no Bluetooth permissions at run time.
        logTagged(QStringLiteral(" requesting permissions ("));
        logTagged(QStringLiteral(" permissions result=true"), false);

        const bool enabled = co_await isBluetoothServiceEnabled(true);
        if (!guard)
            co_return;
        // A disabled service leaves the start pending. The status line and the notice explain why,
        // and the poll or a return to the active state retries the start.
        if (!enabled) {
            setFlag(m_pendingResume, true);
            setFlag(m_bluetoothDisabledPending, true);
            setStatusText(L("Bluetooth is disabled. Please enable Bluetooth to scan for devices."));
            showDisabledNotice();
            startServicePoll();
            GlobalLogger::warn(QStringLiteral("BleScanView: ") + tag()
                               + QStringLiteral(" Bluetooth service is disabled. Aborting scan start."));
            endRun(QStringLiteral("bluetooth service disabled"));
            finish();
            co_return;
        }
        logTagged(QStringLiteral(" waiting for lifecycle ready ("));
        logTagged(QStringLiteral(" lifecycle ready result=true"), false);
        setFlag(m_pendingResume, false);
        setFlag(m_bluetoothDisabledPending, false);
        stopServicePoll();
        setStatusText(QString());
        // Checked only after the service check, so a start during a running scan still clears the
        // pending flags and the status.
        if (m_isScanning) {
            logTagged(QStringLiteral(" startScan skipped because isScanning already true ("));
            endRun(QStringLiteral("start skipped: already scanning"));
            finish();
            co_return;
        }
        // The definition is attempted once, even when the asset is missing or empty. addConfig
        // runs detached, so the scan does not wait for it.
        if (!m_definitionAdded) {
            m_definitionAdded = true;
            const QString definition = AssetBundle::exists(kDefinitionAsset) ? AssetBundle::loadString(kDefinitionAsset)
                                                                             : QString();
            if (!definition.isEmpty()) {
                const int n = beginNative(QStringLiteral("pellix.addConfig"), kDefinitionAsset);
                runDetached(m_client.addConfig(definition));
                endNative(n, QStringLiteral("pellix.addConfig"));
                GlobalLogger::info(QStringLiteral("Config added: ") + kDefinitionAsset);
            }
        }
        {
            // The detail shows the company id as four upper-case hex digits, so an id of 42 would
            // read 0x002A.
            const int n = beginNative(QStringLiteral("pellix.setMfcIdFilter"),
                                      QStringLiteral("0x")
                                          + QString::number(Pellix::makerCompanyId, 16).toUpper().rightJustified(4, QLatin1Char('0')));
            runDetached(m_client.setMfcIdFilter());
            endNative(n, QStringLiteral("pellix.setMfcIdFilter"));
            GlobalLogger::info(QStringLiteral("Mfc ID-Filter set"));
        }
        // Clearing the client list and refreshing at once leaves the page empty until the new scan
        // reports gateways.
        if (m_shown) {
            GlobalLogger::info(QStringLiteral("BleScanView: Clearing gatewayList before scan"));
            m_client.clearGateways();
            m_model.refresh();
            emit changed();
        }
        GlobalLogger::info(QStringLiteral("BleScanView: Waiting 3 seconds before starting scan"));
        co_await delay(scanStartWait);
        if (!guard)
            co_return;
        logTagged(QStringLiteral(" Delay completed ("));
        if (m_isConnecting) {
            // A gateway was picked meanwhile: its connect needs the gateway idle.
            endRun(QStringLiteral("aborted after delay: connecting"));
            finish();
            co_return;
        }
        if (!m_shown) {
            GlobalLogger::warn(QStringLiteral("BleScanView: ") + tag() + QStringLiteral(" aborted after delay: page not shown"));
            endRun(QStringLiteral("aborted after delay: not mounted"));
            finish();
            co_return;
        }
        logTagged(QStringLiteral(" Calling pellix.startScan() ("));
        const int n = beginNative(QStringLiteral("pellix.startScan"));
        // The client refuses a scan unless the gateway is idle, and its answer is false
        // for a sent command too (the library replies with a status text). So a refusal
        // is known by the state the command met; it is shown instead of a page that
        // claims to scan.
        const PellixDeviceState stateMet = m_client.deviceStatus();
        co_await m_client.startScan();
        if (!guard)
            co_return;
        endNative(n, QStringLiteral("pellix.startScan"));
        logTagged(QStringLiteral(" pellix.startScan() returned ("));
        // The state read before the command decides. Any state other than idle gives the refusal
        // text with that state's name, and no scan is shown.
        if (stateMet != PellixDeviceState::idle) {
            const QString state = pellixName(stateMet);
            GlobalLogger::warn(QStringLiteral("BleScanView: ") + tag()
                               + QStringLiteral(" scan refused by the gateway library, device state: ") + state);
            setStatusText(L("The scan could not be started (gateway state: %1). Press Search to try again.").arg(state));
            // A stop or a new start during the await may have ended this run or opened another, so
            // only the run this start opened is closed.
            if (m_currentRun == run)
                endRun(QStringLiteral("start refused by the gateway library"));
            finish();
            co_return;
        }
        // isScanning is set only while the page is shown; a page hidden during the await never
        // shows as scanning.
        if (m_shown) {
            logTagged(QStringLiteral(" Setting isScanning=true ("));
            setFlag(m_isScanning, true);
        }
        startDiagnostics();
        logGatewaySnapshot(QStringLiteral("post-startScan"), true);
    } catch (const std::exception &e) {
        if (!guard)
            co_return;
        // The error text goes into the status line, so the page shows it in the error colour
        // instead of a scanning state.
        GlobalLogger::error(QStringLiteral("Error - Bluetooth: ") + tag() + QStringLiteral(" startScan() ! Exception: ")
                            + errorText(e));
        GlobalLogger::error(QStringLiteral("Error - Bluetooth: ") + tag()
                            + QStringLiteral(" startScan() stackTrace: <not available>"));
        if (m_shown)
            setFlag(m_isScanning, false);
        setStatusText(L("The scan could not be started: %1").arg(errorText(e)));
        endRun(QStringLiteral("exception during start"));
    }
    // Reached on success and after a caught exception; the early exits above call finish
    // themselves.
    finish();
}

QCoro::Task<> BleScanVm::waitForScanIdle()
{
    // Treats the list as settled once the gateway count stays the same for three 100 ms checks in
    // a row, giving up after 2 s. Starting at 5 with checks of 6, 6, 6, 6, the first check resets
    // the count and the fourth returns, after 400 ms.
    const Guard guard = this->guard();
    int lastCount = int(m_client.gateways().size());
    int quietMs = 0;
    for (int waited = 0; waited < 2000; waited += 100) {
        co_await delay(std::chrono::milliseconds(100));
        if (!guard)
            co_return;
        const int count = int(m_client.gateways().size());
        if (count == lastCount) {
            quietMs += 100;
            if (quietMs >= 300)
                co_return;
        } else {
            quietMs = 0;
            lastCount = count;
        }
    }
    GlobalLogger::warn(QStringLiteral("BleScanView: Timeout while waiting for scan idle state."));
}

QCoro::Task<> BleScanVm::stopScan()
{
    // Does nothing unless the page holds a scan as running, so a stop without a scan leaves the
    // run and the diagnostics alone.
    if (!m_isScanning)
        co_return;
    const Guard guard = this->guard();
    try {
        logTagged(QStringLiteral(" stopScan requested ("));
        const int n = beginNative(QStringLiteral("pellix.stopScan"));
        // The client stop runs detached; its end is judged by the gateway count going quiet.
        runDetached(m_client.stopScan());
        endNative(n, QStringLiteral("pellix.stopScan"));
        co_await waitForScanIdle();
        if (!guard)
            co_return;
        logTagged(QStringLiteral(" Scan stopped ("));
        if (m_shown)
            m_isScanning = false, emit changed();
        stopDiagnostics();
        endRun(QStringLiteral("stop completed"));
    } catch (const std::exception &e) {
        if (!guard)
            co_return;
        GlobalLogger::error(QStringLiteral("Error - Bluetooth: ") + tag() + QStringLiteral(" stopScan() ! Exception: ")
                            + errorText(e));
        // After an exception the flag is cleared whether or not the page is shown.
        setFlag(m_isScanning, false);
        stopDiagnostics();
        endRun(QStringLiteral("exception during stop"));
    }
}

// --- Selection

void BleScanVm::tapRow(int row, const QString &part)
{
    // Rows are looked up in the model's current rows, so a row that has gone since the last
    // refresh is ignored.
    const std::optional<GateWay> gw = m_model.gatewayAt(row);
    if (!gw || isDisposed())
        return;
    // Only gateways that are not already connected can be picked. canConnect goes only to the log,
    // because connectToGateway itself ignores a tap while a connect runs.
    const bool canSelect = !gw->isConnected;
    const bool canConnect = canSelect && !m_isConnecting;
    const QString flags = QStringLiteral("canSelectGateway=%1, canConnect=%2, isAlreadyConnected=%3, "
                                         "isConnectingGateway=%4, isScanning=%5, ")
                              .arg(flag(canSelect), flag(canConnect), flag(gw->isConnected), flag(m_isConnecting),
                                   flag(m_isScanning));
    if (canSelect) {
        GlobalLogger::info(QStringLiteral("BleScanView: Tap(") + part + QStringLiteral(") allowed -> ") + flags
                           + describe(*gw));
        runDetached(connectToGateway(*gw));
    } else {
        GlobalLogger::warn(QStringLiteral("BleScanView: Tap(") + part + QStringLiteral(") blocked -> ") + flags
                           + describe(*gw));
    }
}

QCoro::Task<> BleScanVm::connectToGateway(GateWay gateway)
{
    // The conditions are checked again because the tap ran detached and the state may have changed
    // since.
    GlobalLogger::info(QStringLiteral("BleScanView: _connectToGateway() called with ") + describe(gateway));
    if (gateway.isConnected) {
        GlobalLogger::info(QStringLiteral("BleScanView: Selection blocked because gateway is already connected (")
                           + describe(gateway) + QStringLiteral(")"));
        co_return;
    }
    if (m_isConnecting) {
        GlobalLogger::info(
            QStringLiteral("BleScanView: _connectToGateway ignored because a connection is already in progress."));
        co_return;
    }
    const Guard guard = this->guard();
    // While this flag is set, Search is disabled and a pending start aborts after its delay.
    setFlag(m_isConnecting, true);
    try {
        // Rows arrive as soon as the scan command is out, before the start has ended:
        // the start ends first, so that the scan it began is the one stopped.
        for (int i = 0; i < 100 && m_isStarting; ++i) {
            // Waits at most 100 times 50 ms, 5 s in all, for the start to end.
            co_await delay(std::chrono::milliseconds(50));
            if (!guard)
                co_return;
        }
        co_await stopScan();
        if (!guard)
            co_return;
        // The list can be quiet before the library has left its scanning state, and a
        // connect is refused until it has: one wait of at most 5 s for that.
        if (m_client.deviceStatus() == PellixDeviceState::scanning) {
            OneShot<bool> leftScanning;
            Pellix *client = &m_client;
            const QMetaObject::Connection connection = QObject::connect(
                client, &Pellix::deviceStatusChanged, this, [client, leftScanning]() mutable {
                    if (client->deviceStatus() != PellixDeviceState::scanning)
                        leftScanning.complete(true);
                });
            co_await leftScanning.wait(std::chrono::seconds(5));
            // The connection is dropped right after the wait, whatever its result, so later status
            // changes do not reach the wait; the connect goes on either way.
            QObject::disconnect(connection);
            if (!guard)
                co_return;
        }
        // The page learns of the pick before the selection callback runs.
        emit gatewayPicked(gateway);
        if (m_onSelected)
            co_await m_onSelected(gateway);
        if (!guard)
            co_return;
        // The page is closed only when the callback has left the client authenticated. Otherwise
        // it stays open for the password flow, and isConnecting is cleared at the end.
        if (m_shown && m_client.deviceStatus() == PellixDeviceState::authenticated) {
            setFlag(m_isConnecting, false);
            emit closeRequested();
            co_return;
        }
        GlobalLogger::info(
            QStringLiteral("BleScanView: Waiting for authentication/password flow before closing BLE scan view."));
    } catch (const std::exception &e) {
        // Exceptions are rethrown to whoever runs the task, after clearing isConnecting while the
        // guard still holds.
        if (!guard)
            throw;
        GlobalLogger::error(QStringLiteral("BleScanView: Exception while connecting to gateway (") + describe(gateway)
                            + QStringLiteral("): ") + errorText(e));
        setFlag(m_isConnecting, false);
        throw;
    }
    setFlag(m_isConnecting, false);
}
