/*
 * Checks LogExporter against real files under a temporary root. Each test writes tagged log text
 * into the log folder, runs an export and reads the parts back with Python's zipfile, a separate
 * implementation. That lets it judge which part holds each entry, the entry's bytes, permission
 * bits, UTF-8 flag and compression. The fixture keeps every written file's bytes by name in
 * m_written, so extracted data is compared byte for byte.
 */
#include "log_export/log_exporter.h"

#include "test_support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Sizes in bytes for the cases below; 10 * MiB equals LogExporter::partLimit, so 6 MiB + 4 MiB
// fills a part exactly.
constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * 1024;

// Log-like text of the given size; each file's lines carry its tag so that a byte
// in the wrong entry shows.
QByteArray logText(const QString &tag, qint64 size)
{
    QByteArray text;
    // Leaves room for the last line, which can run past size before the truncate below, since the
    // loop stops only once text.size() reaches size.
    text.reserve(size + 100);
    for (int line = 0; text.size() < size; ++line)
        text += QStringLiteral("[INFO] 2024-05-01 09:03:07.120: %1 line %2 value %3\n")
                    .arg(tag)
                    .arg(line)
                    .arg(line * 7919 % 10007)
                    .toUtf8();
    // Cuts the overshoot so the file is exactly size bytes, which the part-limit cases depend on;
    // a size of 0 gives empty text because the loop never runs.
    text.truncate(size);
    return text;
}

// One entry as read back from a part: part is the part's path exactly as passed to the script,
// mode the permission bits taken from the external attributes.
struct ArchiveEntry {
    QString part;
    QString name;
    int mode = 0;
    bool utf8 = false;
    QByteArray data;
};

// Lists and extracts the parts with Python's zipfile, an implementation of its own.
QList<ArchiveEntry> extractParts(const QStringList &parts)
{
    // The script prints one JSON array covering all parts in argument order, with each entry's
    // data hex-encoded so binary content survives the JSON round trip.
    const char *script = R"(
import json, sys, zipfile
out = []
for part in sys.argv[1:]:
    with zipfile.ZipFile(part) as z:
        for info in z.infolist():
            out.append({"part": part, "name": info.filename, "mode": (info.external_attr >> 16) & 0o777,
                        "utf8": bool(info.flag_bits & 0x800), "deflate": info.compress_type == zipfile.ZIP_DEFLATED,
                        "data": z.read(info).hex()})
print(json.dumps(out))
)";
    QProcess python;
    // The part paths follow the script as its arguments, so they reach sys.argv[1:] in
    // result.parts order.
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + parts);
    EXPECT_TRUE(python.waitForFinished(60000));
    // A failing script shows its stderr here; its empty output then parses to an empty list, so
    // the caller's count checks fail as well.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QList<ArchiveEntry> entries;
    const QJsonArray list = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    for (const auto &value : list) {
        const QJsonObject o = value.toObject();
        // Fails the test for any entry not compressed with deflate.
        EXPECT_TRUE(o[QStringLiteral("deflate")].toBool());
        entries.append({o[QStringLiteral("part")].toString(), o[QStringLiteral("name")].toString(),
                        o[QStringLiteral("mode")].toInt(), o[QStringLiteral("utf8")].toBool(),
                        QByteArray::fromHex(o[QStringLiteral("data")].toString().toLatin1())});
    }
    return entries;
}

