#pragma once

#include "common_modbus/common_modbus_serial_port.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// A serial port with a small RTU device behind it, for the service-adapter
// sequence: it records RTS changes and the frames it receives, answers the
// vendor function 100 as told, reads of holding registers from its table and
// write-multiple requests with the usual echo. Every event (open, close, RTS,
// received frame) goes into journal() in order.
class ScriptedSerialPort : public ModbusSerialPort, public RtsSwitchable {
public:
    enum class VendorAnswer { success, illegalFunction, never };

    ScriptedSerialPort() = default;

    QCoro::Task<bool> open() override;
    QCoro::Task<> close() override;
    bool isOpen() const override { return m_open; }
    QCoro::Task<QByteArray> read(int count, std::chrono::microseconds timeout) override;
    QCoro::Task<int> write(QByteArray bytes, std::chrono::microseconds timeout) override;
    QCoro::Task<> flush() override;
    bool setRts(bool on) override;

    SerialBaudRate baudRate() const override { return SerialBaudRate::b115200; }
    SerialDataBits dataBits() const override { return SerialDataBits::bits8; }
    SerialStopBits stopBits() const override { return SerialStopBits::one; }
    SerialParity parity() const override { return SerialParity::none; }

    // How the vendor function is answered.
    VendorAnswer vendorAnswer = VendorAnswer::success;
    // Holding registers the device has; reads of others get no answer.
    QHash<int, quint16> registers;
    // Reads of this register stay unanswered this many times before it answers.
    QHash<int, int> silentReads;
    // Time a close takes (the port stays open until it is over), and a hook
    // called when it is over.
    std::chrono::milliseconds closeTime{0};
    std::function<void()> onClosed;

    QList<bool> rtsChanges;
    QList<QByteArray> vendorFrames;     // received frames of function 100
    QList<int> readAddresses;          // start registers of received reads
    QStringList journal;

private:
    QByteArray answerTo(const QByteArray &frame);

    bool m_open = false;
    QByteArray m_rx;
};
