#pragma once

#include "firmware_update/firmware_updater.h"


// Boot loader 04 over Modbus (RTU, TCP or the simulator): uploads the whole file
// (".upk" or ".txt") under its own name through the Modbus file protocol in
// chunks of at most 232 bytes, then checks the size the sensor reports. The one
// updater that honours cancel: it stops before the next chunk and closes the file.
class FirmwareUpdaterBtldr04Modbus : public FirmwareUpdater {
public:
    static constexpr int chunkBytes = 232;

    QCoro::Task<bool> update(BtldrDescription bootloader, qint64 codeSignature, std::shared_ptr<FlashDevice> device,
                             QString path, ProgressCallback onProgress) override;
    void cancel() override { m_cancel = true; }
    bool canCancel() const override { return true; }
    void clearCancel() { m_cancel = false; }
    bool isCancelRequested() const { return m_cancel; }

private:
    bool m_cancel = false;
};

// Boot loader 04 behind the Bluetooth gateway: hands the whole file to the
// gateway's file transfer. Its part ends once the gateway accepted the file; the
// transfer's progress and verdict arrive as the gateway's file-transfer reports.
class FirmwareUpdaterBtldr04Bluetooth : public FirmwareUpdater {
public:
    QCoro::Task<bool> update(BtldrDescription bootloader, qint64 codeSignature, std::shared_ptr<FlashDevice> device,
                             QString path, ProgressCallback onProgress) override;
    // The gateway's transfer is cancelled through the sensor interface.
    bool canCancel() const override { return true; }
};

// The file's bytes, read in blocks; after each block `onBlock(read, length)`.
// Exception with the file's error text when it cannot be read.
QByteArray readFileInBlocks(const QString &path, const std::function<void(qint64, qint64)> &onBlock);
