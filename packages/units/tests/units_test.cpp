/*
 * Tests convertUnitValue across its temperature, pressure, volume-flow and mass-flow tables, the
 * pairs it leaves unchanged, and round trips within each table. It also checks the unit number,
 * name and label lookups and the RQ3xx unit list with its filters. Conversion cases are table rows
 * checked with a relative tolerance and printed readably on failure.
 */
#include "units/unit_id.h"
#include "units/unit_idx.h"
#include "units/units.h"
#include "units/units_rq3xx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using U = UnitIdEnum;

// The conversion functions take plain unit numbers, so each enum is turned into one.
int n(U u)
{
    return unitNumber(u);
}

// isDelta marks a temperature difference, which is only scaled and never offset.
struct Conversion {
    U from;
    U to;
    double value;
    double expected;
    bool isDelta = false;
};

// gtest picks up this overload to print a failing row as "from -> to (value, delta)".
void PrintTo(const Conversion &c, std::ostream *os)
{
    *os << unitIdName(c.from).toStdString() << " -> " << unitIdName(c.to).toStdString() << " (" << c.value
        << (c.isDelta ? ", delta)" : ")");
}

void expectConversion(const Conversion &c)
{
    const double got = convertUnitValue(n(c.from), n(c.to), c.value, c.isDelta);
    // The tolerance is relative at 1e-9 with a floor of 1e-12 for zero results; an expected 212
    // allows 2.12e-7.
    const double tolerance = std::max(1e-12, std::abs(c.expected) * 1e-9);
    EXPECT_NEAR(got, c.expected, tolerance) << ::testing::PrintToString(c);
}

} // namespace

TEST(ConvertUnitValue, Temperature)
{
    // Absolute 100 °C becomes 212 °F (×1.8 + 32), but a 100 °C difference becomes 180 °F (×1.8
    // only); dew-point kinds convert only among themselves.
    const std::vector<Conversion> cases = {
        {U::degreeC, U::degreeF, 100, 212},
        {U::degreeC, U::degreeF, 100, 180, true},
        {U::degreeC, U::degreeF, -40, -40},
        {U::degreeF, U::degreeC, 212, 100},
        {U::degreeF, U::degreeC, 180, 100, true},
        {U::degreeF, U::degreeC, 32, 0},
        {U::degreeCtd, U::degreeFtd, 0, 32},
        {U::degreeCtd, U::degreeFtd, 10, 18, true},
        {U::degreeFtd, U::degreeCtd, 32, 0},
        {U::degreeFtd, U::degreeCtd, 32, 32 / 1.8, true},
        {U::degreeC, U::degreeC, 21.5, 21.5, true},
    };
    for (const auto &c : cases)
        expectConversion(c);
}

// Every unit of the pressure table against Pa and against each other.
TEST(ConvertUnitValue, Pressure)
{
    // Conversions pass through pascal; with psi at 6894.757 Pa, 1 bar is 100000 / 6894.757 ≈
    // 14.5038 psi.
    const std::vector<Conversion> cases = {
        {U::hPa, U::Pa, 1, 100},
        {U::kPa, U::Pa, 1, 1000},
        {U::MPa, U::Pa, 1, 1e6},
        {U::mbar, U::Pa, 1, 100},
        {U::bar, U::Pa, 1, 1e5},
        {U::psi, U::Pa, 1, 6894.757},
        {U::Pa, U::kPa, 2500, 2.5},
        {U::bar, U::mbar, 1, 1000},
        {U::mbar, U::hPa, 7, 7},
        {U::MPa, U::bar, 1, 10},
        {U::bar, U::psi, 1, 100000 / 6894.757},
        {U::psi, U::bar, 14.5, 14.5 * 6894.757 / 100000},
        {U::bar, U::psi, -1, -100000 / 6894.757},
        // isDelta changes nothing outside temperatures
        {U::bar, U::mbar, 1, 1000, true},
    };
    for (const auto &c : cases)
        expectConversion(c);
}

