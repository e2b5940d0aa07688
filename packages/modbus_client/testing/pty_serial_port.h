#pragma once

#include "modbus_client/pty_serial_port.h"

#include <QString>

#include <memory>

// A pseudo-terminal pair made by the test itself: the test plays the device on
// the master side, the client opens slavePath(). The pair keeps a slave
// descriptor of its own open, so the master stays usable while the client
// closes and reopens the slave.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return m_master >= 0; }
    int masterFd() const { return m_master; }
    const QString &slavePath() const { return m_slavePath; }

    // Blocking helpers for the device side.
    void writeMaster(const QByteArray &bytes) const;
    // What arrived on the master side within the time-out (milliseconds).
    QByteArray readMaster(int timeoutMs) const;

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};
