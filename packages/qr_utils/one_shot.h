#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A result that arrives once (a value or an error), for any number of waiting coroutines,
// each with its own time limit:
//
//     OneShot<QByteArray> answer;                 // copies share one result
//     listener = [answer]() mutable { answer.complete(bytes); };
//     const std::optional<QByteArray> bytes = co_await answer.wait(5s); // none: time-out
//
// The first complete() or fail() decides; later calls change nothing, so a signal that
// fires several times before the waiter runs resumes it exactly once. A failed result is
// raised from the wait. Waiters resume from the event loop, never inside the caller of
// complete(), so the caller may go on or destroy the sender of the signal it handles. A
// waiter whose coroutine was destroyed while it waited is never resumed.
template<typename T>
class OneShot {
    struct Waiter : std::enable_shared_from_this<Waiter> {
        std::coroutine_handle<> handle;
        QTimer timer;
        bool pending = true;

        void resumeLater()
        {
            if (!pending)
                return;
            pending = false;
            timer.stop();
            const std::weak_ptr<Waiter> weak = this->weak_from_this();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak] {
                    if (const auto waiter = weak.lock(); waiter && waiter->handle)
                        waiter->handle.resume();
                },
                Qt::QueuedConnection);
        }
    };

    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        std::vector<std::weak_ptr<Waiter>> waiters;

        void settle()
        {
            done = true;
            for (const std::weak_ptr<Waiter> &weak : std::exchange(waiters, {}))
                if (const auto waiter = weak.lock())
                    waiter->resumeLater();
        }
    };

public:
    OneShot() : m_state(std::make_shared<State>()) {}

    bool isDone() const { return m_state->done; }
    bool isFailed() const { return m_state->done && m_state->error; }
    // The value once completed; none before and after a failure.
    const std::optional<T> &value() const { return m_state->value; }

    // True when this call decided the result.
    bool complete(T value)
    {
        if (m_state->done)
            return false;
        m_state->value = std::move(value);
        m_state->settle();
        return true;
    }
    bool fail(std::exception_ptr error)
    {
        if (m_state->done)
            return false;
        m_state->error = std::move(error);
        m_state->settle();
        return true;
    }

    class Awaiter {
    public:
        Awaiter(std::shared_ptr<State> state, std::optional<std::chrono::milliseconds> limit)
            : m_state(std::move(state)), m_limit(limit)
        {
        }

        bool await_ready() const noexcept { return m_state->done; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            m_waiter = std::make_shared<Waiter>();
            m_waiter->handle = handle;
            m_state->waiters.push_back(m_waiter);
            if (m_limit) {
                m_waiter->timer.setSingleShot(true);
                const std::weak_ptr<Waiter> weak = m_waiter;
                QObject::connect(&m_waiter->timer, &QTimer::timeout, [weak] {
                    if (const auto waiter = weak.lock())
                        waiter->resumeLater();
                });
                m_waiter->timer.start(*m_limit);
            }
        }
        // None when the time limit passed first; raises the error of a failed result.
        std::optional<T> await_resume()
        {
            m_waiter.reset();
            if (!m_state->done)
                return std::nullopt;
            if (m_state->error)
                std::rethrow_exception(m_state->error);
            return m_state->value;
        }

    private:
        std::shared_ptr<State> m_state;
        std::optional<std::chrono::milliseconds> m_limit;
        std::shared_ptr<Waiter> m_waiter; // dropped with the waiting coroutine's frame
    };

    // Waits until the result is decided or `limit` has passed.
    Awaiter wait(std::chrono::milliseconds limit) const { return Awaiter(m_state, limit); }
    // Waits without a limit: for results that something else guarantees to decide.
    Awaiter wait() const { return Awaiter(m_state, std::nullopt); }

private:
    std::shared_ptr<State> m_state;
};

// Waits until `object` emits `signal` or `limit` passes; true for the signal. A signal
// emitted several times resumes the waiter once; an object destroyed meanwhile counts as
// the time-out.
template<typename Object, typename Signal>
QCoro::Task<bool> waitForSignal(Object *object, Signal signal, std::chrono::milliseconds limit)
{
    OneShot<bool> emitted;
    const QMetaObject::Connection connection =
        QObject::connect(object, signal, object, [emitted]() mutable { emitted.complete(true); });
    const std::optional<bool> outcome = co_await emitted.wait(limit);
    QObject::disconnect(connection);
    co_return outcome.has_value();
}
