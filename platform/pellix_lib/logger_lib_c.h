#pragma once

#include "pellix_lib/pellix_types.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The library's logger. One object for the process; levels 0 error, 1 warning,
// 2 information, 3 debug. A message is kept when its level is at most logLevel().
class PELLIX_API LoggerLibC {
public:
    static constexpr int LevelError = 0;
    static constexpr int LevelWarning = 1;
    static constexpr int LevelInfo = 2;
    static constexpr int LevelDebug = 3;

    struct Entry {
        int level;
        std::string tag;
        std::string text;
    };

    static LoggerLibC &instance();

    int logLevel() const;
    void setLogLevel(int level);

    // Writes one line "[<level>] <tag>: <text>" and hands it to the new-message callback
    // on the calling thread.
    void addMessage(int level, const std::string &tag, const std::string &text);

    // printf-style formatting into a string.
    static std::string mySprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

    // Installs the callback that receives every new line (empty: none). Returns when no
    // call of the previous callback runs any more (other than on the calling thread).
    void setOnNewMessageCB(std::function<void(const std::string &)> callback);

    // The last lines kept (at most 20000), for diagnostics and tests.
    std::vector<Entry> recentEntries() const;
    void clearRecentEntries();

    // The logger is the library's: assigning leaves it as it is.
    LoggerLibC &operator=(const LoggerLibC &) { return *this; }
    ~LoggerLibC() = default;

private:
    LoggerLibC() = default;

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_level = LevelInfo;
    std::function<void(const std::string &)> m_callback;
    int m_callsRunning = 0;
    std::deque<Entry> m_recent;
};
