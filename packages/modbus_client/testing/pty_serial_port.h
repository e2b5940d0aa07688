#pragma once

#include "modbus_client/serial_line_thread.h"

#include <QString>

#include <memory>

// A ModbusSerialPort over a pseudo-terminal (or any tty device node), for tests
// and benchmarks: libserialport cannot open pseudo-terminals. Like the product's
// port it does its reads and writes on the I/O thread of the open line.
class PtySerialPort : public SerialLinePort {
public:
    explicit PtySerialPort(QString path, SerialBaudRate baudRate = SerialBaudRate::b19200,
                           SerialDataBits dataBits = SerialDataBits::bits8, SerialStopBits stopBits = SerialStopBits::one,
                           SerialParity parity = SerialParity::even);
    ~PtySerialPort() override;

    QCoro::Task<bool> open() override;

    SerialBaudRate baudRate() const override { return m_baudRate; }
    SerialDataBits dataBits() const override { return m_dataBits; }
    SerialStopBits stopBits() const override { return m_stopBits; }
    SerialParity parity() const override { return m_parity; }

    const QString &path() const { return m_path; }

private:
    QString m_path;
    SerialBaudRate m_baudRate;
    SerialDataBits m_dataBits;
    SerialStopBits m_stopBits;
    SerialParity m_parity;
};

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
