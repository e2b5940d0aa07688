#pragma once

#include <QDateTime>
#include <QDir>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// FIFO of finished log lines, written in order to "<yyyy-MM-dd_HH-mm>_app_logs.txt"
// in the log folder. (Writing and folder-size management are completed separately.)
class LogQueue {
public:
    LogQueue();
    ~LogQueue();

    // Queues one line with the current local time; never blocks the caller.
    void addLog(const QString &text);

    // The log folder, created when missing.
    static QCoro::Task<std::optional<QDir>> getLogDirectory();
    // Every file directly inside the folder.
    static QCoro::Task<QFileInfoList> getLogFiles(QDir directory);
};
