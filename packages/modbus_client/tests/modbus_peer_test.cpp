// The client against the pymodbus fake sensor, over TCP and over RTU (a socat
// pseudo-terminal bridged to the sensor's RTU framer): typed values in every
// word order, checked from both sides, and faults of a real peer.
#include "modbus_client/modbus_client_rtu.h"
#include "modbus_client/modbus_client_tcp.h"
#include "modbus_client/modbus_element.h"
#include "modbus_client/modbus_pdu.h"
#include "modbus_client/testing/pty_serial_port.h"

#include "test_support/fake_sensor_peer.h"
#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using C = ModbusResponseCode;

namespace {

enum class Link { tcp, rtu };

std::string linkName(Link link)
{
    // The result becomes part of generated test names, such as "TcpABCD", so it must stay a plain
    // identifier fragment without spaces.
    return link == Link::tcp ? "Tcp" : "Rtu";
}

// One peer per word-order profile, started on first use and ended with the suite.
QMap<QString, std::shared_ptr<FakeSensorPeer>> &peers()
{
    // A function-local static, so the map is built on first call; both suites clear it in
    // TearDownTestSuite, which drops these shared pointers and ends every peer no test still
    // holds.
    static QMap<QString, std::shared_ptr<FakeSensorPeer>> all;
    return all;
}

std::shared_ptr<FakeSensorPeer> peerFor(const QString &wordOrder)
{
    auto &all = peers();
    // Only the first request for a profile starts a peer, and later tests of that profile reuse
    // it. Registers and fault modes therefore carry over between tests, which is why connectPeer
    // resets the fault.
    if (!all.contains(wordOrder)) {
        FakeSensorPeer::Options options;
        options.wordOrder = wordOrder;
        auto peer = std::make_shared<FakeSensorPeer>(options);
        // A peer that fails to start is still stored, so the error is recorded once. Each later
        // test that uses it then stops at connectPeer's isRunning assertion.
        if (!peer->start())
            ADD_FAILURE() << peer->error().toStdString();
        all.insert(wordOrder, peer);
    }
    return all.value(wordOrder);
}

std::shared_ptr<ModbusClient> clientFor(FakeSensorPeer &peer, Link link)
{
    std::shared_ptr<ModbusClient> client;
    // TCP goes to the loopback address on the peer's port, and RTU opens the peer's
    // pseudo-terminal through a PtySerialPort. A failed connect is only recorded as a non-fatal
    // failure, and the client is returned anyway.
    if (link == Link::tcp)
        client = ModbusClientTcp::create(QStringLiteral("127.0.0.1"), peer.tcpPort());
    else
        client = ModbusClientRtu::create(std::make_shared<PtySerialPort>(peer.rtuPath()));
    EXPECT_TRUE(runTask(client->connect()));
    return client;
}

std::string codeName(ModbusResponseCode code)
{
    return modbusResponseCodeName(code).toStdString();
}

struct TypedCase {
    ModbusNumberType type;
    const char *text; // as the peer reads and prints it
};

// Each type appears twice, with limits such as int16 32767, uint16 65535 and int32 -2147483648.
// uint32 43981 has a zero high word, so a wrong word order would read it as 43981 * 65536.
// "-2.5e-300" is representable only as float64.
const TypedCase typedCases[] = {
    {ModbusNumberType::int16, "-12345"},       {ModbusNumberType::int16, "32767"},
    {ModbusNumberType::uint16, "43981"},       {ModbusNumberType::uint16, "65535"},
    {ModbusNumberType::int32, "-123456789"},   {ModbusNumberType::int32, "-2147483648"},
    {ModbusNumberType::uint32, "3456789012"},  {ModbusNumberType::uint32, "43981"},
    {ModbusNumberType::float32, "3.5"},        {ModbusNumberType::float32, "-0.00125"},
    {ModbusNumberType::float64, "1234.5678"},  {ModbusNumberType::float64, "-2.5e-300"},
};

ModbusValue valueOf(const TypedCase &c)
{
    // Float types give a double and all others a 64-bit integer. The 64-bit width is needed
    // because uint32 3456789012 exceeds the int32 range.
    if (isFloatType(c.type))
        return QString::fromLatin1(c.text).toDouble();
    return QString::fromLatin1(c.text).toLongLong();
}

// The value as the type holds it (single precision for float32).
double stored(const TypedCase &c)
{
    const double v = QString::fromLatin1(c.text).toDouble();
    // float32 texts are rounded through float, so a value like "-0.00125", which single precision
    // cannot hold exactly, is compared with what two registers can carry. "3.5" passes through
    // unchanged.
    return c.type == ModbusNumberType::float32 ? static_cast<double>(static_cast<float>(v)) : v;
}

// Bytes waiting in a terminal's input queue, seen through a descriptor of our own that
// leaves them there for the client; -1 when the terminal cannot be opened.
int pendingInput(const QString &ttyPath)
{
    // O_NONBLOCK keeps open from waiting on the terminal, and O_NOCTTY keeps the test process from
    // taking it as its controlling terminal. FIONREAD below counts the queued bytes without
    // consuming them.
    const int fd = ::open(ttyPath.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int count = -1;
    if (::ioctl(fd, FIONREAD, &count) != 0)
        count = -1;
    ::close(fd);
    return count;
}

} // namespace

// A connected client on the peer of one word-order profile.
class PeerConnection {
protected:
    // The order matters. The profile name is parsed first, and it must be one wordOrderFromName
    // knows, because the result is dereferenced unchecked. Then the shared peer is fetched and its
    // fault reset, since an earlier test may have left one set. The client is connected last.
    void connectPeer(Link withLink, const char *profile)
    {
        link = withLink;
        wordOrderName = QString::fromLatin1(profile);
        order = *wordOrderFromName(wordOrderName);
        peer = peerFor(wordOrderName);
        // A fatal failure returns only from this helper, but because it happens inside SetUp,
        // gtest skips the test body. The client then stays null, which disconnectPeer checks.
        ASSERT_TRUE(peer->isRunning());
        peer->command(QStringLiteral("fault none"));
        client = clientFor(*peer, link);
    }

