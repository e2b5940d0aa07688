/*
 * Reads LOCALAPPDATA, telling an unset variable apart from an empty one.
 */
#include "sensor_config/project_defs.h"

#include <QtGlobal>

std::optional<QString> ProjectDefs::pathLocalAppDataWin()
{
    if (!qEnvironmentVariableIsSet("LOCALAPPDATA"))
        return std::nullopt;
    return qEnvironmentVariable("LOCALAPPDATA");
}
