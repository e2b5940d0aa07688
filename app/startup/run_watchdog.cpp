/*
 * Bounds how long a run may take. start() launches one detached coroutine that waits the limit
 * through delay(). After the wait, unless stop() was called or the watchdog was destroyed, it
 * marks itself expired and passes the handler a message that names the last step set.
 * endApplication is the default handler: it logs, prints and exits the event loop with
 * expiredExitCode.
 */
#include "startup/run_watchdog.h"

#include "global_logger/global_logger.h"
#include "global_logger/log_queue.h"
#include "qr_utils/async.h"

#include <QCoreApplication>
#include <QPointer>

#include <cstdio>

RunWatchdog::RunWatchdog(std::chrono::milliseconds limit, ExpiryHandler onExpired, QObject *parent)
    : QObject(parent), m_limit(limit), m_onExpired(std::move(onExpired)), m_step(QStringLiteral("starting"))
{
}

void RunWatchdog::start()
{
    if (m_started)
        return;
    m_started = true;
    // m_started makes a second start() a no-op, so at most one wait runs per watchdog.
    runDetached(watch());
}

void RunWatchdog::stop()
{
    m_stopped = true;
}

void RunWatchdog::setStep(const QString &step)
{
    m_step = step;
}

QCoro::Task<> RunWatchdog::watch()
{
    // Tells whether the watchdog was deleted during the wait; no member may be read before this is
    // checked.
    QPointer<RunWatchdog> self(this);
    co_await delay(m_limit);
    if (!self || m_stopped)
        co_return;
    m_expired = true;
    // A 120 s limit reads "within 120 s"; a limit under one second truncates to 0.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_limit).count();
    const QString message = QStringLiteral("The run did not end within %1 s (at: %2); it is ended.").arg(seconds).arg(m_step);
    if (m_onExpired)
        m_onExpired(message);
}

void RunWatchdog::endApplication(const QString &message)
{
    GlobalLogger::error(message);
    // Flushed before exit so that the error line reaches the log file.
    GlobalLogger::instance().queue().flush();
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::fflush(stderr);
    // exit(), unlike quit(), cannot be refused by a window that keeps itself open, and
    // it ends a nested event loop too.
    QCoreApplication::exit(expiredExitCode);
}
