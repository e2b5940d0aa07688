/*
 * Turns typed elements of a device's tables into ModbusRequest objects. The base class holds
 * table, start address and data size, and it derives the read PDU and the block-write PDU from
 * them. The number, bytes and bit subclasses each add a write path suited to their data and a
 * decoder lambda for reads. Each decoder captures only plain copies (kind, word order, size or bit
 * count), so a request does not depend on the element that built it. The ModbusPdu builders throw
 * Exception for quantities or address ranges that do not fit, so no request is returned in that
 * case.
 */
#include "modbus_client/modbus_element.h"

#include "modbus_client/modbus_pdu.h"
#include "qr_utils/errors.h"

ModbusElement::ModbusElement(QString name, QString description, ModbusElementType type, quint16 address, int byteCount)
    : m_name(std::move(name))
    , m_description(std::move(description))
    , m_type(type)
    , m_address(address)
    , m_byteCount(byteCount)
{
    // Refuses an empty or negative size at construction, so quantity() is at least 1: one byte
    // gives 8 bits on a bit table or one register on a register table.
    if (byteCount < 1)
        throw Exception(QStringLiteral("Element %1 has no data").arg(m_name));
}

int ModbusElement::quantity() const
{
    // Bit tables count 8 bits per byte, and register tables round bytes up to 16-bit registers.
    // For example, 5 bytes on the holding registers give (5+1)/2 = 3 registers, and 2 bytes on the
    // coils give 16 bits.
    return isBitTable(m_type) ? m_byteCount * 8 : (m_byteCount + 1) / 2;
}

QByteArray ModbusElement::readPdu() const
{
    // The quantity is narrowed to 16 bits here. readRequest then checks it against the per-request
    // limits and the address range, and throws if it does not fit.
    return ModbusPdu::readRequest(readFunctionCode(m_type), m_address, static_cast<quint16>(quantity()));
}

void ModbusElement::requireWritable() const
{
    // A table for which writeMultipleFunctionCode gives zero is treated as read-only. Every write
    // path passes through here before any PDU is built.
    if (!writeMultipleFunctionCode(m_type))
        throw Exception(QStringLiteral("Element %1: the %2 table cannot be written")
                            .arg(m_name, modbusElementTypeName(m_type)));
}

QByteArray ModbusElement::writeMultiplePdu(const QByteArray &data) const
{
    requireWritable();
    // On coils the raw bytes go to unpackBits with a count of data.size()*8 bits, so a byte block
    // always covers whole bytes of coils. The register tables take the bytes as they are, and
    // writeMultipleRegisters refuses an odd or oversized block.
    if (m_type == ModbusElementType::coil)
        return ModbusPdu::writeMultipleCoils(m_address, unpackBits(data, static_cast<int>(data.size()) * 8));
    return ModbusPdu::writeMultipleRegisters(m_address, data);
}

// --- numbers ---------------------------------------------------------------

ModbusNumberElement::ModbusNumberElement(QString name, QString description, ModbusElementType type, quint16 address,
                                         ModbusNumberType numberType, WordOrder wordOrder)
    : ModbusElement(std::move(name), std::move(description), type, address, ::byteCount(numberType))
    , m_numberType(numberType)
    , m_wordOrder(wordOrder)
{
}

ModbusRequest ModbusNumberElement::getReadRequest(quint8 unitId, Timeout responseTimeout) const
{
    // Kind, order and size are copied into locals so the lambda captures values rather than this.
    // The request therefore stays usable after the element is gone.
    const ModbusNumberType kind = m_numberType;
    const WordOrder order = m_wordOrder;
    const int size = byteCount();
    return ModbusRequest(name(), unitId, readPdu(), responseTimeout,
                         [kind, order, size](QByteArrayView data) -> std::optional<ModbusValue> {
                             // A size mismatch yields no value, which finish() turns into
                             // requestRxFailed. For example, a 4-byte kind must receive exactly 4
                             // data bytes.
                             if (data.size() != size)
                                 return std::nullopt;
                             return decodeNumber(kind, data, order);
                         });
}

