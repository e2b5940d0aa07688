#pragma once

#include "modbus_client/modbus_request.h"
#include "modbus_client/modbus_types.h"

#include <QString>

#include <chrono>
#include <optional>

// A typed piece of a device's tables: where it lives and how its bytes are read.
// Elements are small values; their requests carry what they need to decode.
class ModbusElement {
public:
    using Timeout = std::optional<std::chrono::milliseconds>;

    // byteCount: size of the element's data (on the bit tables: 8 bits per byte).
    ModbusElement(QString name, QString description, ModbusElementType type, quint16 address, int byteCount);
    virtual ~ModbusElement() = default;

    const QString &name() const { return m_name; }
    const QString &description() const { return m_description; }
    ModbusElementType type() const { return m_type; }
    quint16 address() const { return m_address; }
    int byteCount() const { return m_byteCount; }
    // Registers (register tables) or bits (bit tables) the element covers.
    int quantity() const;

protected:
    QByteArray readPdu() const;
    // The write request of the element's whole data block (FC 16, or FC 15 on coils).
    QByteArray writeMultiplePdu(const QByteArray &data) const;
    void requireWritable() const;

private:
    QString m_name;
    QString m_description;
    ModbusElementType m_type;
    quint16 m_address;
    int m_byteCount;
};

// A number in one to four registers, in the element's word order.
class ModbusNumberElement : public ModbusElement {
public:
    ModbusNumberElement(QString name, QString description, ModbusElementType type, quint16 address,
                        ModbusNumberType numberType, WordOrder wordOrder = WordOrder::ABCD);

    ModbusNumberType numberType() const { return m_numberType; }
    WordOrder wordOrder() const { return m_wordOrder; }

    // The value arrives as qint64 (integer kinds) or double (float kinds).
    ModbusRequest getReadRequest(quint8 unitId, Timeout responseTimeout = {}) const;
    // A 16-bit kind on the holding registers is written with write-single (FC 6),
    // every other kind with write-multiple (FC 16; FC 15 on coils). Raises
    // Exception for a read-only table or a value the kind cannot hold.
    ModbusRequest getWriteRequest(const ModbusValue &value, quint8 unitId, Timeout responseTimeout = {}) const;

private:
    ModbusNumberType m_numberType;
    WordOrder m_wordOrder;
};

// A block of bytes taken as they come: no word order applies.
class ModbusBytesElement : public ModbusElement {
public:
    ModbusBytesElement(QString name, QString description, ModbusElementType type, quint16 address, int byteCount);

    ModbusRequest getReadRequest(quint8 unitId, Timeout responseTimeout = {}) const;
    // Write-multiple of exactly byteCount() bytes. Raises Exception for another
    // length, an odd or too long block, or a read-only table; nothing is sent then.
    ModbusRequest getWriteRequest(const QByteArray &bytes, quint8 unitId, Timeout responseTimeout = {}) const;
};

// Single bits of the coil or discrete-input table.
class ModbusBitElement : public ModbusElement {
public:
    ModbusBitElement(QString name, QString description, ModbusElementType type, quint16 address, int bitCount = 1);

    int bitCount() const { return m_bitCount; }

    // The value arrives as QList<bool>.
    ModbusRequest getReadRequest(quint8 unitId, Timeout responseTimeout = {}) const;
    // One bit: write-single-coil (FC 5); several: write-multiple-coils (FC 15).
    ModbusRequest getWriteRequest(const QList<bool> &bits, quint8 unitId, Timeout responseTimeout = {}) const;

private:
    int m_bitCount;
};
