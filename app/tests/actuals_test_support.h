#pragma once

// What the actuals page tests share: an application scope with the communication
// service and QrSensor, the catalogue of the simulator's sensor type in a temporary
// folder, and a scripted simulator whose answers and commands a test controls.

#include "models/chart/chart_model.h"
#include "pages/actuals/actuals_page.h"
#include "pages/actuals/value_tab_page.h"

#include "qr_com_service/communication_factory.h"
#include "qr_com_service/communication_service.h"
#include "qr_sensor/com_service_manager.h"
#include "qr_sensor/qr_sensor.h"
#include "rq_sim/rq_sim.h"
#include "sensor_config/config_manager.h"
#include "shared/app_scope.h"
#include "test_support/fake_sensor_peer.h"
#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QHash>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>
#include <optional>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// What the scripted simulator answered and was told.
struct SimScript {
    QHash<QString, std::optional<ParaValue>> answers; // by sId; else the simulator's value
    QStringList reads;                                // sIds in order
    int factoryModeCommands = 0;
    int quitCommands = 0;
    bool failFactoryMode = false;
    int failReadsOf = 0; // the next n reads raise an error
};

class ScriptedSim : public RqSim {
public:
    explicit ScriptedSim(std::shared_ptr<SimScript> script) : m_script(std::move(script)) {}

    QCoro::Task<std::optional<ParaValue>> getPara(Parameter para) override
    {
        auto script = m_script;
        script->reads << para.sId;
        if (script->failReadsOf > 0) {
            --script->failReadsOf;
            throw Exception(QStringLiteral("read of %1 failed").arg(para.sId));
        }
        if (script->answers.contains(para.sId))
            co_return script->answers.value(para.sId);
        co_return RqSim::simulatedValue(para.sId, para.sDatatype, QDateTime::currentDateTime());
    }
    QCoro::Task<> setFactoryMode() override
    {
        ++m_script->factoryModeCommands;
        if (m_script->failFactoryMode)
            throw StateError(QStringLiteral("setFactoryMode failed: register 0 gave no value"));
        co_return;
    }
    QCoro::Task<> quitFactoryMode() override
    {
        ++m_script->quitCommands;
        co_return;
    }

private:
    std::shared_ptr<SimScript> m_script;
};

// The application objects a page takes from the scope, with the simulator's sensor
// type loaded and (after connectSim) a scripted simulator selected and connected.
class ActualsFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString root = s_dir->path();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root + QStringLiteral("/config"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root + QStringLiteral("/config"));
        ConfigManager &catalogue = ConfigManager::instance();
        const QString base = root + QStringLiteral("/data");
        ASSERT_TRUE(runTask(catalogue.loadConfig(base, QStringLiteral("11111114_en.json"))));
        ASSERT_TRUE(runTask(catalogue.loadParadef(base)));
        ASSERT_TRUE(runTask(catalogue.loadUnitdef(base)));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        scope.setCommunicationService(std::make_unique<CommunicationService>());
        scope.setQrSensor(new QrSensor);
        scope.setChartModel(new ChartModel);
        sensor().setConfiguration(*ConfigManager::instance().config());
    }
    void TearDown() override
    {
        runTask(ComServiceManager::instance().stopWorker());
        if (m_previousCreator)
            CommunicationFactory::setCreator(InterfaceKind::RqSim, *m_previousCreator);
        ActualsPage::setPrivilegedAccessQuery({});
    }

    void connectSim()
    {
        m_previousCreator = CommunicationFactory::setCreator(
            InterfaceKind::RqSim, [s = script](const InterfaceRequest &) { return std::make_shared<ScriptedSim>(s); });
        comserv().selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
        runTask(comserv().init());
        ASSERT_TRUE(runTask(comserv().connect(false)));
    }

    // Starts the shared pymodbus fake sensor (Modbus TCP only), back at its start as an
    // RQ310, and connects to it as an RQ sensor; `prepare` runs on the peer before the
    // connection. The peer's request log is cleared.
    void connectPeerOverTcp(const std::function<void()> &prepare = {})
    {
        peer = FakeSensorPeer::shared({.rtu = false});
        ASSERT_TRUE(peer && peer->isRunning());
        ASSERT_TRUE(peer->resetToProfile());
        ASSERT_EQ(peer->command(QStringLiteral("profile RQ310_330_v2")), QStringLiteral("ok"));
        if (prepare)
            ASSERT_NO_FATAL_FAILURE(prepare());
        auto params = std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), peer->tcpPort());
        comserv().selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Modbus, params, QString(), false);
        runTask(comserv().init());
        ASSERT_TRUE(runTask(comserv().connect(false)));
        ASSERT_TRUE(runTask(comserv().switchSensor(DeviceFamilyEnum::RQ, ProtocolType::Modbus, params,
                                                   QStringLiteral("assets/data/interfacedef/RQ3xx_modbus.json"), false)));
        ASSERT_EQ(peer->command(QStringLiteral("trafficclear")), QStringLiteral("ok"));
    }

    CommunicationService &comserv() { return scope.communicationService(); }
    QrSensor &sensor() { return scope.qrSensor(); }

    static inline QTemporaryDir *s_dir = nullptr;
    std::shared_ptr<FakeSensorPeer> peer; // after connectPeerOverTcp
    AppScope scope{LogTarget{false}};
    std::shared_ptr<SimScript> script = std::make_shared<SimScript>();

private:
    std::optional<InterfaceCreator> m_previousCreator;
};