TEST(ConvertUnitValue, VolumeFlow)
{
    // The factors are in m³/s, with cfm at 0.000471948 and cfh at 0.0000078658; normal and
    // standard units reuse their actual twin's factor, so m3_h to Nm3_h leaves 12.34 unchanged.
    const std::vector<Conversion> cases = {
        {U::m3_h, U::m3_s, 3600, 1},
        {U::m3_min, U::m3_h, 1, 60},
        {U::m3_s, U::m3_min, 1, 60},
        {U::ltr_h, U::m3_h, 1000, 1},
        {U::ltr_min, U::m3_min, 1000, 1},
        {U::ltr_s, U::ltr_min, 1, 60},
        {U::cfm, U::m3_h, 1, 0.000471948 * 3600},
        {U::cfh, U::m3_h, 1, 0.0000078658 * 3600},
        {U::cfm, U::cfh, 1, 0.000471948 / 0.0000078658},
        // normal and standard units share the factors of their actual twins
        {U::m3_h, U::Nm3_h, 12.34, 12.34},
        {U::Nm3_min, U::Nm3_h, 1, 60},
        {U::Nm3_s, U::Nm3_h, 1, 3600},
        {U::Nltr_h, U::Nm3_h, 1000, 1},
        {U::Nltr_min, U::ltr_min, 5, 5},
        {U::Nltr_s, U::Nltr_min, 1, 60},
        {U::scfm, U::cfm, 7, 7},
        {U::scfh, U::scfm, 60, 60 * 0.0000078658 / 0.000471948},
    };
    for (const auto &c : cases)
        expectConversion(c);
}

TEST(ConvertUnitValue, MassFlow)
{
    // A pound is 0.45359237 kg; 1 g/s becomes 1 × 3600 / 1000 = 3.6 kg/h.
    const std::vector<Conversion> cases = {
        {U::kg_s, U::kg_h, 1, 3600},
        {U::kg_min, U::kg_h, 1, 60},
        {U::g_s, U::kg_h, 1, 3.6},
        {U::g_min, U::kg_h, 1, 0.06},
        {U::lb_h, U::kg_h, 1, 0.45359237},
        {U::lb_min, U::kg_min, 1, 0.45359237},
        {U::lb_s, U::kg_s, 1, 0.45359237},
        {U::t_h, U::kg_h, 1, 1000},
        {U::kg_h, U::lb_h, 0.45359237, 1},
    };
    for (const auto &c : cases)
        expectConversion(c);
}

// Pairs of different quantities, units outside the tables and mixed temperature
// kinds come back unchanged.
TEST(ConvertUnitValue, UnsupportedPairsAreUnchanged)
{
    // Each of these pairs must also report canConvertUnit false, including degreeC against
    // dew-point kinds.
    const std::vector<Conversion> cases = {
        {U::mbar, U::m3_h, 5, 5},
        {U::m3_h, U::kg_h, 5, 5},
        {U::kg_s, U::bar, 5, 5},
        {U::degreeC, U::degreeFtd, 20, 20},
        {U::degreeC, U::degreeCtd, 20, 20},
        {U::degreeF, U::degreeCtd, 20, 20},
        {U::mV, U::V, 5, 5},
        {U::m3, U::ltr, 1, 1},
        {U::degreeC, U::bar, 20, 20, true},
    };
    for (const auto &c : cases) {
        expectConversion(c);
        EXPECT_FALSE(canConvertUnit(n(c.from), n(c.to))) << unitIdName(c.from).toStdString();
    }
    // Numbers outside the unit table, such as -1 or 500, also pass the value through.
    EXPECT_EQ(convertUnitValue(-1, 38, 3.0), 3.0);
    EXPECT_EQ(convertUnitValue(38, 500, 3.0), 3.0);
    // The pairs a unit list offers although the table does not convert them.
    for (auto [a, b] : {std::pair{U::mm, U::inch}, std::pair{U::m_s, U::ft_min}, std::pair{U::m3_h, U::kg_h},
                        std::pair{U::percentRH, U::degreeCtd}})
        EXPECT_FALSE(canConvertUnit(n(a), n(b)));
    // Pairs within one table count as convertible, and so does a unit with itself.
    for (auto [a, b] : {std::pair{U::degreeC, U::degreeF}, std::pair{U::degreeFtd, U::degreeCtd},
                        std::pair{U::mbar, U::psi}, std::pair{U::m3_h, U::cfm}, std::pair{U::kg_h, U::lb_min},
                        std::pair{U::bar, U::bar}})
        EXPECT_TRUE(canConvertUnit(n(a), n(b)));
}

