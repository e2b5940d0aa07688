#pragma once

#include <QList>
#include <QMetaEnum>
#include <QString>

#include <optional>
#include <type_traits>

// The section tables of the configuration pages: for each page of each sensor family the
// ordered section groups, the ordered sub-groups of each group and their titles. They are
// fixed data of the program; "Jump To Section" lists them (ConfigNavigation).
//
// A group or sub-group is a value of one of the enumerations below. Its text form is the
// enumeration's name, a point and the value's name ("RqOutputGroupsEnum.analog"); a value
// a table has no title for is shown by it.
namespace ConfigSections {
Q_NAMESPACE

enum class RqSettingsGroupsEnum { general, gas, units, parameter, zeroPointAdj, avgValues };
Q_ENUM_NS(RqSettingsGroupsEnum)
enum class RqOutputGroupsEnum { analog, pulseAlarm };
Q_ENUM_NS(RqOutputGroupsEnum)
enum class RqAnalogGroupsEnum { channel1, channel2, test4_20ma, errorBehaviour };
Q_ENUM_NS(RqAnalogGroupsEnum)
enum class RqPulseAlarmEnum { pulseAlarm };
Q_ENUM_NS(RqPulseAlarmEnum)
enum class RqInterfaceGroupsEnum { modbusSettings, mbusSettings, profibusSettings, ethernetSettings, displaySettings };
Q_ENUM_NS(RqInterfaceGroupsEnum)
enum class MbusSettingsGroupsEnum { interface, value };
Q_ENUM_NS(MbusSettingsGroupsEnum)
enum class ProfibusSettingsGroupsEnum { interface, value };
Q_ENUM_NS(ProfibusSettingsGroupsEnum)
enum class RqEthernetSettingsGroupsEnum { general, modbusTcp };
Q_ENUM_NS(RqEthernetSettingsGroupsEnum)
enum class RqExpertGroupsEnum { general, parameter, keypadCalibr, reset, calibrDir, optional };
Q_ENUM_NS(RqExpertGroupsEnum)
enum class RqParameterGroupsEnum { offset, filter, pressType };
Q_ENUM_NS(RqParameterGroupsEnum)
enum class RqOptionalGroupEnums { calibrTouchButtons, calibrDirection, rawDataLogging, condensHeaterSett, advServiceMenu };
Q_ENUM_NS(RqOptionalGroupEnums)
enum class ThSettingsGroupsEnum { generalSett, systemPress, onePointCalibr };
Q_ENUM_NS(ThSettingsGroupsEnum)
enum class SystemPressGroupsEnum { systemPress, intPressSensor };
Q_ENUM_NS(SystemPressGroupsEnum)
enum class AnalogGroupsEnum { channel1, channel2, errorBehaviour };
Q_ENUM_NS(AnalogGroupsEnum)
enum class AlarmGroupsEnum { alarm1, alarm2 };
Q_ENUM_NS(AlarmGroupsEnum)
enum class EthernetSettingsGroupsEnum { general, modbusTcp, connection };
Q_ENUM_NS(EthernetSettingsGroupsEnum)
enum class DisplaySettingsGroupsEnum { general, units };
Q_ENUM_NS(DisplaySettingsGroupsEnum)
enum class ThServiceGroupsEnum {
    filterGrade,
    humidity,
    ambientTemp,
    anaOutput,
    autoCalibrBound,
    standardOffset,
    onePointCalibr
};
Q_ENUM_NS(ThServiceGroupsEnum)
enum class HumidityGroupsEnum { humCalibr, tempCalibrPoint };
Q_ENUM_NS(HumidityGroupsEnum)
enum class AutoCalibrBoundGroupsEnum { autoCalibr, stabilityCrit, tempCompensat, boundary };
Q_ENUM_NS(AutoCalibrBoundGroupsEnum)
enum class TbSettingsGroupsEnum { generalSett, selectedOil };
Q_ENUM_NS(TbSettingsGroupsEnum)
enum class TbServiceGroupsEnum { oilParameter, calibration };
Q_ENUM_NS(TbServiceGroupsEnum)
enum class LwSettingsGroupsEnum { generalSett, systemPress, onePointCalibr, userOffsets };
Q_ENUM_NS(LwSettingsGroupsEnum)
enum class LwServiceGroupsEnum {
    filterGrade,
    humidity,
    ambientTemp,
    anaOutput,
    autoCalibrBound,
    standardOffset,
    onePointCalibr,
    factoryOffsets
};
Q_ENUM_NS(LwServiceGroupsEnum)
enum class NpServiceGroupsEnum { analogOutput, calibration, calibrAdj };
Q_ENUM_NS(NpServiceGroupsEnum)
enum class NpCalibrationEnum { parameter, description, item };
Q_ENUM_NS(NpCalibrationEnum)

} // namespace ConfigSections

