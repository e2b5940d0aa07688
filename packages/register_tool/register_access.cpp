/*
 * Converts between ParaValue and the register block of each Modbus data type, and moves that block
 * through a sensor interface. Reads and writes size the block with registerCountOf and address it
 * with a record from registerToolRecord. They use a RegisterCodec built from the link's word order
 * for 32- and 64-bit values, while 16-bit integers are always big-endian. A write fully encodes
 * the value before anything is sent, which checks its kind and range. A secure write then sends
 * only the integer's 32-bit pattern, not the block.
 */
#include "register_tool/register_access.h"

#include "register_tool/register_definition.h"
#include "qr_utils/errors.h"
#include "sensor_interface/register_codec.h"

#include <QtEndian>

#include <cmath>
#include <limits>

namespace {

struct IntegerRange {
    qint64 min;
    qint64 max;
};

// Gives none for every non-integer type; writeRegisterValue uses that to refuse secure writes of
// those types.
std::optional<IntegerRange> integerRange(ModbusDataType type)
{
    switch (type) {
    case ModbusDataType::int16: return IntegerRange{std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()};
    case ModbusDataType::uint16: return IntegerRange{0, std::numeric_limits<quint16>::max()};
    case ModbusDataType::boolean: return IntegerRange{0, 1};
    case ModbusDataType::int32: return IntegerRange{std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    case ModbusDataType::uint32: return IntegerRange{0, std::numeric_limits<quint32>::max()};
    default: return std::nullopt;
    }
}

QByteArray bigEndian16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The integer as the 16- or 32-bit pattern of its type.
std::uint32_t integerPattern(ModbusDataType type, qint64 value)
{
    // 16-bit types keep only their low 16 bits: int16 -1 becomes 0x0000FFFF, not 0xFFFFFFFF.
    if (registerCountOf(type, 2) == 1)
        return static_cast<quint16>(value);
    return static_cast<std::uint32_t>(value);
}

QByteArray encode(const RegisterCodec &codec, ModbusDataType type, const ParaValue &value, qint64 count)
{
    // Two bytes per register: a count of 4 gives an 8-byte block.
    const qsizetype size = static_cast<qsizetype>(count * 2);
    QByteArray bytes(size, '\0');
    switch (type) {
    case ModbusDataType::string: {
        const auto *text = std::get_if<QString>(&value);
        if (!text)
            throw Exception(QStringLiteral("Expected a string value."));
        // The limit counts UTF-8 bytes, so a character of two bytes uses two of them. "AB" in 3
        // words becomes "AB" followed by four spaces.
        QByteArray utf8 = text->toUtf8();
        if (utf8.size() > size)
            throw Exception(QStringLiteral("String exceeds the configured register length."));
        utf8.append(QByteArray(size - utf8.size(), ' '));
        return utf8;
    }
    case ModbusDataType::raw: {
        const auto *raw = std::get_if<QByteArray>(&value);
        if (!raw)
            throw Exception(QStringLiteral("Expected bytes."));
        // Raw values must fill the block exactly, neither shorter nor longer.
        if (raw->size() != size)
            throw Exception(QStringLiteral("Raw value must have %1 bytes.").arg(size));
        return *raw;
    }
    case ModbusDataType::float_:
    case ModbusDataType::double_:
    case ModbusDataType::uint32float: {
        const std::optional<double> real = paraReal(value);
        // A bool is refused as a float, whatever paraReal gives for it.
        if (!real || std::holds_alternative<bool>(value))
            throw Exception(QStringLiteral("Expected a float value."));
        if (type == ModbusDataType::float_) {
            codec.wrFloat(bytes, 0, *real);
        } else if (type == ModbusDataType::double_) {
            // Doubles are encoded by the codec's block encoder, given a record of this type and
            // count.
            ModbusRegisterConfig reg = registerToolRecord(0, type, count);
            bytes = codec.encodeBlock(reg, type, *real);
        } else {
            // Integer part and fraction, each in the word order, as the reads take them.
            if (!(*real >= 0.0 && *real < 4294967296.0))
                throw Exception(QStringLiteral("Value %1 is outside 0 to 4294967295 for uint32float.").arg(*real));
            // 12.75 writes 12 as a uint32 into bytes 0 to 3, and 0.75 as a float into bytes 4 to
            // 7.
            const double whole = std::floor(*real);
            codec.wrU32(bytes, 0, static_cast<std::uint32_t>(whole));
            codec.wrFloat(bytes, 4, *real - whole);
        }
        return bytes;
    }
    case ModbusDataType::int16:
    case ModbusDataType::uint16:
    case ModbusDataType::boolean:
    case ModbusDataType::int32:
    case ModbusDataType::uint32:
        break;
    }
    // Only the five integer types reach this point, and each needs a qint64; a bool value for the
    // boolean type fails here with "Expected an integer value."
    const auto *integer = std::get_if<qint64>(&value);
    if (!integer)
        throw Exception(QStringLiteral("Expected an integer value."));
    // Each of the five types that reach here has a range in integerRange.
    const IntegerRange range = *integerRange(type);
    if (*integer < range.min || *integer > range.max)
        throw Exception(QStringLiteral("Value %1 is outside %2 to %3 for %4.")
                            .arg(*integer)
                            .arg(range.min)
                            .arg(range.max)
                            .arg(modbusDataTypeLabel(type)));
    // One register is written big-endian; two go through wrU32 in the link's word order.
    if (count == 1)
        return bigEndian16(static_cast<quint16>(*integer));
    codec.wrU32(bytes, 0, static_cast<std::uint32_t>(*integer));
    return bytes;
}

std::optional<ParaValue> decode(const RegisterCodec &codec, ModbusDataType type, const QByteArray &bytes, qint64 count)
{
    // Only a short block is refused. A longer one is accepted, and string and raw return every
    // delivered byte, pad spaces included.
    if (bytes.size() < count * 2)
        throw Exception(QStringLiteral("The sensor delivered %1 bytes, %2 are needed.").arg(bytes.size()).arg(count * 2));
    switch (type) {
    case ModbusDataType::string:
        return QString::fromUtf8(bytes);
    case ModbusDataType::raw:
        return bytes;
    case ModbusDataType::int16:
        // 16-bit values come from the first two bytes, big-endian whatever the word order; int16
        // extends the sign, so 0xFFFF reads as -1.
        return qint64(qFromBigEndian<qint16>(bytes.constData()));
    case ModbusDataType::uint16:
    case ModbusDataType::boolean:
        return qint64(qFromBigEndian<quint16>(bytes.constData()));
    case ModbusDataType::int32:
        // The 32-bit pattern is taken as signed: 0xFFFFFFFF reads as -1.
        return qint64(static_cast<qint32>(codec.rdU32(bytes, 0)));
    case ModbusDataType::uint32:
        return qint64(codec.rdU32(bytes, 0));
    case ModbusDataType::float_:
        return codec.rdFloat(bytes, 0);
    case ModbusDataType::double_:
    case ModbusDataType::uint32float:
        return codec.decodeBlock(type, bytes);
    }
    // Reached only for a type value outside the enum.
    return std::nullopt;
}

} // namespace

// The id and description are fixed and mark every record as the tool's own; the other fields come
// from the call.
ModbusRegisterConfig registerToolRecord(int address, ModbusDataType type, qint64 registerCount)
{
    ModbusRegisterConfig reg;
    reg.id = QStringLiteral("modbusRegisterTool");
    reg.address = address;
    reg.type = 3;
    reg.datatyp = modbusDataTypeLabel(type);
    reg.len = registerCount;
    reg.description = QStringLiteral("Modbus Register Tool");
    return reg;
}

QCoro::Task<std::optional<ParaValue>> readRegisterValue(SensorInterfacePtr link, int address, ModbusDataType type,
                                                        int wordCount)
{
    // wordCount matters only for string and raw; the other types have fixed counts.
    const qint64 count = registerCountOf(type, wordCount);
    const ModbusRegisterConfig reg = registerToolRecord(address, type, count);
    const std::optional<QByteArray> bytes = co_await link->getBytes(reg);
    // No bytes gives none without decoding, so a failed read is not an error here.
    if (!bytes)
        co_return std::nullopt;
    co_return decode(RegisterCodec(link->wordOrder()), type, *bytes, count);
}

QCoro::Task<> writeRegisterValue(SensorInterfacePtr link, int address, ParaValue value, ModbusDataType type,
                                 int wordCount, bool secure)
{
    const qint64 count = registerCountOf(type, wordCount);
    // Refused before encoding or any traffic, since the guarded write carries only an integer.
    if (secure && !integerRange(type))
        throw UnsupportedError(
            QStringLiteral("Secure writes are not supported for %1 registers.").arg(modbusDataTypeLabel(type)));
    const RegisterCodec codec(link->wordOrder());
    // Also runs for secure writes, as the check: a secure int16 write of 70000 throws the range
    // error before anything is sent.
    const QByteArray bytes = encode(codec, type, value, count); // checks kind and range
    if (secure) {
        // std::get finds a qint64 here, because encode accepted nothing else for the integer
        // types.
        co_await link->writeSecureRegister(address, integerPattern(type, std::get<qint64>(value)));
        co_return;
    }
    const ModbusRegisterConfig reg = registerToolRecord(address, type, count);
    co_await link->writeBytes(reg, bytes);
}
