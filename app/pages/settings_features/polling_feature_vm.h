#pragma once

#include "shared/page_view_model.h"

#include "param_config/param_model.h"
#include "qr_utils/one_shot.h"
#include "sensor_interface/sensor_interface.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

class CommunicationService;
class QTimer;

// The frame of the Settings-tab features that poll the sensor once a second and write
// between polls (average values, zero point).
//
// One poll at a time: a tick is skipped while the last poll still runs (over the gateway
// one poll can take longer than a tick). A write stops the polling, waits until the
// running poll has ended (and says so meanwhile), runs, and polling resumes a second
// after the last write ended, unless the view model was disposed by then.
class PollingFeatureVm : public PageViewModel {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{1000};
    static constexpr std::chrono::milliseconds resumeDelay{1000};

    QTimer *pollTimer() const { return m_timer; }
    bool isPollRunning() const { return m_pollRunning; }
    // A write waits for the running poll to end.
    bool isWaitingForPoll() const { return m_waitingForPoll; }
    // Writes under way.
    int operationsRunning() const { return m_operations; }
    // Why the last write or load did not work, in the UI language; empty when it did.
    QString message() const { return m_message.text(); }

    // One poll, unless one is running (what each tick runs).
    QCoro::Task<> pollOnce();

signals:
    void changed();
    void pollEnded();

protected:
    explicit PollingFeatureVm(CommunicationService &comserv, QObject *parent = nullptr);

    // Reads the feature's values; errors end the poll (logged, the next tick polls again).
    virtual QCoro::Task<> poll(SensorInterfacePtr iface) = 0;

    void startPolling();
    void stopPolling();
    // Runs `write` between polls (see the class comment). `failureLog`: the error log's
    // text, followed by the error.
    QCoro::Task<> betweenPolls(std::function<QCoro::Task<>()> write, QString failureLog);

    void setMessage(LocalText text) { m_message = std::move(text); }
    void notify();
    SensorInterfacePtr currentInterface() const;

    CommunicationService &m_comserv;

private:
    QTimer *m_timer;
    LocalText m_message;
    // Decided when the running poll ends, also when the view model was disposed or
    // destroyed meanwhile: a write waiting for it always resumes (and then finds its
    // guard gone) instead of leaving its coroutine suspended for ever.
    OneShot<bool> m_pollDone;
    bool m_pollRunning = false;
    bool m_waitingForPoll = false;
    int m_operations = 0;
};
