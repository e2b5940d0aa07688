#pragma once

#include "bluetooth_passwords/secure_storage.h"

#include <QMap>
#include <QSet>

// An in-memory secure storage for tests: the entries in a map, and failures on request
// (the whole store unreachable, or single keys failing to read, write or delete).
class MemorySecureStorage : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QMap<QString, QString> entries;
    bool unavailable = false;  // every call fails as an unreachable store
    QSet<QString> failingReads;  // keys whose read fails
    QSet<QString> failingWrites; // keys whose write fails
    QSet<QString> failingRemoves; // keys whose delete fails
    // Set: every write is left unanswered (SecureStoragePending with this outcome); the
    // value is stored when the test completes the outcome with true.
    std::optional<OneShot<bool>> answerLate;
    int calls = 0;

private:
    void check(const QSet<QString> &failing, const QString &key);
};
