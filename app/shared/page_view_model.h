#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <utility>

class QTimer;

// The state of one page, apart from its widgets. A view model is given the services it
// talks to in its constructor (taken from AppScope by the page), so a test builds it
// with the simulator and drives it without a window.
//
// Lifetime: start() runs onStart() once; dispose() (idempotent; also run by the
// destructor) stops the timers made with makeTimer(), runs onDispose() once, and from
// then on the view model emits nothing. A subclass that overrides onDispose() calls
// dispose() in its own destructor, while its members still live.
//
// Coroutines: every member coroutine takes a guard before its first co_await and
// checks it after each one:
//
//     const Guard guard = this->guard();
//     const auto value = co_await iface->getPara(parameter);
//     if (!guard)
//         co_return;   // the view model went away or was disposed meanwhile
//
// Setters emit only on a change (assign()); failures reach the page as one signal,
// failed(title, message), which PageBase shows.
class PageViewModel : public QObject {
    Q_OBJECT
public:
    explicit PageViewModel(QObject *parent = nullptr);
    ~PageViewModel() override;

    // Runs onStart() the first time; later calls and calls after dispose do nothing.
    void start();
    // Stops timers, runs onDispose() once, silences every signal. Idempotent.
    void dispose();

    bool isStarted() const { return m_started; }
    bool isDisposed() const { return m_disposed; }

    // True while the view model lives and is not disposed; a later dispose or
    // destruction turns it false. Cheap to copy; taken before a co_await.
    class Guard {
    public:
        Guard() = default;
        explicit operator bool() const { return m_vm && !m_vm->m_disposed; }

    private:
        friend class PageViewModel;
        explicit Guard(const PageViewModel *vm) : m_vm(const_cast<PageViewModel *>(vm)) {}
        QPointer<PageViewModel> m_vm;
    };
    Guard guard() const { return Guard(this); }

    // A guard that also turns false when a later request of the same kind was made:
    // "the latest choice wins". Each call of next() starts a request and invalidates
    // the earlier ones.
    class Requests {
    public:
        struct Ticket {
            Guard guard;
            const Requests *requests = nullptr;
            quint64 number = 0;
            explicit operator bool() const { return guard && requests && requests->m_latest == number; }
        };
        Ticket next(const PageViewModel &owner) { return Ticket{owner.guard(), this, ++m_latest}; }
        // Ends every request under way without starting a new one.
        void cancel() { ++m_latest; }

    private:
        quint64 m_latest = 0;
    };

signals:
    // Something the user asked for did not work: the page shows title and message.
    void failed(const QString &title, const QString &message);

protected:
    // Once, from the first start().
    virtual void onStart() {}
    // Once, from the first dispose(): stop workers and what the timers do not cover.
    virtual void onDispose() {}

    // Stores `value` into `field` and emits `signal` when it differs; nothing after
    // dispose. True when it changed.
    template<typename Derived, typename T, typename V>
    bool assign(T &field, V &&value, void (Derived::*signal)())
    {
        if (m_disposed || field == value)
            return false;
        field = std::forward<V>(value);
        (static_cast<Derived *>(this)->*signal)();
        return true;
    }

    // Emits failed() unless disposed.
    void fail(const QString &title, const QString &message);
    // failed() with the error's text (the documented message of our exceptions).
    void fail(const QString &title, const std::exception &error);

    // A timer owned by the view model, stopped at dispose. Not started.
    QTimer *makeTimer(int intervalMs, bool singleShot = false);

private:
    QList<QPointer<QTimer>> m_timers;
    bool m_started = false;
    bool m_disposed = false;
};
