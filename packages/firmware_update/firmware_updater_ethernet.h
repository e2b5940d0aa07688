#pragma once

#include "firmware_update/firmware_updater.h"

// Boot loaders 01 and 03 over Modbus TCP: writes the file into the sensor's
// external flash while the application runs (erasing the blocks it needs
// first), restarts the sensor into its boot loader, waits for it to drop off
// the network and to come back with the file's firmware. cancel has no effect.
class FirmwareUpdaterEthernet : public FirmwareUpdater {
public:
    static constexpr int chunkBytes = 240;
    static constexpr int rebootPolls = 30;
    static constexpr int reconnectPolls = 30;

    QCoro::Task<bool> update(BtldrDescription bootloader, qint64 codeSignature, std::shared_ptr<FlashDevice> device,
                             QString path, ProgressCallback onProgress) override;

    // A chunk of file bytes as words, high byte first; an odd last byte is a high byte with 0 low.
    static QList<quint16> chunkWords(const QByteArray &file, qint64 offset, int size);
};
