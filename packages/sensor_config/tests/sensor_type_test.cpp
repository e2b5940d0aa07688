/*
 * Checks the sensor-type table through SensorType's static lookups. A signature gives a type, a
 * family and a display name, and a type gives back its signature. Known rows must round-trip in
 * both directions. Unknown signatures fall back to T::unknown and the name "unknown", while the
 * family lookup and the reverse lookup of T::unknown throw Exception. The whole table is checked
 * for unique rows and for its size against the enum, and family and type labels must resolve back
 * to their enum through enumFromLabel.
 */
#include "sensor_config/sensor_type.h"

#include "qr_utils/enum_label.h"
#include "qr_utils/errors.h"

#include <gtest/gtest.h>

#include <QSet>

using F = DeviceFamilyEnum;
using T = DeviceTypeEnum;

// Each row checks both directions of lookup, so a row must be unique in signature and in type for
// getCodeSignature to return the same signature it started from.
TEST(SensorType, KnownSignatures)
{
    struct Row {
        qint64 signature;
        T type;
        F family;
        const char *name;
    };
    // Names need not be unique: LW_TH_P and LW_TH_P_OLD both carry "LW-TH/P", while their
    // signatures and types differ.
    const Row rows[] = {
        {1900552533, T::TH310, F::TH, "TH310"},
        {2016568610, T::TH310_DP, F::TH, "TH310 DP"},
        {1900552581, T::LW_PA_A, F::LW, "LW PA/A"},
        {1900552704, T::TB320, F::TB, "TB320"},
        // families come from the table, not from the prefix of the type name
        {1900552752, T::TZ320, F::TB, "TZ320"},
        {1900552709, T::NG320, F::TB, "NG320"},
        {44443343, T::LW_TH_T, F::RQ, "LW-TH/T"},
        {51000136, T::LW_TH_P, F::RW, "LW-TH/P"},
        {122664428, T::LW_TH_P_OLD, F::RW, "LW-TH/P"},
        {33333335, T::SensModDiffPress, F::RW, "Sensor Module Diff Pressure"},
        {1900552736, T::NP360, F::NP, "NP360"},
        {1900552720, T::GEQ310, F::GEQ, "GEQ310"},
        {1900552725, T::BMX310, F::BMX, "BMX310"},
        {11111111, T::RQ310_330, F::RQ, "RQ310/330"},
        {11111114, T::RQ310_330_v2, F::RQ, "RQ310/330 V2"},
        {51000124, T::RW360_380_ZKT310, F::RW, "RW360/RW380/ZKT310"},
        {50000000, T::RJ380, F::RJ, "RJ380"},
        {51000123, T::RY380, F::RY, "RY380"},
        {33333336, T::RK410, F::RK, "RK410"},
        {33333334, T::RQ336_340, F::RQ, "RQ336/340"},
    };
    for (const Row &r : rows) {
        // SCOPED_TRACE adds the signature to any failure in this iteration, so a failing row can
        // be identified without a row index.
        SCOPED_TRACE(r.signature);
        EXPECT_EQ(SensorType::getType(r.signature), r.type);
        EXPECT_EQ(SensorType::getFamily(r.signature), r.family);
        EXPECT_EQ(SensorType::getTypeName(r.signature), QString::fromUtf8(r.name));
        EXPECT_EQ(SensorType::getCodeSignature(r.type), r.signature);
    }
}

// MAIN_UNIT_POE and MAIN_UNIT share the name "Main Unit" but keep separate signatures, and every
// main unit here reports the RQ family.
TEST(SensorType, MainUnits)
{
    struct Row {
        qint64 signature;
        T type;
        const char *name;
    };
    const Row rows[] = {
        {33333332, T::MAIN_UNIT_POE, "Main Unit"},
        {33333333, T::MAIN_UNIT, "Main Unit"},
        {33333338, T::MAIN_UNIT_360_380_EX, "Main Unit 360/380 EX"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.signature);
        EXPECT_EQ(SensorType::getType(r.signature), r.type);
        EXPECT_EQ(SensorType::getFamily(r.signature), F::RQ);
        EXPECT_EQ(SensorType::getTypeName(r.signature), QString::fromUtf8(r.name));
        EXPECT_EQ(SensorType::getCodeSignature(r.type), r.signature);
    }
}

