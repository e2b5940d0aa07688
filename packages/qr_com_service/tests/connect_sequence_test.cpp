// The connection sequence of the connect procedure, run headlessly against the
// simulator: first selection with an unknown family, init, connect, signature,
// support check, the definitions through ConfigManager, the family, the interface
// definition for the protocol, the switch to the family's interface, stability.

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

namespace {

struct Outcome {
    QString failure; // empty on success
    std::uint32_t signature = 0;
    DeviceFamilyEnum family = DeviceFamilyEnum::unknown;
    QString definitionPath;
    bool switched = false; // the family interface took over the open client
};

// Two positive answers in a row, 200 ms apart, within 8 s (40 polls).
QCoro::Task<bool> waitUntilStable(CommunicationService *service)
{
    int positives = 0;
    for (int poll = 0; poll < 40; ++poll) {
        if (co_await service->isConnected()) {
            if (++positives == 2)
                co_return true;
        } else {
            positives = 0;
        }
        co_await delay(std::chrono::milliseconds(200));
    }
    co_return false;
}

QCoro::Task<Outcome> connectSequence(CommunicationService *service, ProtocolType protocol, ConnectionParamsPtr params,
                                     QString base)
{
    Outcome outcome;
    ConfigManager &catalogue = ConfigManager::instance();

    service->selectSensor(DeviceFamilyEnum::unknown, protocol, params, QString(), false);
    co_await service->init();
    if (!co_await service->connect(false)) {
        outcome.failure = QStringLiteral("Sensor can not be connected.");
        co_return outcome;
    }

    const std::optional<std::uint32_t> signature = co_await service->getCodeSignatureApp();
    if (!signature) {
        outcome.failure = QStringLiteral("Codesignature can not be read from sensor.");
        co_return outcome;
    }
    outcome.signature = *signature;

    bool supported = false;
    for (const BrandSensor &sensor : catalogue.brand()->supportedSensors)
        supported = supported || sensor.signature == qint64(*signature);
    if (!supported) {
        outcome.failure = QStringLiteral("Sensor not supported!");
        co_return outcome;
    }

    if (!co_await catalogue.loadConfig(base, QString::number(*signature) + QStringLiteral("_en.json"))
        || !co_await catalogue.loadParadef(base) || !co_await catalogue.loadUnitdef(base)
        || !co_await catalogue.loadErrdef(base) || !co_await catalogue.loadBootloader(base)) {
        outcome.failure = QStringLiteral("Definitions can not be read.");
        co_return outcome;
    }
    outcome.family = SensorType::getFamily(*signature);

    for (const SensorComInterface &entry : catalogue.config()->sensorInterface) {
        if (entry.type == protocolTypeName(protocol)) {
            outcome.definitionPath = QStringLiteral("assets/data/interfacedef/") + entry.definition;
            break;
        }
    }
    if (outcome.definitionPath.isEmpty()) {
        outcome.failure = QStringLiteral("Definition of interface can not be found!");
        co_return outcome;
    }

    outcome.switched = co_await service->switchSensor(outcome.family, protocol, params, outcome.definitionPath, false);
    if (!outcome.switched) {
        co_await service->init();
        if (!co_await service->connect(false)) {
            outcome.failure = QStringLiteral("Sensor can not be connected.");
            co_return outcome;
        }
    }
    if (!co_await waitUntilStable(service))
        outcome.failure = QStringLiteral("Sensor can not be connected.");
    co_return outcome;
}

} // namespace

TEST(ConnectSequence, SimulatorEndsWithTheFamilysSimulatorConnected)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    runTask(ConfigManager::instance().loadBranding(base.path()));

    RecordedLog log;
    CommunicationService service;
    const Outcome outcome =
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
