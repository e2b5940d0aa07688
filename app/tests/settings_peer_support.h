#pragma once

// What the configuration tabs' peer tests share: connecting the communication service to
// the pymodbus fake sensor as an RQ sensor over TCP or RTU (its pseudo-terminal), the
// requests the sensor saw, and a fixture base that does both for a suite.

#include "param_test_support.h"

#include "common_modbus/common_modbus.h"
#include "connection/connection_params.h"
#include "modbus_client/testing/pty_serial_port.h"
#include "qr_com_service/communication_service.h"
#include "test_support/fake_sensor_peer.h"
#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QTemporaryDir>

#include <cstring>
#include <ostream>
#include <tuple>

enum class Link { tcp, rtu };

struct Request {
    int fc;
    int address;
    bool operator==(const Request &) const = default;
};

inline void PrintTo(const Request &r, std::ostream *out)
{
    *out << "fc" << r.fc << "@" << r.address;
}

// Connects to the peer (its profile set by the caller) as a sensor of `family` with the
// register map `definition`, and clears its request log.
inline void connectToPeer(CommunicationService &comserv, FakeSensorPeer &peer, Link link, DeviceFamilyEnum family,
                          const QString &definition)
{
    ConnectionParamsPtr params;
    if (link == Link::tcp) {
        params = std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), peer.tcpPort());
    } else {
        params = std::make_shared<ModbusRTUParams>(1, WordOrder::ABCD, peer.rtuPath(), SerialBaudRate::b115200,
                                                   SerialParity::none, SerialStopBits::one, SerialDataBits::bits8);
        CommonModbus::setSerialPortFactory([](const ModbusRTUParams &p) {
            return std::make_shared<PtySerialPort>(p.portName, p.baudRate, p.dataBits, p.stopBits, p.parity);
        });
    }
    comserv.selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Modbus, params, QString(), false);
    runTask(comserv.init());
    ASSERT_TRUE(runTask(comserv.connect(false)));
    ASSERT_TRUE(runTask(comserv.switchSensor(family, ProtocolType::Modbus, params, definition, false)));
    ASSERT_EQ(peer.command(QStringLiteral("trafficclear")), QStringLiteral("ok"));
}

// Connects to the peer as an RQ sensor.
inline void connectRqToPeer(CommunicationService &comserv, FakeSensorPeer &peer, Link link)
{
    connectToPeer(comserv, peer, link, DeviceFamilyEnum::RQ,
                  QStringLiteral("assets/data/interfacedef/RQ3xx_modbus.json"));
}

// The requests in the peer's log since it was last cleared, in order.
inline QList<Request> peerRequests(FakeSensorPeer &peer)
{
    QList<Request> out;
    const QJsonArray list = QJsonDocument::fromJson(peer.value(QStringLiteral("requests")).toUtf8()).array();
    for (const auto &entry : list) {
        const QJsonObject o = entry.toObject();
        out << Request{o.value(QStringLiteral("fc")).toInt(), o.value(QStringLiteral("address")).toInt()};
    }
    return out;
}

// The writes (FC6, FC16) among the peer's requests since its log was last cleared.
inline QList<Request> peerWrites(FakeSensorPeer &peer)
{
    QList<Request> out;
    for (const Request &r : peerRequests(peer)) {
        if (r.fc == 6 || r.fc == 16)
            out << r;
    }
    return out;
}

// Clears the peer's request log and its log of guarded commands.
inline void clearPeerLogs(FakeSensorPeer &peer)
{
    ASSERT_EQ(peer.command(QStringLiteral("trafficclear")), QStringLiteral("ok"));
    ASSERT_EQ(peer.command(QStringLiteral("commandsclear")), QStringLiteral("ok"));
}

// One of the guarded commands the peer took (a write of the service adapter's function).
struct GuardedCommand {
    int address;
    QString hex; // the data written
};

