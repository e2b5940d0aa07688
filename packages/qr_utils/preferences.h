#pragma once

#include <QSettings>

#include <memory>

// The application's preference store: QSettings of organisation "Halvenit",
// application "Kelvio" (on Linux "$XDG_CONFIG_HOME/Halvenit/Kelvio.conf"). The one
// place that names the store; the application and the packages open it through here.
// A store that cannot be read is reported once (warnIfUnreadable).
std::unique_ptr<QSettings> openPreferences();

// Logs a warning naming the file when the store could not be read (malformed or not
// accessible), once per file and run; the readers then give the defaults.
void warnIfUnreadable(const QSettings &store);
