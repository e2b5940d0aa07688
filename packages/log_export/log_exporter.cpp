/*
 * Packs every log file, oldest name first, into numbered zip parts in a packing folder, then
 * copies the parts into a folder on the desktop and deletes them from the packing folder.
 * LogExporter::run does the whole job on the calling thread, and a process-wide flag turns away a
 * second export while one is running. exportLogs runs it on a QtConcurrent worker and awaits the
 * result. PartWriter opens a part only when a file needs one, starts a new part when the next file
 * would push the current part past partLimit, and reports progress as bytes copied out of the
 * total size at listing. Each step's failure becomes an ExportFailure whose text ends up in
 * result.error, and the packing folder is cleaned on failure as well as on success.
 */
#include "log_export/log_exporter.h"

#include "global_logger/global_logger.h"
#include "global_logger/log_queue.h"
#include "qr_platform/platform_folders.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace {

// Set by run through compare_exchange and cleared by its Release guard on every return, so it
// holds across threads while the worker runs.
std::atomic<bool> g_running{false};

// Ends an export step: the text is what the user is shown.
struct ExportFailure : std::runtime_error {
    // The text goes through toStdString and comes back through fromStdString, so text() returns
    // the message given here.
    explicit ExportFailure(const QString &text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// Each read takes at most 1 MiB, so progress is reported at least once per MiB copied and memory
// stays bounded for large logs.
constexpr qint64 chunkSize = 1024 * 1024;

// Deletes the "log_part_<n>.zip" files directly inside the folder; nothing else.
void removeParts(const QString &folder)
{
    const QDir dir(folder);
    // The glob matches broadly. isPartFileName then keeps only positive numbers without a leading
    // zero: log_part_3.zip is deleted, but log_part_03.zip and log_part_x.zip are left. Hidden and
    // system entries are listed too, so such parts are not missed.
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("log_part_*.zip")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (!LogExporter::isPartFileName(entry.fileName()))
            continue;
        QFile file(entry.filePath());
        // A stale part that cannot be removed ends the export. Otherwise it would sit beside the
        // new parts under the same naming.
        if (!file.remove())
            throw ExportFailure(QStringLiteral("The earlier log part %1 could not be deleted: %2")
                                    .arg(entry.filePath(), file.errorString()));
    }
}

void prepareFolder(const QString &folder)
{
    // The isDir check catches a path that exists but is not a folder. Only after that are earlier
    // parts cleared out of it.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw ExportFailure(QStringLiteral("The folder %1 could not be created.").arg(folder));
    removeParts(folder);
}

// Writes the parts into the packing folder and returns their paths in order.
class PartWriter {
public:
    // m_progress is a reference, so the caller's callback must outlive every add and finish call;
    // run keeps it alive for the whole packing.
    PartWriter(QString folder, const LogExporter::Progress &progress, qint64 total)
        : m_folder(std::move(folder)), m_progress(progress), m_total(total)
    {
    }

