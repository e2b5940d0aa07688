#pragma once

#include "plugin_host/plugin_abi.h"

// The plug-in library's one exported function: the host calls it once at start-up with
// its registrar handle.
extern "C" __attribute__((visibility("default"))) void
LibPellixPluginCApiRegisterWithRegistrar(KelvioPluginRegistrar *registrar);
