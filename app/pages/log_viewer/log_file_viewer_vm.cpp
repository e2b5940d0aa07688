/*
 * Holds the log file list, its name and day filters and the selection, and does the file work
 * behind the viewer. load fetches the folder and its files, then refilter derives the filtered,
 * newest-first list and emits listChanged. Each selection change emits selectionChanged. Deletion
 * skips the file currently being written and reloads afterwards, and a file is read on a worker
 * thread. Signals are not emitted once the view model is disposed.
 */
#include "pages/log_viewer/log_file_viewer_vm.h"

#include "global_logger/global_logger.h"
#include "global_logger/log_queue.h"
#include "qr_platform/desktop_opener.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

struct ReadResult {
    std::optional<QString> text;
    QString error;
};

// Reads the whole file as UTF-8; on an open or read failure the text is empty and the error names
// the path.
ReadResult readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("%1: %2").arg(path, file.errorString())};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, QStringLiteral("%1: %2").arg(path, file.errorString())};
    return {QString::fromUtf8(bytes), {}};
}

QFuture<ReadResult> startRead(const QString &path)
{
    // Runs readWhole on the global thread pool, so a large file does not block the GUI thread.
    return QtConcurrent::run(readWhole, path);
}

} // namespace

// m_now defaults to the system clock; deletableFiles uses it to name the file being written.
LogFileViewerVm::LogFileViewerVm(DesktopOpener &opener, QObject *parent)
    : PageViewModel(parent), m_opener(opener), m_now([] { return std::chrono::system_clock::now(); })
{
}

void LogFileViewerVm::report(const QString &message)
{
    fail(QStringLiteral("Log Files"), message);
}

void LogFileViewerVm::setLoading(bool loading)
{
    // Emits only on an actual change.
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (!isDisposed())
        emit loadingChanged(loading);
}

QCoro::Task<> LogFileViewerVm::load()
{
    QPointer<LogFileViewerVm> self(this);
    setLoading(true);
    std::optional<QString> folder;
    // With a folder override the log queue is not asked for a directory.
    if (m_folderOverride) {
        folder = *m_folderOverride;
    } else {
        const std::optional<QDir> dir = co_await LogQueue::getLogDirectory();
        // Each await can outlive the view model, so self is checked before any member is touched.
        if (!self)
            co_return;
        if (dir)
            folder = dir->absolutePath();
    }
    QFileInfoList files;
    if (folder && QFileInfo(*folder).isDir()) {
        QCoro::Task<QFileInfoList> listing = LogQueue::getLogFiles(QDir(*folder));
        files = co_await std::move(listing);
        if (!self)
            co_return;
    } else if (folder) {
        // A path that is not a directory leaves the list empty and is logged; no folder at all
        // leaves it empty without a log entry.
        GlobalLogger::error(QStringLiteral("Exception getting log files: the folder %1 does not exist").arg(*folder));
    }
    m_folder = folder;
    m_files = files;
    // Loading ends before refilter, so listChanged listeners already see isLoading() false.
    setLoading(false);
    refilter();
}

QFileInfoList LogFileViewerVm::filter(const QFileInfoList &files, const QString &name, std::optional<QDate> day)
{
    // Case-insensitive substring match; an empty name matches every file.
    const QString needle = name.toLower();
    QFileInfoList kept;
    for (const QFileInfo &file : files) {
        if (!file.fileName().toLower().contains(needle))
            continue;
        // The day is compared with the local date of the last modification.
        if (day && file.lastModified().toLocalTime().date() != *day)
            continue;
        kept.append(file);
    }
    // Newest first; files with equal times keep the order of the input list.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() > b.lastModified(); });
    return kept;
}

void LogFileViewerVm::refilter()
{
    m_filtered = filter(m_files, m_nameFilter, m_dayFilter);
    if (!isDisposed())
        emit listChanged();
}

void LogFileViewerVm::setNameFilter(const QString &text)
{
    // Unchanged text neither refilters nor emits.
    if (m_nameFilter == text)
        return;
    m_nameFilter = text;
    refilter();
}

void LogFileViewerVm::setDayFilter(std::optional<QDate> day)
{
    if (m_dayFilter == day)
        return;
    m_dayFilter = day;
    refilter();
}