class LogExporterTest : public ::testing::Test {
protected:
    // Also called again at the start of each table case, which resets paths and recreates both
    // folders under the same temporary root.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        paths = LogExportPaths::inFolder(m_root.path());
        QDir().mkpath(paths.logFolder);
        QDir().mkpath(paths.desktop);
    }

    // Writes the log and remembers its bytes under its name, the key that extracted entries are
    // compared against.
    QByteArray writeLog(const QString &name, qint64 size)
    {
        const QByteArray text = logText(name, size);
        QFile file(paths.logFolder + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        m_written[name] = text;
        return text;
    }

    void writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Lists folders as well as files, so a folder whose name looks like a part still shows up.
    QStringList desktopEntries() const
    {
        return QDir(paths.desktopFolder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    LogExportPaths paths;
    QHash<QString, QByteArray> m_written;

private:
    // Removed with its contents when the fixture ends, so each TEST_F starts from empty folders.
    QTemporaryDir m_root;
};

// Each case: the log files in name order with their sizes, and the files each part holds.
struct PartCase {
    const char *title;
    QList<QPair<QString, qint64>> files;
    // parts[i] names the files expected in part i + 1, in any order within that part.
    QList<QStringList> parts;
};

TEST_F(LogExporterTest, PartsStayWithinTheLimitAndHoldEveryByteOnce)
{
    // In the first case 4 + 4 = 8 MiB fits, but adding the third 4 MiB would make 12 MiB, over the
    // limit, so it opens part 2; 6 + 4 is exactly 10 MiB and stays in one part.
    const QList<PartCase> cases = {
        {"4+4+4 MiB: the third file would pass 10 MiB and opens part 2",
         {{"a_app_logs.txt", 4 * MiB}, {"b_app_logs.txt", 4 * MiB}, {"c_app_logs.txt", 4 * MiB}},
         {{"a_app_logs.txt", "b_app_logs.txt"}, {"c_app_logs.txt"}}},
        {"11 MiB + 1 KiB: the large file alone, then the small one",
         {{"a_app_logs.txt", 11 * MiB}, {"b_app_logs.txt", KiB}},
         {{"a_app_logs.txt"}, {"b_app_logs.txt"}}},
        {"1 KiB + 11 MiB: the small file, then the large one in a part of its own",
         {{"a_app_logs.txt", KiB}, {"b_app_logs.txt", 11 * MiB}},
         {{"a_app_logs.txt"}, {"b_app_logs.txt"}}},
        {"exactly 10 MiB fill one part",
         {{"a_app_logs.txt", 6 * MiB}, {"b_app_logs.txt", 4 * MiB}},
         {{"a_app_logs.txt", "b_app_logs.txt"}}},
        {"UTF-8 entry names",
         {{QStringLiteral("2024-05-01_09-03_app_logs_ä.txt"), 10}},
         {{QStringLiteral("2024-05-01_09-03_app_logs_ä.txt")}}},
    };
    for (const PartCase &c : cases) {
        SCOPED_TRACE(c.title);
        // The fixture ran SetUp only once for this test, so each case runs it itself; m_written is
        // cleared so only this case's files are known.
        SetUp();
        m_written.clear();
        for (const auto &[name, size] : c.files)
            writeLog(name, size);

        // Runs on this thread with no progress callback.
        const LogExportResult result = LogExporter::run(paths);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        ASSERT_EQ(result.parts.size(), c.parts.size());
        EXPECT_EQ(result.files, c.files.size());
        // Parts are numbered from 1 in order and land in the desktop folder.
        for (int i = 0; i < result.parts.size(); ++i)
            EXPECT_EQ(result.parts[i], paths.desktopFolder() + QStringLiteral("/log_part_%1.zip").arg(i + 1));

        const QList<ArchiveEntry> entries = extractParts(result.parts);
        QHash<QString, int> seen;
        for (const ArchiveEntry &entry : entries) {
            // entry.part is the same string that was passed to the script, so indexOf finds its
            // 0-based part number.
            const int part = result.parts.indexOf(entry.part);
            EXPECT_TRUE(c.parts[part].contains(entry.name)) << entry.name.toStdString() << " in part " << part + 1;
            EXPECT_EQ(entry.data, m_written.value(entry.name)) << entry.name.toStdString();
            EXPECT_EQ(entry.mode, 0644);
            EXPECT_TRUE(entry.utf8);
            ++seen[entry.name];
        }
        // Together with the per-name counts below, this proves every written file appears in
        // exactly one part, once.
        EXPECT_EQ(seen.size(), c.files.size());
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << it.key().toStdString();
        // Parts are packed beside the logs and removed once copied.
        EXPECT_FALSE(QFileInfo::exists(paths.packingFolder));

        // The logs are deleted because the next case reuses the same log folder and often the same
        // names.
        for (const auto &[name, size] : c.files)
            QFile::remove(paths.logFolder + QLatin1Char('/') + name);
    }
}

TEST_F(LogExporterTest, EmptyLogFolderGivesAnEmptyDesktopFolder)
{
    // Nothing was written to the log folder, so there is nothing to pack.
    const LogExportResult result = LogExporter::run(paths);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(result.parts.isEmpty());
    EXPECT_EQ(result.desktopFolder, paths.desktop + QStringLiteral("/QR_Kelvio_Logs"));
    // The desktop folder is made even when there are no parts.
    EXPECT_TRUE(QFileInfo(result.desktopFolder).isDir());
    EXPECT_TRUE(desktopEntries().isEmpty());
}

TEST_F(LogExporterTest, ReplacesOnlyItsOwnEarlierParts)
{
    writeLog(QStringLiteral("a_app_logs.txt"), 11 * MiB);
    writeLog(QStringLiteral("b_app_logs.txt"), KiB);
    ASSERT_TRUE(LogExporter::run(paths).ok);
    // 11 MiB and 1 KiB go into two parts, as in the table test.
    ASSERT_EQ(desktopEntries(), (QStringList{"log_part_1.zip", "log_part_2.zip"}));

    // The user keeps other things in the folder; an earlier export left more parts.
    const QString folder = paths.desktopFolder();
    writeFile(folder + QStringLiteral("/notes.txt"), "mine");
    // Of these, only log_part_7.zip is a part file; log_part_9.zip is a folder and the others fail
    // isPartFileName, so all of those must survive.
    writeFile(folder + QStringLiteral("/log_part_7.zip"), "old part");
    writeFile(folder + QStringLiteral("/log_part_x.zip"), "not a part");
    writeFile(folder + QStringLiteral("/log_part_1.zip.bak"), "not a part");
    QDir().mkpath(folder + QStringLiteral("/log_part_9.zip/inner"));
    writeFile(folder + QStringLiteral("/log_part_9.zip/inner/keep.txt"), "inside a folder");
    // Something that is not ours in the packing folder stays too.
    QDir().mkpath(paths.packingFolder);
    writeFile(paths.packingFolder + QStringLiteral("/foreign.bin"), "x");

    // With only the 1 KiB log left, the second run makes one part, so log_part_2.zip from the
    // first run and log_part_7.zip must be gone.
    QFile::remove(paths.logFolder + QStringLiteral("/a_app_logs.txt"));
    const LogExportResult second = LogExporter::run(paths);
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_EQ(second.parts.size(), 1);
    EXPECT_EQ(desktopEntries(),
              (QStringList{"log_part_1.zip", "log_part_1.zip.bak", "log_part_9.zip", "log_part_x.zip", "notes.txt"}));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/log_part_9.zip/inner/keep.txt")));
    EXPECT_EQ(extractParts(second.parts).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(paths.packingFolder + QStringLiteral("/foreign.bin")));
    // The packing folder still exists here, holding only foreign.bin; the exporter's own parts are
    // gone from it.
    EXPECT_EQ(QDir(paths.packingFolder).entryList(QDir::Files), QStringList{"foreign.bin"});
}

TEST_F(LogExporterTest, MakesAMissingDesktopAndRefusesWithoutADesktopOrLogFolder)
{
    writeLog(QStringLiteral("a_app_logs.txt"), KiB);
    // Kept so the later steps can build paths under the real test desktop and restore it at the
    // end.
    const QString desktop = paths.desktop;

    // A fresh account without its desktop folder yet: it is made.
    paths.desktop = desktop + QStringLiteral("/fresh/Schreibtisch");
    // This desktop lies two levels below an existing folder and does not exist yet.
    LogExportResult result = LogExporter::run(paths);
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(paths.desktopFolder() + QStringLiteral("/log_part_1.zip")));

    // One that cannot be made (a file stands in its way): refused, nothing packed.
    QFile blocker(desktop + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Cleared so the check below shows that the refused run left no packing folder behind.
    QDir(paths.packingFolder).removeRecursively();
    // A path under a regular file, which cannot be created as a folder.
    paths.desktop = blocker.fileName() + QStringLiteral("/Desktop");
    result = LogExporter::run(paths);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, QStringLiteral("The desktop folder %1 could not be created, so the log files could not be saved.")
                                .arg(paths.desktop));
    EXPECT_FALSE(QFileInfo::exists(paths.packingFolder));

    // An empty desktop is refused with its own message.
    paths.desktop.clear();
    result = LogExporter::run(paths);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, QStringLiteral("No desktop folder was found, so the log files could not be saved."));

    paths.desktop = desktop;
    // An empty log folder is refused, and the desktop folder stays empty, so nothing was packed or
    // copied.
    paths.logFolder.clear();
    result = LogExporter::run(paths);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, QStringLiteral("The log folder could not be found."));
    EXPECT_TRUE(desktopEntries().isEmpty());
}