    void add(const QFileInfo &source)
    {
        // A file that cannot be opened is skipped only when it no longer exists; any other open
        // failure ends the export.
        QFile in(source.filePath());
        if (!in.open(QIODevice::ReadOnly)) {
            // The logger may trim the folder while we pack: a file gone since the
            // listing is left out, any other failure ends the export.
            if (!in.exists()) {
                GlobalLogger::info(QStringLiteral("Log file vanished before packing: ") + source.fileName());
                return;
            }
            throw ExportFailure(
                QStringLiteral("The log file %1 could not be read: %2").arg(source.filePath(), in.errorString()));
        }
        // The size at opening is what goes in; a file still being written may grow.
        const qint64 size = in.size();
        // A part is closed only if it already holds an entry and this file would take its
        // uncompressed sum past partLimit. So a single file larger than the limit gets a part of
        // its own instead of looping. Example: with a 10 MiB limit, parts holding 6 MiB plus a 5
        // MiB file close first, and the 5 MiB file opens part 2.
        if (m_zip && m_entries > 0 && m_sum + size > LogExporter::partLimit)
            closePart();
        // The part is opened lazily, so an empty log folder produces no archive at all.
        if (!m_zip)
            openPart();

        GlobalLogger::info(QStringLiteral("Start Archive"));
        QuaZipNewInfo info(source.fileName());
        info.dateTime = QDateTime::currentDateTime();
        // The declared size is the size at opening, matching the loop below, which never reads
        // more than that.
        info.uncompressedSize = static_cast<quint64>(size);
        info.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QuaZipFile out(m_zip.get());
        if (!out.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION))
            throw writeFailure();
        qint64 left = size;
        QByteArray buffer;
        // Reads stop after the opening size even if the file keeps growing. For example, a 2.5 MiB
        // file is read as 1 MiB, 1 MiB and 0.5 MiB, with progress reported after each chunk.
        while (left > 0) {
            buffer = in.read(std::min(left, chunkSize));
            if (buffer.isEmpty()) {
                // An empty read with no device error means the file got shorter. The entry keeps
                // what was written, and left keeps the unread rest.
                if (in.error() != QFileDevice::NoError)
                    throw ExportFailure(QStringLiteral("The log file %1 could not be read: %2")
                                            .arg(source.filePath(), in.errorString()));
                break; // shrank meanwhile
            }
            if (out.write(buffer) != buffer.size())
                throw writeFailure();
            left -= buffer.size();
            // m_done counts bytes actually written across all files. If files shrink or vanish,
            // the last progress value stays below the total.
            m_done += buffer.size();
            if (m_progress)
                m_progress(m_done, m_total);
        }
        out.close();
        // The entry's write errors are reported by QuaZip only at close, so the check comes after
        // out.close().
        if (out.getZipError() != ZIP_OK)
            throw writeFailure();
        // Only the bytes actually written count toward this part's uncompressed sum, which drives
        // the rollover check above.
        m_sum += size - left;
        ++m_entries;
        ++m_files;
    }

    QStringList finish()
    {
        // The last part is closed only if it has entries; the returned paths are in part-number
        // order.
        if (m_zip && m_entries > 0)
            closePart();
        return m_parts;
    }

    int files() const { return m_files; }
    qint64 bytes() const { return m_done; }

private:
    QString currentPath() const { return m_folder + QLatin1Char('/') + LogExporter::partFileName(m_number); }

    // Returned rather than thrown so each caller can write throw writeFailure(). The code is
    // QuaZip's last error, or 0 when no archive is open.
    ExportFailure writeFailure() const
    {
        return ExportFailure(QStringLiteral("The archive %1 could not be written (error %2).")
                                 .arg(currentPath())
                                 .arg(m_zip ? m_zip->getZipError() : 0));
    }

    void openPart()
    {
        // The number is raised before the path is built, so the first part is log_part_1.zip; a
        // part 0 would not match isPartFileName.
        ++m_number;
        m_zip = std::make_unique<QuaZip>(currentPath());
        m_zip->setUtf8Enabled(true);
        if (!m_zip->open(QuaZip::mdCreate))
            throw writeFailure();
        // Per-part counters restart with each new archive; m_done and m_files keep counting across
        // parts.
        m_entries = 0;
        m_sum = 0;
    }

    void closePart()
    {
        // A part's path is recorded only after it closed without a zip error. Resetting m_zip
        // makes the next add open a new part.
        m_zip->close();
        if (m_zip->getZipError() != ZIP_OK)
            throw writeFailure();
        m_parts.append(currentPath());
        m_zip.reset();
    }

    QString m_folder;
    const LogExporter::Progress &m_progress;
    qint64 m_total;
    std::unique_ptr<QuaZip> m_zip;
    // Number of the part currently open or last closed, starting from 0 so openPart yields 1.
    int m_number = 0;
    int m_entries = 0;
    // Uncompressed bytes in the open part, compared with partLimit.
    qint64 m_sum = 0;
    qint64 m_done = 0;
    int m_files = 0;
    QStringList m_parts;
};

