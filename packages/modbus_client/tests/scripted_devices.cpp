/*
 * Fake Modbus TCP and RTU devices for the client tests. Each device gathers the client's bytes
 * into a buffer, cuts complete request frames from it, records each request and asks the script
 * what to do. When the answer has chunks, a timer then writes them one by one through perform. TCP
 * frames are sized from the header's length field; RTU frames are sized from the function code and
 * checked against their CRC. The intake side and perform share m_unanswered, which sets
 * m_overlapped, and perform alone raises m_answersSent.
 */
#include "scripted_devices.h"

#include "modbus_client/modbus_pdu.h"

#include <QTimer>

#include <unistd.h>

namespace {

// Big-endian 16-bit value from bytes at and at + 1; callers check that both bytes exist.
quint16 u16(const QByteArray &b, int at)
{
    return static_cast<quint16>((static_cast<quint8>(b[at]) << 8) | static_cast<quint8>(b[at + 1]));
}

} // namespace

quint16 ScriptedRequest::address() const
{
    // Bytes 1 and 2 follow the function code; a shorter PDU, such as the empty one recorded for a
    // bad RTU CRC, gives 0.
    return pdu.size() >= 3 ? u16(pdu, 1) : 0;
}

quint16 ScriptedRequest::quantity() const
{
    return pdu.size() >= 5 ? u16(pdu, 3) : 0;
}

ScriptedAction ScriptedAction::reply(QByteArray bytes, int delayMs)
{
    ScriptedAction a;
    // A single chunk, so perform writes the whole answer at once and counts it as sent after that
    // one write.
    a.chunks = {std::move(bytes)};
    a.delayMs = delayMs;
    return a;
}

ScriptedAction ScriptedAction::silent()
{
    // No chunks: the request is still recorded, but nothing is written and m_unanswered is not
    // raised.
    return {};
}

ScriptedAction ScriptedAction::closeConnection()
{
    ScriptedAction a;
    // Carries no chunks; only the TCP device acts on close, so the RTU device treats this action
    // as silent.
    a.close = true;
    return a;
}

QByteArray normalAnswerPdu(const ScriptedRequest &request)
{
    // Reads the function code from the first PDU byte, so the request must have a non-empty PDU.
    const quint8 fc = static_cast<quint8>(request.pdu[0]);
    QByteArray pdu(1, static_cast<char>(fc));
    switch (fc) {
    case 1:
    case 2: {
        QList<bool> bits;
        // Bits alternate starting with 1; quantity 3 gives 1,0,1, which packs into one byte 0x05.
        for (int i = 0; i < request.quantity(); ++i)
            bits.append(i % 2 == 0);
        QByteArray packed((bits.size() + 7) / 8, '\0');
        for (int i = 0; i < bits.size(); ++i)
            if (bits[i])
                packed[i / 8] = static_cast<char>(static_cast<quint8>(packed[i / 8]) | (1u << (i % 8)));
        pdu.append(static_cast<char>(packed.size()));
        pdu.append(packed);
        return pdu;
    }
    case 3:
    case 4:
        // Byte count, then each register holds address + i; address 10 with quantity 2 gives 04 00
        // 0A 00 0B after the function code.
        pdu.append(static_cast<char>(request.quantity() * 2));
        for (int i = 0; i < request.quantity(); ++i) {
            const quint16 v = static_cast<quint16>(request.address() + i);
            pdu.append(static_cast<char>(v >> 8));
            pdu.append(static_cast<char>(v & 0xFF));
        }
        return pdu;
    default:
        // Any other function code echoes the function code and the next four bytes, which is the
        // normal echo for writes.
        return request.pdu.left(5);
    }
}

QByteArray tcpAnswer(const ScriptedRequest &request, const QByteArray &pdu)
{
    // Reuses the request's transaction and unit ids so the client can match the answer to its
    // request.
    return ModbusPdu::tcpFrame(request.transactionId, request.unitId, pdu);
}

QByteArray rtuAnswer(const ScriptedRequest &request, const QByteArray &pdu)
{
    return ModbusPdu::rtuFrame(request.unitId, pdu);
}

// --- TCP ---------------------------------------------------------------------

ScriptedTcpDevice::ScriptedTcpDevice(Script script) : m_script(std::move(script))
{
    // Port 0 lets the system choose a free port, which port() then reports.
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            // The buffer is shared by all connections, so leftover partial bytes from an earlier
            // connection are dropped here.
            m_buffer.clear();
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        }
    });
}

