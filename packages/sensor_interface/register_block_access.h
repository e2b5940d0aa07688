#pragma once

#include "sensor_interface/register_codec.h"
#include "sensor_interface/sensor_interface.h"

#include <QCoro/QCoroTask>

#include <optional>

// The interface blocks both register links keep in their register maps ("IdModbusId",
// "IdMbTcpTOut"), read and written through the link's own block access. `entry` is the
// link's lookup of the block's id; without one nothing is read or written. The caller keeps
// `link` alive until the task ends.

// The RS-485 setting, or the defaults when the block is missing, unreadable or short (the
// last with the warning "IdModbusId holds <n> bytes, 12 are needed" through `warn`).
QCoro::Task<Rs485Setting> readRs485Block(SensorInterface &link, std::optional<ModbusRegisterConfig> entry,
                                         RegisterLogLine warn);
// Raises what the link's writeBytes raises.
QCoro::Task<> writeRs485Block(SensorInterface &link, std::optional<ModbusRegisterConfig> entry, Rs485Setting setting);

// The Modbus TCP time-out in seconds; none when the block is missing, unreadable or shorter
// than two bytes.
QCoro::Task<std::optional<int>> readMbTcpTimeoutBlock(SensorInterface &link, std::optional<ModbusRegisterConfig> entry);
QCoro::Task<> writeMbTcpTimeoutBlock(SensorInterface &link, std::optional<ModbusRegisterConfig> entry, int seconds);
