#pragma once

#include "qr_utils/errors.h"
#include "qr_utils/one_shot.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// A failed call of the secure storage. `unavailable` marks the case where no secure
// store can be reached at all (no Secret Service on the session bus, no backend);
// `pending` a call the store has not answered in time (see SecureStoragePending).
class SecureStorageError : public Exception {
public:
    enum class Kind { unavailable, denied, pending, other };

    SecureStorageError(Kind kind, const QString &message) : Exception(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The store did not answer in time, but the call goes on: the store may be waiting for the
// user (a prompt to create or unlock a keyring). outcome() settles when the call really
// ends: true when it succeeded (a write did store its value), false when it failed.
class SecureStoragePending : public SecureStorageError {
public:
    explicit SecureStoragePending(OneShot<bool> outcome)
        : SecureStorageError(Kind::pending, QStringLiteral("The secure storage has not answered yet.")),
          m_outcome(std::move(outcome))
    {
    }
    OneShot<bool> outcome() const { return m_outcome; }

private:
    OneShot<bool> m_outcome;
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
// SecureStorageError::Kind::unavailable and nothing is written anywhere. A call the store
// leaves unanswered past the time limit raises SecureStoragePending; its job lives on
// until the store ends it.
class KeychainSecureStorage : public SecureStorage {
public:
    explicit KeychainSecureStorage(QString service = QStringLiteral("Kelvio"));

    // How long a call waits for the store, in milliseconds of the delay time base.
    static constexpr int answerLimitMs = 30000;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};
