/*
 * Runs a firmware update on the currently selected sensor interface and reports its progress to
 * the page. startUpdate chooses an updater kind from the boot-loader type and the link, checks the
 * file again through readFirmwareInfo, and records the interface in a process-wide set. It then
 * awaits the updater and passes its reports through a callback. A Shared block, reached through
 * weak pointers, lets that callback and the gateway's file-transfer listener find the service only
 * while it exists. The same block carries the monotonic progress, the transferEnded flag and the
 * screen wake hold. For a Bluetooth gateway update, the interface stays marked and the screen
 * stays awake until the listener sees the transfer end.
 */
#include "firmware_update/sensor_update_service.h"

#include "common_bluetooth/common_bluetooth.h"
#include "firmware_update/firmware_updater_btldr04.h"
#include "firmware_update/firmware_updater_ethernet.h"
#include "firmware_update/firmware_updater_serial.h"
#include "firmware_update/program_file.h"
#include "firmware_update/sensor_flash_device_adapter.h"
#include "global_logger/global_logger.h"
#include "qr_com_service/communication_service.h"
#include "qr_platform/screen_wake_lock.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_utils/errors.h"
#include "qr_utils/format_utils.h"
#include "rq_bluetooth/rq_bluetooth.h"
#include "sensor_config/config_manager.h"
#include "sensor_config/parameter_lookup.h"
#include "sensor_config/sensor_type.h"

#include <QFileInfo>
#include <QSet>

namespace {

// The interfaces on which an update runs (a gateway update until the
// gateway's verdict arrives).
QSet<const SensorInterface *> &updatingInterfaces()
{
    // One set is shared by every service instance. Interfaces are compared by address only and are
    // never dereferenced through it.
    static QSet<const SensorInterface *> interfaces;
    return interfaces;
}

const QString noVersion = QStringLiteral("unknown");
// Shown as both the type name and the version when there is no file or the file has no header.
const QString nothingToSay = QStringLiteral("---");
const QString emptyFileText = QStringLiteral("The file is empty: it holds no firmware.");

} // namespace

struct SensorUpdateServiceImpl001::Shared {
    // Set by the constructor and cleared by the destructor. Every callback checks this field after
    // locking the weak pointer.
    SensorUpdateServiceImpl001 *service = nullptr;
    // Every report passes through it before it is published. startUpdate resets it at each
    // accepted start.
    MonotonicProgress progress;
    // The gateway's transfer ended while the updater was still reporting (the
    // gateway may finish a small file before sendFile returns): the updater's
    // later running reports would hide the verdict.
    bool transferEnded = false;
    // The screen stays awake from the start until the update has ended (a gateway
    // update until its verdict), also while other pages are shown.
    std::optional<ScreenWakeLock::Hold> awake;
};

// For example, Bootloader01 over Modbus TCP and not on a gateway gives ethernet. Bootloader04 on a
// gateway gives btldr04Bluetooth.
UpdaterKind chooseUpdater(BtldrTypeEnum type, bool isModbusTcp, bool isGatewayInterface)
{
    switch (type) {
    case BtldrTypeEnum::undef:
        return UpdaterKind::none;
    case BtldrTypeEnum::Bootloader01:
    case BtldrTypeEnum::Bootloader03:
        // The paged updater needs the serial boot-loader link, which the gateway does not offer.
        if (isGatewayInterface)
            return UpdaterKind::gatewayRefused;
        return isModbusTcp ? UpdaterKind::ethernet : UpdaterKind::serial;
    case BtldrTypeEnum::Bootloader02:
        // The gateway drops every flash write of the sector updater.
        return isGatewayInterface ? UpdaterKind::gatewayRefused : UpdaterKind::serialL151;
    case BtldrTypeEnum::Bootloader04:
        return isGatewayInterface ? UpdaterKind::btldr04Bluetooth : UpdaterKind::btldr04Modbus;
    }
    // Reached only for a value outside the enumerators.
    return UpdaterKind::none;
}

// none and gatewayRefused give nullptr. startUpdate reports gatewayRefused before it gets here and
// reports any other nullptr as unsupported.
std::unique_ptr<FirmwareUpdater> makeUpdater(UpdaterKind kind)
{
    switch (kind) {
    case UpdaterKind::serial: return std::make_unique<FirmwareUpdaterSerial>();
    case UpdaterKind::serialL151: return std::make_unique<FirmwareUpdaterSerialL151>();
    case UpdaterKind::ethernet: return std::make_unique<FirmwareUpdaterEthernet>();
    case UpdaterKind::btldr04Modbus: return std::make_unique<FirmwareUpdaterBtldr04Modbus>();
    case UpdaterKind::btldr04Bluetooth: return std::make_unique<FirmwareUpdaterBtldr04Bluetooth>();
    case UpdaterKind::none:
    case UpdaterKind::gatewayRefused: break;
    }
    return nullptr;
}

