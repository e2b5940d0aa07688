/*
 * Converts between Modbus data and text or wire bytes: names for word orders, tables and number
 * kinds, the function codes each table takes, and the encoding of numbers and bit lists.
 * encodeNumber checks a value against its kind through integerFor or realFor, lays it out
 * big-endian and then rearranges it with applyWordOrder. decodeNumber checks the byte count,
 * undoes the word order with the same reorder step and reads the big-endian result back. Invalid
 * values and wrong byte counts raise Exception; bits are packed and unpacked least significant bit
 * first.
 */
#include "modbus_client/modbus_types.h"

#include "qr_utils/errors.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

QString wordOrderName(WordOrder order)
{
    switch (order) {
    case WordOrder::ABCD: return QStringLiteral("ABCD");
    case WordOrder::CDAB: return QStringLiteral("CDAB");
    case WordOrder::BADC: return QStringLiteral("BADC");
    case WordOrder::DCBA: return QStringLiteral("DCBA");
    }
    // Reached only for a value outside the named enumerators, which then reads as ABCD.
    return QStringLiteral("ABCD");
}

std::optional<WordOrder> wordOrderFromName(QStringView name)
{
    // Matching ignores case, so "cdab" gives CDAB; any other text gives no order.
    for (auto order : {WordOrder::ABCD, WordOrder::CDAB, WordOrder::BADC, WordOrder::DCBA})
        if (name.compare(wordOrderName(order), Qt::CaseInsensitive) == 0)
            return order;
    return std::nullopt;
}

namespace {

// Copies n bytes (n even) from in to out in the given order; in and out may not overlap.
void reorder(const char *in, char *out, qsizetype n, WordOrder order)
{
    // Worked through for 4 bytes A B C D: CDAB takes word 1 then word 0, giving C D A B; DCBA also
    // swaps the two bytes inside each word, giving D C B A. Since each order is its own inverse,
    // the same step serves encoding and decoding.
    const qsizetype words = n / 2;
    const bool swapWords = order == WordOrder::CDAB || order == WordOrder::DCBA;
    const bool swapBytes = order == WordOrder::BADC || order == WordOrder::DCBA;
    for (qsizetype w = 0; w < words; ++w) {
        const qsizetype from = swapWords ? words - 1 - w : w;
        out[2 * w] = in[2 * from + (swapBytes ? 1 : 0)];
        out[2 * w + 1] = in[2 * from + (swapBytes ? 0 : 1)];
    }
}

} // namespace

QByteArray applyWordOrder(const QByteArray &bytes, WordOrder order)
{
    // ABCD is already wire order, and an odd-length block has no whole words to rearrange, so both
    // come back unchanged.
    if (order == WordOrder::ABCD || bytes.size() % 2 != 0)
        return bytes;
    QByteArray out(bytes.size(), Qt::Uninitialized);
    reorder(bytes.constData(), out.data(), bytes.size(), order);
    return out;
}

QString modbusElementTypeName(ModbusElementType type)
{
    switch (type) {
    case ModbusElementType::coil: return QStringLiteral("coil");
    case ModbusElementType::discreteInput: return QStringLiteral("discreteInput");
    case ModbusElementType::holdingRegister: return QStringLiteral("holdingRegister");
    case ModbusElementType::inputRegister: return QStringLiteral("inputRegister");
    }
    return {};
}

bool isBitTable(ModbusElementType type)
{
    return type == ModbusElementType::coil || type == ModbusElementType::discreteInput;
}

quint8 readFunctionCode(ModbusElementType type)
{
    switch (type) {
    case ModbusElementType::coil: return 1;
    case ModbusElementType::discreteInput: return 2;
    case ModbusElementType::holdingRegister: return 3;
    case ModbusElementType::inputRegister: return 4;
    }
    // Values outside the named enumerators fall back to function code 3.
    return 3;
}

std::optional<quint8> writeSingleFunctionCode(ModbusElementType type)
{
    switch (type) {
    case ModbusElementType::coil: return 5;
    case ModbusElementType::holdingRegister: return 6;
    default: return std::nullopt;
    }
}

std::optional<quint8> writeMultipleFunctionCode(ModbusElementType type)
{
    switch (type) {
    case ModbusElementType::coil: return 15;
    case ModbusElementType::holdingRegister: return 16;
    default: return std::nullopt;
    }
}

QString modbusNumberTypeName(ModbusNumberType type)
{
    switch (type) {
    case ModbusNumberType::int16: return QStringLiteral("int16");
    case ModbusNumberType::uint16: return QStringLiteral("uint16");
    case ModbusNumberType::int32: return QStringLiteral("int32");
    case ModbusNumberType::uint32: return QStringLiteral("uint32");
    case ModbusNumberType::float32: return QStringLiteral("float32");
    case ModbusNumberType::float64: return QStringLiteral("float64");
    }
    return {};
}

int byteCount(ModbusNumberType type)
{
    switch (type) {
    case ModbusNumberType::int16:
    case ModbusNumberType::uint16: return 2;
    case ModbusNumberType::int32:
    case ModbusNumberType::uint32:
    case ModbusNumberType::float32: return 4;
    case ModbusNumberType::float64: return 8;
    }
    return 2;
}

bool isFloatType(ModbusNumberType type)
{
    return type == ModbusNumberType::float32 || type == ModbusNumberType::float64;
}

