/*
 * Tests for the conversions between Unix seconds and QDateTime: known instants in both directions,
 * truncation of milliseconds, invalid input and the allowed range of ToTime.
 */
#include "qr_utils/time_utils.h"

#include "qr_utils/errors.h"

#include <gtest/gtest.h>


TEST(TimeUtils, ToTimeGivesLocalTimeOfTheInstant)
{
    struct Case {
        qint64 seconds;
        QDateTime utc;
    };
    const Case cases[] = {
        {0, QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC)},
        {90061, QDateTime(QDate(1970, 1, 2), QTime(1, 1, 1), Qt::UTC)},
        {1700000000, QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC)},
        {-86400, QDateTime(QDate(1969, 12, 31), QTime(0, 0), Qt::UTC)},
    };
    for (const Case &c : cases) {
        const QDateTime t = ToTime(c.seconds);
        EXPECT_EQ(t.timeSpec(), Qt::LocalTime) << c.seconds;
        EXPECT_EQ(t.toUTC(), c.utc) << c.seconds;
        // Round trip from both sides: the local result of ToTime and the UTC value must give back
        // the same seconds, because toUnixTime counts from the instant, not the zone.
        EXPECT_EQ(toUnixTime(t), c.seconds);
        EXPECT_EQ(toUnixTime(c.utc), c.seconds);
    }
}

TEST(TimeUtils, ToUnixTimeTruncatesMilliseconds)
{
    EXPECT_EQ(toUnixTime(QDateTime::fromMSecsSinceEpoch(1999, Qt::UTC)), 1);
    // truncated toward zero, as the division of the milliseconds
    EXPECT_EQ(toUnixTime(QDateTime::fromMSecsSinceEpoch(-1999, Qt::UTC)), -1);
    EXPECT_THROW(toUnixTime(QDateTime()), Exception);
}

TEST(TimeUtils, ToTimeRange)
{
    // Equal to maxSeconds in time_utils.cpp; one past it on either side and the qint64 extremes
    // must throw before any multiplication by 1000.
    const qint64 limit = 8640000000000LL; // 8.64e15 ms in seconds
    EXPECT_NO_THROW(ToTime(limit));
    EXPECT_NO_THROW(ToTime(-limit));
    EXPECT_EQ(toUnixTime(ToTime(limit)), limit);
    for (qint64 bad : {limit + 1, -limit - 1, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()})
        EXPECT_THROW(ToTime(bad), Exception) << bad;
}
