#pragma once

// What the parameter-group tests share: the shipped definitions of a sensor type loaded
// into the catalogue, and a simulator that keeps the values written to it, records the
// reads and writes, and fails the reads or writes a test names.

#include "qr_com_service/communication_factory.h"
#include "qr_com_service/communication_service.h"
#include "rq_sim/rq_sim.h"
#include "sensor_config/config_manager.h"
#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <QCoro/QCoroTimer>

#include <chrono>

#include <memory>
#include <optional>

struct StoreScript {
    QHash<QString, ParaValue> values; // by sId; a missing one reads as none
    QStringList reads;                // sIds in order
    QList<std::pair<QString, ParaValue>> writes;
    QSet<QString> failReads;  // read as none
    QSet<QString> throwReads; // the read raises
    bool refuseWrites = false;
    bool throwWrites = false;
    int readDelayMs = 0; // every read waits this long first (a slow link)
    QList<int> floatReads; // addresses of getFloat
};

class StoreSim : public RqSim {
public:
    explicit StoreSim(std::shared_ptr<StoreScript> script) : m_script(std::move(script)) {}

    QCoro::Task<std::optional<ParaValue>> getPara(Parameter para) override
    {
        auto script = m_script;
        script->reads << para.sId;
        if (script->readDelayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(script->readDelayMs));
        if (script->throwReads.contains(para.sId))
            throw Exception(QStringLiteral("read of %1 failed").arg(para.sId));
        if (script->failReads.contains(para.sId) || !script->values.contains(para.sId))
            co_return std::nullopt;
        co_return script->values.value(para.sId);
    }
    QCoro::Task<bool> setPara(Parameter para, ParaValue value) override
    {
        auto script = m_script;
        script->writes << std::make_pair(para.sId, value);
        if (script->throwWrites)
            throw Exception(QStringLiteral("write of %1 failed").arg(para.sId));
        if (script->refuseWrites)
            co_return false;
        script->values[para.sId] = value;
        co_return true;
    }

    QCoro::Task<std::optional<double>> getFloat(int address) override
    {
        m_script->floatReads << address;
        co_return 1.0;
    }

private:
    std::shared_ptr<StoreScript> m_script;
};

// Loads "<signature>_en.json" and its parameter and unit definitions from the shipped
// assets into ConfigManager::instance(), through a temporary folder.
inline testing::AssertionResult loadSensorType(const QString &signature, QTemporaryDir &dir)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path() + QStringLiteral("/config"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path() + QStringLiteral("/config"));
    ConfigManager &catalogue = ConfigManager::instance();
    const QString base = dir.path() + QStringLiteral("/data");
    if (!runTask(catalogue.loadConfig(base, signature + QStringLiteral("_en.json"))) ||
        !runTask(catalogue.loadParadef(base)) || !runTask(catalogue.loadUnitdef(base)))
        return testing::AssertionFailure() << "the definitions of " << signature.toStdString() << " do not load";
    return testing::AssertionSuccess();
}

// The group of the loaded configuration's settings groups with that name.
inline Config settingsGroup(const QString &name)
{
    for (const Config &group : ConfigManager::instance().config()->paramSettings) {
        if (group.name == name)
            return group;
    }
    return {};
}

// The names of the loaded configuration's settings groups that hold parameters (not
// features), in file order.
inline QStringList paramGroupNames()
{
    QStringList names;
    for (const Config &group : ConfigManager::instance().config()->paramSettings) {
        if (group.params && !group.params->isEmpty())
            names << group.name;
    }
    return names;
}

// A communication service with a StoreSim selected and connected.
class StoreSimService {
public:
    StoreSimService()
    {
        m_previous = CommunicationFactory::setCreator(
            InterfaceKind::RqSim, [s = script](const InterfaceRequest &) { return std::make_shared<StoreSim>(s); });
        comserv.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
        runTask(comserv.init());
        runTask(comserv.connect(false));
    }
    ~StoreSimService()
    {
        if (m_previous)
            CommunicationFactory::setCreator(InterfaceKind::RqSim, *m_previous);
    }

    std::shared_ptr<StoreScript> script = std::make_shared<StoreScript>();
    CommunicationService comserv;

private:
    std::optional<InterfaceCreator> m_previous;
};