// Each lambda asks ConfigManager at the time of the call, not when the catalog is built, so
// definitions loaded later are seen.
UpdateCatalog UpdateCatalog::fromConfigManager()
{
    UpdateCatalog catalog;
    catalog.bootloader = []() -> std::shared_ptr<const BtldrDescription> {
        ConfigManager &manager = ConfigManager::instance();
        // Null when no boot-loader definition is loaded; startUpdate then raises a StateError.
        return manager.hasBootloader() ? manager.bootloader() : nullptr;
    };
    catalog.sensorName = []() { return ConfigManager::instance().config()->name; };
    catalog.parameter = [](QString id) { return getParameterById(id); };
    return catalog;
}

SensorUpdateServiceImpl001::SensorUpdateServiceImpl001(CommunicationService &communication, QrSensor &sensor,
                                                       UpdateCatalog catalog)
    : m_communication(communication), m_sensor(sensor), m_catalog(std::move(catalog)),
      m_shared(std::make_shared<Shared>())
{
    m_shared->service = this;
}

SensorUpdateServiceImpl001::~SensorUpdateServiceImpl001()
{
    // Callbacks can still run after this point, and the cleared pointer makes them return without
    // touching the service.
    m_shared->service = nullptr;
}

bool SensorUpdateServiceImpl001::isUpdating(const SensorInterface *sensor)
{
    return updatingInterfaces().contains(sensor);
}

// All three conditions must hold. An update running on another interface than the current one
// cannot be cancelled from here.
bool SensorUpdateServiceImpl001::canCancel() const
{
    const SensorInterfacePtr sensor = m_communication.currentInterface();
    return m_updater && m_updater->canCancel() && sensor && isUpdating(sensor.get());
}

bool SensorUpdateServiceImpl001::isRunning() const
{
    const SensorInterfacePtr sensor = m_communication.currentInterface();
    // Judged by the current interface alone, so switching interfaces mid-update makes this false.
    return sensor && isUpdating(sensor.get());
}

void SensorUpdateServiceImpl001::report(UpdateProgress progress)
{
    publish(m_shared->progress.apply(std::move(progress)));
}

// Raises StateError when no interface is selected, instead of returning null.
SensorInterfacePtr SensorUpdateServiceImpl001::requireInterface() const
{
    SensorInterfacePtr sensor = m_communication.currentInterface();
    if (!sensor)
        throw StateError(QStringLiteral("Sensor is not selected."));
    return sensor;
}

QCoro::Task<SensorInfo> SensorUpdateServiceImpl001::getDeviceInfo()
{
    // Without a version parameter, or when the sensor reads 0xFFFFFFFF, the version stays
    // "unknown".
    SensorInfo info{m_catalog.sensorName(), noVersion};
    const std::optional<Parameter> parameter = m_catalog.parameter(QStringLiteral("IdSwVersion"));
    if (!parameter)
        co_return info;
    const SensorInterfacePtr sensor = requireInterface();
    const std::optional<qint64> value = paraInt(co_await sensor->getPara(*parameter));
    if (value && static_cast<quint32>(*value) != 0xFFFFFFFFu)
        info.swVersion = formatInt(*value, parameter->sDatatype, QString());
    co_return info;
}

QCoro::Task<QStringList> SensorUpdateServiceImpl001::getUpdateFileExtensions()
{
    const auto bootloader = m_catalog.bootloader();
    // Without a definition, or for boot loaders 01 to 03, only "bin" is offered.
    if (bootloader && bootloader->type == BtldrTypeEnum::Bootloader04)
        co_return QStringList{QStringLiteral("upk"), QStringLiteral("txt")};
    co_return QStringList{QStringLiteral("bin")};
}

QCoro::Task<FirmwareInfo> SensorUpdateServiceImpl001::getFirmwareInfo(std::optional<QString> path)
{
    const auto read = readFirmwareInfo(path, true);
    const FirmwareInfo info = co_await read;
    // Only a named file is remembered. startUpdate reuses this header only for the same path.
    if (path)
        m_lastHeader = UpdateFile{*path, info};
    co_return info;
}

