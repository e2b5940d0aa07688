#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QSettings;
class QTextStream;

// The accepted service passwords of the installation. Only salted PBKDF2-SHA256
// hashes are stored, as "pbkdf2-sha256$<rounds>$<salt, base64>$<hash, base64>", in
// the settings of the installation (the system-wide settings file of organisation
// "Halvenit", application "Kelvio", key "service/passwordHashes"); the password
// itself is never stored, shown or logged.
namespace service_passwords {

inline constexpr const char *settingsKey = "service/passwordHashes";
// Rounds of new hashes.
inline constexpr int defaultRounds = 120000;
// Hashes with fewer rounds are not accepted.
inline constexpr int minimumRounds = 100000;

// The installation's settings file (system scope).
std::unique_ptr<QSettings> openInstallationSettings();

// A new hash of `password` with a random 16-byte salt.
QString hashPassword(const QString &password, int rounds = defaultRounds);
// Whether `password` matches the stored hash; the comparison is exact and runs in
// constant time. A malformed hash, or one with too few rounds, matches nothing.
bool matches(const QString &password, const QString &storedHash);

// The stored hashes (empty when none is set).
QStringList storedHashes(const QSettings &settings);
// True when `password` matches any stored hash.
bool isAccepted(const QString &password, const QSettings &settings);
// Replaces the stored hashes by the hash of `password`. False when the settings
// could not be written.
bool storePassword(const QString &password, QSettings &settings);

// `--set-service-password`: reads one line from `input` (the password, without the
// line end), stores its hash and reports on `output`. Returns the exit code: 0 on
// success, 1 for an empty password or a settings file that cannot be written.
int setFromInput(QTextStream &input, QTextStream &output, QSettings &settings);

} // namespace service_passwords
