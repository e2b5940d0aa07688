// The Bluetooth service layer: BlueZ's object manager on a bus of the test's own (run
// through dbus-run-session), and the answers without a bus.

#include "qr_platform/bluetooth_service.h"

#include "test_support/test_support.h"

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>
#include <QObject>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

using FakeInterfaces = QMap<QString, QVariantMap>;
using FakeObjects = QMap<QDBusObjectPath, FakeInterfaces>;
// Registers the test's own names for the same nested map shape, so the fake object's return value
// can be marshalled.
Q_DECLARE_METATYPE(FakeInterfaces)
Q_DECLARE_METATYPE(FakeObjects)

namespace {

// org.bluez's object manager with the adapters the test sets.
class FakeBluez : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.ObjectManager")
public:
    // Filled by the tests. Each path maps interface names to their properties, in the shape
    // GetManagedObjects answers with.
    FakeObjects objects;

public slots:
    // Exported as a D-Bus method by ExportAllSlots; the class info puts it on the ObjectManager
    // interface that the service under test calls.
    FakeObjects GetManagedObjects() { return objects; }
};

class BluezOnBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skips rather than fails where no session bus runs, since every test here needs one.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run through dbus-run-session)";
        qDBusRegisterMetaType<FakeInterfaces>();
        qDBusRegisterMetaType<FakeObjects>();
    }
    void startBluez()
    {
        // A second, named connection to the same session bus owns the org.bluez name, so the
        // service under test, on the default session connection, reaches it across the bus.
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-bluez")));
        ASSERT_TRUE(m_bus->isConnected());
        ASSERT_TRUE(m_bus->registerObject(QStringLiteral("/"), &bluez, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_bus->registerService(BluezBluetoothService::serviceName));
    }
    void TearDown() override
    {
        if (m_bus) {
            m_bus->unregisterService(BluezBluetoothService::serviceName);
            m_bus->unregisterObject(QStringLiteral("/"));
            // Releases the name and the object, so the next test starts with no BlueZ on the bus.
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-bluez"));
        }
    }
    // A std::nullopt power leaves the Powered property out. A second call with the same path
    // replaces that adapter's entry.
    void adapter(const char *path, std::optional<bool> powered)
    {
        QVariantMap properties{{QStringLiteral("Address"), QStringLiteral("00:1A:7D:DA:71:13")}};
        if (powered)
            properties.insert(QStringLiteral("Powered"), *powered);
        bluez.objects[QDBusObjectPath(QString::fromLatin1(path))] = {
            {QStringLiteral("org.bluez.Adapter1"), properties},
            {QStringLiteral("org.freedesktop.DBus.Properties"), {}}};
    }
    BluetoothServiceStatus status()
    {
        // A fresh service for each query, so each answer reflects the fake's objects at that
        // moment.
        BluezBluetoothService service(QDBusConnection::sessionBus());
        return runTask(service.status());
    }

    FakeBluez bluez;
    std::unique_ptr<QDBusConnection> m_bus;
};

TEST_F(BluezOnBus, AdaptersAndTheirPowerGiveTheStatus)
{
    // Before startBluez nothing owns org.bluez, so the call fails with a name error that status()
    // maps to noAdapter.
    EXPECT_EQ(status(), BluetoothServiceStatus::noAdapter) << "no BlueZ on the bus";
    startBluez();
    EXPECT_EQ(status(), BluetoothServiceStatus::noAdapter) << "BlueZ without adapters";
    // A device object is no adapter.
    bluez.objects[QDBusObjectPath(QStringLiteral("/org/bluez/hci0/dev_C0_FF_EE_00_00_01"))] = {
        {QStringLiteral("org.bluez.Device1"), {{QStringLiteral("Connected"), true}}}};
    EXPECT_EQ(status(), BluetoothServiceStatus::noAdapter);
    adapter("/org/bluez/hci0", false);
    EXPECT_EQ(status(), BluetoothServiceStatus::disabled);
    adapter("/org/bluez/hci1", std::nullopt); // no Powered property: off
    EXPECT_EQ(status(), BluetoothServiceStatus::disabled);
    // Overwrites hci1's unpowered entry while hci0 stays off.
    adapter("/org/bluez/hci1", true);
    EXPECT_EQ(status(), BluetoothServiceStatus::enabled) << "one powered adapter is enough";
}

TEST(BluetoothServiceWithoutBus, NoBusMeansNoAdapter)
{
    // A connection looked up by a name that was never connected is not connected, so status()
    // answers without any call.
    BluezBluetoothService service{QDBusConnection(QStringLiteral("never-connected"))};
    EXPECT_EQ(runTask(service.status()), BluetoothServiceStatus::noAdapter);
}

TEST(BluetoothServiceWithoutBus, TheDoubleAnswersWhatItIsSetToAndCounts)
{
    FixedBluetoothService service(BluetoothServiceStatus::disabled);
    EXPECT_EQ(runTask(service.status()), BluetoothServiceStatus::disabled);
    service.setStatus(BluetoothServiceStatus::enabled);
    EXPECT_EQ(runTask(service.status()), BluetoothServiceStatus::enabled);
    // Two status() calls make the counter read 2; setStatus does not count.
    EXPECT_EQ(service.queries(), 2);
    EXPECT_EQ(bluetoothServiceStatusName(BluetoothServiceStatus::noAdapter), QStringLiteral("noAdapter"));
}

} // namespace

#include "bluetooth_service_test.moc"
