#pragma once

#include "global_logger/log_level.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// A record as it leaves a named logger. Error object and stack travel with the
// record but are never written to the log file.
struct LogRecord {
    LogLevel level;
    QString loggerName;
    QString message;
    QString error;
    QString stackTrace;
};

// A named logger of the application's logging framework. Loggers are created on
// first use and live for the whole process. A logger without a threshold of its
// own uses the root threshold. Thread-safe: records may come from any thread.
class Logger {
public:
    static Logger &get(const QString &name);
    static Logger &root();

    const QString &name() const { return m_name; }

    // Threshold of this logger; std::nullopt means "use the root's".
    void setLevel(std::optional<LogLevel> level);
    std::optional<LogLevel> level() const;
    LogLevel effectiveLevel() const;
    bool isLoggable(LogLevel level) const;

    void log(LogLevel level, const QString &message, const QString &error = {}, const QString &stackTrace = {});
    void finest(const QString &m) { log(LogLevel::Finest, m); }
    void finer(const QString &m) { log(LogLevel::Finer, m); }
    void fine(const QString &m) { log(LogLevel::Fine, m); }
    void info(const QString &m) { log(LogLevel::Info, m); }
    void warning(const QString &m) { log(LogLevel::Warning, m); }
    void severe(const QString &m, const QString &error = {}, const QString &stackTrace = {})
    {
        log(LogLevel::Severe, m, error, stackTrace);
    }

    // The one listener for the records of all loggers (empty: records are dropped).
    using Listener = std::function<void(const LogRecord &)>;
    static void setRootListener(Listener listener);

private:
    explicit Logger(QString name);
    QString m_name;
};
