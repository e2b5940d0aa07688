/*
 * Defines the fixed section tables and the lookups on them. Each table class hands its ordered
 * groups, titles and sub-groups to TableNavigator's constructor. getSectionGroups copies out the
 * values without titles, and the two name lookups search the same data, falling back to a value's
 * text form. Two helpers build the parts that several tables share. The interface groups differ
 * only in their Ethernet and Display sub-groups, and the service groups up to One-Point
 * Calibration differ only in the enumeration their group values come from.
 */
#include "utils/config_navigation/section_tables.h"

using namespace ConfigSections;

SectionGroups TableNavigator::getSectionGroups(const ConfigNavigationSensorSpecificInfo &info)
{
    // The counts are recorded only for info(); the groups returned do not depend on them.
    m_info = info;
    SectionGroups groups;
    for (const Group &group : m_table) {
        // Titles are dropped here, and callers get them back through getGroupName and
        // getSubGroupName. A group without sub-groups gives an empty list.
        SectionGroup entry{group.value, {}};
        for (const Entry &sub : group.subGroups)
            entry.subGroups << sub.value;
        groups << entry;
    }
    return groups;
}

QString TableNavigator::getGroupName(const SectionValue &value) const
{
    for (const Group &group : m_table) {
        // Only groups are searched, so a sub-group's value asked of this method falls through to
        // its text form, and so does a group whose title is nullptr.
        if (group.value == value && group.title)
            return QString::fromUtf8(group.title);
    }
    // For example, RqSettingsGroupsEnum::gas asked of the TB settings table gives
    // "RqSettingsGroupsEnum.gas".
    return value.textForm();
}

QString TableNavigator::getSubGroupName(const SectionValue &value) const
{
    for (const Group &group : m_table) {
        // Values match by enumeration and position, so AlarmGroupsEnum::alarm1 and
        // AnalogGroupsEnum::channel1 stay apart although both are titled "Channel 1". The first
        // titled match in table order wins.
        for (const Entry &sub : group.subGroups) {
            if (sub.value == value && sub.title)
                return QString::fromUtf8(sub.title);
        }
    }
    // The Profibus sub-groups end here, since their titles are nullptr:
    // ProfibusSettingsGroupsEnum::interface gives "ProfibusSettingsGroupsEnum.interface".
    return value.textForm();
}

namespace {

using G = TableNavigator::Group;

// The Modbus, M-Bus, Profibus, Ethernet and Display groups of both interface tables; the
// Profibus sub-groups have no titles of their own and show their text forms.
QList<G> interfaceTable(QList<TableNavigator::Entry> ethernet, QList<TableNavigator::Entry> display)
{
    using I = RqInterfaceGroupsEnum;
    // Both families use RqInterfaceGroupsEnum for the group values, so a group key is the same on
    // RQ and TH pages. Sub-groups are moved in from the arguments.
    return {
        {I::modbusSettings, "Modbus Settings", {}},
        {I::mbusSettings,
         "MBus Settings",
         {{MbusSettingsGroupsEnum::interface, "Interface"}, {MbusSettingsGroupsEnum::value, "Values"}}},
        {I::profibusSettings,
         "Profibus-Dp Settings",
         {{ProfibusSettingsGroupsEnum::interface, nullptr}, {ProfibusSettingsGroupsEnum::value, nullptr}}},
        {I::ethernetSettings, "Ethernet Settings", std::move(ethernet)},
        {I::displaySettings, "Display Settings", std::move(display)},
    };
}

// The groups of the TH and LW service tables up to "One-Point Calibration".
QList<G> serviceTable(auto filterGrade, auto humidity, auto ambientTemp, auto anaOutput, auto autoCalibrBound,
                      auto standardOffset, auto onePointCalibr)
{
    // Each parameter is deduced separately, so the TH and LW tables take group values from their
    // own enumerations and compare unequal. The Humidity and Auto-Calibration sub-group values are
    // the same in both tables.
    return {
        {filterGrade, "FilterGrade", {}},
        {humidity,
         "Humidity",
         {{HumidityGroupsEnum::humCalibr, "Humidity Calibration"},
          {HumidityGroupsEnum::tempCalibrPoint, "Temperature Calibration Point"}}},
        {ambientTemp, "Ambient Temperature", {}},
        {anaOutput, "Analog Output", {}},
        {autoCalibrBound,
         "Auto-Calibration/Boundary",
         {{AutoCalibrBoundGroupsEnum::autoCalibr, "Auto Calibration"},
          {AutoCalibrBoundGroupsEnum::stabilityCrit, "Stability Criteria"},
          {AutoCalibrBoundGroupsEnum::tempCompensat, "Temperature Compensation"},
          {AutoCalibrBoundGroupsEnum::boundary, "Boundary"}}},
        {standardOffset, "Standard Offset", {}},
        {onePointCalibr, "One-Point Calibration", {}},
    };
}

// These are the System Pressure sub-groups of both the TH and the LW settings tables.
const QList<TableNavigator::Entry> kSystemPressure{{SystemPressGroupsEnum::systemPress, "System Pressure"},
                                                   {SystemPressGroupsEnum::intPressSensor, "Internal Pressure Sensor"}};

} // namespace

