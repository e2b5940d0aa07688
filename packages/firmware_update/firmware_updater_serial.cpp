/*
 * Implements two serial boot-loader updaters that share file loading, page writing and the final
 * firmware check. The paged updater follows a fixed sequence: factory mode, reset to boot, then
 * switching the link to the boot loader's baud rate and word order. After that it polls for the
 * boot loader's code signature and erases the pages the file needs. It writes them from the start
 * page, then resets and restores the link before waiting for the new firmware. The sector updater
 * resets to boot, sends one signature request and erases by sector count, then writes sectors from
 * a fixed first page, resets and waits. Every failure ends in one fail report; only the paged
 * updater records steps to undo.
 */
#include "firmware_update/firmware_updater_serial.h"

#include "firmware_update/update_steps.h"
#include "global_logger/logger.h"
#include "qr_utils/errors.h"

#include <QFileInfo>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Fetches the logger by name and switches it off. The constructors call this so that update, which
// fetches the same name, starts from an off logger.
Logger &makeLogger(const QString &name)
{
    Logger &logger = Logger::get(name);
    // The step logs of the serial updaters are not written.
    logger.setLevel(LogLevel::Off);
    return logger;
}

// The page buffer of `size` bytes: the file's bytes from `written`, zero-filled.
QByteArray pageBuffer(const QByteArray &file, qint64 written, int size)
{
    // Example: a 1000-byte file, size 256, written 768 gives 232 file bytes followed by 24 zeros,
    // so every buffer is exactly size bytes.
    QByteArray buffer = file.mid(written, size);
    buffer.append(QByteArray(size - buffer.size(), '\0'));
    return buffer;
}

QString writingText(qint64 index, qint64 count, qint64 written, qint64 length)
{
    // The page index counts from zero, so it is shown plus one.
    return QStringLiteral("Writing page %1 of %2 (%3 KB / %4 KB)")
        .arg(index + 1)
        .arg(count)
        .arg(update_steps::kiloBytes(written, 1), update_steps::kiloBytes(length, 1));
}

// Selects the page, sends the buffer in chunks of at most 123 words, programs it.
QCoro::Task<> writePage(std::shared_ptr<FlashDevice> device, int page, QByteArray buffer)
{
    co_await device->setFlashPage(page);
    // Steps through the buffer 246 bytes at a time, the 123 words named above; a conversion that
    // gives no value ends the sending early.
    for (qsizetype start = 0; start < buffer.size(); start += 246) {
        const auto words = ByteToUint16Converter::convertByteToUint16(buffer, start);
        if (!words)
            break;
        co_await device->writeFlashPageData(*words);
    }
    // The page is programmed only after all its data was sent.
    co_await device->cmdFlashPage(page);
}

// The file bytes together with the header that checkProgramFile read from them.
struct LoadedFirmware {
    QByteArray file;
    HeaderInformation header;
};

// Steps "Loading firmware file..." to "Verifying firmware signature...": the
// file and its checked header; UpdateFailure or the read error otherwise.
LoadedFirmware loadFirmware(ProgressReporter &progress, const QString &path, const BtldrDescription &bootloader,
                            qint64 codeSignature, int loadedPercent, int verifyPercent)
{
    progress.running(1, QStringLiteral("Loading firmware file..."));
    LoadedFirmware firmware;
    firmware.file = update_steps::readWholeFile(path);
    progress.running(loadedPercent,
                     QStringLiteral("File loaded: %1 KB").arg(update_steps::kiloBytes(firmware.file.size(), 1)));
    progress.running(verifyPercent, QStringLiteral("Verifying firmware signature..."));
    firmware.header =
        update_steps::checkProgramFile(path, firmware.file.size(), bootloader.headerOffset.value, codeSignature);
    return firmware;
}

// Polls up to 60 times, 500 ms apart, until the sensor runs the file's firmware.
// The success report when it does; the failure text when it does not.
QCoro::Task<std::optional<QString>> awaitFirmware(std::shared_ptr<FlashDevice> device, HeaderInformation header,
                                                  ProgressReporter *progress, DelayFunction pause, Logger *log)
{
    constexpr int attempts = FirmwareUpdaterSerial::verificationAttempts;
    progress->running(95, QStringLiteral("Waiting for device to become operational..."));
    update_steps::ReturnCheck seen;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        try {
            // The result is inverted: an empty optional means success, and the success report was
            // already sent here.
            if (co_await update_steps::runsFirmware(device, header, &seen)) {
                progress->succeed(QStringLiteral("Update completed successfully"));
                co_return std::nullopt;
            }
        } catch (const std::exception &e) {
            log->info(QStringLiteral("verification %1: %2").arg(attempt).arg(errorText(e)));
        }
        // Progress rises from 95; at the last attempt 95 + 5 = 100 is clipped to 99, so only the
        // success report reaches 100.
        progress->running(std::min(99, 95 + attempt * 5 / attempts),
                          QStringLiteral("Device verification: %1/%2...").arg(attempt).arg(attempts));
        co_await pause(500ms);
    }
    // After every attempt has failed, the text built from what the sensor did answer.
    co_return update_steps::notReturnedText(seen, header);
}

