/*
 * Tests CommunicationService against the interface doubles of fake_interfaces.h. The FakeCreators
 * member swaps the factory's creators for the Modbus and gateway kinds, so each selectSensor
 * builds a FakeModbus or FakeBluetooth that appends its calls to one shared journal. The simulator
 * kinds keep the factory's own creators and yield real RqSim objects. Each test selects a sensor,
 * drives the service's coroutines to their end with runTask, and then checks the forwarded
 * results, the journal order and which interface is current. Errors are turned into their message
 * text by errorOf, so refusals compare as plain strings.
 */
#include "qr_com_service/communication_service.h"

#include "fake_interfaces.h"
#include "qr_utils/errors.h"
#include "test_support/test_support.h"

#include <gtest/gtest.h>

namespace {

using F = DeviceFamilyEnum;

// Loopback TCP parameters; with the doubles in place they are only carried in the creation
// request, and isModbusTcp reports true for them.
ConnectionParamsPtr tcp()
{
    return std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), 1502);
}

// Serial RTU parameters on a fixed port path, so that two selections in a row target the same port
// and the first link has to close before the second inits.
ConnectionParamsPtr rtu()
{
    return std::make_shared<ModbusRTUParams>(1, WordOrder::ABCD, QStringLiteral("/dev/ttyUSB0"), SerialBaudRate::b19200,
                                             SerialParity::even, SerialStopBits::one, SerialDataBits::bits8);
}

// Gateway parameters for ProtocolType::Bluetooth; with them isBluetooth is true and isModbusTcp is
// nullopt.
ConnectionParamsPtr gateway()
{
    return std::make_shared<BluetoothParams>(QStringLiteral("aa:bb:cc:dd:ee:ff"));
}

// Casts the current interface to a double type; the result is an empty pointer when the interface
// is not a T, which callers check with ASSERT_TRUE.
template<typename T>
std::shared_ptr<T> current(const CommunicationService &service)
{
    // dynamic_pointer_cast shares ownership with the service, so the returned pointer keeps the
    // interface alive while the test holds it.
    return std::dynamic_pointer_cast<T>(service.currentInterface());
}

// The message of the error a task ends with, or an empty text (a task that throws
// must be awaited inside a coroutine: the blocking wait of the test helpers would
// never see it end).
QCoro::Task<QString> caught(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const Exception &e) {
        co_return e.message();
    }
    co_return QString();
}

// Same as caught, for a task that yields a value: the value is dropped and only the error message
// counts.
template<typename T>
QCoro::Task<QString> caughtValue(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (const Exception &e) {
        co_return e.message();
    }
    co_return QString();
}

// Runs the wrapping coroutine to completion and returns its message, which is empty when the task
// finished without an Exception.
QString errorOf(QCoro::Task<> &&task)
{
    return runTask(caught(std::move(task)));
}

template<typename T>
QString errorOf(QCoro::Task<T> &&task)
{
    // The explicit T picks caughtValue for the typed task; the overload above takes the void
    // tasks.
    return runTask(caughtValue<T>(std::move(task)));
}

// fakes is declared before service, so the creators are installed before the service exists. On
// teardown the service is destroyed first, and only then does FakeCreators put the previous
// creators back.
class CommunicationServiceTest : public ::testing::Test {
protected:
    FakeCreators fakes;
    CommunicationService service;
    // The journal holds entries such as "CommonModbus.connect(true)" in the order the doubles
    // logged them.
    QStringList &journal() { return *fakes.journal; }
};

} // namespace

