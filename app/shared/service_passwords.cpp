/*
 * Stores and checks service passwords as salted PBKDF2-SHA256 hashes in the system-scope INI
 * settings. A hash is stored as "scheme$rounds$salt$hash", with the salt and hash in base64.
 * matches() parses that format and recomputes the hash for the given rounds and salt.
 * storedHashes() accepts a list value or a single string. isAccepted() tries every stored hash.
 * storePassword() replaces them all with one new hash. setFromInput() reads one line and returns a
 * process exit code: 0 when the password was stored, 1 otherwise.
 */
#include "shared/service_passwords.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSettings>
#include <QTextStream>

namespace service_passwords {

namespace {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
const QLatin1String kScheme("pbkdf2-sha256");

QByteArray derive(const QString &password, const QByteArray &salt, int rounds)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, rounds, kHashBytes);
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

std::unique_ptr<QSettings> openInstallationSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Halvenit"),
                                       QStringLiteral("Kelvio"));
}

QString hashPassword(const QString &password, int rounds)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // The 16 salt bytes are filled as four 32-bit random words.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    // Base64 never contains '$', so the four fields can be split on it again later.
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme)
        .arg(rounds)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derive(password, salt, rounds).toBase64()));
}

bool matches(const QString &password, const QString &storedHash)
{
    // Surrounding whitespace is ignored. An entry with a different scheme, a different field
    // count, non-numeric rounds, or rounds below minimumRounds matches nothing.
    const QStringList parts = storedHash.trimmed().split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    const int rounds = parts[1].toInt(&ok);
    if (!ok || rounds < minimumRounds)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // The hash must decode to exactly 32 bytes, the length derive() produces.
    if (salt.isEmpty() || expected.size() != kHashBytes)
        return false;
    return constantTimeEquals(derive(password, salt, rounds), expected);
}

QStringList storedHashes(const QSettings &settings)
{
    const QVariant value = settings.value(QLatin1String(settingsKey));
    QStringList hashes = value.toStringList();
    // A plain string value counts as a single hash, and empty entries are dropped. An unset key
    // therefore gives an empty list.
    if (hashes.isEmpty() && !value.toString().isEmpty())
        hashes << value.toString();
    hashes.removeAll(QString());
    return hashes;
}

bool isAccepted(const QString &password, const QSettings &settings)
{
    bool accepted = false;
    // Every hash is checked, so the time taken does not tell which one matched.
    for (const QString &hash : storedHashes(settings))
        accepted = matches(password, hash) || accepted;
    return accepted;
}

bool storePassword(const QString &password, QSettings &settings)
{
    // Any earlier hashes are replaced by this single one.
    settings.setValue(QLatin1String(settingsKey), QStringList{hashPassword(password)});
    settings.sync();
    // After sync(), the status shows whether the file could be written; for example, a user
    // without write access gets false.
    return settings.status() == QSettings::NoError;
}

int setFromInput(QTextStream &input, QTextStream &output, QSettings &settings)
{
    QString password = input.readLine();
    // Drops the carriage return left at the end of a line from CRLF input.
    if (password.endsWith(QLatin1Char('\r')))
        password.chop(1);
    if (password.isEmpty()) {
        output << "No service password given: write it as one line on standard input.\n";
        return 1;
    }
    if (!storePassword(password, settings)) {
        output << "The service password could not be stored in " << settings.fileName()
               << " (run as a user who may write it).\n";
        return 1;
    }
    output << "Service password stored (as a salted hash) in " << settings.fileName() << ".\n";
    return 0;
}

} // namespace service_passwords
