/*
 * Finds Ethernet sensors over UDP. detectDevices picks a target, sends the discovery request and
 * gathers the replies of the collect window into Device records. It then asks each device in turn
 * for its location through fetchLocation. Both coroutines copy the detector before their first
 * wait and use only that copy afterwards, so the settings and the log callback of a run are fixed
 * at its start.
 */
#include "device_detection/device_detection.h"

#include "global_logger/global_logger.h"
#include "qr_utils/errors.h"

#include <QNetworkInterface>
#include <QStringDecoder>
#include <QTimer>
#include <QUdpSocket>

#include <QCoro/QCoroTimer>

DeviceDetection::DeviceDetection(Log log) : m_log(std::move(log)) {}

void DeviceDetection::log(const QString &line) const
{
    if (m_log)
        m_log(line);
    else
        GlobalLogger::info(line);
}

QByteArray DeviceDetection::discoveryRequest()
{
    return QByteArray::fromHex("A1150200 00FF");
}

QByteArray DeviceDetection::locationRequest()
{
    return QByteArray::fromHex("4C4F4300FF");
}

std::optional<QHostAddress> DeviceDetection::broadcastFor(const std::optional<QHostAddress> &wifiAddress,
                                                          const QList<QHostAddress> &interfaceAddresses)
{
    // The Wi-Fi address wins only when it is IPv4; an IPv6 Wi-Fi address falls through to the
    // interface list.
    std::optional<QString> found;
    if (wifiAddress && wifiAddress->protocol() == QAbstractSocket::IPv4Protocol)
        found = wifiAddress->toString();
    if (!found) {
        for (const QHostAddress &address : interfaceAddresses) {
            if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            const QString text = address.toString();
            if (text.startsWith(QLatin1String("192.168.")) || text.startsWith(QLatin1String("10."))
                || text.startsWith(QLatin1String("172."))) {
                found = text;
                break;
            }
        }
    }
    if (!found || !found->contains(QLatin1Char('.')))
        return std::nullopt;
    const QStringList parts = found->split(QLatin1Char('.'));
    return QHostAddress(QStringLiteral("%1.%2.%3.255").arg(parts[0], parts[1], parts[2]));
}

std::optional<QHostAddress> DeviceDetection::getBroadcastAddress() const
{
    // The Wi-Fi address: the first IPv4 address of a running wireless interface.
    std::optional<QHostAddress> wifi;
    QList<QHostAddress> addresses;
    // Addresses of every interface are collected, down ones included; only the Wi-Fi choice
    // requires the interface to be up.
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const bool up = interface.flags().testFlag(QNetworkInterface::IsUp);
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            addresses.append(entry.ip());
            if (!wifi && up && interface.type() == QNetworkInterface::Wifi
                && entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                wifi = entry.ip();
        }
    }
    return broadcastFor(wifi, addresses);
}

