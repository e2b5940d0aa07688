/*
 * Runs a value page's worker as two detached coroutines on the calling thread: a single
 * device-information pass and a repeating read cycle. Both share one connect attempt through
 * m_connecting. Every read goes through a time-out check; when the interface reports time-outs,
 * the check marks the worker stopped, tells the page once, and raises WorkerTimeoutException to
 * end the current cycle. keepGoing() is checked after each wait, so a stop or a destroyed page
 * ends the work before any further callback. When the loop ends, it completes m_loopDone, which
 * stop() awaits with a limit.
 */
#include "qr_sensor/com_service_worker.h"

#include "global_logger/global_logger.h"
#include "qr_com_service/communication_service.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_utils/format_utils.h"
#include "rq_interface/rq_interface.h"
#include "sensor_config/parameter_lookup.h"
#include "units/units.h"

#include <cmath>
#include <exception>
#include <limits>
#include <utility>

using namespace std::chrono_literals;

namespace {

// Ends a cycle (or the device-information pass) after a communication time-out.
class WorkerTimeoutException : public Exception {
public:
    WorkerTimeoutException() : Exception(QStringLiteral("ComServiceWorker: communication timed out")) {}
};

// Pause between two reads; a cycle lasts for its reads plus cyclePause.
constexpr auto readSpacing = 2ms;
constexpr auto cyclePause = 1s;

std::optional<qint64> asInteger(const std::optional<ParaValue> &value)
{
    if (const std::optional<qint64> integer = paraInt(value))
        return integer;
    if (const std::optional<double> real = paraReal(value); real && std::isfinite(*real))
        return static_cast<qint64>(*real);
    return std::nullopt;
}

// Whatever paraReal cannot read becomes NaN, which _referenceText treats as a missing part.
double asReal(const std::optional<ParaValue> &value)
{
    return paraReal(value).value_or(std::numeric_limits<double>::quiet_NaN());
}

} // namespace

SensorStatusSeverity SensorStatusUpdate::severity() const
{
    if (!errors.isEmpty())
        return SensorStatusSeverity::error;
    if (!warnings.isEmpty())
        return SensorStatusSeverity::warning;
    return SensorStatusSeverity::ok;
}

ComServiceWorker::ComServiceWorker(QObject *context, CommunicationService *comserv,
                                   std::shared_ptr<const SensorInfoModelList> infoModels,
                                   ReferenceTextCallback onReferenceText, StatusCallback onStatus,
                                   TimeoutCallback onTimeout, ValuesCallback onValues,
                                   std::shared_ptr<const SensorValueModelList> valueModels,
                                   LanguageCodeCallback languageCode)
    : m_context(context),
      m_comserv(comserv),
      m_valueModels(std::move(valueModels)),
      m_infoModels(std::move(infoModels)),
      m_onValues(std::move(onValues)),
      m_onReferenceText(std::move(onReferenceText)),
      m_onStatus(std::move(onStatus)),
      m_onTimeout(std::move(onTimeout)),
      m_languageCode(std::move(languageCode))
{
    // The members are checked rather than the arguments, because the arguments have already been
    // moved into them.
    if (!context || !comserv || !m_valueModels || !m_infoModels || !m_onValues || !m_onReferenceText || !m_onStatus
        || !m_onTimeout || !m_languageCode) {
        throw Exception(QStringLiteral("ComServiceWorker needs a page context, the communication service, both model "
                                       "lists, all four callbacks and the language"));
    }
}

ComServiceWorker::~ComServiceWorker() = default;

// A destroyed page nulls the QPointer, and the first check after that turns the run off for good,
// so stop() later sees a worker that is not running.
bool ComServiceWorker::keepGoing()
{
    if (m_isRunning && m_context.isNull())
        m_isRunning = false;
    return m_isRunning;
}

QCoro::Task<> ComServiceWorker::start()
{
    // Each coroutine holds a reference like this, so the owner can drop the worker while a
    // coroutine is suspended without destroying it.
    const auto keep = shared_from_this();
    if (m_isRunning) {
        GlobalLogger::info(QStringLiteral("ComServiceWorker: isRunning - return!!!"));
        co_return;
    }
    m_isRunning = true;
    // Each run gets a fresh OneShot, so a restarted worker does not see the previous run's
    // completion.
    m_loopDone = OneShot<bool>();
    // start does not wait for the pass or the loop; the 1 ms delay only lets them begin.
    runDetached(_loadDeviceInfo());
    runDetached(_runLoop());
    co_await delay(1ms);
}

