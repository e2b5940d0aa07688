// Throughput of data-log decoding and the memory it adds, for a 1 MiB and a 64 MiB log
// with the channels T:F32:4:1, P:F64:8:0, RT:U32:4:0 and ERR:U16:2:0 (34 bytes a record).
//
//   stream       records handed one by one to a consumer that keeps nothing
//   background   the same on a pool thread through decodeDataLogInBackground
//   keep_all     decodeDataLog: every record's texts kept (1 MiB only: a 64 MiB log
//                would keep several GiB of texts, which is why the others stream)
//
// "peak_MiB" is the process's resident-set high-water mark during the run, reset before
// it (/proc/self/clear_refs), minus the resident set at the reset: the memory the
// decoding adds on top of the file's bytes, which are held once and never copied.
//
//   decode_bench --benchmark_counters_tabular=true

#include "history_log/data_log_decoder.h"

#include <benchmark/benchmark.h>


#include <bit>
#include <fstream>
#include <random>
#include <string>

namespace {

const QList<HistoryFieldDef> &channels()
{
    static const QList<HistoryFieldDef> defs = parseFieldDefs(
        {QStringLiteral("T:F32:4:1"), QStringLiteral("P:F64:8:0"), QStringLiteral("RT:U32:4:0"), QStringLiteral("ERR:U16:2:0")});
    return defs;
}

void putBigEndian(QByteArray &out, quint64 value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A log of `size` bytes: plausible readings with noise, a rising runtime, rare status bits.
QByteArray makeLog(qsizetype size)
{
    QByteArray out;
    out.reserve(size);
    std::mt19937_64 random(42);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    quint64 runtime = 86400;
    while (out.size() + 34 <= size) {
        const float t = 21.5f + noise(random);
        putBigEndian(out, std::bit_cast<quint32>(t), 4);
        putBigEndian(out, std::bit_cast<quint32>(t - 0.8f), 4);
        putBigEndian(out, std::bit_cast<quint32>(t + 0.9f), 4);
        putBigEndian(out, std::bit_cast<quint64>(6.3 + double(noise(random))), 8);
        putBigEndian(out, runtime += 60, 4);
        putBigEndian(out, random() % 50 == 0 ? 0x0005 : 0, 2);
    }
    out.append(size - out.size(), '\0'); // remainder
    return out;
}

const QByteArray &log(qsizetype mib)
{
    static QByteArray one = makeLog(1 << 20);
    static QByteArray sixtyFour;
    if (mib == 1)
        return one;
    if (sixtyFour.isEmpty())
        sixtyFour = makeLog(qsizetype(64) << 20);
    return sixtyFour;
}

double statusKiB(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::string(key).size()));
    }
    return 0;
}

// Resets the high-water mark of the resident set; returns the resident set now (KiB).
double resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKiB("VmRSS:");
}

// Counts what it is handed and keeps nothing.
struct CountingCollector {
    using Result = qint64;
    qint64 characters = 0;
    void start(const DataLogLayout &, qint64, qint64) {}
    void add(qint64, DataLogRecord &&record)
    {
        for (const QString &v : record.values)
            characters += v.size();
    }
    qint64 finish() && { return characters; }
};

void report(benchmark::State &state, const QByteArray &bytes, double baseKiB)
{
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
    state.counters["file_MiB"] = double(bytes.size()) / (1 << 20);
    state.counters["peak_MiB"] = (statusKiB("VmHWM:") - baseKiB) / 1024;
    state.counters["records"] = double(bytes.size() / makeDataLogLayout(channels()).recordSize);
}

void stream(benchmark::State &state)
{
    const QByteArray &bytes = log(state.range(0));
    const DataLogLayout layout = makeDataLogLayout(channels());
    const double base = resetPeak();
    for (auto _ : state) {
        qint64 characters = 0;
        forEachDataLogRecord(bytes, layout, [&characters](qint64, DataLogRecord &&record) {
            for (const QString &v : record.values)
                characters += v.size();
            return true;
        });
        benchmark::DoNotOptimize(characters);
    }
    report(state, bytes, base);
}

void background(benchmark::State &state)
{
    const QByteArray &bytes = log(state.range(0));
    const double base = resetPeak();
    for (auto _ : state) {
        QFuture<qint64> future = decodeDataLogInBackground(bytes, channels(), CountingCollector());
        benchmark::DoNotOptimize(future.result());
    }
    report(state, bytes, base);
}

void keepAll(benchmark::State &state)
{
    const QByteArray &bytes = log(state.range(0));
    const double base = resetPeak();
    for (auto _ : state) {
        DecodedLogResult result = decodeDataLog(bytes, channels());
        benchmark::DoNotOptimize(result.records.size());
    }
    report(state, bytes, base);
}

} // namespace

BENCHMARK(stream)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(background)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(keepAll)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
