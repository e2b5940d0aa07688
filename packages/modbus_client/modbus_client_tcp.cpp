/*
 * Runs Modbus TCP requests over a socket that QTcpSocket connects and then hands over as a
 * duplicated raw descriptor. After connect, requests go out with send and answers arrive through
 * m_readNotifier into m_rx, and processFrames splits m_rx into MBAP frames. transact keeps its
 * state in a stack Pending that m_pending points to while it waits. Either an answer, the shared
 * single-shot timer (onTimeout), a read error or the peer's close ends it through completePending.
 * m_fd below zero means not connected, and closeSocket tears down socket, notifier, descriptor and
 * buffer together.
 */
#include "modbus_client/modbus_client_tcp.h"

#include "modbus_client/modbus_pdu.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

// Per-request state on transact's coroutine frame: the id and unit the answer must carry, the
// request PDU for checkAnswer, and the completion transact awaits.
struct ModbusClientTcp::Pending {
    quint16 transactionId = 0;
    quint8 unitId = 0;
    QByteArray requestPdu;
    struct Outcome {
        ModbusResponseCode code;
        QByteArray answer;
    };
    ModbusCompletion<Outcome> done;
};

// The constructor is protected, so clients exist only as shared_ptr, which the weak_from_this
// locks in the handlers and coroutines depend on.
std::shared_ptr<ModbusClientTcp> ModbusClientTcp::create(QString host, quint16 port,
                                                         std::chrono::milliseconds connectTimeout,
                                                         std::chrono::milliseconds responseTimeout)
{
    return std::shared_ptr<ModbusClientTcp>(new ModbusClientTcp(std::move(host), port, connectTimeout, responseTimeout));
}

ModbusClientTcp::ModbusClientTcp(QString host, quint16 port, std::chrono::milliseconds connectTimeout,
                                 std::chrono::milliseconds responseTimeout)
    : ModbusClient(responseTimeout)
    , m_host(std::move(host))
    , m_port(port)
    , m_connectTimeout(connectTimeout)
    , m_timer(new QTimer)
{
    // One timer for all requests: single-shot and precise so a short time-out is not stretched by
    // coarse timer merging.
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { onTimeout(); });
}

ModbusClientTcp::~ModbusClientTcp()
{
    // Nothing waits here: a waiting request or connect holds the client alive.
    closeSocket();
}

bool ModbusClientTcp::isConnected() const
{
    // The descriptor alone counts; a QTcpSocket still connecting does not make the client
    // connected.
    return m_fd >= 0;
}

