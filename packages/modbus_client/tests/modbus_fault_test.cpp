// Broken answers from byte-level fake devices: every fault ends its request
// with its code within the request's time-out, and the next request reads its
// own answer. Also the order and exclusivity of queued requests.
#include "scripted_devices.h"

#include "modbus_client/modbus_client_rtu.h"
#include "modbus_client/modbus_client_tcp.h"
#include "modbus_client/modbus_element.h"
#include "modbus_client/modbus_pdu.h"

#include "qr_utils/async.h"
#include "qr_utils/one_shot.h"
#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using C = ModbusResponseCode;

namespace {

constexpr auto shortTimeout = 100ms;

ModbusRequest readRegisters(quint16 address, int count, std::optional<std::chrono::milliseconds> timeout = shortTimeout)
{
    return ModbusBytesElement(QStringLiteral("block@%1").arg(address), {}, ModbusElementType::holdingRegister, address,
                              count * 2)
        .getReadRequest(1, timeout);
}

// What the scripted devices answer by default: register i holds address + i.
QByteArray registersAt(quint16 address, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        const quint16 v = static_cast<quint16>(address + i);
        out.append(static_cast<char>(v >> 8));
        out.append(static_cast<char>(v & 0xFF));
    }
    return out;
}

std::string codeName(ModbusResponseCode code)
{
    return modbusResponseCodeName(code).toStdString();
}

QCoro::Task<> sendAndRecord(std::shared_ptr<ModbusClient> client, ModbusRequest request, int index,
                            std::shared_ptr<QList<int>> finished)
{
    co_await client->send(request);
    finished->append(index);
}

QCoro::Task<> sendAll(std::shared_ptr<ModbusClient> client, QList<ModbusRequest> requests,
                      std::shared_ptr<QList<int>> finished)
{
    std::vector<QCoro::Task<>> running;
    for (int i = 0; i < requests.size(); ++i)
        running.push_back(sendAndRecord(client, requests[i], i, finished));
    for (auto &task : running)
        co_await std::move(task);
}

QCoro::Task<> sendAllThenDisconnect(std::shared_ptr<ModbusClient> client, QList<ModbusRequest> requests)
{
    std::vector<QCoro::Task<ModbusResponseCode>> running;
    for (const auto &request : requests)
        running.push_back(client->send(request));
    co_await client->disconnect();
    for (auto &task : running)
        co_await std::move(task);
}

QByteArray withUnit(QByteArray frame, int at, int delta)
{
    frame[at] = static_cast<char>(static_cast<quint8>(frame[at]) + delta);
    return frame;
}

struct FaultCase {
    const char *name;
    std::function<ScriptedAction(const ScriptedRequest &)> first;
    ModbusResponseCode code;
    // The answer never completes, so the request ends at its time-out: one second, for
    // the part that does come to arrive on a loaded machine. A whole answer comes at once:
    // it gets a long time-out, which only keeps a loaded machine from failing it.
    bool endsAtItsTimeOut = false;
};

std::chrono::milliseconds firstTimeout(const FaultCase &c)
{
    return c.endsAtItsTimeOut ? 1s : 5s;
}

} // namespace

// --- TCP ----------------------------------------------------------------------

class ModbusTcpFaults : public ::testing::Test {
protected:
    std::shared_ptr<ModbusClientTcp> connectTo(const ScriptedTcpDevice &device)
    {
        auto client = ModbusClientTcp::create(QStringLiteral("127.0.0.1"), device.port());
        EXPECT_TRUE(runTask(client->connect()));
        return client;
    }
};

