/*
 * Tells whether the machine's Bluetooth can scan for gateways. One shared instance lives in a
 * function-local slot. The first instance() call fills it with a fixed, always-enabled service
 * when the simulation variable is non-empty, and with a BlueZ client otherwise; setInstance
 * replaces it. The BlueZ client fetches all of org.bluez's managed objects in one asynchronous
 * D-Bus call and reduces them to one status. Its constructor registers the nested map types that
 * the reply must be cast to.
 */
#include "qr_platform/bluetooth_service.h"

#include "global_logger/global_logger.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QMap>
#include <QVariantMap>

#include <QCoro/QCoroDBusPendingCall>

#include <cstdlib>

using BluezInterfaces = QMap<QString, QVariantMap>;
using BluezObjects = QMap<QDBusObjectPath, BluezInterfaces>;
// Declares the nested maps as Qt meta types so they can travel in a QVariant and be demarshalled
// by qdbus_cast.
Q_DECLARE_METATYPE(BluezInterfaces)
Q_DECLARE_METATYPE(BluezObjects)

const QString BluezBluetoothService::serviceName = QStringLiteral("org.bluez");

namespace {

std::shared_ptr<BluetoothService> &slot()
{
    static std::shared_ptr<BluetoothService> service;
    return service;
}

// Bounds the call to 3000 ms, so a BlueZ that never answers yields an error reply that ends as
// unknown.
constexpr int kCallTimeoutMs = 3000;

} // namespace

QString bluetoothServiceStatusName(BluetoothServiceStatus status)
{
    switch (status) {
    case BluetoothServiceStatus::enabled: return QStringLiteral("enabled");
    case BluetoothServiceStatus::disabled: return QStringLiteral("disabled");
    case BluetoothServiceStatus::noAdapter: return QStringLiteral("noAdapter");
    case BluetoothServiceStatus::unknown: return QStringLiteral("unknown");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("unknown");
}

std::shared_ptr<BluetoothService> BluetoothService::instance()
{
    // Only an empty slot is filled, so an instance installed by setInstance beforehand is kept.
    if (!slot()) {
        const char *simulation = std::getenv("PELLIX_SIM_CONFIG");
        if (simulation && *simulation) {
            GlobalLogger::info(QStringLiteral("Bluetooth service: simulated gateway library, its radio is always on"));
            slot() = std::make_shared<FixedBluetoothService>(BluetoothServiceStatus::enabled);
        } else {
            slot() = std::make_shared<BluezBluetoothService>();
        }
    }
    return slot();
}

void BluetoothService::setInstance(std::shared_ptr<BluetoothService> service)
{
    slot() = std::move(service);
}

BluezBluetoothService::BluezBluetoothService(QDBusConnection bus) : m_bus(std::move(bus))
{
    qDBusRegisterMetaType<BluezInterfaces>();
    qDBusRegisterMetaType<BluezObjects>();
}

QCoro::Task<BluetoothServiceStatus> BluezBluetoothService::status()
{
    if (!m_bus.isConnected())
        co_return BluetoothServiceStatus::noAdapter;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, QStringLiteral("/"),
                                                       QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                       QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = co_await m_bus.asyncCall(call, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString name = reply.errorName();
        // Both names mean nothing owns org.bluez on the bus, which is reported like a machine
        // without an adapter rather than as an error.
        if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            co_return BluetoothServiceStatus::noAdapter;
        GlobalLogger::warn(QStringLiteral("Bluetooth service: BlueZ answered ") + name + QStringLiteral(": ")
                           + reply.errorMessage());
        co_return BluetoothServiceStatus::unknown;
    }
    if (reply.arguments().isEmpty())
        co_return BluetoothServiceStatus::unknown;
    const auto objects = qdbus_cast<BluezObjects>(reply.arguments().constFirst());
    bool anyAdapter = false;
    for (const BluezInterfaces &interfaces : objects) {
        const auto adapter = interfaces.constFind(QStringLiteral("org.bluez.Adapter1"));
        if (adapter == interfaces.constEnd())
            continue;
        anyAdapter = true;
        // A missing Powered property reads as false, so such an adapter counts as off. The first
        // powered adapter ends the scan at once.
        if (adapter->value(QStringLiteral("Powered")).toBool())
            co_return BluetoothServiceStatus::enabled;
    }
    // Example: hci0 unpowered and nothing else gives anyAdapter true and so disabled; only device
    // objects leave it false and give noAdapter.
    co_return anyAdapter ? BluetoothServiceStatus::disabled : BluetoothServiceStatus::noAdapter;
}

QCoro::Task<BluetoothServiceStatus> FixedBluetoothService::status()
{
    ++m_queries;
    co_return m_status;
}
