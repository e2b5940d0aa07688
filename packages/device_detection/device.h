#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <cstdint>

// The device kinds a discovery reply announces in its type byte.
enum class DeviceType { none, jx310, jx210, rq3xx, jx260, jx360, th3xx };

struct DeviceTypeHelper {
    // The kind of a type byte: 200 jx310, 201 jx210, 202 rq3xx, 203 jx260, 204 jx360,
    // 205 th3xx; none for every other byte.
    static DeviceType getDeviceTypeFromValue(int value);
    // "None", "JX310", "JX210", "RQ3xx", "JX260", "JX360", "TH3xx".
    static QString name(DeviceType type);
};

// One device that answered the discovery request. The reply is a record of fixed
// layout of at least 23 bytes: MAC address in bytes 4-9, type byte 14, number of
// active connections in byte 16, a port number (big-endian) in bytes 21-22.
struct Device {
    static constexpr int minimumReplySize = 23;

    // Throws Exception for a reply shorter than minimumReplySize.
    Device(QHostAddress address, QByteArray rawData);

    QHostAddress address;
    QByteArray macAddress; // six bytes
    QString deviceTypeName;
    int deviceTypeValue = 0;
    QString location; // "" until fetched
    QByteArray rawData;
    int activeConnections = 0;

    // The sender as dotted text (an IPv4-mapped IPv6 sender shows as IPv4).
    QString addressText() const;
    // "aa:bb:cc:dd:ee:ff".
    QString macText() const;
    // The active connections other than ours, "<count - 1> of 2".
    QString connectionsText() const;

    static QByteArray getMacAddress(const QByteArray &reply);
    static int getDeviceTypeValue(const QByteArray &reply);
    static int getActiveConnections(const QByteArray &reply);
    static int getPort(const QByteArray &reply);
};
