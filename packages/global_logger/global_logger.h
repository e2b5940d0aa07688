#pragma once

#include "global_logger/logger.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class LogQueue;

// Output switches built once at start-up. The only output is the log file.
struct LogTarget {
    bool file = true;
};

// The application-wide logger. Every record of every named logger that passes its
// threshold becomes one line in the per-minute log file (see LogQueue).
class GlobalLogger {
public:
    static GlobalLogger &instance();

    // Stores the target, sets the thresholds and subscribes the line builder.
    // Records emitted before init are not written.
    QCoro::Task<> init(LogTarget target = {});

    static void debug(const QString &message);
    static void info(const QString &message);
    static void warn(const QString &message);
    static void error(const QString &message, const QString &error = {}, const QString &stackTrace = {});

    LogQueue &queue();
    bool isInitialized() const;

    // "[LEVEL] yyyy-MM-dd HH:mm:ss.mmm[uuu]: message" in local time; the three
    // microsecond digits only when they are not all zero.
    static QString buildLine(LogLevel level, const QString &message);
    static QString buildLine(LogLevel level, const QString &message, std::chrono::system_clock::time_point time);

private:
    GlobalLogger();
    ~GlobalLogger();
    void handleRecord(const LogRecord &record);

    Logger &m_logger;
    std::unique_ptr<LogQueue> m_queue;
    std::optional<LogTarget> m_target;
    std::atomic<bool> m_initialized{false};
};
