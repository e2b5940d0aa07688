/*
 * Backs the relay, analog-output configuration and analog-output test controls. Option lists are
 * built from enum tables, unit names and the unit configuration without contacting the sensor. The
 * relay block is read once into m_cache and every getter serves its field from there; a save
 * writes the cached block with the edited fields, then clears the cache. The analog configuration
 * is read fresh on each call and written after leaving factory mode. The test service enters
 * factory mode for each test current and tracks this in m_inFactoryMode until endTest or a failed
 * send leaves it.
 */
#include "service/output/output_services.h"

#include "global_logger/global_logger.h"
#include "param_config/para_vm_helpers.h"
#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_utils/errors.h"
#include "rq_interface/rq_interface.h"
#include "sensor_config/catalog_enums.h"
#include "sensor_config/config_manager.h"
#include "sensor_config/parameter_lookup.h"
#include "units/unit_id.h"

#include <algorithm>
#include <cmath>

namespace {

// A missing interface is reported first, as StateError; a non-RQ interface gives UnsupportedError
// whose translated text names the block through `what`.
std::shared_ptr<RqInterface> requireRq(CommunicationService &comserv, const char *what)
{
    SensorInterfacePtr iface = comserv.currentInterface();
    if (!iface)
        throw StateError(QStringLiteral("Sensor is not selected."));
    auto rq = std::dynamic_pointer_cast<RqInterface>(iface);
    if (!rq)
        throw UnsupportedError(L("The %1 need a sensor of the RQ family.").arg(L(what)));
    return rq;
}

// Relies on free functions label and value overloaded for Enum; the items keep the order of the
// span.
template<typename Enum>
DropDownItems enumItems(std::span<const Enum> values)
{
    DropDownItems items;
    for (Enum v : values)
        items << DropDownItem{label(v), value(v)};
    return items;
}

// Unit-id names as (label, unit number), in unit-number order.
DropDownItems unitOptions(const QStringList &names)
{
    // Names with no unit id are dropped silently, so the list may be shorter than names.
    QList<UnitIdEnum> ids;
    for (const QString &name : names) {
        if (const std::optional<UnitIdEnum> id = unitIdFromName(name))
            ids << *id;
    }
    // Sorted by unit number, not by input order: names whose unit numbers are 5, 2 and 9 yield
    // items with values 2, 5 and 9.
    std::sort(ids.begin(), ids.end(), [](UnitIdEnum a, UnitIdEnum b) { return unitNumber(a) < unitNumber(b); });
    DropDownItems items;
    for (UnitIdEnum id : ids)
        items << DropDownItem{unitIdLabel(id), unitNumber(id)};
    return items;
}

AnaOutChannelValues channelFromRecord(const S4_20mA &record)
{
    AnaOutChannelValues channel;
    channel.iValueType = record.value;
    channel.iValueUnit = record.unit;
    // A missing manual-range number counts as 0, so the channel reads as autoscale; any non-zero
    // number means a manual range.
    channel.xAutoScale = record.manRange.value_or(0) == 0;
    // Missing scale ends become NaN rather than 0, so no invented number reaches a later save.
    channel.dfScale4mA = record.scale4mA.value_or(std::nan(""));
    channel.dfScale20mA = record.scale20mA.value_or(std::nan(""));
    return channel;
}

S4_20mA recordFromChannel(const AnaOutChannelValues &channel, int number)
{
    // Throws before any record field is filled, and so before the sensor is touched; number only
    // labels the message.
    if (!channel.iValueType || !channel.iValueUnit)
        throw Exception(L("Nothing written: channel %1 has no value or no unit.").arg(number));
    S4_20mA record;
    record.value = *channel.iValueType;
    record.unit = *channel.iValueUnit;
    record.manRange = channel.xAutoScale ? 0 : 1;
    record.scale4mA = channel.dfScale4mA;
    record.scale20mA = channel.dfScale20mA;
    return record;
}

QCoro::Task<> leaveFactoryMode(SensorInterfacePtr iface)
{
    try {
        co_await iface->quitFactoryMode();
    } catch (const std::exception &error) {
        GlobalLogger::warn(QStringLiteral("Leaving factory mode after the analog output test failed: %1").arg(errorText(error)));
    }
}

} // namespace

DropDownItems getPulsUnitOptions()
{
    return unitOptions(pulsUnitIds());
}