RqSettingsNavigation::RqSettingsNavigation()
    : TableNavigator({
          {RqSettingsGroupsEnum::general, "General", {}},
          {RqSettingsGroupsEnum::gas, "Gas", {}},
          {RqSettingsGroupsEnum::units, "Units", {}},
          {RqSettingsGroupsEnum::parameter, "Parameter", {}},
          {RqSettingsGroupsEnum::zeroPointAdj, "Zero-Point Adjustment", {}},
          {RqSettingsGroupsEnum::avgValues, "Average Values", {}},
      })
{
}

// The Pulse / Alarm group holds a single sub-group with the same title, so the table names Pulse /
// Alarm twice, once as group and once as sub-group.
RqOutputNavigation::RqOutputNavigation()
    : TableNavigator({
          {RqOutputGroupsEnum::analog,
           "Analog",
           {{RqAnalogGroupsEnum::channel1, "Channel 1"},
            {RqAnalogGroupsEnum::channel2, "Channel 2"},
            {RqAnalogGroupsEnum::test4_20ma, "Test 4-20mA"},
            {RqAnalogGroupsEnum::errorBehaviour, "Error Behaviour"}}},
          {RqOutputGroupsEnum::pulseAlarm, "Pulse / Alarm", {{RqPulseAlarmEnum::pulseAlarm, "Pulse / Alarm"}}},
      })
{
}

// The empty second argument leaves the RQ Display Settings group without sub-groups, and Ethernet
// gets two.
RqInterfaceNavigation::RqInterfaceNavigation()
    : TableNavigator(interfaceTable(
          {{RqEthernetSettingsGroupsEnum::general, "General"}, {RqEthernetSettingsGroupsEnum::modbusTcp, "Modbus TCP"}},
          {}))
{
}

// keypadCalibr and calibrDir share titles with two Optional sub-groups. The lookups still keep
// them apart, because one searches groups and the other sub-groups.
RqExpertNavigation::RqExpertNavigation()
    : TableNavigator({
          {RqExpertGroupsEnum::general, "General", {}},
          {RqExpertGroupsEnum::parameter,
           "Parameter",
           {{RqParameterGroupsEnum::offset, "Offset"},
            {RqParameterGroupsEnum::filter, "Filter"},
            {RqParameterGroupsEnum::pressType, "Press Type"}}},
          {RqExpertGroupsEnum::keypadCalibr, "Calibrate Touch Buttons", {}},
          {RqExpertGroupsEnum::reset, "Reset To Factory Defaults", {}},
          {RqExpertGroupsEnum::calibrDir, "Calibrate Direction", {}},
          {RqExpertGroupsEnum::optional,
           "Optional",
           {{RqOptionalGroupEnums::calibrTouchButtons, "Calibrate Touch Buttons"},
            {RqOptionalGroupEnums::calibrDirection, "Calibrate Direction"},
            {RqOptionalGroupEnums::rawDataLogging, "Raw Data Logging"},
            {RqOptionalGroupEnums::condensHeaterSett, "Condensate Heater Settings"},
            {RqOptionalGroupEnums::advServiceMenu, "Advanced Service Menu"}}},
      })
{
}

// Here the title is "One Point Calibration" without a hyphen, while the service tables use
// "One-Point Calibration".
ThSettingsNavigation::ThSettingsNavigation()
    : TableNavigator({
          {ThSettingsGroupsEnum::generalSett, "General Settings", {}},
          {ThSettingsGroupsEnum::systemPress, "System Pressure", kSystemPressure},
          {ThSettingsGroupsEnum::onePointCalibr, "One Point Calibration", {}},
      })
{
}