TEST(SensorType, UnknownSignaturesAndTypes)
{
    // The five inputs cover zero, a negative value, a gap between table entries (11111112 lies
    // between 11111111 and 11111114), a value above the signed 32-bit range, and one past a known
    // signature (1900552533 + 1).
    for (qint64 signature : {qint64(0), qint64(-1), qint64(11111112), qint64(4294967295LL), qint64(1900552534)}) {
        SCOPED_TRACE(signature);
        EXPECT_EQ(SensorType::getType(signature), T::unknown);
        EXPECT_EQ(SensorType::getTypeName(signature), QStringLiteral("unknown"));
        // Type and name lookups fall back without error, but a family cannot be given for an
        // unknown signature, so getFamily throws instead.
        EXPECT_THROW(SensorType::getFamily(signature), Exception);
    }
    EXPECT_THROW(SensorType::getCodeSignature(T::unknown), Exception);
}

// Every row has its own signature and its own type, and each type but unknown has a row,
// so every lookup by signature or by type finds exactly its row.
TEST(SensorType, TableIsConsistent)
{
    // The size 41 pins the table, so adding or removing a row means updating this test and the set
    // counts below.
    const auto &list = SensorType::typeList();
    ASSERT_EQ(list.size(), 41);
    // If two rows shared a signature or a type, the set would end below 41 and one of the lookups
    // in the loop would return the other row.
    QSet<qint64> signatures;
    QSet<int> types;
    for (const auto &row : list) {
        signatures.insert(row.codeSignature);
        // The enum is cast to int so it can be stored in a QSet<int>.
        types.insert(static_cast<int>(row.type));
        EXPECT_NE(row.family, F::unknown);
        EXPECT_EQ(SensorType::getType(row.codeSignature), row.type);
        EXPECT_EQ(SensorType::getCodeSignature(row.type), row.codeSignature);
    }
    EXPECT_EQ(signatures.size(), 41);
    EXPECT_EQ(types.size(), 41);
    // allDeviceTypes has one entry more than the table, and the next check shows that no row uses
    // T::unknown.
    EXPECT_EQ(allDeviceTypes().size(), 42u);
    EXPECT_FALSE(types.contains(static_cast<int>(T::unknown)));
    EXPECT_EQ(list.first().type, T::TH310);
    EXPECT_EQ(list.last().type, T::MAIN_UNIT_360_380_EX);
}

TEST(SensorType, FamiliesByLabel)
{
    // Each of the 12 families must round-trip: its label, looked up among all families, gives the
    // same family back.
    ASSERT_EQ(allDeviceFamilies().size(), 12u);
    for (F family : allDeviceFamilies())
        EXPECT_EQ(enumFromLabel(allDeviceFamilies(), deviceFamilyLabel(family), deviceFamilyLabel), family);
    EXPECT_EQ(enumFromLabel(allDeviceFamilies(), QStringLiteral("TB"), deviceFamilyLabel), F::TB);
    // The lookup matches labels exactly: "TZ" is only the start of a type name (TZ320), not a
    // family label, and the lowercase "rq" is not found.
    EXPECT_FALSE(enumFromLabel(allDeviceFamilies(), QStringLiteral("TZ"), deviceFamilyLabel));
    EXPECT_FALSE(enumFromLabel(allDeviceFamilies(), QStringLiteral("rq"), deviceFamilyLabel));

    // Labels shared by two types: the first declared wins a label lookup.
    EXPECT_EQ(enumFromLabel(allDeviceTypes(), QStringLiteral("Main Unit"), deviceTypeLabel), T::MAIN_UNIT);
    // LW_TH_P and LW_TH_P_OLD share this label, and LW_TH_P is returned.
    EXPECT_EQ(enumFromLabel(allDeviceTypes(), QStringLiteral("LW-TH/P"), deviceTypeLabel), T::LW_TH_P);
}
