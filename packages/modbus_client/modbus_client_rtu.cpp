/*
 * Runs Modbus RTU requests over a ModbusSerialPort. transact first acquires m_line, then passes
 * the request to exchange. exchange builds the frame with unit id and CRC, keeps the inter-frame
 * silence and writes the frame. It then reads the answer's first three bytes to learn its length
 * and reads the rest. When the port's writesAfterSilence is set, the port does gap, write and read
 * itself; otherwise waitForSilence, readUpTo and readBounded do them here. m_lastActivity holds
 * the time of the last byte sent or seen, and every silence is measured from it.
 */
#include "modbus_client/modbus_client_rtu.h"

#include "modbus_client/modbus_pdu.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_utils/one_shot.h"

using namespace std::chrono;

namespace {

// Function codes 1 to 6, 15 and 16; exchange uses this to pick the code handed to
// ModbusPdu::rtuAnswerLength.
bool isStandardFunction(quint8 fc)
{
    return (fc >= 1 && fc <= 6) || fc == 15 || fc == 16;
}

// Space-separated hex for log lines, e.g. bytes 0x01 0x03 give "01 03".
QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

} // namespace

// The constructor is protected, so instances come only from here and are always owned by a
// shared_ptr, which the weak_from_this calls in the coroutines below need.
std::shared_ptr<ModbusClientRtu> ModbusClientRtu::create(std::shared_ptr<ModbusSerialPort> port,
                                                         milliseconds responseTimeout)
{
    return std::shared_ptr<ModbusClientRtu>(new ModbusClientRtu(std::move(port), responseTimeout));
}

ModbusClientRtu::ModbusClientRtu(std::shared_ptr<ModbusSerialPort> port, milliseconds responseTimeout)
    : ModbusClient(responseTimeout)
    , m_port(std::move(port))
{
}

bool ModbusClientRtu::isConnected() const
{
    return m_port->isOpen();
}

// An open failure recorded by connect takes precedence; connect clears it on each call, so
// afterwards only the port's own loss cause shows.
QString ModbusClientRtu::connectError() const
{
    if (!m_connectError.isEmpty())
        return m_connectError;
    return m_port->lossCause();
}

microseconds ModbusClientRtu::interFrameDelay() const
{
    // Above 19200 bit/s the gap is a fixed 1750 µs; at or below it is 3.5 character times,
    // computed in integers with half rounded up.
    if (static_cast<int>(m_port->baudRate()) > 19200)
        return microseconds(1750);
    // E.g. a character time of 1146 µs gives (8022 + 1) / 2 = 4011 µs.
    return microseconds((m_port->characterTime().count() * 7 + 1) / 2);
}

QCoro::Task<bool> ModbusClientRtu::connect()
{
    // Holds the client alive across the suspensions below even if every other owner lets go
    // meanwhile.
    const std::shared_ptr<ModbusClient> self = weak_from_this().lock();
    co_await m_line.acquire(true);
    ModbusLineHold hold(m_line);
    // An already open port is closed first, so connect also serves as a reconnect.
    if (m_port->isOpen())
        co_await m_port->close();
    m_connectError.clear();
    const bool ok = co_await m_port->open();
    // The first request's silence is measured from the open, not from the epoch default of
    // m_lastActivity.
    m_lastActivity = Clock::now();
    if (!ok) {
        m_connectError = QStringLiteral("The serial port could not be opened.");
        logger().warning(QStringLiteral("Serial port could not be opened"));
    }
    co_return ok;
}

QCoro::Task<> ModbusClientRtu::disconnect()
{
    const std::shared_ptr<ModbusClient> self = weak_from_this().lock();
    co_await m_line.acquire(true);
    ModbusLineHold hold(m_line);
    if (m_port->isOpen())
        co_await m_port->close();
}

// Returns true once the line has been quiet for interFrameDelay since m_lastActivity. Bytes
// arriving meanwhile are logged and discarded, and restart the count. It gives up with false when
// the deadline passes or the port closes.
QCoro::Task<bool> ModbusClientRtu::waitForSilence(Clock::time_point deadline)
{
    const microseconds gap = interFrameDelay();
    for (;;) {
        const auto quiet = duration_cast<microseconds>(Clock::now() - m_lastActivity);
        // Only the missing part of the gap is waited for; when the line has already been quiet
        // long enough the wait is zero, but the port is still asked once.
        const microseconds wait = quiet >= gap ? microseconds(0) : gap - quiet;
        // Anything read here belongs to no request, so up to 256 bytes per pass are taken and
        // dropped.
        const QByteArray junk = co_await readBounded(256, wait);
        if (junk.isEmpty())
            co_return true;
        noteDiscarded(junk);
        m_lastActivity = Clock::now();
        if (m_lastActivity >= deadline || !m_port->isOpen())
            co_return false;
    }
}

void ModbusClientRtu::noteDiscarded(const QByteArray &junk)
{
    // Late or surplus bytes of an earlier answer: the line was not quiet yet.
    logger().fine(QStringLiteral("Discarded %1 bytes from the line: %2").arg(junk.size()).arg(hex(junk.left(32))));
}

