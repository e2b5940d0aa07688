/*
 * Shared pieces of the updaters. A reporter keeps running percentages from falling back. File
 * reading and the program-header check throw with the user's text. A coroutine checks whether the
 * sensor came back running the file's firmware, and notReturnedText explains why not from the
 * ReturnCheck that runsFirmware filled in, so both must be given the same object in that order.
 * bestEffort logs clean-up errors instead of passing them on.
 */
#include "firmware_update/update_steps.h"

#include "global_logger/global_logger.h"
#include "qr_utils/errors.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

void ProgressReporter::running(int percent, const QString &text, const QString &sector)
{
    report(UpdateProgress{percent, text, true, UpdateState::init, sector, {}});
}

// Example: running reports of 30, 25, 40 come out as 30, 30, 40. An ok or nok passes with its own
// percent and sets the mark back to 0, so a following run starts again from scratch.
UpdateProgress MonotonicProgress::apply(UpdateProgress progress)
{
    if (progress.updateState == UpdateState::init) {
        progress.percent = std::max(progress.percent, m_highest);
        m_highest = progress.percent;
    } else {
        m_highest = 0;
    }
    return progress;
}

void ProgressReporter::report(UpdateProgress progress)
{
    // The mark is updated even when no callback is set.
    progress = m_progress.apply(std::move(progress));
    if (m_callback)
        m_callback(progress);
}

void ProgressReporter::fail(const QString &text)
{
    report(UpdateProgress{0, text, false, UpdateState::nok, {}, {}});
}

void ProgressReporter::succeed(const QString &text)
{
    report(UpdateProgress{100, text, false, UpdateState::ok, {}, {}});
}

QString update_steps::kiloBytes(qint64 bytes, int decimals)
{
    // Example: 1536 bytes with 1 decimal gives "1.5".
    return QString::number(static_cast<double>(bytes) / 1024.0, 'f', decimals);
}

QByteArray update_steps::readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(file.errorString());
    QByteArray bytes = file.readAll();
    // readAll can return partial data on a read error. This check turns that case into an
    // Exception instead of a short image.
    if (file.error() != QFileDevice::NoError)
        throw Exception(file.errorString());
    return bytes;
}

bool update_steps::isBootloaderFile(const QString &path)
{
    // The match is case-sensitive and ignores folder names. "BOOT/fw.bin" does not match, while
    // "fw_BOOT.bin" does.
    return QFileInfo(path).fileName().contains(QLatin1String("BOOT"));
}

HeaderInformation update_steps::checkProgramFile(const QString &path, qint64 fileLength, qint64 headerOffset,
                                                 qint64 sensorSignature)
{
    HeaderInformation header;
    ProgramFile file(header);
    QFile device(path);
    // The header is read against the file's actual size. The caller's fileLength is used only for
    // the length check that follows.
    if (!device.open(QIODevice::ReadOnly) || file.readHeaderFrom(device, device.size(), headerOffset).isFailure())
        throw UpdateFailure(QStringLiteral("Failed to read firmware header"));
    const ProgFileResult length = ProgramFile::checkLength(header, fileLength);
    if (length.isFailure())
        throw UpdateFailure(progFileErrorText(length, {}));
    // Both signatures are printed in hex, without leading zeros.
    if (header.codeSignature != sensorSignature)
        throw UpdateFailure(QStringLiteral("Firmware signature mismatch: File(0x%1) != Device(0x%2)")
                                .arg(QString::number(header.codeSignature, 16),
                                     QString::number(static_cast<quint64>(sensorSignature), 16)));
    return header;
}

QCoro::Task<bool> update_steps::runsFirmware(std::shared_ptr<FlashDevice> device, HeaderInformation header,
                                              ReturnCheck *seen)
{
    // With no signature, seen stays untouched and answered stays false. notReturnedText then
    // reports that the sensor did not come back.
    const std::optional<std::uint32_t> signature = co_await device->getCodeSignature();
    if (!signature)
        co_return false;
    seen->answered = true;
    seen->signature = signature;
    const std::optional<std::uint32_t> version = co_await device->getSoftwareVersion();
    seen->version = version;
    // An unreadable version makes the result false and leaves seen->version empty.
    co_return *signature == static_cast<std::uint32_t>(header.codeSignature) && version
        && *version == static_cast<std::uint32_t>(header.codeVersion);
}

QString update_steps::notReturnedText(const ReturnCheck &seen, const HeaderInformation &header)
{
    // The checks run in a fixed order, so a wrong signature is reported before a missing or wrong
    // version.
    if (!seen.answered)
        return QStringLiteral("Update failed: the sensor did not come back after the update");
    if (seen.signature && *seen.signature != static_cast<std::uint32_t>(header.codeSignature))
        return QStringLiteral("Update failed: the sensor came back with code signature 0x%1 instead of 0x%2")
            .arg(QString::number(*seen.signature, 16), QString::number(header.codeSignature, 16));
    if (!seen.version)
        return QStringLiteral("Update failed: the sensor's software version could not be read after the update");
    return QStringLiteral("Update failed: the sensor runs version %1 instead of %2")
        .arg(FirmwareUpdate::codeversion2String(*seen.version), FirmwareUpdate::codeversion2String(header.codeVersion));
}

QCoro::Task<> update_steps::bestEffort(QCoro::Task<> step, QString what)
{
    try {
        // Only std::exception is caught and logged as a warning. Anything else still propagates.
        co_await std::move(step);
    } catch (const std::exception &e) {
        GlobalLogger::warn(QStringLiteral("%1 failed: %2").arg(what, errorText(e)));
    }
}
