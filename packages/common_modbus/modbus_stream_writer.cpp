/*
 * Collects words and flattens them to bytes. Only write32BitValue applies the word order. getBytes
 * splits every word high byte first whatever the order.
 */
#include "common_modbus/modbus_stream_writer.h"

void ModbusStreamWriter::write32BitValue(quint16 low, quint16 high)
{
    if (m_endianness == WordOrder::CDAB) {
        m_words.append(low);
        m_words.append(high);
    } else {
        m_words.append(high);
        m_words.append(low);
    }
}

void ModbusStreamWriter::writeUint32(std::uint32_t value)
{
    // 0x12345678 gives low 0x5678 and high 0x1234. CDAB stores 5678 1234, and every other order
    // stores 1234 5678.
    write32BitValue(static_cast<quint16>(value & 0xFFFF), static_cast<quint16>((value >> 16) & 0xFFFF));
}

void ModbusStreamWriter::writeWords(const QList<quint16> &words)
{
    m_words.append(words);
}

QByteArray ModbusStreamWriter::getBytes() const
{
    QByteArray bytes;
    bytes.reserve(m_words.size() * 2);
    for (quint16 word : m_words) {
        bytes.append(static_cast<char>(word >> 8));
        bytes.append(static_cast<char>(word & 0xFF));
    }
    return bytes;
}
