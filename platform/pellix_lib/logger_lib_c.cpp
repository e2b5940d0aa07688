/*
 * Keeps the process-wide log. Each message at or below the current level is appended to a bounded
 * history and then passed as one formatted line to an optional callback. One mutex guards the
 * level, the history, the callback and a count of callback calls in progress. The callback itself
 * runs outside the lock. A condition variable and a per-thread depth counter let setOnNewMessageCB
 * wait until calls of the previous callback have finished.
 */
#include "pellix_lib/logger_lib_c.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr size_t kRecentLimit = 20000;

// Counts the callback calls under way on the current thread, nested ones included, for example
// when a callback logs again.
thread_local int t_callbackDepth = 0;

const char *levelName(int level)
{
    switch (level) {
    case LoggerLibC::LevelError: return "E";
    case LoggerLibC::LevelWarning: return "W";
    case LoggerLibC::LevelInfo: return "I";
    // Any level other than 0, 1 or 2, negative ones included, is shown as "D".
    default: return "D";
    }
}

} // namespace

LoggerLibC &LoggerLibC::instance()
{
    // Never destroyed: library threads may still write while the process exits.
    static auto *logger = new LoggerLibC;
    return *logger;
}

int LoggerLibC::logLevel() const
{
    std::lock_guard lock(m_mutex);
    return m_level;
}

void LoggerLibC::setLogLevel(int level)
{
    std::lock_guard lock(m_mutex);
    m_level = level;
}

std::string LoggerLibC::mySprintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // A va_list is consumed by use, so the length is measured on a copy and args stays fresh for
    // the real write. A negative result or zero gives an empty string.
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (needed > 0) {
        out.resize(static_cast<size_t>(needed));
        // The extra byte leaves room for the terminating null that vsnprintf writes after the
        // counted characters.
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
    va_end(args);
    return out;
}

void LoggerLibC::addMessage(int level, const std::string &tag, const std::string &text)
{
    std::function<void(const std::string &)> callback;
    {
        std::lock_guard lock(m_mutex);
        if (level > m_level)
            return;
        m_recent.push_back({level, tag, text});
        if (m_recent.size() > kRecentLimit)
            m_recent.pop_front();
        if (!m_callback)
            return;
        // The callback is copied and counted under the lock, then called without it. A callback
        // that logs again therefore does not deadlock, and a concurrent setOnNewMessageCB can wait
        // for this call to end.
        callback = m_callback;
        ++m_callsRunning;
    }
    ++t_callbackDepth;
    try {
        callback(std::string("[") + levelName(level) + "] " + tag + ": " + text);
    } catch (...) {
    }
    --t_callbackDepth;
    {
        std::lock_guard lock(m_mutex);
        --m_callsRunning;
    }
    m_idle.notify_all();
}

void LoggerLibC::setOnNewMessageCB(std::function<void(const std::string &)> callback)
{
    std::unique_lock lock(m_mutex);
    m_callback = std::move(callback);
    // Calls of the previous callback that run on this very thread cannot be waited for.
    const int own = t_callbackDepth;
    // Example: called from inside a callback, own is 1, so it returns as soon as only that
    // enclosing call is still running.
    m_idle.wait(lock, [&] { return m_callsRunning <= own; });
}

std::vector<LoggerLibC::Entry> LoggerLibC::recentEntries() const
{
    std::lock_guard lock(m_mutex);
    return {m_recent.begin(), m_recent.end()};
}

void LoggerLibC::clearRecentEntries()
{
    std::lock_guard lock(m_mutex);
    m_recent.clear();
}
