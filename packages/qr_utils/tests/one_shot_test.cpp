/*
 * Tests for OneShot, whose copies share one outcome, and for waitForSignal. Each test starts
 * coroutines through the two helpers below and drives them with runTask until they finish. The
 * tests check four things: the first complete or fail decides the result for every waiter, a time
 * limit yields nullopt, a failure comes back as the thrown exception, and a waiter resumes from
 * the event loop.
 */
#include "qr_utils/errors.h"
#include "qr_utils/one_shot.h"
#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Takes the OneShot by value; both tasks and the timer lambda hold copies, yet all see the 7
// passed to the one complete.
QCoro::Task<std::optional<int>> awaitWithin(OneShot<int> shot, std::chrono::milliseconds limit)
{
    co_return co_await shot.wait(limit);
}

// Records whether the coroutine came back; never touches the test after the test ended.
QCoro::Task<> awaitAndMark(OneShot<int> shot, std::shared_ptr<int> resumed)
{
    co_await shot.wait();
    ++*resumed;
}

class Emitter : public QObject {
    Q_OBJECT
signals:
    void fired(int value);
};

} // namespace

TEST(OneShot, FirstResultDecidesForEveryWaiter)
{
    OneShot<int> shot;
    auto first = awaitWithin(shot, 10s);
    auto second = awaitWithin(shot, 10s);
    // The result is given from a zero-delay timer so both tasks are already waiting; only the
    // first complete returns true, and the later complete and fail return false.
    QTimer::singleShot(0, [shot]() mutable {
        EXPECT_TRUE(shot.complete(7));
        EXPECT_FALSE(shot.complete(8));
        EXPECT_FALSE(shot.fail(std::make_exception_ptr(StateError(QStringLiteral("late")))));
    });
    EXPECT_EQ(runTask(std::move(first)), std::optional<int>(7));
    EXPECT_EQ(runTask(std::move(second)), std::optional<int>(7));
    // Decided: a later wait returns at once with the same value.
    EXPECT_EQ(runTask(awaitWithin(shot, 0ms)), std::optional<int>(7));
}

TEST(OneShot, TimeLimitGivesNoneAndAFailureIsRaised)
{
    OneShot<int> never;
    EXPECT_EQ(runTask(awaitWithin(never, 5ms)), std::nullopt);
    EXPECT_FALSE(never.isDone());

    OneShot<int> failing;
    QTimer::singleShot(0, [failing]() mutable { failing.fail(std::make_exception_ptr(StateError(QStringLiteral("gone")))); });
    EXPECT_TRUE(failsWith<StateError>(awaitWithin(failing, 10s)));
    EXPECT_TRUE(failing.isFailed());
}

TEST(OneShot, WaiterResumesFromTheEventLoopNotInsideComplete)
{
    OneShot<int> shot;
    auto resumed = std::make_shared<int>(0);
    auto task = awaitAndMark(shot, resumed);
    shot.complete(1);
    // complete has already run, but the counter still reads 0: the waiter is expected to resume
    // only when runTask spins the event loop, not inside complete.
    EXPECT_EQ(*resumed, 0);
    runTask(std::move(task));
    EXPECT_EQ(*resumed, 1);
}

TEST(WaitForSignal, RepeatedSignalResumesOnceAndSilenceTimesOut)
{
    Emitter emitter;
    auto waiting = waitForSignal(&emitter, &Emitter::fired, 10s);
    // Two emissions before the task is driven; it must still finish once with true, while the
    // second wait with no emission gives false after 5 ms.
    emit emitter.fired(1);
    emit emitter.fired(2);
    EXPECT_TRUE(runTask(std::move(waiting)));
    EXPECT_FALSE(runTask(waitForSignal(&emitter, &Emitter::fired, 5ms)));
}

#include "one_shot_test.moc"
