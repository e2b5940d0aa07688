/*
 * Maps unit numbers to names, labels and display texts for UnitIdEnum, and to value names for
 * UnitIdxEnum, from constant tables indexed by unit number. Lookups move between row index and
 * enum by a cast, so the rows must stay in unit-number order. Every public lookup range-checks the
 * number first and returns an empty string or nullopt outside 0 to unitIdCount - 1. The file also
 * holds the fixed id lists used to filter the alarm and pulse units, and the display list units(),
 * which is built once.
 */
#include "units/unit_id.h"
#include "units/unit_idx.h"
#include "units/units.h"

#include <array>

namespace {

// label is what unitIdLabel returns, and displayLabel is what units() returns; the two differ only
// in a few rows, such as ft/min against fpm.
struct UnitRow {
    const char *name;         // UnitIdEnum value name
    const char *label;        // UnitIdEnum label
    const char *displayLabel; // units() label
};

// Indexed by unit number.
constexpr std::array<UnitRow, unitIdCount> unitRows{{
    {"none", " ", " "},
    {"degreeC", "°C", "°C"},
    {"degreeF", "°F", "°F"},
    {"percentRH", "%RH", "%RH"},
    {"degreeCtd", "°Ctd", "°Ctd"},
    {"degreeFtd", "°Ftd", "°Ftd"},
    {"mg_kg", "mg/kg", "mg/kg"},
    {"mg_m3", "mg/m³", "mg/m³"},
    {"g_kg", "g/kg", "g/kg"},
    {"g_m3", "g/m³", "g/m³"},
    {"m_s", "m/s", "m/s"},
    {"ft_min", "ft/min", "fpm"},
    {"Nm_s", "Nm/s", "Nm/s"},
    {"Nft_min", "Nft/min", "SFPM"},
    {"m3_h", "m³/h", "m³/h"},
    {"m3_min", "m³/min", "m³/min"},
    {"ltr_min", "ltr/min", "ltr/min"},
    {"ltr_s", "ltr/s", "ltr/s"},
    {"cfm", "cfm", "cfm"},
    {"Nm3_h", "Nm³/h", "Nm³/h"},
    {"Nm3_min", "Nm³/min", "Nm³/min"},
    {"Nltr_min", "Nltr/min", "Nltr/min"},
    {"Nltr_s", "Nltr/s", "Nltr/s"},
    {"scfm", "Ncfm", "SCFM"},
    {"m3", "m³", "m³"},
    {"ltr", "ltr", "ltr"},
    {"cf", "cf", "cf"},
    {"Nm3", "Nm³", "Nm³"},
    {"Nltr", "Nltr", "Nltr"},
    {"scf", "SCF", "SCF"},
    {"ppm", "ppm", "ppm"},
    {"atmC", "atm°C", "atm°C"},
    {"atmF", "atm°F", "atm°F"},
    {"Pa", "Pa", "pa"},
    {"hPa", "hPa", "hPa"},
    {"kPa", "kPa", "kPa"},
    {"MPa", "MPa", "MPa"},
    {"mbar", "mbar", "mbar"},
    {"bar", "bar", "bar"},
    {"psi", "psi", "psi"},
    {"mV", "mV", "mV"},
    {"V", "V", "V"},
    {"microV", "µV", "µV"},
    {"kV", "kV", "kV"},
    {"mA", "mA", "mA"},
    {"A", "A", "A"},
    {"kg_s", "kg/s", "kg/s"},
    {"kg", "kg", "kg"},
    {"AVm3_h", "AVm³/h", "AVm³/h"},
    {"AVl_h", "AVl/h", "AVl/h"},
    {"AVkg_h", "AVkg/h", "AVkg/h"},
    {"AVcf_h", "AVcf/h", "AVcf/h"},
    {"kg_h", "kg/h", "kg/h"},
    {"kg_min", "kg/min", "kg/min"},
    {"Ohm", "Ohm", "Ohm"},
    {"Hz", "Hz", "Hz"},
    {"percent", "%", "%"},
    {"kW", "kW", "kW"},
    {"kWh", "kWh", "kWh"},
    {"pcs", "PCS", "PCS"},
    {"kVA", "kVA", "kVA"},
    {"kVAr", "kVAr", "kVAr"},
    {"dash", "-", "-"},
    {"euro", "€", "€"},
    {"cts_m3", "cts/m³", "cts/m³"},
    {"w", "W", "W"},
    {"wh", "Wh", "Wh"},
    {"h", "h", "h"},
    {"dB", "dB", "dB"},
    {"mm", "mm", "mm"},
    {"inch", "inch", "inch"},
    {"ltr_h", "ltr/h", "ltr/h"},
    {"Nltr_h", "Nltr/h", "Nltr/h"},
    {"lb_h", "lb/h", "lb/h"},
    {"lb_min", "lb/min", "lb/min"},
    {"lb_s", "lb/s", "lb/s"},
    {"t_h", "t/h", "t/h"},
    {"t", "t", "t"},
    {"lb", "lb", "lb"},
    {"scfh", "SCFH", "SCFH"},
    {"cfh", "cfh", "cfh"},
    {"g_s", "g/s", "g/s"},
    {"g_min", "g/min", "g/min"},
    {"m", "m", "m"},
    {"ft", "ft", "ft"},
    {"min", "min", "min"},
    {"ms", "ms", "ms"},
    {"Nm3_s", "Nm³/s", "Nm³/s"},
    {"m3_s", "m³/s", "m³/s"},
    {"slpm", "SLPM", "SLPM"},
    {"mmscfPerD", "MMSCFD", "MMSCFD"},
    {"ppb", "ppb", "ppb"},
    {"permille", "‰", "‰"},
    {"microg_m3", "µg/m³", "µg/m³"}
}};

// This is indexed by unit number in the same order as unitRows; because the array size is
// unitIdCount, an extra entry fails to compile.
constexpr std::array<const char *, unitIdCount> unitIdxNames{{
    "UNIT_IDX_NONE_UNIT",
    "UNIT_IDX_CENTIGRADE",
    "UNIT_IDX_DEGREES_FAHRENHEIT",
    "UNIT_IDX_PERCENT_RALATIVE_HUMIDITY",
    "UNIT_IDX_CENTIGRADE_TD",
    "UNIT_IDX_DEGREES_FAHRENHEIT_TD",
    "UNIT_IDX_MILLIGRAM_PER_KILOGRAM",
    "UNIT_IDX_MILLIGRAM_PER_QUBICMETRE",
    "UNIT_IDX_GRAM_PER_kILOGRAM",
    "UNIT_IDX_GRAM_PER_QUBICMETRE",
    "UNIT_IDX_METRE_PER_SECOND",
    "UNIT_IDX_FEET_PER_MINUTE",
    "UNIT_IDX_NORMAL_METRE_PER_SECOND",
    "UNIT_IDX_NORMAL_FEET_PER_MINUTE",
    "UNIT_IDX_CUBICMETRE_PER_HOUR",
    "UNIT_IDX_CUBICMETRE_PER_MINUTE",
    "UNIT_IDX_LITRE_PER_MINUTE",
    "UNIT_IDX_LITRE_PER_SECOND",
    "UNIT_IDX_CUBICFEET_PER_MINUTE",
    "UNIT_IDX_NORMAL_QUBICMETRES_PER_HOUR",
    "UNIT_IDX_NORMAL_QUBICMETRES_PER_MINUTE",
    "UNIT_IDX_NORMAL_LITRES_PER_MINUTE",
    "UNIT_IDX_NORMAL_LITRES_PER_SECOND",
    "UNIT_IDX_NORMAL_CUBICFEET_PER_MINUTE",
    "UNIT_IDX_QUBICMETRE",
    "UNIT_IDX_LITRE",
    "UNIT_IDX_CUBICFEET",
    "UNIT_IDX_NORMAL_CUBICMETRE",
    "UNIT_IDX_NORMAL_LITRE",
    "UNIT_IDX_NORMAL_CUBICFEET",
    "UNIT_IDX_PARTS_PER_MILLION",
    "UNIT_IDX_ATMOSPHERE_CENTIGRADE",
    "UNIT_IDX_ATMOSPHERE_DEGREES_FAHRENHEIT",
    "UNIT_IDX_PASCAL",
    "UNIT_IDX_HECTOPASCAL",
    "UNIT_IDX_KILOPASCAL",
    "UNIT_IDX_MEGAPASCAL",
    "UNIT_IDX_MILLIBAR",
    "UNIT_IDX_BAR",
    "UNIT_IDX_PSI",
    "UNIT_IDX_MILLIVOLT",
    "UNIT_IDX_VOLT",
    "UNIT_IDX_MICROVOLT",
    "UNIT_IDX_KILOVOLT",
    "UNIT_IDX_MILLIAMPERE",
    "UNIT_IDX_AMPERE",
    "UNIT_IDX_KILOGRAM_PER_SECOND",
    "UNIT_IDX_KILOGRAM",
    "UNIT_IDX_AVERAGE_CUBICMETRE_PER_HOUR",
    "UNIT_IDX_AVERAGE_LITRE_PER_HOUR",
    "UNIT_IDX_AVERAGE_KILOGRAM_PER_HOUR",
    "UNIT_IDX_AVERAGE_CUBICFEET_PER_HOUR",
    "UNIT_IDX_KILOGRAM_PER_HOUR",
    "UNIT_IDX_KILOGRAM_PER_MINUTE",
    "UNIT_IDX_OHM",
    "UNIT_IDX_HERTZ",
    "UNIT_IDX_PERCENT",
    "UNIT_IDX_KILOWATT",
    "UNIT_IDX_KILOWATTS_HOUR",
    "UNIT_IDX_PCS",
    "UNIT_IDX_KILO_VOLT_AMPERE",
    "UNIT_IDX_RELATIVE_KILO_VOLT_AMPERE",
    "UNIT_IDX_WITHOUT",
    "UNIT_IDX_EURO",
    "UNIT_IDX_COUNTS_PER_CUBICMETER",
    "UNIT_IDX_WATT",
    "UNIT_IDX_WATTS_HOUR",
    "UNIT_IDX_HOUR",
    "UNIT_IDX_DECIBEL",
    "UNIT_IDX_MILIMETER",
    "UNIT_IDX_INCH",
    "UNIT_IDX_LITRES_PER_HOUR",
    "UNIT_IDX_NORMAL_LITRES_PER_HOUR",
    "UNIT_IDX_POUND_PER_HOUR",
    "UNIT_IDX_POUND_PER_MINUTE",
    "UNIT_IDX_POUND_PER_SECOUND",
    "UNIT_IDX_TON_PER_HOUR",
    "UNIT_IDX_TON",
    "UNIT_IDX_POUND",
    "UNIT_IDX_NORMAL_CUBICFEET_PER_HOUR",
    "UNIT_IDX_CUBICFEET_PER_HOUR",
    "UNIT_IDX_GRAM_PER_SECOUND",
    "UNIT_IDX_GRAM_PER_MINUTE",
    "UNIT_IDX_METER",
    "UNIT_IDX_FOOT",
    "UNIT_IDX_MINUTE",
    "UNIT_IDX_MILLISECOND",
    "UNIT_IDX_NORMAL_QUBICMETRES_PER_SECOND",
    "UNIT_IDX_CUBICMETRE_PER_SECOND",
    "UNIT_IDX_STD_LITRE_PER_MINUTE",
    "UNIT_IDX_MILLION_STD_CUBIC_FEET_PER_DAY",
    "UNIT_IDX_PARTS_PER_BILLION",
    "UNIT_IDX_PROMILLE",
    "UNIT_IDX_MICROGRAM_PER_CUBICMETRE"
}};

// The array is filled once, on the first call, with every enum value from 0 to unitIdCount - 1;
// being static, it outlives the span that allUnitIds returns.
const std::array<UnitIdEnum, unitIdCount> &unitIdValues()
{
    static const std::array<UnitIdEnum, unitIdCount> values = [] {
        std::array<UnitIdEnum, unitIdCount> v{};
        for (int i = 0; i < unitIdCount; ++i)
            v[i] = static_cast<UnitIdEnum>(i);
        return v;
    }();
    return values;
}

// The valid range is the half-open interval [0, unitIdCount), so -1 and unitIdCount are both
// rejected.
bool validNumber(int number)
{
    return number >= 0 && number < unitIdCount;
}

} // namespace

