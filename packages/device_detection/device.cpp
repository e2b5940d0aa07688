/*
 * Reads a device's discovery reply at fixed byte offsets into a Device record and turns its type
 * byte into a kind and a display name. The constructor checks the length first, then fills the
 * fields through the static readers. Each reader checks the length again, so it also works on bare
 * reply bytes.
 */
#include "device_detection/device.h"

#include "qr_utils/errors.h"

namespace {

void requireSize(const QByteArray &reply)
{
    // 23 bytes are needed because the last field read is byte 22; a 22-byte reply throws with "22
    // bytes, at least 23 expected".
    if (reply.size() < Device::minimumReplySize)
        throw Exception(QStringLiteral("Discovery reply too short: %1 bytes, at least %2 expected")
                            .arg(reply.size())
                            .arg(Device::minimumReplySize));
}

} // namespace

DeviceType DeviceTypeHelper::getDeviceTypeFromValue(int value)
{
    switch (value) {
    case 200:
        return DeviceType::jx310;
    case 201:
        return DeviceType::jx210;
    case 202:
        return DeviceType::rq3xx;
    case 203:
        return DeviceType::jx260;
    case 204:
        return DeviceType::jx360;
    case 205:
        return DeviceType::th3xx;
    default:
        return DeviceType::none;
    }
}

QString DeviceTypeHelper::name(DeviceType type)
{
    switch (type) {
    case DeviceType::none:
        return QStringLiteral("None");
    case DeviceType::jx310:
        return QStringLiteral("JX310");
    case DeviceType::jx210:
        return QStringLiteral("JX210");
    case DeviceType::rq3xx:
        return QStringLiteral("RQ3xx");
    case DeviceType::jx260:
        return QStringLiteral("JX260");
    case DeviceType::jx360:
        return QStringLiteral("JX360");
    case DeviceType::th3xx:
        return QStringLiteral("TH3xx");
    }
    // Reached only for a value outside the enumerators, which the switch does not cover.
    return QStringLiteral("None");
}

Device::Device(QHostAddress address_, QByteArray rawData_)
    : address(std::move(address_)), rawData(std::move(rawData_))
{
    requireSize(rawData);
    macAddress = getMacAddress(rawData);
    deviceTypeValue = getDeviceTypeValue(rawData);
    deviceTypeName = DeviceTypeHelper::name(DeviceTypeHelper::getDeviceTypeFromValue(deviceTypeValue));
    activeConnections = getActiveConnections(rawData);
}

QString Device::addressText() const
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

QString Device::macText() const
{
    return QString::fromLatin1(macAddress.toHex(':'));
}

QString Device::connectionsText() const
{
    // The count is shown minus one: 2 active connections give "1 of 2".
    return QStringLiteral("%1 of 2").arg(activeConnections - 1);
}

QByteArray Device::getMacAddress(const QByteArray &reply)
{
    requireSize(reply);
    return reply.mid(4, 6);
}

int Device::getDeviceTypeValue(const QByteArray &reply)
{
    requireSize(reply);
    // Read as unsigned so that a byte of 255 stays 255 instead of becoming negative.
    return quint8(reply.at(14));
}

int Device::getActiveConnections(const QByteArray &reply)
{
    requireSize(reply);
    return quint8(reply.at(16));
}

int Device::getPort(const QByteArray &reply)
{
    requireSize(reply);
    // Big-endian: the bytes 0x01 and 0xF6 give 256 + 246 = 502.
    return (quint8(reply.at(21)) << 8) | quint8(reply.at(22));
}
