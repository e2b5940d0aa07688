/*
 * Drives the process-wide GlobalLogger end to end. Each test initialises it, emits records through
 * its static operations and through named loggers, then flushes the queue and reads back every
 * per-minute file in the fixture's temporary log folder. The checks cover which thresholds init
 * sets, the level name and message of each line, that error text and stack are left out, and that
 * records from another thread arrive.
 */
#include "global_logger/global_logger.h"
#include "global_logger/log_queue.h"

#include "log_test_support.h"
#include "test_support/test_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Everything the application logger wrote into the temporary log folder, as lines.
QStringList writtenLines(const QString &folder)
{
    // Waits for the worker, so every line queued so far is on disk before the files are read.
    GlobalLogger::instance().queue().flush();
    QStringList lines;
    QDir dir(folder);
    // File names start with the minute stamp, so name order is time order and the lines come back
    // in the order they were written.
    for (const QString &name : dir.entryList({QStringLiteral("*_app_logs.txt")}, QDir::Files, QDir::Name))
        lines += QString::fromUtf8(readAll(dir.filePath(name))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines;
}

// The message part of the one line that carries `message`, checking the line's shape.
QStringList linesWith(const QStringList &lines, const QString &level, const QString &message)
{
    // Level and message are escaped, so brackets or dots in them match literally; the optional
    // group allows the three microsecond digits.
    const QRegularExpression shape(QStringLiteral(R"(^\[%1\] \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}(\d{3})?: %2$)")
                                       .arg(QRegularExpression::escape(level), QRegularExpression::escape(message)));
    QStringList found;
    for (const QString &line : lines)
        if (shape.match(line).hasMatch())
            found << line;
    return found;
}

class GlobalLoggerTest : public ::testing::Test {
protected:
    // Flushing here keeps the worker from writing after the test's appData member is destroyed.
    void TearDown() override { GlobalLogger::instance().queue().flush(); }
    TemporaryLocalAppData appData;
};

TEST_F(GlobalLoggerTest, ThresholdsOfInit)
{
    // Only meaningful while nothing has initialised the logger yet in this process.
    const bool freshProcess = !GlobalLogger::instance().isInitialized();
    // The logger is a process-wide singleton, so only a run in which nothing has initialised it
    // yet can show that records sent before init are lost.
    if (freshProcess) {
        GlobalLogger::info(QStringLiteral("before init"));
        Logger::get(QStringLiteral("Early")).warning(QStringLiteral("before init"));
    }
    runTask(GlobalLogger::instance().init(LogTarget{}));
    ASSERT_TRUE(GlobalLogger::instance().isInitialized());

    // After init the test expects Fine to pass for loggers without a threshold of their own and
    // Finer not to, and expects Finest to pass for the two loggers named below.
    GlobalLogger::debug(QStringLiteral("fine of GlobalLogger"));
    Logger::get(QStringLiteral("Unconfigured")).finer(QStringLiteral("finer of Unconfigured"));
    Logger::get(QStringLiteral("Unconfigured")).fine(QStringLiteral("fine of Unconfigured"));
    Logger::get(QStringLiteral("LibPellixLogger")).finest(QStringLiteral("finest of LibPellixLogger"));
    Logger::get(QStringLiteral("GlobalLogger")).finest(QStringLiteral("finest of GlobalLogger"));

    const QStringList lines = writtenLines(appData.logs());
    EXPECT_EQ(linesWith(lines, QStringLiteral("FINE"), QStringLiteral("fine of GlobalLogger")).size(), 1);
    EXPECT_EQ(linesWith(lines, QStringLiteral("FINE"), QStringLiteral("fine of Unconfigured")).size(), 1);
    EXPECT_EQ(linesWith(lines, QStringLiteral("FINEST"), QStringLiteral("finest of LibPellixLogger")).size(), 1);
    EXPECT_EQ(linesWith(lines, QStringLiteral("FINEST"), QStringLiteral("finest of GlobalLogger")).size(), 1);
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("finer of Unconfigured")));
    if (freshProcess) {
        EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("before init")));
    }
    // Four lines in all: neither the before-init records nor the Finer record may appear.
    EXPECT_EQ(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(GlobalLoggerTest, FourOperationsWriteTheirLevelAndOnlyTheMessage)
{
    runTask(GlobalLogger::instance().init(LogTarget{}));
    GlobalLogger::debug(QStringLiteral("debug text"));
    GlobalLogger::info(QStringLiteral("info text"));
    GlobalLogger::warn(QStringLiteral("warn text"));
    // The error text and stack trace travel with the record, but the written line must end with
    // the message alone.
    GlobalLogger::error(QStringLiteral("Connection failed"), QStringLiteral("SocketError: refused"),
                        QStringLiteral("#0 CommonModbus::connect"));

    const QStringList lines = writtenLines(appData.logs());
    ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(linesWith({lines[0]}, QStringLiteral("FINE"), QStringLiteral("debug text")).size(), 1);
    EXPECT_EQ(linesWith({lines[1]}, QStringLiteral("INFO"), QStringLiteral("info text")).size(), 1);
    EXPECT_EQ(linesWith({lines[2]}, QStringLiteral("WARNING"), QStringLiteral("warn text")).size(), 1);
    EXPECT_EQ(linesWith({lines[3]}, QStringLiteral("SEVERE"), QStringLiteral("Connection failed")).size(), 1)
        << lines[3].toStdString();
}

TEST_F(GlobalLoggerTest, RecordsFromOtherThreadsAreWritten)
{
    runTask(GlobalLogger::instance().init(LogTarget{}));
    std::thread worker([] {
        for (int i = 0; i < 100; ++i)
            Logger::get(QStringLiteral("Worker")).info(QStringLiteral("worker %1").arg(i));
    });
    // Joining first means all 100 lines are queued before the flush inside writtenLines; a single
    // thread keeps them in order.
    worker.join();
    const QStringList lines = writtenLines(appData.logs());
    ASSERT_EQ(lines.size(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(linesWith({lines[i]}, QStringLiteral("INFO"), QStringLiteral("worker %1").arg(i)).size(), 1);
}

} // namespace