TEST_F(ModbusTcpFaults, EachBrokenAnswerEndsWithItsCodeAndTheNextRequestReadsItsOwnAnswer)
{
    using A = ScriptedAction;
    const auto normal = [](const ScriptedRequest &r) { return tcpAnswer(r, normalAnswerPdu(r)); };
    const FaultCase cases[] = {
        {"exception", [](auto &r) { return A::reply(tcpAnswer(r, QByteArray::fromHex("8302"))); }, C::illegalDataAddress},
        {"unlisted exception", [](auto &r) { return A::reply(tcpAnswer(r, QByteArray::fromHex("830c"))); },
         C::undefinedErrorCode},
        {"wrong unit", [&](auto &r) { return A::reply(withUnit(normal(r), 6, 1)); }, C::requestRxWrongUnitId},
        {"wrong function code",
         [](auto &r) { return A::reply(tcpAnswer(r, QByteArray(1, 4) + normalAnswerPdu(r).mid(1))); },
         C::requestRxWrongFunctionCode},
        {"pdu shorter than asked", [](auto &r) { return A::reply(tcpAnswer(r, normalAnswerPdu(r).chopped(1))); },
         C::requestRxFailed},
        {"pdu longer than asked", [](auto &r) { return A::reply(tcpAnswer(r, normalAnswerPdu(r) + QByteArray(2, '\0'))); },
         C::requestRxFailed},
        {"frame cut off", [&](auto &r) { return A::reply(normal(r).chopped(3)); }, C::requestRxFailed, true},
        {"bad protocol id", [&](auto &r) { return A::reply(withUnit(normal(r), 3, 1)); }, C::requestRxFailed},
        {"garbage", [](auto &) { return A::reply("hello, world"); }, C::requestRxFailed},
        {"stale answer first",
         [&](auto &r) {
             ScriptedRequest stale = r;
             stale.transactionId = static_cast<quint16>(r.transactionId - 1);
             stale.pdu = ModbusPdu::readRequest(3, 999, r.quantity());
             return A::reply(normal(stale) + normal(r));
         },
         C::requestSucceed},
        {"answer in pieces",
         [&](auto &r) {
             const QByteArray frame = normal(r);
             ScriptedAction a;
             a.chunks = {frame.left(3), frame.mid(3, 5), frame.mid(8)};
             return a;
         },
         C::requestSucceed},
        {"silence", [](auto &) { return A::silent(); }, C::requestTimeout, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTcpDevice device([&](const ScriptedRequest &r) {
            return r.index == 0 ? c.first(r) : ScriptedAction::reply(tcpAnswer(r, normalAnswerPdu(r)));
        });
        auto client = connectTo(device);
        ModbusRequest first = readRegisters(100, 2, firstTimeout(c));
        EXPECT_EQ(codeName(runTask(client->send(first))), codeName(c.code));
        EXPECT_EQ(first.value().has_value(), c.code == C::requestSucceed);
        ModbusRequest next = readRegisters(200, 3, 5s);
        EXPECT_EQ(codeName(runTask(client->send(next))), codeName(C::requestSucceed));
        EXPECT_EQ(next.bytesValue(), registersAt(200, 3));
        EXPECT_TRUE(client->isConnected());
    }
}

TEST_F(ModbusTcpFaults, LateAnswerOfATimedOutRequestIsDropped)
{
    // The first answer comes after the first request gave up and while the
    // second waits for its own, slower answer.
    ScriptedTcpDevice device([](const ScriptedRequest &r) {
        return ScriptedAction::reply(tcpAnswer(r, normalAnswerPdu(r)), r.index == 0 ? 150 : 200);
    });
    auto client = connectTo(device);
    ModbusRequest first = readRegisters(100, 2, 50ms);
    EXPECT_EQ(runTask(client->send(first)), C::requestTimeout);
    ModbusRequest second = readRegisters(100, 2, 2000ms);
    EXPECT_EQ(runTask(client->send(second)), C::requestSucceed);
    EXPECT_EQ(device.answersSent(), 2);
    EXPECT_EQ(second.bytesValue(), registersAt(100, 2));
}

TEST_F(ModbusTcpFaults, PeerClosingTheConnectionFailsTheRequestAtOnce)
{
    ScriptedTcpDevice device([](const ScriptedRequest &r) {
        return r.index == 0 ? ScriptedAction::closeConnection() : ScriptedAction::reply(tcpAnswer(r, normalAnswerPdu(r)));
    });
    auto client = connectTo(device);
    // A long time-out: the closed connection must end the request, not the clock.
    ModbusRequest first = readRegisters(100, 2, 20000ms);
    EXPECT_EQ(codeName(runTask(client->send(first))), codeName(C::connectionFailed));
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(runTask(client->send(readRegisters(100, 2))), C::connectionFailed);
    // The client never reconnects by itself; an explicit connect does.
    EXPECT_TRUE(runTask(client->connect()));
    ModbusRequest again = readRegisters(300, 1);
    EXPECT_EQ(runTask(client->send(again)), C::requestSucceed);
    EXPECT_EQ(again.bytesValue(), registersAt(300, 1));
}

TEST_F(ModbusTcpFaults, NoConnectionMeansConnectionFailed)
{
    quint16 closedPort;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    auto client = ModbusClientTcp::create(QStringLiteral("127.0.0.1"), closedPort);
    EXPECT_EQ(runTask(client->send(readRegisters(0, 1))), C::connectionFailed);
    EXPECT_FALSE(runTask(client->connect()));
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(runTask(client->send(readRegisters(0, 1))), C::connectionFailed);
}

TEST_F(ModbusTcpFaults, ClientTimeOutAppliesWhenTheRequestHasNone)
{
    ScriptedTcpDevice device([](const ScriptedRequest &) { return ScriptedAction::silent(); });
    auto client = ModbusClientTcp::create(QStringLiteral("127.0.0.1"), device.port(), 3000ms, 80ms);
    EXPECT_EQ(client->responseTimeout(), 80ms);
    ASSERT_TRUE(runTask(client->connect()));
    EXPECT_EQ(runTask(client->send(readRegisters(0, 1, std::nullopt))), C::requestTimeout);
}

// The time-out each request's wait is armed with: its own, else the client's, else 3 s.
struct TimeoutCase {
    const char *name;
    std::optional<std::chrono::milliseconds> client; // none: the client's default
    std::optional<std::chrono::milliseconds> request;
    std::chrono::milliseconds armed;
};
const TimeoutCase timeoutCases[] = {
    {"default", std::nullopt, std::nullopt, 3000ms},
    {"client's", 80ms, std::nullopt, 80ms},
    {"request's over client's", 80ms, 500ms, 500ms},
    {"request's over default", std::nullopt, 1200ms, 1200ms},
};

class ArmedTimeouts {
public:
    ArmedTimeouts()
    {
        ModbusClient::setTimeoutObserver([this](std::chrono::milliseconds t) { armed.append(t); });
    }
    ~ArmedTimeouts() { ModbusClient::setTimeoutObserver({}); }
    QList<std::chrono::milliseconds> armed;
};

TEST_F(ModbusTcpFaults, EachRequestWaitsWithItsOwnTheClientsOrTheDefaultTimeOut)
{
    ScriptedTcpDevice device([](const ScriptedRequest &r) { return ScriptedAction::reply(tcpAnswer(r, normalAnswerPdu(r))); });
    for (const TimeoutCase &c : timeoutCases) {
        SCOPED_TRACE(c.name);
        auto client = c.client ? ModbusClientTcp::create(QStringLiteral("127.0.0.1"), device.port(), 3000ms, *c.client)
                               : ModbusClientTcp::create(QStringLiteral("127.0.0.1"), device.port());
        ASSERT_TRUE(runTask(client->connect()));
        ArmedTimeouts timeouts;
        EXPECT_EQ(runTask(client->send(readRegisters(0, 1, c.request))), C::requestSucceed);
        EXPECT_EQ(timeouts.armed, QList<std::chrono::milliseconds>{c.armed});
    }
}

TEST_F(ModbusTcpFaults, QueuedRequestsGoOutOneAtATimeInOrderOfArrival)
{
    ScriptedTcpDevice device([](const ScriptedRequest &r) {
        return ScriptedAction::reply(tcpAnswer(r, normalAnswerPdu(r)), 5);
    });
    auto client = connectTo(device);
    QList<ModbusRequest> requests;
    for (int i = 0; i < 6; ++i)
        requests.append(readRegisters(static_cast<quint16>(10 * i), i + 1, 2000ms));
    auto finished = std::make_shared<QList<int>>();
    runTask(sendAll(client, requests, finished));
    EXPECT_FALSE(device.overlapped());
    EXPECT_EQ(*finished, (QList<int>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(device.received().size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(device.received()[i].address(), 10 * i);
        EXPECT_EQ(requests[i].responseCode(), C::requestSucceed);
        EXPECT_EQ(requests[i].bytesValue(), registersAt(static_cast<quint16>(10 * i), i + 1));
    }
}

TEST_F(ModbusTcpFaults, DisconnectGoesBeforeQueuedRequests)
{
    ScriptedTcpDevice device([](const ScriptedRequest &r) {
        return ScriptedAction::reply(tcpAnswer(r, normalAnswerPdu(r)), 20);
    });
    auto client = connectTo(device);
    QList<ModbusRequest> requests{readRegisters(1, 1, 2000ms), readRegisters(2, 1, 2000ms), readRegisters(3, 1, 2000ms)};
    runTask(sendAllThenDisconnect(client, requests));
    EXPECT_EQ(requests[0].responseCode(), C::requestSucceed);
    EXPECT_EQ(requests[1].responseCode(), C::connectionFailed);
    EXPECT_EQ(requests[2].responseCode(), C::connectionFailed);
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(device.received().size(), 1);
}

// --- RTU ----------------------------------------------------------------------

class ModbusRtuFaults : public ::testing::Test {
protected:
    std::shared_ptr<ModbusClientRtu> connectTo(const ScriptedRtuDevice &device,
                                               std::chrono::milliseconds timeout = ModbusClient::defaultResponseTimeout)
    {
        EXPECT_TRUE(device.isValid());
        auto client = ModbusClientRtu::create(std::make_shared<PtySerialPort>(device.path()), timeout);
        EXPECT_TRUE(runTask(client->connect()));
        return client;
    }
};

TEST_F(ModbusRtuFaults, EachBrokenAnswerEndsWithItsCodeAndTheNextRequestReadsItsOwnAnswer)
{
    using A = ScriptedAction;
    const auto normal = [](const ScriptedRequest &r) { return rtuAnswer(r, normalAnswerPdu(r)); };
    const FaultCase cases[] = {
        {"exception", [](auto &r) { return A::reply(rtuAnswer(r, QByteArray::fromHex("8302"))); }, C::illegalDataAddress},
        {"wrong unit",
         [](auto &r) {
             ScriptedRequest other = r;
             other.unitId = 7;
             return A::reply(rtuAnswer(other, normalAnswerPdu(r)));
         },
         C::requestRxWrongUnitId},
        {"wrong function code",
         [](auto &r) { return A::reply(rtuAnswer(r, QByteArray(1, 4) + normalAnswerPdu(r).mid(1))); },
         C::requestRxWrongFunctionCode},
        {"unknown function code", [](auto &r) { return A::reply(rtuAnswer(r, QByteArray::fromHex("2b0e01020304"))); },
         C::requestRxWrongFunctionCode},
        {"bad crc", [&](auto &r) { return A::reply(withUnit(normal(r), static_cast<int>(normal(r).size()) - 1, 1)); },
         C::requestRxFailed},
        {"frame cut off", [&](auto &r) { return A::reply(normal(r).chopped(4)); }, C::requestRxFailed, true},
        {"byte count larger than asked",
         [](auto &r) {
             QByteArray pdu = normalAnswerPdu(r) + QByteArray(2, '\0');
             pdu[1] = static_cast<char>(pdu[1] + 2);
             return A::reply(rtuAnswer(r, pdu));
         },
         C::requestRxFailed},
        {"surplus bytes after the frame", [&](auto &r) { return A::reply(normal(r) + "\x01\x03\x04"); },
         C::requestSucceed},
        {"answer in pieces",
         [&](auto &r) {
             const QByteArray frame = normal(r);
             ScriptedAction a;
             a.chunks = {frame.left(2), frame.mid(2, 3), frame.mid(5)};
             return a;
         },
         C::requestSucceed},
        {"silence", [](auto &) { return A::silent(); }, C::requestTimeout, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRtuDevice device([&](const ScriptedRequest &r) {
            return r.index == 0 ? c.first(r) : ScriptedAction::reply(rtuAnswer(r, normalAnswerPdu(r)));
        });
        auto client = connectTo(device);
        ModbusRequest first = readRegisters(100, 2, firstTimeout(c));
        EXPECT_EQ(codeName(runTask(client->send(first))), codeName(c.code));
        EXPECT_EQ(first.value().has_value(), c.code == C::requestSucceed);
        ModbusRequest next = readRegisters(200, 2, 5s);
        EXPECT_EQ(codeName(runTask(client->send(next))), codeName(C::requestSucceed));
        EXPECT_EQ(next.bytesValue(), registersAt(200, 2));
        ASSERT_EQ(device.received().size(), 2);
        EXPECT_EQ(device.received()[1].address(), 200);
    }
}

TEST_F(ModbusRtuFaults, LateAnswerBeforeTheNextRequestIsDiscarded)
{
    ScriptedRtuDevice device([](const ScriptedRequest &r) {
        return ScriptedAction::reply(rtuAnswer(r, normalAnswerPdu(r)), r.index == 0 ? 1000 : 0);
    });
    auto client = connectTo(device);
    // The answer comes long after the time-out: a line thread put aside past the time-out
    // would still find a slightly late answer waiting and take it.
    EXPECT_EQ(runTask(client->send(readRegisters(100, 2, 50ms))), C::requestTimeout);
    ASSERT_TRUE(waitUntil([&] { return device.answersSent() == 1; }));
    // Its answer comes at once: a long time-out only keeps a loaded machine from failing it.
    ModbusRequest next = readRegisters(300, 2, 5s);
    EXPECT_EQ(runTask(client->send(next)), C::requestSucceed);
    EXPECT_EQ(next.bytesValue(), registersAt(300, 2));
}

TEST_F(ModbusRtuFaults, QueuedRequestsGoOutOneAtATimeWithTheFrameGap)
{
    ScriptedRtuDevice device([](const ScriptedRequest &r) {
        return ScriptedAction::reply(rtuAnswer(r, normalAnswerPdu(r)), 3);
    });
    auto client = connectTo(device);
    QList<ModbusRequest> requests;
    for (int i = 0; i < 5; ++i)
        requests.append(readRegisters(static_cast<quint16>(10 * i), i + 1, 2000ms));
    auto finished = std::make_shared<QList<int>>();
    runTask(sendAll(client, requests, finished));
    EXPECT_FALSE(device.overlapped());
    EXPECT_EQ(*finished, (QList<int>{0, 1, 2, 3, 4}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(requests[i].bytesValue(), registersAt(static_cast<quint16>(10 * i), i + 1));
    // 3.5 characters of 11 bits at 19200 bit/s: no request starts sooner after an answer.
    EXPECT_EQ(client->interFrameDelay(), std::chrono::microseconds(2006));
    ASSERT_EQ(device.gapsUs().size(), 4);
    for (qint64 gap : device.gapsUs())
        EXPECT_GE(gap, 2000);
}

TEST_F(ModbusRtuFaults, EachRequestWaitsWithItsOwnTheClientsOrTheDefaultTimeOut)
{
    ScriptedRtuDevice device([](const ScriptedRequest &r) { return ScriptedAction::reply(rtuAnswer(r, normalAnswerPdu(r))); });
    for (const TimeoutCase &c : timeoutCases) {
        SCOPED_TRACE(c.name);
        auto port = std::make_shared<PtySerialPort>(device.path());
        auto client = c.client ? ModbusClientRtu::create(port, *c.client) : ModbusClientRtu::create(port);
        ASSERT_TRUE(runTask(client->connect()));
        ArmedTimeouts timeouts;
        EXPECT_EQ(runTask(client->send(readRegisters(0, 1, c.request))), C::requestSucceed);
        EXPECT_EQ(timeouts.armed, QList<std::chrono::milliseconds>{c.armed});
        runTask(client->disconnect());
    }
}

// A port whose reads never return (as a driver that hangs): the client must end each
// request by its own deadline.
class HangingPort : public ModbusSerialPort {
public:
    QCoro::Task<bool> open() override { co_return m_open = true; }
    QCoro::Task<> close() override
    {
        m_open = false;
        co_return;
    }
    bool isOpen() const override { return m_open; }
    QCoro::Task<QByteArray> read(int, std::chrono::microseconds) override
    {
        co_await m_never.wait();
        co_return QByteArray();
    }
    QCoro::Task<int> write(QByteArray bytes, std::chrono::microseconds) override { co_return static_cast<int>(bytes.size()); }
    QCoro::Task<> flush() override { co_return; }
    SerialBaudRate baudRate() const override { return SerialBaudRate::b19200; }
    SerialDataBits dataBits() const override { return SerialDataBits::bits8; }
    SerialStopBits stopBits() const override { return SerialStopBits::one; }
    SerialParity parity() const override { return SerialParity::even; }

private:
    bool m_open = false;
    OneShot<bool> m_never;
};

TEST(ModbusRtuLine, APortThatNeverReturnsCannotHoldTheLine)
{
    auto client = ModbusClientRtu::create(std::make_shared<HangingPort>(), 50ms);
    ASSERT_TRUE(runTask(client->connect()));
    ArmedTimeouts timeouts;
    EXPECT_EQ(runTask(client->send(readRegisters(0, 1, std::nullopt))), C::requestTimeout);
    EXPECT_EQ(runTask(client->send(readRegisters(0, 1, std::nullopt))), C::requestTimeout);
    EXPECT_EQ(timeouts.armed, (QList<std::chrono::milliseconds>{50ms, 50ms}));
}

// A line over one end of a Unix socket pair: a byte written to the other end is readable
// the moment the write returns. A pseudo-terminal hands its bytes over through a kernel
// worker, which a loaded machine can hold up for longer than a frame gap, so a pause
// the writer never made could reach the line.
class SocketLinePort : public SerialLinePort {
public:
    explicit SocketLinePort(int fd) : m_fd(fd) {}
    QCoro::Task<bool> open() override
    {
        const int fd = std::exchange(m_fd, -1);
        if (fd < 0)
            co_return false;
        setLine(std::make_shared<SerialLineThread>(fd, [fd] { ::close(fd); }));
        co_return true;
    }
    SerialBaudRate baudRate() const override { return SerialBaudRate::b200; }
    SerialDataBits dataBits() const override { return SerialDataBits::bits8; }
    SerialStopBits stopBits() const override { return SerialStopBits::one; }
    SerialParity parity() const override { return SerialParity::even; }

private:
    int m_fd;
};

// Bytes arriving every few milliseconds on a 200 bit/s line (frame gap 192.5 ms): each
// starts the silence anew, so the request never goes out and fails at its time-out.
TEST(ModbusRtuLine, ALineThatNeverFallsSilentGetsNoRequest)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
    const int device = fds[1];
    // The bytes flow before the port opens, so the line is never quiet from the start.
    std::atomic<bool> chattering = true;
    // A thread that sleeps 5 ms can be put aside far longer on a loaded machine: its longest
    // pause tells whether the line really fell silent for a whole gap meanwhile.
    std::atomic<qint64> longestPauseUs = 0;
    // Dated before the thread is made: a new thread may first run long after, and the
    // line is silent until its first byte.
    const auto created = std::chrono::steady_clock::now();
    std::thread chatter([&] {
        auto last = created;
        while (chattering) {
            const char byte = '\x55';
            EXPECT_EQ(::write(device, &byte, 1), 1);
            const auto now = std::chrono::steady_clock::now();
            longestPauseUs = std::max<qint64>(longestPauseUs, std::chrono::duration_cast<std::chrono::microseconds>(now - last).count());
            last = now;
            std::this_thread::sleep_for(5ms);
        }
        // A pause up to the end counts too: put aside from its last byte until the request
        // had ended, the chatter left the line silent meanwhile.
        const auto end = std::chrono::steady_clock::now();
        longestPauseUs = std::max<qint64>(longestPauseUs, std::chrono::duration_cast<std::chrono::microseconds>(end - last).count());
    });
    auto client = ModbusClientRtu::create(std::make_shared<SocketLinePort>(fds[0]));
    const bool connected = runTask(client->connect());
    const ModbusResponseCode code = runTask(client->send(readRegisters(0, 1, 600ms)));
    chattering = false;
    chatter.join();
    ASSERT_TRUE(connected);
    EXPECT_TRUE(client->isConnected());
    QByteArray sent(256, '\0');
    const ssize_t n = ::read(device, sent.data(), sent.size());
    sent.resize(std::max<ssize_t>(n, 0));
    ::close(device);
    if (longestPauseUs < std::chrono::duration_cast<std::chrono::microseconds>(client->interFrameDelay()).count()) {
        EXPECT_EQ(code, C::requestTxFailed);
        EXPECT_EQ(sent.toHex(), QByteArray());
    } else {
        // The chatter stopped for a whole gap: the request may go out, but only whole.
        EXPECT_TRUE(sent.isEmpty() || sent.endsWith(QByteArray::fromHex("010300000001840a")));
    }
}

QCoro::Task<> readInto(std::shared_ptr<ModbusSerialPort> port, std::shared_ptr<std::optional<QByteArray>> result)
{
    auto reading = port->read(8, 60s);
    *result = co_await reading;
}

// Closing the port ends a read at work with what it has, long before the read's own
// time-out.
TEST(ModbusRtuLine, ClosingThePortEndsAReadAtWorkAtOnce)
{
    PtyPair pty;
    ASSERT_TRUE(pty.isValid());
    auto port = std::make_shared<PtySerialPort>(pty.slavePath());
    ASSERT_TRUE(runTask(port->open()));
    auto result = std::make_shared<std::optional<QByteArray>>();
    runDetached(readInto(port, result));
    // Two of the eight bytes come: the read has them and waits for the rest.
    pty.writeMaster(QByteArray::fromHex("0102"));
    ASSERT_TRUE(waitUntil([&] { return port->bytesReceived() >= 2; }, 10000));
    QElapsedTimer closing;
    closing.start();
    runTask(port->close());
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }, 10000));
    EXPECT_LT(closing.elapsed(), 30000); // far below the read's 60 s
    EXPECT_EQ(result->value(), QByteArray::fromHex("0102"));
    EXPECT_FALSE(port->isOpen());
    EXPECT_TRUE(runTask(port->read(8, 0us)).isEmpty());
}

// The line's thread sleeps through most of the frame gap and spins through its end; by
// its own clock no frame goes out before the whole gap has passed since the last byte on
// the line, also when a stray byte arrives meanwhile (it is discarded and the gap starts
// anew from it).
TEST(ModbusRtuLine, FramesGoOutOnlyAfterTheWholeGapSinceTheLastByte)
{
    PtyPair pty;
    ASSERT_TRUE(pty.isValid());
    auto port = std::make_shared<PtySerialPort>(pty.slavePath());
    ASSERT_TRUE(runTask(port->open()));
    const std::chrono::microseconds gap(2006);
    const QByteArray frame = ModbusPdu::rtuFrame(1, QByteArray::fromHex("0300000001"));
    const auto noAnswer = [](QByteArrayView) { return -1; };
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const bool stray = i % 3 == 2;
        if (stray) {
            const qint64 received = port->bytesReceived();
            pty.writeMaster(QByteArray(1, '\x55'));
            ASSERT_TRUE(waitUntil([&] { return port->bytesReceived() > received; }, 10000));
        }
        const SerialExchange done = runTask(port->exchange(frame, gap, 1s, 3, noAnswer, 0us));
        EXPECT_TRUE(done.sent.silent);
        EXPECT_EQ(done.sent.written, frame.size());
        EXPECT_GE(done.sent.quiet, gap);
        EXPECT_EQ(done.sent.discarded, stray ? QByteArray(1, '\x55') : QByteArray());
    }
    EXPECT_EQ(pty.readMaster(200), frame.repeated(12));
    runTask(port->close());
}

TEST(ModbusRtuLine, FrameGapIsThreeAndAHalfCharactersUpTo19200ThenFixed)
{
    struct Case {
        SerialBaudRate baud;
        SerialParity parity;
        qint64 gapUs; // 3.5 characters of 11 bits (10 without parity), 1750 us above 19200 bit/s
    };
    const Case cases[] = {
        {SerialBaudRate::b1200, SerialParity::even, 32084}, {SerialBaudRate::b9600, SerialParity::even, 4011},
        {SerialBaudRate::b9600, SerialParity::none, 3646},  {SerialBaudRate::b19200, SerialParity::even, 2006},
        {SerialBaudRate::b38400, SerialParity::even, 1750}, {SerialBaudRate::b57600, SerialParity::none, 1750},
        {SerialBaudRate::b115200, SerialParity::even, 1750},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.baud));
        auto port = std::make_shared<PtySerialPort>(QStringLiteral("/dev/null"), c.baud, SerialDataBits::bits8,
                                                    SerialStopBits::one, c.parity);
        EXPECT_NEAR(ModbusClientRtu::create(port)->interFrameDelay().count(), c.gapUs, 1);
    }
}

TEST_F(ModbusRtuFaults, ClosedPortMeansConnectionFailed)
{
    ScriptedRtuDevice device([](const ScriptedRequest &r) { return ScriptedAction::reply(rtuAnswer(r, normalAnswerPdu(r))); });
    auto client = ModbusClientRtu::create(std::make_shared<PtySerialPort>(device.path()));
    EXPECT_EQ(runTask(client->send(readRegisters(0, 1))), C::connectionFailed);
    EXPECT_TRUE(runTask(client->connect()));
    EXPECT_EQ(runTask(client->send(readRegisters(0, 1))), C::requestSucceed);
    runTask(client->disconnect());
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(runTask(client->send(readRegisters(0, 1))), C::connectionFailed);

    auto missing = ModbusClientRtu::create(std::make_shared<PtySerialPort>(QStringLiteral("/dev/kelvio-no-such-tty")));
    EXPECT_FALSE(runTask(missing->connect()));
    EXPECT_EQ(runTask(missing->send(readRegisters(0, 1))), C::connectionFailed);
}
