#pragma once

#include <QCoro/QCoroTask>
#include <QFileInfoList>
#include <QString>
#include <QStringList>

#include <functional>

// The folders one export works with.
struct LogExportPaths {
    // The application's log folder; empty when it could not be determined.
    QString logFolder;
    // Where the parts are written first: "<log folder>/packed".
    QString packingFolder;
    // The user's desktop; empty when the platform has none.
    QString desktop;

    // "<desktop>/QR_Kelvio_Logs", the folder the user attaches the parts from.
    QString desktopFolder() const;

    // The folders of this process: the logger's folder and the platform's desktop.
    static LogExportPaths current();
    // "<root>/logs" (packing into "<root>/logs/packed") and the desktop "<root>/Desktop",
    // for tests and benchmarks; creates nothing.
    static LogExportPaths inFolder(const QString &root);
};

struct LogExportResult {
    bool ok = false;
    // The folder the parts were copied to.
    QString desktopFolder;
    // The copied parts, in order ("<desktop folder>/log_part_<n>.zip").
    QStringList parts;
    int files = 0;
    qint64 bytes = 0;
    // What went wrong, for the user; empty when ok.
    QString error;
};

// Packs every file of the log folder into "log_part_<n>.zip" archives (deflate,
// entry names in UTF-8, mode 0644) of at most `partLimit` bytes of file content and
// copies them into "<desktop>/QR_Kelvio_Logs".
//
// A part is closed before a file that would take it over the limit, so parts stay
// within the limit; a file larger than the limit goes into a part of its own.
// Earlier parts in the desktop and packing folders are replaced; only files named
// "log_part_<n>.zip" are ever deleted there, nothing else in those folders is
// touched. One export runs at a time in the process.
class LogExporter {
public:
    static constexpr qint64 partLimit = 10485760; // 10 MiB of file content per part
    static inline const QString desktopFolderName = QStringLiteral("QR_Kelvio_Logs");

    // Called from the worker thread with the file bytes packed so far and the total.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // Runs the export on a worker thread; the caller's thread is never blocked.
    static QCoro::Task<LogExportResult> exportLogs(LogExportPaths paths, Progress progress = {});
    // The same export on the calling thread (the worker's body).
    static LogExportResult run(const LogExportPaths &paths, const Progress &progress = {});

    // True while an export runs in this process.
    static bool isRunning();

    // "log_part_<n>.zip" with n a positive number.
    static bool isPartFileName(const QString &name);
    static QString partFileName(int number);
};
