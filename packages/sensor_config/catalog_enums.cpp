/*
 * Gives the catalogue's small enumerations their texts: names, labels, integer values and the
 * "Enum.value" form, plus lists of every value. Each enumeration has a constexpr table whose rows
 * are in enumerator order, and lookups index that table by the enumerator's integer, so a row out
 * of place gives another value's texts. Value lists are derived from the tables at compile time,
 * and featureIdFromLabel searches the feature list with featureIdLabel to map a label back.
 */
#include "sensor_config/catalog_enums.h"

#include "qr_utils/enum_label.h"

#include <array>

namespace {

struct FeatureRow {
    FeatureIdEnum id;
    const char *name;
};

// Stringizes the enumerator, so each row's name text always matches its identifier.
#define FEATURE(n) FeatureRow{FeatureIdEnum::n, #n}
// Row i must hold enumerator i, because featureIdName indexes this array directly by the enum's
// integer.
constexpr std::array kFeatures = {
    FEATURE(undef),
    FEATURE(featureSelectGas001),
    FEATURE(featureAdjustZeropoint001),
    FEATURE(featureAverageValues001),
    FEATURE(featureAnaOut001),
    FEATURE(featureAlarmOutView001),
    FEATURE(featureModbusIntView001),
    FEATURE(featureDisplayIntView001),
    FEATURE(featureMbusIntView001),
    FEATURE(featureProfibusIntView001),
    FEATURE(featureModbusTcp001),
    FEATURE(featureGeneralExpView001),
    FEATURE(featureParamExpView001),
    FEATURE(featureResetToFactoryDefaults001),
    FEATURE(featureRestartSensor001),
    FEATURE(featureKeypadCalibrExpView001),
    FEATURE(featureCalibrateDirection001),
    FEATURE(featureChangePassword001),
    FEATURE(featureAdvancedServiceView001),
    FEATURE(featureFacBasicDataView001),
    FEATURE(featureFacSoftwareOptionsView001),
    FEATURE(featureFacLockStateView001),
    FEATURE(featureFacPtr0SelectionView001),
    FEATURE(featureFacControllerSettView001),
    FEATURE(featureFacCalDataView001),
    FEATURE(featureFacVenturiDataView001),
    FEATURE(featureFacFactoryDefaultsView001),
    FEATURE(featureFacNormcurveWriterView001),
    FEATURE(featureFacZeroPointCalibrView001),
    FEATURE(featureFac420mACalibrView001),
    FEATURE(featureFacPressCalibrView001),
    FEATURE(featureFacSensTempCalibrView001),
    FEATURE(featureFacDirectionCalibrView001),
    FEATURE(featureFacIoLinkView001),
    FEATURE(featureFacThirdPartySensorView001),
    FEATURE(featureFacSpecificSensorDataView001),
    FEATURE(featureFacDeltaPressLifetimeValuesView001),
};
#undef FEATURE

// Computed once at compile time so allFeatureIds can hand out a span over static storage.
constexpr std::array<FeatureIdEnum, kFeatures.size()> kFeatureIds = [] {
    std::array<FeatureIdEnum, kFeatures.size()> ids{};
    for (std::size_t i = 0; i < kFeatures.size(); ++i)
        ids[i] = kFeatures[i].id;
    return ids;
}();

// One row of an output enumeration: the enumerator, its name, its display label and its integer
// value; in every table here the integer equals the row index.
template<typename E>
struct Entry {
    E v;
    const char *name;
    const char *label;
    int value;
};

constexpr std::array<Entry<PulsAlamModeEnum>, 3> kPulsAlamMode = {{
    {PulsAlamModeEnum::none, "none", "none", 0},
    {PulsAlamModeEnum::pulse, "pulse", "Pulse", 1},
    {PulsAlamModeEnum::alarm, "alarm", "Alarm", 2},
}};
constexpr std::array<Entry<PulsPolarityEnum>, 2> kPulsPolarity = {{
    {PulsPolarityEnum::neg, "neg", "neg.", 0},
    {PulsPolarityEnum::pos, "pos", "pos.", 1},
}};
constexpr std::array<Entry<AlarmLimitEnum>, 2> kAlarmLimit = {{
    {AlarmLimitEnum::below, "below", "below", 0},
    {AlarmLimitEnum::over, "over", "over", 1},
}};
constexpr std::array<Entry<AnalogValueEnum>, 4> kAnalogValue = {{
    {AnalogValueEnum::none, "none", "none", 0},
    {AnalogValueEnum::flow, "flow", "Flow", 1},
    {AnalogValueEnum::velocity, "velocity", "Velocity", 2},
    {AnalogValueEnum::temp, "temp", "Temperature", 3},
}};
constexpr std::array<Entry<AnalogChannelErrorEnum>, 3> kAnalogChannelError = {{
    {AnalogChannelErrorEnum::actual, "actual", "actual value above 3.8 or below 20.5 mA", 0},
    {AnalogChannelErrorEnum::out22mA, "out22mA", "22 mA is outputed", 1},
    {AnalogChannelErrorEnum::out2mA, "out2mA", "2 mA is outputed", 2},
}};

// No bounds check: v must be a listed enumerator and the table must be in enumerator order.
template<typename E, std::size_t N>
const Entry<E> &entryOf(const std::array<Entry<E>, N> &table, E v)
{
    return table[static_cast<std::size_t>(v)];
}

// Keeps the table order, so the all...() spans list the values in declaration order.
template<typename E, std::size_t N>
constexpr std::array<E, N> valuesOf(const std::array<Entry<E>, N> &table)
{
    std::array<E, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = table[i].v;
    return out;
}

constexpr auto kPulsAlamModeValues = valuesOf(kPulsAlamMode);
constexpr auto kPulsPolarityValues = valuesOf(kPulsPolarity);
constexpr auto kAlarmLimitValues = valuesOf(kAlarmLimit);
constexpr auto kAnalogValueValues = valuesOf(kAnalogValue);
constexpr auto kAnalogChannelErrorValues = valuesOf(kAnalogChannelError);

// For example, dotted("PulsPolarityEnum", "pos") gives "PulsPolarityEnum.pos".
QString dotted(const char *enumName, const char *valueName)
{
    return QString::fromLatin1(enumName) + QLatin1Char('.') + QString::fromLatin1(valueName);
}

// paraIdName indexes this array by ParaId's integer, so this order must follow the enum.
constexpr std::array<const char *, 10> kParaIds = {
    "IdCodesig", "IdSerial", "IdSwVersion", "IdHwVersion", "IdProdcode",
    "IdPartnr", "IdProddate", "IdCaldate", "IdRuntime", "IdLocation",
};

} // namespace