QCoro::Task<> ComServiceWorker::stop()
{
    const auto keep = shared_from_this();
    // Clearing the flag is the stop signal; the loop notices it at its next keepGoing and then
    // completes m_loopDone.
    if (m_isRunning) {
        m_isRunning = false;
        co_await _waitForLoop(*m_loopDone);
        GlobalLogger::info(QStringLiteral("ComServiceWorker: finished!!!"));
        co_return;
    }
    GlobalLogger::info(QStringLiteral("ComServiceWorker: not running - wait for completion."));
    // The worker may already have stopped (a time-out or a destroyed page) while the loop is still
    // unwinding, so stop() waits for it then. Before any start, m_loopDone is empty and nothing is
    // awaited.
    if (m_loopDone && !m_loopDone->isDone())
        co_await _waitForLoop(*m_loopDone);
}

QCoro::Task<> ComServiceWorker::_waitForLoop(OneShot<bool> done)
{
    try {
        // wait answers false when the limit passes first; this and any std::exception while
        // waiting are logged, not raised.
        if (!co_await done.wait(loopWaitLimit)) {
            throw Exception(QStringLiteral("the loop did not end within %1 ms").arg(loopWaitLimit.count()));
        }
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("ComServiceWorker: Error waiting for worker completion: ") + errorText(e));
    }
}

void ComServiceWorker::_checkTimeoutDetected(const SensorInterface &iface)
{
    if (iface.isTimeoutDetected()) {
        // The page hears of a time-out once per run of time-outs; a read without a time-out clears
        // the flag below, so a later run of time-outs notifies again.
        if (!m_timeoutNotified) {
            m_timeoutNotified = true;
            // Only a live run tells the page; a stopped one just ends.
            const bool wasRunning = keepGoing();
            m_isRunning = false;
            if (wasRunning)
                m_onTimeout();
        }
        // Thrown on every timed-out read, whether or not the page was notified, so the current
        // cycle is abandoned.
        throw WorkerTimeoutException();
    }
    m_timeoutNotified = false;
}

QCoro::Task<std::optional<ParaValue>> ComServiceWorker::_getParaWithTimeoutCheck(SensorInterfacePtr iface,
                                                                               Parameter parameter)
{
    const auto keep = shared_from_this();
    std::optional<ParaValue> value = co_await iface->getPara(std::move(parameter));
    _checkTimeoutDetected(*iface);
    co_return value;
}

QCoro::Task<std::optional<ParaValue>> ComServiceWorker::_getParaByIdWithTimeoutCheck(SensorInterfacePtr iface,
                                                                                   QString id)
{
    const auto keep = shared_from_this();
    const std::optional<Parameter> parameter = getParameterById(id);
    // For an unknown id nothing is read, none is returned and no time-out check takes place.
    if (!parameter)
        co_return std::nullopt;
    co_return co_await _getParaWithTimeoutCheck(std::move(iface), *parameter);
}

QCoro::Task<bool> ComServiceWorker::_ensureConnected()
{
    const auto keep = shared_from_this();
    // If the other coroutine is already connecting, this call awaits that outcome instead of
    // starting a second connect; if that connect fails, the failure reaches this waiter too.
    if (co_await m_comserv->isConnected())
        co_return true;
    if (m_connecting)
        co_return (co_await m_connecting->wait()).value_or(false);
    // Published before the first wait, so the other coroutine finds it while connect is suspended.
    OneShot<bool> connecting;
    m_connecting = connecting;
    bool connected = false;
    try {
        connected = co_await m_comserv->connect(false);
    } catch (...) {
        // Cleared before the shot fails, so a later caller starts a fresh connect.
        m_connecting.reset();
        connecting.fail(std::current_exception());
        throw;
    }
    m_connecting.reset();
    connecting.complete(connected);
    co_return connected;
}

QCoro::Task<> ComServiceWorker::_loadDeviceInfo()
{
    const auto keep = shared_from_this();
    SensorInterfacePtr iface = m_comserv->currentInterface();
    if (!iface)
        throw StateError(QStringLiteral("Sensor is not selected."));
    const bool connected = co_await _ensureConnected();

    QList<ValueUpdate> updates;
    for (qsizetype i = 0; i < m_infoModels->size(); ++i) {
        // A stopped worker's readings would go nowhere.
        if (!keepGoing())
            co_return;
        const SensorInfoModelPtr model = m_infoModels->at(i);
        if (const std::optional<Parameter> parameter = getParameterById(model->id())) {
            std::optional<ParaValue> value;
            // While the link is down, the update is still appended with no value.
            if (connected)
                value = co_await _getParaWithTimeoutCheck(iface, *parameter);
            if (parameter->sDatatype == QLatin1String("enum")) {
                // Example: raw 0x23 keeps 3 for the option lookup; without options, the whole raw
                // number 35 is shown as text.
                if (const std::optional<qint64> raw = paraInt(value)) {
                    // Enumerated device information carries its value in the low four bits.
                    if (parameter->options)
                        value = ParaValue(formatEnum(*raw & 0x0F, *parameter->options));
                    else
                        value = ParaValue(QString::number(*raw));
                }
            }
            updates.append({ValueUpdateType::deviceInfo, *parameter, static_cast<int>(i), value});
        }
        co_await delay(readSpacing);
    }
    // The pass sends one batch, and only if the run is still going on.
    if (!updates.isEmpty() && keepGoing())
        m_onValues(updates);
}

