#pragma once

#include "modbus_client/serial_line_thread.h"

#include <QString>

// A ModbusSerialPort over a pseudo-terminal (or any tty device node) in raw mode:
// libserialport cannot open pseudo-terminals, which stand in for a sensor's serial
// line (a socat bridge to a simulated sensor, a serial-over-network adapter). Like
// the port of real serial devices it reads and writes on the I/O thread of the open
// line. The line settings are reported, not applied: a pseudo-terminal has no baud rate.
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

    const QString &path() const { return name(); }

private:
    SerialBaudRate m_baudRate;
    SerialDataBits m_dataBits;
    SerialStopBits m_stopBits;
    SerialParity m_parity;
};

// Whether the device node at the path (links followed) is the slave side of a
// pseudo-terminal, which PtySerialPort opens and libserialport does not.
bool isPseudoTerminal(const QString &path);

// Puts the terminal at the descriptor into raw mode: bytes pass unchanged, no line editing.
void makeRawTty(int fd);
