/*
 * Maps sensor code signatures to device types and families through one fixed table, and gives
 * display labels for both enums. typeList builds the table once. getType, getFamily and
 * getCodeSignature all search it through singleRow, which accepts only a unique match, so an
 * unknown or ambiguous key gives unknown or an Exception. allDeviceFamilies and allDeviceTypes
 * list the enums by casting the indices 0..N-1, which relies on the enum values being contiguous
 * from zero.
 */
#include "sensor_config/sensor_type.h"

#include "qr_utils/errors.h"

#include <array>

namespace {

// Builds {E(0), E(1), ..., E(N-1)}; this is correct only while the enum has no explicit values or
// gaps, since each index is cast directly.
template<typename E, std::size_t N>
std::array<E, N> enumValues()
{
    std::array<E, N> values{};
    for (std::size_t i = 0; i < N; ++i)
        values[i] = static_cast<E>(i);
    return values;
}

// RK must stay the last family value and SensModDiffPress the last type value, because each count
// is derived from the last value plus one; a value added after them would be left out of the
// lists.
constexpr std::size_t familyCount = static_cast<std::size_t>(DeviceFamilyEnum::RK) + 1;
constexpr std::size_t typeCount = static_cast<std::size_t>(DeviceTypeEnum::SensModDiffPress) + 1;

// Scans the table from the first row; a match counts only when it is the one match.
template<typename Pred>
const SensorTypeDescription *singleRow(Pred matches)
{
    // Yields null both for no match and for two or more matches, so a duplicated signature or type
    // in the table reads as unknown rather than as whichever row comes first.
    const SensorTypeDescription *found = nullptr;
    for (const SensorTypeDescription &row : SensorType::typeList()) {
        if (!matches(row))
            continue;
        if (found)
            return nullptr;
        found = &row;
    }
    return found;
}

} // namespace

QString deviceFamilyLabel(DeviceFamilyEnum family)
{
    switch (family) {
    case DeviceFamilyEnum::unknown:
        return QStringLiteral("unknown");
    case DeviceFamilyEnum::TH:
        return QStringLiteral("TH");
    case DeviceFamilyEnum::LW:
        return QStringLiteral("LW");
    case DeviceFamilyEnum::GEQ:
        return QStringLiteral("GEQ");
    case DeviceFamilyEnum::BMX:
        return QStringLiteral("BMX");
    case DeviceFamilyEnum::TB:
        return QStringLiteral("TB");
    case DeviceFamilyEnum::NP:
        return QStringLiteral("NP");
    case DeviceFamilyEnum::RQ:
        return QStringLiteral("RQ");
    case DeviceFamilyEnum::RW:
        return QStringLiteral("RW");
    case DeviceFamilyEnum::RY:
        return QStringLiteral("RY");
    case DeviceFamilyEnum::RJ:
        return QStringLiteral("RJ");
    case DeviceFamilyEnum::RK:
        return QStringLiteral("RK");
    }
    // Reached only for a value outside the named enumerators, such as an integer cast to the enum,
    // and gives an empty label.
    return {};
}

std::span<const DeviceFamilyEnum> allDeviceFamilies()
{
    // A static local, built on the first call and kept for the whole process; the returned span
    // points into it, so it stays valid after the call returns.
    static const auto values = enumValues<DeviceFamilyEnum, familyCount>();
    return values;
}

