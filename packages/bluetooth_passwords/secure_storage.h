#pragma once

#include "qr_utils/errors.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// A failed call of the secure storage. `unavailable` marks the case where no secure
// store can be reached at all (no Secret Service on the session bus, no backend).
class SecureStorageError : public Exception {
public:
    enum class Kind { unavailable, denied, other };

    SecureStorageError(Kind kind, const QString &message) : Exception(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The platform's credential store of the current user: text values under keys.
// Every call raises SecureStorageError when the store fails; a missing entry is no error.
// It cannot list its entries (the Secret Service through QtKeychain has no listing).
class SecureStorage {
public:
    virtual ~SecureStorage() = default;
    // The value under the key; none when there is no entry.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Creates or replaces the entry.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Deletes the entry; a missing entry is no error.
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The secure storage through QtKeychain (on Linux the Secret Service). QtKeychain's
// plain-text fallback stays off: without a reachable store every call fails with
// SecureStorageError::Kind::unavailable and nothing is written anywhere.
class KeychainSecureStorage : public SecureStorage {
public:
    explicit KeychainSecureStorage(QString service = QStringLiteral("Kelvio"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};
