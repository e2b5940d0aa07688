#pragma once

#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>

class CommunicationService;

// Keeps a Modbus link busy while a page that edits the sensor is shown (the configuration
// tabs, the factory forms): every 10 s it reads one float
// (register 1000) from the current sensor and drops the value. Nothing is read over the
// Bluetooth gateway. A read that fails is only logged by the interface.
class KeepAliveReader : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds period{10000};
    static constexpr int address = 1000;

    explicit KeepAliveReader(CommunicationService &comserv, QObject *parent = nullptr);

    // The first read comes one period after the start.
    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }
    std::chrono::milliseconds interval() const { return m_timer.intervalAsDuration(); }

    // One keep-alive read (what each tick runs).
    QCoro::Task<> readOnce();

private:
    CommunicationService &m_comserv;
    QTimer m_timer;
};
