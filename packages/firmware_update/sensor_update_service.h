#pragma once

#include "firmware_update/firmware_updater.h"
#include "firmware_update/update_steps.h"
#include "sensor_config/btldr_description.h"
#include "sensor_config/parameter_config.h"
#include "sensor_interface/sensor_interface.h"
#include "qr_utils/listeners.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class CommunicationService;
class QrSensor;
class _SensorFlashDeviceAdapter;

// What the update page shows of the connected sensor.
struct SensorInfo {
    QString name;
    QString swVersion;
    bool operator==(const SensorInfo &) const = default;
};

// What the update page shows of a chosen file; "---" in both when nothing can be said.
// `refusal` tells why the file cannot be started (its header names no sensor type and
// version, or a file sent whole is empty or unreadable); empty when it can.
struct FirmwareInfo {
    QString deviceTypeName;
    QString version;
    QString refusal;
    bool operator==(const FirmwareInfo &) const = default;
};

// The update page's service.
class SensorUpdateService001 {
public:
    virtual ~SensorUpdateService001() = default;
    virtual QCoro::Task<SensorInfo> getDeviceInfo() = 0;
    virtual QCoro::Task<FirmwareInfo> getFirmwareInfo(std::optional<QString> path) = 0;
    virtual QCoro::Task<QStringList> getUpdateFileExtensions() = 0;
    virtual QCoro::Task<bool> startUpdate(std::optional<QString> path) = 0;
    virtual QCoro::Task<> cancelUpdate() = 0;
    // Whether Stop can stop the update that runs now (false while none runs).
    virtual bool canCancel() const = 0;
    // Whether an update runs on the current interface (a gateway update until the
    // gateway's verdict), so that a page shown again knows it.
    virtual bool isRunning() const = 0;
    // The latest report of an update (the state a page shown again starts from); none
    // before any. A chosen file's header verdict is no update's report and is not kept.
    const std::optional<UpdateProgress> &lastProgress() const { return m_lastProgress; }
    // The file of the latest start and what its header named, if it was read (a page
    // shown again names the file it updates); none before any start.
    struct UpdateFile {
        QString path;
        std::optional<FirmwareInfo> info;
        bool operator==(const UpdateFile &) const = default;
    };
    const std::optional<UpdateFile> &updateFile() const { return m_updateFile; }
    // Every report also goes to these listeners, each until its registration goes (a
    // page made anew registers while the one it replaces still holds its own).
    [[nodiscard]] ListenerRegistration listenProgress(ProgressCallback callback)
    {
        return m_progressListeners.add(
            [callback = std::move(callback)](UpdateProgress progress) { callback(progress); });
    }
    // Called when isRunning() or canCancel() may have changed (an update began or ended).
    [[nodiscard]] ListenerRegistration listenRunning(std::function<void()> callback)
    {
        return m_runningListeners.add(std::move(callback));
    }
    ProgressCallback progressCallback;

protected:
    // An update's report: kept as lastProgress and heard by every listener.
    void publish(const UpdateProgress &progress)
    {
        m_lastProgress = progress;
        tell(progress);
    }
    // A chosen file's header verdict: heard by the page that chose it, kept for no later one.
    void publishHeaderVerdict(const UpdateProgress &progress) { tell(progress); }
    void setUpdateFile(UpdateFile file) { m_updateFile = std::move(file); }
    void runningChanged() { m_runningListeners.notify(); }

private:
    void tell(const UpdateProgress &progress)
    {
        if (progressCallback)
            progressCallback(progress);
        m_progressListeners.notify(progress);
    }

    std::optional<UpdateProgress> m_lastProgress;
    std::optional<UpdateFile> m_updateFile;
    Listeners<UpdateProgress> m_progressListeners;
    Listeners<> m_runningListeners;
};

// The updaters, by boot-loader type and link.
enum class UpdaterKind {
    none,            // no updater for the boot-loader type
    gatewayRefused,  // the boot loader cannot be updated over the gateway
    serial,          // FirmwareUpdaterSerial
    serialL151,      // FirmwareUpdaterSerialL151
    ethernet,        // FirmwareUpdaterEthernet
    btldr04Modbus,   // FirmwareUpdaterBtldr04Modbus
    btldr04Bluetooth // FirmwareUpdaterBtldr04Bluetooth
};
UpdaterKind chooseUpdater(BtldrTypeEnum type, bool isModbusTcp, bool isGatewayInterface);
std::unique_ptr<FirmwareUpdater> makeUpdater(UpdaterKind kind);

// The catalogue records the service reads; fromConfigManager() reads the loaded
// definitions of ConfigManager, tests put their own here.
struct UpdateCatalog {
    std::function<std::shared_ptr<const BtldrDescription>()> bootloader; // null when none is loaded
    std::function<QString()> sensorName;
    std::function<std::optional<Parameter>(QString id)> parameter;
    // The device the updaters write through, given the adapter over the sensor
    // interface; none: the adapter itself (tests put a recording device here).
    std::function<std::shared_ptr<FlashDevice>(std::shared_ptr<FlashDevice> adapter)> flashDevice;

    static UpdateCatalog fromConfigManager();
};

// The service behind the update page: tells what the sensor and a chosen file
// are, picks the updater for the boot loader and link, runs and cancels it, and
// merges the updater's reports and the gateway's file-transfer reports into one
// stream for progressCallback. One update at a time per sensor interface: a
// second start while one runs is refused. UI thread only.
class SensorUpdateServiceImpl001 : public SensorUpdateService001 {
public:
    SensorUpdateServiceImpl001(CommunicationService &communication, QrSensor &sensor,
                               UpdateCatalog catalog = UpdateCatalog::fromConfigManager());
    ~SensorUpdateServiceImpl001() override;

    QCoro::Task<SensorInfo> getDeviceInfo() override;
    QCoro::Task<FirmwareInfo> getFirmwareInfo(std::optional<QString> path) override;
    QCoro::Task<QStringList> getUpdateFileExtensions() override;
    QCoro::Task<bool> startUpdate(std::optional<QString> path) override;
    QCoro::Task<> cancelUpdate() override;
    bool canCancel() const override;
    bool isRunning() const override;

    // The updater of the latest start (kept after it ended) and its kind.
    FirmwareUpdater *currentUpdater() const { return m_updater.get(); }
    UpdaterKind currentKind() const { return m_kind; }
    // Whether an update runs on this interface (through any service object).
    static bool isUpdating(const SensorInterface *sensor);

private:
    struct Shared;
    void report(UpdateProgress progress);
    // tellPage: a refusal or warning goes to the page as the chosen file's verdict.
    QCoro::Task<FirmwareInfo> readFirmwareInfo(std::optional<QString> path, bool tellPage);
    SensorInterfacePtr requireInterface() const;

    std::shared_ptr<_SensorFlashDeviceAdapter> m_adapter;
    CommunicationService &m_communication;
    QrSensor &m_sensor;
    UpdateCatalog m_catalog;
    // The file-transfer listener on the interface of the latest start.
    FileTransferRegistration m_fileTransfers;
    std::weak_ptr<const SensorInterface> m_fileTransfersOf;
    std::shared_ptr<FirmwareUpdater> m_updater;
    UpdaterKind m_kind = UpdaterKind::none;
    // The latest header read, for the file a start names.
    std::optional<UpdateFile> m_lastHeader;
    std::shared_ptr<Shared> m_shared;
};
