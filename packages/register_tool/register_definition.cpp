/*
 * Defines the stored names, display labels and JSON form of register definitions, and the limits
 * they must keep. Each enum has a stored name, read back through enumFromLabel over the array of
 * all its values, and a separate label for display. toConfigurationJson and fromConfigurationJson
 * form the stored round trip. The reader fills missing or null members with defaults and raises
 * Exception naming the member for a wrong kind or an unknown name. registerCountOf fixes the block
 * size of each data type; rangeError and register access both depend on it.
 */
#include "register_tool/register_definition.h"

#include "qr_utils/enum_label.h"
#include "qr_utils/errors.h"

#include <array>
#include <limits>

namespace {

// The name lookups search these arrays, so a value missing here could not be read back from the
// store.
constexpr std::array kAccesses = {ModbusRegisterAccess001::read, ModbusRegisterAccess001::write,
                                  ModbusRegisterAccess001::readWrite};
constexpr std::array kFormats = {ModbusRegisterValueFormat001::standard, ModbusRegisterValueFormat001::versionUInt32,
                                 ModbusRegisterValueFormat001::dateUInt32, ModbusRegisterValueFormat001::lockedFloat};

using Json = nlohmann::ordered_json;

// Produces messages such as: Stored register member "address" is not an integer.
[[noreturn]] void badMember(const char *member, const QString &why)
{
    throw Exception(QStringLiteral("Stored register member \"%1\" %2").arg(QLatin1String(member), why));
}

// The member, or null when it is missing.
const Json *member(const Json &object, const char *name)
{
    // A null member counts as missing, so "address": null gives the fallback 0.
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString textMember(const Json &object, const char *name, const QString &fallback)
{
    const Json *m = member(object, name);
    if (!m)
        return fallback;
    if (!m->is_string())
        badMember(name, QStringLiteral("is not a string"));
    return QString::fromStdString(m->get<std::string>());
}

qint64 integerMember(const Json &object, const char *name, qint64 fallback)
{
    const Json *m = member(object, name);
    if (!m)
        return fallback;
    // Unsigned numbers above the qint64 maximum are refused: 18446744073709551615 gives "is too
    // large".
    if (m->is_number_unsigned()) {
        if (m->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            badMember(name, QStringLiteral("is too large"));
        return qint64(m->get<std::uint64_t>());
    }
    // Fractional numbers such as 2.5 are not integers for the JSON library, and are refused.
    if (!m->is_number_integer())
        badMember(name, QStringLiteral("is not an integer"));
    return m->get<qint64>();
}

bool flagMember(const Json &object, const char *name)
{
    const Json *m = member(object, name);
    if (!m)
        return false;
    // Only true JSON booleans count: 1 or "true" is refused.
    if (!m->is_boolean())
        badMember(name, QStringLiteral("is not a boolean"));
    return m->get<bool>();
}

template<typename E, typename FromName>
E enumMember(const Json &object, const char *name, const QString &fallback, FromName fromName)
{
    // The fallback text goes through the same lookup, so a missing member gives the value that the
    // fallback names.
    const QString text = textMember(object, name, fallback);
    const std::optional<E> value = fromName(text);
    if (!value)
        badMember(name, QStringLiteral("names no value: \"%1\"").arg(text));
    return *value;
}

} // namespace

// A view over a static array, valid for the whole program.
std::span<const ModbusRegisterAccess001> allRegisterAccesses()
{
    return kAccesses;
}

std::span<const ModbusRegisterValueFormat001> allRegisterValueFormats()
{
    return kFormats;
}

QString registerAccessName(ModbusRegisterAccess001 access)
{
    switch (access) {
    case ModbusRegisterAccess001::read: return QStringLiteral("read");
    case ModbusRegisterAccess001::write: return QStringLiteral("write");
    case ModbusRegisterAccess001::readWrite: return QStringLiteral("readWrite");
    }
    // Reached only for an access value outside the enum.
    return QString();
}

QString registerAccessLabel(ModbusRegisterAccess001 access)
{
    switch (access) {
    case ModbusRegisterAccess001::read: return QStringLiteral("Read");
    case ModbusRegisterAccess001::write: return QStringLiteral("Write");
    case ModbusRegisterAccess001::readWrite: return QStringLiteral("Read/Write");
    }
    return QString();
}

std::optional<ModbusRegisterAccess001> registerAccessFromName(const QString &name)
{
    return enumFromLabel(allRegisterAccesses(), name, registerAccessName);
}

QString registerValueFormatName(ModbusRegisterValueFormat001 format)
{
    switch (format) {
    case ModbusRegisterValueFormat001::standard: return QStringLiteral("standard");
    case ModbusRegisterValueFormat001::versionUInt32: return QStringLiteral("versionUInt32");
    case ModbusRegisterValueFormat001::dateUInt32: return QStringLiteral("dateUInt32");
    case ModbusRegisterValueFormat001::lockedFloat: return QStringLiteral("lockedFloat");
    }
    return QString();
}

QString registerValueFormatLabel(ModbusRegisterValueFormat001 format)
{
    switch (format) {
    case ModbusRegisterValueFormat001::standard: return QStringLiteral("Standard");
    case ModbusRegisterValueFormat001::versionUInt32: return QStringLiteral("Version (uint32)");
    case ModbusRegisterValueFormat001::dateUInt32: return QStringLiteral("Date (uint32)");
    case ModbusRegisterValueFormat001::lockedFloat: return QStringLiteral("Locked (float)");
    }
    return QString();
}

std::optional<ModbusRegisterValueFormat001> registerValueFormatFromName(const QString &name)
{
    return enumFromLabel(allRegisterValueFormats(), name, registerValueFormatName);
}

QString registerDataTypeName(ModbusDataType type)
{
    // Only boolean has a stored name different from its modbus label; every other type is stored
    // under its label.
    return type == ModbusDataType::boolean ? QStringLiteral("boolean") : modbusDataTypeLabel(type);
}

std::optional<ModbusDataType> registerDataTypeFromName(const QString &name)
{
    return enumFromLabel(allModbusDataTypes(), name, registerDataTypeName);
}

// A float_ with wordCount 7 still counts 2 registers.
qint64 registerCountOf(ModbusDataType type, qint64 wordCount)
{
    switch (type) {
    case ModbusDataType::int16:
    case ModbusDataType::uint16:
    case ModbusDataType::boolean:
        return 1;
    case ModbusDataType::int32:
    case ModbusDataType::uint32:
    case ModbusDataType::float_:
        return 2;
    case ModbusDataType::double_:
    case ModbusDataType::uint32float:
        return 4;
    case ModbusDataType::string:
    case ModbusDataType::raw:
        break;
    }
    // Returned unchecked; rangeError bounds it for string and raw.
    return wordCount;
}

ModbusRegisterDefinition001 ModbusRegisterDefinition001::copy() const
{
    // Busy and status belong to a running operation and are cleared; the value is kept.
    ModbusRegisterDefinition001 c = *this;
    c.isBusy = false;
    c.statusText.reset();
    return c;
}

nlohmann::ordered_json ModbusRegisterDefinition001::toConfigurationJson() const
{
    // ordered_json writes the members in this order. Value, busy flag and status text are not
    // stored.
    Json o = Json::object();
    o["name"] = name.toStdString();
    o["address"] = address;
    o["dataType"] = registerDataTypeName(dataType).toStdString();
    o["access"] = registerAccessName(access).toStdString();
    o["wordCount"] = wordCount;
    o["valueFormat"] = registerValueFormatName(valueFormat).toStdString();
    o["writeSecureRegister"] = writeSecureRegister;
    o["factoryMode"] = factoryMode;
    o["gatewayMode"] = gatewayMode;
    return o;
}

ModbusRegisterDefinition001 ModbusRegisterDefinition001::fromConfigurationJson(const nlohmann::ordered_json &object)
{
    if (!object.is_object())
        throw Exception(QStringLiteral("Stored register entry is not an object"));
    ModbusRegisterDefinition001 d;
    d.name = textMember(object, "name", QString());
    d.address = integerMember(object, "address", 0);
    // Missing members take defaults: uint32, readWrite, 2 words, standard, flags false, address 0,
    // empty name.
    d.dataType = enumMember<ModbusDataType>(object, "dataType", QStringLiteral("uint32"), registerDataTypeFromName);
    d.access = enumMember<ModbusRegisterAccess001>(object, "access", QStringLiteral("readWrite"), registerAccessFromName);
    d.wordCount = integerMember(object, "wordCount", 2);
    d.valueFormat = enumMember<ModbusRegisterValueFormat001>(object, "valueFormat", QStringLiteral("standard"),
                                                             registerValueFormatFromName);
    d.writeSecureRegister = flagMember(object, "writeSecureRegister");
    d.factoryMode = flagMember(object, "factoryMode");
    d.gatewayMode = flagMember(object, "gatewayMode");
    return d;
}

std::optional<QString> ModbusRegisterDefinition001::rangeError() const
{
    // Address first, then the length of string and raw, then the block's end. At the highest
    // address, a uint32 fails the third check, since its last register is one past the limit.
    if (address < 0 || address > kMaxRegisterAddress)
        return QStringLiteral("Address %1 is outside 0 to %2.").arg(address).arg(kMaxRegisterAddress);
    const bool sized = dataType == ModbusDataType::string || dataType == ModbusDataType::raw;
    if (sized && (wordCount < kMinWordCount || wordCount > kMaxWordCount))
        return QStringLiteral("Length %1 is outside %2 to %3 words.").arg(wordCount).arg(kMinWordCount).arg(kMaxWordCount);
    // For fixed-size types wordCount is ignored, through registerCountOf.
    const qint64 last = address + registerCountOf(dataType, wordCount) - 1;
    if (last > kMaxRegisterAddress)
        return QStringLiteral("Registers %1 to %2 go beyond %3.").arg(address).arg(last).arg(kMaxRegisterAddress);
    return std::nullopt;
}

bool ModbusRegisterDefinition001::sameStoredFields(const ModbusRegisterDefinition001 &other) const
{
    // Compares the stored JSON, so value, busy flag and status text never make two definitions
    // differ.
    return toConfigurationJson() == other.toConfigurationJson();
}

// Leaves the three mode flags and the value as they were.
void applyTemplate(ModbusRegisterDefinition001 &definition, const ModbusRegisterTemplate001 &source)
{
    definition.name = source.name;
    definition.address = source.address;
    definition.dataType = source.dataType;
    definition.wordCount = source.wordCount;
    definition.access = source.access;
    definition.valueFormat = source.valueFormat;
}
