#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>

// An awaitable that ends when a signal is emitted or a time-out passes:
//     SignalWait signal(object, &Object::signal, timeout);
//     const bool emitted = co_await signal;
// gives true for the signal, false for the time-out (also when the object is destroyed
// meanwhile). Await it as a named local.
//
// Unlike a queued per-emission resume, a signal emitted several times before the waiter runs
// again resumes it exactly once, and a waiter destroyed before its resume is never resumed.
// The resume itself is queued, so the waiting coroutine never runs inside the emitter.
class SignalWait {
    struct State : std::enable_shared_from_this<State> {
        std::coroutine_handle<> handle;
        QMetaObject::Connection connection;
        QTimer timer;
        bool fired = false;
        bool finished = false;

        void finish(bool bySignal)
        {
            if (finished || !handle)
                return;
            finished = true;
            fired = bySignal;
            QObject::disconnect(connection);
            timer.stop();
            const std::weak_ptr<State> weak = weak_from_this();
            QTimer::singleShot(0, [weak] {
                if (auto state = weak.lock())
                    state->handle.resume();
            });
        }
    };

public:
    template<typename T, typename Signal>
    SignalWait(T *object, Signal signal, std::chrono::milliseconds timeout) : m_state(std::make_shared<State>())
    {
        const std::weak_ptr<State> weak = m_state;
        m_state->connection = QObject::connect(object, signal, object, [weak] {
            if (auto state = weak.lock())
                state->finish(true);
        });
        m_state->timer.setSingleShot(true);
        m_state->timer.setInterval(timeout);
        QObject::connect(&m_state->timer, &QTimer::timeout, [weak] {
            if (auto state = weak.lock())
                state->finish(false);
        });
    }
    SignalWait(const SignalWait &) = delete;
    SignalWait &operator=(const SignalWait &) = delete;
    ~SignalWait() { QObject::disconnect(m_state->connection); }

    // Shares the state, so a copy made by the compiler is harmless.
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            state->handle = handle;
            state->timer.start();
        }
        bool await_resume() const noexcept { return state->fired; }
    };
    Awaiter operator co_await() { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state;
};
