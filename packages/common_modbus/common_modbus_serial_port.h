#pragma once

#include "modbus_client/serial_line_thread.h"

#include <QList>
#include <QString>

#include <memory>

struct sp_port;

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

// The serial port the Modbus RTU client drives: libserialport opens and sets up the
// port (on a worker thread); its reads and writes then go through the I/O thread of the
// open line, so the UI thread never blocks on it and the frame gap is kept to the
// microsecond.
class CommonModbusSerialPort : public SerialLinePort, public RtsSwitchable {
public:
    CommonModbusSerialPort(QString portName, SerialBaudRate baudRate, SerialDataBits dataBits, SerialStopBits stopBits,
                           SerialParity parity, SerialFlowControl flowControl = SerialFlowControl::none);
    ~CommonModbusSerialPort() override;

    // Opens the port by name for reading and writing with the settings of this
    // object (no flow control, RTS off). Closes a port held before. False when
    // the port cannot be opened or configured.
    QCoro::Task<bool> open() override;
    QCoro::Task<> close() override;

    // Switches RTS (through the service adapter it cuts the sensor's supply).
    // False on a closed port or when the setting fails.
    bool setRts(bool on) override;

    const QString &portName() const { return name(); }
    SerialBaudRate baudRate() const override { return m_baudRate; }
    SerialDataBits dataBits() const override { return m_dataBits; }
    SerialStopBits stopBits() const override { return m_stopBits; }
    SerialParity parity() const override { return m_parity; }
    SerialFlowControl flowControl() const { return m_flowControl; }

private:
    SerialBaudRate m_baudRate;
    SerialDataBits m_dataBits;
    SerialStopBits m_stopBits;
    SerialParity m_parity;
    SerialFlowControl m_flowControl;
    // The libserialport port of the open line; the line closes and frees it when its
    // last job has ended.
    sp_port *m_port = nullptr;
};
