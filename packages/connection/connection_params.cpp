/*
 * Gives the base class accessors that always throw UnimplementedError naming the property, and the
 * field-setting constructors of the Bluetooth, RTU and TCP kinds; SimParams overrides none of the
 * three accessors, so it gets every refusal from here.
 */
#include "connection/connection_params.h"

#include "qr_utils/errors.h"

#include <utility>

namespace {

// Being [[noreturn]] lets the base accessors below end without a return statement.
[[noreturn]] void refuse(const char *property)
{
    throw UnimplementedError(QStringLiteral("This connection type does not support '%1'.").arg(QLatin1String(property)));
}

} // namespace

ConnectionParams::~ConnectionParams() = default;

WordOrder ConnectionParams::endian() const
{
    refuse("endian");
}

int ConnectionParams::modbusId() const
{
    refuse("modbusId");
}

QString ConnectionParams::macAdr() const
{
    refuse("macAdr");
}

// String arguments come in by value and are moved into the fields.
BluetoothParams::BluetoothParams(QString macAddress, int unitId, WordOrder wordOrder)
    : macAddress(std::move(macAddress)), unitId(unitId), wordOrder(wordOrder)
{
}

ModbusRTUParams::ModbusRTUParams(int unitId, WordOrder wordOrder, QString portName, SerialBaudRate baudRate,
                                 SerialParity parity, SerialStopBits stopBits, SerialDataBits dataBits)
    : unitId(unitId), wordOrder(wordOrder), portName(std::move(portName)), baudRate(baudRate), parity(parity),
      stopBits(stopBits), dataBits(dataBits)
{
}

ModbusTCPParams::ModbusTCPParams(QString host, int port, int unitId, WordOrder wordOrder)
    : host(std::move(host)), port(port), unitId(unitId), wordOrder(wordOrder)
{
}
