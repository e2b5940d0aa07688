#pragma once

#include <chrono>
#include <ctime>

// Local broken-down time of a clock reading, for log stamps and file names.
// localtime_r takes a process-wide lock inside the C library; the caller thread
// and the writer thread would fight over it on every line, so each thread keeps
// the conversion of the current minute and only adds the seconds.
inline std::tm localTimeOf(std::time_t seconds)
{
    struct MinuteCache {
        std::time_t minute = -1;
        std::tm local{};
    };
    thread_local MinuteCache cache;
    const std::time_t minute = seconds - ((seconds % 60) + 60) % 60;
    if (minute != cache.minute) {
        std::tm local{};
        localtime_r(&minute, &local);
        if (local.tm_sec != 0) {
            // An offset with seconds (historic zones): no shortcut.
            localtime_r(&seconds, &local);
            return local;
        }
        cache.minute = minute;
        cache.local = local;
    }
    std::tm local = cache.local;
    local.tm_sec = static_cast<int>(seconds - minute);
    return local;
}
