#pragma once

#include "sensor_config/parameter_config.h"

#include <QString>

#include <optional>

// The first parameter of ConfigManager::instance().para() whose sId equals the text, or
// none. Raises StateError while no parameter definition was loaded (not even the
// failure default).
std::optional<Parameter> getParameterById(const QString &sId);
