// How fast the log export packs 100 MiB of log files into ZIP parts and copies them
// to the desktop folder, and how long the UI event loop is held up meanwhile. A 1 ms
// timer on the event loop measures its largest gap ("max_gap_ms", and the worst
// run's 99th percentile "p99_gap_ms") while the export runs on its worker thread.
//
//   log_export_bench --benchmark_counters_tabular=true

#include "log_export/log_exporter.h"
#include "loop_gap_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 totalBytes = 100 * MiB;
constexpr qint64 fileBytes = 2 * MiB; // log files of a busy minute

struct Run {
    double seconds = 0;
    double maxGapMs = 0;
    double p99GapMs = 0;
    int parts = 0;
};

// One minute's worth of log lines per file, as the logger writes them.
void writeLogs(const QString &folder)
{
    QDir().mkpath(folder);
    int line = 0;
    for (int file = 0; file * fileBytes < totalBytes; ++file) {
        QByteArray text;
        text.reserve(fileBytes + 200);
        while (text.size() < fileBytes) {
            text += QStringLiteral("[INFO] 2024-05-01 09:%1:07.%2: Read holding register %3, value %4 bar\n")
                        .arg(file % 60, 2, 10, QLatin1Char('0'))
                        .arg(line % 1000, 3, 10, QLatin1Char('0'))
                        .arg(1000 + line % 97)
                        .arg(7.25 + (line % 13) * 0.01)
                        .toUtf8();
            ++line;
        }
        text.truncate(fileBytes);
        QFile out(QStringLiteral("%1/2024-05-01_%2-00_app_logs.txt").arg(folder).arg(file, 4, 10, QLatin1Char('0')));
        if (out.open(QIODevice::WriteOnly))
            out.write(text);
    }
}

QCoro::Task<> exportAndQuit(LogExportPaths paths, QEventLoop *loop, Run *run)
{
    const LogExportResult result = co_await LogExporter::exportLogs(paths);
    run->parts = int(result.parts.size());
    if (!result.ok)
        qFatal("Export failed: %s", qPrintable(result.error));
    loop->quit();
}

Run runOnce(const LogExportPaths &paths)
{
    QEventLoop loop;
    LoopGapProbe probe;
    Run run;
    probe.start();
    // Started from the loop, as the page's button does.
    QCoro::Task<> task;
    QTimer::singleShot(0, &loop, [&] { task = exportAndQuit(paths, &loop, &run); });
    loop.exec();
    const LoopGapProbe::Figures figures = probe.finish();
    run.seconds = figures.seconds;
    run.maxGapMs = figures.maxGapMs;
    run.p99GapMs = figures.p99GapMs;
    return run;
}

void BM_Export100MiB(benchmark::State &state)
{
    QTemporaryDir root;
    const LogExportPaths paths = LogExportPaths::inFolder(root.path());
    QDir().mkpath(paths.desktop);
    writeLogs(paths.logFolder);

    double seconds = 0;
    double maxGap = 0;
    double p99Gap = 0;
    int parts = 0;
    for (auto _ : state) {
        const Run run = runOnce(paths);
        state.SetIterationTime(run.seconds);
        seconds += run.seconds;
        maxGap = std::max(maxGap, run.maxGapMs);
        p99Gap = std::max(p99Gap, run.p99GapMs);
        parts = run.parts;
    }
    const double mib = double(totalBytes) / double(MiB) * double(state.iterations());
    state.counters["MiB_per_s"] = seconds > 0 ? mib / seconds : 0;
    state.counters["max_gap_ms"] = maxGap;
    state.counters["p99_gap_ms"] = p99Gap;
    state.counters["parts"] = parts;
}
BENCHMARK(BM_Export100MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
