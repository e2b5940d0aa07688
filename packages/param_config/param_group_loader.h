#pragma once

#include "param_config/param_model.h"

#include "sensor_config/parameter_config.h"
#include "sensor_config/sensor_configuration.h"
#include "sensor_config/unit_config.h"
#include "sensor_interface/sensor_interface.h"

#include <QCoro/QCoroTask>

#include <memory>

class CommunicationService;
class DynamicParamViewModel;

// The result of loading one group: its view model.
struct ParamGroupBundle {
    std::shared_ptr<DynamicParamViewModel> viewModel;
};

// Reads one group entry from the sensor, strictly one read after the other: the
// visibility rule's parameter, the disable rule's parameter, the unit-selection
// parameter, the entry's own parameter. An entry its rule hides is returned with
// `visible` false and nothing else read. None when the definition lacks the parameter.
//
// Differences from a plain reading of the rules: a disable rule whose parameter cannot
// be read makes the entry read-only and says why (`disabledReason`); a unit the sensor
// reports that is not among the options is marked unknown (`unitUnknown`), not taken
// as the first option. Errors of the device interface reach the caller.
QCoro::Task<std::optional<ParamModel>> loadParamEntry(ConfigPara entry, SensorInterfacePtr iface,
                                                      ParamDefinitions definitions);

// Reads every entry of the group in order (see loadParamEntry) and returns the group's
// view model over the communication service. The first error ends the load with that
// error. "Sensor is not selected." when no interface is selected.
// `definitions`: those of ConfigManager::instance() unless given.
QCoro::Task<ParamGroupBundle> loadGroupData(Config group, CommunicationService *comserv,
                                            std::optional<ParamDefinitions> definitions = std::nullopt);

// The rule's value read from the sensor; none when the definition lacks the parameter
// or the read gave nothing.
QCoro::Task<std::optional<ParaValue>> readRuleValue(DependingOn rule, SensorInterfacePtr iface,
                                                    ParamDefinitions definitions);