// One group or sub-group: a value of one of the section enumerations, whichever.
// Two are equal when they are the same value of the same enumeration.
class SectionValue {
public:
    SectionValue() = default;
    template<typename E>
        requires std::is_enum_v<E>
    SectionValue(E value) // NOLINT(google-explicit-constructor): tables list plain enumeration values
        : SectionValue(QMetaEnum::fromType<E>(), int(value))
    {
    }

    QString enumeration() const { return m_enumeration; }
    QString name() const { return m_name; }
    int position() const { return m_position; }
    // "RqOutputGroupsEnum.analog".
    QString textForm() const { return m_enumeration + QLatin1Char('.') + m_name; }

    bool operator==(const SectionValue &other) const
    {
        return m_position == other.m_position && m_enumeration == other.m_enumeration;
    }

private:
    SectionValue(const QMetaEnum &meta, int position)
        : m_enumeration(QString::fromLatin1(meta.name())), m_name(QString::fromLatin1(meta.valueToKey(position))),
          m_position(position)
    {
    }

    QString m_enumeration;
    QString m_name;
    int m_position = -1;
};

// One group of a page's table with its sub-groups, in order.
struct SectionGroup {
    SectionValue group;
    QList<SectionValue> subGroups;
};
// A page's table as getSectionGroups gives it: the groups in order.
using SectionGroups = QList<SectionGroup>;

// The counts handed to every table's getSectionGroups: the main window makes it with the
// sensor's two analog and two alarm channels. No table's content depends on them.
struct ConfigNavigationSensorSpecificInfo {
    int analogChannels = 2;
    int alarmChannels = 2;
};

// One page's section table.
class ConfigNavigator {
public:
    virtual ~ConfigNavigator() = default;
    // A new ordered list of the table's groups with new lists of their sub-groups, on every call.
    virtual SectionGroups getSectionGroups(const ConfigNavigationSensorSpecificInfo &info) = 0;
    // The group's title; a value that is not one of the table's groups gives its text form.
    virtual QString getGroupName(const SectionValue &value) const = 0;
    // The sub-group's title; a value the table has no title for gives its text form.
    virtual QString getSubGroupName(const SectionValue &value) const = 0;
};

// A table given as data: groups with their titles and sub-groups with theirs. A title of
// nullptr stands for the value's text form. Titles are the same in both UI languages.
class TableNavigator : public ConfigNavigator {
public:
    struct Entry {
        SectionValue value;
        const char *title;
    };
    struct Group {
        SectionValue value;
        const char *title;
        QList<Entry> subGroups;
    };

    explicit TableNavigator(QList<Group> table) : m_table(std::move(table)) {}

    SectionGroups getSectionGroups(const ConfigNavigationSensorSpecificInfo &info) override;
    QString getGroupName(const SectionValue &value) const override;
    QString getSubGroupName(const SectionValue &value) const override;

    // The counts last handed to getSectionGroups (the output tables keep them); none before.
    std::optional<ConfigNavigationSensorSpecificInfo> info() const { return m_info; }

private:
    QList<Group> m_table;
    std::optional<ConfigNavigationSensorSpecificInfo> m_info;
};

// The tables. The expert table serves every family; the TH output and interface tables
// serve TH, TB, LW and NP (their group keys are the RQ page's values).
class RqSettingsNavigation : public TableNavigator {
public:
    RqSettingsNavigation();
};
class RqOutputNavigation : public TableNavigator {
public:
    RqOutputNavigation();
};
class RqInterfaceNavigation : public TableNavigator {
public:
    RqInterfaceNavigation();
};
class RqExpertNavigation : public TableNavigator {
public:
    RqExpertNavigation();
};
class ThSettingsNavigation : public TableNavigator {
public:
    ThSettingsNavigation();
};
class ThOutputNavigation : public TableNavigator {
public:
    ThOutputNavigation();
};
class ThInterfaceNavigation : public TableNavigator {
public:
    ThInterfaceNavigation();
};
class ThServiceNavigation : public TableNavigator {
public:
    ThServiceNavigation();
};
class TbSettingsNavigation : public TableNavigator {
public:
    TbSettingsNavigation();
};
class TbServiceNavigation : public TableNavigator {
public:
    TbServiceNavigation();
};
class LwSettingsNavigation : public TableNavigator {
public:
    LwSettingsNavigation();
};
class LwServiceNavigation : public TableNavigator {
public:
    LwServiceNavigation();
};
class NpServiceNavigation : public TableNavigator {
public:
    NpServiceNavigation();
};
