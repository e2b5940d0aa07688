/*
 * Implements the view model of one loaded parameter group. The constructor builds three lists that
 * run parallel to the group's entries: the snapshot baseline, the per-entry message and the saving
 * flag. Every method indexes these lists by the same position. The edit setters change only the
 * in-memory entry, then notify. updateParam asks valueToWrite for a checked value in the sensor's
 * unit, writes it through the current interface and, on confirmation, moves the baseline.
 * refreshAfterSave reloads the entries whose rules or unit name the saved id, via loadParamEntry.
 * The coroutines call shared_from_this, so an instance must be owned by a std::shared_ptr, and
 * they check m_disposed after every await.
 */
#include "param_config/dynamic_param_view_model.h"

#include "param_config/param_group_loader.h"

#include "global_logger/global_logger.h"
#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_utils/errors.h"
#include "qr_widgets/common/number_input.h"
#include "units/units.h"

#include <cmath>

namespace {

// A thin wrapper around paraReal, used both for the entry's value and for the snapshot baseline
// when it is converted.
std::optional<double> numberOf(const std::optional<ParaValue> &value)
{
    return paraReal(value);
}

// An integral bound below 1e15 in magnitude prints through qint64 without decimals, so 100.0 gives
// "100". Fractional or larger bounds go through realNumberText. The cap keeps the qint64 cast in
// range.
QString limitText(double bound)
{
    return bound == std::trunc(bound) && std::abs(bound) < 1e15 ? QString::number(qint64(bound))
                                                                 : realNumberText(bound);
}

} // namespace

DynamicParamViewModel::DynamicParamViewModel(CommunicationService *comserv, ParamGroupModel group,
                                             ParamDefinitions definitions, QObject *parent)
    : QObject(parent), m_comserv(comserv), m_definitions(std::move(definitions)), m_group(std::move(group))
{
    // m_snapshot, m_messages and m_saving must keep the length of m_group. Nothing resizes them
    // later, and every method indexes them by entry position.
    for (const ParamModel &p : m_group) {
        // The value as loaded is the first baseline of isDirty.
        m_snapshot << p.value;
        m_messages << LocalText();
        m_saving << false;
    }
}

DynamicParamViewModel::~DynamicParamViewModel() = default;

// A linear scan. The first entry with the id wins, and -1 means no entry has it.
int DynamicParamViewModel::indexOf(const QString &id) const
{
    for (int i = 0; i < count(); ++i) {
        if (m_group[i].id == id)
            return i;
    }
    return -1;
}

// Once disposed, no per-entry signal reaches the view.
void DynamicParamViewModel::changed(int index)
{
    if (!m_disposed)
        emit paramChanged(index);
}

void DynamicParamViewModel::setMessage(int index, LocalText text)
{
    m_messages[index] = std::move(text);
}

void DynamicParamViewModel::setEnteredNumber(int index, double entered)
{
    ParamModel &p = m_group[index];
    // The entry stores its value in the loaded (sensor) unit, so the typed number is converted
    // back from the selected unit.
    const double inSensorUnit = p.toLoadedUnit(entered);
    // There is a conversion only when both units are known and differ.
    const bool converted = p.selectedUnit && p.loadedUnit && p.selectedUnit->value != p.loadedUnit->value;
    // Integers are rounded here only without a conversion: 2.6 in the loaded unit becomes 3. A
    // converted number stays real, and valueToWrite rounds it after the limit check.
    if (p.isInteger() && !converted)
        p.value = ParaValue(qint64(std::llround(inSensorUnit)));
    else
        p.value = ParaValue(inSensorUnit);
    // A new edit clears the message left by the last save.
    setMessage(index, {});
    changed(index);
}

void DynamicParamViewModel::setEnteredText(int index, const QString &text)
{
    ParamModel &p = m_group[index];
    // The text is stored even when it is too long. The message only warns, and valueToWrite
    // refuses the save.
    p.value = ParaValue(text);
    // Limited in UTF-8 bytes (what the register holds), not in characters.
    setMessage(index, p.iLen && text.toUtf8().size() > *p.iLen
                          ? LocalText("The text is longer than %1 bytes.", {QString::number(*p.iLen)})
                          : LocalText());
    changed(index);
}

void DynamicParamViewModel::setChosenOption(int index, qint64 value)
{
    m_group[index].value = ParaValue(value);
    setMessage(index, {});
    changed(index);
}

// Only the display unit changes: p.value stays in the loaded unit.
void DynamicParamViewModel::setSelectedUnit(int index, qint64 unitValue)
{
    ParamModel &p = m_group[index];
    const QList<ParamOption> offered = p.offeredUnits();
    const auto match =
        std::find_if(offered.begin(), offered.end(), [&](const ParamOption &o) { return o.value == unitValue; });
    // A unit that is not offered, or one already selected, changes nothing and sends no signal.
    if (match == offered.end() || (p.selectedUnit && p.selectedUnit->value == unitValue))
        return;
    p.selectedUnit = *match;
    changed(index);
}