std::span<const FeatureIdEnum> allFeatureIds()
{
    // The span points at the static array, so it stays valid for the whole program.
    return kFeatureIds;
}

QString featureIdName(FeatureIdEnum id)
{
    return QString::fromLatin1(kFeatures[static_cast<std::size_t>(id)].name);
}

QString featureIdLabel(FeatureIdEnum id)
{
    // Three features have their own labels; every other one except undef drops the "feature"
    // prefix, so featureAnaOut001 becomes "AnaOut001".
    switch (id) {
    case FeatureIdEnum::undef:
        return QStringLiteral("undef");
    case FeatureIdEnum::featureSelectGas001:
        return QStringLiteral("GasSetView");
    case FeatureIdEnum::featureAdjustZeropoint001:
        return QStringLiteral("ZeroPointSetView");
    case FeatureIdEnum::featureAverageValues001:
        return QStringLiteral("AvgValuesSetView");
    default:
        // The prefix length is counted from the literal instead of being written as a number.
        return featureIdName(id).mid(static_cast<qsizetype>(std::char_traits<char>::length("feature")));
    }
}

FeatureIdEnum featureIdFromLabel(const QString &label)
{
    // value_or makes a label that no feature carries come back as undef, the same as a search for
    // "undef" itself.
    return enumFromLabel(std::span<const FeatureIdEnum>(kFeatureIds), label, featureIdLabel)
        .value_or(FeatureIdEnum::undef);
}

QString toString(FeatureIdEnum id)
{
    // For example, featureModbusTcp001 gives "FeatureIdEnum.featureModbusTcp001".
    return QStringLiteral("FeatureIdEnum.") + featureIdName(id);
}

std::span<const PulsAlamModeEnum> allPulsAlamModes() { return kPulsAlamModeValues; }
QString label(PulsAlamModeEnum v) { return QString::fromUtf8(entryOf(kPulsAlamMode, v).label); }
// Returns the stored integer from the row, not the enumerator's own integer; the two differ only
// if a table number is changed.
int value(PulsAlamModeEnum v) { return entryOf(kPulsAlamMode, v).value; }
QString toString(PulsAlamModeEnum v) { return dotted("PulsAlamModeEnum", entryOf(kPulsAlamMode, v).name); }

std::span<const PulsPolarityEnum> allPulsPolarities() { return kPulsPolarityValues; }
QString label(PulsPolarityEnum v) { return QString::fromUtf8(entryOf(kPulsPolarity, v).label); }
int value(PulsPolarityEnum v) { return entryOf(kPulsPolarity, v).value; }
QString toString(PulsPolarityEnum v) { return dotted("PulsPolarityEnum", entryOf(kPulsPolarity, v).name); }

std::span<const AlarmLimitEnum> allAlarmLimits() { return kAlarmLimitValues; }
QString label(AlarmLimitEnum v) { return QString::fromUtf8(entryOf(kAlarmLimit, v).label); }
int value(AlarmLimitEnum v) { return entryOf(kAlarmLimit, v).value; }
QString toString(AlarmLimitEnum v) { return dotted("AlarmLimitEnum", entryOf(kAlarmLimit, v).name); }

std::span<const AnalogValueEnum> allAnalogValues() { return kAnalogValueValues; }
QString label(AnalogValueEnum v) { return QString::fromUtf8(entryOf(kAnalogValue, v).label); }
int value(AnalogValueEnum v) { return entryOf(kAnalogValue, v).value; }
QString toString(AnalogValueEnum v) { return dotted("AnalogValueEnum", entryOf(kAnalogValue, v).name); }

std::span<const AnalogChannelErrorEnum> allAnalogChannelErrors() { return kAnalogChannelErrorValues; }
QString label(AnalogChannelErrorEnum v) { return QString::fromUtf8(entryOf(kAnalogChannelError, v).label); }
int value(AnalogChannelErrorEnum v) { return entryOf(kAnalogChannelError, v).value; }
QString toString(AnalogChannelErrorEnum v)
{
    return dotted("AnalogChannelErrorEnum", entryOf(kAnalogChannelError, v).name);
}

QString paraIdName(ParaId id)
{
    // Uses the same direct indexing as the feature names, so id must be a listed enumerator.
    return QString::fromLatin1(kParaIds[static_cast<std::size_t>(id)]);
}

QString toString(ParaId id)
{
    return QStringLiteral("ParaId.") + paraIdName(id);
}