// The group values are RqOutputGroupsEnum, as on the RQ page, but the sub-groups come from
// AnalogGroupsEnum and AlarmGroupsEnum, and the second group is titled "Alarm".
ThOutputNavigation::ThOutputNavigation()
    : TableNavigator({
          {RqOutputGroupsEnum::analog,
           "Analog",
           {{AnalogGroupsEnum::channel1, "Channel 1"},
            {AnalogGroupsEnum::channel2, "Channel 2"},
            {AnalogGroupsEnum::errorBehaviour, "Error Behaviour"}}},
          {RqOutputGroupsEnum::pulseAlarm,
           "Alarm",
           {{AlarmGroupsEnum::alarm1, "Channel 1"}, {AlarmGroupsEnum::alarm2, "Channel 2"}}},
      })
{
}

// This table has three Ethernet sub-groups and two Display sub-groups, against the RQ table's two
// and none.
ThInterfaceNavigation::ThInterfaceNavigation()
    : TableNavigator(interfaceTable({{EthernetSettingsGroupsEnum::general, "General"},
                                     {EthernetSettingsGroupsEnum::modbusTcp, "Modbus TCP"},
                                     {EthernetSettingsGroupsEnum::connection, "Established Connection"}},
                                    {{DisplaySettingsGroupsEnum::general, "General"},
                                     {DisplaySettingsGroupsEnum::units, "Units"}}))
{
}

// The shared service groups with ThServiceGroupsEnum values, with nothing added.
ThServiceNavigation::ThServiceNavigation()
    : TableNavigator(serviceTable(ThServiceGroupsEnum::filterGrade, ThServiceGroupsEnum::humidity,
                                  ThServiceGroupsEnum::ambientTemp, ThServiceGroupsEnum::anaOutput,
                                  ThServiceGroupsEnum::autoCalibrBound, ThServiceGroupsEnum::standardOffset,
                                  ThServiceGroupsEnum::onePointCalibr))
{
}

TbSettingsNavigation::TbSettingsNavigation()
    : TableNavigator({
          {TbSettingsGroupsEnum::generalSett, "General Settings", {}},
          {TbSettingsGroupsEnum::selectedOil, "Selected Oil", {}},
      })
{
}

TbServiceNavigation::TbServiceNavigation()
    : TableNavigator({
          {TbServiceGroupsEnum::oilParameter, "Oil Parameters", {}},
          {TbServiceGroupsEnum::calibration, "Calibration", {}},
      })
{
}

// The TH settings groups plus User Offsets, with the same System Pressure sub-groups, keyed by
// LwSettingsGroupsEnum.
LwSettingsNavigation::LwSettingsNavigation()
    : TableNavigator({
          {LwSettingsGroupsEnum::generalSett, "General Settings", {}},
          {LwSettingsGroupsEnum::systemPress, "System Pressure", kSystemPressure},
          {LwSettingsGroupsEnum::onePointCalibr, "One Point Calibration", {}},
          {LwSettingsGroupsEnum::userOffsets, "User Offsets", {}},
      })
{
}

// The lambda builds the shared groups with LW values and appends Factory Offsets, giving eight
// groups before the list reaches the base constructor.
LwServiceNavigation::LwServiceNavigation()
    : TableNavigator([] {
          QList<G> table = serviceTable(LwServiceGroupsEnum::filterGrade, LwServiceGroupsEnum::humidity,
                                        LwServiceGroupsEnum::ambientTemp, LwServiceGroupsEnum::anaOutput,
                                        LwServiceGroupsEnum::autoCalibrBound, LwServiceGroupsEnum::standardOffset,
                                        LwServiceGroupsEnum::onePointCalibr);
          table << G{LwServiceGroupsEnum::factoryOffsets, "Factory Offsets", {}};
          return table;
      }())
{
}

// Of the three groups, only PID Calibration has sub-groups.
NpServiceNavigation::NpServiceNavigation()
    : TableNavigator({
          {NpServiceGroupsEnum::analogOutput, "Analog Output", {}},
          {NpServiceGroupsEnum::calibration,
           "PID Calibration",
           {{NpCalibrationEnum::parameter, "Calibration Parameter"},
            {NpCalibrationEnum::description, "Calibration Description"},
            {NpCalibrationEnum::item, "Calibration Item"}}},
          {NpServiceGroupsEnum::calibrAdj, "PID Calibration Adjustment", {}},
      })
{
}