void ModbusClientTcp::closeSocket()
{
    if (m_socket) {
        // Signals are cut before abort so no connected or errorOccurred handler runs during
        // teardown.
        m_socket->disconnect();
        m_socket->abort();
        m_socket.reset();
    }
    if (m_readNotifier) {
        // Off before its descriptor closes; the object itself goes on the event loop.
        m_readNotifier->setEnabled(false);
        m_readNotifier.reset();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Leftover bytes would belong to the closed stream; pending requests are not finished here,
    // callers do that.
    m_rx.clear();
}

void ModbusClientTcp::takeOverDescriptor()
{
    // A second descriptor of the connected socket (non-blocking, as Qt set it up); the
    // socket object lets go of its own without ending the connection.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        closeSocket();
        return;
    }
    // The duplicate is the lowest free number at or above 0 and is closed on exec; the connection
    // stays open after abort because the dup still refers to it.
    m_fd = ::fcntl(int(m_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    m_socket->disconnect();
    m_socket->abort();
    m_socket.reset();
    // If the dup failed, m_fd stays -1 with the socket already gone, and connect reports the
    // failure.
    if (m_fd < 0)
        return;
    const int noDelay = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    m_readNotifier.reset(new QSocketNotifier(m_fd, QSocketNotifier::Read));
    QObject::connect(m_readNotifier.get(), &QSocketNotifier::activated, m_readNotifier.get(), [this] { onReadable(); });
}

QCoro::Task<bool> ModbusClientTcp::connect()
{
    const std::shared_ptr<ModbusClient> self = weak_from_this().lock();
    co_await m_line.acquire(true);
    ModbusLineHold hold(m_line);
    closeSocket();
    m_connectError.clear();

    m_socket.reset(new QTcpSocket);
    QTcpSocket *socket = m_socket.get();
    ModbusCompletion<bool> connected;
    // connected is a local; each of the three handlers below completes it only while m_connecting
    // still points to it, and clears it with std::exchange, so the first outcome wins and the rest
    // are ignored.
    m_connecting = &connected;
    QObject::connect(socket, &QTcpSocket::connected, socket, [this] {
        if (m_connecting)
            std::exchange(m_connecting, nullptr)->complete(true);
    });
    // A connection lost before the take-over below shows there as a closed socket.
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [this, socket](QAbstractSocket::SocketError error) {
        if (m_connecting) {
            logger().fine(QStringLiteral("Connect to %1:%2 failed: %3").arg(m_host).arg(m_port).arg(int(error)));
            m_connectError = socket->errorString();
            std::exchange(m_connecting, nullptr)->complete(false);
        }
    });
    // The connect time-out runs on its own local timer, separate from the response timer m_timer.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &limit, [this] {
        if (m_connecting) {
            m_connectError = QStringLiteral("%1:%2 did not answer within %3 s.")
                                 .arg(m_host)
                                 .arg(m_port)
                                 .arg(double(m_connectTimeout.count()) / 1000.0);
            std::exchange(m_connecting, nullptr)->complete(false);
        }
    });
    limit.start(m_connectTimeout);
    logger().fine(QStringLiteral("Connecting to %1:%2").arg(m_host).arg(m_port));
    // Unbuffered, since the socket is only used to connect and its descriptor is taken over
    // afterwards.
    socket->connectToHost(m_host, m_port, QIODevice::ReadWrite | QIODevice::Unbuffered);
    const bool ok = co_await connected;
    limit.stop();
    // Cleared before the local completion goes out of scope, so no later signal can reach it.
    m_connecting = nullptr;
    if (!ok) {
        logger().warning(QStringLiteral("Modbus TCP connection to %1:%2 failed: %3").arg(m_host).arg(m_port).arg(m_connectError));
        closeSocket();
        co_return false;
    }
    takeOverDescriptor();
    if (m_fd < 0) {
        logger().warning(QStringLiteral("Modbus TCP connection to %1:%2 failed").arg(m_host).arg(m_port));
        co_return false;
    }
    logger().fine(QStringLiteral("Connected to %1:%2").arg(m_host).arg(m_port));
    co_return true;
}

QCoro::Task<> ModbusClientTcp::disconnect()
{
    const std::shared_ptr<ModbusClient> self = weak_from_this().lock();
    co_await m_line.acquire(true);
    ModbusLineHold hold(m_line);
    // shutdown ends the connection for every descriptor of the socket, and the peer sees it closed
    // even if a copy lingers; closeSocket then closes this one.
    if (m_fd >= 0) {
        logger().fine(QStringLiteral("Disconnecting from %1:%2").arg(m_host).arg(m_port));
        ::shutdown(m_fd, SHUT_RDWR);
    }
    closeSocket();
}

