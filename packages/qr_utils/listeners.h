#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// Keeps a listener registered while it (or any copy of it) lives; an empty one
// registers nothing.
using ListenerRegistration = std::shared_ptr<const void>;

// Any number of listeners of one kind of report, each registered until its
// registration goes, so that one user adding or dropping its listener never silences
// another's. A listener may drop registrations (its own too) or add new ones while it
// is called: a dropped one is not called again, one added during a report hears the
// next one. UI thread only.
template<typename... Args>
class Listeners {
public:
    using Callback = std::function<void(Args...)>;

    [[nodiscard]] ListenerRegistration add(Callback callback)
    {
        if (!callback)
            return {};
        auto registration = std::make_shared<const Callback>(std::move(callback));
        std::erase_if(m_listeners, [](const auto &listener) { return listener.expired(); });
        m_listeners.push_back(registration);
        return registration;
    }

    void notify(const Args &...args)
    {
        // The listeners of this moment: later additions hear the next report.
        const std::vector<std::weak_ptr<const Callback>> now = m_listeners;
        for (const auto &listener : now)
            if (const auto callback = listener.lock())
                (*callback)(args...);
    }

    bool isEmpty() const
    {
        return std::ranges::all_of(m_listeners, [](const auto &listener) { return listener.expired(); });
    }

private:
    std::vector<std::weak_ptr<const Callback>> m_listeners;
};
