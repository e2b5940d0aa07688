#include "global_logger/log_queue.h"

#include "global_logger/global_logger.h"
#include "global_logger/local_time.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <ctime>
#include <vector>

LogQueue::LogQueue() : m_worker([this] { run(); }) {}

LogQueue::~LogQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void LogQueue::addLog(const QString &text)
{
    addLog(text, std::chrono::system_clock::now());
}

void LogQueue::addLog(const QString &text, std::chrono::system_clock::time_point time)
{
    const QByteArray utf8 = text.toUtf8();
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        // The worker sleeps only on an empty queue, so only the first line after
        // that (or a size check) needs to wake it.
        wake = m_queue.entries.empty();
        m_queue.text += utf8;
        m_queue.text += '\n';
        m_queue.entries.push_back(_LogEntry{time, m_queue.text.size()});
        ++m_queued;
        if (++m_callsSinceCheck >= checkInterval) {
            m_callsSinceCheck = 0;
            ++m_checksRequested;
            wake = true;
        }
    }
    if (wake)
        m_wake.notify_one();
}

void LogQueue::flush()
{
    // The worker itself must never wait for its own progress.
    if (std::this_thread::get_id() == m_worker.get_id())
        return;
    std::unique_lock lock(m_mutex);
    const auto lines = m_queued;
    const auto checks = m_checksRequested;
    m_idle.wait(lock, [&] { return m_written >= lines && m_checksDone >= checks; });
}

std::uint64_t LogQueue::sizeChecksStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_checksRequested;
}

void LogQueue::run()
{
    // A burst of lines grows the two buffers; they keep their size while lines keep
    // coming (growing a fresh buffer page by page on the caller's thread, and
    // unmapping the old one here, would stall the caller) and are given back after
    // a second without lines.
    constexpr qsizetype keptCapacity = 1024 * 1024;
    constexpr auto gatherTime = std::chrono::milliseconds(1);
    for (;;) {
        std::uint64_t checks = 0;
        bool stopping = false;
        {
            std::unique_lock lock(m_mutex);
            const auto ready = [&] {
                return m_stop || !m_queue.entries.empty() || m_checksDone < m_checksRequested;
            };
            if (m_queue.text.capacity() > keptCapacity || m_writing.text.capacity() > keptCapacity) {
                if (!m_wake.wait_for(lock, std::chrono::seconds(1), ready)) {
                    m_queue = _LogBatch{};
                    m_writing = _LogBatch{};
                    continue;
                }
            } else {
                m_wake.wait(lock, ready);
            }
            if (!m_stop) {
                // Let lines gather for a moment: fewer appends, and far fewer hand-overs
                // of the lock that callers take.
                lock.unlock();
                std::this_thread::sleep_for(gatherTime);
                lock.lock();
            }
            if (m_stop && m_queue.entries.empty()) {
                // Size checks are skipped on shutdown: their error report would log
                // through the logger that is being torn down.
                m_checksDone = m_checksRequested;
                m_idle.notify_all();
                return;
            }
            std::swap(m_queue, m_writing);
            checks = m_checksRequested;
            stopping = m_stop;
        }
        const auto taken = m_writing.entries.size();
        if (taken > 0)
            writeBatch(m_writing);
        m_writing.text.resize(0);
        m_writing.entries.clear();
        // A check runs after the lines queued before it, never beside a write.
        if (checks > m_checksDone && !stopping) {
            if (const auto dir = logDirectory())
                manageLogDirectorySize(dir->absolutePath());
        }
        {
            std::lock_guard lock(m_mutex);
            m_written += taken;
            m_checksDone = checks;
        }
        m_idle.notify_all();
    }
}

void LogQueue::writeBatch(const _LogBatch &batch)
{
    const auto dir = logDirectory();
    if (!dir) {
        if (!m_writeFailureReported)
            qWarning("Log folder could not be created; log lines are lost");
        m_writeFailureReported = true;
        return;
    }
    // Consecutive lines of the same minute are appended with one open and close.
    auto append = [&](const QString &name, qsizetype from, qsizetype to) {
        QFile file(dir->filePath(name));
        const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Append)
                        && file.write(batch.text.constData() + from, to - from) == to - from && file.flush();
        if (!ok && !m_writeFailureReported)
            qWarning("Log file %s could not be written: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
        m_writeFailureReported = !ok;
    };
    QString name;
    std::optional<std::chrono::sys_seconds> minute;
    qsizetype groupStart = 0;
    qsizetype entryStart = 0;
    for (const auto &entry : batch.entries) {
        const auto entryMinute = std::chrono::floor<std::chrono::minutes>(entry.time);
        if (entryMinute != minute) {
            const QString entryName = logFileName(entry.time);
            if (entryName != name) {
                if (entryStart > groupStart)
                    append(name, groupStart, entryStart);
                name = entryName;
                groupStart = entryStart;
            }
            minute = entryMinute;
        }
        entryStart = entry.end;
    }
    if (entryStart > groupStart)
        append(name, groupStart, entryStart);
}

QString LogQueue::logFileName(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::seconds>(time));
    const std::tm local = localTimeOf(seconds);
    return QString::asprintf("%d-%02d-%02d_%02d-%02d_app_logs.txt", local.tm_year + 1900, local.tm_mon + 1,
                             local.tm_mday, local.tm_hour, local.tm_min);
}

std::optional<QDir> LogQueue::logDirectory()
{
    // LOCALAPPDATA is the Windows per-user folder; elsewhere the platform's
    // application-data location takes its place, so logs are never dropped for
    // want of the variable.
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return std::nullopt;
    QDir dir(base + QStringLiteral("/Halvenit/Kelvio/logs"));
    if (!dir.mkpath(QStringLiteral(".")))
        return std::nullopt;
    return dir;
}

QFileInfoList LogQueue::logFiles(const QDir &directory)
{
    return directory.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
}

QCoro::Task<std::optional<QDir>> LogQueue::getLogDirectory()
{
    co_return co_await QtConcurrent::run(&LogQueue::logDirectory);
}

QCoro::Task<QFileInfoList> LogQueue::getLogFiles(QDir directory)
{
    co_return co_await QtConcurrent::run(&LogQueue::logFiles, directory);
}

void LogQueue::manageLogDirectorySize(const QString &path)
{
    struct LogFile {
        QString path;
        qint64 size;
        QDateTime modified;
    };
    const QDir dir(path);
    if (!dir.exists() || !dir.isReadable()) {
        GlobalLogger::error(QStringLiteral("Error deleting log files: cannot list folder %1").arg(path));
        return;
    }
    // Only this logger's own files count and may go; symbolic links are left alone
    // so that nothing outside the folder is ever touched.
    std::vector<LogFile> files;
    qint64 total = 0;
    const auto entries = dir.entryInfoList({QStringLiteral("*_app_logs.txt")},
                                           QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &info : entries) {
        files.push_back({info.absoluteFilePath(), info.size(), info.lastModified()});
        total += info.size();
    }
    if (total <= maxFolderBytes)
        return;
    std::stable_sort(files.begin(), files.end(),
                     [](const LogFile &a, const LogFile &b) { return a.modified < b.modified; });
    for (const auto &file : files) {
        if (total <= trimTargetBytes)
            break;
        QFile f(file.path);
        if (!f.exists())
            continue;  // removed since the listing
        if (!f.remove()) {
            GlobalLogger::error(QStringLiteral("Error deleting log files: %1: %2").arg(file.path, f.errorString()));
            return;
        }
        total -= file.size;
    }
}
