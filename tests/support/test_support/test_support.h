#pragma once

#include "global_logger/logger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <functional>

// Runs a task to completion on the test's event loop and returns its result.
template<typename T>
T runTask(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}
inline void runTask(QCoro::Task<> &&task)
{
    QCoro::waitFor(std::move(task));
}

// Spins the event loop until the condition holds or the safety limit passes
// (a hang guard, not a timing assertion). Returns the condition's last value.
bool waitUntil(const std::function<bool()> &condition, int limitMs = 20000);

// Captures the records of every logger while it lives.
class RecordedLog {
public:
    RecordedLog();
    ~RecordedLog();
    QList<LogRecord> records() const;
    QStringList messages() const;
    bool contains(const QString &text) const;

private:
    mutable QMutex m_mutex;
    QList<LogRecord> m_records;
};

// Directory of the sources (for fixtures and peer scripts).
QString sourceDir();
