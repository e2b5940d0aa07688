/*
 * Builds Modbus request PDUs, wraps them in RTU or TCP frames and checks what comes back. The
 * request builders validate quantities and make sure the address range stays within 65536
 * addresses, then write the function code and big-endian fields. rtuFrame adds the unit id and a
 * CRC, and tcpFrame adds an MBAP header. On the receive side, nextMbapFrame and rtuAnswerLength
 * find where a frame ends in a byte stream, and checkAnswer compares an answer PDU with its
 * request PDU. The CRC table is computed at compile time, and nothing else keeps state.
 */
#include "modbus_client/modbus_pdu.h"

#include "modbus_client/modbus_types.h"
#include "qr_utils/errors.h"

#include <QtEndian>

#include <array>
#include <cstring>

namespace ModbusPdu {

namespace {

// Writes a 16-bit value high byte first, the byte order used for addresses, quantities and values
// in these PDUs.
void appendU16(QByteArray &out, quint16 value)
{
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xFF));
}

// Reads the big-endian 16-bit value at offset at. The caller ensures that at+1 lies inside bytes.
quint16 u16At(QByteArrayView bytes, qsizetype at)
{
    return static_cast<quint16>((static_cast<quint8>(bytes[at]) << 8) | static_cast<quint8>(bytes[at + 1]));
}

// Both ends are inclusive: quantities 0 and max+1 fail, while 1 and max pass.
void checkRange(const char *what, int quantity, int max)
{
    if (quantity < 1 || quantity > max)
        throw Exception(QStringLiteral("Invalid %1: %2 (1 to %3)").arg(QLatin1String(what)).arg(quantity).arg(max));
}

void checkAddressRange(quint16 address, int quantity)
{
    // The sum is computed in int, so it cannot wrap. The last address touched is
    // address+quantity-1: for example, 65530 + 6 = 65536 passes (last address 65535), but 65530 +
    // 7 fails.
    if (address + quantity > 0x10000)
        throw Exception(QStringLiteral("Address range %1 + %2 exceeds 65535").arg(address).arg(quantity));
}

// Entry i is byte i after eight shift-and-xor steps with the reflected polynomial. With this
// table, crc16 needs only one lookup per input byte.
constexpr std::array<quint16, 256> makeCrcTable()
{
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = static_cast<quint16>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
        table[i] = crc;
    }
    return table;
}

constexpr auto crcTable = makeCrcTable();

} // namespace

QByteArray readRequest(quint8 functionCode, quint16 address, quint16 quantity)
{
    // Only FC 1 to 4 are reads. FC 1 and 2 count bits against maxReadBits, while FC 3 and 4 count
    // registers against maxReadRegisters.
    if (functionCode < 1 || functionCode > 4)
        throw Exception(QStringLiteral("Function code %1 is no read").arg(functionCode));
    checkRange(functionCode <= 2 ? "bit count" : "register count", quantity,
               functionCode <= 2 ? maxReadBits : maxReadRegisters);
    checkAddressRange(address, quantity);
    // The five bytes are the function code followed by the address and the quantity, both
    // big-endian. Every byte is written, so the uninitialized buffer is fully covered.
    QByteArray pdu(5, Qt::Uninitialized);
    pdu[0] = static_cast<char>(functionCode);
    qToBigEndian(address, pdu.data() + 1);
    qToBigEndian(quantity, pdu.data() + 3);
    return pdu;
}

QByteArray writeSingleCoil(quint16 address, bool on)
{
    // QByteArray(1, 5) is one byte of value 5, which is the function code.
    QByteArray pdu(1, 5);
    appendU16(pdu, address);
    // On is encoded as 0xFF00 and off as 0x0000. A single coil needs no quantity check, only the
    // address.
    appendU16(pdu, on ? 0xFF00 : 0x0000);
    return pdu;
}

QByteArray writeSingleRegister(quint16 address, quint16 value)
{
    QByteArray pdu(1, 6);
    appendU16(pdu, address);
    appendU16(pdu, value);
    return pdu;
}

