/*
 * Builds the byte blocks of a file protocol carried through a window of holding registers, decodes
 * their answers, and runs each command as one transaction on the connection. Each CommonModbus
 * command builds its request with a modbus_file function. It hands the request to _transact with
 * the answer length it expects, then passes the returned bytes to the matching decoder, which
 * raises Exception when the command, length byte or handle does not fit. _transact holds the
 * connection's file transaction lock from the write until the answer is read, so commands from
 * several tasks on one connection run one after another. Handles are masked to 16 bits before they
 * go into a header.
 */
#include "common_modbus/modbus_file_protocol.h"

#include "common_modbus/common_modbus.h"

#include "modbus_client/modbus_element.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"

#include <QStringList>

namespace {

// The cast to uint makes a negative value print as its 32-bit two's complement, so -1 prints as
// ffffffff; there is no 0x prefix, which the log texts add themselves.
QString hex(int value)
{
    return QString::number(static_cast<uint>(value), 16);
}

// Byte 0 is the command, byte 1 the length, bytes 2-3 the handle's low 16 bits and bytes 4-7 the
// offset, both big-endian. For handle 0x1234 and offset 0x00010203 the bytes after the first two
// are 12 34 00 01 02 03.
QByteArray header(quint8 command, quint8 length, int handle, std::uint32_t offset)
{
    // Zero-filled, so a caller that sets only some fields, as openRequest does with its mode byte,
    // gets zeros in the rest.
    QByteArray block(modbus_file::headerSize, '\0');
    block[0] = static_cast<char>(command);
    block[1] = static_cast<char>(length);
    block[2] = static_cast<char>((handle >> 8) & 0xFF);
    block[3] = static_cast<char>(handle & 0xFF);
    block[4] = static_cast<char>((offset >> 24) & 0xFF);
    block[5] = static_cast<char>((offset >> 16) & 0xFF);
    block[6] = static_cast<char>((offset >> 8) & 0xFF);
    block[7] = static_cast<char>(offset & 0xFF);
    return block;
}

// Reads size bytes from position at as one big-endian unsigned number: bytes 0x01 0x02 with size 2
// give (0x01 << 8) | 0x02 = 0x0102. The quint8 cast keeps bytes above 0x7F from spreading their
// sign. Callers check the length before reading.
quint32 bigEndian(const QByteArray &bytes, int at, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | static_cast<quint8>(bytes[at + i]);
    return value;
}

// The check shared by the non-read answers. The first failing test raises: too few bytes, another
// command in byte 0, a non-zero length byte, or, when a handle is given, another handle in bytes
// 2-3. Open passes no handle because the handle is what it learns.
void checkAnswer(const QByteArray &answer, int minimumLength, quint8 command, std::optional<int> handle)
{
    if (answer.size() < minimumLength)
        throw Exception(QStringLiteral("Invalid response length"));
    if (static_cast<quint8>(answer[0]) != command)
        throw Exception(QStringLiteral("Invalid response command"));
    // Only read answers carry data, so every other answer must announce zero data bytes.
    if (answer[1] != 0)
        throw Exception(QStringLiteral("Invalid len in response"));
    const int answerHandle = static_cast<int>(bigEndian(answer, 2, 2));
    if (handle && answerHandle != *handle)
        throw Exception(QStringLiteral("Handle mismatch in response: expected 0x%1, got 0x%2")
                            .arg(hex(*handle), hex(answerHandle)));
}

} // namespace

// --- request blocks ------------------------------------------------------------

QByteArray modbus_file::openRequest(const QString &name, const QString &mode)
{
    QByteArray data;
    data.reserve(name.size() + 1);
    for (const QChar c : name)
        data.append(static_cast<char>(c.unicode() & 0xFF));
    // A 3-character name gets one zero byte, so that the block fills whole registers.
    if (data.size() % 2)
        data.append('\0');
    const bool forWriting = mode.compare(QLatin1String("write"), Qt::CaseInsensitive) == 0;
    // The length byte counts the padded name bytes, 4 for "abc". Handle and offset are zero
    // because no file is open yet.
    QByteArray block = header(modbus_file::openCommand, static_cast<quint8>(data.size()), 0, 0);
    // The mode goes into byte 5, inside the offset field: 2 for writing, 1 for reading.
    block[5] = static_cast<char>(forWriting ? 2 : 1);
    return block + data;
}