DropDownItems getAlarmUnitOptions()
{
    return unitOptions(alarmUnitIds());
}

// A count of 0 gives no channels, and any count of 2 or more gives exactly two. The count itself
// is kept so a save can rebuild the block with it.
AnaOutConfigValues anaOutConfigFromRecord(const mA4_20 &record)
{
    AnaOutConfigValues values;
    if (record.channelCount >= 1)
        values.channels << channelFromRecord(record.channel1);
    if (record.channelCount >= 2)
        values.channels << channelFromRecord(record.channel2);
    values.iErrorBehaviourIdx = record.errorBehaviour;
    values.iSensorChannelCount = record.channelCount;
    return values;
}

// --- relay -------------------------------------------------------------------------------------------

std::optional<DropDownItems> AlarmOutServiceImpl001::getRelaisModes()
{
    return enumItems(allPulsAlamModes());
}
std::optional<DropDownItems> AlarmOutServiceImpl001::getPulseUnitsList()
{
    return getPulsUnitOptions();
}
std::optional<DropDownItems> AlarmOutServiceImpl001::getPulsePolList()
{
    return enumItems(allPulsPolarities());
}
std::optional<DropDownItems> AlarmOutServiceImpl001::getAlarmUnitsList()
{
    return getAlarmUnitOptions();
}
std::optional<DropDownItems> AlarmOutServiceImpl001::getAlarmLimList()
{
    return enumItems(allAlarmLimits());
}

// The first call reads the block and stores it; later calls return the stored copy without traffic
// until forgetRead or a successful save clears it.
QCoro::Task<SRelaisSettings> AlarmOutServiceImpl001::cached()
{
    if (!m_cache) {
        auto rq = requireRq(m_comserv, "relay settings");
        auto read = rq->getRelaisSettings();
        const std::optional<SRelaisSettings> record = co_await std::move(read);
        m_cache = requireRead(record, "The relay settings");
    }
    co_return *m_cache;
}

// Each getter awaits cached, so whichever getter runs first triggers the single read and the rest
// reuse it.
template<typename T, typename M>
QCoro::Task<T> AlarmOutServiceImpl001::field(M SRelaisSettings::*member)
{
    auto read = cached();
    const SRelaisSettings record = co_await std::move(read);
    co_return record.*member;
}

QCoro::Task<std::optional<int>> AlarmOutServiceImpl001::getRelaisMode()
{
    return field<std::optional<int>>(&SRelaisSettings::relaisMode);
}
QCoro::Task<std::optional<int>> AlarmOutServiceImpl001::getPulseUnit()
{
    return field<std::optional<int>>(&SRelaisSettings::pulseUnit);
}
QCoro::Task<std::optional<int>> AlarmOutServiceImpl001::getPulsePol()
{
    return field<std::optional<int>>(&SRelaisSettings::pulsePolarity);
}
QCoro::Task<std::optional<int>> AlarmOutServiceImpl001::getAlarmUnit()
{
    return field<std::optional<int>>(&SRelaisSettings::alarmUnit);
}
QCoro::Task<std::optional<int>> AlarmOutServiceImpl001::getAlarmLim()
{
    return field<std::optional<int>>(&SRelaisSettings::alarmLimit);
}
QCoro::Task<double> AlarmOutServiceImpl001::getPulseValue()
{
    return field<double>(&SRelaisSettings::pulseValue);
}
QCoro::Task<double> AlarmOutServiceImpl001::getAlarmValue()
{
    return field<double>(&SRelaisSettings::alarmValue);
}
QCoro::Task<double> AlarmOutServiceImpl001::getAlarmHystValue()
{
    return field<double>(&SRelaisSettings::alarmHysteresis);
}

