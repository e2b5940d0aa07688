#pragma once

#include "sensor_interface/register_codec.h"
#include "sensor_interface/sensor_interface.h"

#include <QCoro/QCoroTask>

#include <optional>

// The interface blocks both register links keep in their register maps ("IdModbusId",
// "IdMbTcpTOut"), read and written through the link's own block access. `entry` is the
// link's lookup of the block's id; without one nothing is read or written. The caller keeps
// `link` alive until the task ends.

// A block the register map lacks is an error of its own: an operation on it must not pass
// for done (nor a read for the defaults). Returns the entry or raises
// "<id> is not available on this sensor".
ModbusRegisterConfig requireRegister(const std::optional<ModbusRegisterConfig> &entry, const QString &id);

// The RS-485 setting; none when the block is unreadable or short (the last with the warning
// "IdModbusId holds <n> bytes, 12 are needed" through `warn`). Raises for a missing block.
QCoro::Task<std::optional<Rs485Setting>> readRs485Block(SensorInterface &link,
                                                        std::optional<ModbusRegisterConfig> entry, RegisterLogLine warn);
// Raises for a missing block and what the link's writeBytes raises.
QCoro::Task<> writeRs485Block(SensorInterface &link, std::optional<ModbusRegisterConfig> entry, Rs485Setting setting);

// The Modbus TCP time-out in seconds; none when the block is unreadable or shorter than two
// bytes. Both raise for a missing block.
QCoro::Task<std::optional<int>> readMbTcpTimeoutBlock(SensorInterface &link, std::optional<ModbusRegisterConfig> entry);
QCoro::Task<> writeMbTcpTimeoutBlock(SensorInterface &link, std::optional<ModbusRegisterConfig> entry, int seconds);
