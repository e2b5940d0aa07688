#include "bluetooth_passwords/memory_secure_storage.h"

void MemorySecureStorage::check(const QSet<QString> &failing, const QString &key)
{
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
    entries.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStorage::remove(QString key)
{
    check(failingRemoves, key);
    entries.remove(key);
    co_return;
}
