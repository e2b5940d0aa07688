/*
 * Keeps gateway passwords in a SecureStorage through coroutine calls, and keeps a sorted,
 * lower-case MAC index in the preferences because the store cannot list its entries. Each
 * operation first copies the shared storage pointer and then awaits the store. On success it
 * clears the unavailable flag and updates the index; on a caught exception it goes through failed,
 * which logs and records whether the store was unreachable. Listing walks the index and drops the
 * MACs the store no longer has. Export and import run the backup encryption on the thread pool
 * through awaitWork. A save the store leaves unanswered is kept in m_pendingSave, and a detached
 * task indexes it once the store answers.
 */
#include "bluetooth_passwords/bluetooth_password_manager.h"

#include "bluetooth_passwords/password_backup.h"
#include "global_logger/global_logger.h"
#include "qr_utils/async.h"

#include <QDateTime>
#include <QSettings>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace {

// Every index entry and storage key goes through this, so "AA:BB" and "aa:bb" name the same entry.
QString lower(const QString &mac) { return mac.toLower(); }

// Each call builds a new settings object, so no settings state is held between index operations.
std::unique_ptr<QSettings> preferences()
{
    return std::make_unique<QSettings>(QStringLiteral("Halvenit"), QStringLiteral("Kelvio"));
}

// Writes two error lines: the caller's text followed by the exception's text, then the operation
// name.
void logFailure(const QString &what, const std::exception &error, const char *operation)
{
    GlobalLogger::error(what + errorText(error));
    GlobalLogger::error(QStringLiteral("Stack trace: BluetoothPasswordManager.") + QLatin1String(operation));
}

// Arguments of co_await calls here are locals: GCC 12 may destroy a temporary of a co_await
// expression twice.

// The result of work run on the thread pool; its own exception comes back as it was thrown
// (QtConcurrent wraps it into QUnhandledException otherwise).
template<typename T>
QCoro::Task<T> awaitWork(QFuture<T> future)
{
    // Only QUnhandledException is unwrapped. When it carries no stored exception, the wrapper
    // itself is rethrown unchanged.
    try {
        co_return co_await future;
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}

} // namespace

BluetoothPasswordManager::BluetoothPasswordManager(std::shared_ptr<SecureStorage> storage)
    : m_storage(std::move(storage))
{
}

// A function-local static, built on the first call and kept until the program exits; setStorage
// can swap the storage behind it.
BluetoothPasswordManager &BluetoothPasswordManager::instance()
{
    static BluetoothPasswordManager manager(std::make_shared<KeychainSecureStorage>());
    return manager;
}

void BluetoothPasswordManager::setStorage(std::shared_ptr<SecureStorage> storage)
{
    m_storage = std::move(storage);
    // The flag described the previous storage, so a new storage starts out as reachable.
    m_unavailable = false;
}

// For example, "AA:BB:CC:DD:EE:FF" becomes keyPrefix followed by "aa:bb:cc:dd:ee:ff".
QString BluetoothPasswordManager::storageKey(const QString &mac)
{
    return QLatin1String(keyPrefix) + lower(mac);
}

QStringList BluetoothPasswordManager::index()
{
    // A missing key gives an empty QVariant and so an empty list.
    return preferences()->value(QLatin1String(indexKey)).toStringList();
}

void BluetoothPasswordManager::writeIndex(const QStringList &macs)
{
    auto store = preferences();
    // When no MAC is left, the key is removed instead of storing an empty list.
    if (macs.isEmpty())
        store->remove(QLatin1String(indexKey));
    else
        store->setValue(QLatin1String(indexKey), macs);
    // Writes the change out now instead of leaving it to the object's destruction.
    store->sync();
}

void BluetoothPasswordManager::addToIndex(const QString &mac)
{
    // Reads, modifies and writes the whole list. A MAC already present leaves the preferences
    // untouched, and sorting keeps the stored list ordered.
    QStringList macs = index();
    if (macs.contains(lower(mac)))
        return;
    macs.append(lower(mac));
    macs.sort();
    writeIndex(macs);
}

void BluetoothPasswordManager::removeFromIndex(const QString &mac)
{
    QStringList macs = index();
    // Writes back only when the lower-case form was actually present.
    if (macs.removeAll(lower(mac)) > 0)
        writeIndex(macs);
}

void BluetoothPasswordManager::failed(const QString &what, const std::exception &error, const char *operation)
{
    // Only a SecureStorageError changes the flag: the unavailable kind sets it and any other kind
    // clears it. Other exceptions leave it as it was.
    if (const auto *storageError = dynamic_cast<const SecureStorageError *>(&error))
        m_unavailable = storageError->kind() == SecureStorageError::Kind::unavailable;
    logFailure(what, error, operation);
}