QCoro::Task<ModbusResponseCode> ModbusClientTcp::transact(ModbusRequest request)
{
    // The frame keeps the client alive until the request has ended.
    const std::shared_ptr<ModbusClient> self = weak_from_this().lock();
    co_await m_line.acquire();
    ModbusLineHold hold(m_line);
    const auto timeout = timeoutFor(request);
    if (!isConnected())
        co_return request.finish(ModbusResponseCode::connectionFailed);

    Pending pending;
    // Wraps from 65535 to 0 as an unsigned 16-bit value; answers are matched only against the id
    // of the current request.
    pending.transactionId = ++m_transactionId;
    pending.unitId = request.unitId();
    pending.requestPdu = request.pdu();
    // Bytes left from an earlier, broken exchange cannot belong to this one.
    m_rx.resize(0); // keeps the buffer for the answer

    const QByteArray frame = ModbusPdu::tcpFrame(pending.transactionId, pending.unitId, pending.requestPdu);
    // One look at the logger's threshold per request.
    const int threshold = static_cast<int>(logger().effectiveLevel());
    // Both flags are kept for the request's whole life, so onReadable and processFrames need not
    // query the logger again.
    m_traceWire = static_cast<int>(LogLevel::Fine) >= threshold;
    m_traceValue = static_cast<int>(LogLevel::Info) >= threshold;
    if (m_traceWire)
        logger().fine(QStringLiteral("TX %1: %2").arg(request.name(), QString::fromLatin1(frame.toHex(' '))));
    ssize_t sent;
    // Retried only when a signal interrupts it; MSG_NOSIGNAL turns a closed peer into EPIPE
    // instead of SIGPIPE.
    do
        sent = ::send(m_fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent != frame.size()) {
        const int error = errno;
        // A request cut short would leave the stream out of step: the connection ends.
        logger().warning(QStringLiteral("Modbus TCP request to %1:%2 not sent (%3 of %4 bytes)")
                             .arg(m_host).arg(m_port).arg(std::max<ssize_t>(sent, 0)).arg(frame.size()));
        // A short send or a hard error ends the connection. EAGAIN or EWOULDBLOCK with nothing
        // sent keeps it open, and only this request fails.
        if (sent >= 0 || (error != EAGAIN && error != EWOULDBLOCK)) {
            // A send refused by the socket names why the link is gone.
            m_connectError = sent < 0 ? lossCause(error)
                                      : QStringLiteral("A request to %1:%2 was cut short; the connection was closed.")
                                            .arg(m_host)
                                            .arg(m_port);
            closeSocket();
        }
        co_return request.finish(sent < 0 && error != EAGAIN && error != EWOULDBLOCK ? ModbusResponseCode::connectionFailed
                                                                                 : ModbusResponseCode::requestTxFailed);
    }

    // Published only after the send, so frames arriving before this point find no pending request
    // and are dropped.
    m_pending = &pending;
    noteResponseTimeout(timeout);
    m_deadline = std::chrono::steady_clock::now() + timeout;
    // The timer is restarted only if idle or set to fire later than this deadline. E.g. if it is
    // due at T+1000 and this request's deadline is T+1020, it stays, and onTimeout re-arms it for
    // the last 20 ms.
    if (!m_timer->isActive() || m_timerDue > m_deadline) {
        m_timer->start(timeout);
        m_timerDue = m_deadline;
    }
    // Resumes on the first of answer, time-out, link loss or close, each through completePending.
    auto outcome = co_await pending.done;
    m_pending = nullptr;
    co_return request.finish(outcome.code, std::move(outcome.answer), m_traceValue ? &logger() : nullptr);
}

void ModbusClientTcp::completePending(ModbusResponseCode code, QByteArray answer)
{
    // Does nothing when no request waits, so a late timer or a second event after an answer is
    // ignored.
    if (!m_pending)
        return;
    // m_pending is cleared before resuming, so the resumed request never sees itself still
    // pending.
    Pending *pending = std::exchange(m_pending, nullptr);
    // Resumed at once: socket and timer are only ever deleted later, and every
    // handler that gets here holds the client alive until it returns.
    pending->done.completeNow({code, std::move(answer)});
}

void ModbusClientTcp::onTimeout()
{
    const auto self = weak_from_this().lock();
    // The timer may outlive the request it was set for; with nothing pending it is simply left
    // stopped.
    if (!m_pending)
        return;
    const auto left = m_deadline - std::chrono::steady_clock::now();
    if (left > std::chrono::steady_clock::duration::zero()) {
        // Set for an earlier request; this one still has time.
        m_timer->start(std::chrono::ceil<std::chrono::milliseconds>(left));
        m_timerDue = m_deadline;
        return;
    }
    // Part of an answer that never completed is a broken answer, not silence.
    const bool partial = !m_rx.isEmpty();
    logger().fine(partial ? QStringLiteral("Answer incomplete at the time-out") : QStringLiteral("No answer"));
    m_rx.clear();
    completePending(partial ? ModbusResponseCode::requestRxFailed : ModbusResponseCode::requestTimeout);
}

QString ModbusClientTcp::lossCause(int error) const
{
    const QString peer = QStringLiteral("%1:%2").arg(m_host).arg(m_port);
    // Maps errno to a message for connectError. Unlisted codes fall to the generic text with the
    // system's strerror.
    switch (error) {
    case EPIPE:
    case ECONNRESET: return QStringLiteral("%1 closed the connection.").arg(peer);
    case ETIMEDOUT: return QStringLiteral("%1 stopped answering (time-out).").arg(peer);
    case ECONNREFUSED: return QStringLiteral("%1 refused the connection.").arg(peer);
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN: return QStringLiteral("%1 cannot be reached (%2).").arg(peer, QString::fromLocal8Bit(std::strerror(error)));
    default:
        return QStringLiteral("The connection to %1 broke off (%2).").arg(peer, QString::fromLocal8Bit(std::strerror(error)));
    }
}