// A read request carries no data. The wanted byte count travels in the length byte, which
// modbusFileRead keeps within 8 bits by capping count at maxChunk.
QByteArray modbus_file::readRequest(int handle, std::uint32_t offset, int count)
{
    return header(modbus_file::readCommand, static_cast<quint8>(count), handle, offset);
}

QByteArray modbus_file::writeRequest(int handle, std::uint32_t offset, const QByteArray &data)
{
    QByteArray padded = data;
    if (padded.size() % 2)
        padded.append('\0');
    // For 5 data bytes the length byte is 6 and the block is 8 + 6 = 14 bytes.
    return header(modbus_file::writeCommand, static_cast<quint8>(padded.size()), handle, offset) + padded;
}

QByteArray modbus_file::closeRequest(int handle)
{
    // Header plus 6 zero bytes, 14 bytes in all.
    return header(modbus_file::closeCommand, 0, handle, 0) + QByteArray(6, '\0');
}

QByteArray modbus_file::statusRequest(int handle)
{
    // Header plus 2 zero bytes, 10 bytes in all.
    return header(modbus_file::statusCommand, 0, handle, 0) + QByteArray(2, '\0');
}

// --- answer blocks ---------------------------------------------------------------

int modbus_file::openAnswer(const QByteArray &answer)
{
    // No handle is compared, so whatever bytes 2-3 hold is taken as the new file's handle.
    checkAnswer(answer, 4, modbus_file::openCommand, std::nullopt);
    return static_cast<int>(bigEndian(answer, 2, 2));
}

// The checks are written out here instead of using checkAnswer, because a read answer's length
// byte counts its data rather than being zero.
QByteArray modbus_file::readAnswer(const QByteArray &answer, int handle, int count)
{
    // The whole requested count must be present after the header, even when fewer bytes are
    // announced, because _transact reads exactly count + headerSize bytes.
    if (answer.size() < count + modbus_file::headerSize)
        throw Exception(QStringLiteral("Invalid response length"));
    if (static_cast<quint8>(answer[0]) != modbus_file::readCommand)
        throw Exception(QStringLiteral("Invalid response command"));
    const int answerHandle = static_cast<int>(bigEndian(answer, 2, 2));
    if (answerHandle != handle)
        throw Exception(QStringLiteral("Handle mismatch in response: expected 0x%1, got 0x%2")
                            .arg(hex(handle), hex(answerHandle)));
    // The announced count may be smaller than the requested one. With count 232 and 100 announced,
    // mid returns bytes 8 to 107 and drops the rest of the window.
    const int returned = static_cast<quint8>(answer[1]);
    if (returned > answer.size() - modbus_file::headerSize)
        throw Exception(QStringLiteral("Invalid len in response: %1 bytes announced, %2 received")
                            .arg(returned)
                            .arg(answer.size() - modbus_file::headerSize));
    return answer.mid(modbus_file::headerSize, returned);
}

int modbus_file::writeAnswer(const QByteArray &answer, int handle)
{
    // The count sits in bytes 4-5, so a shorter answer is refused.
    checkAnswer(answer, 6, modbus_file::writeCommand, handle);
    // The count is returned as the answer reports it; it is not compared with the length of the
    // data sent.
    return static_cast<int>(bigEndian(answer, 4, 2));
}

void modbus_file::closeAnswer(const QByteArray &answer, int handle)
{
    // A good answer only passes the checks; a bad one raises.
    checkAnswer(answer, 4, modbus_file::closeCommand, handle);
}

