/*
 * Holds the state of the norm-curve writer form and runs its actions as coroutines over the writer
 * service. Choosing a CSV converts it into an image and then inspects that image, while choosing
 * an image inspects it directly. canWrite turns true only after an inspection has passed and no
 * CSV error is set. The sensor actions claim the busy flag through begin, clear old results
 * through reset and release the flag with finish. Meanwhile the service's progress reports flow
 * through observer into progress, message and state. After each co_await a guard is tested, so a
 * view model that went away meanwhile is not touched again.
 */
#include "pages/factory/fac_normcurve_writer_vm001.h"

#include "shared/keep_alive_reader.h"
#include "qr_utils/errors.h"

#include <QFileInfo>

FacNormcurveWriterVm001::FacNormcurveWriterVm001(CommunicationService &comserv, QObject *parent)
    : PageViewModel(parent), m_service(comserv), m_keepAlive(new KeepAliveReader(comserv, this))
{
}

FacNormcurveWriterVm001::~FacNormcurveWriterVm001()
{
    dispose();
}

void FacNormcurveWriterVm001::onStart()
{
    // The check means a repeated onStart does not restart a keep-alive reader that is already
    // running.
    if (!m_keepAlive->isActive())
        m_keepAlive->start();
}

void FacNormcurveWriterVm001::onDispose()
{
    m_keepAlive->stop();
}

bool FacNormcurveWriterVm001::canWrite() const
{
    // A path alone is never enough: m_binaryValid is cleared whenever a new CSV or image is
    // chosen, and it turns true only when an inspection stores info.
    return !m_busy && m_binaryPath && !m_binaryPath->isEmpty() && m_csvError.isEmpty() && m_binaryValid;
}

QStringList FacNormcurveWriterVm001::binaryInfoItems() const
{
    if (!m_binaryInfo)
        return {};
    const NormcurveBinaryInfo &info = *m_binaryInfo;
    // The items follow the order of the info line. An empty gas string shows as "-".
    return {QStringLiteral("✓"),
            QStringLiteral("%1 B").arg(info.fileSize),
            QStringLiteral("CRC ") + info.crcText,
            QStringLiteral("v") + info.versionText,
            QStringLiteral("Var: ") + info.variant,
            QStringLiteral("Gas: ") + (info.gas.isEmpty() ? QStringLiteral("-") : info.gas)};
}

QString FacNormcurveWriterVm001::binaryInfoSource() const
{
    // Sensor info takes precedence over the file name. The flag is set after a read-back and
    // cleared by setBinaryChecked whenever a file is inspected.
    if (m_infoFromSensor)
        return QStringLiteral("Sensor image");
    return m_binaryPath ? QFileInfo(*m_binaryPath).fileName() : QString();
}

void FacNormcurveWriterVm001::notify()
{
    emit changed();
}

bool FacNormcurveWriterVm001::begin()
{
    // The call refuses while another action runs or after disposal, and it leaves every field as
    // it was.
    if (m_busy || isDisposed())
        return false;
    m_busy = true;
    return true;
}

void FacNormcurveWriterVm001::reset()
{
    m_csvError.clear();
    m_binaryError.clear();
    m_progress = 0;
    m_message.clear();
    // Busy stays true because every caller has already passed begin. State goes back to init, so
    // the ok or nok of the last action does not show during the new one.
    m_busy = true;
    m_state = UpdateState::init;
    notify();
}

void FacNormcurveWriterVm001::finish()
{
    m_busy = false;
    notify();
}

void FacNormcurveWriterVm001::setBinaryChecked(std::optional<NormcurveBinaryInfo> info, QString error)
{
    // Validity follows the presence of info. The sensor flag is cleared so that the info line
    // names the file again.
    m_binaryValid = info.has_value();
    m_binaryInfo = std::move(info);
    m_infoFromSensor = false;
    m_binaryError = std::move(error);
}

ProgressCallback FacNormcurveWriterVm001::observer(ReportMapping mapping)
{
    // The guard is captured by copy, so reports that arrive after the view model went away are
    // dropped.
    return [this, guard = guard(), mapping](const UpdateProgress &report) {
        if (!guard)
            return;
        // The percent is mapped into this operation's slice of the bar. With base 50 and span 50,
        // a report of 40 gives 50 + 40 * 50 / 100 = 70. The default mapping (base 0, span 100)
        // passes the percent through unchanged.
        m_progress = mapping.base + report.percent * mapping.span / 100;
        m_message = mapping.prefix + report.text;
        m_state = report.updateState;
        notify();
    };
}

