#pragma once

#include "device_detection/device.h"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// UDP discovery of Ethernet sensors: one broadcast request (A1 15 02 00 00 FF) to
// port 8800, replies collected for 3 s, then a location request ("LOC", 0, FF) to
// each device that answered, one after the other, each waiting up to 100 ms.
//
// A reply that is too short to be a device record is skipped and logged; it does
// not end the search. Each run uses its own sockets. UI thread only.
class DeviceDetection {
public:
    using Log = std::function<void(const QString &)>;

    static constexpr quint16 discoveryPort = 8800;

    // `log` receives the information lines; the application passes its logger.
    explicit DeviceDetection(Log log = {});

    // Where the request goes: by default the broadcast address of the local network
    // (255.255.255.255 when none is found) on port 8800. Tests aim at 127.0.0.1.
    void setBroadcastTarget(std::optional<QHostAddress> address) { m_broadcastTarget = std::move(address); }
    void setDevicePort(quint16 port) { m_devicePort = port; }
    void setCollectWindow(std::chrono::milliseconds window) { m_collectWindow = window; }
    void setLocationTimeout(std::chrono::milliseconds timeout) { m_locationTimeout = timeout; }

    // The devices that answered, in the order of their replies, each with its
    // location; an empty `types` keeps every device. Throws Exception when the
    // socket cannot be bound or the request not sent.
    QCoro::Task<QList<Device>> detectDevices(QList<DeviceType> types);

    // The broadcast address of the local network: the Wi-Fi IPv4 address, else the
    // first private (192.168., 10., 172.) non-loopback address, last octet 255.
    std::optional<QHostAddress> getBroadcastAddress() const;
    static std::optional<QHostAddress> broadcastFor(const std::optional<QHostAddress> &wifiAddress,
                                                    const QList<QHostAddress> &interfaceAddresses);

    // The location text of one device: "?" when none came in time (or it was empty),
    // " " when the reply could not be decoded or the exchange failed.
    QCoro::Task<QString> fetchLocation(QHostAddress address);
    // The text of a location reply: UTF-8 without its NUL characters; throws
    // Exception for malformed UTF-8.
    static QString decodeLocation(const QByteArray &reply);

    static QByteArray discoveryRequest();
    static QByteArray locationRequest();

private:
    void log(const QString &line) const;

    Log m_log;
    std::optional<QHostAddress> m_broadcastTarget;
    quint16 m_devicePort = discoveryPort;
    std::chrono::milliseconds m_collectWindow{3000};
    std::chrono::milliseconds m_locationTimeout{100};
};