QCoro::Task<> ComServiceWorker::_runLoop()
{
    const auto keep = shared_from_this();
    // The exception is held until m_loopDone is completed; otherwise stop() would wait until
    // loopWaitLimit runs out.
    std::exception_ptr escaped;
    try {
        while (keepGoing()) {
            try {
                // A time-out ends only this cycle, but _checkTimeoutDetected has already cleared
                // m_isRunning, so the loop exits at its next check.
                co_await _runCycle();
            } catch (const WorkerTimeoutException &) {
                GlobalLogger::info(QStringLiteral("ComServiceWorker: Timeout detected, worker stopped."));
            } catch (const std::exception &e) {
                GlobalLogger::error(QStringLiteral("ComServiceWorker: Fehler im Worker: ") + errorText(e));
            }
            // The readings of a cycle cut short by an error are still delivered while the worker
            // runs; the pause also happens only then.
            if (keepGoing()) {
                if (!m_updates.isEmpty())
                    m_onValues(m_updates);
                co_await delay(cyclePause);
            }
        }
    } catch (...) {
        // A page callback that raised: the run ends, the error is logged by runDetached.
        m_isRunning = false;
        escaped = std::current_exception();
    }
    GlobalLogger::info(QStringLiteral("ComServiceWorker: ComServiceWorke completed!"));
    try {
        // A failure to complete is swallowed so that it cannot hide the rethrow below.
        m_loopDone->complete(true);
    } catch (...) {
    }
    if (escaped)
        std::rethrow_exception(escaped);
}

QCoro::Task<> ComServiceWorker::_runCycle()
{
    const auto keep = shared_from_this();
    // The list is reused, so it is cleared to make each cycle's batch hold only that cycle's
    // readings.
    m_updates.clear();
    SensorInterfacePtr iface = m_comserv->currentInterface();
    if (!iface)
        throw StateError(QStringLiteral("Sensor is not selected."));
    const bool connected = co_await _ensureConnected();

    // The list is read afresh at every step: a new configuration may refill it.
    for (qsizetype i = 0; i < m_valueModels->size(); ++i) {
        if (!keepGoing())
            co_return;
        const SensorValueModelPtr model = m_valueModels->at(i);
        // A hidden value is skipped without the read spacing.
        if (!model->isVisible())
            continue;
        const QList<AccessUnit> &units = model->accessUnitList();
        const int selected = model->selectedAccessUnitId();
        // Example: selected 2 with two variants (0 and 1) ends the cycle with an error.
        if (selected < 0 || selected >= units.size())
            throw Exception(QStringLiteral("Value \"%1\": no unit variant %2").arg(model->name()).arg(selected));
        if (const std::optional<Parameter> parameter = getParameterById(units.at(selected).uid)) {
            std::optional<ParaValue> value;
            if (connected)
                value = co_await _getParaWithTimeoutCheck(iface, *parameter);
            // The index is the model's position in m_valueModels, hidden models included.
            m_updates.append({ValueUpdateType::sensorValue, *parameter, static_cast<int>(i), value});
        }
        co_await delay(readSpacing);
    }
    if (!keepGoing())
        co_return;

    // A link without an RQ family has no reference conditions or status word, so the page gets an
    // empty text and an empty status each cycle.
    if (!iface->rqFamily()) {
        m_onReferenceText(QString());
        if (keepGoing())
            m_onStatus(SensorStatusUpdate::empty());
        co_return;
    }
    // With the link down, neither the reference text nor the status is called back in this cycle.
    if (connected)
        co_await _readRqState(iface);
}

