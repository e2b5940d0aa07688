#pragma once

#include <QCoreApplication>
#include <QObject>

#include <coroutine>
#include <deque>
#include <optional>
#include <utility>

// Small awaitables of the Modbus clients.

// A value that arrives once, from a signal handler or a timer, for one waiting
// coroutine. complete() after the first is ignored.
//
// By default the waiter is resumed through the event loop, never inside the
// signal handler that completed it, so the waiter may destroy the signal's
// sender. completeNow() resumes it at once, inside complete's caller: for hot
// paths whose senders are only ever deleted with deleteLater and whose caller
// does not touch the completion (it lives in the waiter's frame) afterwards.
template<typename T>
class ModbusCompletion {
public:
    ModbusCompletion() = default;
    // The waiter is recorded in this object, so it must never be copied.
    ModbusCompletion(const ModbusCompletion &) = delete;
    ModbusCompletion &operator=(const ModbusCompletion &) = delete;

    bool isDone() const { return m_value.has_value(); }

    void complete(T value)
    {
        if (m_value)
            return;
        m_value = std::move(value);
        if (auto waiter = std::exchange(m_waiter, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    void completeNow(T value)
    {
        if (m_value)
            return;
        m_value = std::move(value);
        if (auto waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }

    struct Awaiter {
        ModbusCompletion *completion;
        bool await_ready() const noexcept { return completion->m_value.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { completion->m_waiter = waiter; }
        T await_resume() { return std::move(*completion->m_value); }
    };
    Awaiter operator co_await() { return Awaiter{this}; }

private:
    std::optional<T> m_value;
    std::coroutine_handle<> m_waiter;
};

// The right to use the line: one holder at a time, waiters served in order of
// arrival. Priority waiters (connect, disconnect) go before ordinary ones but
// keep their own order. A released line is handed to the next waiter through
// the event loop, so a long queue never nests resumptions.
class ModbusLineLock {
public:
    class Awaiter {
    public:
        Awaiter(ModbusLineLock &lock, bool priority) : m_lock(lock), m_priority(priority) {}
        bool await_ready() noexcept
        {
            if (m_lock.m_busy)
                return false;
            m_lock.m_busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            (m_priority ? m_lock.m_priority : m_lock.m_waiting).push_back(waiter);
        }
        void await_resume() noexcept {}

    private:
        ModbusLineLock &m_lock;
        bool m_priority;
    };

    Awaiter acquire(bool priority = false) { return Awaiter(*this, priority); }

    void release()
    {
        auto &queue = !m_priority.empty() ? m_priority : m_waiting;
        if (queue.empty()) {
            m_busy = false;
            return;
        }
        const std::coroutine_handle<> next = queue.front();
        queue.pop_front();
        // The line stays taken: it now belongs to the next waiter.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
    }

    bool isBusy() const { return m_busy; }
    int waiting() const { return static_cast<int>(m_priority.size() + m_waiting.size()); }

private:
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_priority;
    std::deque<std::coroutine_handle<>> m_waiting;
};

// Releases a held line when the holder's scope ends, also on an exception.
class ModbusLineHold {
public:
    explicit ModbusLineHold(ModbusLineLock &lock) : m_lock(lock) {}
    ~ModbusLineHold() { m_lock.release(); }
    ModbusLineHold(const ModbusLineHold &) = delete;
    ModbusLineHold &operator=(const ModbusLineHold &) = delete;

private:
    ModbusLineLock &m_lock;
};

// Deleter for QObjects a client owns: their signals are cut at once and the
// object goes away on the event loop, so a client may end inside one of their
// signal handlers.
struct ModbusDeleteLater {
    void operator()(QObject *object) const
    {
        if (!object)
            return;
        object->disconnect();
        object->deleteLater();
    }
};
