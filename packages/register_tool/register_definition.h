#pragma once

#include "sensor_config/modbus_config.h"
#include "sensor_interface/para_value.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <span>

// Which of read and write the register tool offers for a definition.
enum class ModbusRegisterAccess001 { read, write, readWrite };

// How a value is shown and entered.
enum class ModbusRegisterValueFormat001 {
    standard,      // as the device operation delivers it
    versionUInt32, // major.minor in the high and low 16 bits
    dateUInt32,    // seconds since 1970-01-01 00:00:00 UTC, shown as local date and time
    lockedFloat,   // a real whose four bytes spell four characters; read only
};

std::span<const ModbusRegisterAccess001> allRegisterAccesses();
std::span<const ModbusRegisterValueFormat001> allRegisterValueFormats();

// Stored names ("read", "versionUInt32", ...) and shown labels ("Read", "Version (uint32)", ...).
QString registerAccessName(ModbusRegisterAccess001 access);
QString registerAccessLabel(ModbusRegisterAccess001 access);
std::optional<ModbusRegisterAccess001> registerAccessFromName(const QString &name);
QString registerValueFormatName(ModbusRegisterValueFormat001 format);
QString registerValueFormatLabel(ModbusRegisterValueFormat001 format);
std::optional<ModbusRegisterValueFormat001> registerValueFormatFromName(const QString &name);
// The stored name of a data type: its label, except "boolean" for the type labelled "bool".
QString registerDataTypeName(ModbusDataType type);
std::optional<ModbusDataType> registerDataTypeFromName(const QString &name);

// The ranges the form holds a definition to; stored values outside them are kept and refused
// when used.
inline constexpr qint64 kMaxRegisterAddress = 65535;
inline constexpr qint64 kMinWordCount = 1;
inline constexpr qint64 kMaxWordCount = 125;

// The number of registers an operation on a register of `type` covers: one for int16, uint16
// and bool, two for int32, uint32 and float, four for double and uint32float, the word count
// for string and raw.
qint64 registerCountOf(ModbusDataType type, qint64 wordCount);

// One user-defined register of the register tool. The first nine fields are stored; value,
// isBusy and statusText exist only while the tool is shown.
struct ModbusRegisterDefinition001 {
    QString name;
    qint64 address = 0;
    ModbusDataType dataType = ModbusDataType::uint32;
    ModbusRegisterAccess001 access = ModbusRegisterAccess001::readWrite;
    qint64 wordCount = 2;
    ModbusRegisterValueFormat001 valueFormat = ModbusRegisterValueFormat001::standard;
    bool writeSecureRegister = false;
    bool factoryMode = false;
    bool gatewayMode = false;

    std::optional<ParaValue> value; // last read (after formatting) or entered
    bool isBusy = false;
    std::optional<QString> statusText;

    // The stored fields and the value; not busy, no status.
    ModbusRegisterDefinition001 copy() const;

    // The stored object, members in the stored order.
    nlohmann::ordered_json toConfigurationJson() const;
    // A definition from a stored object: a missing or null member takes the default of a new
    // definition, other members are ignored. A member of another JSON type, an integer with a
    // fraction or beyond 64 bits, or an enumeration name that no value carries raises
    // Exception naming the member.
    static ModbusRegisterDefinition001 fromConfigurationJson(const nlohmann::ordered_json &object);

    // Why an operation on this definition is refused: an address, or for string and raw a
    // word count, outside the form's ranges, or registers beyond 65535. None when usable.
    std::optional<QString> rangeError() const;

    bool sameStoredFields(const ModbusRegisterDefinition001 &other) const;
};

// A proposal for a definition, taken from the connected sensor's register map.
struct ModbusRegisterTemplate001 {
    QString name; // the parameter id
    QString description;
    qint64 address = 0;
    ModbusDataType dataType = ModbusDataType::uint32;
    qint64 wordCount = 2;
    ModbusRegisterAccess001 access = ModbusRegisterAccess001::readWrite;
    ModbusRegisterValueFormat001 valueFormat = ModbusRegisterValueFormat001::standard;

    bool operator==(const ModbusRegisterTemplate001 &) const = default;
};

// Copies name, address, data type, word count, access and value format of the template; the
// flags, the value and the status stay.
void applyTemplate(ModbusRegisterDefinition001 &definition, const ModbusRegisterTemplate001 &source);