// With tellPage false nothing is published and the caller reports the refusal itself; startUpdate
// calls it this way. A non-empty refusal means the file must not be started.
QCoro::Task<FirmwareInfo> SensorUpdateServiceImpl001::readFirmwareInfo(std::optional<QString> path, bool tellPage)
{
    const auto bootloader = m_catalog.bootloader();
    // Only boot loaders 01 to 03 put a header in the file; without a definition the file is
    // treated as having none.
    const bool hasHeader = bootloader
        && (bootloader->type == BtldrTypeEnum::Bootloader01 || bootloader->type == BtldrTypeEnum::Bootloader02
            || bootloader->type == BtldrTypeEnum::Bootloader03);
    if (!path)
        co_return FirmwareInfo{nothingToSay, nothingToSay, {}};
    // The identity translator returns the key unchanged, so progFileErrorText gives the English
    // text.
    const auto keep = [](QString text) { return text; };
    const auto verdict = [this, tellPage](const QString &text) {
        if (tellPage)
            publishHeaderVerdict(UpdateProgress{0, text, false, UpdateState::nok, {}, {}});
    };
    if (!hasHeader) {
        // Sent whole, without a header: an empty file holds no firmware. A missing or
        // unreadable one is the updater's to report; it reads the file before it asks
        // anything of the sensor.
        const QFileInfo file(*path);
        if (file.isFile() && file.size() == 0) {
            verdict(emptyFileText);
            co_return FirmwareInfo{nothingToSay, nothingToSay, emptyFileText};
        }
        co_return FirmwareInfo{nothingToSay, nothingToSay, {}};
    }
    HeaderInformation header;
    ProgramFile file(header);
    // The header's position comes from the boot-loader definition, not from the file.
    const ProgFileResult result = co_await file.readHeaderOnly(*path, bootloader->headerOffset.value);
    if (result.isFailure()) {
        // Without the sensor type and version it names, the file is not started.
        const QString refusal = progFileErrorText(result, keep);
        verdict(refusal);
        co_return FirmwareInfo{nothingToSay, nothingToSay, refusal};
    }
    // A truncated file is named, but the update will refuse it.
    const ProgFileResult length = ProgramFile::checkLength(header, QFileInfo(*path).size());
    if (length.isFailure())
        verdict(progFileErrorText(length, keep));
    co_return FirmwareInfo{SensorType::getTypeName(header.codeSignature),
                           FirmwareUpdate::codeversion2String(header.codeVersion), {}};
}

