/*
 * Looks up a parameter by sId in ConfigManager's loaded parameter definition.
 */
#include "sensor_config/parameter_lookup.h"

#include "sensor_config/config_manager.h"

std::optional<Parameter> getParameterById(const QString &sId)
{
    return ConfigManager::instance().para()->find(sId);
}
