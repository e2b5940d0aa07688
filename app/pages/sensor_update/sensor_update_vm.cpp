#include "pages/sensor_update/sensor_update_vm.h"

#include "firmware_update/sensor_update_service.h"
#include "global_logger/global_logger.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"

namespace {

const QString nothingToSay = QStringLiteral("---");

} // namespace

SensorUpdateVm::SensorUpdateVm(SensorUpdateService001 &service, QObject *parent)
    : PageViewModel(parent), m_service(service)
{
    // A running update (started from an earlier page) is shown as it stands.
    if (const std::optional<UpdateProgress> &last = m_service.lastProgress()) {
        m_model.percent = last->percent;
        m_model.text = last->text;
        m_model.updateState = last->updateState;
    }
    refreshRunning(m_model);
    m_progress = m_service.listenProgress([guard = guard(), this](const UpdateProgress &progress) {
        if (guard)
            onProgress(progress);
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
    return !m_model.isUpdateStarted && !m_model.isLoading && m_model.filePath && typeMatches();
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

void SensorUpdateVm::showFailure(SensorUpdateModel &model, const std::exception &error) const
{
    model.text = errorText(error);
    model.updateState = UpdateState::nok;
}

void SensorUpdateVm::onProgress(const UpdateProgress &progress)
{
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
    SensorUpdateModel read;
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
    } catch (const std::exception &e) {
        if (!guard)
            co_return;
        GlobalLogger::warn(QStringLiteral("Sensor update page: the sensor could not be read: ") + errorText(e));
        SensorUpdateModel model = m_model;
        showFailure(model, e);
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
    model.text.clear();
    model.updateState = UpdateState::init;
    model.firmwareInfo.reset();
    model.isLoading = true;
    setModel(std::move(model));
    std::optional<FirmwareInfo> info;
    std::exception_ptr failure;
    try {
        info = co_await m_service.getFirmwareInfo(path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!ticket)
        co_return; // a later choice (or the page's end) took over
    model = m_model;
    model.isLoading = false;
    model.firmwareInfo = info;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            showFailure(model, e);
        } catch (...) {
            model.text = QStringLiteral("Unknown error");
            model.updateState = UpdateState::nok;
        }
    }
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
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            showFailure(model, e);
        } catch (...) {
            model.text = QStringLiteral("Unknown error");
            model.updateState = UpdateState::nok;
        }
    }
    refreshRunning(model);
    setModel(std::move(model));
}

QCoro::Task<> SensorUpdateVm::cancelUpdate()
{
    if (!canStop())
        co_return;
    const Guard guard = this->guard();
    try {
        co_await m_service.cancelUpdate();
    } catch (const std::exception &e) {
        if (!guard)
            co_return;
        SensorUpdateModel model = m_model;
        showFailure(model, e);
        refreshRunning(model);
        setModel(std::move(model));
        co_return;
    }
    if (!guard)
        co_return;
    // The service reports "Update canceled" only where the update did stop.
    SensorUpdateModel model = m_model;
    refreshRunning(model);
    setModel(std::move(model));
}
