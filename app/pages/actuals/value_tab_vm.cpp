/*
 * Runs a value tab's life: showFirstTime reads the location, then each value's visibility and
 * preselected unit through the subclass steps, then starts the live-value worker, whose callbacks
 * land in onValues, onReferenceText, onStatus and onTimeout. Every coroutine takes a guard before
 * its first wait and returns as soon as the guard reports the view model disposed, so no step
 * writes to a freed object. A time-out sets a pending mark that answerTimeout or dropTimeout
 * clears; while it is set, further time-outs raise nothing. Disposing runs the tab hook and then
 * stops the worker without waiting.
 */
#include "pages/actuals/value_tab_vm.h"

#include "pages/actuals/factory_mode_exit.h"
#include "utils/language_constants.h"
#include "utils/preferences.h"

#include "global_logger/global_logger.h"
#include "qr_com_service/communication_service.h"
#include "qr_sensor/com_service_manager.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_utils/format_utils.h"
#include "sensor_config/config_manager.h"
#include "sensor_config/parameter_lookup.h"
#include "visibility_helper/visibility_helper.h"

#include <variant>

ValueTabVm::ValueTabVm(LiveValueServices services, std::shared_ptr<SensorValueModelList> values, QObject *parent)
    : PageViewModel(parent), m_services(services), m_comserv(services.comserv), m_sensor(services.sensor),
      m_values(std::move(values)), m_deviceInfos(services.sensor.deviceInfos)
{
}

ValueTabVm::~ValueTabVm()
{
    // Disposing from the destructor stops the worker even when the page never disposed the view
    // model itself.
    dispose();
}

SensorValueModelList ValueTabVm::visibleValues() const
{
    // The list is read through the shared pointer at each call, so a list replaced by a new
    // connection is what the grid gets.
    SensorValueModelList shown;
    for (const SensorValueModelPtr &model : *m_values) {
        if (model->isVisible())
            shown << model;
    }
    return shown;
}

QString ValueTabVm::formatUpdate(const std::optional<ParaValue> &value, const QString &datatype, const QString &format)
{
    // A reading without a value shows as empty text rather than a stale number.
    if (!value)
        return {};
    try {
        // Each case matches one alternative of the variant; a value holding none of double, qint64
        // or QString falls through to the empty text at the end.
        if (const auto *real = std::get_if<double>(&*value))
            return formatDouble(format, *real);
        if (const auto *integer = std::get_if<qint64>(&*value)) {
            // A date the sensor never had set reads as zero: unknown, not 01.01.1970.
            if (*integer == 0 && datatype == QLatin1String("datetime"))
                return {};
            // For example 0 with datatype "datetime" returned empty above, while 0 with any other
            // datatype reaches formatInt and is formatted normally.
            return formatInt(*integer, datatype, format);
        }
        if (const auto *text = std::get_if<QString>(&*value))
            return *text;
    } catch (const std::exception &e) {
        // A format the definition gives for another kind of number: no text rather
        // than no page.
        GlobalLogger::warn(QStringLiteral("Value could not be formatted with \"%1\": %2").arg(format, errorText(e)));
    }
    return {};
}