// Converting into any unit of a table and back gives the value again.
TEST(ConvertUnitValue, RoundTripWithinEachTable)
{
    // Every ordered pair, including a unit with itself, is converted there and back with an
    // absolute tolerance of 1e-9.
    const std::vector<std::vector<U>> tables = {
        {U::Pa, U::hPa, U::kPa, U::MPa, U::mbar, U::bar, U::psi},
        {U::m3_h, U::m3_min, U::m3_s, U::ltr_h, U::ltr_min, U::ltr_s, U::cfm, U::cfh, U::scfm, U::scfh, U::Nm3_h,
         U::Nm3_min, U::Nm3_s, U::Nltr_h, U::Nltr_min, U::Nltr_s},
        {U::kg_s, U::kg_h, U::kg_min, U::g_s, U::g_min, U::lb_h, U::lb_min, U::lb_s, U::t_h},
    };
    for (const auto &table : tables) {
        for (U a : table) {
            for (U b : table) {
                const double there = convertUnitValue(n(a), n(b), 123.456);
                EXPECT_NEAR(convertUnitValue(n(b), n(a), there), 123.456, 1e-9)
                    << unitIdName(a).toStdString() << " <-> " << unitIdName(b).toStdString();
            }
        }
    }
}

TEST(UnitTable, NumbersNamesAndLabels)
{
    // Unit numbers run from 0 to 93, and number 0 displays as a single space.
    ASSERT_EQ(units().size(), 94);
    ASSERT_EQ(allUnitIds().size(), 94u);
    EXPECT_EQ(units()[0], QStringLiteral(" "));

    // label comes from unitIdLabel and display from units(); these are two separate tables.
    struct Row {
        U id;
        int number;
        const char *name;
        const char *label;
        const char *display;
    };
    // The sample includes the units whose label and display text differ, for example ft/min
    // against fpm.
    const Row rows[] = {
        {U::none, 0, "none", " ", " "},
        {U::degreeC, 1, "degreeC", "°C", "°C"},
        {U::ft_min, 11, "ft_min", "ft/min", "fpm"},
        {U::Nft_min, 13, "Nft_min", "Nft/min", "SFPM"},
        {U::scfm, 23, "scfm", "Ncfm", "SCFM"},
        {U::scf, 29, "scf", "SCF", "SCF"},
        {U::Pa, 33, "Pa", "Pa", "pa"},
        {U::microV, 42, "microV", "µV", "µV"},
        {U::euro, 63, "euro", "€", "€"},
        {U::scfh, 79, "scfh", "SCFH", "SCFH"},
        {U::m3_s, 88, "m3_s", "m³/s", "m³/s"},
        {U::permille, 92, "permille", "‰", "‰"},
        {U::microg_m3, 93, "microg_m3", "µg/m³", "µg/m³"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(n(r.id), r.number);
        EXPECT_EQ(unitIdName(r.id), QString::fromUtf8(r.name));
        EXPECT_EQ(unitIdLabel(r.id), QString::fromUtf8(r.label));
        EXPECT_EQ(units()[r.number], QString::fromUtf8(r.display));
        // Name and number lookups must invert unitIdName and unitNumber.
        EXPECT_EQ(unitIdFromName(QString::fromUtf8(r.name)), r.id);
        EXPECT_EQ(unitIdFromNumber(r.number), r.id);
    }

    // The labels differ from the display labels for exactly four units.
    QList<int> differing;
    // Collects the unit numbers whose unitIdLabel differs from the units() text.
    for (U id : allUnitIds()) {
        if (unitIdLabel(id) != units()[n(id)])
            differing.append(n(id));
    }
    EXPECT_EQ(differing, (QList<int>{11, 13, 23, 33}));

    // 94 is the first number past the table, and name lookup is case-sensitive.
    EXPECT_FALSE(unitIdFromNumber(94));
    EXPECT_FALSE(unitIdFromNumber(-1));
    EXPECT_FALSE(unitIdFromName(QStringLiteral("Degreec")));
    // UnitIdxEnum uses the same numbering as UnitIdEnum, so psi has one number in both.
    EXPECT_EQ(unitIdxFromNumber(93), UnitIdxEnum::UNIT_IDX_MICROGRAM_PER_CUBICMETRE);
    EXPECT_EQ(unitIdxName(UnitIdxEnum::UNIT_IDX_PSI), QStringLiteral("UNIT_IDX_PSI"));
    EXPECT_EQ(static_cast<int>(UnitIdxEnum::UNIT_IDX_PSI), n(U::psi));
    EXPECT_FALSE(unitIdxFromNumber(94));
}

TEST(UnitsRq3xx, ListAndFilter)
{
    // Each entry's value equals its index, and entry 23 pairs the id scfm with the label Ncfm
    // rather than the display text SCFM.
    const auto &all = unitsRQ3xx();
    ASSERT_EQ(all.size(), 94);
    for (int i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].value, i);
    EXPECT_EQ(all[23], (UnitEntry{QStringLiteral("scfm"), QStringLiteral("Ncfm"), 23}));

    // The four pulse units come back in number order: 24, 25, 26, 47.
    const auto puls = filterUnitsRQ3xx(pulsUnitIds());
    ASSERT_EQ(puls.size(), 4);
    const QStringList pulsLabels{QStringLiteral("m³"), QStringLiteral("ltr"), QStringLiteral("cf"), QStringLiteral("kg")};
    const QList<int> pulsValues{24, 25, 26, 47};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(puls[i].unit, pulsLabels[i]);
        EXPECT_EQ(puls[i].value, pulsValues[i]);
    }

    // The result is sorted by unit number, so kW (57) lands before ltr_h (71) although it is
    // listed last among the alarm ids.
    const auto alarm = filterUnitsRQ3xx(alarmUnitIds());
    ASSERT_EQ(alarm.size(), 26);
    EXPECT_EQ(alarm.first().unit, QStringLiteral("°C"));
    EXPECT_EQ(alarm.first().value, 1);
    for (int i = 1; i < alarm.size(); ++i)
        EXPECT_LT(alarm[i - 1].value, alarm[i].value);
    int kw = -1, ltrH = -1;
    for (int i = 0; i < alarm.size(); ++i) {
        if (alarm[i].value == 57)
            kw = i;
        if (alarm[i].value == 71)
            ltrH = i;
        if (alarm[i].value == 23) {
            EXPECT_EQ(alarm[i].unit, QStringLiteral("Ncfm"));
        }
    }
    EXPECT_GE(kw, 0);
    EXPECT_LT(kw, ltrH);

    // Order of the result follows the unit numbers, unknown ids are skipped.
    const auto some = filterUnitsRQ3xx({QStringLiteral("kg"), QStringLiteral("nonsense"), QStringLiteral("m3")});
    // The unknown id is dropped, and m3 (24) comes before kg (47) despite the input order.
    ASSERT_EQ(some.size(), 2);
    EXPECT_EQ(some[0].id, QStringLiteral("m3"));
    EXPECT_EQ(some[1].id, QStringLiteral("kg"));
}