// Writes the file in buffers of `size` bytes from flash page `firstPage` on.
QCoro::Task<> writePages(std::shared_ptr<FlashDevice> device, QByteArray file, int size, int firstPage,
                         int basePercent, int spanPercent, QString errorWord, ProgressReporter *progress,
                         DelayFunction pause)
{
    const qint64 length = file.size();
    // Rounds up, so a partial last page is still written, zero-filled by pageBuffer.
    const qint64 count = (length + size - 1) / size;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 written = i * size;
        const int page = static_cast<int>(firstPage + i);
        try {
            co_await writePage(device, page, pageBuffer(file, written, size));
        } catch (const std::exception &e) {
            // The index in the message counts from zero.
            throw UpdateFailure(QStringLiteral("Error writing %1 %2: %3").arg(errorWord).arg(i).arg(errorText(e)));
        }
        // The percent uses written, the start of the page just written: for the paged updater 8 +
        // written * 87 / length, capped at 95.
        progress->running(static_cast<int>(std::min<qint64>(95, basePercent + written * spanPercent / length)),
                          writingText(i, count, written, length), QString::number(i + 1));
        co_await pause(20ms);
    }
}

// The checks before any work: a boot-loader file is refused, a missing file too.
// False after the failure report.
bool fileAccepted(ProgressReporter &progress, const QString &path)
{
    // The boot-loader-file check comes before the existence check, so a missing boot-loader file
    // is refused as not implemented.
    if (update_steps::isBootloaderFile(path)) {
        progress.fail(QStringLiteral("Bootloader update not implemented"));
        return false;
    }
    progress.running(1, QStringLiteral("Starting Serial Firmware update..."));
    return true;
}

