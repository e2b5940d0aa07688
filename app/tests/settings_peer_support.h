#pragma once

// What the Settings-tab peer tests share: connecting the communication service to the
// pymodbus fake sensor as an RQ sensor over TCP or RTU (its pseudo-terminal), and the
// requests the sensor saw.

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

#include <ostream>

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
