/*
 * Implements SecureStorage over a plain map for tests. Each call first runs check, which counts
 * the call and throws the configured failure, and then works directly on entries. A write while
 * answerLate is set throws SecureStoragePending at once. It leaves behind a detached task that
 * inserts the value only if the test completes the outcome with true.
 */
#include "bluetooth_passwords/memory_secure_storage.h"

#include "qr_utils/async.h"

void MemorySecureStorage::check(const QSet<QString> &failing, const QString &key)
{
    // Counts attempts, including the ones that fail. unavailable is checked before the per-key
    // sets, so it takes precedence.
    ++calls;
    if (unavailable)
        throw SecureStorageError(SecureStorageError::Kind::unavailable, QStringLiteral("No secure storage available"));
    if (failing.contains(key))
        throw SecureStorageError(SecureStorageError::Kind::other, QStringLiteral("Simulated failure for ") + key);
}

QCoro::Task<std::optional<QString>> MemorySecureStorage::read(QString key)
{
    check(failingReads, key);
    const auto it = entries.constFind(key);
    if (it == entries.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStorage::write(QString key, QString value)
{
    check(failingWrites, key);
    if (answerLate) {
        const OneShot<bool> outcome = *answerLate;
        // The lambda takes its values as parameters rather than captures, so copies live in the
        // coroutine frame instead of in a closure temporary that is gone after this statement.
        runDetached([](MemorySecureStorage *self, OneShot<bool> late, QString key, QString value) -> QCoro::Task<> {
            if (co_await late.wait() == std::optional<bool>(true))
                self->entries.insert(key, value);
        }(this, outcome, key, value));
        // Thrown after the task is started, so the task is already waiting on the outcome.
        throw SecureStoragePending(outcome);
    }
    entries.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStorage::remove(QString key)
{
    check(failingRemoves, key);
    // Removing a key that is not there is not an error.
    entries.remove(key);
    co_return;
}
