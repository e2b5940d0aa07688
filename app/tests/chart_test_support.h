#pragma once

// What the chart tests share: the catalogue of an RQ310_330_v2 in a temporary
// folder and a clock the test moves by hand.

#include "models/chart/chart_model.h"
#include "pages/chart/chart_page_vm.h"

#include "qr_com_service/communication_service.h"
#include "qr_sensor/com_service_manager.h"
#include "qr_sensor/qr_sensor.h"
#include "sensor_config/config_manager.h"
#include "test_support/test_support.h"
#include "worker_test_support.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <memory>

// Configuration and parameters of the RQ310_330_v2 (as the worker tests load them),
// and its unit definitions.
inline testing::AssertionResult loadChartCatalogue(const QString &root)
{
    const testing::AssertionResult prepared = prepareWorkerSuite(root);
    if (!prepared)
        return prepared;
    if (!runTask(ConfigManager::instance().loadUnitdef(root + QStringLiteral("/data"))))
        return testing::AssertionFailure() << "the unit definitions do not load";
    return testing::AssertionSuccess();
}

// A test suite with that catalogue in a temporary folder for all its tests.
class ChartCatalogueSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dirs = new QTemporaryDir;
        ASSERT_TRUE(loadChartCatalogue(s_dirs->path()));
    }
    static void TearDownTestSuite()
    {
        delete s_dirs;
        s_dirs = nullptr;
    }
    static inline QTemporaryDir *s_dirs = nullptr;
};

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