ModbusRequest ModbusNumberElement::getWriteRequest(const ModbusValue &value, quint8 unitId,
                                                   Timeout responseTimeout) const
{
    requireWritable();
    const QByteArray wire = encodeNumber(m_numberType, value, m_wordOrder);
    // A value that encodes to one register on the holding table is sent as FC 6, with its two
    // bytes joined big-endian (first byte high). Every other case uses the block write, including
    // a 2-byte kind on the coils.
    if (type() == ModbusElementType::holdingRegister && wire.size() == 2) {
        const quint16 word = static_cast<quint16>((static_cast<quint8>(wire[0]) << 8) | static_cast<quint8>(wire[1]));
        return ModbusRequest(name(), unitId, ModbusPdu::writeSingleRegister(address(), word), responseTimeout);
    }
    return ModbusRequest(name(), unitId, writeMultiplePdu(wire), responseTimeout);
}

// --- byte blocks -------------------------------------------------------------

ModbusBytesElement::ModbusBytesElement(QString name, QString description, ModbusElementType type, quint16 address,
                                       int byteCount)
    : ModbusElement(std::move(name), std::move(description), type, address, byteCount)
{
}

ModbusRequest ModbusBytesElement::getReadRequest(quint8 unitId, Timeout responseTimeout) const
{
    const int size = byteCount();
    return ModbusRequest(name(), unitId, readPdu(), responseTimeout,
                         [size](QByteArrayView data) -> std::optional<ModbusValue> {
                             // An odd byte count reads one register more; the pad byte is dropped.
                             if (data.size() < size)
                                 return std::nullopt;
                             // Only the first byteCount bytes are kept. For example, a 3-byte
                             // element is read as 2 registers (4 bytes) and returns 3 bytes.
                             return ModbusValue(data.first(size).toByteArray());
                         });
}

ModbusRequest ModbusBytesElement::getWriteRequest(const QByteArray &bytes, quint8 unitId,
                                                  Timeout responseTimeout) const
{
    // The length must match exactly. The table check and the register-size checks follow in
    // writeMultiplePdu, which throws before any request is returned.
    if (bytes.size() != byteCount())
        throw Exception(QStringLiteral("Element %1 takes %2 bytes, got %3").arg(name()).arg(byteCount()).arg(bytes.size()));
    return ModbusRequest(name(), unitId, writeMultiplePdu(bytes), responseTimeout);
}

// --- bits --------------------------------------------------------------------

ModbusBitElement::ModbusBitElement(QString name, QString description, ModbusElementType type, quint16 address,
                                   int bitCount)
    : ModbusElement(std::move(name), std::move(description), type, address, (bitCount + 7) / 8)
    , m_bitCount(bitCount)
{
    // The base constructor has already run with (bitCount+7)/8 bytes; for example, 10 bits reserve
    // 2 bytes. Only the coil and discrete-input tables are accepted here.
    if (!isBitTable(type))
        throw Exception(QStringLiteral("Element %1: bits live in the coil and discrete-input tables").arg(this->name()));
    if (bitCount < 1)
        throw Exception(QStringLiteral("Element %1 has no bits").arg(this->name()));
}

ModbusRequest ModbusBitElement::getReadRequest(quint8 unitId, Timeout responseTimeout) const
{
    const int count = m_bitCount;
    // The read quantity is the exact bit count, not the base quantity(), which would round up to
    // whole bytes (10 bits would read 16).
    return ModbusRequest(name(), unitId, ModbusPdu::readRequest(readFunctionCode(type()), address(), static_cast<quint16>(count)),
                         responseTimeout, [count](QByteArrayView data) -> std::optional<ModbusValue> {
                             // Exactly (count+7)/8 data bytes are expected, for example 3 bytes
                             // for 17 bits. unpackBits is then given the exact count rather than
                             // the byte count times 8.
                             if (data.size() != (count + 7) / 8)
                                 return std::nullopt;
                             return ModbusValue(unpackBits(data.toByteArray(), count));
                         });
}

ModbusRequest ModbusBitElement::getWriteRequest(const QList<bool> &bits, quint8 unitId, Timeout responseTimeout) const
{
    requireWritable();
    if (bits.size() != m_bitCount)
        throw Exception(QStringLiteral("Element %1 takes %2 bits, got %3").arg(name()).arg(m_bitCount).arg(bits.size()));
    // A single bit uses FC 5 with its on/off encoding. Several bits use FC 15 with the exact count
    // rather than whole bytes.
    if (m_bitCount == 1)
        return ModbusRequest(name(), unitId, ModbusPdu::writeSingleCoil(address(), bits.first()), responseTimeout);
    return ModbusRequest(name(), unitId, ModbusPdu::writeMultipleCoils(address(), bits), responseTimeout);
}