// Before any selectSensor, each guarded operation throws Exception with the same message, and
// errorOf returns that message.
TEST_F(CommunicationServiceTest, WithoutSelectionGuardedOperationsRefuse)
{
    const QString notSelected = QStringLiteral("Sensor is not selected.");
    EXPECT_EQ(errorOf(service.init()), notSelected);
    EXPECT_EQ(errorOf(service.connect(false)), notSelected);
    EXPECT_EQ(errorOf(service.disconnect()), notSelected);
    EXPECT_EQ(errorOf(service.getCodeSignatureApp()), notSelected);
    EXPECT_EQ(errorOf(service.getCodeSignatureSensorModule()), notSelected);
    EXPECT_EQ(errorOf(service.forceWordOrder()), notSelected);
    EXPECT_EQ(errorOf(service.setGatewayMode(1)), notSelected);

    // These answer instead of raising.
    EXPECT_FALSE(runTask(service.isConnected()));
    EXPECT_FALSE(service.isTimeoutDetected());
    // Hook setters with no selection are accepted silently; they have no interface to reach.
    service.setBluetoothPasswordProvider({});
    service.setBluetoothUserPinSetupProviders({}, {});
    // nullopt means no link kind is known yet, which differs from false.
    EXPECT_EQ(service.isBluetooth(), std::nullopt);
    EXPECT_EQ(service.isModbusTcp(), std::nullopt);
}

TEST_F(CommunicationServiceTest, ForwardsToTheSelectedInterface)
{
    // An unknown family over Modbus yields the plain CommonModbus double.
    service.selectSensor(F::unknown, ProtocolType::Modbus, tcp(), QString(), false);
    auto modbus = current<FakeModbus>(service);
    ASSERT_TRUE(modbus);
    EXPECT_EQ(modbus->kind, InterfaceKind::CommonModbus);

    runTask(service.init());
    EXPECT_TRUE(runTask(service.connect(true)));
    EXPECT_TRUE(runTask(service.isConnected()));
    // These are the double's default signature fields, passed through unchanged.
    EXPECT_EQ(runTask(service.getCodeSignatureApp()), 11111114u);
    EXPECT_EQ(runTask(service.getCodeSignatureSensorModule()), 33333336u);
    runTask(service.forceWordOrder());
    runTask(service.setGatewayMode(1));
    runTask(service.disconnect());
    // Only the calls the double logs appear here; signature reads and isConnected leave no entry.
    // The argument-less forceWordOrder of the service arrives at the interface as
    // forceWordOrder(true).
    EXPECT_EQ(journal(), QStringList({"CommonModbus.init", "CommonModbus.connect(true)",
                                      "CommonModbus.forceWordOrder(true)", "CommonModbus.setGatewayMode(1)",
                                      "CommonModbus.disconnect"}));

    // Results and errors of the interface pass through unchanged.
    modbus->connectResult = false;
    // The emptied signature makes getCodeSignatureApp yield nullopt, and the service hands that
    // on.
    modbus->signature.reset();
    EXPECT_FALSE(runTask(service.connect(false)));
    EXPECT_EQ(runTask(service.getCodeSignatureApp()), std::nullopt);
}

