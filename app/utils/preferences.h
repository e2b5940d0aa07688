#pragma once

#include <QSettings>

#include <memory>

// The application's preference store: QSettings of organisation "Halvenit",
// application "Kelvio" (on Linux "$XDG_CONFIG_HOME/Halvenit/Kelvio.conf").
std::unique_ptr<QSettings> openPreferences();

// Logs a warning naming the file when the store could not be read (malformed or not
// accessible), once per file and run; the readers then give the defaults.
void warnIfUnreadable(const QSettings &store);

// Writes pending changes to disk. Throws Exception when the store cannot be written.
void syncPreferences(QSettings &store);

// Strict readers: the stored value when it is present and of the expected kind,
// otherwise none. Values come back from the store as text, so "3", "true" and
// "false" are accepted for numbers and truth values.
std::optional<int> readInt(const QSettings &store, const QString &key);
std::optional<bool> readBool(const QSettings &store, const QString &key);
std::optional<QString> readString(const QSettings &store, const QString &key);
