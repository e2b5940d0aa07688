#pragma once

#include "sensor_interface/sensor_interface.h"

#include <QCoro/QCoroTask>

#include <optional>

// Reading and writing one register of the register tool on a device interface. Every type
// reads and writes its own number of registers (registerCountOf) as one block through
// getBytes / writeBytes, with 32- and 64-bit values in the link's word order, so a value
// written reads back unchanged on every order and a 16-bit write leaves its neighbour alone.
// (setU32 of the Modbus link writes big-endian whatever the order, as the device command
// registers expect, and the gateway reports a failed getFloat as 0: neither serves here.)

// The record addressing the registers of one call.
ModbusRegisterConfig registerToolRecord(int address, ModbusDataType type, qint64 registerCount);

// The value of the register: int16, uint16, bool, int32 and uint32 as integers, float,
// double and uint32float as reals, string as its UTF-8 text (malformed sequences replaced),
// raw as the bytes. None when the read delivered nothing. A block shorter than the type
// needs raises Exception.
QCoro::Task<std::optional<ParaValue>> readRegisterValue(SensorInterfacePtr link, int address, ModbusDataType type,
                                                        int wordCount);

// Writes the value. Raises, before anything is sent:
//   UnsupportedError "Secure writes are not supported for <type> registers." (every type
//     but the integer ones: the guarded write carries one 32-bit integer);
//   Exception "Expected a string value.", "Expected a float value.", "Expected an integer value.",
//     "Expected bytes.", "String exceeds the configured register length.",
//     "Raw value must have <n> bytes.", "Value <v> is outside <min> to <max> for <type>.";
// and what the link raises for a failed write.
QCoro::Task<> writeRegisterValue(SensorInterfacePtr link, int address, ParaValue value, ModbusDataType type,
                                 int wordCount, bool secure);
