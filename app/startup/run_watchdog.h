#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

// The overall bound of a run that must end by itself (a screenshot run): when the
// run is still going after its time limit, the watchdog hands the step it was at to
// its expiry handler, which ends the run with a message and a non-zero exit code. The
// wait goes through delay(), so a test checks the duration asked for.
class RunWatchdog : public QObject {
    Q_OBJECT
public:
    // How long a screenshot run may take in all: start, connection (the stability wait
    // alone may take 8 s), page, state and picture, with room for a loaded machine.
    static constexpr std::chrono::seconds screenshotLimit{120};
    // The exit code of a run that the watchdog ended.
    static constexpr int expiredExitCode = 3;

    using ExpiryHandler = std::function<void(const QString &message)>;

    // `onExpired` gets "... did not end within <n> s (at: <step>)".
    RunWatchdog(std::chrono::milliseconds limit, ExpiryHandler onExpired, QObject *parent = nullptr);

    // Starts the wait (once).
    void start();
    // The run ended by itself: the handler is not called.
    void stop();
    // The step the run is at, named in the message.
    void setStep(const QString &step);
    const QString &step() const { return m_step; }
    bool hasExpired() const { return m_expired; }

    // The default handler: the message on standard error and in the log, then the
    // event loop (every nested one too) ends with expiredExitCode.
    static void endApplication(const QString &message);

private:
    QCoro::Task<> watch();

    std::chrono::milliseconds m_limit;
    ExpiryHandler m_onExpired;
    QString m_step;
    bool m_started = false;
    bool m_stopped = false;
    bool m_expired = false;
};