QCoro::Task<> FacNormcurveWriterVm001::init()
{
    // There is nothing to load, so one notification lets the view draw its initial state.
    notify();
    co_return;
}

QCoro::Task<> FacNormcurveWriterVm001::setFile(QString path)
{
    if (m_busy || isDisposed())
        co_return;
    m_csvPath = path;
    m_binaryPath.reset();
    m_progress = 0;
    m_message.clear();
    m_state = UpdateState::init;
    m_csvError.clear();
    // The old image's info and validity are dropped before the conversion starts, so canWrite is
    // false throughout it.
    setBinaryChecked(std::nullopt, {});
    notify();

    const Guard guard = this->guard();
    // The failure text is carried out of the catch handler because co_await is not allowed inside
    // a handler. The inspection below needs to co_await.
    QString failure;
    try {
        // m_askReplace is consulted when an image file already exists for this CSV.
        auto convert = FacNormcurveWriterService001::prepareBinaryFromCsv(path, m_askReplace);
        const std::optional<NormcurvePreparedBinary> prepared = co_await std::move(convert);
        if (!guard)
            co_return;
        // An empty result means the existing image was kept. No image path is set, so canWrite
        // stays false until that image is chosen through setBinaryFile.
        if (!prepared) {
            m_message = QStringLiteral("Existing binary file kept; choose it below to use it");
            notify();
            co_return;
        }
        m_binaryPath = prepared->binaryPath;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // The inspection only runs when the conversion succeeded. It stores the image's info itself
    // when the image passes.
    if (failure.isEmpty()) {
        auto check = checkBinaryFile(*m_binaryPath);
        const std::optional<QString> checked = co_await std::move(check);
        // None means the view model went away during the inspection. Otherwise an empty string
        // means the image passed.
        if (!checked)
            co_return;
        failure = *checked;
    }
    if (!guard)
        co_return;
    // A failure of either the conversion or the inspection is shown both as the CSV error and as
    // the image error, and it leaves canWrite false.
    if (!failure.isEmpty()) {
        m_csvError = failure;
        m_binaryError = failure;
        m_state = UpdateState::nok;
        m_message = QStringLiteral("CSV parse error");
    }
    notify();
}

QCoro::Task<std::optional<QString>> FacNormcurveWriterVm001::checkBinaryFile(QString path)
{
    const Guard guard = this->guard();
    try {
        auto inspect = FacNormcurveWriterService001::inspectBinaryFile(path);
        NormcurveBinaryInfo info = co_await std::move(inspect);
        if (!guard)
            co_return std::nullopt;
        // The info is stored here, so callers only have to handle the failure text.
        setBinaryChecked(std::move(info), {});
        co_return QString();
    } catch (const std::exception &e) {
        // After the view model went away the error is swallowed and none is returned, so callers
        // do not touch fields.
        if (!guard)
            co_return std::nullopt;
        co_return errorText(e);
    }
}

QCoro::Task<> FacNormcurveWriterVm001::setBinaryFile(QString path)
{
    if (m_busy || isDisposed())
        co_return;
    m_binaryPath = path;
    m_progress = 0;
    m_message.clear();
    m_state = UpdateState::init;
    m_csvError.clear();
    m_binaryError.clear();
    // Only validity is cleared here. The old info stays shown until the inspection replaces it or
    // the failure branch below clears it.
    m_binaryValid = false;
    notify();

    auto check = checkBinaryFile(path);
    const std::optional<QString> failure = co_await std::move(check);
    // None means the view model went away. An empty string means the image passed and its info is
    // already stored.
    if (!failure)
        co_return;
    if (!failure->isEmpty()) {
        setBinaryChecked(std::nullopt, *failure);
        m_state = UpdateState::nok;
        m_message = QStringLiteral("Binary parse error");
    }
    notify();
}

QCoro::Task<> FacNormcurveWriterVm001::startUpload()
{
    // canWrite rejects a missing or unchecked image before begin can claim the busy flag.
    if (!canWrite() || !begin())
        co_return;
    notify();
    const Guard guard = this->guard();
    // The default mapping sends the write's percent straight to the bar, with no prefix on the
    // message.
    auto write = m_service.writeNormcurveBinaryFile(*m_binaryPath, observer({}));
    co_await std::move(write);
    // After disposal finish is skipped, so busy is not cleared and nothing is emitted.
    if (guard)
        finish();
}

QCoro::Task<std::optional<NormcurveSensorReadResult>> FacNormcurveWriterVm001::readFromSensor()
{
    if (!begin())
        co_return std::nullopt;
    reset();
    const Guard guard = this->guard();
    auto read = m_service.readNormcurveFromSensor(observer({}));
    std::optional<NormcurveSensorReadResult> result = co_await std::move(read);
    // The result still goes back to the caller, but no field is touched after the view model went
    // away.
    if (!guard)
        co_return result;
    // A failed read leaves the previous info and its source in place.
    if (result) {
        m_binaryInfo = result->info;
        m_infoFromSensor = true;
    }
    finish();
    co_return result;
}

QCoro::Task<> FacNormcurveWriterVm001::restartSensor()
{
    if (!begin())
        co_return;
    reset();
    const Guard guard = this->guard();
    auto restart = m_service.restartSensor(observer({}));
    co_await std::move(restart);
    if (guard)
        finish();
}

QCoro::Task<NormcurveWriteReadVerifyResult> FacNormcurveWriterVm001::writeReadVerify()
{
    if (!begin())
        co_return NormcurveWriteReadVerifyResult{false, QStringLiteral("Another operation is running"), std::nullopt};
    reset();
    // Every early exit marks nok, releases the busy flag and returns a failed result without
    // sensor data.
    const auto stop = [this](const QString &summary) {
        m_state = UpdateState::nok;
        finish();
        return NormcurveWriteReadVerifyResult{false, summary, std::nullopt};
    };
    if (!m_binaryPath || m_binaryPath->isEmpty()) {
        m_message = QStringLiteral("No binary file selected");
        co_return stop(m_message);
    }
    const QString path = *m_binaryPath;
    QByteArray image;
    try {
        // The image is read before anything is sent to the sensor. An unreadable file therefore
        // fails early, and the bytes are kept for the comparison after the read-back.
        image = FacNormcurveWriterService001::readImageFile(path);
    } catch (const std::exception &e) {
        m_message = QStringLiteral("Binary validation failed");
        co_return stop(QStringLiteral("Binary validation failed: ") + errorText(e));
    }

    // The write fills the bar's first half, the read-back its second.
    const Guard guard = this->guard();
    auto write = m_service.writeNormcurveBinaryFile(path, observer({QStringLiteral("Write: "), 0, 50}));
    const bool written = co_await std::move(write);
    if (!guard)
        co_return NormcurveWriteReadVerifyResult{};
    if (!written)
        co_return stop(m_message.isEmpty() ? QStringLiteral("Write step failed") : m_message);

    // The read fills the second half: a report of 100 puts the bar at 50 + 100 * 50 / 100 = 100.
    auto read = m_service.readNormcurveFromSensor(observer({QStringLiteral("Read: "), 50, 50}));
    std::optional<NormcurveSensorReadResult> result = co_await std::move(read);
    if (!guard)
        co_return NormcurveWriteReadVerifyResult{};
    if (!result)
        co_return stop(QStringLiteral("Read step failed"));

    // An empty difference text means the written image and the read-back image match.
    const QString difference = NormcurveFile::compareImages(image, result->bytes);
    const bool equal = difference.isEmpty();
    // The info line shows the read-back image even when the verification failed.
    m_binaryInfo = result->info;
    m_infoFromSensor = true;
    m_progress = 100;
    m_state = equal ? UpdateState::ok : UpdateState::nok;
    // A difference text that begins with "expected CRC" is reported as a CRC mismatch. Any other
    // difference is reported as a differing image.
    if (equal)
        m_message = QStringLiteral("Write/Read/Verify successful");
    else if (difference.startsWith(QLatin1String("expected CRC")))
        m_message = QStringLiteral("Verify failed (CRC mismatch)");
    else
        m_message = QStringLiteral("Verify failed (image differs)");
    finish();
    const QString summary = equal ? QStringLiteral("Write/Read/Verify successful (CRC %1)").arg(result->info.crcText)
                                  : QStringLiteral("Verify failed: ") + difference;
    co_return NormcurveWriteReadVerifyResult{equal, summary, std::move(result)};
}