// Removes the packed parts and the packing folder, when it is empty then.
void cleanPackingFolder(const QString &folder)
{
    // Cleanup failures are only warned about, because the export's outcome is already settled.
    // rmdir does nothing while other files remain in the folder.
    if (!QFileInfo(folder).isDir())
        return;
    try {
        removeParts(folder);
    } catch (const ExportFailure &failure) {
        GlobalLogger::warn(failure.text());
    }
    QDir().rmdir(folder);
}

} // namespace

QString LogExportPaths::desktopFolder() const
{
    // Empty when no desktop is known; run rejects that case before this is used.
    return desktop.isEmpty() ? QString() : desktop + QLatin1Char('/') + LogExporter::desktopFolderName;
}

LogExportPaths LogExportPaths::current()
{
    LogExportPaths paths;
    // Without a log directory, logFolder stays empty, and run reports that the log folder could
    // not be found.
    if (const auto dir = LogQueue::logDirectory()) {
        paths.logFolder = dir->absolutePath();
        paths.packingFolder = paths.logFolder + QStringLiteral("/packed");
    }
    paths.desktop = PlatformFolders::instance().desktop();
    return paths;
}

// Puts the logs, the packing folder and the desktop under one root, the same layout current() uses
// below the log directory.
LogExportPaths LogExportPaths::inFolder(const QString &root)
{
    LogExportPaths paths;
    paths.logFolder = root + QStringLiteral("/logs");
    paths.packingFolder = paths.logFolder + QStringLiteral("/packed");
    paths.desktop = root + QStringLiteral("/Desktop");
    return paths;
}

bool LogExporter::isRunning()
{
    return g_running.load();
}

bool LogExporter::isPartFileName(const QString &name)
{
    // Built once on first use; function-local static initialisation is thread-safe, which matters
    // because run is called on worker threads.
    static const QRegularExpression pattern(QStringLiteral("^log_part_[1-9][0-9]*\\.zip$"));
    return pattern.match(name).hasMatch();
}

QString LogExporter::partFileName(int number)
{
    return QStringLiteral("log_part_%1.zip").arg(number);
}