QString deviceTypeLabel(DeviceTypeEnum type)
{
    switch (type) {
    case DeviceTypeEnum::unknown:
        return QStringLiteral("unknown");
    case DeviceTypeEnum::TH310_DP:
        return QStringLiteral("TH310 DP");
    case DeviceTypeEnum::TH310:
        return QStringLiteral("TH310");
    case DeviceTypeEnum::TH320:
        return QStringLiteral("TH320");
    case DeviceTypeEnum::TH320p:
        return QStringLiteral("TH320p");
    case DeviceTypeEnum::TH315:
        return QStringLiteral("TH315");
    case DeviceTypeEnum::TH325:
        return QStringLiteral("TH325");
    case DeviceTypeEnum::TH325Ex:
        return QStringLiteral("TH325Ex");
    case DeviceTypeEnum::TH350:
        return QStringLiteral("TH350");
    case DeviceTypeEnum::TH355:
        return QStringLiteral("TH355");
    case DeviceTypeEnum::TH360:
        return QStringLiteral("TH360");
    case DeviceTypeEnum::LW_PA_A:
        return QStringLiteral("LW PA/A");
    case DeviceTypeEnum::LW_PA_B:
        return QStringLiteral("LW PA/B");
    case DeviceTypeEnum::LW_AA_A:
        return QStringLiteral("LW AA/A");
    case DeviceTypeEnum::GEQ310:
        return QStringLiteral("GEQ310");
    case DeviceTypeEnum::BMX310:
        return QStringLiteral("BMX310");
    case DeviceTypeEnum::TB320:
        return QStringLiteral("TB320");
    case DeviceTypeEnum::NG320:
        return QStringLiteral("NG320");
    case DeviceTypeEnum::NP360:
        return QStringLiteral("NP360");
    case DeviceTypeEnum::TZ320:
        return QStringLiteral("TZ320");
    case DeviceTypeEnum::RQ310_330:
        return QStringLiteral("RQ310/330");
    case DeviceTypeEnum::RQ310_330_v2:
        return QStringLiteral("RQ310/330 V2");
    case DeviceTypeEnum::RQ360_380:
        return QStringLiteral("RQ360/380");
    case DeviceTypeEnum::RQ360_380_v2:
        return QStringLiteral("RQ360/380 V2");
    case DeviceTypeEnum::RQ310B_330B:
        return QStringLiteral("RQ310B/330B");
    case DeviceTypeEnum::RQ310B_330B_v2:
        return QStringLiteral("RQ310B/330B V2");
    case DeviceTypeEnum::RQ335:
        return QStringLiteral("RQ335");
    case DeviceTypeEnum::RQ335P:
        return QStringLiteral("RQ335P");
    case DeviceTypeEnum::RW310_330:
        return QStringLiteral("RW310/330");
    case DeviceTypeEnum::RW310_330_v2:
        return QStringLiteral("RW310/330 V2");
    case DeviceTypeEnum::RW360_380_ZKT310:
        return QStringLiteral("RW360/RW380/ZKT310");
    case DeviceTypeEnum::RJ380:
        return QStringLiteral("RJ380");
    case DeviceTypeEnum::RY380:
        return QStringLiteral("RY380");
    case DeviceTypeEnum::LW_TH_T:
        return QStringLiteral("LW-TH/T");
    case DeviceTypeEnum::LW_TH_P:
        return QStringLiteral("LW-TH/P");
    // Shares its label with LW_TH_P, just as MAIN_UNIT_POE shares "Main Unit" with MAIN_UNIT, so a
    // label does not identify a single type.
    case DeviceTypeEnum::LW_TH_P_OLD:
        return QStringLiteral("LW-TH/P");
    case DeviceTypeEnum::RQ336_340:
        return QStringLiteral("RQ336/340");
    case DeviceTypeEnum::RK410:
        return QStringLiteral("RK410");
    case DeviceTypeEnum::MAIN_UNIT:
        return QStringLiteral("Main Unit");
    case DeviceTypeEnum::MAIN_UNIT_POE:
        return QStringLiteral("Main Unit");
    case DeviceTypeEnum::MAIN_UNIT_360_380_EX:
        return QStringLiteral("Main Unit 360/380 EX");
    case DeviceTypeEnum::SensModDiffPress:
        return QStringLiteral("Sensor Module Diff Pressure");
    }
    return {};
}

std::span<const DeviceTypeEnum> allDeviceTypes()
{
    static const auto values = enumValues<DeviceTypeEnum, typeCount>();
    return values;
}