bool DynamicParamViewModel::isDirty(int index) const
{
    return !paramValuesEqual(m_group[index].value, m_snapshot[index]);
}

QCoro::Task<std::variant<ParaValue, LocalText>> DynamicParamViewModel::valueToWrite(int index)
{
    // A copy: after the await, p.loadedUnit still holds the unit the value was entered against,
    // while m_group[index] may be updated through live.
    const ParamModel p = m_group[index];
    if (!p.value)
        co_return LocalText("Nothing to save: the value could not be read. Enter a value first.");
    // The byte limit is checked again, since setEnteredText only warns.
    if (p.dataType == ParaDataType::string) {
        const QString text = paraText(p.value).value_or(QString());
        if (p.iLen && text.toUtf8().size() > *p.iLen)
            co_return LocalText("The text is longer than %1 bytes.", {QString::number(*p.iLen)});
        co_return ParaValue(text);
    }
    // An enum value that gives no integer is written as 0.
    if (p.dataType == ParaDataType::enm)
        co_return ParaValue(paraInt(p.value).value_or(0));
    std::optional<double> number = numberOf(p.value);
    if (!number)
        co_return LocalText("Nothing to save: the value could not be read. Enter a value first.");

    // The unit the sensor holds the value in now: another group may have changed it.
    if (const std::optional<QString> reference = p.unitReference(); reference && p.loadedUnit) {
        // Keeps the object alive across the co_await below.
        const auto self = shared_from_this();
        const std::optional<Parameter> selector = m_definitions.para->find(*reference);
        const SensorInterfacePtr iface = m_comserv->currentInterface();
        // Without the selector definition or an interface, the loaded unit is taken as current and
        // nothing is reread.
        if (selector && iface) {
            const std::optional<ParaValue> read = co_await iface->getPara(*selector);
            // The empty text is never shown: updateParam checks m_disposed first and returns.
            if (m_disposed)
                co_return LocalText();
            const std::optional<qint64> now = paraInt(read);
            if (!now)
                co_return LocalText("The unit of %1 could not be read. Nothing was written.", {p.name});
            if (*now != p.loadedUnit->value) {
                // An unknown loaded unit, or a pair convertUnitValue cannot handle, is refused
                // rather than written in the wrong unit.
                if (p.unitUnknown || !canConvertUnit(int(p.loadedUnit->value), int(*now)))
                    co_return LocalText("The sensor's unit of %1 has changed. Collapse and open the section again.",
                                         {p.name});
                // The difference flag converts without a zero shift.
                number = convertUnitValue(int(p.loadedUnit->value), int(*now), *number, p.isDifference());
                ParamModel &live = m_group[index];
                const auto match = std::find_if(live.unitOptions.begin(), live.unitOptions.end(),
                                                [&](const ParamOption &o) { return o.value == *now; });
                if (match != live.unitOptions.end()) {
                    // Taken before loadedUnit changes: a view that showed the loaded unit follows
                    // it to the new one.
                    const bool showingLoaded = live.selectedUnit && live.selectedUnit->value == live.loadedUnit->value;
                    live.loadedUnit = *match;
                    live.value = ParaValue(*number);
                    // The baseline is converted too, so isDirty compares like with like. With a
                    // snapshot of 20 °C and the sensor now in °F, the baseline becomes 68.
                    const double baseline = convertUnitValue(int(p.loadedUnit->value), int(*now),
                                                             numberOf(m_snapshot[index]).value_or(0), p.isDifference());
                    m_snapshot[index] = ParaValue(baseline);
                    if (showingLoaded)
                        live.selectedUnit = *match;
                }
            }
        }
    }
    // The limits of the definition hold in the sensor's unit.
    if (p.min && *number < *p.min - 1e-9 * std::abs(*p.min))
        co_return LocalText("Value must be ≥ ", {}, limitText(*p.min));
    if (p.max && *number > *p.max + 1e-9 * std::abs(*p.max))
        co_return LocalText("Value must be ≤ ", {}, limitText(*p.max));
    // Rounded only after the limit check: 9.6 with max 10 passes and becomes 10.
    if (p.isInteger())
        co_return ParaValue(qint64(std::llround(*number)));
    co_return ParaValue(*number);
}

