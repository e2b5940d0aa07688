/*
 * Tests the background decoder against decodeDataLog. Awaited through a QCoro task, the result
 * matches the direct decode record by record, and progress ends at 100. Cancelling during a record
 * stops the run without a result, and a refused layout throws before any work starts. A file
 * shorter than one record finishes with all of it as remainder. GatedCollector pauses the worker
 * on its first record so the cancel test can act at a known point.
 */
#include "history_log/data_log_decoder.h"

#include "log_bytes.h"
#include "qr_utils/errors.h"

#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroFuture>

#include <QSemaphore>

#include <memory>

namespace {

QList<HistoryFieldDef> channels()
{
    return parseFieldDefs({QStringLiteral("T:F32:4:1"), QStringLiteral("RT:U32:4:0"), QStringLiteral("ERR:U16:2:0")});
}

// Each record is 18 bytes: T with aggregation 1 as three F32 values, RT as four bytes and ERR as
// two; 5000 records plus the three trailing bytes make 90003 bytes.
QByteArray records(int count)
{
    LogBytes b;
    for (int i = 0; i < count; ++i)
        b.f32(float(i) / 4).f32(float(-i)).f32(float(i) * 3).u(quint64(i) * 60, 4).u(quint64(i) & 0xFFFF, 2);
    return b.u(1, 3); // three bytes of remainder
}

// Counts records; on its first one it waits until the test lets it go on.
struct GatedCollector {
    // Held through shared_ptr because the collector is moved into the pool task while the test
    // keeps using the same semaphores and counter.
    struct Gate {
        QSemaphore started;
        QSemaphore proceed;
        std::atomic<qint64> added{0};
    };
    using Result = qint64;
    std::shared_ptr<Gate> gate;

    void start(const DataLogLayout &, qint64, qint64) {}
    void add(qint64 index, DataLogRecord &&)
    {
        if (index == 0) {
            gate->started.release();
            gate->proceed.acquire();
        }
        ++gate->added;
    }
    qint64 finish() && { return gate->added; }
};

// As a page awaits it: the UI thread's event loop keeps running meanwhile.
QCoro::Task<DecodedLogResult> awaitDecode(QByteArray bytes)
{
    co_return co_await decodeDataLogInBackground(std::move(bytes), channels());
}

} // namespace

TEST(DataLogDecoder, GivesWhatDecodeDataLogGives)
{
    const QByteArray bytes = records(5000);
    const DecodedLogResult background = runTask(awaitDecode(bytes));
    const DecodedLogResult direct = decodeDataLog(bytes, channels());
    EXPECT_EQ(background.records.size(), 5000);
    EXPECT_EQ(background.remainder, 3);
    EXPECT_EQ(background.keys, direct.keys);
    for (qsizetype i = 0; i < direct.records.size(); ++i) {
        ASSERT_EQ(background.records[i].values, direct.records[i].values) << i;
        ASSERT_EQ(background.records[i].runtime, direct.records[i].runtime) << i;
        ASSERT_EQ(background.records[i].errorCode, direct.records[i].errorCode) << i;
    }

    QFuture<DecodedLogResult> future = decodeDataLogInBackground(bytes, channels());
    future.waitForFinished();
    // The last record gives (4999 + 1) * 100 / 5000 = 100.
    EXPECT_EQ(future.progressValue(), 100);
}

TEST(DataLogDecoder, CancelStopsBeforeTheNextRecord)
{
    auto gate = std::make_shared<GatedCollector::Gate>();
    QFuture<qint64> future = decodeDataLogInBackground(records(1000), channels(), GatedCollector{gate});
    gate->started.acquire(); // the worker holds record 0
    // The cancel lands while record 0 is held: the worker finishes that add, the next callback
    // sees the cancel and stops, so added is 1 and no result is set.
    future.cancel();
    gate->proceed.release();
    future.waitForFinished();
    EXPECT_TRUE(future.isCanceled());
    EXPECT_EQ(future.resultCount(), 0);
    EXPECT_EQ(gate->added, 1);
}

TEST(DataLogDecoder, RefusedLayoutThrowsOnTheCallingThread)
{
    const QList<HistoryFieldDef> defs = parseFieldDefs({QStringLiteral("a:X:-4:0"), QStringLiteral("b:U32:8:0")});
    // A negative width makes the layout throw inside decodeDataLogInBackground before
    // QtConcurrent::run is reached, so the exception comes out on this thread.
    EXPECT_THROW(decodeDataLogInBackground(records(2), defs), Exception);
}

TEST(DataLogDecoder, EmptyLogFinishesWithTheRemainder)
{
    // Seven bytes are less than one 18-byte record: no records, and all seven bytes are remainder.
    QFuture<DecodedLogResult> future = decodeDataLogInBackground(QByteArray(7, '\0'), channels());
    future.waitForFinished();
    EXPECT_TRUE(future.result().records.isEmpty());
    EXPECT_EQ(future.result().remainder, 7);
}