QCoro::Task<> AlarmOutServiceImpl001::setRelaisSettings(AlarmOutSnapshot values)
{
    // A save needs the cached block as its base for the fields the snapshot does not carry.
    if (!m_cache)
        throw Exception(L("Nothing written: the relay settings were not read from the sensor."));
    if (!values.iRelaisModeIdx || !values.iPulseUnitIdx || !values.iPulsePolIdx || !values.iAlarmUnitIdx ||
        !values.iAlarmLimIdx)
        throw Exception(L("Nothing written: the relay settings were not read from the sensor."));
    // The output works with the fields of its mode: none of them may be empty.
    if (*values.iRelaisModeIdx == 1 && std::isnan(values.dfPulseValue))
        throw Exception(L("Nothing written: enter the pulse value."));
    if (*values.iRelaisModeIdx == 2 && (std::isnan(values.dfAlarmValue) || std::isnan(values.dfAlarmHyst)))
        throw Exception(L("Nothing written: enter the alarm value and the hysteresis."));
    auto rq = requireRq(m_comserv, "relay settings");
    // Fields of SRelaisSettings not set below go back as they were read.
    SRelaisSettings record = *m_cache;
    record.relaisMode = *values.iRelaisModeIdx;
    record.pulseUnit = *values.iPulseUnitIdx;
    record.pulsePolarity = *values.iPulsePolIdx;
    record.alarmUnit = *values.iAlarmUnitIdx;
    record.alarmLimit = *values.iAlarmLimIdx;
    record.pulseValue = values.dfPulseValue;
    record.alarmValue = values.dfAlarmValue;
    record.alarmHysteresis = values.dfAlarmHyst;
    auto write = rq->setRelaisSettings(record);
    co_await std::move(write);
    // Cleared only after the write completes, so the next getter re-reads the sensor; a failed
    // write keeps the old cache.
    m_cache.reset();
}

// --- analog configuration ------------------------------------------------------------------------------

std::optional<DropDownItems> AnaOutConfigServiceImpl001::getValueTypesList()
{
    return enumItems(allAnalogValues());
}

std::optional<DropDownItems> AnaOutConfigServiceImpl001::getAnaOutErrList()
{
    return enumItems(allAnalogChannelErrors());
}

// A number outside the enum table throws. For 1, 2 and 3 the switch picks the flow, velocity and
// temperature unit-id lists; any other known number gives an empty list.
std::optional<DropDownItems> AnaOutConfigServiceImpl001::getValueUnitsList(int valueType)
{
    const auto known = allAnalogValues();
    if (std::none_of(known.begin(), known.end(), [valueType](AnalogValueEnum v) { return value(v) == valueType; }))
        throw Exception(L("No measured quantity has the number %1.").arg(valueType));
    if (valueType == 0) // "none" has no units
        return DropDownItems{};
    const std::shared_ptr<const UnitConfig> units = ConfigManager::instance().units();
    // Without a loaded unit configuration the list is unknown, which is nullopt rather than an
    // empty list.
    if (!units)
        return std::nullopt;
    switch (valueType) {
    case 1:
        return para_vm_helpers::getUnitsDropDownList(units->flowUnitIds, units->units);
    case 2:
        return para_vm_helpers::getUnitsDropDownList(units->velUnitIds, units->units);
    case 3:
        return para_vm_helpers::getUnitsDropDownList(units->tempUnitIds, units->units);
    default:
        return DropDownItems{};
    }
}

// Reads the block on every call, without caching, and answers nullopt instead of throwing when the
// read gives nothing.
QCoro::Task<std::optional<DropDownItem>> AnaOutConfigServiceImpl001::getAnaOutErr(DropDownItems items)
{
    auto rq = requireRq(m_comserv, "analog output settings");
    auto read = rq->get4_20mASettings();
    const std::optional<mA4_20> record = co_await std::move(read);
    if (!record)
        co_return std::nullopt;
    co_return heldChoice(items, record->errorBehaviour).shown;
}

QCoro::Task<AnaOutConfigValues> AnaOutConfigServiceImpl001::getAnaOutputSettings()
{
    auto rq = requireRq(m_comserv, "analog output settings");
    auto read = rq->get4_20mASettings();
    const std::optional<mA4_20> record = co_await std::move(read);
    co_return anaOutConfigFromRecord(requireRead(record, "The analog output settings"));
}

