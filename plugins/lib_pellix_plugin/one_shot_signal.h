#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lib_pellix {

// A flag that one side raises and the other waits for. Raising sets the flag and wakes a
// waiter; a wait returns as soon as the flag is set and clears it. Raising a raised
// signal leaves it raised once. Closing releases every present and future wait for good
// (the plug-in is going away).
class OneShotSignal {
public:
    enum class WaitResult { Raised, TimedOut, Closed };

    void raise()
    {
        {
            std::lock_guard lock(m_mutex);
            m_raised = true;
        }
        m_changed.notify_one();
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_raised = false;
    }

    void close()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_all();
    }

    WaitResult waitFor(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, limit, [this] { return m_raised || m_closed; }))
            return WaitResult::TimedOut;
        if (m_closed)
            return WaitResult::Closed;
        m_raised = false;
        return WaitResult::Raised;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_raised = false;
    bool m_closed = false;
};

} // namespace lib_pellix
