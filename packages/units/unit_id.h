#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <span>

// The unit numbers of the system. A value's index is its unit number; sensors report
// and accept units by this number, and the unit definition files name units by the
// value names (unitIdName).
enum class UnitIdEnum : int {
    none,
    degreeC,
    degreeF,
    percentRH,
    degreeCtd,
    degreeFtd,
    mg_kg,
    mg_m3,
    g_kg,
    g_m3,
    m_s,
    ft_min,
    Nm_s,
    Nft_min,
    m3_h,
    m3_min,
    ltr_min,
    ltr_s,
    cfm,
    Nm3_h,
    Nm3_min,
    Nltr_min,
    Nltr_s,
    scfm,
    m3,
    ltr,
    cf,
    Nm3,
    Nltr,
    scf,
    ppm,
    atmC,
    atmF,
    Pa,
    hPa,
    kPa,
    MPa,
    mbar,
    bar,
    psi,
    mV,
    V,
    microV,
    kV,
    mA,
    A,
    kg_s,
    kg,
    AVm3_h,
    AVl_h,
    AVkg_h,
    AVcf_h,
    kg_h,
    kg_min,
    Ohm,
    Hz,
    percent,
    kW,
    kWh,
    pcs,
    kVA,
    kVAr,
    dash,
    euro,
    cts_m3,
    w,
    wh,
    h,
    dB,
    mm,
    inch,
    ltr_h,
    Nltr_h,
    lb_h,
    lb_min,
    lb_s,
    t_h,
    t,
    lb,
    scfh,
    cfh,
    g_s,
    g_min,
    m,
    ft,
    min,
    ms,
    Nm3_s,
    m3_s,
    slpm,
    mmscfPerD,
    ppb,
    permille,
    microg_m3
};

inline constexpr int unitIdCount = 94;

// Every unit in unit-number order (for label and name lookups).
std::span<const UnitIdEnum> allUnitIds();

// The value name, as the unit definition files spell it ("degreeC", "Nm3_h", ...).
QString unitIdName(UnitIdEnum id);

// The label of the unit. It equals the display label of units() except for
// ft_min ("ft/min"), Nft_min ("Nft/min"), scfm ("Ncfm") and Pa ("Pa").
QString unitIdLabel(UnitIdEnum id);

inline int unitNumber(UnitIdEnum id) { return static_cast<int>(id); }
std::optional<UnitIdEnum> unitIdFromNumber(int number);
std::optional<UnitIdEnum> unitIdFromName(const QString &name);

// The units offered for alarm outputs (26 value names) and for pulse outputs.
const QStringList &alarmUnitIds();
const QStringList &pulsUnitIds();
