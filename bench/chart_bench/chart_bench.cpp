// Wall time of one live-chart tick with 10 enabled series on the simulator, offscreen:
// the sampling (10 reads), the series' update with one replace() per line, and the
// redraw of the chart view into an image.
//
// BM_ChartTick/300: 10 series over the longest time span (300 s at one point per
//   second, 300 points each): the live case, aim below 16 ms.
// BM_ChartTick/30000: 10 series of 30,000 points each (the window holds them all).
// BM_ChartRedrawOnly/<points>: the redraw alone (axes, labels, painting), no new points.
//
//   QT_QPA_PLATFORM=offscreen chart_bench --benchmark_counters_tabular=true

#include "models/chart/chart_model.h"
#include "pages/chart/chart_page_vm.h"
#include "pages/chart/chart_plot_view.h"

#include "qr_com_service/communication_service.h"
#include "qr_sensor/com_service_manager.h"
#include "qr_sensor/qr_sensor.h"
#include "sensor_config/config_manager.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int seriesCount = 10;

struct Setup {
    QTemporaryDir dir;
    CommunicationService comserv;
    QrSensor sensor;
};
Setup *g_setup = nullptr;

bool prepare(Setup &s)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, s.dir.path() + QStringLiteral("/config"));
    ConfigManager &catalogue = ConfigManager::instance();
    const QString base = s.dir.path() + QStringLiteral("/data");
    if (!QCoro::waitFor(catalogue.loadConfig(base, QStringLiteral("11111114_en.json")))
        || !QCoro::waitFor(catalogue.loadParadef(base)) || !QCoro::waitFor(catalogue.loadUnitdef(base)))
        return false;
    s.sensor.setConfiguration(*catalogue.config());
    s.comserv.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
    QCoro::waitFor(s.comserv.init());
    return QCoro::waitFor(s.comserv.connect(false));
}

// A chart with 10 enabled values holding `points` points each, and its view.
struct Chart {
    ChartModel model;
    std::shared_ptr<qint64> now = std::make_shared<qint64>(1'700'000'000'000);
    std::unique_ptr<ChartPageVm> vm;
    std::unique_ptr<ChartPlotView> view;
    QImage image{1200, 700, QImage::Format_ARGB32_Premultiplied};
    qint64 step = 1000;

    explicit Chart(int points)
    {
        ChartPageVm::setPrivilegedAccessQuery([] { return true; }); // raw values too: 14 values
        vm = std::make_unique<ChartPageVm>(
            LiveValueServices{g_setup->comserv, g_setup->sensor, ComServiceManager::instance(), ConfigManager::instance()},
            model);
        vm->setClock([n = now] { return *n; });
        vm->initializeChartValues();
        for (qsizetype i = 0; i < model.chartValues().size(); ++i)
            model.chartValues().at(i)->enabled = i < seriesCount;
        model.chartSettings()->timespan = 300;
        // Points `step` apart so that `points` of them fit into the 300 s window.
        step = std::max<qint64>(1, 300'000 / points);
        for (int n = 0; n < points; ++n)
            tick();
        // The view comes last: filling it point count by point count would measure the fill.
        view = std::make_unique<ChartPlotView>(vm.get(), false);
        view->resize(image.size());
        view->redraw();
    }
    void tick()
    {
        *now += step;
        QCoro::waitFor(vm->tick());
    }
    void render()
    {
        QPainter painter(&image);
        view->render(&painter);
    }
};

void BM_ChartTick(benchmark::State &state)
{
    Chart chart(int(state.range(0)));
    for (auto _ : state) {
        chart.tick(); // samples, then the view sets each line once
        chart.render();
    }
    state.counters["series"] = double(seriesCount);
    state.counters["points"] = double(chart.vm->series().first().points.size());
}

void BM_ChartRedrawOnly(benchmark::State &state)
{
    Chart chart(int(state.range(0)));
    for (auto _ : state) {
        chart.view->redraw();
        chart.render();
    }
}

} // namespace

BENCHMARK(BM_ChartTick)->Arg(300)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChartRedrawOnly)->Arg(300)->Arg(30000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Setup setup;
    g_setup = &setup;
    if (!prepare(setup)) {
        std::fprintf(stderr, "chart_bench: the RQ definitions could not be loaded\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_setup = nullptr;
    return 0;
}
