/*
 * Implements the two boot-loader-04 update paths and a blockwise file reader that both paths use.
 * The Modbus path works in a fixed order: it loads the file, enters factory mode, switches the
 * gateway off, opens a write handle and writes chunks at the file position. It then checks the
 * size the sensor reports and closes the handle. If the update fails or is cancelled, local flags
 * record how far it got, and only those steps are undone, in reverse order. The Bluetooth path
 * loads the file and hands it to the device in one call, and its part ends once the gateway
 * accepts it. m_cancel is the only state kept between calls: cancel() sets it and the upload loop
 * reads it.
 */
#include "firmware_update/firmware_updater_btldr04.h"

#include "firmware_update/update_steps.h"
#include "global_logger/global_logger.h"
#include "qr_platform/screen_wake_lock.h"
#include "qr_utils/errors.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace std::chrono_literals;

// Reads 64 KB at a time into a buffer reserved to the size at open, calling onBlock with the
// running total and that size after each block so callers can scale progress. For a 150 KB file
// onBlock sees 64, 128 and 150 KB.
QByteArray readFileInBlocks(const QString &path, const std::function<void(qint64, qint64)> &onBlock)
{
    constexpr qint64 blockSize = 64 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(file.errorString());
    const qint64 length = file.size();
    QByteArray bytes;
    bytes.reserve(length);
    while (!file.atEnd()) {
        const QByteArray block = file.read(blockSize);
        // An empty read with an error throws. An empty read without one ends the loop early, so
        // the bytes returned can be fewer than the size reported at open.
        if (block.isEmpty() && file.error() != QFileDevice::NoError)
            throw Exception(file.errorString());
        if (block.isEmpty())
            break;
        bytes.append(block);
        onBlock(bytes.size(), length);
    }
    return bytes;
}

