// RqBluetooth through the communication service, against the real gateway plug-in and the
// simulated gateway library: the family interface takes over the authenticated link and
// reads and writes the RQ blocks.
#include "common_bluetooth/tests/gateway_fixture.h"

#include "qr_com_service/communication_service.h"
#include "rq_bluetooth/rq_bluetooth.h"
#include "sensor_config/config_manager.h"

#include <functional>
#include <QTemporaryDir>

#include <cmath>

namespace {

// The simulated gateway's address as a QString, for the connection parameters.
const QString kMac = QString::fromLatin1(kGatewayMac);

// Fills the five fields of an output channel that the analog round trip compares.
S4_20mA channel(int value, int unit, int manRange, double scale4, double scale20)
{
    S4_20mA c;
    c.value = value;
    c.unit = unit;
    c.manRange = manRange;
    c.scale4mA = scale4;
    c.scale20mA = scale20;
    return c;
}

class RqGatewayTest : public GatewayTest {
protected:
    // ConfigManager is a process-wide instance, so the configuration and unit definitions are
    // loaded only once across the tests.
    void SetUp() override
    {
        // The relay defaults take their units from the loaded unit definition.
        if (!ConfigManager::instance().hasUnits()) {
            // QTemporaryDir deletes the directory when this block ends, so the loaded data must
            // stay in the manager.
            QTemporaryDir base;
            ASSERT_TRUE(runTask(ConfigManager::instance().loadConfig(base.path(), QStringLiteral("33333334_en.json"))));
            ASSERT_TRUE(runTask(ConfigManager::instance().loadUnitdef(base.path())));
        }
        // The manager is prepared before the base fixture's own setup runs.
        GatewayTest::SetUp();
    }

    // Builds, initialises and connects an RQ interface against the simulated gateway, answering
    // authentication from the script.
    std::shared_ptr<RqBluetooth> connectedRq(const std::shared_ptr<AuthScript> &script)
    {
        auto rq = std::make_shared<RqBluetooth>(QString::fromLatin1(kRegisterMapPath),
                                                std::make_shared<BluetoothParams>(kMac));
        installCallbacks(*rq, script); // before init: handed to the inner interface
        runTask(rq->init());
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a helper that returns a
        // value.
        EXPECT_TRUE(runTask(rq->connect(false)));
        return rq;
    }
};

} // namespace

TEST_F(RqGatewayTest, CommunicationServiceConnectsAndSwitchesToTheFamilyInterfaceOnTheSameLink)
{
    CommunicationService service;
    auto params = std::make_shared<BluetoothParams>(kMac);
    params->wordOrder = WordOrder::CDAB;
    // With the family unknown, the service first creates the plain CommonBluetooth interface.
    service.selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Bluetooth, params, QString(), false);
    ASSERT_NE(dynamic_cast<CommonBluetooth *>(service.currentInterface().get()), nullptr);
    auto script = std::make_shared<AuthScript>();
    script->passwordAnswers = {QString::fromLatin1(kStoredPassword)};
    service.setBluetoothPasswordProvider(passwordProviderFor(script));
    service.setBluetoothPasswordPersistCallback(persistCallbackFor(script));
    service.setBluetoothUserPinSetupProviders({}, pinProviderFor(script));
    runTask(service.init());
    ASSERT_TRUE(runTask(service.connect(false)));
    // The word order given as CDAB is ABCD after connect, so the connection changed the shared
    // parameters.
    EXPECT_EQ(params->wordOrder, WordOrder::ABCD);
    EXPECT_EQ(runTask(service.getCodeSignatureApp()), 340u);
    // The stored password was accepted and persisted exactly once.
    EXPECT_EQ(script->persisted.size(), 1);

    // The same parameters are reused, so the new RQ interface takes over the link the first
    // interface authenticated.
    service.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Bluetooth, params, QString::fromLatin1(kRegisterMapPath),
                         false);
    auto *rq = dynamic_cast<RqBluetooth *>(service.currentInterface().get());
    ASSERT_NE(rq, nullptr);
    runTask(service.init());
    ASSERT_TRUE(runTask(service.connect(false)));
    // Still one password question, so no new authentication took place on the switch.
    EXPECT_EQ(script->passwordQuestions.size(), 1); // the link stayed authenticated
    EXPECT_TRUE(runTask(service.isConnected()));
    EXPECT_EQ(runTask(rq->getErrorcode()), 5u);
    runTask(service.disconnect());
    // Disconnecting through the service leaves the simulated gateway client idle.
    EXPECT_EQ(client().deviceStatus(), PellixDeviceState::idle);
}