// The guarded commands in the peer's log since it was last cleared, in order.
inline QList<GuardedCommand> peerCommands(FakeSensorPeer &peer)
{
    QList<GuardedCommand> out;
    const QJsonArray list = QJsonDocument::fromJson(peer.value(QStringLiteral("commands")).toUtf8()).array();
    for (const auto &entry : list) {
        const QJsonObject o = entry.toObject();
        out << GuardedCommand{o.value(QStringLiteral("register")).toInt(), o.value(QStringLiteral("hex")).toString()};
    }
    return out;
}

// The hex image of a 32-bit value in the sensor's registers: high word first, or low
// word first for the CDAB word order.
inline QString u32Image(quint32 value, bool cdab)
{
    const QString abcd = QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
    return cdab ? abcd.mid(4) + abcd.left(4) : abcd;
}
inline QString f32Image(float value, bool cdab)
{
    quint32 bits;
    std::memcpy(&bits, &value, 4);
    return u32Image(bits, cdab);
}

// The bytes of the peer's holding registers from `address` on, as hex.
inline QString peerBytes(FakeSensorPeer &peer, int address, int bytes)
{
    return peer.value(QStringLiteral("get hr bytes %1 %2").arg(address).arg(bytes));
}

// Sets `peer` to the shared peer in `wordOrder`, reset (no fault, no delay, empty logs)
// and given `profile`.
inline void startSharedPeer(std::shared_ptr<FakeSensorPeer> &peer, const QString &wordOrder, const QString &profile)
{
    FakeSensorPeer::Options options;
    options.wordOrder = wordOrder;
    peer = FakeSensorPeer::shared(options);
    ASSERT_TRUE(peer && peer->isRunning());
    ASSERT_TRUE(peer->resetToProfile());
    ASSERT_EQ(peer->command(QStringLiteral("profile ") + profile), QStringLiteral("ok"));
}

// A suite against the shared fake sensor as an RQ sensor: the RQ sensor type's
// definitions are loaded once for the suite; a test starts the peer in a word order, back
// at its start with a profile (startPeer), and connects a communication service to it
// (connectPeer), which is disconnected again after the test. `Base` is ::testing::Test or
// a TestWithParam.
template<typename Base>
class RqPeerSuite : public Base {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(loadSensorType(QStringLiteral("11111114"), *s_dir));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    void TearDown() override
    {
        if (m_connected && m_connected->currentInterface())
            runTask(m_connected->disconnect());
        CommonModbus::setSerialPortFactory({});
    }

    // The shared peer in `wordOrder`, reset and given `profile` (startSharedPeer).
    void startPeer(const QString &wordOrder, const QString &profile = QStringLiteral("RQ310_330_v2"))
    {
        startSharedPeer(peer, wordOrder, profile);
    }
    // Connects `comserv` to the started peer over `link`, with the peer's request log
    // cleared.
    void connectPeer(CommunicationService &comserv, Link link)
    {
        m_connected = &comserv;
        connectRqToPeer(comserv, *peer, link);
    }

    std::shared_ptr<FakeSensorPeer> peer;

private:
    static inline QTemporaryDir *s_dir = nullptr;
    CommunicationService *m_connected = nullptr;
};

// The parameter of the peer suites run over both links and both word orders.
using PeerParam = std::tuple<Link, const char *>;
using RqPeerTest = RqPeerSuite<::testing::TestWithParam<PeerParam>>;

// Both links in both word orders, and the test names of them ("TcpABCD").
inline auto linksAndWordOrders()
{
    return ::testing::Combine(::testing::Values(Link::tcp, Link::rtu), ::testing::Values("ABCD", "CDAB"));
}
inline std::string linkName(Link link)
{
    return link == Link::tcp ? "Tcp" : "Rtu";
}
inline std::string peerParamName(const ::testing::TestParamInfo<PeerParam> &info)
{
    return linkName(std::get<0>(info.param)) + std::get<1>(info.param);
}