QByteArray writeMultipleCoils(quint16 address, const QList<bool> &bits)
{
    checkRange("bit count", static_cast<int>(bits.size()), maxWriteBits);
    checkAddressRange(address, static_cast<int>(bits.size()));
    // The byte-count field holds the length of the packed block and is sent after the bit
    // quantity.
    const QByteArray packed = packBits(bits);
    QByteArray pdu(1, 15);
    appendU16(pdu, address);
    appendU16(pdu, static_cast<quint16>(bits.size()));
    pdu.append(static_cast<char>(packed.size()));
    pdu.append(packed);
    return pdu;
}

QByteArray writeMultipleRegisters(quint16 address, const QByteArray &data)
{
    // Register data must consist of whole registers: an even length from 2 to maxWriteBytes. For
    // example, 6 bytes write 3 registers.
    if (data.isEmpty() || data.size() % 2 != 0 || data.size() > maxWriteBytes)
        throw Exception(QStringLiteral("Invalid byte count: %1 (even, 2 to %2)").arg(data.size()).arg(maxWriteBytes));
    const int registers = static_cast<int>(data.size() / 2);
    checkAddressRange(address, registers);
    QByteArray pdu;
    // The 6 extra bytes are the function code (1), address (2), quantity (2) and byte count (1).
    pdu.reserve(6 + data.size());
    pdu.append(static_cast<char>(16));
    appendU16(pdu, address);
    appendU16(pdu, static_cast<quint16>(registers));
    pdu.append(static_cast<char>(data.size()));
    pdu.append(data);
    return pdu;
}

QByteArray vendorRequest(const QByteArray &data)
{
    // Odd data is padded with one zero byte so it fills whole words. For example, 5 bytes become 6
    // with a word count of 3. The size limit is checked after padding.
    QByteArray padded = data;
    if (padded.size() % 2 != 0)
        padded.append('\0');
    if (padded.size() > maxWriteBytes)
        throw Exception(QStringLiteral("Invalid byte count: %1 (at most %2)").arg(padded.size()).arg(maxWriteBytes));
    QByteArray pdu;
    pdu.append(static_cast<char>(vendorFunctionCode));
    // The fixed field 0xFFFC takes the place of the start address in the block-write layout.
    appendU16(pdu, 0xFFFC);
    appendU16(pdu, static_cast<quint16>(padded.size() / 2));
    pdu.append(static_cast<char>(padded.size() & 0xFF));
    pdu.append(padded);
    return pdu;
}

quint16 crc16(QByteArrayView bytes)
{
    // Starts at 0xFFFF. For each byte, the low CRC byte xor the input selects a table entry, which
    // is xored with the old CRC shifted right by 8.
    quint16 crc = 0xFFFF;
    for (char c : bytes)
        crc = static_cast<quint16>((crc >> 8) ^ crcTable[(crc ^ static_cast<quint8>(c)) & 0xFF]);
    return crc;
}

QByteArray rtuFrame(quint8 unitId, const QByteArray &pdu)
{
    // The frame holds the unit id, the PDU and two CRC bytes (pdu.size() + 3). The CRC covers the
    // unit id and the PDU and is stored low byte first.
    QByteArray frame(pdu.size() + 3, Qt::Uninitialized);
    char *p = frame.data();
    p[0] = static_cast<char>(unitId);
    std::memcpy(p + 1, pdu.constData(), static_cast<size_t>(pdu.size()));
    const quint16 crc = crc16(QByteArrayView(p, pdu.size() + 1));
    qToLittleEndian(crc, p + pdu.size() + 1);
    return frame;
}

QByteArray tcpFrame(quint16 transactionId, quint8 unitId, const QByteArray &pdu)
{
    // The length field counts the unit id plus the PDU, and the protocol id is written as 0.
    QByteArray frame(mbapHeaderSize + pdu.size(), Qt::Uninitialized);
    char *p = frame.data();
    qToBigEndian(transactionId, p);
    qToBigEndian(quint16(0), p + 2);
    qToBigEndian(static_cast<quint16>(pdu.size() + 1), p + 4);
    p[6] = static_cast<char>(unitId);
    std::memcpy(p + mbapHeaderSize, pdu.constData(), static_cast<size_t>(pdu.size()));
    return frame;
}