TEST_F(LogExporterTest, FailureToCreateTheDesktopFolderIsReported)
{
    writeLog(QStringLiteral("a_app_logs.txt"), KiB);
    // A file at the folder's own path makes creating that folder fail although the desktop itself
    // exists.
    writeFile(paths.desktopFolder(), "a file where the folder should be");
    // Watched through log.contains below for the error message the run writes.
    RecordedLog log;
    const LogExportResult result = LogExporter::run(paths);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(paths.desktopFolder())) << result.error.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Error copying the log parts to the desktop folder: ") + result.error));
    // Even on this failure no packing folder remains.
    EXPECT_FALSE(QFileInfo::exists(paths.packingFolder));
}

TEST_F(LogExporterTest, OneExportAtATime)
{
    writeLog(QStringLiteral("a_app_logs.txt"), 3 * MiB);
    LogExportResult inner;
    bool asked = false;
    // The callback fires while the outer run holds the export, so the nested run is tried only
    // once and must be refused.
    const LogExportResult outer = LogExporter::run(paths, [&](qint64, qint64) {
        EXPECT_TRUE(LogExporter::isRunning());
        if (!asked) {
            asked = true;
            inner = LogExporter::run(paths);
        }
    });
    EXPECT_TRUE(outer.ok);
    EXPECT_FALSE(inner.ok);
    EXPECT_EQ(inner.error, QStringLiteral("A log export is already running."));
    // Released again once the outer run returns.
    EXPECT_FALSE(LogExporter::isRunning());
}

