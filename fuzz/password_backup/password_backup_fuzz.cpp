// Feeds arbitrary bytes to the backup reader as an imported file: it must either return the
// pairs or raise PasswordBackupError / Exception, never crash or read out of bounds.
// Protected documents are read with a fixed passphrase (the key derivation runs only for
// well-formed sections with an accepted iteration count).

#include "bluetooth_passwords/password_backup.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        password_backup::needsPassphrase(text);
        const auto pairs = password_backup::read(text, QStringLiteral("fuzz-passphrase"));
        for (const auto &[mac, password] : pairs)
            (void)mac.trimmed().toLower(), (void)password.size();
    } catch (const Exception &) {
    }
    return 0;
}
