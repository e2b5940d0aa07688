/*
 * Checks the exact text of buildLine and logFileName for fixed local times, so the results do not
 * depend on the clock. Only one test uses the current time, and it compares the shape alone.
 */
#include "global_logger/global_logger.h"
#include "global_logger/log_queue.h"

#include "log_test_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

struct StampCase {
    int micros;
    const char *stamp;
};

// Lets GoogleTest show the expected stamp instead of raw bytes when a case fails.
void PrintTo(const StampCase &c, std::ostream *os)
{
    *os << c.stamp;
}

class LineStamp : public ::testing::TestWithParam<StampCase> {};

TEST_P(LineStamp, MicrosecondsOnlyWhenNotZero)
{
    const auto time = localTime(2024, 5, 1, 9, 3, 7, GetParam().micros);
    EXPECT_EQ(GlobalLogger::buildLine(LogLevel::Info, QStringLiteral("Connected"), time),
              QStringLiteral("[INFO] %1: Connected").arg(QLatin1String(GetParam().stamp)));
}

// Worked cases: 120000 µs keeps only .120 because its last three digits are zero, 120045 shows all
// six digits, 1 gives .000001, and 5000 gives .005 with its leading zeros.
INSTANTIATE_TEST_SUITE_P(Stamps, LineStamp,
                         ::testing::Values(StampCase{120000, "2024-05-01 09:03:07.120"},
                                           StampCase{120045, "2024-05-01 09:03:07.120045"},
                                           StampCase{0, "2024-05-01 09:03:07.000"},
                                           StampCase{1, "2024-05-01 09:03:07.000001"},
                                           StampCase{5000, "2024-05-01 09:03:07.005"},
                                           StampCase{999999, "2024-05-01 09:03:07.999999"}));

TEST(LineFormat, LevelNamesAndMessageAsGiven)
{
    const auto time = localTime(2023, 12, 31, 23, 59, 59, 999000);
    const struct {
        LogLevel level;
        const char *name;
    } cases[] = {{LogLevel::Fine, "FINE"},     {LogLevel::Info, "INFO"},   {LogLevel::Warning, "WARNING"},
                 {LogLevel::Severe, "SEVERE"}, {LogLevel::Finer, "FINER"}, {LogLevel::Shout, "SHOUT"}};
    for (const auto &c : cases) {
        // A comma and non-ASCII letters in the message come through unchanged.
        EXPECT_EQ(GlobalLogger::buildLine(c.level, QStringLiteral("Druck: 7,5 bar ü"), time),
                  QStringLiteral("[%1] 2023-12-31 23:59:59.999: Druck: 7,5 bar ü").arg(QLatin1String(c.name)));
    }
}

TEST(LineFormat, CurrentTimeHasTheSameShape)
{
    // With the current time the digits are unknown, so only the shape is compared.
    const QString line = GlobalLogger::buildLine(LogLevel::Warning, QStringLiteral("x"));
    const QRegularExpression shape(
        QStringLiteral(R"(^\[WARNING\] \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}(\d{3})?: x$)"));
    EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
}

TEST(LogFileName, NamedAfterTheLocalMinute)
{
    // 59.999 seconds still belongs to the 12:00 file; the next whole minute opens the 12:01 one.
    EXPECT_EQ(LogQueue::logFileName(localTime(2024, 5, 1, 12, 0, 59, 999000)),
              QStringLiteral("2024-05-01_12-00_app_logs.txt"));
    EXPECT_EQ(LogQueue::logFileName(localTime(2024, 5, 1, 12, 1, 0, 0)),
              QStringLiteral("2024-05-01_12-01_app_logs.txt"));
    EXPECT_EQ(LogQueue::logFileName(localTime(2025, 1, 2, 3, 4, 5, 6)), QStringLiteral("2025-01-02_03-04_app_logs.txt"));
}

} // namespace