TEST_F(LogExporterTest, RunsOffTheCallingThreadAndReportsProgress)
{
    // 3 MiB + 5 and 2 MiB make 5 MiB + 5 bytes, the total that both progress and the result must
    // report.
    writeLog(QStringLiteral("a_app_logs.txt"), 3 * MiB + 5);
    writeLog(QStringLiteral("b_app_logs.txt"), 2 * MiB);
    // Atomics because the callback runs on the worker thread while this thread reads the values
    // after the task ends.
    std::atomic<bool> offThread{true};
    std::atomic<qint64> lastDone{0};
    std::atomic<qint64> lastTotal{0};
    QThread *caller = QThread::currentThread();
    const LogExportResult result =
        runTask(LogExporter::exportLogs(paths, [&, caller](qint64 done, qint64 total) {
            if (QThread::currentThread() == caller)
                offThread = false;
            // Progress must never go backwards.
            EXPECT_GE(done, lastDone.load());
            lastDone = done;
            lastTotal = total;
        }));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(offThread);
    EXPECT_EQ(lastDone.load(), 5 * MiB + 5);
    EXPECT_EQ(lastTotal.load(), 5 * MiB + 5);
    EXPECT_EQ(result.bytes, 5 * MiB + 5);
}

TEST(LogExporterNames, PartFileNames)
{
    EXPECT_EQ(LogExporter::partFileName(3), QStringLiteral("log_part_3.zip"));
    for (const char *name : {"log_part_1.zip", "log_part_12.zip"})
        EXPECT_TRUE(LogExporter::isPartFileName(QString::fromUtf8(name))) << name;
    // Rejected: no number, zero, a suffix or prefix, letters, another case of the extension, and a
    // path.
    for (const char *name : {"log_part_.zip", "log_part_0.zip", "log_part_1.zip.bak", "xlog_part_1.zip",
                             "log_part_a.zip", "log_part_1.ZIP", "log_part_1/../x.zip"})
        EXPECT_FALSE(LogExporter::isPartFileName(QString::fromUtf8(name))) << name;
}

} // namespace
