#pragma once

// What the chart tests share: the catalogue of an RQ310_330_v2 in a temporary
// folder, a QrSensor built from it, and a clock the test moves by hand.

#include "models/chart/chart_model.h"
#include "pages/chart/chart_page_vm.h"

#include "qr_com_service/communication_service.h"
#include "qr_sensor/qr_sensor.h"
#include "sensor_config/config_manager.h"
#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Settings store under `root`/config; configuration, parameters and units of the
// RQ310_330_v2 from `root`/data.
inline testing::AssertionResult loadChartCatalogue(const QString &root)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root + QStringLiteral("/config"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root + QStringLiteral("/config"));
    ConfigManager &catalogue = ConfigManager::instance();
    const QString base = root + QStringLiteral("/data");
    if (!runTask(catalogue.loadConfig(base, QStringLiteral("11111114_en.json"))))
        return testing::AssertionFailure() << "the configuration 11111114_en.json does not load";
    if (!runTask(catalogue.loadParadef(base)) || !runTask(catalogue.loadUnitdef(base)))
        return testing::AssertionFailure() << "the parameter or unit definitions do not load";
    return testing::AssertionSuccess();
}

// A clock that moves only when the test says so (milliseconds since the epoch).
struct ManualClock {
    std::shared_ptr<qint64> now = std::make_shared<qint64>(1'700'000'000'000);
    ChartPageVm::Clock clock() const
    {
        auto n = now;
        return [n] { return *n; };
    }
    void advance(qint64 ms) const { *now += ms; }
};

// The points of a series, or an empty list without one.
inline QList<QPointF> pointsOf(const ChartPageVm &vm, const QString &key)
{
    const ChartPageVm::Series *series = vm.findSeries(key);
    return series ? series->points : QList<QPointF>();
}