QCoro::Task<> ValueTabVm::showFirstTime()
{
    // A second call while a run is under way, a call after a successful run and a call after
    // dispose all return at once, so Retry cannot start two sequences.
    if (isDisposed() || m_running || !m_firstShow)
        co_return;
    // Taken before the first wait; it turns false once the view model is disposed, and each later
    // step checks it.
    const Guard guard = this->guard();
    m_running = true;
    m_firstShowError.clear();
    // Tells the page that a run started, with the old error already cleared.
    emit runningChanged();
    QString failure;
    try {
        const SensorInterfacePtr iface = m_comserv.currentInterface();
        // A missing interface goes through the same failure path as a read error: the message
        // becomes firstShowError and the page offers Retry.
        if (!iface)
            throw Exception(QStringLiteral("Sensor is not selected."));
        co_await readInitialValues(iface);
        // readInitialValues returns quietly when disposed, so the guard is checked again before a
        // worker is started for a gone tab.
        if (guard)
            co_await startWorker();
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // After dispose the sequence neither changes state nor emits, not even runningChanged.
    if (!guard)
        co_return;
    m_running = false;
    // Only success clears the first-show flag; after a failure the flag stays set, so the same
    // sequence can run again.
    if (failure.isEmpty()) {
        m_firstShow = false;
    } else {
        GlobalLogger::error(QStringLiteral("Unhandled exception"), failure);
        m_firstShowError = failure;
        emit firstShowFailed(failure);
    }
    // Sent last, after firstShowFailed, so the page sees the error text before the running state
    // drops.
    emit runningChanged();
}

QCoro::Task<> ValueTabVm::readInitialValues(SensorInterfacePtr iface)
{
    // Each wait below is followed by a guard check because the tab may be left while the sensor
    // answers.
    const Guard guard = this->guard();
    // A factory mode that a lost connection left on is left first (the raw tab
    // enters it again right after).
    co_await FactoryModeExit::leavePending(iface);
    if (!guard)
        co_return;

    // The location is read only when the definition has the IdLocation parameter; without it, or
    // without an answer, the previous text stays.
    if (const std::optional<Parameter> location = getParameterById(QStringLiteral("IdLocation"))) {
        const std::optional<ParaValue> value = co_await iface->getPara(*location);
        if (!guard)
            co_return;
        if (value) {
            // Formatted with an empty format, as the value's own datatype gives it.
            const QString text = formatValue(paraVariant(value), location->sDatatype, QString());
            // The signal goes out only when the text really changed.
            if (text != m_locationText) {
                m_locationText = text;
                emit locationTextChanged();
            }
        }
    }

    // The subclass hook runs between the location and the value reads, with its own guard check
    // after it.
    co_await beforeValueReads(iface);
    if (!guard)
        co_return;

    // The list may be replaced by a new connection meanwhile; walk a copy.
    const SensorValueModelList models = *m_values;
    for (const SensorValueModelPtr &model : models) {
        // Only models with a visibility rule are read; the others keep their current flag.
        if (model->visibility()) {
            const bool visible = co_await readVisibility(iface, model);
            if (!guard)
                co_return;
            // For example a tile already hidden whose rule again yields false causes no signal, so
            // the grid is rebuilt only when a flag flips.
            if (visible != model->isVisible()) {
                model->setVisible(visible);
                emit visibilityChanged();
            }
        }
        // Every model gets the unit step, whether or not it has a visibility rule.
        co_await preselectUnit(iface, model);
        if (!guard)
            co_return;
    }
}

QCoro::Task<> ValueTabVm::beforeValueReads(SensorInterfacePtr)
{
    // The default tab has nothing to do before the value reads.
    co_return;
}

QCoro::Task<> ValueTabVm::startWorker()
{
    // The callbacks hold only a QPointer, so a call that arrives after the view model is gone does
    // nothing.
    QPointer<ValueTabVm> self(this);
    // The callbacks are built before the co_await: GCC destroys temporaries of a
    // co_await expression twice, which would drop the captured pointers.
    ReferenceTextCallback onReference = [self](QString text) {
        if (self)
            self->onReferenceText(text);
    };
    StatusCallback onState = [self](SensorStatusUpdate status) {
        if (self)
            self->onStatus(status);
    };
    TimeoutCallback onLinkTimeout = [self] {
        if (self)
            self->onTimeout();
    };
    ValuesCallback onReadings = [self](QList<ValueUpdate> updates) {
        if (self)
            self->onValues(updates);
    };
    // The status texts follow the language the user chose, read at every decode.
    LanguageCodeCallback language = [] {
        // Read from the preferences at each call, so a language change reaches the next status
        // decode without restarting the worker.
        return openPreferences()->value(QLatin1String(language_constants::languageCodeKey)).toString();
    };
    // The worker gets this tab's value list and device infos, so onValues indexes into the same
    // lists the worker reads.
    QCoro::Task<> started = m_services.workers.startWorker(this, &m_comserv, m_deviceInfos, std::move(onReference),
                                                                      std::move(onState), std::move(onLinkTimeout),
                                                                      std::move(onReadings), m_values, std::move(language));
    co_await std::move(started);
}

QCoro::Task<std::optional<ParaValue>> ValueTabVm::readUnitSelection(SensorInterfacePtr iface, QString id)
{
    // Values without a unit choice have no unit-selection parameter.
    if (id.isEmpty())
        co_return std::nullopt;
    const std::optional<Parameter> parameter = getParameterById(id);
    if (!parameter) {
        GlobalLogger::error(QStringLiteral("Parameter mit ID %1 nicht gefunden").arg(id));
        // A unit-selection id that the loaded definition lacks is logged and treated like no
        // selection.
        co_return std::nullopt;
    }
    // The sensor's answer is passed on as it is, which may itself be none.
    co_return co_await iface->getPara(*parameter);
}

QCoro::Task<> ValueTabVm::preselectByUnitDefinition(SensorInterfacePtr iface, SensorValueModelPtr model)
{
    // The tab may be left (and this view model freed) while the sensor answers.
    const Guard guard = this->guard();
    // The id is the model's unit-selection parameter; an empty id or a missing answer ends the
    // step here.
    const std::optional<ParaValue> value = co_await readUnitSelection(iface, model->accessUnitIndex());
    if (!guard || !value)
        co_return;
    // Only an integer answer can be matched against unit numbers.
    const std::optional<qint64> selected = paraInt(value);
    if (!selected) {
        // A unit selection that is no number keeps the unit; the values still show.
        GlobalLogger::error(QStringLiteral("Unit selection %1 is not an integer: %2")
                                .arg(model->accessUnitIndex(), paraValueText(value)));
        co_return;
    }
    selectByUnitDefinition(*model, *selected);
}

void ValueTabVm::selectByUnitDefinition(SensorValueModel &model, qint64 selected) const
{
    // Without a loaded unit definition every entry is skipped and the selection is left as it is.
    const std::shared_ptr<const UnitConfig> definition = m_services.catalogue.units();
    const QList<AccessUnit> entries = model.accessUnitList();
    // The loop does not stop at a match, so the last matching entry wins. Example: entries "",
    // "m3/h", "l/min" with definition numbers m3/h=3 and l/min=5 and selected 5: entry 0 is
    // skipped, entry 1 finds m3/h but 3≠5, entry 2 finds l/min with 5 and selects id 2.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].unit.isEmpty() || !definition)
            continue;
        for (const Unit &unit : definition->units) {
            if (unit.unit == entries[i].unit) {
                if (unit.value == selected)
                    model.setSelectedAccessUnitId(int(i));
                // Only the first definition unit with the same name counts, whether or not its
                // number matched.
                break;
            }
        }
    }
}