std::span<const UnitIdEnum> allUnitIds()
{
    return unitIdValues();
}

// Names are ASCII, so Latin-1 reads them; a number outside the table yields an empty QString.
QString unitIdName(UnitIdEnum id)
{
    const int n = unitNumber(id);
    return validNumber(n) ? QString::fromLatin1(unitRows[n].name) : QString();
}

// Labels hold characters such as °, ³, µ, € and ‰, so they are read as UTF-8.
QString unitIdLabel(UnitIdEnum id)
{
    const int n = unitNumber(id);
    return validNumber(n) ? QString::fromUtf8(unitRows[n].label) : QString();
}

std::optional<UnitIdEnum> unitIdFromNumber(int number)
{
    if (!validNumber(number))
        return std::nullopt;
    return static_cast<UnitIdEnum>(number);
}

// This is a linear scan with an exact, case-sensitive comparison, so Degreec matches nothing; the
// first matching row wins.
std::optional<UnitIdEnum> unitIdFromName(const QString &name)
{
    for (int i = 0; i < unitIdCount; ++i) {
        if (name == QLatin1String(unitRows[i].name))
            return static_cast<UnitIdEnum>(i);
    }
    return std::nullopt;
}

// The list holds unit names, not numbers, 26 in all; a caller resolves them against the tables,
// and this order is not kept once the RQ3xx filter sorts by number.
const QStringList &alarmUnitIds()
{
    static const QStringList ids{
        QStringLiteral("degreeC"), QStringLiteral("degreeF"), QStringLiteral("m3_h"),    QStringLiteral("Nm3_h"),
        QStringLiteral("m3_min"),  QStringLiteral("Nm3_min"), QStringLiteral("ltr_h"),   QStringLiteral("Nltr_h"),
        QStringLiteral("ltr_min"), QStringLiteral("Nltr_min"), QStringLiteral("ltr_s"),  QStringLiteral("Nltr_s"),
        QStringLiteral("cfm"),     QStringLiteral("scfm"),    QStringLiteral("t_h"),     QStringLiteral("kg_h"),
        QStringLiteral("kg_min"),  QStringLiteral("kg_s"),    QStringLiteral("m_s"),     QStringLiteral("Nm3_s"),
        QStringLiteral("cfh"),     QStringLiteral("scfh"),    QStringLiteral("lb_h"),    QStringLiteral("lb_min"),
        QStringLiteral("lb_s"),    QStringLiteral("kW"),
    };
    return ids;
}

const QStringList &pulsUnitIds()
{
    static const QStringList ids{QStringLiteral("m3"), QStringLiteral("ltr"), QStringLiteral("cf"), QStringLiteral("kg")};
    return ids;
}

// UnitIdxEnum shares the unit numbering, so the same range check applies.
std::optional<UnitIdxEnum> unitIdxFromNumber(int number)
{
    if (!validNumber(number))
        return std::nullopt;
    return static_cast<UnitIdxEnum>(number);
}

// An out-of-range value yields an empty QString rather than reading past the table.
QString unitIdxName(UnitIdxEnum idx)
{
    const int n = static_cast<int>(idx);
    return validNumber(n) ? QString::fromLatin1(unitIdxNames[n]) : QString();
}

// The list is built on the first call with one display text per row, in number order, so
// units()[n] is the display text of unit n.
const QStringList &units()
{
    static const QStringList labels = [] {
        QStringList l;
        l.reserve(unitIdCount);
        for (const UnitRow &row : unitRows)
            l.append(QString::fromUtf8(row.displayLabel));
        return l;
    }();
    return labels;
}
