#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <variant>

// The order of the bytes of a multi-register value on the wire. With A the most
// significant byte of a 32-bit value: ABCD sends A B C D, CDAB C D A B (words
// swapped), BADC B A D C (bytes swapped in each word), DCBA D C B A. For 64-bit
// values CDAB and DCBA reverse all four words; a 16-bit value only sees the byte
// swap of BADC and DCBA.
enum class WordOrder { ABCD = 0, CDAB = 1, BADC = 2, DCBA = 3 };

QString wordOrderName(WordOrder order);
std::optional<WordOrder> wordOrderFromName(QStringView name);

// Rearranges the big-endian bytes (most significant first) of a 2-, 4- or
// 8-byte value into wire order. The mapping is its own inverse, so it also
// turns wire bytes back into big-endian bytes.
QByteArray applyWordOrder(const QByteArray &bytes, WordOrder order);

// The four tables of a Modbus device.
enum class ModbusElementType { coil, discreteInput, holdingRegister, inputRegister };

QString modbusElementTypeName(ModbusElementType type);
bool isBitTable(ModbusElementType type);
quint8 readFunctionCode(ModbusElementType type);
// Function codes of the writes a table takes; none for the read-only tables.
std::optional<quint8> writeSingleFunctionCode(ModbusElementType type);
std::optional<quint8> writeMultipleFunctionCode(ModbusElementType type);

// The number kinds a register element holds.
enum class ModbusNumberType { int16, uint16, int32, uint32, float32, float64 };

QString modbusNumberTypeName(ModbusNumberType type);
int byteCount(ModbusNumberType type);
bool isFloatType(ModbusNumberType type);

// A decoded value: integers as qint64, reals as double, byte blocks, bits.
using ModbusValue = std::variant<qint64, double, QByteArray, QList<bool>>;

QString modbusValueText(const ModbusValue &value);

// Encodes a number into its wire bytes in the given order. Integer kinds take
// an integer (or a real with no fraction) inside their range, float kinds any
// number; anything else raises Exception.
QByteArray encodeNumber(ModbusNumberType type, const ModbusValue &value, WordOrder order);
// Decodes wire bytes (exactly byteCount(type) of them) into qint64 or double.
ModbusValue decodeNumber(ModbusNumberType type, QByteArrayView wire, WordOrder order);

// Packs bits as Modbus does: the first bit in the lowest bit of the first byte.
QByteArray packBits(const QList<bool> &bits);
QList<bool> unpackBits(const QByteArray &bytes, int count);