TEST_F(RqGatewayTest, BlocksRoundTripInTheModbusLayouts)
{
    auto script = std::make_shared<AuthScript>();
    script->passwordAnswers = {QString::fromLatin1(kStoredPassword)};
    auto rq = connectedRq(script);

    // Two channels with their own values; a one-channel sensor repeats the first channel.
    mA4_20 two(2);
    two.channel1 = channel(1, 14, 0, 0.0, 100.0);
    two.channel2 = channel(2, 1, 1, -20.0, 80.0);
    two.errorBehaviour = 3;
    runTask(rq->set4_20mASettings(two));
    // The read record must equal the written one, channel count and error behaviour included.
    EXPECT_EQ(runTask(rq->get4_20mASettings()), std::optional<mA4_20>(two));
    mA4_20 one(1);
    one.channel1 = channel(5, 15, 1, 2.5, 7.5);
    runTask(rq->set4_20mASettings(one));
    const std::optional<mA4_20> readOne = runTask(rq->get4_20mASettings());
    ASSERT_TRUE(readOne.has_value());
    // Only the first channel was set, and it comes back in both slots.
    EXPECT_EQ(readOne->channel2, one.channel1);
    EXPECT_EQ(readOne->channelCount, 1);

    SRelaisSettings relay;
    relay.relaisMode = 2;
    relay.pulseUnit = 24;
    relay.pulseValue = 0.5;
    relay.pulsePolarity = 1;
    relay.alarmUnit = 14;
    relay.alarmValue = 120.25;
    relay.alarmHysteresis = 1.5;
    relay.alarmLimit = 1;
    // Only some relay fields are compared on read-back.
    runTask(rq->setRelaisSettings(relay));
    const std::optional<SRelaisSettings> readRelay = runTask(rq->getRelaisSettings());
    ASSERT_TRUE(readRelay.has_value());
    EXPECT_EQ(readRelay->relaisMode, 2);
    EXPECT_EQ(readRelay->pulseUnit, 24);
    EXPECT_EQ(readRelay->pulseValue, 0.5);
    EXPECT_EQ(readRelay->alarmValue, 120.25);
    EXPECT_EQ(readRelay->alarmHysteresis, 1.5);
    EXPECT_EQ(readRelay->alarmLimit, 1);

    // Initial display registers 0x0A03 and 0x01F4.
    EXPECT_EQ(runTask(rq->getDisplaySet()), std::optional<displaySetting>(displaySetting{500, true, true, 10, false}));
    // A brightness of 300 does not fit a byte. The test expects register 250 to hold 44, that is
    // 300 - 256, in its high byte, and the read-back to show 44.
    runTask(rq->setDisplaySet(displaySetting{0x1234, true, false, 300, true}));
    EXPECT_EQ(sim().sensorRegister(kGatewayMac, 250), (44 << 8) | 5);
    EXPECT_EQ(runTask(rq->getDisplaySet()), std::optional<displaySetting>(displaySetting{0x1234, true, false, 44, true}));

    EXPECT_EQ(runTask(rq->getErrorcode()), 5u);
    // The runtime counter text comes from the simulator's values.
    EXPECT_EQ(runTask(rq->getRTCount()), QStringLiteral("1d 1h 1m 1s"));
    runTask(rq->disconnect());
}

TEST_F(RqGatewayTest, OperationsBeforeInitFailAndTheFlashOperationsHaveNoGatewayForm)
{
    // Never initialised, so every operation that needs the inner object fails.
    RqBluetooth rq(QString::fromLatin1(kRegisterMapPath), std::make_shared<BluetoothParams>(kMac));
    EXPECT_THROW(runTask(rq.getU32(16)), StateError);
    EXPECT_THROW(runTask(rq.connect(false)), StateError);
    EXPECT_THROW(runTask(rq.resetDeviceToBoot()), UnimplementedError);
    EXPECT_THROW(runTask(rq.setFloat(1000, 1.0)), UnimplementedError);
    // Succeeds without init, because the flash operations do not touch the inner object.
    runTask(rq.erasePrgMem(0)); // nothing to do over the gateway
    // Operations the gateway lacks fail with the operation and the link named.
    const QList<std::pair<const char *, std::function<QCoro::Task<>()>>> lacking = {
        {"modbusFileClose", [&rq] { return rq.modbusFileClose(1); }},
        {"eraseExtFlash", [&rq] { return rq.eraseExtFlash(0, 1); }},
        {"connectBtldrSerial", [&rq] { return rq.connectBtldrSerial(true, 115200, QStringLiteral("ABCD")); }},
    };
    // Each call must throw UnimplementedError with the operation named in the message. A call that
    // returns is reported, and any other exception escapes and fails the test.
    for (const auto &[name, call] : lacking) {
        try {
            runTask(call());
            ADD_FAILURE() << name << " did not fail";
        } catch (const UnimplementedError &e) {
            EXPECT_EQ(e.message(), QLatin1String(name) + QStringLiteral(" is not available over the Bluetooth gateway"));
        }
    }

    // A path that holds no register map makes init fail with the load message.
    RqBluetooth missing(QStringLiteral("assets/data/interfacedef/none.json"), std::make_shared<BluetoothParams>(kMac));
    try {
        runTask(missing.init());
        ADD_FAILURE() << "init without a register map did not fail";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("BluetoothConfig can not be loaded!"));
    }
}
