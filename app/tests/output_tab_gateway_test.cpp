// The Output tab's services over the Bluetooth gateway: the RQ family's interface behind the
// real plug-in and the simulated gateway library, with the analog and relay blocks checked
// word by word in the simulated sensor, the relay's gateway pauses, and the test current's
// factory mode.

#include "gateway_fixture.h"

#include "pages/config_output/controls/alarm_out_001.h"
#include "pages/config_output/controls/ana_out_test_001.h"
#include "service/output/output_services.h"

#include "qr_com_service/communication_service.h"
#include "qr_utils/async.h"
#include "rq_bluetooth/rq_bluetooth.h"
#include "sensor_config/config_manager.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace std::chrono_literals;

namespace {

const QString kMac = QString::fromLatin1(kGatewayMac);
constexpr uint16_t analogAt = 200;
constexpr uint16_t relayAt = 230;
constexpr uint16_t testCurrentAt = 260;

class OutputGatewayTest : public GatewayTest {
protected:
    void SetUp() override
    {
        if (!m_base.isValid())
            GTEST_SKIP();
        ASSERT_TRUE(runTask(ConfigManager::instance().loadConfig(m_base.path(), QStringLiteral("33333334_en.json"))));
        ASSERT_TRUE(runTask(ConfigManager::instance().loadParadef(m_base.path())));
        ASSERT_TRUE(runTask(ConfigManager::instance().loadUnitdef(m_base.path())));
        GatewayTest::SetUp();
        auto params = std::make_shared<BluetoothParams>(kMac);
        service.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Bluetooth, params, QString::fromLatin1(kRegisterMapPath),
                             false);
        auto *rq = dynamic_cast<RqBluetooth *>(service.currentInterface().get());
        ASSERT_NE(rq, nullptr);
        auto script = std::make_shared<AuthScript>();
        script->passwordAnswers = {QString::fromLatin1(kStoredPassword)};
        installCallbacks(*rq, script);
        runTask(service.init());
        ASSERT_TRUE(runTask(service.connect(false)));
    }
    void TearDown() override
    {
        setDelayObserver({});
        if (service.currentInterface())
            runTask(service.disconnect());
        GatewayTest::TearDown();
    }

    // The sensor's 16-bit registers from `address` on.
    QList<uint16_t> words(uint16_t address, int count)
    {
        QList<uint16_t> out;
        for (int i = 0; i < count; ++i)
            out << sim().sensorRegister(kGatewayMac, uint16_t(address + i)).value_or(0xDEAD);
        return out;
    }
    void put(uint16_t address, const QList<uint16_t> &values)
    {
        for (int i = 0; i < values.size(); ++i)
            sim().setSensorRegister(kGatewayMac, uint16_t(address + i), values[i]);
    }
    // 32-bit values as the gateway link lays them out (high word first).
    static QList<uint16_t> u32(quint32 v) { return {uint16_t(v >> 16), uint16_t(v & 0xFFFF)}; }
    static QList<uint16_t> f32(float f)
    {
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        return u32(bits);
    }
    static QList<uint16_t> channel(int value, int unit, int manRange, float s4, float s20)
    {
        return u32(value) + u32(unit) + u32(manRange) + f32(s4) + f32(s20);
    }

    QTemporaryDir m_base;
    CommunicationService service;
};

} // namespace

// The analog block: the channel count as read goes back, one channel repeats in the second
// place, factory mode is left before the write; a read after the save gives the same.
TEST_F(OutputGatewayTest, AnalogConfigurationRoundTripsWordByWord)
{
    put(analogAt, channel(1, 14, 0, 0.0f, 500.0f) + channel(1, 14, 0, 0.0f, 500.0f) + u32(0) + u32(1));
    AnaOutConfigServiceImpl001 analog(service);
    AnaOutConfigValues read = runTask(analog.getAnaOutputSettings());
    ASSERT_EQ(read.channels.size(), 1);
    EXPECT_EQ(read.iSensorChannelCount, 1);
    read.channels[0].iValueType = 3;
    read.channels[0].iValueUnit = 1;
    read.channels[0].xAutoScale = false;
    read.channels[0].dfScale4mA = -20.0;
    read.channels[0].dfScale20mA = 120.0;
    read.iErrorBehaviourIdx = 2;
    runTask(analog.setAnaOutputSettings(read));
    const QList<uint16_t> first = channel(3, 1, 1, -20.0f, 120.0f);
    EXPECT_EQ(words(analogAt, 24), first + first + u32(2) + u32(1));
    EXPECT_FALSE(sim().sensorFactoryMode(kGatewayMac));
    const AnaOutConfigValues back = runTask(analog.getAnaOutputSettings());
    ASSERT_EQ(back.channels.size(), 1);
    EXPECT_EQ(back.channels[0].dfScale20mA, 120.0);
    EXPECT_EQ(back.iErrorBehaviourIdx, 2);
}

// The relay block with the gateway's pauses around the write and the 2 s before the read.
TEST_F(OutputGatewayTest, RelaySaveWritesTheBlockWithItsPausesAndReadsItBack)
{
    put(relayAt, u32(2) + u32(24) + f32(0.5f) + u32(1) + u32(14) + f32(120.25f) + f32(1.5f) + u32(1));
    AlarmOutServiceImpl001 relay(service);
    auto vm = std::make_shared<AlarmOutVm001>(borrowed(relay));
    runTask(vm->init());
    EXPECT_EQ(vm->model().iRelaisModeIdx, 2);
    EXPECT_EQ(vm->model().dfAlarmValue, 120.25);
    vm->model().setAlarmValue(80.0);
    QList<std::chrono::milliseconds> asked;
    setDelayObserver([&asked](std::chrono::milliseconds a, std::chrono::milliseconds) { asked << a; });
    runTask(vm->setAlarmOutSettings());
    EXPECT_TRUE(vm->saveError().isEmpty()) << vm->saveError().toStdString();
    EXPECT_EQ(words(relayAt, 16), u32(2) + u32(24) + f32(0.5f) + u32(1) + u32(14) + f32(80.0f) + f32(1.5f) + u32(1));
    EXPECT_EQ(asked.count(1000ms), 2);
    EXPECT_TRUE(asked.contains(2000ms));
    EXPECT_FALSE(vm->isAlarmValueDirty());
}

// The test current: factory mode on, 12.5 mA written; off again when the test ends.
TEST_F(OutputGatewayTest, TestCurrentKeepsFactoryModeUntilTheTestEnds)
{
    AnaOutTestServiceImpl001 test(service);
    runTask(test.setTest4_20maValue(12.5));
    EXPECT_TRUE(sim().sensorFactoryMode(kGatewayMac));
    EXPECT_EQ(words(testCurrentAt, 2), f32(12.5f));
    runTask(test.endTest());
    EXPECT_FALSE(sim().sensorFactoryMode(kGatewayMac));
}