QCoro::Task<QList<Device>> DeviceDetection::detectDevices(QList<DeviceType> types)
{
    // The owner may go away while this waits: work on a copy of the settings.
    DeviceDetection self = *this;
    // Port 0 lets the system pick the port; replies are read only from this socket, so they must
    // come back to that port.
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::AnyIPv4, 0))
        throw Exception(QStringLiteral("UDP socket can not be bound: ") + socket.errorString());
    socket.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);

    std::optional<QHostAddress> target = self.m_broadcastTarget;
    if (!target) {
        target = self.getBroadcastAddress();
        if (!target) {
            self.log(QStringLiteral("Keine gültige Broadcast-IP gefunden."));
            // When no usable address is found, the fallback is logged and the request goes to the
            // limited broadcast address 255.255.255.255.
            target = QHostAddress::Broadcast;
        }
    }
    if (socket.writeDatagram(discoveryRequest(), *target, self.m_devicePort) < 0)
        throw Exception(QStringLiteral("Discovery request can not be sent: ") + socket.errorString());
    self.log(QStringLiteral("Sent Broadcast on port %1").arg(self.m_devicePort));

    QList<Device> devices;
    const auto receive = [&] {
        while (socket.hasPendingDatagrams()) {
            QHostAddress sender;
            // pendingDatagramSize returns -1 when nothing is queued, so it is clamped at 0; the
            // buffer is then cut to the bytes actually read.
            QByteArray reply(int(std::max<qint64>(socket.pendingDatagramSize(), 0)), Qt::Uninitialized);
            const qint64 size = socket.readDatagram(reply.data(), reply.size(), &sender);
            if (size < 0)
                break;
            reply.truncate(int(size));
            self.log(QStringLiteral("From %1").arg(sender.toString()));
            try {
                // A reply shorter than 23 bytes throws here; the catch logs it and the loop goes
                // on with the next datagram.
                Device device(sender, reply);
                // The filter compares the mapped kind, so a device with an unknown type byte is
                // kept only when types is empty or contains DeviceType::none.
                if (types.isEmpty() || types.contains(DeviceTypeHelper::getDeviceTypeFromValue(device.deviceTypeValue)))
                    devices.append(device);
            } catch (const std::exception &e) {
                // Not a device record: skip it, keep listening to the others.
                self.log(QStringLiteral("Error: %1").arg(errorText(e)));
            }
        }
    };
    QObject::connect(&socket, &QUdpSocket::readyRead, &socket, receive);

    QTimer window;
    window.setSingleShot(true);
    window.start(self.m_collectWindow);
    co_await window;
    // Reads anything still queued whose readyRead had not been handled when the window ended,
    // before the socket is closed.
    receive();
    self.log(QStringLiteral("Timeout reached. Closing socket."));
    socket.close();
    self.log(QStringLiteral("Operation completed."));

    for (Device &device : devices)
        device.location = co_await self.fetchLocation(device.address);
    co_return devices;
}

QString DeviceDetection::decodeLocation(const QByteArray &reply)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(reply);
    if (decoder.hasError())
        throw Exception(QStringLiteral("Location reply is not valid UTF-8"));
    // NULs are removed wherever they occur, after decoding: "Ha\0ll" gives "Hall".
    text.remove(QChar(u'\0'));
    return text;
}

QCoro::Task<QString> DeviceDetection::fetchLocation(QHostAddress address)
{
    DeviceDetection self = *this;
    QUdpSocket socket;
    QString result;
    QTimer timeout;
    timeout.setSingleShot(true);
    bool answered = false;
    try {
        if (!socket.bind(QHostAddress::AnyIPv4, 0))
            throw Exception(QStringLiteral("UDP socket can not be bound: ") + socket.errorString());
        if (socket.writeDatagram(locationRequest(), address, self.m_devicePort) < 0)
            throw Exception(QStringLiteral("Location request can not be sent: ") + socket.errorString());
        self.log(QStringLiteral("Sent Location request on ip %1 port %2").arg(address.toString()).arg(self.m_devicePort));

        QByteArray reply;
        QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [&] {
            // Only the first datagram is kept; later ones are ignored.
            if (answered || !socket.hasPendingDatagrams())
                return;
            reply.resize(int(std::max<qint64>(socket.pendingDatagramSize(), 0)));
            const qint64 size = socket.readDatagram(reply.data(), reply.size());
            reply.truncate(int(std::max<qint64>(size, 0)));
            answered = true;
            // Restarting the single-shot timer with 0 lets the pending co_await finish on the next
            // event-loop pass instead of after the full timeout.
            timeout.start(0); // the first datagram ends the wait
        });
        timeout.start(self.m_locationTimeout);
        co_await timeout;
        if (!answered)
            self.log(QStringLiteral("Timeout reached. Closing socket."));
        socket.close();
        if (answered)
            result = decodeLocation(reply);
    } catch (const std::exception &e) {
        self.log(QStringLiteral("Error: %1").arg(errorText(e)));
        socket.close();
        self.log(QStringLiteral("Operation completed."));
        // Any failure, malformed UTF-8 from decodeLocation included, gives " ", which
        // detectDevices stores as the location.
        co_return QStringLiteral(" ");
    }
    if (result.isEmpty())
        result = QStringLiteral("?");
    self.log(QStringLiteral("Operation completed."));
    co_return result;
}