// The flags follow the parameters of each new selection: TCP gives isModbusTcp true, RTU gives
// false, the gateway gives nullopt, and the simulator gives false for isBluetooth.
TEST_F(CommunicationServiceTest, FlagsFollowTheSelectedLink)
{
    service.selectSensor(F::unknown, ProtocolType::Modbus, tcp(), QString(), false);
    EXPECT_EQ(service.isBluetooth(), false);
    EXPECT_EQ(service.isModbusTcp(), true);

    service.selectSensor(F::unknown, ProtocolType::Modbus, rtu(), QString(), false);
    EXPECT_EQ(service.isModbusTcp(), false);

    service.selectSensor(F::unknown, ProtocolType::Bluetooth, gateway(), QString(), false);
    EXPECT_EQ(service.isBluetooth(), true);
    EXPECT_EQ(service.isModbusTcp(), std::nullopt);

    service.selectSensor(F::unknown, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
    EXPECT_EQ(service.isBluetooth(), false);
    EXPECT_EQ(service.isModbusTcp(), std::nullopt);
}

// Refusing family TB over Bluetooth must leave the RQ Modbus interface, its flags and its open
// link exactly as they were.
TEST_F(CommunicationServiceTest, RefusedSelectionKeepsEverything)
{
    service.selectSensor(F::RQ, ProtocolType::Modbus, tcp(), QStringLiteral("rq.json"), false);
    const SensorInterfacePtr before = service.currentInterface();
    runTask(service.init());
    runTask(service.connect(false));

    try {
        // The factory rejects this pair before the service swaps anything, so the old interface is
        // never disconnected.
        service.selectSensor(F::TB, ProtocolType::Bluetooth, gateway(), QString(), false);
        FAIL() << "selectSensor accepted family TB over Bluetooth";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unsupported sensor type for Bluetooth"));
    }
    EXPECT_EQ(service.currentInterface(), before);
    EXPECT_EQ(service.isBluetooth(), false);
    EXPECT_EQ(service.isModbusTcp(), true);
    EXPECT_TRUE(runTask(service.isConnected()));
    // A disconnect of the kept interface would have added this entry to the journal.
    EXPECT_FALSE(journal().contains(QStringLiteral("RqModbus.disconnect")));
}

TEST_F(CommunicationServiceTest, ReplacedInterfaceIsDisconnectedBeforeTheNewOneStarts)
{
    // Every double now waits 200 ms in disconnect. If the service started the new init without
    // awaiting the old disconnect, RqModbus.init would be logged before CommonModbus.disconnect.
    fakes.configure = [](FakeInterface &created) { created.slowDisconnect = true; };
    service.selectSensor(F::unknown, ProtocolType::Modbus, rtu(), QString(), false);
    runTask(service.init());
    runTask(service.connect(false));
    // A weak_ptr, so the test itself does not keep the first interface alive.
    const std::weak_ptr<SensorInterface> first = service.currentInterface();

    // A new selection on the same serial port: the old link must be closed first.
    service.selectSensor(F::RQ, ProtocolType::Modbus, rtu(), QStringLiteral("rq.json"), false);
    runTask(service.init());
    // mid(2) skips the first double's init and connect entries.
    EXPECT_EQ(journal().mid(2), QStringList({"CommonModbus.disconnect", "RqModbus.init"}));
    // Nothing holds the replaced interface once it is closed.
    EXPECT_TRUE(waitUntil([&] { return first.expired(); }));
}

// The plain double's disconnect waits an hour, so the service has to stop waiting after some time,
// log that it goes on, and run the RQ double's init anyway. The hanging disconnect never reaches
// the journal.
TEST_F(CommunicationServiceTest, AReplacedLinkThatDoesNotCloseHoldsTheNextInitOnlyForAWhile)
{
    RecordedLog log;
    // Only the CommonModbus double hangs; the RQ double would disconnect normally.
    fakes.configure = [](FakeInterface &created) { created.hangingDisconnect = created.kind == InterfaceKind::CommonModbus; };
    service.selectSensor(F::unknown, ProtocolType::Modbus, tcp(), QString(), false);
    service.selectSensor(F::RQ, ProtocolType::Modbus, tcp(), QStringLiteral("rq.json"), false);
    runTask(service.init());
    EXPECT_EQ(journal(), QStringList({"RqModbus.init"}));
    EXPECT_TRUE(log.contains(QStringLiteral("A replaced interface is still disconnecting; going on")));
}

// keepsLinkOf of the RqBluetooth double answers true for a CommonBluetooth predecessor, so the
// service must not disconnect the gateway link it replaces.
TEST_F(CommunicationServiceTest, GatewayFamilyInterfaceKeepsTheGatewayConnection)
{
    service.selectSensor(F::unknown, ProtocolType::Bluetooth, gateway(), QString(), false);
    runTask(service.init());
    runTask(service.connect(false));
    service.selectSensor(F::RQ, ProtocolType::Bluetooth, gateway(), QStringLiteral("rq_ble.json"), false);
    runTask(service.init());
    runTask(service.connect(false));
    EXPECT_FALSE(journal().contains(QStringLiteral("CommonBluetooth.disconnect")));
    EXPECT_EQ(journal().last(), QStringLiteral("RqBluetooth.connect(false)"));
}

// With a connected plain interface, switchSensor returns true, the family double adopts the client
// through takeClientFrom, and the plain interface is released without a disconnect.
TEST_F(CommunicationServiceTest, SwitchSensorHandsTheOpenClientToTheFamilyInterface)
{
    const ConnectionParamsPtr params = tcp();
    service.selectSensor(F::unknown, ProtocolType::Modbus, params, QString(), false);
    runTask(service.init());
    runTask(service.connect(false));
    const std::shared_ptr<FakeClient> client = current<FakeModbus>(service)->client;
    const std::weak_ptr<SensorInterface> plain = service.currentInterface();

    // The kind checked below is the one the factory builds for RK in this setup.
    EXPECT_TRUE(runTask(service.switchSensor(F::RK, ProtocolType::Modbus, params, QStringLiteral("rk.json"), false)));
    auto family = current<FakeModbus>(service);
    ASSERT_TRUE(family);
    EXPECT_EQ(family->kind, InterfaceKind::RqModbus);
    EXPECT_EQ(family->client, client); // the same connection, shared
    EXPECT_EQ(family->request.params, params);
    // No second init or connect, and the shared link is not closed.
    EXPECT_EQ(journal().mid(2), QStringList({"RqModbus.takeClientFrom(CommonModbus)"}));
    EXPECT_TRUE(plain.expired());
    // Two owners remain: this local and the family double. The plain double that created the
    // client is gone.
    EXPECT_EQ(client.use_count(), 2); // this test and the family interface
}

// A plain double without init has no client, so takeClientFrom returns false. The family interface
// is still installed, and the caller is left to init and connect it.
TEST_F(CommunicationServiceTest, SwitchSensorWithoutClientLeavesInitAndConnectToTheCaller)
{
    // A plain Modbus interface that never ran init has no client to hand over.
    service.selectSensor(F::unknown, ProtocolType::Modbus, tcp(), QString(), false);
    EXPECT_FALSE(runTask(service.switchSensor(F::TH, ProtocolType::Modbus, tcp(), QStringLiteral("th.json"), false)));
    EXPECT_EQ(current<FakeModbus>(service)->kind, InterfaceKind::ThModbus);
    // The replaced interface is disconnected without the caller waiting for it, hence the polling.
    EXPECT_TRUE(waitUntil([&] { return journal().contains(QStringLiteral("CommonModbus.disconnect")); }));

    // The simulator: the family's simulator replaces it, the old one is disconnected.
    RecordedLog log;
    service.selectSensor(F::unknown, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
    runTask(service.init());
    runTask(service.connect(false));
    const SensorInterfacePtr firstSim = service.currentInterface();
    // A simulator has nothing to hand over, so switchSensor returns false after installing the
    // family's RqSim.
    EXPECT_FALSE(runTask(service.switchSensor(F::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false)));
    EXPECT_NE(service.currentInterface(), firstSim);
    EXPECT_TRUE(dynamic_cast<RqSim *>(service.currentInterface().get()));
    // The first simulator still exists through firstSim and reports that it was disconnected.
    EXPECT_FALSE(runTask(firstSim->isConnected()));
}

TEST_F(CommunicationServiceTest, FailedHandoverReachesTheCallerWithTheNewInterfaceInPlace)
{
    // Each double's takeClientFrom stores the client and logs the handover, then throws.
    fakes.configure = [](FakeInterface &created) { created.failHandover = true; };
    service.selectSensor(F::unknown, ProtocolType::Modbus, tcp(), QString(), false);
    runTask(service.init());
    runTask(service.connect(false));
    const auto client = current<FakeModbus>(service)->client;

    // The service passes the handover error on unchanged.
    EXPECT_EQ(errorOf(service.switchSensor(F::RQ, ProtocolType::Modbus, tcp(), QStringLiteral("rq.json"), false)),
              QStringLiteral("ModbusConfig can not be loaded!"));
    auto family = current<FakeModbus>(service);
    ASSERT_TRUE(family);
    EXPECT_EQ(family->kind, InterfaceKind::RqModbus);
    // The client it took is shared with it, so it must not be closed behind its back.
    EXPECT_EQ(family->client, client);
    // The plain interface is not disconnected, because that would close the client the family
    // double now shares.
    EXPECT_FALSE(journal().contains(QStringLiteral("CommonModbus.disconnect")));
}

TEST_F(CommunicationServiceTest, SwitchSensorRefusedByTheFactoryChangesNothing)
{
    service.selectSensor(F::unknown, ProtocolType::Modbus, tcp(), QString(), false);
    const SensorInterfacePtr before = service.currentInterface();
    // NP over Modbus TCP is refused by the factory, so switchSensor throws and the current
    // interface stays in place.
    EXPECT_EQ(errorOf(service.switchSensor(F::NP, ProtocolType::Modbus, tcp(), QString(), false)),
              QStringLiteral("Unsupported sensor type for Modbus-TCP"));
    EXPECT_EQ(service.currentInterface(), before);
}

// isTimeoutDetected reflects FakeModbus::timeoutDetected while a Modbus double is current. Gateway
// and simulator selections give false even right after the flag was set.
TEST_F(CommunicationServiceTest, TimeoutStateComesOnlyFromModbusInterfaces)
{
    service.selectSensor(F::RQ, ProtocolType::Modbus, tcp(), QString(), false);
    EXPECT_FALSE(service.isTimeoutDetected());
    current<FakeModbus>(service)->timeoutDetected = true;
    EXPECT_TRUE(service.isTimeoutDetected());

    service.selectSensor(F::RQ, ProtocolType::Bluetooth, gateway(), QString(), false);
    EXPECT_FALSE(service.isTimeoutDetected());
    service.selectSensor(F::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
    EXPECT_FALSE(service.isTimeoutDetected());
}

namespace {
// Fixed answers for checking that the service forwards the hooks unchanged.
QCoro::Task<std::optional<QString>> askPassword(QString, std::optional<QString>)
{
    co_return QStringLiteral("secret");
}
QCoro::Task<std::optional<QString>> askPin(QString)
{
    co_return QStringLiteral("1234");
}
QCoro::Task<bool> confirmPin(QString)
{
    co_return true;
}
QCoro::Task<> persist(QString, QString)
{
    co_return;
}
} // namespace

// The hooks reach the FakeBluetooth through its authHooks object, which stores them in the
// double's public fields.
TEST_F(CommunicationServiceTest, BluetoothHooksReachOnlyGatewayInterfaces)
{
    service.selectSensor(F::unknown, ProtocolType::Bluetooth, gateway(), QString(), false);
    service.setBluetoothPasswordProvider(&askPassword);
    service.setBluetoothPasswordPersistCallback(&persist);
    service.setBluetoothUserPinSetupProviders(&confirmPin, &askPin);
    auto ble = current<FakeBluetooth>(service);
    ASSERT_TRUE(ble);
    ASSERT_TRUE(ble->passwordProvider && ble->persistCallback && ble->userPinProvider);
    EXPECT_EQ(runTask(ble->passwordProvider(QStringLiteral("aa"), std::nullopt)), QStringLiteral("secret"));
    EXPECT_EQ(runTask(ble->userPinProvider(QStringLiteral("aa"))), QStringLiteral("1234"));

    // A Modbus interface has no such hooks; the calls are ignored.
    service.selectSensor(F::unknown, ProtocolType::Modbus, tcp(), QString(), false);
    service.setBluetoothPasswordProvider(&askPassword);
    service.setBluetoothUserPinSetupProviders(&confirmPin, &askPin);
    // The Modbus double does not override authHooks, so it offers none, and the setters above had
    // nothing to reach.
    EXPECT_FALSE(service.currentInterface()->authHooks());
}
