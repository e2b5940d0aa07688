/*
 * Tests runDetached, delay and runTask together: a detached task's escaped error must appear in
 * the log, delay must report both the asked and the scaled duration to its observer, and runTask
 * must rethrow the task's own exception type.
 */
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "global_logger/logger.h"
#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

QCoro::Task<> throwsAfterWait()
{
    co_await delay(std::chrono::milliseconds(10));
    throw StateError(QStringLiteral("Sensor is not selected."));
}

QCoro::Task<int> answer()
{
    co_await delay(std::chrono::milliseconds(1000));
    co_return 42;
}

} // namespace

TEST(RunDetached, EscapedErrorIsLoggedAsUnhandledException)
{
    RecordedLog log;
    runDetached(throwsAfterWait());
    // The detached task throws only after its delay, so the test spins the event loop until a
    // record appears.
    ASSERT_TRUE(waitUntil([&] { return !log.messages().isEmpty(); }));
    EXPECT_EQ(log.records().first().message, QStringLiteral("Unhandled exception"));
    EXPECT_EQ(log.records().first().error, QStringLiteral("Sensor is not selected."));
}

TEST(Delay, UsesTheShortenedTimeBase)
{
    // The test main sets a scale of 0.001, so a 1 s wait is timed as 1 ms.
    DelayRecorder delays;
    EXPECT_EQ(runTask(answer()), 42);
    EXPECT_EQ(delays.asked(), QList<std::chrono::milliseconds>{std::chrono::milliseconds(1000)});
    // With the scale 0.001, the asked 1000 ms is timed as 1000 × 0.001 = 1 ms.
    EXPECT_EQ(delays.timed(), QList<std::chrono::milliseconds>{std::chrono::milliseconds(1)});
}

TEST(RunTask, RethrowsTheTasksError)
{
    auto failing = []() -> QCoro::Task<int> {
        co_await delay(std::chrono::milliseconds(5));
        throw UnsupportedError(QStringLiteral("not here"));
    };
    EXPECT_THROW(runTask(failing()), UnsupportedError);
    EXPECT_THROW(runTask(throwsAfterWait()), StateError);
}
