#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>

// The sensor's file system is reached through a window of holding registers at
// 40800. Each command is one transaction: a request block written to the window
// (function 16), then the answer block read back from it (function 3). Blocks
// start with an 8-byte header: command, length, handle (big-endian 16 bits),
// offset (big-endian 32 bits); the data follows. The operations are members of
// CommonModbus (modbusFileOpen ... modbusFileReadStatus, _transact); these are
// the request blocks and the decoders of their answers.
namespace modbus_file {

inline constexpr quint16 windowRegister = 40800;
inline constexpr int headerSize = 8;
// Data bytes of one read or write: an answer of 8 + 232 bytes fits into the
// 250 bytes of one request.
inline constexpr int maxChunk = 232;

enum Command : quint8 { openCommand = 1, closeCommand = 2, readCommand = 3, writeCommand = 4, statusCommand = 5 };

// Mode "write" (any case) opens for writing, any other text for reading. The
// name travels one byte per character (the low 8 bits of its code), padded
// with a zero byte to an even length.
QByteArray openRequest(const QString &name, const QString &mode);
QByteArray readRequest(int handle, std::uint32_t offset, int count);
// An odd block is padded with one zero byte; the length byte counts the pad.
QByteArray writeRequest(int handle, std::uint32_t offset, const QByteArray &data);
QByteArray closeRequest(int handle);
QByteArray statusRequest(int handle);

// The answers, checked against their command, a zero length byte (the read answer's
// length byte counts its data instead) and the request's handle; each raises Exception
// with the reason when the answer does not fit. The handle of an opened file; the data of
// a read (at most `count` bytes); the count a write took; the status fields "size",
// "position", "flags" and "error".
int openAnswer(const QByteArray &answer);
QByteArray readAnswer(const QByteArray &answer, int handle, int count);
int writeAnswer(const QByteArray &answer, int handle);
void closeAnswer(const QByteArray &answer, int handle);
QMap<QString, qint64> statusAnswer(const QByteArray &answer, int handle);

} // namespace modbus_file
