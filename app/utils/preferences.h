#pragma once

#include "qr_utils/preferences.h" // openPreferences: the store itself

#include <QSettings>

#include <memory>
#include <optional>

// Writes pending changes to disk. Throws Exception when the store cannot be written.
void syncPreferences(QSettings &store);

// Strict readers: the stored value when it is present and of the expected kind,
// otherwise none. Values come back from the store as text, so "3", "true" and
// "false" are accepted for numbers and truth values.
std::optional<int> readInt(const QSettings &store, const QString &key);
std::optional<bool> readBool(const QSettings &store, const QString &key);
std::optional<QString> readString(const QSettings &store, const QString &key);
