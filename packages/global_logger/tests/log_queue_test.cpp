/*
 * Tests LogQueue against real files in a temporary folder. Lines land in the file of their own
 * minute in queue order, lines still queued at destruction are written, and a failed append costs
 * only its own lines. Concurrent callers keep their own order, and the folder falls back when
 * LOCALAPPDATA is missing. Size trimming counts and deletes only top-level *_app_logs.txt files,
 * oldest-modified first, on every fiftieth call.
 */
#include "global_logger/log_queue.h"

#include "log_test_support.h"
#include "test_support/test_support.h"

#include <QDirIterator>
#include <QSet>

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// Top-level file names only, in name order, so expected lists can be compared directly.
QStringList fileNames(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

class LogQueueTest : public ::testing::Test {
protected:
    TemporaryLocalAppData appData;
};

TEST_F(LogQueueTest, LinesGoToTheFileOfTheirMinuteInOrder)
{
    QDir().mkpath(appData.logs());
    {
        // A pre-existing file for the first minute shows that writes append rather than replace.
        QFile existing(appData.logs() + QStringLiteral("/2024-05-01_12-00_app_logs.txt"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("earlier line\n");
    }
    LogQueue queue;
    queue.addLog(QStringLiteral("first"), localTime(2024, 5, 1, 12, 0, 30));
    queue.addLog(QStringLiteral("last of the minute ü°"), localTime(2024, 5, 1, 12, 0, 59, 999000));
    queue.addLog(QStringLiteral("next minute"), localTime(2024, 5, 1, 12, 1, 0, 0));
    // Queued after the 12:01 line but stamped 12:00, so the time, not the queue order, picks its
    // file; there it still follows the other 12:00 lines.
    queue.addLog(QStringLiteral("back in the first minute"), localTime(2024, 5, 1, 12, 0, 1));
    queue.flush();

    EXPECT_EQ(fileNames(appData.logs()),
              QStringList({QStringLiteral("2024-05-01_12-00_app_logs.txt"), QStringLiteral("2024-05-01_12-01_app_logs.txt")}));
    EXPECT_EQ(readAll(appData.logs() + QStringLiteral("/2024-05-01_12-00_app_logs.txt")),
              QStringLiteral("earlier line\nfirst\nlast of the minute ü°\nback in the first minute\n").toUtf8());
    EXPECT_EQ(readAll(appData.logs() + QStringLiteral("/2024-05-01_12-01_app_logs.txt")), QByteArray("next minute\n"));
}

TEST_F(LogQueueTest, LinesStillQueuedAtTheEndAreWritten)
{
    {
        // No flush here: the destructor alone must write all 1000 lines.
        LogQueue queue;
        for (int i = 0; i < 1000; ++i)
            queue.addLog(QStringLiteral("line %1").arg(i), localTime(2024, 5, 1, 23, 59, 59));
    }
    EXPECT_EQ(readAll(appData.logs() + QStringLiteral("/2024-05-01_23-59_app_logs.txt")).count('\n'), 1000);
}

TEST_F(LogQueueTest, AFailedAppendLosesOnlyItsOwnLines)
{
    // A folder where the file of 12:00 should go makes every append to it fail.
    ASSERT_TRUE(QDir().mkpath(appData.logs() + QStringLiteral("/2024-05-01_12-00_app_logs.txt")));
    LogQueue queue;
    // The folder standing in place of the 12:00 file makes this append fail; the 12:01 line in the
    // same batch must still be written.
    queue.addLog(QStringLiteral("cannot be written"), localTime(2024, 5, 1, 12, 0, 10));
    queue.addLog(QStringLiteral("next minute"), localTime(2024, 5, 1, 12, 1, 0));
    queue.flush();
    // After a failure the worker keeps going: a later batch still reaches the 12:01 file.
    queue.addLog(QStringLiteral("later"), localTime(2024, 5, 1, 12, 1, 30));
    queue.flush();
    EXPECT_EQ(readAll(appData.logs() + QStringLiteral("/2024-05-01_12-01_app_logs.txt")), QByteArray("next minute\nlater\n"));
}

TEST_F(LogQueueTest, LinesFromManyThreadsKeepEachThreadsOrder)
{
    constexpr int threads = 4;
    constexpr int perThread = 3000;
    const auto minute = localTime(2024, 5, 1, 8, 15, 0);
    LogQueue queue;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&queue, t, minute] {
            for (int i = 0; i < perThread; ++i)
                queue.addLog(QStringLiteral("%1 %2").arg(t).arg(i), minute);
        });
    }
    for (auto &w : workers)
        w.join();
    queue.flush();

    const QList<QByteArray> lines = readAll(appData.logs() + QStringLiteral("/2024-05-01_08-15_app_logs.txt")).split('\n');
    ASSERT_EQ(lines.size(), threads * perThread + 1);  // the last line feed leaves an empty tail
    EXPECT_TRUE(lines.last().isEmpty());
    std::map<int, int> next;
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const auto parts = lines[i].split(' ');
        ASSERT_EQ(parts.size(), 2) << lines[i].toStdString();
        const int thread = parts[0].toInt();
        // Threads interleave freely, but each thread's numbers must appear in rising order without
        // gaps.
        EXPECT_EQ(parts[1].toInt(), next[thread]++) << "thread " << thread;
    }
}