// The frame is written only after waitForSilence succeeds; the port's write time-out is the same
// timeout, not what is left of it.
QCoro::Task<std::optional<int>> ModbusClientRtu::writeAfterSilence(QByteArray frame, milliseconds timeout)
{
    if (!co_await waitForSilence(Clock::now() + timeout))
        co_return std::nullopt;
    const int written = co_await m_port->write(std::move(frame), duration_cast<microseconds>(timeout));
    // The end of the write starts the quiet time that the next request's gap is measured from.
    m_lastActivity = Clock::now();
    co_return written;
}

// Appends to have until it holds count bytes or the deadline passes. Each read asks only for the
// missing bytes, so nothing beyond the frame is consumed. E.g. with 3 bytes held and count 8, it
// asks for 5. A short result tells the caller the answer is incomplete.
QCoro::Task<QByteArray> ModbusClientRtu::readUpTo(QByteArray have, int count, Clock::time_point deadline)
{
    while (have.size() < count) {
        const auto left = duration_cast<microseconds>(deadline - Clock::now());
        if (left <= microseconds(0))
            break;
        const QByteArray chunk = co_await readBounded(count - static_cast<int>(have.size()), left);
        if (chunk.isEmpty())
            break; // time-out, or the port went away
        have.append(chunk);
    }
    co_return have;
}

namespace {

// Time a port may take beyond the time-out it was given before the client stops waiting.
constexpr milliseconds kPortGrace{50};

// Runs detached and owns its own port reference, so the read can still finish and report into
// result after readBounded has stopped waiting.
QCoro::Task<> deliverRead(std::shared_ptr<ModbusSerialPort> port, int count, microseconds timeout,
                          OneShot<QByteArray> result)
{
    auto reading = port->read(count, timeout);
    result.complete(co_await std::move(reading));
}

} // namespace

QCoro::Task<QByteArray> ModbusClientRtu::readBounded(int count, microseconds timeout)
{
    OneShot<QByteArray> result;
    runDetached(deliverRead(m_port, count, timeout, result));
    // A port that returns synchronously has already filled the OneShot inside runDetached.
    if (result.isDone()) // the port answered without waiting
        co_return *result.value();
    // The wait is the read time-out rounded up to whole milliseconds plus kPortGrace. E.g. 1750 µs
    // becomes 2 ms + 50 ms = 52 ms.
    const std::optional<QByteArray> bytes = co_await result.wait(ceil<milliseconds>(timeout) + kPortGrace);
    if (!bytes) {
        logger().warning(QStringLiteral("Serial port did not return from a read within its time-out"));
        // A port that overruns is treated like a read that timed out: no bytes.
        co_return QByteArray();
    }
    co_return *bytes;
}

// Any exception out of exchange ends only this request with undefinedErrorCode; the catch logs it
// and the line is then released for the next request.
QCoro::Task<ModbusResponseCode> ModbusClientRtu::transact(ModbusRequest request)
{
    // The frame keeps the client alive until the request has ended.
    const std::shared_ptr<ModbusClient> self = weak_from_this().lock();
    co_await m_line.acquire();
    ModbusLineHold hold(m_line);
    try {
        co_return co_await exchange(request, timeoutFor(request));
    } catch (const std::exception &e) {
        // A serial port implementation that raises: the request fails, the line stays usable.
        logger().severe(QStringLiteral("%1: request failed: %2").arg(request.name(), errorText(e)));
    }
    co_return request.finish(ModbusResponseCode::undefinedErrorCode);
}

