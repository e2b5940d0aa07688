#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <span>

// The sensor families. Each label equals the value name; a sensor configuration
// names its family by this label.
enum class DeviceFamilyEnum {
    unknown,
    TH,
    LW,
    GEQ,
    BMX,
    TB,
    NP,
    RQ,
    RW,
    RY,
    RJ,
    RK,
};

QString deviceFamilyLabel(DeviceFamilyEnum family);
std::span<const DeviceFamilyEnum> allDeviceFamilies();

// The sensor types. The label is the model name shown to the user.
enum class DeviceTypeEnum {
    unknown,
    TH310_DP,
    TH310,
    TH320,
    TH320p,
    TH315,
    TH325,
    TH325Ex,
    TH350,
    TH355,
    TH360,
    LW_PA_A,
    LW_PA_B,
    LW_AA_A,
    GEQ310,
    BMX310,
    TB320,
    NG320,
    NP360,
    TZ320,
    RQ310_330,
    RQ310_330_v2,
    RQ360_380,
    RQ360_380_v2,
    RQ310B_330B,
    RQ310B_330B_v2,
    RQ335,
    RQ335P,
    RW310_330,
    RW310_330_v2,
    RW360_380_ZKT310,
    RJ380,
    RY380,
    LW_TH_T,
    LW_TH_P,
    LW_TH_P_OLD,
    RQ336_340,
    RK410,
    MAIN_UNIT,
    MAIN_UNIT_POE,
    MAIN_UNIT_360_380_EX,
    SensModDiffPress
};

QString deviceTypeLabel(DeviceTypeEnum type);
std::span<const DeviceTypeEnum> allDeviceTypes();

// One row of the sensor-type table.
struct SensorTypeDescription {
    DeviceFamilyEnum family;
    DeviceTypeEnum type;
    qint64 codeSignature; // the 32-bit code signature the sensor reports
};

// The table of known sensor types, keyed by the code signature a sensor reports.
class SensorType {
public:
    // The type of the row with this signature; unknown when no row (or more than one) matches.
    static DeviceTypeEnum getType(qint64 codeSignature);

    // The label of getType(codeSignature), the part behind its last full stop when it has one.
    static QString getTypeName(qint64 codeSignature);

    // The family of the row with this signature. Throws Exception for an unknown signature.
    static DeviceFamilyEnum getFamily(qint64 codeSignature);

    // The signature of the row of this type. Throws Exception for unknown.
    static qint64 getCodeSignature(DeviceTypeEnum type);

    // The table, built once at first use, in table order.
    static const QList<SensorTypeDescription> &typeList();
};