TEST_F(LogQueueTest, WithoutLocalAppDataTheApplicationDataFolderIsUsed)
{
    QTemporaryDir dataHome;
    const QByteArray previousDataHome = qgetenv("XDG_DATA_HOME");
    // On Unix-like systems Qt's generic data location follows XDG_DATA_HOME, so pointing it at a
    // temporary folder makes the fallback path predictable.
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    // An empty LOCALAPPDATA and an unset one must both fall back.
    for (const bool unset : {false, true}) {
        if (unset)
            qunsetenv("LOCALAPPDATA");
        else
            qputenv("LOCALAPPDATA", "");
        const auto dir = runTask(LogQueue::getLogDirectory());
        ASSERT_TRUE(dir.has_value());
        EXPECT_EQ(dir->absolutePath(), dataHome.path() + QStringLiteral("/Halvenit/Kelvio/logs"));
        LogQueue queue;
        queue.addLog(QStringLiteral("kept"), localTime(2024, 5, 1, 10, 0, 0));
        queue.flush();
        // Both rounds share the folder and the minute, so the second round appends a second line
        // to the same file.
        EXPECT_EQ(readAll(dir->filePath(QStringLiteral("2024-05-01_10-00_app_logs.txt"))),
                  unset ? QByteArray("kept\nkept\n") : QByteArray("kept\n"));
    }
    // Restores XDG_DATA_HOME so later tests see the environment as it was.
    if (previousDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previousDataHome);
}

TEST_F(LogQueueTest, DirectoryIsCreatedAndListsOnlyItsOwnFiles)
{
    // The folder does not exist yet; getLogDirectory must create it.
    ASSERT_FALSE(QDir(appData.logs()).exists());
    const auto dir = runTask(LogQueue::getLogDirectory());
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(dir->absolutePath(), QDir(appData.logs()).absolutePath());
    EXPECT_TRUE(QDir(appData.logs()).exists());

    ASSERT_TRUE(makeFile(dir->filePath(QStringLiteral("2024-05-01_10-00_app_logs.txt")), 10, QDateTime::currentDateTime()));
    ASSERT_TRUE(makeFile(dir->filePath(QStringLiteral("notes.txt")), 3, QDateTime::currentDateTime()));
    ASSERT_TRUE(dir->mkpath(QStringLiteral("old")));
    ASSERT_TRUE(makeFile(dir->filePath(QStringLiteral("old/2024-04-01_10-00_app_logs.txt")), 5, QDateTime::currentDateTime()));

    // getLogFiles lists every top-level file, including notes.txt, but neither the sub-folder nor
    // the file inside it.
    QStringList names;
    for (const QFileInfo &info : runTask(LogQueue::getLogFiles(*dir)))
        names << info.fileName();
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("2024-05-01_10-00_app_logs.txt"), QStringLiteral("notes.txt")}));
}

// Folder contents for the trimming cases: name, size, age in hours (older first to go).
struct FileSpec {
    const char *name;
    qint64 size;
    int ageHours;
};

