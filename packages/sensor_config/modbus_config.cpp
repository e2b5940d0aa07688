/*
 * Describes Modbus registers and their data types. It converts register lists between JSON and
 * records, turns each data type into its label and back, and keeps a fixed set of common registers
 * that can be looked up by id.
 */
#include "sensor_config/modbus_config.h"

#include "qr_utils/enum_label.h"

#include <array>

using namespace json_read;

namespace {

// Lists every enumerator and is the set handed to the label lookup; a new data type needs an entry
// here and one in modbusDataTypeLabel.
constexpr std::array kModbusDataTypes = {
    ModbusDataType::raw, ModbusDataType::int16, ModbusDataType::uint16, ModbusDataType::int32,
    ModbusDataType::uint32, ModbusDataType::float_, ModbusDataType::double_, ModbusDataType::boolean,
    ModbusDataType::string, ModbusDataType::uint32float,
};

} // namespace

std::span<const ModbusDataType> allModbusDataTypes()
{
    return kModbusDataTypes;
}

// Two labels differ from the enumerator names: float_ gives "float" and boolean gives "bool". A
// value outside the enumeration gives empty text.
QString modbusDataTypeLabel(ModbusDataType type)
{
    switch (type) {
    case ModbusDataType::raw: return QStringLiteral("raw");
    case ModbusDataType::int16: return QStringLiteral("int16");
    case ModbusDataType::uint16: return QStringLiteral("uint16");
    case ModbusDataType::int32: return QStringLiteral("int32");
    case ModbusDataType::uint32: return QStringLiteral("uint32");
    case ModbusDataType::float_: return QStringLiteral("float");
    case ModbusDataType::double_: return QStringLiteral("double");
    case ModbusDataType::boolean: return QStringLiteral("bool");
    case ModbusDataType::string: return QStringLiteral("string");
    case ModbusDataType::uint32float: return QStringLiteral("uint32float");
    }
    return {};
}

std::optional<ModbusDataType> modbusDataTypeFromLabel(const QString &label)
{
    return enumFromLabel(allModbusDataTypes(), label, modbusDataTypeLabel);
}

// The id is read outside the try so that the error context can name it, which means an id of the
// wrong type is raised without that prefix. address and len default to 0 and the texts to empty.
// Example: type given as "3" fails as "(id IdWordOrder).type: expected integer, found text \"3\"".
ModbusRegisterConfig ModbusRegisterConfig::fromJson(const Json &object)
{
    ModbusRegisterConfig r;
    r.id = optText(object, "id");
    try {
        r.address = optInt(object, "address", 0);
        r.type = reqInt(object, "type");
        r.datatyp = optText(object, "datatyp");
        r.len = optInt(object, "len", 0);
        r.description = optText(object, "description");
    } catch (...) {
        rethrowWithContext(QStringLiteral("(id %1)").arg(r.id));
    }
    return r;
}

Json ModbusRegisterConfig::toJson() const
{
    // Writes every key, empty texts and zeros included, in this fixed order, which the ordered
    // Json keeps.
    Json o = Json::object();
    o["id"] = text(id);
    o["address"] = address;
    o["type"] = type;
    o["datatyp"] = text(datatyp);
    o["len"] = len;
    o["description"] = text(description);
    return o;
}

ModbusConfig ModbusConfig::fromJson(const Json &object)
{
    ModbusConfig c;
    c.version = reqText(object, "Version");
    c.date = reqText(object, "Date");
    c.description = reqText(object, "Description");
    // A register error gets the list prefix as well, for example "Modbus Registers[1].(id
    // IdWordOrder).type: expected integer, found text \"3\"".
    c.registers = parseObjectList<ModbusRegisterConfig>(reqArray(object, "Modbus Registers"), "Modbus Registers",
                                                        &ModbusRegisterConfig::fromJson);
    return c;
}

Json ModbusConfig::toJson() const
{
    Json o = Json::object();
    o["Version"] = text(version);
    o["Date"] = text(date);
    o["Description"] = text(description);
    Json list = Json::array();
    for (const ModbusRegisterConfig &r : registers)
        list.push_back(r.toJson());
    o["Modbus Registers"] = list;
    return o;
}

namespace modbus_common {

const QList<ModbusRegisterConfig> &modbusRegisters()
{
    // Built once, on the first call, and shared from then on.
    static const QList<ModbusRegisterConfig> registers = {
        {QStringLiteral("IdCodesig"), 16, 3, QStringLiteral("uint32"), 2, QStringLiteral("Code signature")},
        {QStringLiteral("IdWordOrder"), 2004, 3, QStringLiteral("uint16"), 1, QStringLiteral("Word Order.")},
        {QStringLiteral("IdMbTcpByteOrder"), 3226, 3, QStringLiteral("uint16"), 1, QStringLiteral("Modbus TCP Byte Order.")},
    };
    return registers;
}

const QHash<QString, ModbusRegisterConfig> &modbusRegisterMap()
{
    // Built once from modbusRegisters. A repeated id would keep only the last entry, since insert
    // replaces an existing key.
    static const QHash<QString, ModbusRegisterConfig> map = [] {
        QHash<QString, ModbusRegisterConfig> m;
        for (const ModbusRegisterConfig &r : modbusRegisters())
            m.insert(r.id, r);
        return m;
    }();
    return map;
}

} // namespace modbus_common