QCoro::Task<std::optional<QString>> BluetoothPasswordManager::getPassword(QString mac)
{
    // The local copy keeps this storage alive across the co_await, even if setStorage replaces
    // m_storage in the meantime.
    std::shared_ptr<SecureStorage> storage = m_storage;
    try {
        const QString key = storageKey(mac);
        const std::optional<QString> value = co_await storage->read(key);
        noteSuccess();
        // An empty stored value counts as no password, and its MAC is not indexed here.
        if (value && !value->isEmpty()) {
            addToIndex(mac); // an entry written before the index existed becomes listable
            GlobalLogger::info(QStringLiteral("Password found for MAC: ") + mac);
            co_return value;
        }
        GlobalLogger::info(QStringLiteral("No password stored for MAC: ") + mac);
        co_return std::nullopt;
    } catch (const std::exception &e) {
        failed(QStringLiteral("Error retrieving password for MAC ") + mac + QStringLiteral(": "), e, "getPassword");
    }
    // Reached only after the catch handled a failure.
    co_return std::nullopt;
}

QCoro::Task<bool> BluetoothPasswordManager::savePassword(QString mac, QString password)
{
    std::shared_ptr<SecureStorage> storage = m_storage;
    // Cleared first, so pendingSave afterwards reflects only this call.
    m_pendingSave.reset();
    try {
        const QString key = storageKey(mac);
        co_await storage->write(key, password);
        noteSuccess();
        addToIndex(mac);
        GlobalLogger::info(QStringLiteral("Password saved securely for MAC: ") + mac);
        co_return true;
    } catch (const SecureStoragePending &pending) {
        failed(QStringLiteral("Error saving password for MAC ") + mac + QStringLiteral(": "), pending, "savePassword");
        m_pendingSave = pending.outcome();
        // The same outcome is kept for pendingSave and is also awaited by indexWhenStored, which
        // adds the MAC only when the store answers true.
        runDetached(indexWhenStored(pending.outcome(), mac));
    } catch (const std::exception &e) {
        failed(QStringLiteral("Error saving password for MAC ") + mac + QStringLiteral(": "), e, "savePassword");
    }
    co_return false;
}

// Static, so that a write the store ends after this manager is gone still reaches the index.
QCoro::Task<> BluetoothPasswordManager::indexWhenStored(OneShot<bool> outcome, QString mac)
{
    const std::optional<bool> stored = co_await outcome.wait();
    // An outcome that ends without a value counts as not stored.
    if (stored.value_or(false)) {
        addToIndex(mac);
        GlobalLogger::info(QStringLiteral("Password saved securely for MAC (late answer of the store): ") + mac);
    } else {
        GlobalLogger::warn(QStringLiteral("The secure storage did not save the password for MAC: ") + mac);
    }
}

QCoro::Task<bool> BluetoothPasswordManager::removePassword(QString mac)
{
    std::shared_ptr<SecureStorage> storage = m_storage;
    try {
        const QString key = storageKey(mac);
        // Read first only to choose the log line. A failing read aborts before anything is
        // deleted, and the index is kept.
        const std::optional<QString> before = co_await storage->read(key);
        const bool existed = before.has_value();
        co_await storage->remove(key);
        noteSuccess();
        // Runs only after the delete returned, whether or not a value existed.
        removeFromIndex(mac);
        if (existed)
            GlobalLogger::info(QStringLiteral("Password removed for MAC: ") + mac);
        else
            GlobalLogger::warn(QStringLiteral("Password not found for MAC: ") + mac);
        co_return true;
    } catch (const std::exception &e) {
        failed(QStringLiteral("Error removing password for MAC ") + mac + QStringLiteral(": "), e, "removePassword");
    }
    co_return false;
}

// Reads the entry of every indexed MAC; raises on a storage error. Entries that are gone
// leave the index.
QCoro::Task<QMap<QString, QString>> BluetoothPasswordManager::readAll()
{
    std::shared_ptr<SecureStorage> storage = m_storage;
    QMap<QString, QString> passwords;
    QStringList gone;
    const QStringList macs = index();
    // A read error leaves the loop by exception, so the index is not pruned and the unavailable
    // flag is not cleared.
    for (const QString &mac : macs) {
        const QString key = storageKey(mac);
        const std::optional<QString> value = co_await storage->read(key);
        // A missing entry is pruned from the index. An empty entry stays in the index but is not
        // returned.
        if (!value)
            gone.append(mac);
        else if (!value->isEmpty())
            passwords.insert(mac, *value);
    }
    noteSuccess();
    if (!gone.isEmpty()) {
        // The index is re-read because another operation may have changed it during the awaits
        // above; only the MACs found gone are removed from it.
        QStringList macs = index();
        for (const QString &mac : gone)
            macs.removeAll(mac);
        writeIndex(macs);
    }
    co_return passwords;
}