LogExportResult LogExporter::run(const LogExportPaths &paths, const Progress &progress)
{
    LogExportResult result;
    bool expected = false;
    // Only one caller can flip the flag from false to true. Every other caller gets the error
    // result without touching any file.
    if (!g_running.compare_exchange_strong(expected, true)) {
        result.error = QStringLiteral("A log export is already running.");
        return result;
    }
    // The destructor clears the flag on every return below, including the early ones and any
    // exception leaving run.
    struct Release {
        ~Release() { g_running = false; }
    } release;

    if (paths.logFolder.isEmpty() || !QFileInfo(paths.logFolder).isDir()) {
        result.error = QStringLiteral("The log folder could not be found.");
        GlobalLogger::error(QStringLiteral("Error sending log files to email: ") + result.error);
        return result;
    }
    // The desktop folder the desktop names (XDG_DESKTOP_DIR, else ~/Desktop) is where the
    // user finds the parts; a fresh account may not have it yet, so it is made.
    if (paths.desktop.isEmpty()) {
        result.error = QStringLiteral("No desktop folder was found, so the log files could not be saved.");
        GlobalLogger::error(QStringLiteral("Error sending log files to email: ") + result.error);
        return result;
    }
    // A desktop folder that exists is used as is; a missing one is created, and only a failure to
    // create it ends the export.
    if (!QFileInfo(paths.desktop).isDir() && !QDir().mkpath(paths.desktop)) {
        result.error = QStringLiteral("The desktop folder %1 could not be created, so the log files could not be saved.")
                           .arg(QDir::toNativeSeparators(paths.desktop));
        GlobalLogger::error(QStringLiteral("Error sending log files to email: ") + result.error);
        return result;
    }

    try {
        // Clears parts left by an earlier, interrupted export, so the writer can create
        // log_part_1.zip afresh.
        prepareFolder(paths.packingFolder);
    } catch (const ExportFailure &failure) {
        result.error = failure.text();
        GlobalLogger::warn(QStringLiteral("Could not prepare the packing folder %1: %2")
                               .arg(paths.packingFolder, failure.text()));
        return result;
    }

    QStringList parts;
    try {
        // By name: the log files' names start with their minute, so the oldest
        // lines come first.
        QFileInfoList files = LogQueue::logFiles(QDir(paths.logFolder));
        std::sort(files.begin(), files.end(),
                  [](const QFileInfo &a, const QFileInfo &b) { return a.fileName() < b.fileName(); });
        // The total comes from the sizes at listing, the denominator of every progress report;
        // files that grow later are not counted.
        qint64 total = 0;
        for (const QFileInfo &file : files)
            total += file.size();
        PartWriter writer(paths.packingFolder, progress, total);
        for (const QFileInfo &file : files)
            writer.add(file);
        parts = writer.finish();
        result.files = writer.files();
        result.bytes = writer.bytes();
        GlobalLogger::info(QStringLiteral("End Archive"));
    } catch (const ExportFailure &failure) {
        result.error = failure.text();
        GlobalLogger::error(QStringLiteral("Error sending log files to email: ") + failure.text());
        // Failed packing removes whatever parts were already written, so none are left for a later
        // export to trip over.
        cleanPackingFolder(paths.packingFolder);
        return result;
    }

    const QString target = paths.desktopFolder();
    try {
        // Earlier parts in the desktop folder are removed first. Otherwise an older, longer export
        // would leave extra parts beside the new ones, and QFile::copy would refuse to overwrite a
        // file of the same name.
        prepareFolder(target);
        for (const QString &part : parts) {
            const QString copy = target + QLatin1Char('/') + QFileInfo(part).fileName();
            QFile source(part);
            if (!source.copy(copy))
                throw ExportFailure(
                    QStringLiteral("The log part %1 could not be copied: %2").arg(copy, source.errorString()));
            // Only copies that succeeded are listed. If a later copy fails, the earlier ones stay
            // in the desktop folder; only the packing folder is cleaned.
            result.parts.append(copy);
        }
    } catch (const ExportFailure &failure) {
        result.error = failure.text();
        GlobalLogger::error(QStringLiteral("Error copying the log parts to the desktop folder: ") + failure.text());
        cleanPackingFolder(paths.packingFolder);
        return result;
    }
    // On success the packed copies are no longer needed, since the desktop folder holds the parts
    // handed to the user.
    cleanPackingFolder(paths.packingFolder);
    result.ok = true;
    result.desktopFolder = target;
    return result;
}

namespace {

// The worker's start, outside the coroutine: the arguments are copied into the
// job here (moving a coroutine's parameters into a lambda capture made GCC 12
// destroy them twice).
QFuture<LogExportResult> startExport(const LogExportPaths &paths, const LogExporter::Progress &progress)
{
    // The lambda holds its own copies of paths and progress, so the progress callback that
    // PartWriter references stays alive for the whole run on the worker thread.
    return QtConcurrent::run([paths, progress] { return LogExporter::run(paths, progress); });
}

} // namespace

// Taking paths and progress by value keeps them in the coroutine frame until the awaited future
// finishes.
QCoro::Task<LogExportResult> LogExporter::exportLogs(LogExportPaths paths, Progress progress)
{
    // The future is made in a statement of its own: GCC 12 destroys temporaries of
    // a co_await expression twice when they live across the suspension.
    QFuture<LogExportResult> future = startExport(paths, progress);
    co_return co_await future;
}
