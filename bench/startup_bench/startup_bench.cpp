// Start-up time of `kelvio` against a minimal Qt Widgets program (one QMainWindow with
// a label, startup_minimal_window), started in alternation so that both meet the same
// load on a shared machine. Each start runs offscreen with a home of its own; kelvio
// gets --startup-probe. Both print "first-frame-ms ..." and their steps as soon as the
// window has painted its first frame, and quit. The time is taken here, from
// QProcess::start to that output (so it includes loading the program and its
// libraries); the memory is the program's resident set then.
//
//   startup_bench [starts per program, default 15] [the kelvio program to start]
//
// Prints the medians of both programs, their ratios, and kelvio's steps: the median
// time of each step since main() began, and "before main" (process start and library
// loading: the whole time less the time since main).

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct Start {
    double wallMs = 0;
    double residentMb = 0;
    std::vector<std::pair<std::string, double>> steps; // ms since main, in order
    std::map<std::string, double> stepResidentMb;
};

bool startOnce(const QString &program, const QStringList &arguments, Start *start)
{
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
    process.start(program, arguments);
    QByteArray out;
    while (!out.contains('\n') && process.waitForReadyRead(30000))
        out += process.readAllStandardOutput();
    start->wallMs = clock.nsecsElapsed() / 1e6;
    process.waitForFinished(30000);
    out += process.readAllStandardOutput();
    bool seen = false;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() >= 4 && fields[0] == "first-frame-ms") {
            start->residentMb = fields[3].toDouble() / 1024.0;
            seen = true;
        } else if (fields.size() >= 4 && fields[0] == "step") {
            start->steps.emplace_back(fields[1].toStdString(), fields[2].toDouble());
            start->stepResidentMb[fields[1].toStdString()] = fields[3].toDouble() / 1024.0;
        }
    }
    return seen && !start->steps.empty();
}

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QString kelvio = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(KELVIO_CUSTOMER_BIN);
    const QString minimal = QStringLiteral(KELVIO_MINIMAL_WINDOW_BIN);
    std::vector<Start> ours, theirs;
    for (int i = 0; i < starts; ++i) {
        // Alternated, and each program first in every other round.
        for (int side = 0; side < 2; ++side) {
            const bool kelvioNow = (side == 0) == (i % 2 == 0);
            Start start;
            const bool ok = kelvioNow ? startOnce(kelvio, {QStringLiteral("--startup-probe")}, &start)
                                      : startOnce(minimal, {}, &start);
            if (!ok) {
                std::fprintf(stderr, "%s printed no first-frame line\n", qPrintable(kelvioNow ? kelvio : minimal));
                return 1;
            }
            (kelvioNow ? ours : theirs).push_back(std::move(start));
        }
    }
    auto column = [](const std::vector<Start> &runs, auto field) {
        std::vector<double> values;
        for (const Start &run : runs)
            values.push_back(field(run));
        return medianOf(values);
    };
    const auto wall = [](const Start &s) { return s.wallMs; };
    const auto resident = [](const Start &s) { return s.residentMb; };
    const auto inMain = [](const Start &s) { return s.steps.back().second; };
    const auto beforeMain = [](const Start &s) { return s.wallMs - s.steps.back().second; };
    std::vector<double> timeRatios, memoryRatios;
    for (size_t i = 0; i < ours.size(); ++i) {
        timeRatios.push_back(ours[i].wallMs / theirs[i].wallMs);
        memoryRatios.push_back(ours[i].residentMb / theirs[i].residentMb);
    }
    std::printf("%d starts each, alternated (medians)\n", starts);
    std::printf("%-24s %10s %10s %8s\n", "", "kelvio", "minimal", "ratio");
    std::printf("%-24s %10.1f %10.1f %8.2f\n", "start to first frame ms", column(ours, wall), column(theirs, wall),
                column(ours, wall) / column(theirs, wall));
    std::printf("%-24s %10.1f %10.1f %8.2f\n", "resident MB", column(ours, resident), column(theirs, resident),
                column(ours, resident) / column(theirs, resident));
    std::printf("%-24s %10.1f %10.1f\n", "  before main ms", column(ours, beforeMain), column(theirs, beforeMain));
    std::printf("%-24s %10.1f %10.1f\n", "  main to first frame ms", column(ours, inMain), column(theirs, inMain));
    std::printf("median of the paired ratios: time %.2f, memory %.2f\n", medianOf(timeRatios), medianOf(memoryRatios));
    // kelvio's steps: each step's own share (median of its duration) and the memory at its end.
    std::printf("\nkelvio by step        ms (own)   resident MB at its end\n");
    std::printf("  %-20s %8.1f\n", "before main", column(ours, beforeMain));
    for (size_t k = 0; k < ours.front().steps.size(); ++k) {
        const std::string &name = ours.front().steps[k].first;
        std::vector<double> own, memory;
        for (const Start &run : ours) {
            if (k >= run.steps.size())
                continue;
            own.push_back(run.steps[k].second - (k ? run.steps[k - 1].second : 0.0));
            memory.push_back(run.stepResidentMb.at(name));
        }
        std::printf("  %-20s %8.1f %10.1f\n", name.c_str(), medianOf(own), medianOf(memory));
    }
    return 0;
}