void ValueTabVm::onValues(const QList<ValueUpdate> &updates)
{
    // Updates that arrive after dispose are dropped.
    if (isDisposed())
        return;
    for (const ValueUpdate &update : updates) {
        if (update.type == ValueUpdateType::deviceInfo) {
            // An index outside the device-info list is skipped rather than stopping the rest of
            // the batch.
            if (update.index < 0 || update.index >= m_deviceInfos->size())
                continue;
            SensorInfoModel &target = *m_deviceInfos->at(update.index);
            // Each target is formatted with its own format string and the parameter's datatype.
            target.setValue(formatUpdate(update.value, update.parameter.sDatatype, target.format()));
        } else {
            // Value indices are checked against the current value list, which can differ in length
            // from the device-info list.
            if (update.index < 0 || update.index >= m_values->size())
                continue;
            SensorValueModel &target = *m_values->at(update.index);
            target.setValue(formatUpdate(update.value, update.parameter.sDatatype, target.format()));
        }
    }
}

void ValueTabVm::onReferenceText(const QString &text)
{
    // assign receives the change signal to emit along with the new text.
    assign(m_referenceText, text, &ValueTabVm::referenceTextChanged);
}

void ValueTabVm::onStatus(const SensorStatusUpdate &status)
{
    assign(m_status, status, &ValueTabVm::statusChanged);
}

void ValueTabVm::onTimeout()
{
    // While a question is pending, further time-outs raise nothing, so at most one dialog is asked
    // for.
    if (isDisposed() || m_timeoutPending)
        return;
    m_timeoutPending = true;
    emit timeoutRaised();
}

QCoro::Task<> ValueTabVm::answerTimeout(bool disconnect)
{
    const Guard guard = this->guard();
    // Already disposed: only the mark is cleared and neither worker nor link is touched.
    if (!guard) {
        m_timeoutPending = false;
        co_return;
    }
    if (disconnect) {
        // The worker is stopped and awaited before the link is disconnected.
        co_await m_services.workers.stopWorker();
        if (!guard)
            co_return;
        co_await m_comserv.disconnect();
        if (!guard)
            co_return;
        // Reached only when the view model survived both waits.
        emit connectPageRequested();
    } else {
        try {
            // A failed restart is only logged; the mark is still cleared below, so the next
            // time-out can ask again.
            co_await startWorker();
        } catch (const std::exception &e) {
            GlobalLogger::error(QStringLiteral("Unhandled exception"), errorText(e));
        }
        if (!guard)
            co_return;
    }
    // Cleared only after the answer has been carried out, so a time-out raised during the restart
    // or disconnect is ignored.
    m_timeoutPending = false;
}

void ValueTabVm::dropTimeout()
{
    m_timeoutPending = false;
}

void ValueTabVm::onDispose()
{
    // The tab's own hook runs before the worker is told to stop.
    onTabDisposed();
    // Dispose cannot wait, so the stop runs detached.
    runDetached(m_services.workers.stopWorker());
}
