// CPU time of the live-value worker for 20 visible values on the simulator.
//
// BM_WorkerCycle/active: waits shortened to zero, so every iteration is one cycle
//   of pure work: 20 reads, reference conditions, status word decoded through the
//   status catalogue, the callbacks. Time is the UI thread's CPU time.
// BM_WorkerCycle/realtime: the real time base (2 ms between reads, 1 s pause); one
//   iteration is one whole cycle. CPU time is the whole process's; "cpu_share" is CPU
//   over wall time, i.e. what the worker costs while it mostly waits.
//
//   worker_cycle_bench --benchmark_counters_tabular=true

#include "qr_com_service/communication_service.h"
#include "qr_sensor/com_service_manager.h"
#include "qr_utils/async.h"
#include "sensor_config/config_manager.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int valueCount = 20;

struct Setup {
    QTemporaryDir dir;
    CommunicationService comserv;
    std::shared_ptr<SensorValueModelList> values = std::make_shared<SensorValueModelList>();
    std::shared_ptr<SensorInfoModelList> infos = std::make_shared<SensorInfoModelList>();
    QObject page;
    int cycles = 0;
};

Setup *g_setup = nullptr;

// 20 values, each read through a real-valued parameter of the RQ definition.
bool prepare(Setup &s)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, s.dir.path() + QStringLiteral("/config"));
    ConfigManager &catalogue = ConfigManager::instance();
    const QString base = s.dir.path() + QStringLiteral("/data");
    if (!QCoro::waitFor(catalogue.loadConfig(base, QStringLiteral("11111114_en.json")))
        || !QCoro::waitFor(catalogue.loadParadef(base)))
        return false;
    for (const Parameter &p : catalogue.para()->parameters) {
        if (s.values->size() == valueCount)
            break;
        if (p.sDatatype == QLatin1String("float"))
            s.values->append(std::make_shared<SensorValueModel>(p.sId, QStringLiteral("N2"),
                                                                QList<AccessUnit>{{p.sId, QStringLiteral("-")}},
                                                                QString(), std::nullopt));
    }
    s.comserv.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
    return s.values->size() == valueCount;
}

void startWorker(Setup &s)
{
    s.cycles = 0;
    Setup *raw = &s;
    QCoro::waitFor(ComServiceManager::instance().startWorker(
        &s.page, &s.comserv, s.infos, [](QString) {}, [](SensorStatusUpdate) {}, [] {},
        [raw](QList<ValueUpdate> updates) {
            if (updates.size() == valueCount)
                ++raw->cycles;
        },
        s.values, [] { return QStringLiteral("en"); }));
}

// Runs the event loop, sleeping while it has nothing to do, until the next cycle is delivered.
void awaitCycle(Setup &s)
{
    const int target = s.cycles + 1;
    while (s.cycles < target)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_WorkerCycle(benchmark::State &state, double scale)
{
    Setup &s = *g_setup;
    setDelayScale(scale);
    startWorker(s);
    awaitCycle(s); // the first cycle also runs beside the device-information pass
    for (auto _ : state)
        awaitCycle(s);
    QCoro::waitFor(ComServiceManager::instance().stopWorker());
    state.counters["values"] = valueCount;
    state.SetItemsProcessed(state.iterations() * valueCount);
}

void BM_WorkerCycleRealTime(benchmark::State &state)
{
    BM_WorkerCycle(state, 1.0);
}

} // namespace

BENCHMARK_CAPTURE(BM_WorkerCycle, active, 0.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorkerCycleRealTime)
    ->Name("BM_WorkerCycle/realtime")
    ->Iterations(5)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Setup setup;
    if (!prepare(setup)) {
        std::fprintf(stderr, "worker_cycle_bench: the RQ definitions could not be loaded\n");
        return 1;
    }
    g_setup = &setup;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_setup = nullptr;
    return 0;
}
