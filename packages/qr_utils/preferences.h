#pragma once

#include <QSettings>

#include <memory>

// The application's preference store: QSettings of organisation "Halvenit",
// application "Kelvio" (on Linux "$XDG_CONFIG_HOME/Halvenit/Kelvio.conf"). The one
// place that names the store; the application and the packages open it through here.
std::unique_ptr<QSettings> openPreferences();