QCoro::Task<bool> DynamicParamViewModel::updateParam(int index)
{
    const auto self = shared_from_this();
    // An invalid index or a save already running returns at once, with no signal, so one entry is
    // never written twice at the same time.
    if (index < 0 || index >= count() || m_saving[index])
        co_return false;
    // The busy flag and the cleared message are signalled before the first await, so the view can
    // show the save in progress.
    m_saving[index] = true;
    setMessage(index, {});
    changed(index);
    bool confirmed = false;
    LocalText failure;
    try {
        std::variant<ParaValue, LocalText> prepared = co_await valueToWrite(index);
        // After dispose, nothing is touched and the flag stays set.
        if (m_disposed)
            co_return false;
        // A refusal becomes the entry's message, and nothing is written.
        if (auto *why = std::get_if<LocalText>(&prepared)) {
            failure = *why;
        } else {
            const SensorInterfacePtr iface = m_comserv->currentInterface();
            // Thrown into the catch below, which turns it into a "Saving failed" message.
            if (!iface)
                throw Exception(QStringLiteral("Sensor is not selected."));
            const ParaValue value = std::get<ParaValue>(prepared);
            confirmed = co_await iface->setPara(m_group[index].parameter, value);
            // The confirmation is still returned, but the entries are left alone.
            if (m_disposed)
                co_return confirmed;
            if (confirmed) {
                // Both the value and the baseline take the written value, in the sensor's unit,
                // which clears the dirty mark.
                m_group[index].value = value;
                m_snapshot[index] = value;
            } else {
                GlobalLogger::error(QStringLiteral("Failed to set parameter %1").arg(m_group[index].id));
                failure = LocalText("The sensor did not accept the value.");
            }
        }
    } catch (const std::exception &error) {
        if (m_disposed)
            co_return false;
        GlobalLogger::error(QStringLiteral("Failed to set parameter %1").arg(m_group[index].id),
                            QString::fromUtf8(error.what()));
        failure = LocalText("Saving failed: %1", {QString::fromUtf8(error.what())});
    }
    // On every path that did not return early, the flag is reset and the message set or cleared in
    // one step.
    m_saving[index] = false;
    setMessage(index, failure);
    changed(index);
    // paramSaved follows paramChanged, so its listeners see the updated entry.
    if (confirmed)
        emit paramSaved(m_group[index].id);
    co_return confirmed;
}

bool DynamicParamViewModel::dependsOn(const QString &id) const
{
    for (const ParamModel &p : m_group) {
        // The same three tests as `named` in refreshAfterSave. An unset unitReference() never
        // equals an id.
        if ((p.isVisible && p.isVisible->formula.parameter == id) ||
            (p.isDisabled && p.isDisabled->formula.parameter == id) || p.unitReference() == id)
            return true;
    }
    return false;
}

QCoro::Task<> DynamicParamViewModel::refreshAfterSave(QString savedId)
{
    const auto self = shared_from_this();
    const SensorInterfacePtr iface = m_comserv->currentInterface();
    if (!iface || m_disposed)
        co_return;
    bool visibilityChangedAny = false;
    // count() and m_disposed are checked again on each pass, because each load awaits the sensor.
    for (int i = 0; i < count() && !m_disposed; ++i) {
        // A copy, because the live entry can change during the await.
        const ParamModel before = m_group[i];
        const bool named = (before.isVisible && before.isVisible->formula.parameter == savedId) ||
                           (before.isDisabled && before.isDisabled->formula.parameter == savedId) ||
                           before.unitReference() == savedId;
        // An entry whose save is running is skipped, so a reload cannot overwrite the value being
        // written.
        if (!named || m_saving[i])
            continue;
        // Only these fields of the model are carried into the reload entry.
        ConfigPara entry;
        entry.id = before.id;
        entry.name = before.name;
        entry.format = before.format;
        entry.isVisible = before.isVisible;
        entry.isDisabled = before.isDisabled;
        std::optional<ParamModel> fresh = co_await loadParamEntry(entry, iface, m_definitions);
        // Any of these ends the whole refresh: the later entries are not reloaded, and
        // visibilityChanged is not sent.
        if (m_disposed || !fresh || i >= count() || m_group[i].id != before.id)
            co_return;
        ParamModel &live = m_group[i];
        if (isDirty(i)) {
            // The user's input stays; only the rules' verdicts change.
            live.visible = fresh->visible;
            live.enabled = fresh->enabled;
            live.disabledReason = fresh->disabledReason;
        } else {
            if (!fresh->visible) {
                // A hidden entry keeps what it had; it is read again when shown.
                live.visible = false;
            } else {
                // A clean, visible entry takes the fresh model whole, and its baseline becomes the
                // newly read value.
                live = *fresh;
                m_snapshot[i] = live.value;
            }
        }
        visibilityChangedAny = visibilityChangedAny || live.visible != before.visible;
        changed(i);
    }
    // One signal for the whole pass, not one per entry.
    if (visibilityChangedAny && !m_disposed)
        emit visibilityChanged();
}

void DynamicParamViewModel::dispose()
{
    // Only a flag: running coroutines see it after their next await.
    m_disposed = true;
}
