// Throughput of data-log decoding and the memory it adds, for a 1 MiB and a 64 MiB log
// with the channels T:F32:4:1, P:F64:8:0, RT:U32:4:0 and ERR:U16:2:0 (34 bytes a record).
//
//   stream       records handed one by one to a consumer that keeps nothing
//   background   the same on a pool thread through decodeDataLogInBackground
//   keep_all     decodeDataLog: every record's texts kept (1 MiB only: a 64 MiB log
//                would keep several GiB of texts, which is why the others stream)
//
//   paired       stream against a plain loop that makes the same values texts with
//                std::to_chars into one buffer, in alternating runs of the 1 MiB log;
//                prints both medians (MiB/s) and their ratio (decoder / to_chars)
//
// "added_MiB" is the largest resident set seen during the run minus the resident set
// before it: the memory the decoding adds on top of the file's bytes, which are held once
// and never copied. Run one benchmark a process (--benchmark_filter) for clean figures.
//
//   decode_bench --benchmark_counters_tabular=true

#include "history_log/data_log_decoder.h"

#include <benchmark/benchmark.h>


#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <vector>
#include <atomic>
#include <bit>
#include <fstream>
#include <random>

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

// The resident set in MiB, from /proc/self/statm.
double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// The largest resident set seen while decoding: sampled every 4096 records and at the end,
// while what was kept is still alive. Reported above the resident set before the run.
class PeakMemory {
public:
    // Freed heap pages of earlier runs go back to the system first, so they do not
    // hide in the base what this run adds.
    PeakMemory() : m_base((malloc_trim(0), residentMiB())) {}
    void sample(qint64 index)
    {
        if (index % 4096 == 0)
            sample();
    }
    void sample()
    {
        double now = residentMiB();
        double peak = m_peak.load();
        while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
        }
    }
    double addedMiB() const { return std::max(0.0, m_peak.load() - m_base); }

private:
    double m_base;
    std::atomic<double> m_peak{0};
};

// Counts what it is handed and keeps nothing.
struct CountingCollector {
    using Result = qint64;
    PeakMemory *memory = nullptr;
    qint64 characters = 0;
    void start(const DataLogLayout &, qint64, qint64) {}
    void add(qint64 index, DataLogRecord &&record)
    {
        for (const QString &v : record.values)
            characters += v.size();
        memory->sample(index);
    }
    qint64 finish() &&
    {
        memory->sample();
        return characters;
    }
};

void report(benchmark::State &state, const QByteArray &bytes, const PeakMemory &memory)
{
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
    state.counters["file_MiB"] = double(bytes.size()) / (1 << 20);
    state.counters["added_MiB"] = memory.addedMiB();
    state.counters["records"] = double(bytes.size() / makeDataLogLayout(channels()).recordSize);
}

void stream(benchmark::State &state)
{
    const QByteArray &bytes = log(state.range(0));
    const DataLogLayout layout = makeDataLogLayout(channels());
    PeakMemory memory;
    for (auto _ : state) {
        qint64 characters = 0;
        forEachDataLogRecord(bytes, layout, [&](qint64 index, DataLogRecord &&record) {
            for (const QString &v : record.values)
                characters += v.size();
            memory.sample(index);
            return true;
        });
        memory.sample();
        benchmark::DoNotOptimize(characters);
    }
    report(state, bytes, memory);
}

void background(benchmark::State &state)
{
    const QByteArray &bytes = log(state.range(0));
    PeakMemory memory;
    for (auto _ : state) {
        QFuture<qint64> future = decodeDataLogInBackground(bytes, channels(), CountingCollector{&memory});
        benchmark::DoNotOptimize(future.result());
    }
    report(state, bytes, memory);
}

void keepAll(benchmark::State &state)
{
    const QByteArray &bytes = log(state.range(0));
    PeakMemory memory;
    for (auto _ : state) {
        DecodedLogResult result = decodeDataLog(bytes, channels());
        memory.sample();
        benchmark::DoNotOptimize(result.records.size());
    }
    report(state, bytes, memory);
}

quint64 bigEndianAt(const char *p, int width)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | quint8(p[i]);
    return value;
}

// The baseline: the records of the bench's channels made texts with std::to_chars, one
// buffer for all; returns the characters written.
qint64 toCharsTexts(const QByteArray &bytes)
{
    char text[64];
    char *const end = text + sizeof text;
    qint64 characters = 0;
    for (qsizetype at = 0; at + 34 <= bytes.size(); at += 34) {
        const char *record = bytes.constData() + at;
        for (int k = 0; k < 3; ++k) // T avg, min, max
            characters += std::to_chars(text, end, double(std::bit_cast<float>(quint32(bigEndianAt(record + 4 * k, 4))))).ptr - text;
        characters += std::to_chars(text, end, std::bit_cast<double>(bigEndianAt(record + 12, 8))).ptr - text;
        const quint64 runtime = bigEndianAt(record + 20, 4);
        char *out = text;
        for (const quint64 part : {runtime / 86400, runtime / 3600 % 24, runtime / 60 % 60, runtime % 60})
            out = std::to_chars(out, end, part).ptr + 2;
        characters += out - text;
        characters += std::to_chars(text, end, bigEndianAt(record + 24, 2), 16).ptr - text + 2;
        benchmark::DoNotOptimize(text);
    }
    return characters;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The decoder and the to_chars loop in alternating runs over the 1 MiB log.
void paired(benchmark::State &state)
{
    const QByteArray &bytes = log(1);
    const DataLogLayout layout = makeDataLogLayout(channels());
    const double mib = double(bytes.size()) / (1 << 20);
    std::vector<double> ours, theirs;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto start = Clock::now();
        qint64 characters = 0;
        forEachDataLogRecord(bytes, layout, [&](qint64, DataLogRecord &&record) {
            for (const QString &v : record.values)
                characters += v.size();
            return true;
        });
        benchmark::DoNotOptimize(characters);
        ours.push_back(mib / std::chrono::duration<double>(Clock::now() - start).count());
        start = Clock::now();
        benchmark::DoNotOptimize(toCharsTexts(bytes));
        theirs.push_back(mib / std::chrono::duration<double>(Clock::now() - start).count());
    }
    const double a = medianOf(ours);
    const double b = medianOf(theirs);
    state.counters["decoder_MiBps"] = a;
    state.counters["to_chars_MiBps"] = b;
    state.counters["ratio"] = a / b;
    std::printf("data-log texts, medians of %zu alternated runs: decoder %.1f MiB/s, to_chars loop %.1f MiB/s, "
                "ratio %.3f\n",
                ours.size(), a, b, a / b);
}

} // namespace

BENCHMARK(paired)->Iterations(21)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(stream)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(background)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(keepAll)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
