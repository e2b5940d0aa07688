#pragma once

#include <QString>

#include <optional>

namespace ProjectDefs {

// The value of the environment variable "LOCALAPPDATA"; absent when it is unset.
std::optional<QString> pathLocalAppDataWin();

} // namespace ProjectDefs