QMap<QString, qint64> modbus_file::statusAnswer(const QByteArray &answer, int handle)
{
    // Size sits at bytes 4-7, position at 8-11, flags at 12-13 and error at 14-15, all big-endian;
    // bytes 16-17 are not read.
    checkAnswer(answer, 18, modbus_file::statusCommand, handle);
    return QMap<QString, qint64>{{QStringLiteral("size"), qint64(bigEndian(answer, 4, 4))},
                         {QStringLiteral("position"), qint64(bigEndian(answer, 8, 4))},
                         {QStringLiteral("flags"), qint64(bigEndian(answer, 12, 2))},
                         {QStringLiteral("error"), qint64(bigEndian(answer, 14, 2))}};
}

// --- transaction -----------------------------------------------------------------

QCoro::Task<QByteArray> CommonModbus::_transact(QByteArray request, int answerLength)
{
    // The shared reference keeps this object alive across the suspensions below.
    const auto keep = self();
    // The write and the read of the answer belong together: another task's
    // transaction on the same connection waits until this one has its answer.
    const std::shared_ptr<ModbusLineLock> lock = fileTransactionLock();
    co_await lock->acquire();
    ModbusLineHold hold(*lock);

    const quint8 unit = unitId();
    // The request goes to the window register as one block of request.size() bytes, for example 14
    // for a 5-byte write.
    const ModbusBytesElement window(QStringLiteral("modbusFileIO"), QStringLiteral("Modbus FileIO request"),
                                    ModbusElementType::holdingRegister, modbus_file::windowRegister,
                                    static_cast<int>(request.size()));
    const ModbusResponseCode written = co_await _sendWithTimeoutTracking(window.getWriteRequest(request, unit));
    if (written != ModbusResponseCode::requestSucceed)
        throw Exception(
            QStringLiteral("Modbus FileIO transaction (write) failed: %1").arg(modbusResponseCodeName(written)));

    // The answer is read from the same window register, answerLength bytes long; each command
    // passes the size its decoder requires.
    const ModbusBytesElement answerBlock(QStringLiteral("modbusFileIOResponse"),
                                         QStringLiteral("Modbus FileIO response"), ModbusElementType::holdingRegister,
                                         modbus_file::windowRegister, answerLength);
    ModbusRequest answerRead = answerBlock.getReadRequest(unit);
    ModbusResponseCode code = co_await _sendWithTimeoutTracking(answerRead);
    // Only a wrong unit id gets a retry: one, after 100 ms, with a fresh request. Any other
    // failure, or a second wrong unit id, raises below.
    if (code == ModbusResponseCode::requestRxWrongUnitId) {
        CommonModbus::logger().warning(QStringLiteral("Modbus FileIO read returned wrong unit id, retrying once (unitId=%1)").arg(unit));
        co_await delay(std::chrono::milliseconds(100));
        answerRead = answerBlock.getReadRequest(unit);
        code = co_await _sendWithTimeoutTracking(answerRead);
    }
    if (code != ModbusResponseCode::requestSucceed)
        throw Exception(
            QStringLiteral("Modbus FileIO transaction (read) failed: %1").arg(modbusResponseCodeName(code)));
    // A missing value becomes an empty array, which every decoder refuses as too short.
    co_return answerRead.bytesValue().value_or(QByteArray());
}

// --- commands --------------------------------------------------------------------

QCoro::Task<int> CommonModbus::modbusFileOpen(QString name, QString mode)
{
    const auto keep = self();
    CommonModbus::logger().info(QStringLiteral("modbusFileOpen: %1, mode=%2").arg(name, mode));
    // Four bytes are enough for an open answer: command, length byte and the new handle.
    const QByteArray answer = co_await _transact(modbus_file::openRequest(name, mode), 4);
    const int handle = modbus_file::openAnswer(answer);
    CommonModbus::logger().info(QStringLiteral("File opened with handle: 0x%1").arg(hex(handle)));
    co_return handle;
}

