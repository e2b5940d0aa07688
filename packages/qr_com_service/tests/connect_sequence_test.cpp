// The connection sequence of the connect procedure (connect_sequence.h), run
// headlessly against the simulator.

#include "connect_sequence.h"

#include "qr_com_service/communication_service.h"

#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "rq_sim/rq_sim.h"
#include "sensor_config/config_manager.h"
#include "sensor_config/sensor_type.h"
#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>

TEST(ConnectSequence, SimulatorEndsWithTheFamilysSimulatorConnected)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    runTask(ConfigManager::instance().loadBranding(base.path()));

    RecordedLog log;
    CommunicationService service;
    const ConnectOutcome outcome =
        runTask(connectSequence(&service, ProtocolType::Sim, std::make_shared<SimParams>(), base.path()));

    EXPECT_EQ(outcome.failure, QString());
    EXPECT_EQ(outcome.signature, RqSim::simulatedCodeSignature);
    EXPECT_EQ(outcome.family, DeviceFamilyEnum::RQ);
    EXPECT_EQ(outcome.definitionPath, QStringLiteral("assets/data/interfacedef/RQ3xx_modbus.json"));
    // The simulator has no client to hand over: init and connect ran again.
    EXPECT_FALSE(outcome.switched);
    auto sim = std::dynamic_pointer_cast<RqSim>(service.currentInterface());
    ASSERT_TRUE(sim);
    EXPECT_TRUE(runTask(service.isConnected()));
    EXPECT_EQ(service.isBluetooth(), false);
    EXPECT_EQ(log.messages().count(QStringLiteral("Connect")), 2);
    // The first simulator was disconnected when the family's replaced it.
    EXPECT_TRUE(waitUntil([&] { return log.messages().contains(QStringLiteral("disconnect")); }));

    // With the unit definition loaded the relay output answers with its units.
    const auto relais = runTask(sim->getRelaisSettings());
    ASSERT_TRUE(relais.has_value());
    const auto units = ConfigManager::instance().units();
    EXPECT_EQ(relais->relaisMode, 2);
    EXPECT_EQ(relais->pulseUnit, units->findByLabel(QStringLiteral("m³"))->value);
    EXPECT_EQ(relais->alarmUnit, units->findByLabel(QStringLiteral("m³/h"))->value);
    EXPECT_DOUBLE_EQ(relais->pulseValue, 34.5);
    EXPECT_DOUBLE_EQ(relais->alarmValue, 23.4);
    EXPECT_DOUBLE_EQ(relais->alarmHysteresis, 1.234);

    // Family and protocol no longer fit: the simulator serves only RQ.
    EXPECT_THROW(service.selectSensor(DeviceFamilyEnum::TH, ProtocolType::Sim, std::make_shared<SimParams>(),
                                      QString(), false),
                 UnsupportedError);
    EXPECT_EQ(service.currentInterface(), sim);
}
