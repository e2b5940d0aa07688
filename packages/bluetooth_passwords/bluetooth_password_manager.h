#pragma once

#include "bluetooth_passwords/secure_storage.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The gateway passwords of the current user, one secure-storage entry per gateway under
// "bt_pwd_encrypted_" + the MAC address in lower case; the value is the password as given.
//
// The secure storage cannot list its entries, so the lower-case MAC addresses of the
// entries written here are kept as an index in the preferences ("Halvenit"/"Kelvio",
// key "bluetoothPasswordMacs"; addresses only, never a secret). A write adds its MAC only
// once the storage accepted it; a delete removes it once the storage confirmed; an entry
// found missing while listing leaves the index.
//
// No password, passphrase or key is ever logged. All operations run on the UI thread;
// two operations started close together may interleave at their waits (last write wins).
class BluetoothPasswordManager {
public:
    static constexpr const char *keyPrefix = "bt_pwd_encrypted_";
    static constexpr const char *indexKey = "bluetoothPasswordMacs";

    explicit BluetoothPasswordManager(std::shared_ptr<SecureStorage> storage);

    // The application-wide store on the platform's secure storage, created at first use.
    static BluetoothPasswordManager &instance();
    // Tests put an in-memory storage behind the application-wide store.
    void setStorage(std::shared_ptr<SecureStorage> storage);

    static QString storageKey(const QString &mac);

    // The stored password, or none (no entry, an empty one, or a storage error).
    QCoro::Task<std::optional<QString>> getPassword(QString mac);
    // False on a storage error.
    QCoro::Task<bool> savePassword(QString mac, QString password);
    // True unless the storage failed (also when nothing was stored).
    QCoro::Task<bool> removePassword(QString mac);
    // MAC (lower case) -> password for every non-empty entry; empty on a storage error.
    QCoro::Task<QMap<QString, QString>> getStoredPasswords();
    // The MACs of getStoredPasswords, sorted; empty on a storage error.
    QCoro::Task<QStringList> getStoredMacAddresses();
    // True when every delete succeeded; the entries deleted stay deleted.
    QCoro::Task<bool> clearAllPasswords();
    // The protected backup document (version 2) of every stored password.
    QCoro::Task<QByteArray> exportPasswordsJson(QString passphrase);
    // Saves each valid entry of a backup (version 2 with its passphrase, or plain version 1)
    // and returns how many were saved. Raises PasswordBackupError for a document that cannot
    // be read (nothing is saved then) and SecureStorageError when the store is unreachable.
    QCoro::Task<int> importPasswordsJson(QByteArray text, std::optional<QString> passphrase);

    // Whether the last failure of the storage was that no secure store could be reached
    // (cleared by the next successful storage call).
    bool storageUnavailable() const { return m_unavailable; }
    // After savePassword returned false because the store had not answered in time (it may
    // be waiting for the user to create or unlock a keyring): the outcome of that write,
    // settled when the store ends it (true: the password was stored, and its MAC is then
    // indexed). None after any other outcome of the last savePassword.
    std::optional<OneShot<bool>> pendingSave() const { return m_pendingSave; }

private:
    static QStringList index();
    static void writeIndex(const QStringList &macs);
    static void addToIndex(const QString &mac);
    static void removeFromIndex(const QString &mac);
    static QCoro::Task<> indexWhenStored(OneShot<bool> outcome, QString mac);
    // Logs the failure (two lines) and notes whether the store was unreachable.
    void failed(const QString &what, const std::exception &error, const char *operation);
    void noteSuccess() { m_unavailable = false; }
    QCoro::Task<QMap<QString, QString>> readAll();
    // readAll, or none after a failure that was logged under `what`.
    QCoro::Task<std::optional<QMap<QString, QString>>> readAllLogged(QString what, const char *operation);

    std::shared_ptr<SecureStorage> m_storage;
    bool m_unavailable = false;
    std::optional<OneShot<bool>> m_pendingSave;
};
