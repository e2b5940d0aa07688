// Start-up time of `kelvio`: each repetition starts the program offscreen with a home
// of its own and the option --startup-probe, which makes it print
// "first-frame-ms <n> rss-kb <n>" as soon as the main window has painted its first
// frame, and quit. The time is taken here, from QProcess::start to that line (so it
// includes loading the program); "rss_mb" is the program's resident memory then.
//
//   startup_bench --benchmark_counters_tabular=true
//
// 10 repetitions; the median is the figure to read (aim: under 300 ms, under 80 MB).

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_StartToFirstFrame(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("LOCALAPPDATA"), home.filePath(QStringLiteral("local")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer clock;
        clock.start();
        process.start(QStringLiteral(KELVIO_CUSTOMER_BIN), {QStringLiteral("--startup-probe")});
        QByteArray out;
        while (!out.contains('\n') && process.waitForReadyRead(30000))
            out += process.readAllStandardOutput();
        const double seconds = clock.nsecsElapsed() / 1e9;
        process.waitForFinished(30000);
        const QList<QByteArray> fields = out.trimmed().split(' ');
        if (fields.size() < 4 || fields[0] != "first-frame-ms") {
            state.SkipWithError("the program printed no first-frame line");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["rss_mb"] = fields[3].toDouble() / 1024.0;
        state.counters["in_process_ms"] = fields[1].toDouble();
    }
}

} // namespace

BENCHMARK(BM_StartToFirstFrame)->Iterations(1)->Repetitions(10)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
