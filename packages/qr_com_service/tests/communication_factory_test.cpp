/*
 * Checks the factory against expected(), an independent restatement of its table, for every device
 * family over each of the three protocols. FakeCreators makes the factory return FakeInterface
 * objects, so the tests check dispatch and the request passed on rather than real devices.
 * Separate tests check the Modbus refusal text with RTU params, a protocol value outside the enum,
 * and a kind whose creator was removed.
 */
#include "qr_com_service/communication_factory.h"

#include "fake_interfaces.h"
#include "qr_utils/errors.h"
#include "rq_sim/rq_sim.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

using F = DeviceFamilyEnum;

// The whole table: what each family gets over each protocol. An empty kind is a
// refusal with the given text.
struct Expectation {
    // nullopt means the pair is refused, and refusal then holds the exact expected message.
    std::optional<InterfaceKind> kind;
    QString refusal;
};

// Restates kindFor case by case with if-chains, so a change to either side shows up as a mismatch.
Expectation expected(F family, ProtocolType protocol)
{
    switch (protocol) {
    case ProtocolType::Modbus:
        if (family == F::unknown)
            return {InterfaceKind::CommonModbus, {}};
        if (family == F::TH || family == F::LW)
            return {InterfaceKind::ThModbus, {}};
        if (family == F::RQ || family == F::RW || family == F::RK)
            return {InterfaceKind::RqModbus, {}};
        return {std::nullopt, QStringLiteral("Unsupported sensor type for Modbus-TCP")};
    case ProtocolType::Bluetooth:
        if (family == F::unknown)
            return {InterfaceKind::CommonBluetooth, {}};
        if (family == F::RQ || family == F::RW || family == F::RK)
            return {InterfaceKind::RqBluetooth, {}};
        return {std::nullopt, QStringLiteral("Unsupported sensor type for Bluetooth")};
    case ProtocolType::Sim:
        if (family == F::unknown || family == F::RQ)
            return {InterfaceKind::RqSim, {}};
        return {std::nullopt,
                QStringLiteral("Sensor type %1 is not supported by the simulator").arg(deviceFamilyLabel(family))};
    }
    // Reached only for a protocol outside the three cases. It gives no kind and an empty text.
    return {};
}

// The params object's type matches the protocol. Its contents do not matter, because the test
// compares only pointer identity.
ConnectionParamsPtr paramsFor(ProtocolType protocol)
{
    switch (protocol) {
    case ProtocolType::Modbus:
        return std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), 1502);
    case ProtocolType::Bluetooth:
        return std::make_shared<BluetoothParams>(QStringLiteral("aa:bb:cc:dd:ee:ff"));
    case ProtocolType::Sim:
        return std::make_shared<SimParams>();
    }
    return nullptr;
}

// Catches only Exception and returns its message, so the factory's refusals must be Exceptions to
// be compared here. No throw gives nullopt, which never equals an expected text.
std::optional<QString> refusalOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Exception &e) {
        return e.message();
    }
    return std::nullopt;
}

} // namespace

TEST(CommunicationFactory, EveryFamilyOverEveryProtocol)
{
    // While fakes lives, every kind except RqSim is expected to come back as a FakeInterface.
    FakeCreators fakes;
    int rows = 0;
    for (F family : allDeviceFamilies()) {
        for (ProtocolType protocol : {ProtocolType::Modbus, ProtocolType::Bluetooth, ProtocolType::Sim}) {
            SCOPED_TRACE((deviceFamilyLabel(family) + QStringLiteral(" over ") + protocolTypeName(protocol)).toStdString());
            ++rows;
            const Expectation want = expected(family, protocol);
            const ConnectionParamsPtr params = paramsFor(protocol);
            if (!want.kind) {
                // Refusals are checked through create, so both the protocol dispatch and kindFor
                // are exercised.
                EXPECT_EQ(refusalOf([&] {
                              CommunicationFactory::create(family, protocol, params, QStringLiteral("x.json"), true);
                          }),
                          want.refusal);
                continue;
            }
            const SensorInterfacePtr created =
                CommunicationFactory::create(family, protocol, params, QStringLiteral("interfacedef/x.json"), true);
            ASSERT_TRUE(created);
            // The simulator's creator is not replaced, so the real RqSim is expected.
            if (*want.kind == InterfaceKind::RqSim) {
                // The built-in simulator, no double.
                EXPECT_TRUE(dynamic_cast<RqSim *>(created.get()));
                EXPECT_FALSE(dynamic_cast<FakeInterface *>(created.get()));
                continue;
            }
            auto *fake = dynamic_cast<FakeInterface *>(created.get());
            ASSERT_TRUE(fake);
            EXPECT_EQ(fake->kind, *want.kind);
            // The creator gets what create was given; the gateway ignores the adapter choice.
            EXPECT_EQ(fake->request.family, family);
            // Pointer equality: the creator receives the very params object passed to create.
            EXPECT_EQ(fake->request.params, params);
            EXPECT_EQ(fake->request.definitionPath, QStringLiteral("interfacedef/x.json"));
            // true is always passed, but only the Modbus path forwards it; Bluetooth and Sim give
            // false.
            EXPECT_EQ(fake->request.useServiceAdapter, protocol == ProtocolType::Modbus);
        }
    }
    // 12 families times 3 protocols gives 36. This fails if allDeviceFamilies gains or loses a
    // family without the table being reviewed.
    EXPECT_EQ(rows, 12 * 3);
}

TEST(CommunicationFactory, ModbusRefusalNamesTcpAlsoForRtuParameters)
{
    FakeCreators fakes;
    // TB is refused over Modbus, and RTU params still produce the text naming Modbus-TCP.
    auto rtu = std::make_shared<ModbusRTUParams>(1, WordOrder::ABCD, QStringLiteral("/dev/ttyUSB0"), SerialBaudRate::b19200,
                                                 SerialParity::even, SerialStopBits::one, SerialDataBits::bits8);
    EXPECT_EQ(refusalOf([&] { CommunicationFactory::create(F::TB, ProtocolType::Modbus, rtu, QString(), false); }),
              QStringLiteral("Unsupported sensor type for Modbus-TCP"));
}

TEST(CommunicationFactory, UnknownProtocolAndMissingImplementation)
{
    EXPECT_EQ(refusalOf([] {
                  // 3 matches none of the three cases, so create itself throws before kindFor.
                  CommunicationFactory::create(F::RQ, static_cast<ProtocolType>(3), std::make_shared<SimParams>(),
                                               QString(), false);
              }),
              QStringLiteral("Unsupported protocol"));

    // A kind whose implementation was not plugged in is refused as such, not created.
    const InterfaceCreator saved = CommunicationFactory::setCreator(InterfaceKind::RqModbus, {});
    // With the entry removed, kindFor still answers RqModbus, and build throws UnimplementedError.
    EXPECT_FALSE(CommunicationFactory::hasCreator(InterfaceKind::RqModbus));
    EXPECT_THROW(CommunicationFactory::create(F::RQ, ProtocolType::Modbus,
                                              std::make_shared<ModbusTCPParams>(QStringLiteral("h"), 502), QString(),
                                              false),
                 UnimplementedError);
    // The table is process-wide, so the saved creator is put back for the tests that follow.
    CommunicationFactory::setCreator(InterfaceKind::RqModbus, saved);
    // Removing RqModbus left the other entries untouched.
    EXPECT_TRUE(CommunicationFactory::hasCreator(InterfaceKind::RqSim));
}