const QList<SensorTypeDescription> &SensorType::typeList()
{
    // Each type except unknown has exactly one row here, so getCodeSignature throws only for
    // unknown. A row's family is taken as written and need not match the type's name prefix:
    // LW_TH_T is listed under RQ and SensModDiffPress under RW.
    static const QList<SensorTypeDescription> list{
        {DeviceFamilyEnum::TH, DeviceTypeEnum::TH310, 1900552533},
        {DeviceFamilyEnum::TH, DeviceTypeEnum::TH310_DP, 2016568610},
        {DeviceFamilyEnum::TH, DeviceTypeEnum::TH315, 1900552528},
        {DeviceFamilyEnum::TH, DeviceTypeEnum::TH320, 1884115521},
        {DeviceFamilyEnum::TH, DeviceTypeEnum::TH320p, 1900552576},
        {DeviceFamilyEnum::TH, DeviceTypeEnum::TH325, 1900552517},
        {DeviceFamilyEnum::TH, DeviceTypeEnum::TH325Ex, 1900552560},
        {DeviceFamilyEnum::TH, DeviceTypeEnum::TH350, 1900552544},
        {DeviceFamilyEnum::TH, DeviceTypeEnum::TH355, 1900552549},
        {DeviceFamilyEnum::TH, DeviceTypeEnum::TH360, 1900552565},
        {DeviceFamilyEnum::LW, DeviceTypeEnum::LW_PA_A, 1900552581},
        {DeviceFamilyEnum::LW, DeviceTypeEnum::LW_PA_B, 1900552592},
        {DeviceFamilyEnum::LW, DeviceTypeEnum::LW_AA_A, 1900552597},
        {DeviceFamilyEnum::TB, DeviceTypeEnum::TB320, 1900552704},
        {DeviceFamilyEnum::TB, DeviceTypeEnum::TZ320, 1900552752},
        {DeviceFamilyEnum::TB, DeviceTypeEnum::NG320, 1900552709},
        {DeviceFamilyEnum::NP, DeviceTypeEnum::NP360, 1900552736},
        {DeviceFamilyEnum::GEQ, DeviceTypeEnum::GEQ310, 1900552720},
        {DeviceFamilyEnum::BMX, DeviceTypeEnum::BMX310, 1900552725},
        {DeviceFamilyEnum::RQ, DeviceTypeEnum::RQ310_330, 11111111},
        {DeviceFamilyEnum::RQ, DeviceTypeEnum::RQ310_330_v2, 11111114},
        {DeviceFamilyEnum::RQ, DeviceTypeEnum::RQ360_380, 44444444},
        {DeviceFamilyEnum::RQ, DeviceTypeEnum::RQ360_380_v2, 44444447},
        {DeviceFamilyEnum::RQ, DeviceTypeEnum::RQ310B_330B, 78219975},
        {DeviceFamilyEnum::RQ, DeviceTypeEnum::RQ310B_330B_v2, 78219978},
        {DeviceFamilyEnum::RQ, DeviceTypeEnum::RQ335, 145328839},
        {DeviceFamilyEnum::RQ, DeviceTypeEnum::RQ335P, 145328849},
        {DeviceFamilyEnum::RW, DeviceTypeEnum::RW310_330, 122664419},
        {DeviceFamilyEnum::RW, DeviceTypeEnum::RW310_330_v2, 51000130},
        {DeviceFamilyEnum::RW, DeviceTypeEnum::RW360_380_ZKT310, 51000124},
        {DeviceFamilyEnum::RJ, DeviceTypeEnum::RJ380, 50000000},
        {DeviceFamilyEnum::RY, DeviceTypeEnum::RY380, 51000123},
        {DeviceFamilyEnum::RQ, DeviceTypeEnum::LW_TH_T, 44443343},
        {DeviceFamilyEnum::RW, DeviceTypeEnum::LW_TH_P, 51000136},
        {DeviceFamilyEnum::RW, DeviceTypeEnum::LW_TH_P_OLD, 122664428},
        {DeviceFamilyEnum::RQ, DeviceTypeEnum::MAIN_UNIT_POE, 33333332},
        {DeviceFamilyEnum::RQ, DeviceTypeEnum::MAIN_UNIT, 33333333},
        {DeviceFamilyEnum::RQ, DeviceTypeEnum::RQ336_340, 33333334},
        {DeviceFamilyEnum::RW, DeviceTypeEnum::SensModDiffPress, 33333335},
        {DeviceFamilyEnum::RK, DeviceTypeEnum::RK410, 33333336},
        {DeviceFamilyEnum::RQ, DeviceTypeEnum::MAIN_UNIT_360_380_EX, 33333338},
    };
    return list;
}

DeviceTypeEnum SensorType::getType(qint64 codeSignature)
{
    // For a signature not in the table, such as 0, no row matches and unknown is returned instead
    // of an exception.
    const auto *row = singleRow([&](const SensorTypeDescription &r) { return r.codeSignature == codeSignature; });
    return row ? row->type : DeviceTypeEnum::unknown;
}

QString SensorType::getTypeName(qint64 codeSignature)
{
    // Example: signature 11111114 gives RQ310_330_v2 and the label "RQ310/330 V2", which has no
    // full stop and is returned whole; an unmatched signature gives "unknown".
    const QString label = deviceTypeLabel(getType(codeSignature));
    const qsizetype dot = label.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? label : label.mid(dot + 1);
}

DeviceFamilyEnum SensorType::getFamily(qint64 codeSignature)
{
    const auto *row = singleRow([&](const SensorTypeDescription &r) { return r.codeSignature == codeSignature; });
    // Unlike getType, this has no unknown fallback, so callers must handle the Exception for an
    // unlisted signature.
    if (!row)
        throw Exception(QStringLiteral("No sensor type with code signature %1").arg(codeSignature));
    return row->family;
}

qint64 SensorType::getCodeSignature(DeviceTypeEnum type)
{
    // Searching for unknown finds no row, since no table row holds that type, so it throws with
    // the label "unknown" in the message.
    const auto *row = singleRow([&](const SensorTypeDescription &r) { return r.type == type; });
    if (!row)
        throw Exception(QStringLiteral("No code signature for sensor type %1").arg(deviceTypeLabel(type)));
    return row->codeSignature;
}