QCoro::Task<> AnaOutConfigServiceImpl001::setAnaOutputSettings(AnaOutConfigValues values)
{
    GlobalLogger::debug(QStringLiteral("AnaOutConfigServiceImpl001: setAnaOutputSettings called"));
    // Everything is checked before the sensor is touched.
    if (values.channels.isEmpty())
        throw Exception(L("Nothing written: the analog output has no channel 1."));
    if (!values.iSensorChannelCount)
        throw Exception(L("Nothing written: the analog output settings were not read from the sensor."));
    if (!values.iErrorBehaviourIdx)
        throw Exception(L("Nothing written: the error behaviour was not read from the sensor."));
    // The record is built with the channel count as read, not with how many channels values
    // carries.
    mA4_20 record(*values.iSensorChannelCount);
    record.channel1 = recordFromChannel(values.channels[0], 1);
    if (values.channels.size() > 1)
        record.channel2 = recordFromChannel(values.channels[1], 2);
    record.errorBehaviour = *values.iErrorBehaviourIdx;
    auto rq = requireRq(m_comserv, "analog output settings");

    GlobalLogger::debug(QStringLiteral("AnaOutConfigServiceImpl001: setAnaOutputSettings - quitFactoryMode"));
    // The test service enters factory mode on each send; leaving it comes before the write, and a
    // failure here propagates, so nothing is written.
    auto quit = rq->quitFactoryMode();
    co_await std::move(quit);
    GlobalLogger::debug(QStringLiteral("AnaOutConfigServiceImpl001: setAnaOutputSettings - set4_20mASettings"));
    auto write = rq->set4_20mASettings(record);
    co_await std::move(write);
}

// --- analog output test ------------------------------------------------------------------------------

namespace {
const QString testCurrentId = QStringLiteral("Id4_20mA_I");
}

QCoro::Task<double> AnaOutTestServiceImpl001::getTest4_20mAValue()
{
    // Always 0.0; the current is not read from the sensor.
    co_return 0.0;
}

AnaOutTestLimits AnaOutTestServiceImpl001::getTestCurrentLimits()
{
    // Without a definition: the currents the error behaviours drive.
    AnaOutTestLimits limits{2.0, 22.0};
    std::optional<Parameter> parameter;
    try {
        // A lookup that throws is treated like a missing parameter, so the defaults stay.
        parameter = getParameterById(testCurrentId);
    } catch (const std::exception &) {
    }
    if (parameter) {
        // Each bound falls back on its own: a parameter with only dfMax keeps the default minimum
        // of 2.0.
        limits.minimum = parameter->dfMin.value_or(limits.minimum);
        limits.maximum = parameter->dfMax.value_or(limits.maximum);
    }
    return limits;
}

QCoro::Task<> AnaOutTestServiceImpl001::setTest4_20maValue(double milliampere)
{
    const AnaOutTestLimits limits = getTestCurrentLimits();
    // The negated form also refuses NaN, for which both comparisons are false; with the default
    // limits, 22.5 is refused and 22.0 accepted.
    if (!(milliampere >= limits.minimum && milliampere <= limits.maximum))
        throw Exception(L("The test current must lie between %1 and %2 mA.")
                            .arg(QString::number(limits.minimum, 'f', 1), QString::number(limits.maximum, 'f', 1)));
    if (!getParameterById(testCurrentId))
        throw Exception(QStringLiteral("%1 is not available on this sensor").arg(testCurrentId));
    SensorInterfacePtr iface = m_comserv.currentInterface();
    if (!iface)
        throw StateError(QStringLiteral("Sensor is not selected."));
    // Every send enters factory mode: a save of the analog configuration may have left it.
    auto enter = iface->setFactoryMode();
    co_await std::move(enter);
    // Set only after entering succeeded, so a failed entry leaves the flag as it was.
    m_inFactoryMode = true;
    std::optional<bool> written;
    QString failure;
    try {
        auto write = para_vm_helpers::setParaValue(iface, testCurrentId, ParaValue(milliampere));
        written = co_await std::move(write);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // Success needs both no exception and an explicit true; a nullopt answer counts as a refusal
    // here, unlike in writeIntParameter of the interface services.
    if (failure.isEmpty() && written.value_or(false))
        co_return;
    // A failed test ends: the sensor does not stay in factory mode.
    m_inFactoryMode = false;
    auto leave = leaveFactoryMode(iface);
    co_await std::move(leave);
    // The caught error's text is preferred; the generic message is used only for a refusal or a
    // missing answer.
    throw Exception(failure.isEmpty() ? L("The sensor did not accept the test current.") : failure);
}

QCoro::Task<> AnaOutTestServiceImpl001::endTest()
{
    // Nothing to do when no send entered factory mode, or when a failed send already left it.
    if (!m_inFactoryMode)
        co_return;
    // Cleared before the interface check, so with no interface selected the flag still resets and
    // nothing is sent.
    m_inFactoryMode = false;
    SensorInterfacePtr iface = m_comserv.currentInterface();
    if (!iface)
        co_return;
    auto leave = leaveFactoryMode(iface);
    co_await std::move(leave);
}
