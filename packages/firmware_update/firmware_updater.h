#pragma once

#include "sensor_config/btldr_description.h"
#include "sensor_interface/sensor_interface.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The verdict shown with a progress report.
enum class UpdateState {
    init, // running or idle, no verdict
    ok,   // finished successfully
    nok,  // failed or cancelled
};

// One progress report of an update.
struct UpdateProgress {
    int percent = 0;
    QString text;
    // True while the page is to treat the update as running (Stop enabled, Start
    // and the file chooser disabled).
    bool isUpdateStarted = false;
    UpdateState updateState = UpdateState::init;
    // The one-based page or sector just written (serial updaters); nothing reads it.
    QString sector;
    QString dataByte;

    bool operator==(const UpdateProgress &) const = default;
};

using ProgressCallback = std::function<void(const UpdateProgress &)>;

// The fixed waits of an update. The default is delay() of qr_utils; tests put a
// recorder here that notes each duration asked for.
using DelayFunction = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
DelayFunction defaultDelay();

// The flash and file operations an updater may use on the sensor. Errors of the
// sensor interface reach the caller unchanged unless an operation says otherwise.
class FlashDevice {
public:
    virtual ~FlashDevice() = default;

    virtual QCoro::Task<> setFactoryMode() = 0;
    virtual QCoro::Task<> quitFactoryMode() = 0;
    // Errors are swallowed: a sensor that restarts may not answer the request.
    virtual QCoro::Task<> resetDeviceToBoot() = 0;
    virtual QCoro::Task<> connectBtldrSerial(bool enable, int baudRate, QString wordOrder) = 0;
    virtual QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureBtldr() = 0;
    // Reconnects first when the link reports not connected.
    virtual QCoro::Task<std::optional<std::uint32_t>> getCodeSignature() = 0;
    // The version word of the running application (major << 16 | minor); none
    // when it cannot be read.
    virtual QCoro::Task<std::optional<std::uint32_t>> getSoftwareVersion() = 0;
    virtual QCoro::Task<bool> getConnectionStatus() = 0;
    virtual QCoro::Task<> erasePages(int startPage, int pageSize, int pageCount) = 0;
    virtual QCoro::Task<> erasePrgMem(int pageCount) = 0;
    virtual QCoro::Task<> setFlashPage(int page) = 0;
    virtual QCoro::Task<> writeFlashPageData(QList<quint16> words) = 0;
    virtual QCoro::Task<> cmdFlashPage(int page) = 0;
    // Both reconnect first when the link reports not connected.
    virtual QCoro::Task<> eraseExtFlash(std::uint32_t address, int blockCount) = 0;
    virtual QCoro::Task<> writeExtFlash(std::uint32_t address, QList<quint16> words) = 0;
    virtual QCoro::Task<> setGatewayMode(int mode) = 0;
    virtual QCoro::Task<int> modbusFileOpen(QString fileName, QString mode) = 0;
    virtual QCoro::Task<int> modbusFileWrite(int handle, std::uint32_t offset, QByteArray data) = 0;
    virtual QCoro::Task<> modbusFileClose(int handle) = 0;
    virtual QCoro::Task<FileStatusMap> modbusFileReadStatus(int handle) = 0;
    virtual QCoro::Task<bool> startBluetoothUpdate(QString fileName, QByteArray data) = 0;
};

// Loads a firmware file into the sensor through a FlashDevice. update reports
// every outcome through onProgress and never raises; it ends with exactly one
// report whose isUpdateStarted is false and whose state is a verdict (the
// gateway updater hands the verdict to the gateway's file-transfer reports).
class FirmwareUpdater {
public:
    virtual ~FirmwareUpdater() = default;

    // True when the update is done, false when it stopped on an error or a cancel.
    virtual QCoro::Task<bool> update(BtldrDescription bootloader, qint64 codeSignature,
                                     std::shared_ptr<FlashDevice> device, QString path, ProgressCallback onProgress) = 0;
    // Asks a running update to stop; only updaters that can stop safely act on it.
    virtual void cancel() {}
    // Whether cancel stops this updater.
    virtual bool canCancel() const { return false; }

    void setDelay(DelayFunction delay) { m_delay = std::move(delay); }

protected:
    QCoro::Task<> wait(std::chrono::milliseconds duration) const;
    // The wait function in use (for the steps that run outside the updater's members).
    DelayFunction pause() const { return m_delay ? m_delay : defaultDelay(); }

private:
    DelayFunction m_delay;
};

namespace ByteToUint16Converter {
// At most 123 words from `start` (246 bytes), each two bytes high byte first; an
// odd last byte becomes a high byte with 0 low. None when nothing is left.
std::optional<QList<quint16>> convertByteToUint16(const QByteArray &bytes, qsizetype start);
} // namespace ByteToUint16Converter