QCoro::Task<ModbusResponseCode> ModbusClientRtu::exchange(ModbusRequest request, milliseconds timeout)
{
    // A closed port fails the request before anything is framed or waited for.
    if (!m_port->isOpen())
        co_return request.finish(ModbusResponseCode::connectionFailed);
    Logger &log = logger();

    const QByteArray frame = ModbusPdu::rtuFrame(request.unitId(), request.pdu());
    const quint8 fc = request.functionCode();
    // A request with a non-standard function code passes that code to rtuAnswerLength; standard
    // requests pass ModbusPdu::vendorFunctionCode instead.
    const quint8 customCode = isStandardFunction(fc) ? ModbusPdu::vendorFunctionCode : fc;
    // Unit id, function code and (for reads) byte count tell the length.
    constexpr int headBytes = 3;
    std::optional<int> written;
    QByteArray answer;
    const bool onPortThread = m_port->writesAfterSilence();
    if (onPortThread) {
        // Gap, write and the answer's read in one go on the port's thread.
        const auto wait = duration_cast<microseconds>(timeout);
        auto exchanging = m_port->exchange(
            frame, interFrameDelay(), wait, headBytes,
            [customCode](QByteArrayView head) { return ModbusPdu::rtuAnswerLength(head, customCode); }, wait);
        SerialExchange done = co_await exchanging;
        if (!done.sent.discarded.isEmpty())
            noteDiscarded(done.sent.discarded);
        m_lastActivity = Clock::now();
        // A port that never found silence leaves written empty, so this path reaches the same "did
        // not fall silent" result as writeAfterSilence returning nullopt.
        if (done.sent.silent)
            written = done.sent.written;
        answer = std::move(done.answer);
    } else {
        written = co_await writeAfterSilence(frame, timeout);
    }
    if (!written) {
        log.warning(QStringLiteral("%1: the line did not fall silent").arg(request.name()));
        // The port's state decides the code: still open means the write failed, closed means the
        // connection went.
        co_return request.finish(m_port->isOpen() ? ModbusResponseCode::requestTxFailed
                                                  : ModbusResponseCode::connectionFailed);
    }
    if (log.isLoggable(LogLevel::Fine))
        log.fine(QStringLiteral("TX %1: %2").arg(request.name(), hex(frame)));
    // A partial write fails the request; the reply is never read.
    if (*written != frame.size()) {
        log.warning(QStringLiteral("%1: %2 of %3 bytes written").arg(request.name()).arg(*written).arg(frame.size()));
        co_return request.finish(m_port->isOpen() ? ModbusResponseCode::requestTxFailed
                                                  : ModbusResponseCode::connectionFailed);
    }

    noteResponseTimeout(timeout);
    // In the port-thread case the answer is already complete here; otherwise answer is still empty
    // and length is computed again after the head is read.
    int length = ModbusPdu::rtuAnswerLength(answer, customCode);
    if (!onPortThread) {
        // One deadline covers both reads, so the head and the body together get timeout, not twice
        // that.
        const auto deadline = Clock::now() + timeout;
        answer = co_await readUpTo(QByteArray(), headBytes, deadline);
        length = ModbusPdu::rtuAnswerLength(answer, customCode);
        // A length of 0 or less means the head alone cannot give one; no further read is made and
        // the checks below classify it.
        if (length > 0 && answer.size() < length)
            answer = co_await readUpTo(std::move(answer), length, deadline);
        m_lastActivity = Clock::now();
    }

    // The order of checks sets which code a request ends with. A closed port wins over a partial
    // answer, and an empty answer is a time-out.
    if (!m_port->isOpen())
        co_return request.finish(ModbusResponseCode::connectionFailed);
    if (answer.isEmpty())
        co_return request.finish(ModbusResponseCode::requestTimeout);
    if (log.isLoggable(LogLevel::Fine))
        log.fine(QStringLiteral("RX %1").arg(hex(answer)));
    if (length < 0) {
        // No known layout: the function code is wrong; the rest of the frame is
        // dropped with the line's next silence.
        log.warning(QStringLiteral("%1: answer with unexpected function code %2")
                        .arg(request.name())
                        .arg(static_cast<quint8>(answer[1])));
        co_return request.finish(ModbusResponseCode::requestRxWrongFunctionCode);
    }
    // Zero length means the head was too short to tell; a shorter buffer means the read ran out of
    // time mid-frame.
    if (length == 0 || answer.size() < length) {
        log.warning(QStringLiteral("%1: answer incomplete: %2").arg(request.name(), hex(answer)));
        co_return request.finish(ModbusResponseCode::requestRxFailed);
    }
    const quint16 crc = ModbusPdu::crc16(QByteArrayView(answer).first(length - 2));
    // The CRC travels low byte first, e.g. trailing bytes 0x12 0x34 read as 0x3412.
    const quint16 received = static_cast<quint16>(static_cast<quint8>(answer[length - 2])
                                                  | (static_cast<quint8>(answer[length - 1]) << 8));
    if (crc != received) {
        log.warning(QStringLiteral("%1: answer with bad CRC: %2").arg(request.name(), hex(answer)));
        co_return request.finish(ModbusResponseCode::requestRxFailed);
    }
    // Drops the unit id and the two CRC bytes, e.g. an 8-byte frame yields a 5-byte PDU.
    const QByteArray pdu = answer.mid(1, length - 3);
    // The unit id is checked only after the CRC, and its mismatch still hands the PDU to finish.
    if (static_cast<quint8>(answer[0]) != request.unitId()) {
        log.warning(QStringLiteral("%1: answer from unit %2, expected %3")
                        .arg(request.name())
                        .arg(static_cast<quint8>(answer[0]))
                        .arg(request.unitId()));
        co_return request.finish(ModbusResponseCode::requestRxWrongUnitId, pdu);
    }
    // checkAnswer decides the final code from request and answer PDU; only its two mismatch codes
    // are logged here.
    const ModbusResponseCode code = ModbusPdu::checkAnswer(request.pdu(), pdu);
    if (code == ModbusResponseCode::requestRxFailed || code == ModbusResponseCode::requestRxWrongFunctionCode)
        log.warning(QStringLiteral("%1: answer does not fit the request (%2): %3")
                        .arg(request.name(), modbusResponseCodeName(code), hex(pdu)));
    co_return request.finish(code, pdu, &logger());
}