// One trimming scenario: the files to create and the names expected to remain, in name order.
struct TrimCase {
    const char *label;
    std::vector<FileSpec> files;
    QStringList remaining;
};

void PrintTo(const TrimCase &c, std::ostream *os)
{
    *os << c.label;
}

class LogFolderTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(LogFolderTrim, OldestLogFilesGoUntilTheTargetIsReached)
{
    QTemporaryDir folder;
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto &f : GetParam().files) {
        ASSERT_TRUE(makeFile(folder.filePath(QLatin1String(f.name)), f.size, now.addSecs(-3600LL * f.ageHours)))
            << f.name;
    }
    // A 200 MiB log file four years old in a sub-folder would be deleted first if sub-folders
    // counted; it must neither count nor go.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("archive")));
    ASSERT_TRUE(makeFile(folder.filePath(QStringLiteral("archive/2020-01-01_00-00_app_logs.txt")), 200 * MiB,
                         now.addYears(-4)));

    LogQueue::manageLogDirectorySize(folder.path());

    // Worked cases: 40+30+20+10 MiB is exactly 100 MiB, not above the limit, so nothing goes. One
    // byte more deletes d, the oldest, leaving 90 MiB+1, then c, leaving 70 MiB+1, which is at or
    // below 80. 40+40+20 MiB+1 stops after c at exactly 80 MiB. 90 MiB of logs beside 330 MiB of
    // other files stays under the limit. 110 MiB of logs loses only b, leaving 60 MiB, and
    // readme.txt stays.
    EXPECT_EQ(fileNames(folder.path()), GetParam().remaining);
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("archive/2020-01-01_00-00_app_logs.txt"))));
}

// Names sort the other way round from their ages, so only the modification time decides.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, LogFolderTrim,
    ::testing::Values(
        TrimCase{"ExactlyTheLimitIsLeftAlone",
                 {{"a_app_logs.txt", 40 * MiB, 1},
                  {"b_app_logs.txt", 30 * MiB, 2},
                  {"c_app_logs.txt", 20 * MiB, 3},
                  {"d_app_logs.txt", 10 * MiB, 4}},
                 {"a_app_logs.txt", "b_app_logs.txt", "c_app_logs.txt", "d_app_logs.txt"}},
        TrimCase{"OneByteMoreTrimsOldestFirst",
                 {{"a_app_logs.txt", 40 * MiB + 1, 1},
                  {"b_app_logs.txt", 30 * MiB, 2},
                  {"c_app_logs.txt", 20 * MiB, 3},
                  {"d_app_logs.txt", 10 * MiB, 4}},
                 {"a_app_logs.txt", "b_app_logs.txt"}},
        TrimCase{"StopsWhenExactlyAtTheTarget",
                 {{"a_app_logs.txt", 40 * MiB, 1},
                  {"b_app_logs.txt", 40 * MiB, 2},
                  {"c_app_logs.txt", 20 * MiB + 1, 3}},
                 {"a_app_logs.txt", "b_app_logs.txt"}},
        TrimCase{"OtherFilesNeitherCountNorGo",
                 {{"a_app_logs.txt", 50 * MiB, 1},
                  {"b_app_logs.txt", 40 * MiB, 2},
                  {"measurements.csv", 300 * MiB, 100},
                  {"app_logs.txt.bak", 30 * MiB, 50}},
                 {"a_app_logs.txt", "app_logs.txt.bak", "b_app_logs.txt", "measurements.csv"}},
        TrimCase{"OtherFilesStayWhenLogsAreTrimmed",
                 {{"a_app_logs.txt", 60 * MiB, 1},
                  {"b_app_logs.txt", 50 * MiB, 2},
                  {"readme.txt", 10 * MiB, 100}},
                 {"a_app_logs.txt", "readme.txt"}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(LogFolderTrimLinks, LinksAreNeverFollowedNorDeleted)
{
    QTemporaryDir outside;
    QTemporaryDir folder;
    const QDateTime now = QDateTime::currentDateTime();
    const QString target = outside.filePath(QStringLiteral("precious.dat"));
    ASSERT_TRUE(makeFile(target, 150 * MiB, now.addYears(-1)));
    // A link named like a log file points at a 150 MiB file outside the folder; if it counted, the
    // total would pass the limit.
    ASSERT_TRUE(QFile::link(target, folder.filePath(QStringLiteral("x_app_logs.txt"))));
    ASSERT_TRUE(makeFile(folder.filePath(QStringLiteral("y_app_logs.txt")), 10 * MiB, now));

    // Links are skipped, so the total is 10 MiB and nothing is deleted; the link, its target and
    // the real log file all remain.
    LogQueue::manageLogDirectorySize(folder.path());

    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("x_app_logs.txt"))).isSymLink());
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("y_app_logs.txt"))));
}

