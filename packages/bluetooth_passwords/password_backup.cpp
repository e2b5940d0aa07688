/*
 * Writes and reads the password backup document. write serialises the map as a JSON object and
 * derives an AES-256 key from the passphrase with PBKDF2-HMAC-SHA256 over a random salt. It
 * encrypts with GCM under a random nonce, binds the header fields in as associated data, and
 * returns a version 2 document. read parses with a nesting bound and either reverses these steps
 * for version 2 or takes the plain passwords object otherwise. The libcrypto functions come from
 * crypto(), which loads them on first use; key, passphrase and plaintext buffers are wiped after
 * use. writeBackupFile replaces the target file only on commit, with owner-only permissions.
 */
#include "bluetooth_passwords/password_backup.h"

#include "qr_utils/json_depth.h"

#include <QFile>
#include <QLibrary>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <type_traits>

using ordered_json = nlohmann::ordered_json;

namespace password_backup {

namespace {

const char *const kKdf = "PBKDF2-HMAC-SHA256";
const char *const kCipher = "AES-256-GCM";
constexpr int kSaltBytes = 16;
// 12 bytes is the usual GCM nonce length, and 32 bytes is the AES-256 key size.
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
constexpr int kKeyBytes = 32;

// Every read failure after parsing uses this one message, so a damaged file and a wrong passphrase
// are reported alike.
const QString kWrongPassphrase =
    QStringLiteral("The backup passphrase is wrong or the backup file is damaged.");

// The functions of OpenSSL's libcrypto the backup uses. The library is loaded when a
// backup is first written or opened, not at the program's start: only the backup needs
// it, and loading and relocating it costs every start time and more than a megabyte of
// memory. The pointer types are those of the headers compiled against, and the library
// is the one of the headers' major version (libcrypto.so.3 for OpenSSL 3).
struct Crypto {
    decltype(&EVP_CIPHER_CTX_new) cipherContextNew = nullptr;
    decltype(&EVP_CIPHER_CTX_free) cipherContextFree = nullptr;
    decltype(&EVP_CIPHER_CTX_ctrl) cipherContextControl = nullptr;
    decltype(&EVP_aes_256_gcm) aes256Gcm = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_EncryptInit_ex) encryptInit = nullptr;
    decltype(&EVP_EncryptUpdate) encryptUpdate = nullptr;
    decltype(&EVP_EncryptFinal_ex) encryptFinal = nullptr;
    decltype(&EVP_DecryptInit_ex) decryptInit = nullptr;
    decltype(&EVP_DecryptUpdate) decryptUpdate = nullptr;
    decltype(&EVP_DecryptFinal_ex) decryptFinal = nullptr;
    decltype(&PKCS5_PBKDF2_HMAC) pbkdf2 = nullptr;
    decltype(&RAND_bytes) randomBytes = nullptr;
    QString error; // why the library or one of its functions is missing; empty when all are there
};

Crypto loadCrypto()
{
    Crypto c;
    QLibrary library(QStringLiteral("crypto"), OPENSSL_VERSION_MAJOR);
    if (!library.load()) {
        c.error = library.errorString();
        return c;
    }
    // Stays loaded for the rest of the run (a QLibrary does not unload when destroyed).
    const auto resolve = [&](auto &function, const char *name) {
        // Casts the untyped symbol address to the member's own function pointer type.
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        if (!function && c.error.isEmpty())
            c.error = QStringLiteral("%1 has no function %2").arg(library.fileName(), QLatin1String(name));
    };
    resolve(c.cipherContextNew, "EVP_CIPHER_CTX_new");
    resolve(c.cipherContextFree, "EVP_CIPHER_CTX_free");
    resolve(c.cipherContextControl, "EVP_CIPHER_CTX_ctrl");
    resolve(c.aes256Gcm, "EVP_aes_256_gcm");
    resolve(c.sha256, "EVP_sha256");
    resolve(c.encryptInit, "EVP_EncryptInit_ex");
    resolve(c.encryptUpdate, "EVP_EncryptUpdate");
    resolve(c.encryptFinal, "EVP_EncryptFinal_ex");
    resolve(c.decryptInit, "EVP_DecryptInit_ex");
    resolve(c.decryptUpdate, "EVP_DecryptUpdate");
    resolve(c.decryptFinal, "EVP_DecryptFinal_ex");
    resolve(c.pbkdf2, "PKCS5_PBKDF2_HMAC");
    resolve(c.randomBytes, "RAND_bytes");
    return c;
}

// The loaded functions; raises Exception when the library cannot be used.
const Crypto &crypto()
{
    // Loaded once, and a failure is kept as well: every later call throws the same error without
    // trying again. Static initialisation is thread-safe, which matters because the backup runs on
    // pool threads.
    static const Crypto loaded = loadCrypto();
    if (!loaded.error.isEmpty())
        throw Exception(QStringLiteral("The cryptography library for the backup could not be loaded: ")
                        + loaded.error);
    return loaded;
}

// Overwrites secret bytes in a way the compiler keeps.
void wipe(void *bytes, size_t size)
{
    explicit_bzero(bytes, size);
}

struct CipherContext {
    // The deleter is the loaded free function. The context may still be null, and callers check
    // ctx before using it.
    explicit CipherContext(const Crypto &c) : ctx(c.cipherContextNew(), c.cipherContextFree) {}
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx;
};

// Overwrites key material before it goes out of scope.
struct Key {
    // Zero-initialised, and wiped by the destructor on every path, including when deriveKey
    // throws.
    unsigned char bytes[kKeyBytes] = {};
    ~Key() { wipe(bytes, sizeof bytes); }
};

void deriveKey(const Crypto &c, const QString &passphrase, const QByteArray &salt, int iterations, Key &key)
{
    // The UTF-8 copy is wiped before the result is checked, so it is also cleared on failure.
    QByteArray pass = passphrase.toUtf8();
    const int ok = c.pbkdf2(pass.constData(), int(pass.size()),
                            reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
                            c.sha256(), kKeyBytes, key.bytes);
    wipe(pass.data(), size_t(pass.size()));
    if (ok != 1)
        throw PasswordBackupError(QStringLiteral("The backup key could not be derived."));
}

QByteArray randomBytes(const Crypto &c, int count)
{
    QByteArray bytes(count, '\0');
    // RAND_bytes returns 1 only on success; any other value is treated as no randomness available.
    if (c.randomBytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        throw Exception(QStringLiteral("No random numbers available for the backup."));
    return bytes;
}

// Everything of the document besides the ciphertext and tag, bound into the tag.
QByteArray associatedData(const QString &exportedAt, const std::string &kdf, int iterations, const QByteArray &salt,
                          const std::string &cipher)
{
    // Joins the header fields with '|' after a fixed prefix that includes the version. Changing
    // exportedAt, the iteration count or the salt in the file changes this string, so the tag no
    // longer matches.
    return QByteArrayLiteral("kelvio-bt-passwords|2|") + exportedAt.toUtf8() + '|' + QByteArray::fromStdString(kdf)
           + '|' + QByteArray::number(iterations) + '|' + salt.toBase64() + '|' + QByteArray::fromStdString(cipher);
}

QByteArray b64(const QByteArray &bytes) { return bytes.toBase64(); }

// Gives none for a missing member, a non-string member or invalid base64. An empty string decodes
// to an empty array.
std::optional<QByteArray> fromB64(const ordered_json &section, const char *name)
{
    const auto it = section.find(name);
    if (it == section.end() || !it->is_string())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(it->get<std::string>()),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// Strings stay as text and null becomes empty, so import later skips it. Other values become their
// JSON text: 1234 gives "1234".
QString memberText(const ordered_json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QString();
    return QString::fromStdString(value.dump());
}

// ordered_json keeps the document's member order, so the pairs come out in file order.
QList<std::pair<QString, QString>> pairsOf(const ordered_json &map)
{
    QList<std::pair<QString, QString>> pairs;
    for (auto it = map.begin(); it != map.end(); ++it)
        pairs.append({QString::fromStdString(it.key()), memberText(it.value())});
    return pairs;
}

// A backup is outside input: parsed with the nesting bound, since member values are
// written back as text (memberText) and every walk over a value recurses once per level.
ordered_json parseBounded(const QByteArray &text)
{
    return parseJsonBoundedOrDiscarded<ordered_json>(text.constBegin(), text.constEnd());
}

ordered_json parse(const QByteArray &text)
{
    ordered_json doc = parseBounded(text);
    if (doc.is_discarded() || !doc.is_object())
        throw PasswordBackupError(QStringLiteral("Invalid password backup format."));
    return doc;
}

// Only an integer counts. {"version":"2"} or a missing member reads as 1, and {"version":3} is not
// 2, so it also takes the unencrypted path.
int versionOf(const ordered_json &doc)
{
    const auto it = doc.find("version");
    if (it != doc.end() && it->is_number_integer())
        return it->get<int>();
    return 1;
}

QByteArray decrypt(const ordered_json &doc, const QString &passphrase)
{
    const auto sectionIt = doc.find("protected");
    if (sectionIt == doc.end() || !sectionIt->is_object())
        throw PasswordBackupError(kWrongPassphrase);
    const ordered_json &section = *sectionIt;
    const auto text = [&](const char *name) -> std::string {
        const auto it = section.find(name);
        return it != section.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const auto itIterations = section.find("iterations");
    const auto exportedIt = doc.find("exportedAt");
    const std::optional<QByteArray> salt = fromB64(section, "salt");
    const std::optional<QByteArray> nonce = fromB64(section, "nonce");
    const std::optional<QByteArray> ciphertext = fromB64(section, "ciphertext");
    const std::optional<QByteArray> tag = fromB64(section, "tag");
    // The salt may be longer than 16 bytes; the nonce and tag must match exactly. The ciphertext
    // may be empty.
    if (text("kdf") != kKdf || text("cipher") != kCipher || itIterations == section.end()
        || !itIterations->is_number_integer() || !salt || salt->size() < kSaltBytes || !nonce
        || nonce->size() != kNonceBytes || !ciphertext || !tag || tag->size() != kTagBytes)
        throw PasswordBackupError(kWrongPassphrase);
    // Read as long long and range-checked before the int conversions below, so a huge value cannot
    // wrap.
    const long long iterations = itIterations->get<long long>();
    if (iterations < kMinIterations || iterations > kMaxIterations)
        throw PasswordBackupError(kWrongPassphrase);
    // A missing exportedAt gives an empty string, which must also have been empty in the
    // associated data when the backup was written.
    const QString exportedAt = exportedIt != doc.end() && exportedIt->is_string()
                                   ? QString::fromStdString(exportedIt->get<std::string>())
                                   : QString();

    // Key derivation starts only after all the structural checks, so a malformed document costs no
    // PBKDF2 time.
    const Crypto &crypt = crypto();
    Key key;
    deriveKey(crypt, passphrase, *salt, int(iterations), key);
    const QByteArray aad = associatedData(exportedAt, kKdf, int(iterations), *salt, kCipher);

    CipherContext c(crypt);
    // 16 bytes of headroom beyond the ciphertext length for the final call; GCM output is no
    // longer than its input.
    QByteArray plain(ciphertext->size() + 16, '\0');
    int len = 0;
    int total = 0;
    // Order matters: first the cipher without a key, then the IV length, then the key and nonce,
    // then the associated data (no output buffer), then the ciphertext. The && chain stops at the
    // first failure.
    bool ok = c.ctx && crypt.decryptInit(c.ctx.get(), crypt.aes256Gcm(), nullptr, nullptr, nullptr) == 1
              && crypt.cipherContextControl(c.ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
              && crypt.decryptInit(c.ctx.get(), nullptr, nullptr, key.bytes,
                                   reinterpret_cast<const unsigned char *>(nonce->constData()))
                     == 1
              && crypt.decryptUpdate(c.ctx.get(), nullptr, &len,
                                     reinterpret_cast<const unsigned char *>(aad.constData()), int(aad.size()))
                     == 1
              && crypt.decryptUpdate(c.ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &len,
                                     reinterpret_cast<const unsigned char *>(ciphertext->constData()),
                                     int(ciphertext->size()))
                     == 1;
    total = len;
    // Copied because the control call takes a non-const pointer.
    QByteArray tagCopy = *tag;
    ok = ok && crypt.cipherContextControl(c.ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tagCopy.data()) == 1
         && crypt.decryptFinal(c.ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + total, &len) == 1;
    if (!ok) {
        wipe(plain.data(), size_t(plain.size()));
        throw PasswordBackupError(kWrongPassphrase);
    }
    total += len;
    // Cut down to the bytes actually produced.
    plain.truncate(total);
    return plain;
}

} // namespace

QByteArray write(const QMap<QString, QString> &passwords, const QString &passphrase, const QDateTime &exportedAt,
                 int iterations)
{
    // An empty passphrase is refused here, and read refuses one too.
    if (passphrase.isEmpty())
        throw PasswordBackupError(QStringLiteral("A backup passphrase is required."));
    ordered_json map = ordered_json::object();
    // QMap iterates in key order, so the plaintext object's members are sorted by MAC.
    for (auto it = passwords.constBegin(); it != passwords.constEnd(); ++it)
        map[it.key().toStdString()] = it.value().toStdString();
    std::string plain = map.dump();

    const Crypto &crypt = crypto();
    // The same UTC string with milliseconds goes into both the document and the associated data;
    // read rebuilds the associated data from the document's string.
    const QString time = exportedAt.toUTC().toString(Qt::ISODateWithMs);
    const QByteArray salt = randomBytes(crypt, kSaltBytes);
    const QByteArray nonce = randomBytes(crypt, kNonceBytes);
    Key key;
    deriveKey(crypt, passphrase, salt, iterations, key);
    const QByteArray aad = associatedData(time, kKdf, iterations, salt, kCipher);

    CipherContext c(crypt);
    QByteArray ciphertext(qsizetype(plain.size()) + 16, '\0');
    QByteArray tag(kTagBytes, '\0');
    int len = 0;
    int total = 0;
    bool ok = c.ctx && crypt.encryptInit(c.ctx.get(), crypt.aes256Gcm(), nullptr, nullptr, nullptr) == 1
              && crypt.cipherContextControl(c.ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
              && crypt.encryptInit(c.ctx.get(), nullptr, nullptr, key.bytes,
                                   reinterpret_cast<const unsigned char *>(nonce.constData()))
                     == 1
              && crypt.encryptUpdate(c.ctx.get(), nullptr, &len,
                                     reinterpret_cast<const unsigned char *>(aad.constData()), int(aad.size()))
                     == 1
              && crypt.encryptUpdate(c.ctx.get(), reinterpret_cast<unsigned char *>(ciphertext.data()), &len,
                                     reinterpret_cast<const unsigned char *>(plain.data()), int(plain.size()))
                     == 1;
    total = len;
    ok = ok && crypt.encryptFinal(c.ctx.get(), reinterpret_cast<unsigned char *>(ciphertext.data()) + total, &len) == 1;
    total += len;
    // The tag is only fetched after encryptFinal has succeeded.
    ok = ok && crypt.cipherContextControl(c.ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) == 1;
    // The JSON plaintext is wiped whether or not encryption succeeded.
    wipe(plain.data(), plain.size());
    if (!ok)
        throw Exception(QStringLiteral("The backup could not be encrypted."));
    ciphertext.truncate(total);

    ordered_json doc = ordered_json::object();
    // The members are written in insertion order: version, exportedAt, protected.
    doc["version"] = 2;
    doc["exportedAt"] = time.toStdString();
    doc["protected"] = {{"kdf", kKdf},
                        {"iterations", iterations},
                        {"salt", b64(salt).toStdString()},
                        {"cipher", kCipher},
                        {"nonce", b64(nonce).toStdString()},
                        {"ciphertext", b64(ciphertext).toStdString()},
                        {"tag", b64(tag).toStdString()}};
    return QByteArray::fromStdString(doc.dump(2));
}

bool needsPassphrase(const QByteArray &text)
{
    // An unparsable or non-object document gives false rather than an error.
    const ordered_json doc = parseBounded(text);
    return !doc.is_discarded() && doc.is_object() && versionOf(doc) == 2;
}

QList<std::pair<QString, QString>> read(const QByteArray &text, const std::optional<QString> &passphrase)
{
    const ordered_json doc = parse(text);
    const int version = versionOf(doc);
    if (version == 2) {
        // Refused before any parsing of the protected section or key derivation.
        if (!passphrase || passphrase->isEmpty())
            throw PasswordBackupError(kWrongPassphrase);
        QByteArray plain = decrypt(doc, *passphrase);
        const ordered_json map = parseBounded(plain);
        // Wiped right after parsing; the parsed map still holds the passwords.
        wipe(plain.data(), size_t(plain.size()));
        if (map.is_discarded() || !map.is_object())
            throw PasswordBackupError(kWrongPassphrase);
        return pairsOf(map);
    }
    // Version 1, or a document without a version, as earlier exports wrote it.
    const auto it = doc.find("passwords");
    // A version 1 document must carry a passwords object, whose values are taken as they are.
    if (it == doc.end() || !it->is_object())
        throw PasswordBackupError(QStringLiteral("Missing passwords section."));
    return pairsOf(*it);
}

} // namespace password_backup

void writeBackupFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit. Throwing
    // earlier leaves the target file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(file.errorString());
    // The temporary file gets the owner-only mode before any byte is written into it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Exception(file.errorString());
    // A short write and a failed flush are both reported with the file's error text.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw Exception(file.errorString());
    if (!file.commit())
        throw Exception(file.errorString());
}
