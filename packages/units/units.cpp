/*
 * Converts values between units of one quantity: temperature by formula, and pressure, volume flow
 * and mass flow through per-quantity factor tables. Each table gives a unit's size in a reference
 * unit, so a pair converts by scaling into the reference unit and back out, and both units must be
 * found in the same table. canConvertUnit and convertUnitValue check the same temperature pairs
 * and walk the same tables in the same order, so the first reports exactly the pairs the second
 * changes.
 */
#include "units/units.h"

#include "units/unit_id.h"

#include <span>

namespace {

struct Factor {
    UnitIdEnum unit;
    double factor; // size of one unit in the reference unit of its quantity
};

// Pressure, reference Pa.
constexpr Factor pressureFactors[] = {
    {UnitIdEnum::Pa, 1.0},
    {UnitIdEnum::hPa, 100.0},
    {UnitIdEnum::kPa, 1000.0},
    {UnitIdEnum::MPa, 1000000.0},
    {UnitIdEnum::mbar, 100.0},
    {UnitIdEnum::bar, 100000.0},
    {UnitIdEnum::psi, 6894.757},
};

// Volume flow, reference m³/s. Normal and standard units take the factor of their
// actual-condition twin: no correction for reference conditions is made.
constexpr Factor volumeFlowFactors[] = {
    {UnitIdEnum::m3_h, 1.0 / 3600},
    {UnitIdEnum::m3_min, 1.0 / 60},
    {UnitIdEnum::m3_s, 1.0},
    {UnitIdEnum::ltr_h, 1.0 / 3600000},
    {UnitIdEnum::ltr_min, 1.0 / 60000},
    {UnitIdEnum::ltr_s, 0.001},
    {UnitIdEnum::cfm, 0.000471948},
    {UnitIdEnum::cfh, 0.0000078658},
    {UnitIdEnum::scfm, 0.000471948},
    {UnitIdEnum::scfh, 0.0000078658},
    {UnitIdEnum::Nm3_h, 1.0 / 3600},
    {UnitIdEnum::Nm3_min, 1.0 / 60},
    {UnitIdEnum::Nm3_s, 1.0},
    {UnitIdEnum::Nltr_h, 1.0 / 3600000},
    {UnitIdEnum::Nltr_min, 1.0 / 60000},
    {UnitIdEnum::Nltr_s, 0.001},
};

// Mass flow, reference kg/s.
constexpr Factor massFlowFactors[] = {
    {UnitIdEnum::kg_s, 1.0},
    {UnitIdEnum::kg_h, 1.0 / 3600},
    {UnitIdEnum::kg_min, 1.0 / 60},
    {UnitIdEnum::g_s, 0.001},
    {UnitIdEnum::g_min, 1.0 / 60000},
    {UnitIdEnum::lb_h, 0.45359237 / 3600},
    {UnitIdEnum::lb_min, 0.45359237 / 60},
    {UnitIdEnum::lb_s, 0.45359237},
    {UnitIdEnum::t_h, 1000.0 / 3600},
};

// Linear search by unit number over a short table. It returns nullptr when the number is not in
// the table, which includes numbers outside UnitIdEnum.
const Factor *findFactor(std::span<const Factor> table, int unit)
{
    for (const Factor &f : table) {
        if (unitNumber(f.unit) == unit)
            return &f;
    }
    return nullptr;
}

// Unit numbers of the four temperature units, so they can be compared with the raw int arguments.
constexpr int C = static_cast<int>(UnitIdEnum::degreeC);
constexpr int F = static_cast<int>(UnitIdEnum::degreeF);
constexpr int Ctd = static_cast<int>(UnitIdEnum::degreeCtd);
constexpr int Ftd = static_cast<int>(UnitIdEnum::degreeFtd);

} // namespace

bool canConvertUnit(int from, int to)
{
    if (from == to)
        return true;
    // Only plain to plain or dew point to dew point converts, so °C to °Ftd is not a convertible
    // pair.
    if ((from == C && to == F) || (from == F && to == C) || (from == Ctd && to == Ftd) || (from == Ftd && to == Ctd))
        return true;
    for (std::span<const Factor> table : {std::span<const Factor>(pressureFactors),
                                          std::span<const Factor>(volumeFlowFactors),
                                          std::span<const Factor>(massFlowFactors)}) {
        if (findFactor(table, from) && findFactor(table, to))
            return true;
    }
    return false;
}

double convertUnitValue(int from, int to, double value, bool isDelta)
{
    if (from == to)
        return value;
    // Example: 20 °C gives 20 * 1.8 + 32 = 68 °F. As a delta, 10 °C gives 18 °F.
    if ((from == C && to == F) || (from == Ctd && to == Ftd))
        return isDelta ? value * 1.8 : value * 1.8 + 32;
    if ((from == F && to == C) || (from == Ftd && to == Ctd))
        return isDelta ? value / 1.8 : (value - 32) / 1.8;

    for (std::span<const Factor> table : {std::span<const Factor>(pressureFactors),
                                          std::span<const Factor>(volumeFlowFactors),
                                          std::span<const Factor>(massFlowFactors)}) {
        const Factor *f = findFactor(table, from);
        const Factor *t = findFactor(table, to);
        if (f && t)
            return value * f->factor / t->factor;
    }
    // A pair spread across two tables, or one with a unit in no table, ends here and comes back
    // unchanged.
    return value;
}
