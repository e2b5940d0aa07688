#include "pages/sensor_update/sensor_update_vm.h"

#include "firmware_update/sensor_update_service.h"
#include "global_logger/global_logger.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"

namespace {

const QString nothingToSay = QStringLiteral("---");

// The text of an error that a service call raised.
QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

} // namespace

SensorUpdateVm::SensorUpdateVm(SensorUpdateService001 &service, QObject *parent)
    : PageViewModel(parent), m_service(service)
{
    // The latest update (started from an earlier page, running or ended) is shown as it
    // stands, with its file; a header verdict of an earlier page is not an update's.
    if (const std::optional<UpdateProgress> &last = m_service.lastProgress()) {
        m_model.percent = last->percent;
        m_model.text = last->text;
        m_model.updateState = last->updateState;
        if (const auto &file = m_service.updateFile()) {
            m_model.filePath = file->path;
            m_model.firmwareInfo = file->info;
        }
    }
    refreshRunning(m_model);
    m_progress = m_service.listenProgress([guard = guard(), this](const UpdateProgress &progress) {
        if (guard)
            onProgress(progress);
    });
    m_running = m_service.listenRunning([guard = guard(), this] {
        if (!guard)
            return;
        SensorUpdateModel model = m_model;
        refreshRunning(model);
        setModel(std::move(model));
    });
}

SensorUpdateVm::~SensorUpdateVm()
{
    dispose();
}

void SensorUpdateVm::onStart()
{
    runDetached(init());
}

void SensorUpdateVm::onDispose()
{
    // The update goes on in the service; only this page stops hearing it.
    m_progress.reset();
    m_running.reset();
    m_fileChoices.cancel();
}

bool SensorUpdateVm::typeMatches() const
{
    const std::optional<FirmwareInfo> &file = m_model.firmwareInfo;
    if (!file || file->deviceTypeName == nothingToSay)
        return true;
    const std::optional<SensorInfo> &sensor = m_model.sensorInfo;
    return sensor && sensor->name == file->deviceTypeName;
}

bool SensorUpdateVm::canStart() const
{
    // Only a file that was read and that names what it holds (or, sent whole, holds
    // something) is started; the status line says why another is not.
    const std::optional<FirmwareInfo> &file = m_model.firmwareInfo;
    return !m_model.isUpdateStarted && !m_model.isLoading && m_model.filePath && file && file->refusal.isEmpty()
        && typeMatches();
}

void SensorUpdateVm::setModel(SensorUpdateModel model)
{
    if (isDisposed() || model == m_model)
        return;
    m_model = std::move(model);
    emit changed();
}

void SensorUpdateVm::refreshRunning(SensorUpdateModel &model) const
{
    model.isUpdateStarted = m_isStarting || m_service.isRunning();
    model.canCancel = model.isUpdateStarted && m_service.canCancel();
}

void SensorUpdateVm::showFailure(SensorUpdateModel &model, const std::exception_ptr &failure) const
{
    model.text = failureText(failure);
    model.updateState = UpdateState::nok;
}

void SensorUpdateVm::onProgress(const UpdateProgress &progress)
{
    if (m_headerReads > 0 && !m_model.isUpdateStarted) {
        // The verdict of a header read: it belongs to the read that ends right
        // after it, and counts only if that read is still the latest choice.
        m_headerReport = progress;
        return;
    }
    SensorUpdateModel model = m_model;
    model.percent = progress.percent;
    model.text = progress.text;
    model.updateState = progress.updateState;
    refreshRunning(model);
    setModel(std::move(model));
}

QCoro::Task<> SensorUpdateVm::init()
{
    const Guard guard = this->guard();
    try {
        const SensorInfo sensor = co_await m_service.getDeviceInfo();
        if (!guard)
            co_return;
        const QStringList extensions = co_await m_service.getUpdateFileExtensions();
        if (!guard)
            co_return;
        SensorUpdateModel model = m_model;
        model.sensorInfo = sensor;
        model.allowedExtensions = extensions;
        setModel(std::move(model));
    } catch (...) {
        if (!guard)
            co_return;
        const std::exception_ptr failure = std::current_exception();
        GlobalLogger::warn(QStringLiteral("Sensor update page: the sensor could not be read: ") + failureText(failure));
        SensorUpdateModel model = m_model;
        showFailure(model, failure);
        setModel(std::move(model));
    }
}

QCoro::Task<> SensorUpdateVm::setFile(QString path)
{
    if (m_model.isUpdateStarted)
        co_return;
    const auto ticket = m_fileChoices.next(*this);
    SensorUpdateModel model = m_model;
    model.filePath = path;
    // A new file starts with an empty bar: the last run's percent belongs to its file.
    model.percent = 0;
    model.text.clear();
    model.updateState = UpdateState::init;
    model.firmwareInfo.reset();
    model.isLoading = true;
    setModel(std::move(model));
    std::optional<FirmwareInfo> info;
    std::exception_ptr failure;
    ++m_headerReads;
    try {
        const auto read = m_service.getFirmwareInfo(path);
        info = co_await read;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!ticket.guard)
        co_return;
    --m_headerReads;
    const std::optional<UpdateProgress> report = std::exchange(m_headerReport, std::nullopt);
    if (!ticket)
        co_return; // a later choice took over
    model = m_model;
    model.isLoading = false;
    model.firmwareInfo = info;
    if (report) {
        model.percent = report->percent;
        model.text = report->text;
        model.updateState = report->updateState;
    }
    if (failure)
        showFailure(model, failure);
    setModel(std::move(model));
}

QCoro::Task<> SensorUpdateVm::startUpdate()
{
    if (!canStart())
        co_return;
    const Guard guard = this->guard();
    m_isStarting = true;
    SensorUpdateModel model = m_model;
    refreshRunning(model);
    setModel(std::move(model));
    std::exception_ptr failure;
    try {
        const auto started = m_service.startUpdate(m_model.filePath);
        co_await started;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    m_isStarting = false;
    model = m_model;
    if (failure)
        showFailure(model, failure);
    refreshRunning(model);
    setModel(std::move(model));
}

QCoro::Task<> SensorUpdateVm::cancelUpdate()
{
    if (!canStop())
        co_return;
    const Guard guard = this->guard();
    std::exception_ptr failure;
    try {
        const auto cancelled = m_service.cancelUpdate();
        co_await cancelled;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    // The service reports "Update canceled" only where the update did stop.
    SensorUpdateModel model = m_model;
    if (failure)
        showFailure(model, failure);
    refreshRunning(model);
    setModel(std::move(model));
}
