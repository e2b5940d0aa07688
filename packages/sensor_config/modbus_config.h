#pragma once

#include "sensor_config/json_read.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <span>

// Register encodings, with the "datatyp" labels of the register maps.
enum class ModbusDataType {
    raw,
    int16,
    uint16,
    int32,
    uint32,
    float_,
    double_,
    boolean,
    string,
    uint32float,
};

std::span<const ModbusDataType> allModbusDataTypes();
// "raw", "int16", "uint16", "int32", "uint32", "float", "double", "bool", "string", "uint32float".
QString modbusDataTypeLabel(ModbusDataType type);
std::optional<ModbusDataType> modbusDataTypeFromLabel(const QString &label);

// One register of a register map: where the parameter `id` lives and how it is encoded.
struct ModbusRegisterConfig {
    QString id;
    qint64 address = 0; // register number of the protocol data unit, 0-based
    qint64 type = 0; // 1 coils, 2 discrete inputs, 3 or 16 holding registers, 4 input registers
    QString datatyp; // ModbusDataType label
    qint64 len = 0; // number of 16-bit registers
    QString description;

    static ModbusRegisterConfig fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const ModbusRegisterConfig &) const = default;
};

// A register map (interface definition) of one communication interface.
struct ModbusConfig {
    QString version;
    QString date;
    QString description;
    QList<ModbusRegisterConfig> registers; // key "Modbus Registers"

    static ModbusConfig fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const ModbusConfig &) const = default;
};

namespace modbus_common {

// The three holding registers the transports use before a register map is loaded:
// "IdCodesig" (16), "IdWordOrder" (2004), "IdMbTcpByteOrder" (3226).
const QList<ModbusRegisterConfig> &modbusRegisters();
const QHash<QString, ModbusRegisterConfig> &modbusRegisterMap();

} // namespace modbus_common