MbapScan nextMbapFrame(QByteArrayView rx, MbapFrame *out)
{
    // The whole 7-byte header must be present before any of its fields are read.
    if (rx.size() < mbapHeaderSize)
        return MbapScan::incomplete;
    const auto u16 = [rx](qsizetype pos) {
        return static_cast<quint16>((static_cast<quint8>(rx[pos]) << 8) | static_cast<quint8>(rx[pos + 1]));
    };
    const quint16 protocolId = u16(2);
    const quint16 length = u16(4);
    if (protocolId != 0 || length < 2 || length > 254)
        return MbapScan::invalidHeader;
    // The length covers the unit id and the PDU, so the frame spans 6 + length bytes. For example,
    // a length of 6 gives a 12-byte frame with a 5-byte PDU.
    const qsizetype frameSize = 6 + length;
    if (rx.size() < frameSize)
        return MbapScan::incomplete;
    out->transactionId = u16(0);
    out->unitId = static_cast<quint8>(rx[6]);
    // The PDU is a view into rx and is only valid while rx's bytes stay unchanged.
    out->pdu = rx.sliced(mbapHeaderSize, frameSize - mbapHeaderSize);
    out->size = frameSize;
    return MbapScan::frame;
}

int rtuAnswerLength(QByteArrayView head, quint8 customFunctionCode)
{
    // An RTU answer starts with the unit id, so the function code is head[1], and both bytes are
    // needed before anything can be told.
    if (head.size() < 2)
        return 0;
    const quint8 fc = static_cast<quint8>(head[1]);
    // An exception answer is the unit id, function code, exception code and CRC, which makes 5
    // bytes.
    if (fc & 0x80)
        return 5;
    switch (fc) {
    case 1: case 2: case 3: case 4:
        if (head.size() < 3)
            return 0;
        // A read answer carries its byte count in head[2], so its length is the unit id, code,
        // count, data and CRC. For example, a count of 4 gives 3 + 4 + 2 = 9.
        return 3 + static_cast<quint8>(head[2]) + 2;
    case 5: case 6: case 15: case 16:
        // A write answer echoes the address plus a value or quantity: 1 + 1 + 4 + 2 = 8 bytes.
        return 8;
    default:
        // The custom code is sized like a write answer. Any other code gives -1 because its frame
        // length cannot be told.
        return fc == customFunctionCode ? 8 : -1;
    }
}

ModbusResponseCode checkAnswer(QByteArrayView request, QByteArrayView answer)
{
    // Both arguments are PDUs without unit id or CRC, and an empty one cannot be compared.
    if (request.isEmpty() || answer.isEmpty())
        return ModbusResponseCode::requestRxFailed;
    const quint8 fc = static_cast<quint8>(request[0]);
    const quint8 answerFc = static_cast<quint8>(answer[0]);
    // An exception answer repeats the request's code with the high bit set and carries exactly one
    // exception byte.
    if (answerFc == (fc | 0x80)) {
        if (answer.size() != 2)
            return ModbusResponseCode::requestRxFailed;
        return modbusResponseCodeFromException(static_cast<quint8>(answer[1]));
    }
    if (answerFc != fc)
        return ModbusResponseCode::requestRxWrongFunctionCode;
    switch (fc) {
    case 1: case 2: case 3: case 4: {
        if (request.size() < 5 || answer.size() < 2)
            return ModbusResponseCode::requestRxFailed;
        const int quantity = u16At(request, 3);
        // The quantity is read from request offset 3. Bit reads round up to whole bytes and
        // register reads take two bytes each: for example, 10 coils need 2 bytes and 3 registers
        // need 6.
        const int expected = fc <= 2 ? (quantity + 7) / 8 : quantity * 2;
        const int declared = static_cast<quint8>(answer[1]);
        // Both the declared byte count and the actual length must match, so a truncated or padded
        // answer fails.
        if (declared != expected || answer.size() != 2 + expected)
            return ModbusResponseCode::requestRxFailed;
        return ModbusResponseCode::requestSucceed;
    }
    case 5: case 6: case 15: case 16:
        // The answer echoes address and value (5, 6) or address and quantity (15, 16).
        if (answer.size() != 5 || request.size() < 5 || answer.sliced(1, 4) != request.sliced(1, 4))
            return ModbusResponseCode::requestRxFailed;
        return ModbusResponseCode::requestSucceed;
    default:
        // A custom request: answered like a multiple-register write, four bytes
        // after the function code, not examined further.
        return answer.size() == 5 ? ModbusResponseCode::requestSucceed : ModbusResponseCode::requestRxFailed;
    }
}

} // namespace ModbusPdu
