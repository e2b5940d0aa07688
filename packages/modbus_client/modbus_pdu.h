#pragma once

#include "modbus_client/modbus_response_code.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Protocol data units (function code + data) and the RTU and TCP frames around
// them. Pure functions: no I/O, no state.
namespace ModbusPdu {

// Largest quantities of one request.
constexpr int maxReadBits = 2000;
constexpr int maxReadRegisters = 125;
constexpr int maxWriteBits = 1968;
// Register writes take blocks of up to 250 bytes (125 words): the sensors'
// flash loader takes a whole 125-word page in one write.
constexpr int maxWriteBytes = 250;

// The vendor function of the service adapter.
constexpr quint8 vendorFunctionCode = 100;

// Requests. Each raises Exception on a quantity outside the limits above.
QByteArray readRequest(quint8 functionCode, quint16 address, quint16 quantity);   // FC 1, 2, 3, 4
QByteArray writeSingleCoil(quint16 address, bool on);                              // FC 5
QByteArray writeSingleRegister(quint16 address, quint16 value);                    // FC 6
QByteArray writeMultipleCoils(quint16 address, const QList<bool> &bits);           // FC 15
QByteArray writeMultipleRegisters(quint16 address, const QByteArray &data);        // FC 16
// FC 100: 0x64, 0xFF 0xFC, word count (big-endian), byte count, data; data of
// odd length is padded with one zero byte first.
QByteArray vendorRequest(const QByteArray &data);

// CRC-16 of Modbus RTU (polynomial 0xA001 reflected, start 0xFFFF).
quint16 crc16(QByteArrayView bytes);
// unit id + PDU + CRC (low byte first).
QByteArray rtuFrame(quint8 unitId, const QByteArray &pdu);
// MBAP header (transaction id, protocol 0, length, unit id) + PDU.
QByteArray tcpFrame(quint16 transactionId, quint8 unitId, const QByteArray &pdu);
constexpr int mbapHeaderSize = 7;

// The first frame of a TCP receive buffer: its transaction id, unit id and PDU (a view
// into the buffer) and its size in bytes.
struct MbapFrame {
    quint16 transactionId = 0;
    quint8 unitId = 0;
    QByteArrayView pdu;
    qsizetype size = 0;
};
enum class MbapScan { incomplete, invalidHeader, frame };
// Reads the frame at the start of rx: incomplete while bytes are missing, invalidHeader
// for a protocol id other than 0 or a length outside 2..254 (nothing after such a
// header can be trusted), else frame with *out filled.
MbapScan nextMbapFrame(QByteArrayView rx, MbapFrame *out);

// Total length of an RTU answer frame from its first bytes: 0 while more bytes
// are needed to tell, -1 when its function code has no known layout.
// customFunctionCode is the code of a request whose answer is laid out like a
// multiple-register write (the vendor function).
int rtuAnswerLength(QByteArrayView head, quint8 customFunctionCode = vendorFunctionCode);

// Checks an answer PDU against its request PDU: success, the exception of an
// exception answer, a wrong function code, or requestRxFailed for a length or
// contents that do not fit the request. The unit id is the framing's concern.
ModbusResponseCode checkAnswer(QByteArrayView request, QByteArrayView answer);

} // namespace ModbusPdu