void ModbusClientTcp::onLinkLost(int error)
{
    const auto self = weak_from_this().lock();
    m_connectError = lossCause(error);
    logger().warning(QStringLiteral("Modbus TCP connection to %1:%2 lost: %3").arg(m_host).arg(m_port).arg(m_connectError));
    // Closed before the request resumes, so a resumed caller already sees isConnected false and
    // the cause in connectError.
    closeSocket();
    completePending(ModbusResponseCode::connectionFailed);
}

void ModbusClientTcp::onReadable()
{
    // A completed request may drop the last owner of the client.
    const auto self = weak_from_this().lock();
    if (m_fd < 0)
        return;
    // One receive of what is there (an answer is at most 260 bytes); one more would
    // only learn that nothing follows. A close or an error shows as 0 or -1.
    char chunk[1024];
    bool closed = false;
    bool failed = false;
    int lost = 0;
    for (;;) {
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        // A full 1024-byte chunk means more may be queued, so receiving goes on; a shorter one
        // ends the loop.
        if (n > 0) {
            m_rx.append(chunk, n);
            if (n < static_cast<ssize_t>(sizeof chunk))
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // recv returning 0 is the peer's orderly close; a negative result other than EAGAIN or
        // EWOULDBLOCK is a failure whose errno is kept for lossCause.
        closed = n == 0;
        failed = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
        lost = errno;
        break;
    }
    // Frames that arrived before a close still count.
    processFrames();
    if (failed) {
        onLinkLost(lost);
    } else if (closed) {
        logger().warning(QStringLiteral("Modbus TCP connection to %1:%2 closed by the peer").arg(m_host).arg(m_port));
        m_connectError = QStringLiteral("%1:%2 closed the connection.").arg(m_host).arg(m_port);
        closeSocket();
        completePending(ModbusResponseCode::connectionFailed);
    }
}

void ModbusClientTcp::processFrames()
{
    Logger &log = logger();
    qsizetype at = 0;
    for (;;) {
        // Each pass scans from at, the end of the frames already consumed in this call.
        const QByteArrayView rest = QByteArrayView(m_rx).sliced(at);
        ModbusPdu::MbapFrame frame;
        const ModbusPdu::MbapScan scan = ModbusPdu::nextMbapFrame(rest, &frame);
        // A partial frame stays in m_rx until more bytes arrive or the time-out decides it.
        if (scan == ModbusPdu::MbapScan::incomplete)
            break;
        if (scan == ModbusPdu::MbapScan::invalidHeader) {
            log.warning(QStringLiteral("Invalid MBAP header, %1 bytes discarded: %2")
                            .arg(rest.size())
                            .arg(QString::fromLatin1(rest.first(std::min<qsizetype>(16, rest.size())).toByteArray().toHex(' '))));
            // The stream is out of step after a bad header, so everything buffered is dropped and
            // a waiting request fails.
            m_rx.clear();
            completePending(ModbusResponseCode::requestRxFailed);
            return;
        }
        at += frame.size;
        if (m_traceWire)
            log.fine(QStringLiteral("RX %1").arg(QString::fromLatin1(rest.first(frame.size).toByteArray().toHex(' '))));
        // Frames for an earlier or unknown transaction are skipped but counted in at, so they are
        // removed at the end or with the matching frame.
        if (!m_pending || frame.transactionId != m_pending->transactionId) {
            log.fine(QStringLiteral("Answer with transaction id %1 dropped (no request waits for it)").arg(frame.transactionId));
            continue;
        }
        QByteArray answer = frame.pdu.toByteArray();
        // Removes everything up to and including this answer; bytes after it stay for later.
        m_rx.remove(0, at);
        if (frame.unitId != m_pending->unitId) {
            log.warning(QStringLiteral("Answer from unit %1, expected %2").arg(frame.unitId).arg(m_pending->unitId));
            completePending(ModbusResponseCode::requestRxWrongUnitId, std::move(answer));
            return;
        }
        // Same check as for RTU answers: checkAnswer decides the final code; its two mismatch
        // codes are logged.
        const ModbusResponseCode code = ModbusPdu::checkAnswer(m_pending->requestPdu, answer);
        if (code == ModbusResponseCode::requestRxFailed || code == ModbusResponseCode::requestRxWrongFunctionCode)
            log.warning(QStringLiteral("Answer does not fit the request (%1): %2")
                            .arg(modbusResponseCodeName(code), QString::fromLatin1(answer.toHex(' '))));
        completePending(code, std::move(answer));
        return;
    }
    // Reached only through an incomplete frame; the frames skipped before it are removed here.
    if (at > 0)
        m_rx.remove(0, at);
}
