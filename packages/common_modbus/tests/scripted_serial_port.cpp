/*
 * Acts as a serial port whose every write is answered at once by a small RTU device. write() hands
 * the frame to answerTo(), which builds the reply and appends it to the m_rx queue, and read()
 * hands queued bytes back out, so an answer exists only after its request was written. open(),
 * close() and flush() empty the queue, so bytes left from an earlier exchange are never read as a
 * later answer. journal, rtsChanges, vendorFrames and readAddresses keep what the caller did, in
 * order, for the test to check afterwards.
 */
#include "scripted_serial_port.h"

#include "modbus_client/modbus_pdu.h"

#include <QtEndian>

#include <QCoro/QCoroTimer>

using namespace std::chrono;

QCoro::Task<bool> ScriptedSerialPort::open()
{
    // Clearing m_rx here means a reopened port starts with no answer pending.
    journal << QStringLiteral("open");
    m_open = true;
    m_rx.clear();
    co_return true;
}

QCoro::Task<> ScriptedSerialPort::close()
{
    journal << QStringLiteral("close begins");
    // m_open stays true during the wait, so isOpen() and reads still see an open port until the
    // close is over.
    if (closeTime.count() > 0)
        co_await QCoro::sleepFor(closeTime);
    m_open = false;
    m_rx.clear();
    journal << QStringLiteral("close ends");
    // The hook runs only after the port is marked closed and its queue emptied.
    if (onClosed)
        onClosed();
}

QCoro::Task<QByteArray> ScriptedSerialPort::read(int count, microseconds timeout)
{
    // A closed port answers a read at once with nothing, without waiting out the time-out.
    if (!m_open)
        co_return QByteArray();
    if (m_rx.isEmpty()) {
        // Nothing on the line: the read lasts its time-out, as on a real port.
        if (timeout.count() > 0)
            co_await QCoro::sleepFor(timeout);
        co_return QByteArray();
    }
    // At most count bytes are taken; the rest stays queued for the next read, so a reply can be
    // read in pieces.
    const QByteArray out = m_rx.left(count);
    m_rx.remove(0, out.size());
    co_return out;
}

QCoro::Task<int> ScriptedSerialPort::write(QByteArray bytes, microseconds)
{
    // Writing to a closed port sends nothing and queues no answer; the time-out is never used.
    if (!m_open)
        co_return 0;
    // The reply is appended, so answers to several writes made before a read queue up in order.
    m_rx += answerTo(bytes);
    co_return static_cast<int>(bytes.size());
}

QCoro::Task<> ScriptedSerialPort::flush()
{
    m_rx.clear();
    co_return;
}

bool ScriptedSerialPort::setRts(bool on)
{
    // While closed, RTS changes are refused and neither recorded nor journaled.
    if (!m_open)
        return false;
    rtsChanges << on;
    journal << QStringLiteral("rts %1").arg(on ? 1 : 0);
    return true;
}

// The frame is unit, function code, data and two trailing check bytes, which are not verified; pdu
// is the frame without unit and check bytes, e.g. an 8-byte read request gives a 5-byte PDU of
// function code, start address and count. Frames under 4 bytes get no answer.
QByteArray ScriptedSerialPort::answerTo(const QByteArray &frame)
{
    if (frame.size() < 4)
        return {};
    const quint8 unit = static_cast<quint8>(frame[0]);
    const quint8 fc = static_cast<quint8>(frame[1]);
    const QByteArray pdu = frame.mid(1, frame.size() - 3);
    journal << QStringLiteral("frame fc=%1").arg(fc);
    if (fc == ModbusPdu::vendorFunctionCode) {
        vendorFrames << frame;
        switch (vendorAnswer) {
        case VendorAnswer::success:
            // Success echoes the first five PDU bytes back under the same unit.
            return ModbusPdu::rtuFrame(unit, pdu.left(5));
        case VendorAnswer::illegalFunction:
            return ModbusPdu::rtuFrame(unit, QByteArray::fromHex("e401"));
        case VendorAnswer::never:
            return {};
        }
    }
    if (fc == 3 && pdu.size() >= 5) {
        // Address and count are the big-endian words at PDU offsets 1 and 3.
        const int address = qFromBigEndian<quint16>(pdu.constData() + 1);
        const int count = qFromBigEndian<quint16>(pdu.constData() + 3);
        // The address is recorded before the silence check, so unanswered reads show in
        // readAddresses too.
        readAddresses << address;
        // Each silent read uses up one count; silentReads[a] = 2 leaves two reads of a unanswered
        // and answers the third.
        if (silentReads.value(address) > 0) {
            silentReads[address] -= 1;
            return {};
        }
        QByteArray answer(1, static_cast<char>(3));
        answer.append(static_cast<char>(count * 2));
        for (int i = 0; i < count; ++i) {
            // One missing register leaves the whole read unanswered rather than answering in part.
            if (!registers.contains(address + i))
                return {};
            QByteArray word(2, '\0');
            qToBigEndian(registers.value(address + i), word.data());
            answer += word;
        }
        return ModbusPdu::rtuFrame(unit, answer);
    }
    // A write-multiple request is answered with its function code, start address and quantity,
    // taken from the request.
    if (fc == 16 && pdu.size() >= 5)
        return ModbusPdu::rtuFrame(unit, pdu.left(5));
    // Any other function gets no answer, so the caller's read runs into its time-out.
    return {};
}