    void disconnectPeer()
    {
        if (client)
            runTask(client->disconnect());
    }

    ModbusNumberElement number(ModbusElementType table, quint16 address, ModbusNumberType type) const
    {
        // The element name is derived from the address, for example "n@1000". The fixture's word
        // order is applied, so the same element encodes differently under each profile.
        return ModbusNumberElement(QStringLiteral("n@%1").arg(address), {}, table, address, type, order);
    }

    Link link = Link::tcp;
    QString wordOrderName;
    WordOrder order = WordOrder::ABCD;
    std::shared_ptr<FakeSensorPeer> peer;
    std::shared_ptr<ModbusClient> client;
};

// Every link with every word-order profile.
class ModbusPeer : public ::testing::TestWithParam<std::tuple<Link, const char *>>, protected PeerConnection {
protected:
    // Both suites share peers(), so the first suite to finish ends even the ABCD peer the other
    // uses. The other suite then starts a fresh one on first use.
    static void TearDownTestSuite() { peers().clear(); }
    void SetUp() override { connectPeer(std::get<0>(GetParam()), std::get<1>(GetParam())); }
    void TearDown() override { disconnectPeer(); }
};

// Faults do not depend on the word order: every link, one profile.
class ModbusPeerFaults : public ::testing::TestWithParam<Link>, protected PeerConnection {
protected:
    static void TearDownTestSuite() { peers().clear(); }
    void SetUp() override { connectPeer(GetParam(), "ABCD"); }
    void TearDown() override { disconnectPeer(); }
};

// The peer encodes each value in its own word order into both holding and input registers. The
// client decodes them with the element's word order, so a match shows both sides agree on the
// profile.
TEST_P(ModbusPeer, TypedValuesWrittenByThePeerAreReadInItsWordOrder)
{
    // Steps of 4 registers fit the largest type, float64, at 8 bytes. The twelve cases therefore
    // occupy 1000, 1004 … 1044 without overlapping.
    quint16 address = 1000;
    for (const auto &c : typedCases) {
        SCOPED_TRACE(modbusNumberTypeName(c.type).toStdString() + " " + c.text);
        const QString type = modbusNumberTypeName(c.type);
        ASSERT_EQ(peer->command(QStringLiteral("put hr %1 %2 %3").arg(type).arg(address).arg(QLatin1String(c.text))),
                  QStringLiteral("ok"));
        ASSERT_EQ(peer->command(QStringLiteral("put ir %1 %2 %3").arg(type).arg(address).arg(QLatin1String(c.text))),
                  QStringLiteral("ok"));
        for (auto table : {ModbusElementType::holdingRegister, ModbusElementType::inputRegister}) {
            ModbusRequest read = number(table, address, c.type).getReadRequest(1);
            // Response codes are compared by name so that a failure prints a readable code instead
            // of a number.
            ASSERT_EQ(codeName(runTask(client->send(read))), codeName(C::requestSucceed));
            if (isFloatType(c.type))
                EXPECT_EQ(*read.doubleValue(), stored(c));
            else
                EXPECT_EQ(*read.intValue(), QString::fromLatin1(c.text).toLongLong());
        }
        address += 4;
    }
}

TEST_P(ModbusPeer, TypedValuesWrittenByTheClientAreDecodedByThePeerAndReadBack)
{
    // Client-side encoding is checked twice: first by the peer's own decoding of the registers,
    // then by the client's read-back.
    quint16 address = 2000;
    for (const auto &c : typedCases) {
        SCOPED_TRACE(modbusNumberTypeName(c.type).toStdString() + " " + c.text);
        const auto element = number(ModbusElementType::holdingRegister, address, c.type);
        ModbusRequest write = element.getWriteRequest(valueOf(c), 1);
        // 16-bit kinds go out as write-single (FC 6), all others as write-multiple (FC 16).
        EXPECT_EQ(write.functionCode(), byteCount(c.type) == 2 ? 6 : 16);
        ASSERT_EQ(codeName(runTask(client->send(write))), codeName(C::requestSucceed));

        // value() returns the peer's printed reading. Floats are compared by numeric value, since
        // the peer's text format may differ from the case text. Integers are compared as exact
        // text.
        const QString seen = peer->value(QStringLiteral("get hr %1 %2").arg(modbusNumberTypeName(c.type)).arg(address));
        if (isFloatType(c.type))
            EXPECT_EQ(seen.toDouble(), stored(c)) << seen.toStdString();
        else
            EXPECT_EQ(seen, QLatin1String(c.text));

        ModbusRequest back = element.getReadRequest(1);
        ASSERT_EQ(runTask(client->send(back)), C::requestSucceed);
        // Integers are read back through doubleValue as well. This is exact here, since even
        // 3456789012 is far below the 2^53 limit of a double.
        EXPECT_EQ(*back.doubleValue(), stored(c));
        address += 4;
    }
}

TEST_P(ModbusPeer, ByteBlocksAndBitsRoundTrip)
{
    // Byte blocks travel as they come, whatever the word order.
    ASSERT_EQ(peer->command(QStringLiteral("put hr bytes 3000 48656c6c6f2c2053656e736f7221")), QStringLiteral("ok"));
    // 14 bytes fill exactly 7 registers.
    const ModbusBytesElement greeting(QStringLiteral("greeting"), {}, ModbusElementType::holdingRegister, 3000, 14);
    ModbusRequest read = greeting.getReadRequest(1);
    ASSERT_EQ(runTask(client->send(read)), C::requestSucceed);
    EXPECT_EQ(read.bytesValue(), QByteArray("Hello, Sensor!"));
    ASSERT_EQ(runTask(client->send(greeting.getWriteRequest("Kelvio sensors", 1))), C::requestSucceed);
    // The peer reports register bytes as hex, so the written text is compared in hex form.
    EXPECT_EQ(peer->value(QStringLiteral("get hr bytes 3000 14")), QString::fromLatin1(QByteArray("Kelvio sensors").toHex()));

    // The largest blocks: 125 registers read, 125 words written in one request.
    const ModbusBytesElement big(QStringLiteral("big"), {}, ModbusElementType::holdingRegister, 3100, 250);
    QByteArray pattern;
    // i * 7 wraps modulo 256 when cast to char; for example, i = 40 gives 280 - 256 = 24. Because
    // 7 is odd, all 250 bytes differ, so any misplaced word shows.
    for (int i = 0; i < 250; ++i)
        pattern.append(static_cast<char>(i * 7));
    // 250 bytes are 125 registers, the limit the comment above names for one request.
    ASSERT_EQ(runTask(client->send(big.getWriteRequest(pattern, 1))), C::requestSucceed);
    EXPECT_EQ(peer->value(QStringLiteral("get hr bytes 3100 250")), QString::fromLatin1(pattern.toHex()));
    ModbusRequest bigRead = big.getReadRequest(1);
    ASSERT_EQ(runTask(client->send(bigRead)), C::requestSucceed);
    EXPECT_EQ(bigRead.bytesValue(), pattern);

    // Coils: write-multiple (FC 15), write-single (FC 5), read (FC 1).
    const QList<bool> pattern10{true, false, true, true, false, false, true, true, true, false};
    const ModbusBitElement coils(QStringLiteral("coils"), {}, ModbusElementType::coil, 40, 10);
    ASSERT_EQ(runTask(client->send(coils.getWriteRequest(pattern10, 1))), C::requestSucceed);
    // The peer prints bits starting from the first address, in the same order as pattern10.
    EXPECT_EQ(peer->value(QStringLiteral("getbits co 40 10")), QStringLiteral("1011001110"));
    const ModbusBitElement one(QStringLiteral("coil41"), {}, ModbusElementType::coil, 41);
    // Setting coil 41 flips only index 1 of pattern10 from false to true, which is the one
    // difference in the expected read below.
    ASSERT_EQ(runTask(client->send(one.getWriteRequest({true}, 1))), C::requestSucceed);
    ModbusRequest coilRead = coils.getReadRequest(1);
    ASSERT_EQ(runTask(client->send(coilRead)), C::requestSucceed);
    EXPECT_EQ(coilRead.bitsValue(), (QList<bool>{true, true, true, true, false, false, true, true, true, false}));

    // Discrete inputs (FC 2).
    ASSERT_EQ(peer->command(QStringLiteral("putbits di 7 0110100001")), QStringLiteral("ok"));
    const ModbusBitElement inputs(QStringLiteral("inputs"), {}, ModbusElementType::discreteInput, 7, 10);
    ModbusRequest inputRead = inputs.getReadRequest(1);
    ASSERT_EQ(runTask(client->send(inputRead)), C::requestSucceed);
    // The peer's bit string starts at address 7 and maps in order onto the ten returned bits.
    EXPECT_EQ(inputRead.bitsValue(), (QList<bool>{false, true, true, false, true, false, false, false, false, true}));
}

TEST_P(ModbusPeer, VendorRequestReachesTheSensor)
{
    const QString stats = peer->value(QStringLiteral("stats"));
    // Extracts the number between "vendor=" and the next space of the stats line. That number is
    // the peer's count of vendor requests.
    const int before = stats.section(QLatin1String("vendor="), 1).section(QLatin1Char(' '), 0, 0).toInt();
    ModbusRequest vendor = ModbusRequest::custom(QStringLiteral("setConnectionMode"), 1,
                                                 ModbusPdu::vendorRequest("KELVIO-SENSORS"));
    ASSERT_EQ(codeName(runTask(client->send(vendor))), codeName(C::requestSucceed));
    // The whole answer PDU is compared byte for byte as space-separated hex.
    EXPECT_EQ(vendor.answerPdu().toHex(' '), QByteArray("64 ff fc 00 07"));
    const QString after = peer->value(QStringLiteral("stats"));
    // The trailing space keeps an expected count such as vendor=1 from matching vendor=12.
    EXPECT_TRUE(after.contains(QStringLiteral("vendor=%1 ").arg(before + 1))) << after.toStdString();
    // The test expects the stats line to end with the hex of the last vendor payload the peer
    // received.
    EXPECT_TRUE(after.endsWith(QString::fromLatin1(QByteArray("KELVIO-SENSORS").toHex()))) << after.toStdString();
}

TEST_P(ModbusPeerFaults, FaultsOfTheRealPeerEndWithTheirCodeAndTheNextRequestReadsItsOwnAnswer)
{
    struct Fault {
        const char *kind;
        ModbusResponseCode code;
        bool tcp, rtu;
    };
    // Each fault has the code the client must report and the links it applies to. "crc" runs only
    // over RTU, since Modbus TCP frames carry no CRC.
    const Fault faults[] = {
        {"exception", C::serverDeviceFailure, true, true},
        {"unit", C::requestRxWrongUnitId, true, true},
        {"fc", C::requestRxWrongFunctionCode, true, true},
        {"truncate", C::requestRxFailed, true, true},
        {"overlong", C::requestRxFailed, true, true},
        {"crc", C::requestRxFailed, false, true},
        {"silent", C::requestTimeout, true, true},
    };
    // Known values at 4000 and 4002 let each later read prove it got its own answer rather than a
    // leftover one.
    ASSERT_EQ(peer->command(QStringLiteral("put hr uint16 4000 1111")), QStringLiteral("ok"));
    ASSERT_EQ(peer->command(QStringLiteral("put hr uint32 4002 22222222")), QStringLiteral("ok"));
    const auto u16 = number(ModbusElementType::holdingRegister, 4000, ModbusNumberType::uint16);
    const auto u32 = number(ModbusElementType::holdingRegister, 4002, ModbusNumberType::uint32);
    for (const auto &f : faults) {
        if (!(link == Link::tcp ? f.tcp : f.rtu))
            continue;
        SCOPED_TRACE(f.kind);
        ASSERT_EQ(peer->command(QStringLiteral("fault %1").arg(QLatin1String(f.kind))), QStringLiteral("ok"));
        // The short 200 ms time-out keeps the "silent" case cheap. The reads that must succeed get
        // 2000 ms.
        ModbusRequest spoiled = u32.getReadRequest(1, 200ms);
        EXPECT_EQ(codeName(runTask(client->send(spoiled))), codeName(f.code));
        // A request that ended with a fault must carry no value.
        EXPECT_FALSE(spoiled.value().has_value());
        // next (one register, 1111) and after (two registers, 22222222) differ in both size and
        // value. A stale answer to the spoiled read therefore cannot pass as either one.
        ModbusRequest next = u16.getReadRequest(1, 2000ms);
        EXPECT_EQ(codeName(runTask(client->send(next))), codeName(C::requestSucceed));
        EXPECT_EQ(next.intValue(), 1111);
        ModbusRequest after = u32.getReadRequest(1, 2000ms);
        EXPECT_EQ(runTask(client->send(after)), C::requestSucceed);
        EXPECT_EQ(after.intValue(), 22222222);
    }
    // Registers the sensor does not have: the peer's own exception answer.
    const ModbusBytesElement beyond(QStringLiteral("beyond"), {}, ModbusElementType::holdingRegister, 60050, 4);
    // Address 60050 lies outside the registers the peer serves. The client must surface the peer's
    // exception as illegalDataAddress rather than a link error.
    EXPECT_EQ(codeName(runTask(client->send(beyond.getReadRequest(1)))), codeName(C::illegalDataAddress));
}

TEST_P(ModbusPeerFaults, FrozenPeerTimesOutAndAfterwardsEveryRequestReadsItsOwnAnswer)
{
    ASSERT_EQ(peer->command(QStringLiteral("put hr uint16 4100 4242")), QStringLiteral("ok"));
    ASSERT_EQ(peer->command(QStringLiteral("put hr bytes 4110 0102030405060708")), QStringLiteral("ok"));
    // Baseline of the peer's request counter. The wait below needs it to detect that the lost
    // request has been handled.
    const int answered = peer->value(QStringLiteral("stats")).section(QLatin1String("requests="), 1).section(' ', 0, 0).toInt();
    // The cast yields null over TCP, or when the RTU port is not a SerialLinePort. Only the
    // terminal queue is checked then.
    const auto *line = dynamic_cast<const SerialLinePort *>(
        link == Link::rtu ? &std::static_pointer_cast<ModbusClientRtu>(client)->serialPort() : nullptr);
    const qint64 received = line ? line->bytesReceived() : 0;
    ASSERT_TRUE(peer->pause());
    // The peer is paused, so this read can only end at its 150 ms time-out.
    ModbusRequest lost = number(ModbusElementType::holdingRegister, 4100, ModbusNumberType::uint16).getReadRequest(1, 150ms);
    EXPECT_EQ(codeName(runTask(client->send(lost))), codeName(C::requestTimeout));
    ASSERT_TRUE(peer->resume());
    // The thawed peer answers the lost request late; wait until it has. The peer counts a
    // request before its answer is written, so over RTU also wait until the late answer
    // (7 bytes) is on the line, waiting in the terminal or read by the port's thread: the
    // client must then drop it before its next request.
    ASSERT_TRUE(waitUntil([&] {
        return peer->value(QStringLiteral("stats")).section(QLatin1String("requests="), 1).section(' ', 0, 0).toInt()
               > answered;
    }));
    if (link == Link::rtu) {
        ASSERT_TRUE(waitUntil([&] {
            return pendingInput(peer->rtuPath()) >= 7 || (line && line->bytesReceived() >= received + 7);
        }));
    }
    const ModbusBytesElement block(QStringLiteral("block"), {}, ModbusElementType::holdingRegister, 4110, 8);
    // Three reads check that the late answer is dropped once and never shifts answers onto later
    // requests.
    for (int i = 0; i < 3; ++i) {
        ModbusRequest read = block.getReadRequest(1, 2000ms);
        EXPECT_EQ(codeName(runTask(client->send(read))), codeName(C::requestSucceed));
        EXPECT_EQ(read.bytesValue(), QByteArray::fromHex("0102030405060708"));
    }
}

// Two links times four profiles gives eight instances, named like "TcpABCD" or "RtuDCBA".
INSTANTIATE_TEST_SUITE_P(AllLinksAndWordOrders, ModbusPeer,
                         ::testing::Combine(::testing::Values(Link::tcp, Link::rtu),
                                            ::testing::Values("ABCD", "CDAB", "BADC", "DCBA")),
                         [](const auto &info) {
                             return linkName(std::get<0>(info.param)) + std::get<1>(info.param);
                         });

INSTANTIATE_TEST_SUITE_P(AllLinks, ModbusPeerFaults, ::testing::Values(Link::tcp, Link::rtu),
                         [](const auto &info) { return linkName(info.param); });

TEST(ModbusPeerLink, RtuPeerThatDiesMidRequestEndsTheRequestAndTheLine)
{
    // A private peer, because this test kills it and must not take down the peers the suites
    // share.
    FakeSensorPeer peer;
    ASSERT_TRUE(peer.start()) << peer.error().toStdString();
    auto client = clientFor(peer, Link::rtu);
    const auto element = ModbusNumberElement(QStringLiteral("u16"), {}, ModbusElementType::holdingRegister, 10,
                                             ModbusNumberType::uint16);
    // A first successful read shows the line works before the peer is killed.
    ASSERT_EQ(runTask(client->send(element.getReadRequest(1))), C::requestSucceed);

    // The request is on the line when the peer dies; the bridge ends and the
    // pseudo-terminal hangs up. The request ends as a lost connection, not at its time-out.
    ASSERT_TRUE(peer.pause());
    // The timer fires on the event loop while runTask waits for the send. Together with the 60000
    // ms time-out, only the hang-up can end the request quickly.
    QTimer::singleShot(100, [&peer] { peer.killPeer(); });
    EXPECT_EQ(codeName(runTask(client->send(element.getReadRequest(1, 60000ms)))), codeName(C::connectionFailed));
    EXPECT_FALSE(client->isConnected());
    // The link says why it went, for the user.
    EXPECT_EQ(client->connectError().toStdString(),
              QStringLiteral("The serial port %1 was removed or closed (the line hung up).").arg(peer.rtuPath()).toStdString());
    // The line is gone: the next request fails at once.
    EXPECT_EQ(codeName(runTask(client->send(element.getReadRequest(1, 60000ms)))), codeName(C::connectionFailed));
}

TEST(ModbusPeerLink, ClosedConnectionAndAnUnknownVendorFunction)
{
    // A private TCP-only peer without the vendor function. This test also closes its connection,
    // so sharing it would disturb other tests.
    FakeSensorPeer::Options options;
    options.serviceAdapter = false;
    options.rtu = false;
    FakeSensorPeer peer(options);
    ASSERT_TRUE(peer.start()) << peer.error().toStdString();
    auto client = clientFor(peer, Link::tcp);

    // A sensor without the service-adapter function answers illegal function.
    ModbusRequest vendor = ModbusRequest::custom(QStringLiteral("setConnectionMode"), 1,
                                                 ModbusPdu::vendorRequest("KELVIO-SENSORS"));
    EXPECT_EQ(codeName(runTask(client->send(vendor))), codeName(C::illegalFunction));

    // The peer drops the connection instead of answering.
    ASSERT_EQ(peer.command(QStringLiteral("fault close")), QStringLiteral("ok"));
    const auto element = ModbusNumberElement(QStringLiteral("u16"), {}, ModbusElementType::holdingRegister, 10,
                                             ModbusNumberType::uint16);
    // The long time-out means only the peer's close can end this request quickly.
    EXPECT_EQ(codeName(runTask(client->send(element.getReadRequest(1, 20000ms)))), codeName(C::connectionFailed));
    EXPECT_FALSE(client->isConnected());
    // The link says why it went, for the user.
    EXPECT_EQ(client->connectError(), QStringLiteral("127.0.0.1:%1 closed the connection.").arg(peer.tcpPort()));
    // Once the link is lost, requests keep failing until connect is called again. The test expects
    // a reconnect to clear connectError and serve reads again.
    EXPECT_EQ(runTask(client->send(element.getReadRequest(1))), C::connectionFailed);
    ASSERT_TRUE(runTask(client->connect()));
    EXPECT_TRUE(client->connectError().isEmpty());
    EXPECT_EQ(runTask(client->send(element.getReadRequest(1))), C::requestSucceed);
}

// A peer that resets the connection (a sensor that restarts): the request ends as a lost
// connection at once, and the link names the peer as the one that closed it.
TEST(ModbusPeerLink, AResetConnectionIsNamedAsClosedByThePeer)
{
    // A bare QTcpServer rather than the fake peer, so the test decides exactly how the socket is
    // closed.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    auto client = ModbusClientTcp::create(QStringLiteral("127.0.0.1"), server.serverPort());
    ASSERT_TRUE(runTask(client->connect()));
    // connect can return before the server has queued the connection, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket *accepted = server.nextPendingConnection();
    ASSERT_TRUE(accepted);
    // Closed with a reset instead of the orderly end.
    const linger reset{1, 0};
    // SO_LINGER enabled with a zero time-out makes the close send a reset instead of the orderly
    // end.
    ASSERT_EQ(::setsockopt(int(accepted->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    accepted->abort();
    // Gives the event loop time to deliver the reset to the client before the request is sent.
    QTest::qWait(50);
    const auto element = ModbusNumberElement(QStringLiteral("u16"), {}, ModbusElementType::holdingRegister, 10,
                                             ModbusNumberType::uint16);
    EXPECT_EQ(codeName(runTask(client->send(element.getReadRequest(1, 20000ms)))), codeName(C::connectionFailed));
    EXPECT_FALSE(client->isConnected());
    // A reset is reported with the same message as an orderly close by the peer.
    EXPECT_EQ(client->connectError(), QStringLiteral("127.0.0.1:%1 closed the connection.").arg(server.serverPort()));
}
