#pragma once

#include "connection/protocol_type.h"
#include "modbus_client/modbus_serial_port.h"
#include "modbus_client/modbus_types.h"

#include <QString>

#include <memory>

// The parameters that select and configure a link. The word order and the serial
// settings are the Modbus client's own types. An interface object keeps the
// parameters object it was created with (shared), so a word order written later by
// the connect procedure or the Modbus connection is seen by every holder.
//
// Each kind answers the three properties below or refuses them with
// UnimplementedError("This connection type does not support '<property>'.").
class ConnectionParams {
public:
    virtual ~ConnectionParams();

    // The word order of multi-register values on this link.
    virtual WordOrder endian() const;
    // The Modbus unit id requests on this link carry.
    virtual int modbusId() const;
    // The gateway's MAC address.
    virtual QString macAdr() const;

    // The class name, for messages ("ModbusTCPParams", ...).
    virtual QString typeName() const = 0;

protected:
    ConnectionParams() = default;
    ConnectionParams(const ConnectionParams &) = default;
    ConnectionParams &operator=(const ConnectionParams &) = default;
};

// The built-in simulator: no fields, refuses all three properties.
class SimParams final : public ConnectionParams {
public:
    SimParams() = default;
    QString typeName() const override { return QStringLiteral("SimParams"); }
};

// A sensor behind a Bluetooth gateway.
class BluetoothParams final : public ConnectionParams {
public:
    explicit BluetoothParams(QString macAddress, int unitId = 1, WordOrder wordOrder = WordOrder::ABCD);

    QString macAddress;
    int unitId;
    WordOrder wordOrder;

    WordOrder endian() const override { return wordOrder; }
    // The gateway always addresses unit 1, whatever unitId holds.
    int modbusId() const override { return 1; }
    QString macAdr() const override { return macAddress; }
    QString typeName() const override { return QStringLiteral("BluetoothParams"); }
};

// Modbus RTU on a serial port.
class ModbusRTUParams final : public ConnectionParams {
public:
    ModbusRTUParams(int unitId, WordOrder wordOrder, QString portName, SerialBaudRate baudRate, SerialParity parity,
                    SerialStopBits stopBits, SerialDataBits dataBits);

    int unitId;
    WordOrder wordOrder;
    QString portName; // the operating system's name of the port
    SerialBaudRate baudRate;
    SerialParity parity;
    SerialStopBits stopBits;
    SerialDataBits dataBits;

    WordOrder endian() const override { return wordOrder; }
    int modbusId() const override { return unitId; }
    QString typeName() const override { return QStringLiteral("ModbusRTUParams"); }
};

// Modbus TCP.
class ModbusTCPParams final : public ConnectionParams {
public:
    ModbusTCPParams(QString host, int port, int unitId = 1, WordOrder wordOrder = WordOrder::ABCD);

    QString host;
    int port;
    int unitId;
    WordOrder wordOrder;

    WordOrder endian() const override { return wordOrder; }
    // Requests over TCP always carry unit id 1, whatever unitId holds.
    int modbusId() const override { return 1; }
    QString typeName() const override { return QStringLiteral("ModbusTCPParams"); }
};

using ConnectionParamsPtr = std::shared_ptr<ConnectionParams>;
