#pragma once

#include "qr_utils/errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

// A backup that cannot be read: not a backup document, a damaged one, or a wrong passphrase.
class PasswordBackupError : public Exception {
public:
    using Exception::Exception;
};

// The password backup document.
//
// Version 2 (written here) keeps the map MAC -> password encrypted under the user's
// backup passphrase:
//   {
//     "version": 2,
//     "exportedAt": "2026-03-02T10:15:30.123Z",
//     "protected": {
//       "kdf": "PBKDF2-HMAC-SHA256", "iterations": 600000, "salt": "<Base64, 16 bytes>",
//       "cipher": "AES-256-GCM", "nonce": "<Base64, 12 bytes>",
//       "ciphertext": "<Base64>", "tag": "<Base64, 16 bytes>"
//     }
//   }
// The ciphertext is the JSON object of the map; version, time, KDF and cipher names,
// iterations and salt are authenticated with it, so a changed byte anywhere is refused.
// Version 1 (plain, read only): {"version": 1, "exportedAt": ..., "passwords": {mac: password}}.
namespace password_backup {

inline constexpr int kDefaultIterations = 600000;
// Refused below (a weak file) and above (a file that would stall the import).
inline constexpr int kMinIterations = 200000;
inline constexpr int kMaxIterations = 10000000;

// The protected document (version 2), indented by two blanks. Salt and nonce are fresh.
QByteArray write(const QMap<QString, QString> &passwords, const QString &passphrase, const QDateTime &exportedAt,
                 int iterations = kDefaultIterations);

// Whether the text is a protected (version 2) document that needs a passphrase.
bool needsPassphrase(const QByteArray &text);

// The pairs (MAC, password) of a backup in document order, as written (neither trimmed
// nor filtered). Raises PasswordBackupError: "Invalid password backup format." for a text
// that is not a JSON object, "Missing passwords section." for a plain document without
// its map, and a wrong-passphrase-or-damaged error for a protected one that fails.
QList<std::pair<QString, QString>> read(const QByteArray &text, const std::optional<QString> &passphrase);

} // namespace password_backup

// Writes a backup file readable and writable by its owner only; replaces an existing file
// only once the new one is complete. Raises Exception with the reason on failure.
void writeBackupFile(const QString &path, const QByteArray &bytes);
