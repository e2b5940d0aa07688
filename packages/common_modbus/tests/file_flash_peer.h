#pragma once

// A CommonModbus connected to the pymodbus fake sensor, for the file-protocol
// and flash tests: over Modbus TCP, or over Modbus RTU through the peer's
// pseudo-terminal (the RTU client then drives a PtySerialPort).

#include "common_modbus/common_modbus.h"
#include "connection/connection_params.h"
#include "modbus_client/testing/pty_serial_port.h"
#include "test_support/fake_sensor_peer.h"
#include "test_support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace file_flash_peer {

enum class Link { tcp, rtu };

inline const char *linkName(Link link)
{
    return link == Link::tcp ? "TCP" : "RTU";
}

// Every CommonModbus built here opens its RTU line over a pseudo-terminal.
inline void usePtySerialPorts()
{
    CommonModbus::setSerialPortFactory([](const ModbusRTUParams &params) -> std::shared_ptr<ModbusSerialPort> {
        return std::make_shared<PtySerialPort>(params.portName, params.baudRate, params.dataBits, params.stopBits,
                                               params.parity);
    });
}

inline ConnectionParamsPtr paramsFor(const FakeSensorPeer &peer, Link link)
{
    if (link == Link::tcp)
        return std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), peer.tcpPort());
    return std::make_shared<ModbusRTUParams>(1, WordOrder::ABCD, peer.rtuPath(), SerialBaudRate::b19200,
                                             SerialParity::even, SerialStopBits::one, SerialDataBits::bits8);
}

// The link's parameters starting from the other word order than the peer's profile
// (`order`, "ABCD" or "CDAB"), so that connecting has to learn it; the RTU line at
// 115200 baud, 8N1, over the peer's pseudo-terminal.
inline ConnectionParamsPtr paramsLearningOrder(const FakeSensorPeer &peer, Link link, const QString &order)
{
    const WordOrder start = order == QLatin1String("CDAB") ? WordOrder::ABCD : WordOrder::CDAB;
    if (link == Link::tcp)
        return std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), peer.tcpPort(), 1, start);
    usePtySerialPorts();
    return std::make_shared<ModbusRTUParams>(1, start, peer.rtuPath(), SerialBaudRate::b115200, SerialParity::none,
                                             SerialStopBits::one, SerialDataBits::bits8);
}

// init + connect (the word order read from the sensor); null when that fails.
inline std::shared_ptr<CommonModbus> connectTo(const FakeSensorPeer &peer, Link link)
{
    auto modbus = std::make_shared<CommonModbus>(QString(), paramsFor(peer, link), false);
    runTask(modbus->init());
    if (!runTask(modbus->connect(false)))
        return nullptr;
    return modbus;
}

// The JSON after "ok " of a peer command.
inline QJsonDocument peerJson(FakeSensorPeer &peer, const QString &command)
{
    return QJsonDocument::fromJson(peer.value(command).toUtf8());
}

} // namespace file_flash_peer
