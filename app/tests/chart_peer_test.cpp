// The chart against the pymodbus fake sensor over Modbus TCP: a sensor that stops
// answering leaves a gap in every enabled line, and the chart asks whether to
// disconnect once the time-outs last.

#include "chart_test_support.h"

#include "common_modbus/common_modbus.h"
#include "rq_modbus/rq_modbus.h"
#include "test_support/fake_sensor_peer.h"

#include <QTest>

#include <chrono>
#include <cmath>

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(ChartPeerTest, APausedSensorLeavesAGapAndTheChartAsksToDisconnect)
{
    // The catalogue is loaded into a temporary directory removed at the end of the test.
    QTemporaryDir dirs;
    ASSERT_TRUE(loadChartCatalogue(dirs.path()));
    FakeSensorPeer peer(FakeSensorPeer::Options{.rtu = false});
    ASSERT_TRUE(peer.start()) << peer.error().toStdString();
    // The fake sensor must acknowledge the profile with "ok" before it answers as that sensor.
    ASSERT_EQ(peer.command(QStringLiteral("profile RQ310_330_v2")), QStringLiteral("ok"));

    QrSensor sensor;
    sensor.setConfiguration(*ConfigManager::instance().config());
    CommunicationService comserv;
    auto params = std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), peer.tcpPort());
    // Connects with an unknown family first, then switches to RQ with its interface definition.
    comserv.selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Modbus, params, QString(), false);
    runTask(comserv.init());
    ASSERT_TRUE(runTask(comserv.connect(false)));
    ASSERT_TRUE(runTask(comserv.switchSensor(DeviceFamilyEnum::RQ, ProtocolType::Modbus, params,
                                             QStringLiteral("assets/data/interfacedef/RQ3xx_modbus.json"), false)));
    auto rq = std::dynamic_pointer_cast<RqModbus>(comserv.currentInterface());
    ASSERT_TRUE(rq);
    // A 100 ms response timeout makes each read against the paused peer fail quickly.
    rq->modbusClient()->setResponseTimeout(100ms);
    rq->commonModbus()->setClock(&fastNow);

    ChartModel model;
    ManualClock clock;
    ChartPageVm vm(LiveValueServices{comserv, sensor, ComServiceManager::instance(), ConfigManager::instance()}, model);
    vm.setClock(clock.clock());
    int asked = 0;
    // Counts prompts and always answers "no", so the chart keeps sampling.
    vm.setTimeoutPrompt([&asked]() -> QCoro::Task<bool> {
        ++asked;
        return []() -> QCoro::Task<bool> { co_return false; }();
    });
    vm.initializeChartValues();
    auto tick = [&] {
        clock.advance(1000);
        runTask(vm.tick());
    };
    tick();
    // Two good ticks give two non-gap points in each enabled line.
    tick();
    const QStringList keys{QStringLiteral("actuals:0"), QStringLiteral("actuals:1")};
    for (const QString &key : keys) {
        ASSERT_EQ(pointsOf(vm, key).size(), 2) << key.toStdString();
        EXPECT_FALSE(std::isnan(pointsOf(vm, key).last().y()));
    }

    // After the pause, the third tick's point is a gap in every enabled line.
    ASSERT_TRUE(peer.pause());
    tick();
    for (const QString &key : keys) {
        ASSERT_EQ(pointsOf(vm, key).size(), 3) << key.toStdString();
        EXPECT_TRUE(std::isnan(pointsOf(vm, key).last().y())) << key.toStdString();
    }
    // Reads go on timing out until the link reports the run of time-outs.
    for (int n = 0; n < 40 && !vm.isTimeoutHandling(); ++n)
        tick();
    EXPECT_TRUE(vm.isTimeoutHandling() || asked > 0);
    // Exactly one prompt must come.
    ASSERT_TRUE(QTest::qWaitFor([&asked] { return asked == 1; }, 5000));

    ASSERT_TRUE(peer.resume());
    // After the "no" answer, handling ends once the peer answers again.
    ASSERT_TRUE(QTest::qWaitFor([&vm] { return !vm.isTimeoutHandling(); }, 2000));
    vm.dispose();
    // Ticks after dispose run without effect before disconnecting.
    for (int n = 0; n < 20; ++n) {
        clock.advance(1000);
        runTask(vm.tick());
    }
    runTask(comserv.disconnect());
}