TEST(LogFolderTrimFailure, IsLoggedAsErrorDeletingLogFiles)
{
    RecordedLog log;
    QTemporaryDir parent;
    // A folder that does not exist cannot be listed, so the call reports one error and returns.
    LogQueue::manageLogDirectorySize(parent.filePath(QStringLiteral("missing")));
    ASSERT_EQ(log.records().size(), 1);
    // The test expects GlobalLogger::error to arrive as a single Severe record whose message
    // carries the fixed prefix.
    EXPECT_EQ(log.records().first().level, LogLevel::Severe);
    EXPECT_TRUE(log.records().first().message.startsWith(QStringLiteral("Error deleting log files: ")))
        << log.records().first().message.toStdString();
}

TEST_F(LogQueueTest, EveryFiftiethCallStartsASizeCheck)
{
    const QDateTime now = QDateTime::currentDateTime();
    QDir().mkpath(appData.logs());
    const QString oldest = appData.logs() + QStringLiteral("/2024-01-01_00-00_app_logs.txt");
    const QString newer = appData.logs() + QStringLiteral("/2024-01-01_00-01_app_logs.txt");
    ASSERT_TRUE(makeFile(oldest, 30 * MiB, now.addDays(-2)));
    // 30 + 71 MiB is 101 MiB, above the 100 MiB limit. Deleting the older 30 MiB file leaves 71
    // MiB plus the new lines, at or below 80 MiB, so the newer file stays.
    ASSERT_TRUE(makeFile(newer, 71 * MiB, now.addDays(-1)));

    LogQueue queue;
    const auto minute = localTime(2024, 5, 1, 12, 0, 0);
    for (int i = 1; i <= 49; ++i)
        queue.addLog(QStringLiteral("line %1").arg(i), minute);
    queue.flush();
    // 49 calls stay below checkInterval, so no check has started and nothing is trimmed.
    EXPECT_EQ(queue.sizeChecksStarted(), 0u);
    EXPECT_TRUE(QFile::exists(oldest)) << "the 49th call must not trim";

    queue.addLog(QStringLiteral("line 50"), minute);
    // flush also waits for the check started by this call, so the deletion is visible at once.
    queue.flush();
    EXPECT_EQ(queue.sizeChecksStarted(), 1u);
    EXPECT_FALSE(QFile::exists(oldest)) << "the 50th call trims the folder";
    EXPECT_TRUE(QFile::exists(newer));

    // The count starts again: the 99th call checks nothing, the 100th does.
    ASSERT_TRUE(makeFile(oldest, 30 * MiB, now.addDays(-2)));
    // The counter was reset on the 50th call, so calls 51 to 99 are again 49 calls without a
    // check.
    for (int i = 51; i <= 99; ++i)
        queue.addLog(QStringLiteral("line %1").arg(i), minute);
    queue.flush();
    EXPECT_EQ(queue.sizeChecksStarted(), 1u);
    EXPECT_TRUE(QFile::exists(oldest));
    queue.addLog(QStringLiteral("line 100"), minute);
    queue.flush();
    EXPECT_EQ(queue.sizeChecksStarted(), 2u);
    EXPECT_FALSE(QFile::exists(oldest));

    // None of the lines was lost on the way.
    EXPECT_EQ(readAll(appData.logs() + QStringLiteral("/2024-05-01_12-00_app_logs.txt")).count('\n'), 100);
}

} // namespace