QCoro::Task<bool> SensorUpdateServiceImpl001::startUpdate(std::optional<QString> path)
{
    if (!path) {
        report(UpdateProgress{0, QStringLiteral("No file selected"), false, UpdateState::nok, {}, {}});
        co_return false;
    }
    // The order of checks matters: interface, definition and busy check come first, then the
    // listener, updater choice and file check, and only then is any state changed.
    const SensorInterfacePtr sensor = requireInterface();
    const std::shared_ptr<const BtldrDescription> bootloader = m_catalog.bootloader();
    if (!bootloader)
        throw StateError(QStringLiteral("No boot-loader definition is loaded."));
    if (isUpdating(sensor.get())) {
        // The running update keeps the page's state; its reports go on.
        GlobalLogger::warn(QStringLiteral("An update is already running on this sensor; the new start is refused."));
        co_return false;
    }
    // What a page made again names: this file, with its header if it was the latest read.
    setUpdateFile(UpdateFile{*path, m_lastHeader && m_lastHeader->path == *path ? m_lastHeader->info : std::nullopt});

    const std::weak_ptr<Shared> shared = m_shared;
    // The listener is installed once per interface and is replaced only when a different interface
    // starts an update.
    if (m_fileTransfersOf.lock() != sensor) {
        // The listener stays for later starts on this interface: a gateway's verdict may
        // come after the update task ended.
        const SensorInterface *key = sensor.get();
        m_fileTransfers = sensor->listenFileTransfers([shared, key](bool running, int percent, QString text) {
            // The interface is freed before the service is looked up, so it leaves the set even
            // when the service no longer exists.
            if (!running)
                updatingInterfaces().remove(key);
            const auto state = shared.lock();
            if (!state || !state->service)
                return;
            if (!running) {
                state->transferEnded = true;
                state->awake.reset();
            }
            // A transfer that ends at 100 percent or more is ok; one that ends at 99 is nok.
            const UpdateState verdict = running ? UpdateState::init
                                                : (percent >= 100 ? UpdateState::ok : UpdateState::nok);
            state->service->report(UpdateProgress{percent, text, running, verdict, {}, {}});
            if (!running)
                state->service->runningChanged();
        });
        m_fileTransfersOf = sensor;
    }

    const auto versionParameter = m_catalog.parameter(QStringLiteral("IdSwVersion"));
    auto adapter = std::make_shared<_SensorFlashDeviceAdapter>(sensor, versionParameter);
    m_adapter = adapter;
    // The catalog can wrap the adapter. m_adapter still keeps the bare adapter.
    const std::shared_ptr<FlashDevice> device = m_catalog.flashDevice ? m_catalog.flashDevice(adapter) : adapter;
    // Identified by type: either Bluetooth interface counts as the gateway.
    const bool gateway = dynamic_cast<CommonBluetooth *>(sensor.get()) || dynamic_cast<RqBluetooth *>(sensor.get());
    // An unknown link type counts as not Modbus TCP, so boot loaders 01 and 03 then get the serial
    // updater.
    const UpdaterKind kind = chooseUpdater(bootloader->type, m_communication.isModbusTcp().value_or(false), gateway);
    if (kind == UpdaterKind::gatewayRefused) {
        report(UpdateProgress{0,
                              QStringLiteral("Firmware update of this sensor is not possible over the Bluetooth "
                                             "gateway; connect it over Modbus"),
                              false, UpdateState::nok, {}, {}});
        co_return false;
    }
    std::shared_ptr<FirmwareUpdater> updater = makeUpdater(kind);
    if (!updater) {
        report(UpdateProgress{0, QStringLiteral("Firmware update not supported for this device type"), false,
                              UpdateState::nok, {}, {}});
        co_return false;
    }
    {
        // Checked again at the start (the file may have changed since it was chosen),
        // before anything is asked of the sensor.
        const auto check = readFirmwareInfo(path, false);
        // A refusal here ends the start before any state is touched. The previous updater and
        // progress stay as they were.
        const FirmwareInfo file = co_await check;
        if (!file.refusal.isEmpty()) {
            report(UpdateProgress{0, file.refusal, false, UpdateState::nok, {}, {}});
            co_return false;
        }
    }
    m_updater = updater;
    m_kind = kind;
    m_shared->progress.reset();
    m_shared->transferEnded = false;
    // The wake hold starts here and ends when the update task finishes or, for a gateway, when the
    // listener sees the end.
    m_shared->awake.emplace();
    report(UpdateProgress{0, QStringLiteral("Starting firmware update..."), true, UpdateState::init, {}, {}});

    // Marked before the await, so a second start on this interface is refused while this one runs.
    updatingInterfaces().insert(sensor.get());
    runningChanged();
    const qint64 codeSignature = m_sensor.codeSignature;
    ProgressCallback onProgress = [shared](const UpdateProgress &progress) {
        const auto state = shared.lock();
        if (!state || !state->service)
            return;
        // Once the gateway has given its verdict, the updater's late running reports are dropped,
        // while final ones still pass.
        if (state->transferEnded && progress.updateState == UpdateState::init)
            return;
        state->service->report(progress);
    };
    // From here on only static state and the weak pointer are used, because the service may be
    // destroyed during the await.
    const bool done = co_await updater->update(*bootloader, codeSignature, device, *path, std::move(onProgress));
    // A started gateway transfer keeps the interface busy until its verdict.
    if (!(done && kind == UpdaterKind::btldr04Bluetooth) || !isUpdating(sensor.get())) {
        updatingInterfaces().remove(sensor.get());
        if (const auto state = shared.lock(); state && state->service) {
            state->awake.reset();
            state->service->runningChanged();
        }
    }
    co_return done;
}

QCoro::Task<> SensorUpdateServiceImpl001::cancelUpdate()
{
    // Copied first, so the updater stays alive through the await below. Which updaters stop is the
    // updater's own business.
    const std::shared_ptr<FirmwareUpdater> updater = m_updater;
    if (updater)
        updater->cancel();
    const SensorInterfacePtr sensor = m_communication.currentInterface();
    if (!sensor)
        co_return;
    const std::weak_ptr<Shared> shared = m_shared;
    // A failure of the sensor call is only logged; the page gets no cancel report then.
    try {
        co_await sensor->sensorUpdateCancel();
    } catch (const std::exception &e) {
        GlobalLogger::warn(QStringLiteral("sensorUpdateCancel failed: %1").arg(errorText(e)));
        co_return;
    }
    // "Update canceled" is reported only when there is no updater, the updater can stop, or the
    // interface is no longer marked.
    const auto state = shared.lock();
    // An updater that cannot stop runs on; telling the page it was cancelled would be wrong.
    if (state && state->service && (!updater || updater->canCancel() || !isUpdating(sensor.get())))
        report(UpdateProgress{0, QStringLiteral("Update canceled"), false, UpdateState::nok, {}, {}});
}