QCoro::Task<std::optional<QMap<QString, QString>>> BluetoothPasswordManager::readAllLogged(QString what,
                                                                                          const char *operation)
{
    try {
        co_return co_await readAll();
    } catch (const std::exception &e) {
        failed(what, e, operation);
    }
    co_return std::nullopt;
}

QCoro::Task<QMap<QString, QString>> BluetoothPasswordManager::getStoredPasswords()
{
    const QString what = QStringLiteral("Error reading stored Bluetooth passwords: ");
    const std::optional<QMap<QString, QString>> passwords = co_await readAllLogged(what, "getStoredPasswords");
    co_return passwords.value_or(QMap<QString, QString>());
}

QCoro::Task<QStringList> BluetoothPasswordManager::getStoredMacAddresses()
{
    const QString what = QStringLiteral("Error listing stored Bluetooth passwords: ");
    const std::optional<QMap<QString, QString>> passwords = co_await readAllLogged(what, "getStoredMacAddresses");
    QStringList macs;
    if (passwords)
        for (auto it = passwords->constBegin(); it != passwords->constEnd(); ++it)
            macs.append(lower(it.key()));
    // The map keys already come out in order. The sort keeps the result ordered after
    // lower-casing.
    std::sort(macs.begin(), macs.end());
    co_return macs;
}

QCoro::Task<bool> BluetoothPasswordManager::clearAllPasswords()
{
    std::shared_ptr<SecureStorage> storage = m_storage;
    const QStringList macs = index();
    bool allDeleted = true;
    // Each MAC is handled on its own: one failed delete does not stop the rest, and every MAC that
    // was deleted leaves the index.
    for (const QString &mac : macs) {
        try {
            const QString key = storageKey(mac);
            co_await storage->remove(key);
            noteSuccess();
            removeFromIndex(mac);
        } catch (const std::exception &e) {
            allDeleted = false;
            failed(QStringLiteral("Error clearing Bluetooth passwords: "), e, "clearAllPasswords");
        }
    }
    // Logs only when there was something to delete and all of it went.
    if (allDeleted && !macs.isEmpty())
        GlobalLogger::info(QStringLiteral("Cleared %1 stored Bluetooth passwords").arg(macs.size()));
    co_return allDeleted;
}

QCoro::Task<QByteArray> BluetoothPasswordManager::exportPasswordsJson(QString passphrase)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // getStoredPasswords swallows a storage error and returns an empty map, so m_unavailable is
    // the only sign that the read failed.
    const QMap<QString, QString> passwords = co_await getStoredPasswords();
    if (m_unavailable) // an empty backup would look like a success
        throw SecureStorageError(SecureStorageError::Kind::unavailable,
                                 QStringLiteral("No secure password storage is available."));
    // The key derivation takes a noticeable moment: off the UI thread. The future is made
    // in a statement of its own: GCC 12 destroys a lambda temporary of a co_await twice.
    QFuture<QByteArray> written =
        QtConcurrent::run([passwords, passphrase, now] { return password_backup::write(passwords, passphrase, now); });
    // A PasswordBackupError or Exception thrown on the worker reaches the caller as its own type.
    co_return co_await awaitWork(std::move(written));
}

QCoro::Task<int> BluetoothPasswordManager::importPasswordsJson(QByteArray text, std::optional<QString> passphrase)
{
    try {
        QFuture<QList<std::pair<QString, QString>>> decoded =
            QtConcurrent::run([text, passphrase] { return password_backup::read(text, passphrase); });
        // A document that cannot be read throws here, before any save, so nothing is stored.
        const QList<std::pair<QString, QString>> pairs = co_await awaitWork(std::move(decoded));
        int saved = 0;
        for (const auto &[name, password] : pairs) {
            const QString mac = name.trimmed();
            // Blank names and empty passwords are skipped and not counted.
            if (mac.isEmpty() || password.isEmpty())
                continue;
            const QString value = password;
            const bool ok = co_await savePassword(mac, value);
            // savePassword has already logged the failure and set the flags read here. For
            // example, with an unreachable store the first entry returns false and the import
            // stops at once with saved still 0.
            if (ok)
                ++saved;
            else if (m_unavailable)
                throw SecureStorageError(SecureStorageError::Kind::unavailable,
                                         QStringLiteral("No secure password storage is available."));
            else if (m_pendingSave) // every further entry would wait as long
                throw SecureStorageError(SecureStorageError::Kind::pending,
                                         QStringLiteral("The secure password storage has not answered yet. It may be "
                                                        "waiting for you, for example to create or unlock a keyring."));
        }
        co_return saved;
    } catch (const std::exception &e) {
        failed(QStringLiteral("Error importing Bluetooth passwords: "), e, "importPasswordsJson");
        // Logs and then rethrows the same exception to the caller.
        throw;
    }
}
