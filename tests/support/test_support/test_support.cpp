/*
 * Helpers shared by the tests: a bounded event-loop wait, log and delay capture through global
 * hooks that each recorder sets in its constructor and clears in its destructor, a steady clock
 * running a thousand times faster, and the source folder taken from the environment.
 */
#include "test_support/test_support.h"

#include "qr_utils/async.h"

#include <QApplication>
#include <QThread>

#include <gtest/gtest.h>

bool waitUntil(const std::function<bool()> &condition, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        // Checked once more after the deadline, so a state reached during the last spin still
        // counts.
        if (deadline.hasExpired())
            return condition();
        // Handles events for up to 10 ms, then sleeps 1 ms so a condition set from another thread
        // is not polled in a busy loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

RecordedLog::RecordedLog()
{
    Logger::setRootListener([this](const LogRecord &r) {
        QMutexLocker lock(&m_mutex);
        m_records.append(r);
    });
}

RecordedLog::~RecordedLog()
{
    Logger::setRootListener({});
}

QList<LogRecord> RecordedLog::records() const
{
    QMutexLocker lock(&m_mutex);
    return m_records;
}

QStringList RecordedLog::messages() const
{
    QStringList out;
    for (const auto &r : records())
        out << r.message;
    return out;
}

bool RecordedLog::contains(const QString &text) const
{
    for (const auto &m : messages())
        if (m.contains(text))
            return true;
    return false;
}

std::chrono::steady_clock::time_point fastNow()
{
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // Time since the first call is multiplied by 1000: 5 ms of real time after it reads as 5 s
    // later.
    return start + (std::chrono::steady_clock::now() - start) * 1000;
}

QString sourceDir()
{
    const QByteArray env = qgetenv("KELVIO_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(".") : QString::fromLocal8Bit(env);
}

DelayRecorder::DelayRecorder()
{
    setDelayObserver([this](std::chrono::milliseconds asked, std::chrono::milliseconds timed) {
        m_asked.append(asked);
        m_timed.append(timed);
    });
}

DelayRecorder::~DelayRecorder()
{
    setDelayObserver({});
}
