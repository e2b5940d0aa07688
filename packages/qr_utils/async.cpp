/*
 * Coroutine helpers built on QCoro. runDetached starts a task nobody awaits and logs any exception
 * that escapes it; failureOf turns a task's std::exception into its text; delay waits on a
 * single-shot QTimer whose interval is multiplied by a process-wide scale and reported to an
 * optional observer.
 */
#include "qr_utils/async.h"

#include "global_logger/global_logger.h"
#include "qr_utils/errors.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

#include <atomic>
#include <cmath>

namespace {

// Multiplies every delay; 1.0 keeps real time, 0.5 halves each wait.
std::atomic<double> g_delayScale{1.0};
DelayObserver g_delayObserver;

// Catches every exception: std::exception is logged at error level and again at debug level with
// its text, anything else only as an error.
QCoro::Task<> guarded(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("Unhandled exception"), errorText(e));
        GlobalLogger::debug(QStringLiteral("Unhandled exception: ") + errorText(e));
    } catch (...) {
        GlobalLogger::error(QStringLiteral("Unhandled exception"));
    }
}

} // namespace

void runDetached(QCoro::Task<> task)
{
    // The guard coroutine runs eagerly up to its first wait and frees itself when it ends.
    guarded(std::move(task));
}

QCoro::Task<QString> failureOf(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        co_return errorText(error);
    }
    // An empty string means the task finished without throwing; exceptions not derived from
    // std::exception propagate to the caller.
    co_return QString();
}

QCoro::Task<> delay(std::chrono::milliseconds duration)
{
    // Rounds to whole milliseconds: 1500 ms at scale 0.001 is 1.5, which llround makes 2 ms.
    const auto scaled = std::chrono::milliseconds(
        static_cast<long long>(std::llround(static_cast<double>(duration.count()) * g_delayScale.load())));
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(scaled);
    // The observer receives the requested duration and the interval actually started.
    if (g_delayObserver)
        g_delayObserver(duration, timer.intervalAsDuration());
    co_await timer;
}

void setDelayObserver(DelayObserver observer)
{
    g_delayObserver = std::move(observer);
}

void setDelayScale(double scale)
{
    g_delayScale.store(scale);
}

double delayScale()
{
    return g_delayScale.load();
}