void ScriptedTcpDevice::onData(QTcpSocket *socket)
{
    m_buffer.append(socket->readAll());
    while (m_buffer.size() >= 7) {
        // The length field at bytes 4–5 counts the unit id and the PDU; length 6 gives a 12-byte
        // frame whose PDU is bytes 7 to 11.
        const int size = 6 + u16(m_buffer, 4);
        if (m_buffer.size() < size)
            return;
        ScriptedRequest request;
        request.index = static_cast<int>(m_received.size());
        request.transactionId = u16(m_buffer, 0);
        request.unitId = static_cast<quint8>(m_buffer[6]);
        request.pdu = m_buffer.mid(7, size - 7);
        m_buffer.remove(0, size);
        m_received.append(request);
        if (m_unanswered > 0)
            m_overlapped = true;
        ScriptedAction action = m_script(request);
        if (!action.chunks.isEmpty())
            ++m_unanswered;
        if (action.close) {
            socket->disconnectFromHost();
            continue;
        }
        if (action.chunks.isEmpty())
            continue;
        // The socket may be deleted before the timer fires; perform then finds the guard empty and
        // writes nothing.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(action.delayMs, this, [this, guard, action] { perform(guard, action, 0); });
    }
}

void ScriptedTcpDevice::perform(QPointer<QTcpSocket> socket, ScriptedAction action, int step)
{
    // A vanished socket returns before m_unanswered is lowered, so that answer still counts as
    // unanswered.
    if (!socket)
        return;
    socket->write(action.chunks[step]);
    socket->flush();
    if (step + 1 < action.chunks.size()) {
        QTimer::singleShot(action.chunkGapMs, this, [this, socket, action, step] { perform(socket, action, step + 1); });
        return;
    }
    // An answer counts as sent only after its last chunk is written.
    --m_unanswered;
    ++m_answersSent;
}

// --- RTU ---------------------------------------------------------------------

ScriptedRtuDevice::ScriptedRtuDevice(Script script) : m_script(std::move(script))
{
    m_clock.start();
    // Without a valid pty no notifier is made, so the device never reads anything.
    if (!m_pty.isValid())
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_pty.masterFd(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { onReadable(); });
}

void ScriptedRtuDevice::onReadable()
{
    const qint64 now = m_clock.nsecsElapsed();
    char chunk[512];
    const ssize_t n = ::read(m_pty.masterFd(), chunk, sizeof chunk);
    if (n <= 0)
        return;
    // A gap is taken only when the first bytes of a new request arrive after a finished answer;
    // resetting to -1 records one gap per answer, converted from ns to µs.
    if (m_buffer.isEmpty() && m_lastAnswerEndNs >= 0) {
        m_gaps.append((now - m_lastAnswerEndNs) / 1000);
        m_lastAnswerEndNs = -1;
    }
    m_buffer.append(chunk, n);
    while (m_buffer.size() >= 2) {
        const quint8 fc = static_cast<quint8>(m_buffer[1]);
        int size = 8;
        // Functions 15, 16 and 100 carry a byte count at byte 6, so the frame is 7 header bytes +
        // count + 2 CRC bytes; a write of 2 registers with count 4 makes 13 bytes. Other functions
        // use a fixed 8 bytes.
        if (fc == 15 || fc == 16 || fc == 100) {
            if (m_buffer.size() < 7)
                return;
            size = 9 + static_cast<quint8>(m_buffer[6]);
        }
        if (m_buffer.size() < size)
            return;
        const QByteArray frame = m_buffer.left(size);
        m_buffer.remove(0, size);
        ScriptedRequest request;
        request.index = static_cast<int>(m_received.size());
        request.unitId = static_cast<quint8>(frame[0]);
        // Strips the unit byte and the 2 CRC bytes.
        request.pdu = frame.mid(1, size - 3);
        // Rebuilding the frame from unit and PDU recomputes the CRC, so any difference means the
        // received CRC was wrong.
        if (ModbusPdu::rtuFrame(request.unitId, request.pdu) != frame)
            request.pdu.clear(); // a request with a bad CRC: recorded empty
        m_received.append(request);
        if (m_unanswered > 0)
            m_overlapped = true;
        ScriptedAction action = m_script(request);
        if (action.chunks.isEmpty())
            continue;
        ++m_unanswered;
        QTimer::singleShot(action.delayMs, this, [this, action] { perform(action, 0); });
    }
}

void ScriptedRtuDevice::perform(ScriptedAction action, int step)
{
    const bool last = step + 1 == action.chunks.size();
    // The answer's end is taken before its last bytes are written: the client can read them
    // as soon as the write begins, and a test thread put aside right after the write would
    // otherwise date the end too late and see a gap shorter than the one on the line.
    if (last)
        m_lastAnswerEndNs = m_clock.nsecsElapsed();
    m_pty.writeMaster(action.chunks[step]);
    if (!last) {
        QTimer::singleShot(action.chunkGapMs, this, [this, action, step] { perform(action, step + 1); });
        return;
    }
    --m_unanswered;
    ++m_answersSent;
}