bool fileExists(ProgressReporter &progress, const QString &path)
{
    if (QFileInfo(path).isFile())
        return true;
    progress.fail(QStringLiteral("File does not exist"));
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Paged updater

FirmwareUpdaterSerial::FirmwareUpdaterSerial()
{
    makeLogger(QStringLiteral("FirmwareUpdaterSerial"));
}

QCoro::Task<bool> FirmwareUpdaterSerial::update(BtldrDescription bootloader, qint64 codeSignature,
                                                std::shared_ptr<FlashDevice> device, QString path,
                                                ProgressCallback onProgress)
{
    Logger &log = Logger::get(QStringLiteral("FirmwareUpdaterSerial"));
    ProgressReporter progress(std::move(onProgress));
    if (!fileAccepted(progress, path))
        co_return false;
    co_await wait(50ms);
    if (!fileExists(progress, path))
        co_return false;

    // What has to be undone when the update stops half-way.
    bool factoryMode = false;
    // Set once the link is switched to the boot loader's settings, so the cleanup switches it
    // back.
    bool bootloaderLink = false;
    QString failure;
    try {
        const LoadedFirmware firmware = loadFirmware(progress, path, bootloader, codeSignature, 2, 3);
        const qint64 length = firmware.file.size();

        const qint64 pageSize = bootloader.pageSize.value;
        if (pageSize <= 0)
            throw UpdateFailure(QStringLiteral("Update failed: the boot-loader definition gives a page size of %1")
                                    .arg(pageSize));
        // The erase request carries the start address in a 16-bit field; a larger
        // one would erase another region.
        const qint64 startAddress = bootloader.startPage * pageSize;
        // Example: start page 64 with 1024-byte pages gives 0x10000, which is refused; start page
        // 63 gives 0xFC00, which fits.
        if (bootloader.startPage < 0 || startAddress > 0xFFFF)
            throw UpdateFailure(
                QStringLiteral("Update failed: the flash start address 0x%1 does not fit the boot loader's erase request")
                    .arg(QString::number(startAddress, 16)));
        const qint64 pageCount = (length + pageSize - 1) / pageSize;
        log.info(QStringLiteral("%1 bytes in %2 pages of %3 bytes").arg(length).arg(pageCount).arg(pageSize));

        progress.running(4, QStringLiteral("Entering bootloader mode..."));
        factoryMode = true;
        co_await device->setFactoryMode();
        co_await device->resetDeviceToBoot();
        bootloaderLink = true;
        co_await device->connectBtldrSerial(true, static_cast<int>(bootloader.baudrate), bootloader.wordOrder);

        progress.running(5, QStringLiteral("Waiting for device to connect with bootloader..."));
        bool inBootloader = false;
        // Stops at the first truthy signature. The progress stays at 5 until the last attempt,
        // where attempt / bootloaderAttempts becomes 1.
        for (int attempt = 1; attempt <= bootloaderAttempts && !inBootloader; ++attempt) {
            if (co_await device->getCodeSignatureBtldr()) {
                inBootloader = true;
            } else {
                progress.running(std::min(6, 5 + attempt / bootloaderAttempts),
                                 QStringLiteral("Reconnecting: %1/%2...").arg(attempt).arg(bootloaderAttempts));
            }
        }
        if (!inBootloader)
            throw UpdateFailure(QStringLiteral("Failed to connect to bootloader after multiple attempts"));
        progress.running(6, QStringLiteral("Sensor in bootloader mode connected"));

        progress.running(7, QStringLiteral("Erasing flash memory..."));
        // Erases pageCount pages from the start page, the same pages writePages fills below.
        co_await device->erasePages(static_cast<int>(bootloader.startPage), static_cast<int>(pageSize),
                                    static_cast<int>(pageCount));

        progress.running(8, QStringLiteral("Writing firmware data..."));
        // Writing spans percent 8 to 95, starting at the boot loader's start page.
        co_await writePages(device, firmware.file, static_cast<int>(pageSize), static_cast<int>(bootloader.startPage), 8,
                            87, QStringLiteral("page"), &progress, pause());

        progress.running(95, QStringLiteral("Finalizing update..."));
        // The second reset leaves the boot loader. Both flags are cleared after the link is
        // restored, so a failed firmware check does not undo anything.
        co_await device->resetDeviceToBoot();
        co_await device->connectBtldrSerial(false, static_cast<int>(bootloader.baudrate), bootloader.wordOrder);
        bootloaderLink = false;
        factoryMode = false; // the restart ends it

        const std::optional<QString> notReturned = co_await awaitFirmware(device, firmware.header, &progress, pause(), &log);
        if (!notReturned)
            co_return true;
        failure = *notReturned;
    } catch (const UpdateFailure &e) {
        failure = e.text();
    } catch (const std::exception &e) {
        failure = QStringLiteral("Update failed: %1").arg(errorText(e));
    }

    // Back to the application's link settings and out of factory mode, as far as
    // the sensor still answers.
    if (bootloaderLink)
        co_await update_steps::bestEffort(
            device->connectBtldrSerial(false, static_cast<int>(bootloader.baudrate), bootloader.wordOrder),
            QStringLiteral("Restoring the link"));
    // Runs after the link restore, so factory mode is left over the application's link settings.
    if (factoryMode)
        co_await update_steps::bestEffort(device->quitFactoryMode(), QStringLiteral("Leaving factory mode"));
    progress.fail(failure);
    co_return false;
}

// ---------------------------------------------------------------------------------------------
// Sector updater

FirmwareUpdaterSerialL151::FirmwareUpdaterSerialL151()
{
    makeLogger(QStringLiteral("FirmwareUpdaterSerialL151"));
}

QCoro::Task<bool> FirmwareUpdaterSerialL151::update(BtldrDescription bootloader, qint64 codeSignature,
                                                    std::shared_ptr<FlashDevice> device, QString path,
                                                    ProgressCallback onProgress)
{
    Logger &log = Logger::get(QStringLiteral("FirmwareUpdaterSerialL151"));
    ProgressReporter progress(std::move(onProgress));
    // Short-circuits: the existence check runs only for a file that was not refused.
    if (!fileAccepted(progress, path) || !fileExists(progress, path))
        co_return false;

    QString failure;
    try {
        const LoadedFirmware firmware = loadFirmware(progress, path, bootloader, codeSignature, 1, 1);
        // Rounds up to whole sectors of sectorSize bytes.
        const qint64 sectorCount = (firmware.file.size() + sectorSize - 1) / sectorSize;
        // Writing always starts at firstFlashPage; the definition's start page only appears in
        // this log line.
        log.info(QStringLiteral("%1 sectors from page %2 (start page %3 not used)")
                     .arg(sectorCount)
                     .arg(firstFlashPage)
                     .arg(bootloader.startPage));

        progress.running(1, QStringLiteral("Entering bootloader mode..."));
        // This path never enters factory mode or switches the link, so a failure has nothing to
        // undo.
        co_await device->resetDeviceToBoot();
        // The answer does not matter: the boot loader takes the erase either way.
        co_await device->getCodeSignatureBtldr();

        progress.running(3, QStringLiteral("Erasing flash memory..."));
        co_await device->erasePrgMem(static_cast<int>(sectorCount * 16));
        co_await wait(5ms);

        progress.running(5, QStringLiteral("Writing firmware data..."));
        // Writing spans percent 30 to 95, so the progress jumps from 5 to 30 once the first sector
        // is written.
        co_await writePages(device, firmware.file, sectorSize, firstFlashPage, 30, 65, QStringLiteral("sector"),
                            &progress, pause());

        progress.running(95, QStringLiteral("Finalizing update..."));
        co_await device->resetDeviceToBoot();

        const std::optional<QString> notReturned =
            co_await awaitFirmware(device, firmware.header, &progress, pause(), &log);
        if (!notReturned)
            co_return true;
        failure = *notReturned;
    } catch (const UpdateFailure &e) {
        failure = e.text();
    } catch (const std::exception &e) {
        failure = QStringLiteral("Update failed: %1").arg(errorText(e));
    }
    // Every failure is reported here once: read errors, header checks, writes and the firmware
    // check alike.
    progress.fail(failure);
    co_return false;
}
