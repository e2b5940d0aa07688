/*
 * Turns a normcurve CSV into a binary image file, checks image files, and moves the image to and
 * from a sensor through a Modbus file session. The public device methods capture the current link
 * once and hand it to coroutines. Each of these checks that a sensor is present and the link is
 * not Bluetooth, then takes a per-sensor SensorClaim. The write and read coroutines then enter
 * factory and gateway mode, open the sensor file, transfer chunks while reporting progress, close
 * the file, and in their cleanup close any still-open handle and leave the modes. The first
 * failure's text is what ProgressReporter reports.
 */
#include "norm_curve/fac_normcurve_writer_service001.h"

#include "firmware_update/update_steps.h"
#include "global_logger/logger.h"
#include "qr_com_service/communication_service.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>

using namespace std::chrono_literals;

namespace {

// Messages shared by the early checks of the device operations.
const QString kNoInterface = QStringLiteral("No sensor interface available");
const QString kModbusOnly = QStringLiteral("Normcurve transfer is supported only via Modbus connection.");
const QString kSensorBusy = QStringLiteral("Another normcurve operation is still running on this sensor.");

// One operation per sensor at a time: its factory and gateway modes and its file session
// belong to that operation until it has left them. An operation runs on when its form is
// closed, so a form opened again meanwhile must not start a second one beside it.
// Held by the operation's coroutine for its whole run (UI thread only).
class SensorClaim {
public:
    explicit SensorClaim(const SensorInterface *sensor)
    {
        // The claim is taken only if no other claim holds this sensor; otherwise m_sensor stays
        // null and held() is false.
        if (!claimed().contains(sensor)) {
            claimed().insert(sensor);
            m_sensor = sensor;
        }
    }
    ~SensorClaim()
    {
        // Releases only a claim it took, so a refused claim cannot free another operation's
        // sensor.
        if (m_sensor)
            claimed().remove(m_sensor);
    }
    // Copying is deleted so that each entry is removed exactly once.
    SensorClaim(const SensorClaim &) = delete;
    SensorClaim &operator=(const SensorClaim &) = delete;
    bool held() const { return m_sensor != nullptr; }

private:
    static QSet<const SensorInterface *> &claimed()
    {
        // A single set, local to the function and keyed by interface address, shared by every
        // claim.
        static QSet<const SensorInterface *> sensors;
        return sensors;
    }
    const SensorInterface *m_sensor = nullptr;
};

// "<path without its extension>.bin" (".bin" appended where the name has none).
QString binaryPathFor(const QString &csvPath)
{
    const QFileInfo info(csvPath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // dot > 0 keeps a name with only a leading dot whole: "/d/curve.v2.csv" gives
    // "/d/curve.v2.bin", "/d/.csv" gives "/d/.csv.bin" and "/d/curve" gives "/d/curve.bin".
    const QString base = dot > 0 ? name.left(dot) : name;
    return QDir(info.path()).filePath(base + QStringLiteral(".bin"));
}

void writeFileFlushed(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a failed open, a short write or a failed
    // commit leaves any existing file as it was and throws its error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(file.errorString());
}

// The class name of the interface object, such as "RqModbus".
QString className(const SensorInterface &sensor)
{
    const char *mangled = typeid(sensor).name();
    int status = 0;
    // The demangler returns a malloc'd buffer, which std::free releases; if demangling fails, the
    // mangled name is used.
    std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
}

QString percentText(qint64 part, qint64 whole)
{
    // One decimal place; 512 of 2048 gives "25.0". A whole of zero is never passed, because the
    // transfer loops do not run for an empty length.
    return QString::number(static_cast<double>(part) / static_cast<double>(whole) * 100.0, 'f', 1);
}

// The sensor leaves gateway mode and factory mode; each step is tried, a failure
// is logged and does not change the operation's result.
QCoro::Task<> leaveTransferModes(SensorInterfacePtr sensor, QString operation)
{
    Logger &log = FacNormcurveWriterService001::logger();
    try {
        // Each step has its own try, so factory mode is still left when leaving gateway mode
        // fails.
        co_await sensor->setGatewayMode(0);
        log.fine(QStringLiteral("Gateway disabled after normcurve %1").arg(operation));
    } catch (const std::exception &e) {
        log.warning(QStringLiteral("Failed to disable gateway after normcurve %1: %2").arg(operation, errorText(e)));
    }
    try {
        co_await sensor->quitFactoryMode();
        log.fine(QStringLiteral("Factory mode disabled after normcurve %1").arg(operation));
    } catch (const std::exception &e) {
        log.warning(QStringLiteral("Failed to leave factory mode after normcurve %1: %2").arg(operation, errorText(e)));
    }
}

QCoro::Task<> closeQuietly(SensorInterfacePtr sensor, int handle)
{
    try {
        // Used only for a handle that is still open after a failure.
        co_await sensor->modbusFileClose(handle);
    } catch (const std::exception &) {
        // The operation already failed; its first failure is the one reported.
    }
}

} // namespace

FacNormcurveWriterService001::FacNormcurveWriterService001(CommunicationService &comserv) : m_comserv(comserv) {}

Logger &FacNormcurveWriterService001::logger()
{
    return Logger::get(QStringLiteral("FacNormcurveWriterService001"));
}

FacNormcurveWriterService001::Link FacNormcurveWriterService001::link() const
{
    // An unknown Bluetooth state counts as not Bluetooth, which lets the Modbus transfer go ahead.
    return {m_comserv.currentInterface(), m_comserv.isBluetooth().value_or(false)};
}

// ---------------------------------------------------------------------------------------------
// Files

QCoro::Task<PreparedNormcurveBinary> FacNormcurveWriterService001::prepareBinary(QString csvPath)
{
    // These checks throw to the awaiting caller before any parsing.
    if (csvPath.isEmpty())
        throw Exception(QStringLiteral("No CSV file selected"));
    if (!QFileInfo(csvPath).isFile())
        throw Exception(QStringLiteral("CSV file does not exist"));
    const QByteArray raw = update_steps::readWholeFile(csvPath);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(raw);
    // Any invalid UTF-8 sequence rejects the whole file, rather than letting it through with
    // replacement characters.
    if (decoder.hasError())
        throw Exception(QStringLiteral("CSV file is not valid UTF-8 text"));

    const ParsedNormcurveCsv csv = NormcurveFile::parseCsv(NormcurveFile::splitLines(text));
    PreparedNormcurveBinary prepared;
    prepared.bytes = NormcurveFile::buildNormcurveBinary(csv);
    prepared.metadata = {csv.variant, csv.gas, NormcurveFile::formatVersion(csv.version),
                         static_cast<int>(csv.points.size())};
    prepared.binaryFile = binaryPathFor(csvPath);
    co_return prepared;
}

QCoro::Task<std::optional<NormcurvePreparedBinary>>
FacNormcurveWriterService001::prepareBinaryFromCsv(QString csvPath, ReplaceQuestion askReplace)
{
    const PreparedNormcurveBinary prepared = co_await prepareBinary(csvPath);
    // The folder may hold another ".bin" of the same name (a firmware file, say).
    if (QFileInfo::exists(prepared.binaryFile)) {
        // Without a question callback an existing file is never overwritten; the result is
        // nullopt, just as for a "no" answer.
        if (!askReplace)
            co_return std::nullopt;
        auto question = askReplace(prepared.binaryFile);
        if (!co_await std::move(question))
            co_return std::nullopt;
    }
    // Reached only when no file exists at that path or the replacement was accepted.
    writeFileFlushed(prepared.binaryFile, prepared.bytes);
    co_return NormcurvePreparedBinary{prepared.metadata, prepared.binaryFile};
}

QCoro::Task<NormcurveBinaryInfo> FacNormcurveWriterService001::inspectBinaryFile(QString path)
{
    co_return NormcurveFile::inspectBinary(readImageFile(path));
}

QByteArray FacNormcurveWriterService001::readImageFile(const QString &path)
{
    if (path.isEmpty())
        throw Exception(QStringLiteral("No binary file selected"));
    if (!QFileInfo(path).isFile())
        throw Exception(QStringLiteral("Binary file does not exist"));
    const QByteArray bytes = update_steps::readWholeFile(path);
    // Validates the whole file and throws on a bad image; the result is discarded, and only the
    // first imageSize bytes are returned.
    NormcurveFile::inspectBinary(bytes);
    return bytes.left(NormcurveFile::imageSize);
}

void FacNormcurveWriterService001::saveCsvText(const QString &path, const QString &csvText)
{
    writeFileFlushed(path, csvText.toUtf8());
}

NormcurveSensorReadResult FacNormcurveWriterService001::sensorReadOf(const QByteArray &image)
{
    NormcurveSensorReadResult read;
    read.info = NormcurveFile::inspectBinary(image);
    // The CSV text and the info both come from the same image bytes.
    read.csvText = NormcurveFile::buildCsvText(read.info, NormcurveFile::parsePointsFromBinary(image));
    read.suggestedFileName = NormcurveFile::buildSuggestedCsvFileName(read.info);
    read.bytes = image;
    return read;
}

// ---------------------------------------------------------------------------------------------
// Device operations

QCoro::Task<bool> FacNormcurveWriterService001::writeNormcurveBinaryFile(QString path, ProgressCallback onProgress) const
{
    // The link is read now, so the operation keeps the interface that was current at this call.
    return writeImage(link(), std::move(path), std::move(onProgress));
}

QCoro::Task<std::optional<NormcurveSensorReadResult>>
FacNormcurveWriterService001::readNormcurveFromSensor(ProgressCallback onProgress) const
{
    return readImage(link(), std::move(onProgress));
}

QCoro::Task<bool> FacNormcurveWriterService001::restartSensor(ProgressCallback onProgress) const
{
    return restart(link(), std::move(onProgress));
}

QCoro::Task<bool> FacNormcurveWriterService001::writeImage(Link link, QString path, ProgressCallback onProgress)
{
    ProgressReporter progress(std::move(onProgress));
    Logger &log = logger();
    if (path.isEmpty()) {
        progress.fail(QStringLiteral("No binary file selected"));
        co_return false;
    }
    if (!QFileInfo(path).isFile()) {
        progress.fail(QStringLiteral("Binary file does not exist"));
        co_return false;
    }
    // A missing sensor reports no interface; a Bluetooth link reports that only Modbus is
    // supported.
    if (!link.sensor || link.bluetooth) {
        progress.fail(link.sensor ? kModbusOnly : kNoInterface);
        co_return false;
    }
    const SensorInterfacePtr sensor = link.sensor;
    // The claim lives until the coroutine ends, which covers its cleanup steps too.
    const SensorClaim claim(sensor.get());
    if (!claim.held()) {
        progress.fail(kSensorBusy);
        co_return false;
    }

    progress.running(0, QStringLiteral("Preparing normcurve upload..."));
    bool modesEntered = false;
    std::optional<int> handle;
    QString failure;
    try {
        // Checked again here: the file may have changed since it was chosen. Only the
        // image goes to the sensor, not bytes that follow it in the file.
        const QByteArray bytes = readImageFile(path);
        const qint64 length = bytes.size();
        progress.running(5, QStringLiteral("Binary file loaded (%1 bytes)").arg(length));

        // Set before setFactoryMode, so a throw from that call still leads to leaving the modes; a
        // file failure before this point leaves nothing.
        modesEntered = true;
        co_await sensor->setFactoryMode();
        progress.running(2, QStringLiteral("Factory mode enabled"));
        log.fine(QStringLiteral("Factory mode enabled before write normcurve"));
        co_await sensor->setGatewayMode(1);
        progress.running(8, QStringLiteral("Gateway enable"));
        co_await delay(2s);

        const QString name = QString::fromLatin1(sensorFileName);
        const QString mode = QStringLiteral("write");
        // Kept in an optional so that any failure after opening can still close the file.
        handle = co_await sensor->modbusFileOpen(name, mode);
        progress.running(10, QStringLiteral("File opened on sensor, uploading..."));
        co_await delay(500ms);

        // A chunk the sensor took only in part goes on from the first byte it did not take.
        qint64 offset = 0;
        while (offset < length) {
            const QByteArray chunk = bytes.mid(offset, writeChunkBytes);
            const int written = co_await sensor->modbusFileWrite(*handle, static_cast<std::uint32_t>(offset), chunk);
            // Zero or a negative count ends the transfer, so the loop cannot spin at the same
            // offset.
            if (written < 1)
                throw Exception(QStringLiteral("Write failed at offset %1").arg(offset));
            // The count is capped at the chunk size; if the sensor takes 100 bytes of a 256-byte
            // chunk, the next chunk starts 100 bytes further on.
            offset += std::min<qint64>(written, chunk.size());
            // Upload progress covers 10 to 95; halfway through, this gives 10 + 42 = 52.
            const int percent = std::min(95, 10 + static_cast<int>(static_cast<double>(offset) / length * 85));
            progress.running(percent, QStringLiteral("Uploading... %1%").arg(percentText(offset, length)));
            co_await delay(20ms);
        }

        progress.running(97, QStringLiteral("Closing file..."));
        const int open = *handle;
        // Cleared before closing, so a close that throws is not tried a second time by
        // closeQuietly.
        handle.reset();
        co_await sensor->modbusFileClose(open);
        co_await delay(500ms);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }

    // Still set only when a failure came after the open and before the normal close.
    if (handle)
        co_await closeQuietly(sensor, *handle);
    const QString operation = QStringLiteral("write");
    // The modes are left on success as well as on failure.
    if (modesEntered)
        co_await leaveTransferModes(sensor, operation);
    if (!failure.isEmpty()) {
        log.severe(QStringLiteral("Normcurve upload failed"), failure);
        progress.fail(QStringLiteral("Normcurve upload failed: %1").arg(failure));
        co_return false;
    }
    progress.succeed(QStringLiteral("Normcurve upload completed successfully"));
    co_return true;
}

QCoro::Task<std::optional<NormcurveSensorReadResult>> FacNormcurveWriterService001::readImage(Link link,
                                                                                               ProgressCallback onProgress)
{
    ProgressReporter progress(std::move(onProgress));
    Logger &log = logger();
    if (!link.sensor) {
        log.warning(QStringLiteral("Normcurve read aborted: no sensor interface available"));
        progress.fail(kNoInterface);
        co_return std::nullopt;
    }
    const SensorInterfacePtr sensor = link.sensor;
    // Logs the interface class, such as "RqModbus", before the Bluetooth check.
    log.info(QStringLiteral("Normcurve read requested via %1 (bluetooth=%2)")
                 .arg(className(*sensor), link.bluetooth ? QStringLiteral("true") : QStringLiteral("false")));
    if (link.bluetooth) {
        progress.fail(kModbusOnly);
        co_return std::nullopt;
    }
    const SensorClaim claim(sensor.get());
    if (!claim.held()) {
        progress.fail(kSensorBusy);
        co_return std::nullopt;
    }

    constexpr int size = NormcurveFile::imageSize;
    progress.running(0, QStringLiteral("Reading normcurve from sensor..."));
    log.info(QStringLiteral("Normcurve read via modbus file started"));
    std::optional<int> handle;
    std::optional<NormcurveSensorReadResult> result;
    QString failure;
    try {
        co_await sensor->setFactoryMode();
        progress.running(2, QStringLiteral("Factory mode enabled"));
        log.fine(QStringLiteral("Factory mode enabled before normcurve read"));
        co_await delay(500ms);
        co_await sensor->setGatewayMode(1);
        progress.running(5, QStringLiteral("Gateway enabled"));
        log.fine(QStringLiteral("Gateway enabled before normcurve read"));
        co_await delay(2s);

        const QString name = QString::fromLatin1(sensorFileName);
        const QString mode = QStringLiteral("read");
        handle = co_await sensor->modbusFileOpen(name, mode);
        progress.running(10, QStringLiteral("File opened on sensor, reading..."));
        log.info(QStringLiteral("Normcurve file opened with handle %1").arg(*handle));
        co_await delay(500ms);
        log.info(QStringLiteral("Normcurve read target size: %1 bytes").arg(size));

        QByteArray data;
        while (data.size() < size) {
            const auto offset = static_cast<std::uint32_t>(data.size());
            // The last request asks only for the bytes still missing.
            const int length = std::min<int>(readChunkBytes, size - static_cast<int>(offset));
            QByteArray chunk = co_await sensor->modbusFileRead(*handle, offset, length);
            // Only an empty first read is tried again, after a pause; a later empty chunk ends the
            // read.
            if (chunk.isEmpty() && offset == 0) {
                log.warning(QStringLiteral("Normcurve read: the first read returned no data; repeating it after a pause"));
                co_await delay(500ms);
                chunk = co_await sensor->modbusFileRead(*handle, offset, length);
            }
            if (chunk.isEmpty()) {
                log.warning(QStringLiteral("Normcurve read failed: empty chunk at offset %1 of %2").arg(offset).arg(size));
                throw Exception(QStringLiteral("Read failed at offset %1").arg(offset));
            }
            data += chunk;
            // A chunk longer than asked can push data past size; done is capped, so the text tops
            // out at "100.0".
            const qint64 done = std::min<qint64>(data.size(), size);
            // Read progress covers 10 to 90.
            const int percent = std::min(90, 10 + static_cast<int>(static_cast<double>(data.size()) / size * 80));
            progress.running(percent, QStringLiteral("Reading... %1%").arg(percentText(done, size)));
            co_await delay(20ms);
        }

        progress.running(92, QStringLiteral("Validating binary..."));
        // Bytes a long answer brought beyond the image stay: the image check judges them.
        NormcurveSensorReadResult read = sensorReadOf(data);

        progress.running(97, QStringLiteral("Closing file..."));
        const int open = *handle;
        // Cleared before closing, for the same reason as in the write.
        handle.reset();
        co_await sensor->modbusFileClose(open);
        co_await delay(500ms);
        // Set only after the close succeeded, so a failed close gives nullopt even though the
        // image was read.
        result = std::move(read);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }

    // Logged before cleanup, whereas the write logs its failure after cleanup.
    if (!failure.isEmpty())
        log.severe(QStringLiteral("Normcurve read via modbus file failed"), failure);
    if (handle)
        co_await closeQuietly(sensor, *handle);
    const QString operation = QStringLiteral("read");
    // Called on every path past the claim, because setFactoryMode is the first step inside the
    // try.
    co_await leaveTransferModes(sensor, operation);
    if (!failure.isEmpty()) {
        progress.fail(QStringLiteral("Normcurve read failed: %1").arg(failure));
        co_return std::nullopt;
    }
    progress.succeed(QStringLiteral("Normcurve read completed successfully"));
    co_return result;
}

QCoro::Task<bool> FacNormcurveWriterService001::restart(Link link, ProgressCallback onProgress)
{
    ProgressReporter progress(std::move(onProgress));
    if (!link.sensor || link.bluetooth) {
        progress.fail(link.sensor ? kModbusOnly : kNoInterface);
        co_return false;
    }
    const SensorInterfacePtr sensor = link.sensor;
    const SensorClaim claim(sensor.get());
    if (!claim.held()) {
        progress.fail(kSensorBusy);
        co_return false;
    }
    progress.running(0, QStringLiteral("Restarting sensor..."));
    QString failure;
    try {
        // The sensor restarts: factory mode ends with it.
        co_await sensor->setFactoryMode();
        // No file is opened and no mode is left afterwards; success means only that both calls
        // returned without throwing.
        co_await sensor->resetDevice();
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!failure.isEmpty()) {
        progress.fail(QStringLiteral("Sensor restart failed: %1").arg(failure));
        co_return false;
    }
    progress.succeed(QStringLiteral("Sensor restart triggered"));
    co_return true;
}
