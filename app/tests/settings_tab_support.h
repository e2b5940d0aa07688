/*
 * Each test gets a fresh application scope with its models, and the RqSim creator is swapped so
 * the communication service connects to a StoreSim built on this fixture's StoreScript. SetUp
 * connects first; useSensor then fills the script's values, and TearDown puts the previous creator
 * back so other tests see the factory unchanged.
 */
#pragma once

// What the Settings-tab tests share: an application scope whose communication service
// has a value-keeping simulator (StoreSim) selected, the shipped definitions of one
// sensor type loaded, and the simulator's registers filled from the definition.

#include "param_test_support.h"

#include "models/chart/chart_model.h"
#include "models/set/settings_model.h"
#include "shared/app_scope.h"

#include "qr_i18n/app_localizations.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_theme_package/theme_notifier.h"

#include <QApplication>

class SettingsTabFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The language is set in both SetUp and TearDown so a test that switches it cannot leak
        // its choice into the next test.
        AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
        scope.setSettingsModel(new SettingsModel);
        scope.setCommunicationService(std::make_unique<CommunicationService>());
        scope.setQrSensor(new QrSensor);
        scope.setThemeNotifier(new ThemeNotifier);
        scope.setChartModel(new ChartModel);
        // The replaced creator is kept for TearDown; the lambda copies the shared pointer, so it
        // holds the same StoreScript object that useSensor later fills.
        m_previous = CommunicationFactory::setCreator(
            InterfaceKind::RqSim, [s = script](const InterfaceRequest &) { return std::make_shared<StoreSim>(s); });
        comserv().selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
        runTask(comserv().init());
        ASSERT_TRUE(runTask(comserv().connect(false)));
    }
    void TearDown() override
    {
        CommunicationFactory::setCreator(InterfaceKind::RqSim, m_previous);
        AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
    }

    // Loads the sensor type, hands its configuration to QrSensor and gives every
    // parameter of the definition a plausible value in the simulator.
    void useSensor(const QString &signature)
    {
        ASSERT_TRUE(loadSensorType(signature, dir));
        sensor().setConfiguration(*ConfigManager::instance().config());
        auto &values = script->values;
        values.clear();
        // A float with dfMin set to 0 gets 1, since the optional is engaged even at zero; one
        // without dfMin gets 1.5, and an integer without it gets 1.
        for (const Parameter &p : ConfigManager::instance().para()->parameters) {
            if (p.options && !p.options->isEmpty())
                values[p.sId] = qint64(p.options->first().value);
            else if (p.sDatatype == QLatin1String("float") || p.sDatatype == QLatin1String("double"))
                values[p.sId] = p.dfMin ? *p.dfMin + 1 : 1.5;
            else if (p.sDatatype == QLatin1String("string"))
                values[p.sId] = QStringLiteral("Hall 3");
            else
                values[p.sId] = qint64(p.dfMin.value_or(1));
        }
        // These come after the loop so they win over whatever the definition's options or minimums
        // gave.
        values[QStringLiteral("IdOptionboard")] = qint64(0x20);
        values[QStringLiteral("IdFilterType")] = qint64(0);
        values[QStringLiteral("IdUnitTemp")] = qint64(1);
        values[QStringLiteral("IdUnitPress")] = qint64(37);
    }

    CommunicationService &comserv() { return scope.communicationService(); }
    QrSensor &sensor() { return scope.qrSensor(); }

    QTemporaryDir dir;
    AppScope scope{LogTarget{false}};
    std::shared_ptr<StoreScript> script = std::make_shared<StoreScript>();

private:
    InterfaceCreator m_previous;
};
