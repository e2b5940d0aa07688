#pragma once

#include <QByteArray>
#include <QDir>
#include <QFileInfoList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// One queued line: the local time at which it was queued (names its file) and the
// end of its text in the batch's text buffer (the text starts where the previous
// entry's ends and includes the line feed).
struct _LogEntry {
    std::chrono::system_clock::time_point time;
    qsizetype end;
};

// Queued lines in order. The UTF-8 texts lie back to back in one buffer, so queuing
// a line allocates nothing in the steady state, and the writer thread never frees
// memory that callers allocated (the two would contend on the allocator's lock).
struct _LogBatch {
    QByteArray text;
    std::vector<_LogEntry> entries;
};

// FIFO of finished log lines, appended in order to "<yyyy-MM-dd_HH-mm>_app_logs.txt"
// in the log folder, one file per minute of local time.
//
// addLog only queues: one worker thread owned by the queue drains it, so no caller
// (and never the UI thread) waits for the disk. Every 50th addLog call also asks
// the worker to trim the folder: above 100 MiB of log files, the oldest-modified
// log files are deleted until 80 MiB or less remain. Only this logger's own files
// ("*_app_logs.txt") count and are deleted; anything else in the folder stays.
// Thread-safe: lines may be queued from any thread.
class LogQueue {
public:
    static constexpr int checkInterval = 50;
    static constexpr qint64 maxFolderBytes = 100LL * 1024 * 1024;  // 104,857,600
    static constexpr qint64 trimTargetBytes = 80LL * 1024 * 1024;  // 83,886,080

    LogQueue();
    // Writes what is still queued, then stops the worker.
    ~LogQueue();
    LogQueue(const LogQueue &) = delete;
    LogQueue &operator=(const LogQueue &) = delete;

    // Queues one line with the current time; returns at once.
    void addLog(const QString &text);
    // Queues one line with the given time (the time decides the file).
    void addLog(const QString &text, std::chrono::system_clock::time_point time);

    // Blocks until every line queued before the call is written and every size
    // check started before it has finished (tests, shutdown).
    void flush();

    // Number of size checks started so far.
    std::uint64_t sizeChecksStarted() const;

    // The log folder "<base>/Halvenit/Kelvio/logs", created with its parents when
    // missing. <base> is LOCALAPPDATA when set and not empty, else the platform's
    // application-data location. No result only when the folder cannot be created.
    static QCoro::Task<std::optional<QDir>> getLogDirectory();
    // Every file directly inside the folder (no sub-folders), in listing order.
    static QCoro::Task<QFileInfoList> getLogFiles(QDir directory);

    // Synchronous forms of the above, usable from any thread.
    static std::optional<QDir> logDirectory();
    static QFileInfoList logFiles(const QDir &directory);

    // "<year>-<MM>-<dd>_<HH>-<mm>_app_logs.txt" for the local time of `time`.
    static QString logFileName(std::chrono::system_clock::time_point time);

    // Deletes the oldest-modified log files of the folder while their total is above
    // maxFolderBytes, until it is at or below trimTargetBytes. A failure is logged as
    // "Error deleting log files: <error text>".
    static void manageLogDirectorySize(const QString &path);

private:
    void run();
    void writeBatch(const _LogBatch &batch);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // worker: work arrived or stop
    std::condition_variable m_idle;  // flush: progress made
    _LogBatch m_queue;    // filled by addLog
    _LogBatch m_writing;  // being written by the worker; swapped with m_queue
    int m_callsSinceCheck = 0;
    std::uint64_t m_queued = 0;          // lines ever queued
    std::uint64_t m_written = 0;         // lines ever taken and handled by the worker
    std::uint64_t m_checksRequested = 0;
    std::uint64_t m_checksDone = 0;
    bool m_stop = false;
    bool m_writeFailureReported = false;  // worker only
    std::thread m_worker;
};
