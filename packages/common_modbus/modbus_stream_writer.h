#pragma once

#include "modbus_client/modbus_types.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

// A growing list of 16-bit words from which register images are built (the
// guarded write, the flash operations). 32-bit values take the connection's
// word order only as far as the order of their two words goes: CDAB puts the
// low word first, every other order the high word first. Words themselves are
// never byte-swapped; getBytes() writes each word high byte first.
class ModbusStreamWriter {
public:
    explicit ModbusStreamWriter(WordOrder endianness = WordOrder::ABCD) : m_endianness(endianness) {}

    WordOrder endianness() const { return m_endianness; }
    const QList<quint16> &words() const { return m_words; }

    void write32BitValue(quint16 low, quint16 high);
    void writeUint32(std::uint32_t value);
    void writeWords(const QList<quint16> &words);

    // Two bytes per word, high byte first, in list order.
    QByteArray getBytes() const;

private:
    WordOrder m_endianness;
    QList<quint16> m_words;
};