namespace {

// The size on the sensor matches when it is the file's, or the file's plus the
// zero byte that the file protocol appends to an odd last chunk.
bool sizeMatches(qint64 reported, qint64 length)
{
    // Example: length 1001 accepts 1001 or 1002; length 1000 accepts only 1000.
    return reported == length || (length % 2 == 1 && reported == length + 1);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Modbus file updater

QCoro::Task<bool> FirmwareUpdaterBtldr04Modbus::update(BtldrDescription, qint64, std::shared_ptr<FlashDevice> device,
                                                       QString path, ProgressCallback onProgress)
{
    // The caller keeps the updater until the update ends (the flag is read after waits).
    m_cancel = false;
    ProgressReporter progress(std::move(onProgress));
    progress.running(0, QStringLiteral("Starting Modbus firmware update..."));
    if (!QFileInfo(path).isFile()) {
        progress.fail(QStringLiteral("Firmware file does not exist"));
        co_return false;
    }

    // Holds a value only while the device has the file open, so the cleanup below closes it only
    // then.
    std::optional<int> handle;
    // These flags are set just before their calls, so a call that throws part-way is still undone
    // by the cleanup.
    bool factoryMode = false;
    bool gatewayOff = false;
    bool cancelled = false;
    QString failure;
    try {
        progress.running(1, QStringLiteral("Loading firmware file..."));
        int loadLevel = 1;
        const QByteArray file = readFileInBlocks(path, [&](qint64 read, qint64 length) {
            // Maps the load onto percent 1 to 3: half the file read gives 0.5 * 2 + 1 = 2, all of
            // it gives 3. A report goes out only when the level rises.
            const int level = static_cast<int>(static_cast<double>(read) / length * 2) + 1;
            if (level > loadLevel) {
                progress.running(level, QStringLiteral("Loading file... %1 KB / %2 KB")
                                            .arg(update_steps::kiloBytes(read, 2), update_steps::kiloBytes(length, 2)));
                loadLevel = level;
            }
        });
        const qint64 length = file.size();
        progress.running(3, QStringLiteral("File loaded: %1 KB").arg(update_steps::kiloBytes(length, 1)));
        co_await wait(500ms);

        progress.running(4, QStringLiteral("Disabling gateway..."));
        factoryMode = true;
        co_await device->setFactoryMode();
        gatewayOff = true;
        co_await device->setGatewayMode(0);
        co_await wait(500ms);

        const QString name = QFileInfo(path).fileName();
        progress.running(4, QStringLiteral("Opening file on device via Modbus..."));
        co_await wait(500ms);
        // Opens the file under its own name, without the directory, in write mode.
        handle = co_await device->modbusFileOpen(name, QStringLiteral("write"));
        progress.running(5, QStringLiteral("File opened (handle: 0x%1), starting upload...")
                                .arg(QString::number(*handle, 16)));
        co_await wait(500ms);

        // The device offset follows the file position: a chunk the sensor took
        // only in part is sent again from the first byte it did not take.
        qint64 position = 0;
        int uploadLevel = 5;
        while (position < length) {
            // Cancel is seen only between chunks; a write already awaited runs to its end first.
            if (m_cancel) {
                cancelled = true;
                break;
            }
            // At most chunkBytes bytes from the current position, fewer for the last chunk.
            const QByteArray chunk = file.mid(position, chunkBytes);
            const int written =
                co_await device->modbusFileWrite(*handle, static_cast<std::uint32_t>(position), chunk);
            // A count of zero or less would leave the position unchanged and repeat the same chunk
            // forever, so it ends the update.
            if (written <= 0)
                throw Exception(QStringLiteral("the sensor took no bytes at offset %1").arg(position));
            // An odd chunk travels with a zero byte appended, which the sensor counts.
            position += std::min<qint64>(written, chunk.size());
            // Upload spans percent 5 to 95: half the file written gives 0.5 * 90 + 5 = 50.
            const int level = static_cast<int>(static_cast<double>(position) / length * 90) + 5;
            if (level > uploadLevel) {
                progress.running(level, QStringLiteral("Uploading... %1% (%2 KB / %3 KB)")
                                            .arg(QString::number(static_cast<double>(position) / length * 100, 'f', 1),
                                                 update_steps::kiloBytes(position, 2),
                                                 update_steps::kiloBytes(length, 1)));
                uploadLevel = level;
            }
            co_await wait(20ms);
        }

        if (!cancelled) {
            progress.running(95, QStringLiteral("Upload complete, verifying..."));
            co_await wait(500ms);
            const FileStatusMap status = co_await device->modbusFileReadStatus(*handle);
            // A status without a size reads as 0, which fails the check for any non-empty file.
            const qint64 size = status.value(QStringLiteral("size"), 0);
            if (!sizeMatches(size, length))
                throw Exception(QStringLiteral("File size mismatch. Expected: %1, Got: %2").arg(length).arg(size));
            progress.running(96, QStringLiteral("File verification successful: %1 bytes").arg(size));

            progress.running(97, QStringLiteral("Closing file..."));
            // The handle is cleared before the close, so a close that throws is not closed a
            // second time by the cleanup.
            const int open = *handle;
            handle.reset();
            co_await device->modbusFileClose(open);
            co_await wait(500ms);
            progress.running(98, QStringLiteral("File closed successfully"));
            co_await wait(500ms);
            progress.succeed(QStringLiteral("Modbus firmware update completed successfully"));
            co_await wait(500ms);
            // Success returns here, so the cleanup below runs only after a failure or a cancel.
            co_return true;
        }
    } catch (const UpdateFailure &e) {
        // An UpdateFailure text is reported unchanged; any other exception gets the Modbus prefix.
        failure = e.text();
    } catch (const std::exception &e) {
        failure = QStringLiteral("Modbus update failed: %1").arg(errorText(e));
    }

    // Stopped: close the file, switch the gateway back on and leave factory mode,
    // as far as the sensor still answers.
    if (handle)
        co_await update_steps::bestEffort(device->modbusFileClose(*handle), QStringLiteral("Closing the firmware file"));
    if (gatewayOff)
        co_await update_steps::bestEffort(device->setGatewayMode(1), QStringLiteral("Switching the gateway back on"));
    if (factoryMode)
        co_await update_steps::bestEffort(device->quitFactoryMode(), QStringLiteral("Leaving factory mode"));
    // A cancel reports its own text without the pauses used for a failure.
    if (cancelled) {
        progress.fail(QStringLiteral("Update canceled"));
        co_return false;
    }
    co_await wait(500ms);
    progress.fail(failure);
    co_await wait(500ms);
    co_return false;
}

// ---------------------------------------------------------------------------------------------
// Gateway file updater

QCoro::Task<bool> FirmwareUpdaterBtldr04Bluetooth::update(BtldrDescription, qint64, std::shared_ptr<FlashDevice> device,
                                                          QString path, ProgressCallback onProgress)
{
    ProgressReporter progress(std::move(onProgress));
    progress.running(0, QStringLiteral("Starting Bluetooth firmware update..."));
    // The screen stays awake while the file is read and handed over; the update
    // service holds it on until the gateway's verdict.
    const ScreenWakeLock::Hold awake;
    // The wake lock is already held here and is released on every return, including this one.
    if (!QFileInfo(path).isFile()) {
        progress.fail(QStringLiteral("File does not exist"));
        co_return false;
    }
    QString failure;
    try {
        progress.running(0, QStringLiteral("Loading firmware file..."));
        int loadLevel = 0;
        const QByteArray file = readFileInBlocks(path, [&](qint64 read, qint64 length) {
            // Loading spans percent 0 to 50: half the file read gives 25.
            const int level = static_cast<int>(static_cast<double>(read) / length * 50);
            if (level > loadLevel) {
                progress.running(level, QStringLiteral("Loading file... %1 KB / %2 KB")
                                            .arg(update_steps::kiloBytes(read, 1), update_steps::kiloBytes(length, 1)));
                loadLevel = level;
            }
        });
        progress.running(50, QStringLiteral("File loaded: %1 KB").arg(update_steps::kiloBytes(file.size(), 1)));
        co_await wait(500ms);
        progress.running(60, QStringLiteral("Starting sensor update via Bluetooth..."));
        // The whole file goes in one call. True means only that the gateway accepted it, so the
        // updater returns at 70 without a success report.
        if (co_await device->startBluetoothUpdate(QFileInfo(path).fileName(), file)) {
            // The transfer runs on in the gateway; its reports carry on from here.
            progress.running(70, QStringLiteral("Bluetooth update initiated - file transfer in progress..."));
            co_return true;
        }
        // Reached when the gateway refuses the file without throwing.
        failure = QStringLiteral("Failed to initiate Bluetooth update");
    } catch (const std::exception &e) {
        failure = QStringLiteral("Bluetooth update failed: %1").arg(errorText(e));
    }
    progress.fail(failure);
    co_return false;
}
