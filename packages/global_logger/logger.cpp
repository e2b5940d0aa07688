/*
 * A process-wide registry holds every named logger, the per-name thresholds, the root threshold
 * and the single listener, all behind one mutex. Logger::get creates a logger on first request,
 * setLevel and level edit the thresholds, and log checks the threshold before handing a LogRecord
 * to the listener. The root logger is the one with the empty name; its threshold lives only in
 * rootLevel, never in the per-name map.
 */
#include "global_logger/logger.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

struct Registry {
    std::mutex mutex;
    // Each logger sits behind a unique_ptr and entries are never erased, so references returned by
    // get stay valid while the map grows.
    std::map<QString, std::unique_ptr<Logger>> loggers;
    std::map<QString, LogLevel> levels;
    // Until something changes it, Info (800) drops Fine and finer records of every logger without
    // a threshold of its own.
    LogLevel rootLevel = LogLevel::Info;
    Logger::Listener listener;
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

// A value outside the enumerators, such as a cast 850, falls through to its number, "850".
QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::All: return QStringLiteral("ALL");
    case LogLevel::Finest: return QStringLiteral("FINEST");
    case LogLevel::Finer: return QStringLiteral("FINER");
    case LogLevel::Fine: return QStringLiteral("FINE");
    case LogLevel::Config: return QStringLiteral("CONFIG");
    case LogLevel::Info: return QStringLiteral("INFO");
    case LogLevel::Warning: return QStringLiteral("WARNING");
    case LogLevel::Severe: return QStringLiteral("SEVERE");
    case LogLevel::Shout: return QStringLiteral("SHOUT");
    case LogLevel::Off: return QStringLiteral("OFF");
    }
    return QString::number(static_cast<int>(level));
}

Logger::Logger(QString name) : m_name(std::move(name)) {}

Logger &Logger::get(const QString &name)
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    auto &slot = r.loggers[name];
    if (!slot)
        slot.reset(new Logger(name));
    return *slot;
}

Logger &Logger::root()
{
    return get(QString());
}

void Logger::setLevel(std::optional<LogLevel> level)
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    // The root always keeps a threshold: clearing it with std::nullopt does nothing.
    if (m_name.isEmpty()) {
        if (level)
            r.rootLevel = *level;
        return;
    }
    if (level)
        r.levels[m_name] = *level;
    else
        r.levels.erase(m_name);
}

std::optional<LogLevel> Logger::level() const
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    if (m_name.isEmpty())
        return r.rootLevel;
    auto it = r.levels.find(m_name);
    if (it == r.levels.end())
        return std::nullopt;
    return it->second;
}

LogLevel Logger::effectiveLevel() const
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.levels.find(m_name);
    return it == r.levels.end() ? r.rootLevel : it->second;
}

bool Logger::isLoggable(LogLevel level) const
{
    return static_cast<int>(level) >= static_cast<int>(effectiveLevel());
}

// Copying the listener lets setRootListener replace it during a call, and lets the listener log
// again without blocking on the non-recursive mutex.
void Logger::log(LogLevel level, const QString &message, const QString &error, const QString &stackTrace)
{
    // Threshold and listener are read under one lock; the listener runs outside it.
    Listener listener;
    {
        auto &r = registry();
        std::lock_guard lock(r.mutex);
        const auto it = r.levels.find(m_name);
        const LogLevel threshold = it == r.levels.end() ? r.rootLevel : it->second;
        if (static_cast<int>(level) < static_cast<int>(threshold) || !r.listener)
            return;
        listener = r.listener;
    }
    listener(LogRecord{level, m_name, message, error, stackTrace});
}

void Logger::setRootListener(Listener listener)
{
    auto &r = registry();
    std::lock_guard lock(r.mutex);
    r.listener = std::move(listener);
}
