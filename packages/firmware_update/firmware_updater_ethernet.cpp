/*
 * Updates firmware by writing it into the sensor's external flash while the application keeps
 * running, then restarts into the boot loader. First the file is loaded and its header is checked
 * against the expected code signature. Next, every block the file covers is erased and the file is
 * written in chunkBytes pieces as 16-bit words. Factory mode and a reset to boot follow. The
 * updater then waits for the sensor to drop off the link and polls until it comes back running the
 * file's firmware. Factory mode is the only state to undo on failure, and only until the restart.
 */
#include "firmware_update/firmware_updater_ethernet.h"

#include "firmware_update/update_steps.h"
#include "global_logger/global_logger.h"
#include "qr_utils/errors.h"

#include <QFileInfo>

#include <algorithm>

using namespace std::chrono_literals;

QList<quint16> FirmwareUpdaterEthernet::chunkWords(const QByteArray &file, qint64 offset, int size)
{
    // Returns an empty list when the conversion gives no value.
    return ByteToUint16Converter::convertByteToUint16(file.mid(offset, size), 0).value_or(QList<quint16>{});
}

QCoro::Task<bool> FirmwareUpdaterEthernet::update(BtldrDescription bootloader, qint64 codeSignature,
                                                  std::shared_ptr<FlashDevice> device, QString path,
                                                  ProgressCallback onProgress)
{
    ProgressReporter progress(std::move(onProgress));
    progress.running(0, QStringLiteral("Starting Ethernet firmware update..."));
    if (!QFileInfo(path).isFile()) {
        progress.fail(QStringLiteral("Firmware file not found"));
        co_return false;
    }

    bool factoryMode = false;
    QString failure;
    try {
        progress.running(1, QStringLiteral("Loading firmware file..."));
        const QByteArray file = update_steps::readWholeFile(path);
        const qint64 length = file.size();
        progress.running(2, QStringLiteral("File loaded: %1 KB").arg(update_steps::kiloBytes(length, 1)));
        progress.running(3, QStringLiteral("Verifying firmware signature..."));
        const HeaderInformation header =
            update_steps::checkProgramFile(path, length, bootloader.headerOffset.value, codeSignature);

        const qint64 blockSize = bootloader.blockSize.value;
        // A zero block size would divide by zero in the block count below.
        if (blockSize <= 0)
            throw UpdateFailure(QStringLiteral("Ethernet update failed: the boot-loader definition gives a block size of %1")
                                    .arg(blockSize));
        // Rounds up: 100000 bytes in 4096-byte blocks gives 25 blocks, the last one partly used.
        const qint64 blockCount = (length + blockSize - 1) / blockSize;
        progress.running(2, QStringLiteral("Preparing flash memory..."));
        for (qint64 i = 1; i <= blockCount; ++i) {
            // Erases one block at each block start: 0, 4096, 8192 and so on.
            co_await device->eraseExtFlash(static_cast<std::uint32_t>(blockSize * (i - 1)), 1);
            // Erase progress rises to 5: with 25 blocks, block 1 gives 1 + 4/25 = 1 and block 25
            // gives 5.
            progress.running(static_cast<int>(1 + i * 4 / blockCount),
                             QStringLiteral("Erasing block %1/%2").arg(i).arg(blockCount));
        }

        progress.running(5, QStringLiteral("Writing firmware data to external flash..."));
        for (qint64 offset = 0; offset < length;) {
            // For a 1000-byte file: four chunks of 240 bytes, then one of 40.
            const int size = static_cast<int>(std::min<qint64>(chunkBytes, length - offset));
            co_await device->writeExtFlash(static_cast<std::uint32_t>(offset), chunkWords(file, offset, size));
            offset += size;
            // Write progress spans 5 to 95, clamped so it never passes 95.
            progress.running(static_cast<int>(std::min<qint64>(95, 5 + offset * 90 / length)),
                             QStringLiteral("Writing firmware: %1%")
                                 .arg(QString::number(static_cast<double>(offset) / length * 100.0, 'f', 1)));
        }

        progress.running(95, QStringLiteral("Resetting device to bootloader..."));
        factoryMode = true;
        co_await device->setFactoryMode();
        co_await device->resetDeviceToBoot();
        // The reset to boot ends factory mode, so from here a failure does not try to leave it.
        factoryMode = false; // the restart ends it

        progress.running(96, QStringLiteral("Waiting for device reboot (disconnecting)..."));
        // Stops at the first poll that sees no connection or throws. If the sensor still looks
        // connected after rebootPolls seconds, the update goes on to the reconnect phase anyway.
        for (int poll = 1; poll <= rebootPolls; ++poll) {
            bool connected = false;
            try {
                connected = co_await device->getConnectionStatus();
            } catch (const std::exception &) {
                connected = false;
            }
            if (!connected)
                break;
            co_await wait(1s);
            progress.running(96, QStringLiteral("Waiting for device reboot: %1s/%2 s...").arg(poll).arg(rebootPolls));
        }

        progress.running(97, QStringLiteral("Waiting for device to reconnect..."));
        update_steps::ReturnCheck seen;
        for (int poll = 1; poll <= reconnectPolls; ++poll) {
            try {
                // Both the connection and the running firmware must check out in the same poll.
                // seen keeps what the sensor answered across all polls for the failure text.
                if (co_await device->getConnectionStatus() && co_await update_steps::runsFirmware(device, header, &seen)) {
                    progress.succeed(QStringLiteral("Firmware update completed successfully"));
                    co_return true;
                }
            } catch (const std::exception &e) {
                GlobalLogger::debug(QStringLiteral("Reconnect poll %1: %2").arg(poll).arg(errorText(e)));
            }
            co_await wait(1s);
            // Reconnect progress rises from 97 to at most 100 over reconnectPolls polls.
            progress.running(std::min(100, 97 + poll * 3 / reconnectPolls),
                             QStringLiteral("Reconnecting: %1s/%2 s...").arg(poll).arg(reconnectPolls));
        }
        // If the sensor answered at all, the text says which firmware it runs; otherwise it says
        // the sensor never came back.
        failure = seen.answered ? update_steps::notReturnedText(seen, header)
                                : QStringLiteral("Firmware update failed: the device did not reconnect");
    } catch (const UpdateFailure &e) {
        failure = e.text();
    } catch (const std::exception &e) {
        failure = QStringLiteral("Ethernet update failed: %1").arg(errorText(e));
    }
    if (factoryMode)
        co_await update_steps::bestEffort(device->quitFactoryMode(), QStringLiteral("Leaving factory mode"));
    progress.fail(failure);
    co_return false;
}
