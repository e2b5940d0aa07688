#pragma once

// A stand-in for Ethernet sensors on 127.0.0.1, for tests and screenshots: it
// answers the discovery request with the given replies and every location request
// with the given bytes (or not at all), and keeps the requests it received.

#include "device_detection/device_detection.h"

#include <QList>
#include <QObject>
#include <QUdpSocket>

#include <optional>

class FakeDiscoveryDevice : public QObject {
public:
    FakeDiscoveryDevice()
    {
        m_socket.bind(QHostAddress::LocalHost, 0);
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] {
            while (m_socket.hasPendingDatagrams()) {
                QByteArray request(int(m_socket.pendingDatagramSize()), '\0');
                QHostAddress sender;
                quint16 port = 0;
                m_socket.readDatagram(request.data(), request.size(), &sender, &port);
                requests << request;
                if (request == DeviceDetection::discoveryRequest()) {
                    for (const QByteArray &answer : discoveryReplies)
                        m_socket.writeDatagram(answer, sender, port);
                } else if (request == DeviceDetection::locationRequest() && locationReply) {
                    m_socket.writeDatagram(*locationReply, sender, port);
                }
            }
        });
    }

    quint16 port() const { return m_socket.localPort(); }

    // Points a discovery at this device (collection and location waits of `waitMs`).
    void aim(DeviceDetection &detection, int waitMs = 300) const
    {
        detection.setBroadcastTarget(QHostAddress(QHostAddress::LocalHost));
        detection.setDevicePort(port());
        detection.setCollectWindow(std::chrono::milliseconds(waitMs));
        detection.setLocationTimeout(std::chrono::milliseconds(waitMs));
    }

    // A discovery reply of 23 bytes: MAC (hex text), type byte, active connections, port 502.
    static QByteArray reply(int type, int connections, const char *macHex = "0011223344AB")
    {
        QByteArray bytes(23, '\0');
        bytes.replace(4, 6, QByteArray::fromHex(macHex));
        bytes[14] = char(type);
        bytes[16] = char(connections);
        bytes[21] = char(0x01);
        bytes[22] = char(0xF6);
        return bytes;
    }

    QList<QByteArray> discoveryReplies;
    std::optional<QByteArray> locationReply;
    QList<QByteArray> requests;

private:
    QUdpSocket m_socket;
};
