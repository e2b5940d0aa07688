// UI-thread time to apply one cycle of 20 values to the values tab's grid.
//
// BM_ApplyCycle: the worker's values callback with 20 new readings (each a different
//   number from the last cycle), then the event loop until every tile shows its new
//   text and has repainted. The page is shown (offscreen) at 1280 x 900, three columns.
//   No worker runs; the readings are made up, so only the page's own work is measured.
//
//   QT_QPA_PLATFORM=offscreen values_page_bench

#include "pages/actuals/values_page.h"

#include "qr_com_service/communication_service.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_widgets/qr_controls/device_values_grid.h"
#include "qr_widgets/qr_controls/value_tile.h"
#include "sensor_config/config_manager.h"
#include "shared/app_scope.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int valueCount = 20;

struct Setup {
    QTemporaryDir dir;
    AppScope scope{LogTarget{false}};
    std::unique_ptr<ValuesPage> page;
    QList<ValueUpdate> updates;
};

Setup *g_setup = nullptr;

bool prepare(Setup &s)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, s.dir.path() + QStringLiteral("/config"));
    ConfigManager &catalogue = ConfigManager::instance();
    const QString base = s.dir.path() + QStringLiteral("/data");
    if (!QCoro::waitFor(catalogue.loadConfig(base, QStringLiteral("11111114_en.json")))
        || !QCoro::waitFor(catalogue.loadParadef(base)))
        return false;
    s.scope.setCommunicationService(std::make_unique<CommunicationService>());
    auto *sensor = new QrSensor;
    s.scope.setQrSensor(sensor);
    sensor->setConfiguration(*catalogue.config());
    // 20 values, each read through a real-valued parameter of the RQ definition.
    sensor->displayValues->clear();
    for (const Parameter &p : catalogue.para()->parameters) {
        if (sensor->displayValues->size() == valueCount)
            break;
        if (p.sDatatype != QLatin1String("float"))
            continue;
        sensor->displayValues->append(std::make_shared<SensorValueModel>(
            p.sId, QStringLiteral("N2"), QList<AccessUnit>{{p.sId, QStringLiteral("m³/h")}}, QString(), std::nullopt));
        s.updates << ValueUpdate{ValueUpdateType::sensorValue, p, int(sensor->displayValues->size() - 1), ParaValue(0.0)};
    }
    if (sensor->displayValues->size() != valueCount)
        return false;
    // No sensor is selected: the first reads end at once and no worker runs.
    s.page = std::make_unique<ValuesPage>(s.scope);
    s.page->resize(1280, 900);
    s.page->show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    return s.page->grid()->cells().size() == valueCount;
}

bool tilesShow(const Setup &s, const QString &text)
{
    for (QWidget *cell : s.page->grid()->cells()) {
        if (static_cast<ValueTile *>(cell)->text() != text)
            return false;
    }
    return true;
}

void BM_ApplyCycle(benchmark::State &state)
{
    Setup &s = *g_setup;
    double value = 1.0;
    for (auto _ : state) {
        value += 1.0;
        for (ValueUpdate &update : s.updates)
            update.value = ParaValue(value);
        s.page->vm().onValues(s.updates);
        const QString expected = QString::number(value, 'f', 2);
        while (!tilesShow(s, expected))
            QCoreApplication::processEvents();
        // The repaint of the changed tiles.
        QCoreApplication::processEvents();
    }
    state.counters["values"] = valueCount;
    state.SetItemsProcessed(state.iterations() * valueCount);
}

} // namespace

BENCHMARK(BM_ApplyCycle)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Setup setup;
    if (!prepare(setup)) {
        std::fprintf(stderr, "values_page_bench: the page could not be prepared\n");
        return 1;
    }
    g_setup = &setup;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_setup = nullptr;
    return 0;
}
