/*
 * Base for feature view models that refresh on a timer. Each timeout starts pollOnce, which calls
 * the subclass's poll with the current interface unless a poll is already running. betweenPolls
 * wraps writes: it stops the timer, waits for a running poll through the OneShot that the poll
 * publishes, runs the write, and restarts polling after resumeDelay once no other write is
 * pending.
 */
#include "pages/settings_features/polling_feature_vm.h"

#include "global_logger/global_logger.h"
#include "qr_com_service/communication_service.h"
#include "qr_utils/async.h"

#include <QTimer>

PollingFeatureVm::PollingFeatureVm(CommunicationService &comserv, QObject *parent)
    : PageViewModel(parent), m_comserv(comserv), m_timer(makeTimer(int(pollInterval.count())))
{
    connect(m_timer, &QTimer::timeout, this, [this] { runDetached(pollOnce()); });
}

SensorInterfacePtr PollingFeatureVm::currentInterface() const
{
    return m_comserv.currentInterface();
}

void PollingFeatureVm::notify()
{
    if (!isDisposed())
        emit changed();
}

void PollingFeatureVm::startPolling()
{
    if (!isDisposed())
        m_timer->start();
}

void PollingFeatureVm::stopPolling()
{
    m_timer->stop();
}

QCoro::Task<> PollingFeatureVm::pollOnce()
{
    const Guard guard = this->guard();
    // Timeouts that arrive while a poll is still reading are dropped, so polls never overlap.
    if (!guard || m_pollRunning)
        co_return;
    m_pollRunning = true;
    // Kept in this frame: it is decided below even when the view model is gone by then.
    OneShot<bool> done;
    m_pollDone = done;
    try {
        const SensorInterfacePtr iface = currentInterface();
        if (!iface)
            throw std::runtime_error("Sensor is not selected.");
        co_await poll(iface);
    } catch (const std::exception &error) {
        if (guard)
            GlobalLogger::error(QStringLiteral("Reading the feature values failed"), QString::fromUtf8(error.what()));
    }
    // Completed before the guard check, and also after a failed poll, so a waiting betweenPolls
    // wakes either way.
    done.complete(true);
    if (!guard)
        co_return;
    m_pollRunning = false;
    notify();
    emit pollEnded();
}

QCoro::Task<> PollingFeatureVm::betweenPolls(std::function<QCoro::Task<>()> write, QString failureLog)
{
    const Guard guard = this->guard();
    // Counts overlapping writes; polling resumes only after the last of them ends.
    ++m_operations;
    stopPolling();
    setMessage({});
    try {
        if (m_pollRunning) {
            m_waitingForPoll = true;
            notify();
            // The flag is checked again after each wake, and the current m_pollDone is taken each
            // time.
            while (m_pollRunning) {
                const OneShot<bool> pollDone = m_pollDone;
                co_await pollDone.wait();
                if (!guard)
                    co_return;
            }
            m_waitingForPoll = false;
        }
        notify();
        co_await write();
    } catch (const std::exception &error) {
        // The failure is always logged, but the message is set only while the view model still
        // exists.
        GlobalLogger::error(failureLog + QString::fromUtf8(error.what()));
        if (guard)
            setMessage(LocalText("Saving failed: %1", {QString::fromUtf8(error.what())}));
    }
    if (!guard)
        co_return;
    --m_operations;
    notify();
    co_await delay(resumeDelay);
    if (guard && m_operations == 0)
        startPolling();
}
