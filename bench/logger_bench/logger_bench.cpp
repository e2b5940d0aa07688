// How many log lines per second reach the disk, and how long the UI event loop is
// held up meanwhile. A 1 ms timer on the event loop measures its largest gap
// ("max_gap_ms", and the worst run's 99th percentile "p99_gap_ms"); the idle run
// shows the gaps of the loop with no logging at all.
//
//   logger_bench --benchmark_counters_tabular=true

#include "global_logger/global_logger.h"
#include "global_logger/log_queue.h"
#include "loop_gap_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int linesPerRun = 200000;

enum class Producer { None = 0, UiThread = 1, FourThreads = 2 };

using LoopFigures = LoopGapProbe::Figures;

// Runs the event loop with a 1 ms timer while `producer` logs linesPerRun lines,
// until every line is on disk (the wait for the disk runs beside the loop).
LoopFigures runLoop(Producer producer)
{
    QEventLoop loop;
    LoopGapProbe probe;

    std::vector<std::thread> producers;
    std::atomic<int> done{0};
    std::thread flusher;
    auto finishWhenWritten = [&] {
        flusher = std::thread([&loop] {
            GlobalLogger::instance().queue().flush();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    };

    // The UI-thread producer logs in slices so that the timer gets its turns.
    int sent = 0;
    QTimer slicer;
    slicer.setInterval(0);
    QObject::connect(&slicer, &QTimer::timeout, [&] {
        for (int i = 0; i < 200 && sent < linesPerRun; ++i, ++sent)
            GlobalLogger::info(QStringLiteral("Read holding register %1, value %2 bar").arg(sent).arg(7.25));
        if (sent == linesPerRun) {
            slicer.stop();
            finishWhenWritten();
        }
    });

    probe.start();
    switch (producer) {
    case Producer::None:
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        break;
    case Producer::UiThread:
        slicer.start();
        break;
    case Producer::FourThreads:
        for (int t = 0; t < 4; ++t) {
            producers.emplace_back([t, &done, &finishWhenWritten] {
                Logger &logger = Logger::get(QStringLiteral("Worker%1").arg(t));
                for (int i = 0; i < linesPerRun / 4; ++i)
                    logger.info(QStringLiteral("Read holding register %1, value %2 bar").arg(i).arg(7.25));
                if (++done == 4)
                    finishWhenWritten();  // last producer: wait for the disk beside the loop
            });
        }
        break;
    }
    loop.exec();
    for (auto &p : producers)
        p.join();
    if (flusher.joinable())
        flusher.join();

    return probe.finish();
}

void clearLogs()
{
    if (const auto dir = LogQueue::logDirectory())
        for (const QFileInfo &info : LogQueue::logFiles(*dir))
            QFile::remove(info.absoluteFilePath());
}

void BM_LinesWrittenWhileLoopRuns(benchmark::State &state)
{
    const auto producer = static_cast<Producer>(state.range(0));
    double maxGap = 0;
    double p99Gap = 0;
    double meanGap = 0;
    double lines = 0;
    double seconds = 0;
    for (auto _ : state) {
        const LoopFigures f = runLoop(producer);
        state.SetIterationTime(f.seconds);
        maxGap = std::max(maxGap, f.maxGapMs);
        p99Gap = std::max(p99Gap, f.p99GapMs);
        meanGap += f.meanGapMs;
        seconds += f.seconds;
        lines += producer == Producer::None ? 0 : linesPerRun;
        clearLogs();
    }
    state.counters["lines_per_s"] = seconds > 0 ? lines / seconds : 0;
    state.counters["max_gap_ms"] = maxGap;
    state.counters["p99_gap_ms"] = p99Gap;
    state.counters["mean_gap_ms"] = meanGap / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LinesWrittenWhileLoopRuns)
    ->ArgName("producer")  // 0 idle loop, 1 UI thread, 2 four worker threads
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// What one logging call costs its caller: building the line and queuing it.
void BM_CallerCostPerRecord(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state)
        GlobalLogger::info(QStringLiteral("Read holding register %1, value %2 bar").arg(++i).arg(7.25));
    GlobalLogger::instance().queue().flush();
    clearLogs();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallerCostPerRecord)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    qputenv("LOCALAPPDATA", folder.path().toLocal8Bit());
    QCoro::waitFor(GlobalLogger::instance().init(LogTarget{}));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    GlobalLogger::instance().queue().flush();
    return 0;
}
