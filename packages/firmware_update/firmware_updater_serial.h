#pragma once

#include "firmware_update/firmware_updater.h"

// Boot loaders 01 and 03 over a serial link: checks the file against the sensor,
// restarts the sensor into its boot loader on the boot loader's link settings,
// erases the pages the file needs, writes it page by page, switches the link
// back and waits until the sensor runs the file's firmware. cancel has no
// effect: a half-written flash is worse than a finished one.
class FirmwareUpdaterSerial : public FirmwareUpdater {
public:
    static constexpr int bootloaderAttempts = 20;
    static constexpr int verificationAttempts = 60;

    FirmwareUpdaterSerial();

    QCoro::Task<bool> update(BtldrDescription bootloader, qint64 codeSignature, std::shared_ptr<FlashDevice> device,
                             QString path, ProgressCallback onProgress) override;
};

// The sector variant for boot loader 02: fixed 4,096-byte sectors at flash pages
// 2 and up, one erase command for the program memory, no factory mode and no
// switch of the link's settings.
class FirmwareUpdaterSerialL151 : public FirmwareUpdater {
public:
    static constexpr int sectorSize = 4096;
    static constexpr int firstFlashPage = 2;

    FirmwareUpdaterSerialL151();

    QCoro::Task<bool> update(BtldrDescription bootloader, qint64 codeSignature, std::shared_ptr<FlashDevice> device,
                             QString path, ProgressCallback onProgress) override;
};
