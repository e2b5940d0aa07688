// The history page with a large data log injected as bytes (the gateway fetch of such a
// file is bounded by its 45 s limit): channels T:F32:4:1, RT:U32:4:0 and ERR:U16:2:0,
// 18 bytes a record; 64 MiB are about 3.7 million records.
//
// BM_FirstRows/<MiB>     the decoded dialog made and its first rows drawn (ms)
// BM_CollectNumbers/<MiB> the chart's one pass over the bytes: MiB/s
// BM_LoadAndScroll/<MiB> the chart numbers collected on the pool while the record table is
//                        scrolled page by page on the UI thread: the largest gap of the
//                        event loop (max_gap_ms, aim under 50 ms)
// BM_ChartRedraw/<MiB>   the chart view resized and drawn into an image (ms, aim under 50)
//                        with the points it handed to Qt Charts
// "added_MiB": resident set after the step minus before it (aim: below the file's size).
//
//   QT_QPA_PLATFORM=offscreen history_bench --benchmark_counters_tabular=true

#include "pages/history/history_chart_view.h"
#include "pages/history/history_dialogs.h"
#include "pages/history/history_page_vm.h"

#include "loop_gap_probe.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>

#include <bit>
#include <unistd.h>

namespace {

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

void appendBig(QByteArray &bytes, quint64 value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

LoadedDataLog makeLog(qint64 mib)
{
    LoadedDataLog log;
    log.entry.name = QStringLiteral("D1.log");
    log.entry.channels = {"T:F32:4:1", "RT:U32:4:0", "ERR:U16:2:0"};
    log.fileName = log.entry.name;
    log.layout = makeDataLogLayout(parseFieldDefs(log.entry.channels));
    const qint64 records = mib * 1024 * 1024 / 18;
    log.bytes.reserve(records * 18);
    for (qint64 i = 0; i < records; ++i) {
        const float t = 20.0f + float(i % 1000) / 100.0f;
        appendBig(log.bytes, std::bit_cast<quint32>(t), 4);
        appendBig(log.bytes, std::bit_cast<quint32>(t - 1), 4);
        appendBig(log.bytes, std::bit_cast<quint32>(t + 1), 4);
        appendBig(log.bytes, quint64(1000 + i), 4);
        appendBig(log.bytes, quint64(i % 97 == 0 ? 5 : 0), 2);
    }
    return log;
}

const LoadedDataLog &logOf(qint64 mib)
{
    static QHash<qint64, LoadedDataLog> logs;
    if (!logs.contains(mib))
        logs.insert(mib, makeLog(mib));
    return logs[mib];
}

void BM_FirstRows(benchmark::State &state)
{
    const LoadedDataLog &log = logOf(state.range(0));
    for (auto _ : state) {
        const double before = residentMiB();
        QElapsedTimer clock;
        clock.start();
        DecodedLogDialog dialog(log);
        dialog.resize(1000, 700);
        QImage image(dialog.size(), QImage::Format_ARGB32);
        dialog.render(&image);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["records"] = double(dialog.model()->rowCount());
        state.counters["added_MiB"] = residentMiB() - before;
    }
}

void BM_CollectNumbers(benchmark::State &state)
{
    const LoadedDataLog &log = logOf(state.range(0));
    for (auto _ : state) {
        const double before = residentMiB();
        QElapsedTimer clock;
        clock.start();
        const HistoryChartNumbers numbers = collectHistoryChartNumbers(log.bytes, log.layout);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        benchmark::DoNotOptimize(numbers.values.size());
        state.counters["MiB_per_s"] = double(log.bytes.size()) / (1024.0 * 1024.0) / seconds;
        state.counters["added_MiB"] = residentMiB() - before;
    }
}

void BM_LoadAndScroll(benchmark::State &state)
{
    const LoadedDataLog &log = logOf(state.range(0));
    for (auto _ : state) {
        DecodedLogDialog dialog(log);
        dialog.resize(1000, 700);
        dialog.show();
        QScrollBar *bar = dialog.table()->verticalScrollBar();
        LoopGapProbe probe;
        probe.start();
        QFuture<HistoryChartNumbers> numbers =
            QtConcurrent::run([&log] { return collectHistoryChartNumbers(log.bytes, log.layout); });
        int page = 0;
        while (!numbers.isFinished() || page < 200) {
            bar->setValue(int(qint64(bar->maximum()) * (page % 200) / 200));
            ++page;
            QCoreApplication::processEvents();
        }
        const LoopGapProbe::Figures figures = probe.finish();
        state.SetIterationTime(figures.seconds);
        state.counters["max_gap_ms"] = figures.maxGapMs;
        state.counters["p99_gap_ms"] = figures.p99GapMs;
        state.counters["scroll_steps"] = page;
    }
}

void BM_ChartRedraw(benchmark::State &state)
{
    const LoadedDataLog &log = logOf(state.range(0));
    HistoryPageVm vm(HistoryServices{});
    const double before = residentMiB();
    vm.addDataLogToChart(log, QDateTime::currentMSecsSinceEpoch(), 1000 + log.bytes.size() / 18);
    HistoryChartView view(&vm);
    view.resize(1000, 600);
    QImage image(QSize(1400, 800), QImage::Format_ARGB32);
    int width = 1000;
    for (auto _ : state) {
        width = width == 1000 ? 1400 : 1000;
        QElapsedTimer clock;
        clock.start();
        view.resize(width, 600);
        image.fill(Qt::white);
        QPainter painter(&image);
        view.render(&painter);
        painter.end();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["points_shown"] = double(view.pointsShown());
    state.counters["added_MiB"] = residentMiB() - before;
}

} // namespace

BENCHMARK(BM_FirstRows)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CollectNumbers)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LoadAndScroll)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ChartRedraw)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