void LogFileViewerVm::clearFilters()
{
    if (m_nameFilter.isEmpty() && !m_dayFilter)
        return;
    m_nameFilter.clear();
    m_dayFilter.reset();
    refilter();
}

QString LogFileViewerVm::dayFilterText() const
{
    if (!m_dayFilter)
        return QStringLiteral("Pick Date");
    // No zero padding: 5 January 2025 shows as 2025-1-5.
    return QStringLiteral("%1-%2-%3").arg(m_dayFilter->year()).arg(m_dayFilter->month()).arg(m_dayFilter->day());
}

void LogFileViewerVm::setSelected(const QString &path, bool selected)
{
    // Already in the requested state: no change and no signal.
    if (selected == m_selection.contains(path))
        return;
    if (selected)
        m_selection.insert(path);
    else
        m_selection.remove(path);
    if (!isDisposed())
        emit selectionChanged();
}

bool LogFileViewerVm::allSelected() const
{
    // Compares counts only; with no files and nothing selected it is true.
    return m_selection.size() == m_filtered.size();
}

void LogFileViewerVm::toggleSelectAll()
{
    const bool clear = allSelected();
    m_selection.clear();
    // Selecting all replaces the selection with exactly the filtered files, dropping any selected
    // file the filter hides.
    if (!clear) {
        for (const QFileInfo &file : m_filtered)
            m_selection.insert(file.absoluteFilePath());
    }
    if (!isDisposed())
        emit selectionChanged();
}

QFileInfoList LogFileViewerVm::deletableFiles(QString *kept) const
{
    // The log file name for the current time marks the file still being written.
    const QString current = LogQueue::logFileName(m_now());
    QFileInfoList files;
    // Only selected files that the filter shows are considered.
    for (const QFileInfo &file : m_filtered) {
        if (!m_selection.contains(file.absoluteFilePath()))
            continue;
        if (file.fileName() == current) {
            if (kept)
                *kept = file.fileName();
            continue;
        }
        files.append(file);
    }
    return files;
}

QCoro::Task<LogFileViewerVm::DeleteResult> LogFileViewerVm::deleteFiles()
{
    QPointer<LogFileViewerVm> self(this);
    DeleteResult result;
    // Stops at the first file that cannot be removed; files already removed stay deleted and leave
    // the selection.
    for (const QFileInfo &file : deletableFiles()) {
        QFile target(file.absoluteFilePath());
        if (!target.remove()) {
            result.error = QStringLiteral("%1: %2").arg(file.fileName(), target.errorString());
            GlobalLogger::error(QStringLiteral("Exception deleting log files: ") + result.error);
            break;
        }
        m_selection.remove(file.absoluteFilePath());
        ++result.deleted;
    }
    // The list is reloaded whether or not every removal succeeded.
    co_await load();
    if (!self)
        co_return result;
    // Files gone from the folder leave the selection; the rest stays selected.
    QSet<QString> present;
    for (const QFileInfo &file : m_files)
        present.insert(file.absoluteFilePath());
    m_selection.intersect(present);
    if (!isDisposed())
        emit selectionChanged();
    if (!result.error.isEmpty())
        report(QStringLiteral("The log file %1 could not be deleted.").arg(result.error));
    co_return result;
}

bool LogFileViewerVm::shareSelected()
{
    if (m_selection.isEmpty())
        return false;
    // No share sheet here: the selected files' folder is shown in the file manager,
    // from where they can be attached or copied.
    const QString folder = QFileInfo(*m_selection.constBegin()).absolutePath();
    if (m_opener.openFolder(folder)) {
        GlobalLogger::info(QStringLiteral("Files shared successfully!"));
        return true;
    }
    GlobalLogger::info(QStringLiteral("Failed to share files: unavailable"));
    report(QStringLiteral("The folder %1 could not be opened.").arg(folder));
    return false;
}

QCoro::Task<std::optional<QString>> LogFileViewerVm::readFile(QString path)
{
    QPointer<LogFileViewerVm> self(this);
    QFuture<ReadResult> reading = startRead(path);
    const ReadResult read = co_await reading;
    // The error is logged and reported only while the view model still exists; the empty text is
    // returned either way.
    if (!read.text && self) {
        GlobalLogger::error(QStringLiteral("Exception opening log file: ") + read.error);
        report(QStringLiteral("The log file could not be opened: %1").arg(read.error));
    }
    co_return read.text;
}
