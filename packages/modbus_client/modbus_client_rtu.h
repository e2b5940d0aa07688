#pragma once

#include "modbus_client/modbus_client.h"
#include "modbus_client/modbus_serial_port.h"

#include <chrono>
#include <memory>
#include <optional>

// Modbus RTU over a serial line: unit id, PDU and CRC-16 per frame, frames
// apart by at least 3.5 character times of silence (1.75 ms above 19200 bit/s).
// The answer's length follows from its function code; an answer with a bad
// CRC, another unit id, an unknown layout or too few bytes ends the request
// with its code, and whatever follows on the line is discarded before the
// next request goes out, so every request reads its own answer.
class ModbusClientRtu : public ModbusClient {
public:
    static std::shared_ptr<ModbusClientRtu> create(std::shared_ptr<ModbusSerialPort> port,
                                                   std::chrono::milliseconds responseTimeout = defaultResponseTimeout);

    QCoro::Task<bool> connect() override;
    QCoro::Task<> disconnect() override;
    bool isConnected() const override;
    // A failed open, else why the open line went away (the serial port's cause).
    QString connectError() const override;

    ModbusSerialPort &serialPort() const { return *m_port; }
    const std::shared_ptr<ModbusSerialPort> &serialPortPtr() const { return m_port; }

    // The silence kept between two frames on the line.
    std::chrono::microseconds interFrameDelay() const;

protected:
    ModbusClientRtu(std::shared_ptr<ModbusSerialPort> port, std::chrono::milliseconds responseTimeout);
    QCoro::Task<ModbusResponseCode> transact(ModbusRequest request) override;

private:
    using Clock = std::chrono::steady_clock;
    QCoro::Task<ModbusResponseCode> exchange(ModbusRequest request, std::chrono::milliseconds timeout);
    // Keeps the frame gap, then writes the frame: the bytes written, none when the line
    // did not fall silent within the time-out.
    QCoro::Task<std::optional<int>> writeAfterSilence(QByteArray frame, std::chrono::milliseconds timeout);
    QCoro::Task<bool> waitForSilence(Clock::time_point deadline);
    void noteDiscarded(const QByteArray &junk);
    QCoro::Task<QByteArray> readUpTo(QByteArray have, int count, Clock::time_point deadline);
    // One read through the port that returns by its time-out (and a short grace for the
    // port's own return) even when the port does not, so a hanging port cannot hold the
    // line for ever.
    QCoro::Task<QByteArray> readBounded(int count, std::chrono::microseconds timeout);

    std::shared_ptr<ModbusSerialPort> m_port;
    Clock::time_point m_lastActivity{};
};
