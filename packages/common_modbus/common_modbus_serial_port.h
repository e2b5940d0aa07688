#pragma once

#include "modbus_client/modbus_serial_port.h"

#include <QList>
#include <QString>

#include <memory>

// The baud rates offered for serial connections, in this order.
inline const QList<int> allowedBaudRatesList{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 921600};

// A serial port whose RTS line can be switched. Behind the maker's service
// adapter RTS switches the sensor's supply (on: supply cut).
class RtsSwitchable {
public:
    virtual ~RtsSwitchable() = default;
    // False on a closed port or when the setting fails.
    virtual bool setRts(bool on) = 0;
};

// The serial port the Modbus RTU client drives, over libserialport. The
// blocking libserialport calls run on worker threads and are awaited, so the UI
// thread never blocks on the line.
class CommonModbusSerialPort : public ModbusSerialPort, public RtsSwitchable {
public:
    CommonModbusSerialPort(QString portName, SerialBaudRate baudRate, SerialDataBits dataBits, SerialStopBits stopBits,
                           SerialParity parity, SerialFlowControl flowControl = SerialFlowControl::none);
    ~CommonModbusSerialPort() override;

    // Opens the port by name for reading and writing with the settings of this
    // object (no flow control, RTS off). Closes a port held before. False when
    // the port cannot be opened or configured.
    QCoro::Task<bool> open() override;
    QCoro::Task<> close() override;
    bool isOpen() const override;

    // One blocking read of up to count bytes; the time-out counts in whole
    // milliseconds (a positive time-out below 1 ms waits 1 ms; zero returns
    // the bytes already received). A closed port gives no bytes.
    QCoro::Task<QByteArray> read(int count, std::chrono::microseconds timeout) override;
    // One blocking write; returns the bytes written, 0 on a closed port.
    QCoro::Task<int> write(QByteArray bytes, std::chrono::microseconds timeout) override;
    // Discards both buffers.
    QCoro::Task<> flush() override;

    // Switches RTS (through the service adapter it cuts the sensor's supply).
    // False on a closed port or when the setting fails.
    bool setRts(bool on) override;

    const QString &portName() const { return m_portName; }
    SerialBaudRate baudRate() const override { return m_baudRate; }
    SerialDataBits dataBits() const override { return m_dataBits; }
    SerialStopBits stopBits() const override { return m_stopBits; }
    SerialParity parity() const override { return m_parity; }
    SerialFlowControl flowControl() const { return m_flowControl; }

private:
    struct Port;
    QString m_portName;
    SerialBaudRate m_baudRate;
    SerialDataBits m_dataBits;
    SerialStopBits m_stopBits;
    SerialParity m_parity;
    SerialFlowControl m_flowControl;
    // Shared with a worker that may still be reading when the port is closed;
    // the last holder closes and frees the libserialport port.
    std::shared_ptr<Port> m_port;
};
