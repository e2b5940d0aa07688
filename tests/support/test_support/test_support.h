#pragma once

#include "global_logger/logger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace test_support_detail {
struct Caught {
    std::exception_ptr error;
};
// QCoro 0.8's waitFor never returns for a task that throws; catch inside and rethrow after.
template<typename T>
QCoro::Task<std::pair<std::optional<T>, Caught>> catching(QCoro::Task<T> task)
{
    try {
        co_return std::make_pair(std::optional<T>(co_await std::move(task)), Caught{});
    } catch (...) {
        co_return std::make_pair(std::optional<T>(), Caught{std::current_exception()});
    }
}
inline QCoro::Task<Caught> catchingVoid(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        co_return Caught{std::current_exception()};
    }
    co_return Caught{};
}
} // namespace test_support_detail

// A shared pointer to an object the test owns (on its stack): views and view models
// take their services as shared pointers, the test keeps the object itself.
template<typename T>
std::shared_ptr<T> borrowed(T &object)
{
    return std::shared_ptr<T>(&object, [](T *) {});
}

// Runs a task to completion on the test's event loop and returns its result;
// an exception of the task is rethrown to the test.
template<typename T>
T runTask(QCoro::Task<T> &&task)
{
    auto result = QCoro::waitFor(test_support_detail::catching<T>(std::move(task)));
    if (result.second.error)
        std::rethrow_exception(result.second.error);
    return std::move(*result.first);
}
inline void runTask(QCoro::Task<> &&task)
{
    auto error = QCoro::waitFor(test_support_detail::catchingVoid(std::move(task)));
    if (error.error)
        std::rethrow_exception(error.error);
}

// True when the task ends with an exception of type E; false when it ends well or
// with another exception.
template<typename E, typename T>
bool failsWith(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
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

// Records every wait delay() starts while it lives: the durations the code asked for,
// so a test checks a pause by what was asked, never by the clock.
class DelayRecorder {
public:
    DelayRecorder();
    ~DelayRecorder();
    QList<std::chrono::milliseconds> asked() const { return m_asked; }
    QList<std::chrono::milliseconds> timed() const { return m_timed; }

private:
    QList<std::chrono::milliseconds> m_asked;
    QList<std::chrono::milliseconds> m_timed;
};

// A steady clock that runs 1000 times faster than the real one, like the tests' delays:
// for the links' time-out tracking, where a 100 ms response time-out counts as 100 s.
std::chrono::steady_clock::time_point fastNow();

// Directory of the sources (for fixtures and peer scripts).
QString sourceDir();