QCoro::Task<> ComServiceWorker::_readRqState(SensorInterfacePtr iface)
{
    const auto keep = shared_from_this();
    // keepGoing is checked after each read, so a stop during a read ends the work before the next
    // read.
    const double pressure = asReal(co_await _getParaByIdWithTimeoutCheck(iface, QStringLiteral("IdRefPress")));
    if (!keepGoing())
        co_return;
    const double temperature = asReal(co_await _getParaByIdWithTimeoutCheck(iface, QStringLiteral("IdRefTemp")));
    if (!keepGoing())
        co_return;
    // The pressure unit only has to be readable: the reference pressure is always in mbar.
    const std::optional<qint64> pressureUnit =
        asInteger(co_await _getParaByIdWithTimeoutCheck(iface, QStringLiteral("IdUnitPress")));
    if (!keepGoing())
        co_return;
    const std::optional<qint64> temperatureUnit =
        asInteger(co_await _getParaByIdWithTimeoutCheck(iface, QStringLiteral("IdUnitTemp")));
    if (!keepGoing())
        co_return;

    QString text;
    // Without a gas parameter in the configuration, the reference text is sent empty.
    if (const std::optional<Parameter> gasParameter = getParameterById(QStringLiteral("IdGasActual"))) {
        const std::optional<ParaValue> answer = co_await _getParaWithTimeoutCheck(iface, *gasParameter);
        if (!keepGoing())
            co_return;
        std::optional<QString> gas;
        // Null characters are removed and whitespace is trimmed; no answer leaves gas unset, which
        // gives the empty text.
        if (answer)
            gas = paraValueText(*answer).remove(QChar(u'\0')).trimmed();
        text = _referenceText(gas, pressure, temperature, pressureUnit, temperatureUnit);
    }
    m_onReferenceText(text);
    if (!keepGoing())
        co_return;

    // The status word comes from the RQ family directly, without the time-out check.
    const std::optional<std::uint32_t> word = co_await iface->rqFamily()->getErrorcode();
    if (!keepGoing())
        co_return;
    SensorStatusUpdate status;
    if (!word) {
        GlobalLogger::warn(QStringLiteral("ComServiceWorker: getErrorcode returned null."));
    } else {
        // If loading the catalogue or decoding fails, a status is still sent: the empty one, with
        // the reason logged.
        std::exception_ptr failure;
        try {
            const std::shared_ptr<const SensorErrorCatalog> catalog = co_await SensorErrorCatalog::load();
            status = _decodeStatusFromCatalog(*catalog, *word, _getSelectedLanguageCode());
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            status = SensorStatusUpdate::empty();
            QString reason = QStringLiteral("unknown error");
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &e) {
                reason = errorText(e);
            } catch (...) {
            }
            GlobalLogger::error(QStringLiteral("ComServiceWorker: status catalog decode failed: ") + reason);
        }
        if (!keepGoing())
            co_return;
    }
    m_onStatus(status);
}

QString ComServiceWorker::_referenceText(const std::optional<QString> &gas, double pressure, double temperature,
                                         std::optional<qint64> pressureUnit, std::optional<qint64> temperatureUnit)
{
    // Example: gas G, pressure 1013.25, temperature 21.6, unit 1 gives "G, 1013.25 mbar, 22 "
    // followed by the unit table's label at index 1.
    if (!gas || std::isnan(pressure) || std::isnan(temperature) || !pressureUnit || !temperatureUnit)
        return QString();
    const QStringList &labels = units();
    if (*temperatureUnit < 0 || *temperatureUnit >= labels.size())
        throw Exception(QStringLiteral("Temperature unit %1 is not in the unit table").arg(*temperatureUnit));
    return *gas + QStringLiteral(", ") + QString::number(pressure, 'f', 2) + QStringLiteral(" mbar, ")
        + QString::number(temperature, 'f', 0) + QLatin1Char(' ') + labels.at(*temperatureUnit);
}

QString ComServiceWorker::_getSelectedLanguageCode() const
{
    try {
        // The code is lower-cased, so "DE" becomes "de"; an empty code or a throwing callback
        // gives "en".
        const QString code = m_languageCode().toLower();
        return code.isEmpty() ? QStringLiteral("en") : code;
    } catch (...) {
        return QStringLiteral("en");
    }
}

SensorStatusUpdate ComServiceWorker::_decodeStatusFromCatalog(const SensorErrorCatalog &catalog, quint64 word,
                                                              const QString &language)
{
    SensorStatusUpdate status;
    status.decoded = true;
    // Any severity other than warning counts as an error.
    for (const DecodedSensorMessage &message : catalog.decodeStatusBits(language, word)) {
        if (message.severity == SensorMessageSeverity::warning)
            status.warnings.append(message.text);
        else
            status.errors.append(message.text);
    }
    return status;
}
