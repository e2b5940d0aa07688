#pragma once

#include "sensor_interface/sensor_interface.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

// Disconnects interfaces that were replaced while their link was still theirs, and
// lets the next user of the link wait until that is done (a serial port must be
// closed before another object opens it).
class RetiringLinks : public QObject, public std::enable_shared_from_this<RetiringLinks> {
    Q_OBJECT
public:
    // Starts the disconnect of `replaced` at once; it lives until that ends.
    void retire(SensorInterfacePtr replaced);

    // Completes when no disconnect started here is still running, or when the
    // time limit has passed (logged; the caller goes on).
    QCoro::Task<> waitIdle(std::chrono::milliseconds limit = std::chrono::seconds(10));

    int running() const { return m_running; }

signals:
    void idle();

private:
    friend QCoro::Task<> disconnectReplaced(std::shared_ptr<RetiringLinks> links, SensorInterfacePtr replaced);
    void finishOne();

    int m_running = 0;
};