QCoro::Task<QByteArray> CommonModbus::modbusFileRead(int handle, std::uint32_t offset, int count)
{
    const auto keep = self();
    CommonModbus::logger().info(QStringLiteral("modbusFileRead: handle=0x%1, offset=%2, length=%3")
                                    .arg(hex(handle))
                                    .arg(offset)
                                    .arg(count));
    if (count > modbus_file::maxChunk)
        throw Exception(QStringLiteral("Length too large: %1 > %2").arg(count).arg(modbus_file::maxChunk));
    // The answer block travels as whole registers: an odd or negative count
    // cannot be asked for.
    if (count < 0 || count % 2)
        throw Exception(
            QStringLiteral("Invalid length: %1 (an even count up to %2)").arg(count).arg(modbus_file::maxChunk));
    // Only the handle's low 16 bits go into the header, so masking here makes the handle the
    // answer is checked against match what was sent; 0x12345 becomes 0x2345.
    handle &= 0xFFFF;
    // Reads exactly the header plus the requested count, 108 bytes for a count of 100.
    const QByteArray answer =
        co_await _transact(modbus_file::readRequest(handle, offset, count), count + modbus_file::headerSize);
    QByteArray data = modbus_file::readAnswer(answer, handle, count);
    CommonModbus::logger().info(QStringLiteral("Read %1 bytes").arg(data.size()));
    co_return data;
}

QCoro::Task<int> CommonModbus::modbusFileWrite(int handle, std::uint32_t offset, QByteArray data)
{
    const auto keep = self();
    CommonModbus::logger().info(QStringLiteral("modbusFileWrite: handle=0x%1, offset=%2, length=%3")
                                    .arg(hex(handle))
                                    .arg(offset)
                                    .arg(data.size()));
    // An odd length is accepted here, unlike in reads, because writeRequest pads it; 231 bytes pad
    // to 232, which still fits.
    if (data.size() > modbus_file::maxChunk)
        throw Exception(QStringLiteral("Data too large: %1 > %2").arg(data.size()).arg(modbus_file::maxChunk));
    handle &= 0xFFFF;
    // Six bytes hold the written count at bytes 4-5.
    const QByteArray answer = co_await _transact(modbus_file::writeRequest(handle, offset, data), 6);
    const int written = modbus_file::writeAnswer(answer, handle);
    CommonModbus::logger().info(QStringLiteral("Wrote %1 bytes").arg(written));
    co_return written;
}

QCoro::Task<> CommonModbus::modbusFileClose(int handle)
{
    const auto keep = self();
    CommonModbus::logger().info(QStringLiteral("modbusFileClose: handle=0x%1").arg(hex(handle)));
    // Masked as in modbusFileRead, so that closeAnswer compares the handle that was sent.
    handle &= 0xFFFF;
    const QByteArray answer = co_await _transact(modbus_file::closeRequest(handle), 4);
    modbus_file::closeAnswer(answer, handle);
    CommonModbus::logger().info(QStringLiteral("File closed successfully"));
}

QCoro::Task<FileStatusMap> CommonModbus::modbusFileReadStatus(int handle)
{
    const auto keep = self();
    CommonModbus::logger().info(QStringLiteral("modbusFileReadStatus: handle=0x%1").arg(hex(handle)));
    handle &= 0xFFFF;
    // 18 bytes, the length statusAnswer requires.
    const QByteArray answer = co_await _transact(modbus_file::statusRequest(handle), 18);
    const FileStatusMap result = modbus_file::statusAnswer(answer, handle);
    CommonModbus::logger().info(QStringLiteral("File status: {size: %1, position: %2, flags: %3, error: %4}")
                                    .arg(result.value(QStringLiteral("size")))
                                    .arg(result.value(QStringLiteral("position")))
                                    .arg(result.value(QStringLiteral("flags")))
                                    .arg(result.value(QStringLiteral("error"))));
    co_return result;
}