QString modbusValueText(const ModbusValue &value)
{
    if (const auto *i = std::get_if<qint64>(&value))
        return QString::number(*i);
    if (const auto *d = std::get_if<double>(&value))
        return QString::number(*d, 'g', 17);
    if (const auto *b = std::get_if<QByteArray>(&value))
        return QString::fromLatin1(b->toHex(' '));
    QString bits;
    for (bool bit : std::get<QList<bool>>(value))
        bits += bit ? QLatin1Char('1') : QLatin1Char('0');
    return bits;
}

namespace {

qint64 integerFor(ModbusNumberType type, const ModbusValue &value, qint64 min, qint64 max)
{
    qint64 number = 0;
    if (const auto *i = std::get_if<qint64>(&value)) {
        number = *i;
    } else if (const auto *d = std::get_if<double>(&value)) {
        // A real is accepted only when it is finite, has no fraction and lies inside the kind's
        // range, so 3.0 passes as int16 while 3.5 or NaN raise Exception.
        if (!std::isfinite(*d) || std::trunc(*d) != *d || *d < static_cast<double>(min)
            || *d > static_cast<double>(max))
            throw Exception(QStringLiteral("Value %1 is not a %2").arg(*d).arg(modbusNumberTypeName(type)));
        number = static_cast<qint64>(*d);
    } else {
        throw Exception(QStringLiteral("A %1 element takes a number").arg(modbusNumberTypeName(type)));
    }
    // Repeats the range check for values that arrived as qint64, e.g. 70000 for uint16.
    if (number < min || number > max)
        throw Exception(QStringLiteral("Value %1 is out of range for %2").arg(number).arg(modbusNumberTypeName(type)));
    return number;
}

double realFor(ModbusNumberType type, const ModbusValue &value)
{
    if (const auto *d = std::get_if<double>(&value))
        return *d;
    if (const auto *i = std::get_if<qint64>(&value))
        return static_cast<double>(*i);
    throw Exception(QStringLiteral("A %1 element takes a number").arg(modbusNumberTypeName(type)));
}

template<typename T>
QByteArray bigEndianBytes(T v)
{
    QByteArray out(sizeof(T), Qt::Uninitialized);
    qToBigEndian(v, out.data());
    return out;
}

} // namespace

QByteArray encodeNumber(ModbusNumberType type, const ModbusValue &value, WordOrder order)
{
    QByteArray big;
    switch (type) {
    case ModbusNumberType::int16:
        big = bigEndianBytes(static_cast<qint16>(integerFor(type, value, -32768, 32767)));
        break;
    case ModbusNumberType::uint16:
        big = bigEndianBytes(static_cast<quint16>(integerFor(type, value, 0, 65535)));
        break;
    case ModbusNumberType::int32:
        big = bigEndianBytes(static_cast<qint32>(
            integerFor(type, value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max())));
        break;
    case ModbusNumberType::uint32:
        big = bigEndianBytes(static_cast<quint32>(integerFor(type, value, 0, std::numeric_limits<quint32>::max())));
        break;
    case ModbusNumberType::float32: {
        // The double is narrowed to float before its bit pattern is taken.
        const float f = static_cast<float>(realFor(type, value));
        quint32 bits;
        // memcpy copies the float's bit pattern into an integer so that qToBigEndian can order its
        // bytes.
        std::memcpy(&bits, &f, sizeof bits);
        big = bigEndianBytes(bits);
        break;
    }
    case ModbusNumberType::float64: {
        const double d = realFor(type, value);
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        big = bigEndianBytes(bits);
        break;
    }
    }
    return applyWordOrder(big, order);
}

ModbusValue decodeNumber(ModbusNumberType type, QByteArrayView wire, WordOrder order)
{
    // The check also keeps reorder within the eight-byte buffer below and guarantees it an even
    // count.
    if (wire.size() != byteCount(type))
        throw Exception(QStringLiteral("A %1 takes %2 bytes, got %3")
                            .arg(modbusNumberTypeName(type))
                            .arg(byteCount(type))
                            .arg(wire.size()));
    char p[8];
    reorder(wire.data(), p, wire.size(), order);
    switch (type) {
    // Signed kinds sign-extend into qint64 and unsigned ones stay non-negative, so 0xFFFF decodes
    // to -1 as int16 and 65535 as uint16.
    case ModbusNumberType::int16: return static_cast<qint64>(qFromBigEndian<qint16>(p));
    case ModbusNumberType::uint16: return static_cast<qint64>(qFromBigEndian<quint16>(p));
    case ModbusNumberType::int32: return static_cast<qint64>(qFromBigEndian<qint32>(p));
    case ModbusNumberType::uint32: return static_cast<qint64>(qFromBigEndian<quint32>(p));
    case ModbusNumberType::float32: {
        const quint32 bits = qFromBigEndian<quint32>(p);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return static_cast<double>(f);
    }
    case ModbusNumberType::float64: {
        const quint64 bits = qFromBigEndian<quint64>(p);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    }
    return qint64(0);
}

QByteArray packBits(const QList<bool> &bits)
{
    // One byte per started group of eight bits: 9 bits need 2 bytes.
    QByteArray out((bits.size() + 7) / 8, '\0');
    for (int i = 0; i < bits.size(); ++i)
        if (bits[i])
            out[i / 8] = static_cast<char>(static_cast<quint8>(out[i / 8]) | (1u << (i % 8)));
    return out;
}

QList<bool> unpackBits(const QByteArray &bytes, int count)
{
    QList<bool> bits;
    bits.reserve(count);
    // Stops at count or at the end of the bytes, whichever comes first, so a short array yields
    // fewer than count bits.
    for (int i = 0; i < count && i / 8 < bytes.size(); ++i)
        bits.append((static_cast<quint8>(bytes[i / 8]) >> (i % 8)) & 1u);
    return bits;
}
