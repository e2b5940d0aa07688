// Turnaround of ModbusClientRtu on a pseudo-terminal pair, paired with libmodbus's
// RTU client (as it is, and keeping the frame gap as we do): a device thread on the
// master side answers each read at once and measures the time from the end of its
// answer to the first byte of the next request. The clients run sequential
// 10-register reads at 8E1 over the same pair, in alternating rounds (each opens the
// line for its round), so all see the same moments of a shared machine. Ours goes through PtySerialPort, which,
// like the product's serial port, does its I/O on the line's own thread.
//
// Counters (microseconds, medians over all rounds): "kelvio" and "libmodbus" the
// whole turnarounds; "gap" the 3.5-character silence our client keeps between
// frames (1750 us above 19200 bit/s; libmodbus keeps none); "kelvio_over_gap" what
// our client adds beyond that required silence; "ratio" that over libmodbus's
// whole turnaround.
//
// A third client in the same alternation is libmodbus's keeping the frame gap before
// each request, as the line asks of us: from the return of the previous read it
// sleeps until shortly before the gap ends and spins the rest (as our line's thread
// does), then sends. "libmodbus_gapped_over_gap" is its turnaround beyond the gap;
// less libmodbus's own turnaround, that is "gap_cost": what the gap costs on the
// device's side (its thread and the pseudo-terminal's delivery wake up from a whole
// gap of idling, while libmodbus alone sends before they fell asleep).
// "gapped_ratio" is ours beyond the gap over libmodbus's beyond the gap: the part of
// "ratio" that is our client's own, with the gap's cost taken out.
//
//   modbus_rtu_turnaround --benchmark_counters_tabular=true

#include "modbus_client/modbus_client_rtu.h"
#include "modbus_client/modbus_element.h"
#include "modbus_client/modbus_pdu.h"
#include "modbus_client/testing/pty_serial_port.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>
#include <modbus/modbus.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

using namespace std::chrono;

namespace {

// Answers FC 3 requests on the master side of the pair and records turnarounds.
class Device {
public:
    explicit Device(const PtyPair &pty) : m_fd(pty.masterFd())
    {
        m_thread = std::thread([this] { run(); });
    }
    ~Device()
    {
        m_stop = true;
        m_thread.join();
    }

    std::vector<double> takeTurnarounds()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_turnarounds, {});
    }

private:
    void run()
    {
        QByteArray buffer;
        steady_clock::time_point answerEnd{};
        bool answered = false;
        char chunk[256];
        while (!m_stop) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (poll(&pfd, 1, 20) <= 0)
                continue;
            const auto arrival = steady_clock::now();
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n <= 0)
                continue;
            if (buffer.isEmpty() && answered) {
                std::lock_guard lock(m_mutex);
                m_turnarounds.push_back(duration<double, std::micro>(arrival - answerEnd).count());
                answered = false;
            }
            buffer.append(chunk, n);
            while (buffer.size() >= 8) {
                const QByteArray frame = buffer.left(8);
                buffer.remove(0, 8);
                const quint8 unit = static_cast<quint8>(frame[0]);
                const int count = (static_cast<quint8>(frame[4]) << 8) | static_cast<quint8>(frame[5]);
                QByteArray pdu(1, 3);
                pdu.append(static_cast<char>(count * 2));
                pdu.append(QByteArray(count * 2, '\x11'));
                const QByteArray answer = ModbusPdu::rtuFrame(unit, pdu);
                qsizetype done = 0;
                while (done < answer.size()) {
                    const ssize_t w = ::write(m_fd, answer.constData() + done, answer.size() - done);
                    if (w > 0)
                        done += w;
                }
                answerEnd = steady_clock::now();
                answered = true;
            }
        }
    }

    int m_fd;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<double> m_turnarounds;
    std::thread m_thread;
};

QCoro::Task<bool> readOnce(std::shared_ptr<ModbusClientRtu> client)
{
    const ModbusBytesElement block(QStringLiteral("block"), {}, ModbusElementType::holdingRegister, 0, 20);
    co_return co_await client->send(block.getReadRequest(1)) == ModbusResponseCode::requestSucceed;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[at];
}

constexpr int roundSize = 100; // requests per client and round

// One round of our client: the line opened, roundSize reads, closed again.
bool kelvioRound(const PtyPair &pty, SerialBaudRate baud)
{
    auto client = ModbusClientRtu::create(std::make_shared<PtySerialPort>(pty.slavePath(), baud));
    if (!QCoro::waitFor(client->connect()))
        return false;
    bool ok = true;
    for (int i = 0; i < roundSize && ok; ++i)
        ok = QCoro::waitFor(readOnce(client));
    QCoro::waitFor(client->disconnect());
    return ok;
}

// Waits until `end` the way our line's thread keeps the gap: asleep (with a timer
// slack of 1 us) until shortly before it, awake for the rest.
void waitOutGap(steady_clock::time_point end)
{
    constexpr microseconds spun(300);
    const auto wakeAt = duration_cast<nanoseconds>((end - spun).time_since_epoch()).count();
    if (wakeAt > duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count()) {
        // steady_clock is CLOCK_MONOTONIC on Linux.
        const timespec ts{static_cast<time_t>(wakeAt / 1'000'000'000), static_cast<long>(wakeAt % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
    while (steady_clock::now() < end) {
    }
}

// The same round with libmodbus's RTU client; with a gap, each request waits that
// long after the previous read returned.
bool libmodbusRound(const PtyPair &pty, int baud, microseconds gap = microseconds(0))
{
    modbus_t *ctx = modbus_new_rtu(pty.slavePath().toLocal8Bit().constData(), baud, 'E', 8, 1);
    if (!ctx)
        return false;
    const int slack = prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    if (gap.count() > 0)
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    modbus_set_slave(ctx, 1);
    bool ok = modbus_connect(ctx) == 0;
    uint16_t values[10];
    steady_clock::time_point lastRead = steady_clock::now();
    for (int i = 0; i < roundSize && ok; ++i) {
        if (gap.count() > 0)
            waitOutGap(lastRead + gap);
        ok = modbus_read_registers(ctx, 0, 10, values) == 10;
        lastRead = steady_clock::now();
    }
    modbus_close(ctx);
    modbus_free(ctx);
    if (gap.count() > 0 && slack > 0)
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0UL, 0UL, 0UL);
    return ok;
}

// The turnarounds of one round; the first is dropped: it spans the change of clients.
void keepRound(Device &device, std::vector<double> &into)
{
    std::vector<double> round = device.takeTurnarounds();
    if (!round.empty())
        into.insert(into.end(), round.begin() + 1, round.end());
}

void BM_PairedTurnaround(benchmark::State &state)
{
    const auto baud = static_cast<SerialBaudRate>(state.range(0));
    PtyPair pty;
    if (!pty.isValid()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    Device device(pty);
    const auto probe = std::make_shared<PtySerialPort>(pty.slavePath(), baud);
    const microseconds gapTime = ModbusClientRtu::create(probe)->interFrameDelay();
    std::vector<double> ours, theirs, theirsGapped;
    for (auto _ : state) {
        if (!kelvioRound(pty, baud)) {
            state.SkipWithError("a read of our client failed");
            break;
        }
        keepRound(device, ours);
        if (!libmodbusRound(pty, static_cast<int>(baud))) {
            state.SkipWithError("a read of libmodbus failed");
            break;
        }
        keepRound(device, theirs);
        if (!libmodbusRound(pty, static_cast<int>(baud), gapTime)) {
            state.SkipWithError("a read of libmodbus with the gap failed");
            break;
        }
        keepRound(device, theirsGapped);
    }
    const double gap = static_cast<double>(gapTime.count());
    const double kelvio = percentile(ours, 0.5);
    const double libmodbus = percentile(theirs, 0.5);
    const double gapped = percentile(theirsGapped, 0.5);
    const double gappedRatio = gapped - gap > 0 ? (kelvio - gap) / (gapped - gap) : 0;
    state.counters["kelvio_us"] = kelvio;
    state.counters["kelvio_p90_us"] = percentile(ours, 0.9);
    state.counters["gap_us"] = gap;
    state.counters["kelvio_over_gap_us"] = kelvio - gap;
    state.counters["libmodbus_us"] = libmodbus;
    state.counters["libmodbus_p90_us"] = percentile(theirs, 0.9);
    state.counters["ratio"] = libmodbus > 0 ? (kelvio - gap) / libmodbus : 0;
    state.counters["libmodbus_gapped_over_gap_us"] = gapped - gap;
    state.counters["libmodbus_gapped_p90_us"] = percentile(theirsGapped, 0.9);
    state.counters["gap_cost_us"] = gapped - gap - libmodbus;
    state.counters["gapped_ratio"] = gappedRatio;
    state.counters["samples"] = static_cast<double>(ours.size() + theirs.size() + theirsGapped.size());
    std::printf("%d bit/s 8E1, medians of %zu + %zu + %zu turnarounds in alternated rounds: kelvio %.0f us (gap %.0f us, "
                "%.0f us beyond it), libmodbus %.0f us, ratio %.2f; libmodbus keeping the gap %.0f us (%.0f us beyond "
                "it, %.0f us of them the gap's cost on the device's side), ratio to that %.2f\n",
                static_cast<int>(baud), ours.size(), theirs.size(), theirsGapped.size(), kelvio, gap, kelvio - gap,
                libmodbus, libmodbus > 0 ? (kelvio - gap) / libmodbus : 0.0, gapped, gapped - gap,
                gapped - gap - libmodbus, gappedRatio);
}

BENCHMARK(BM_PairedTurnaround)->Arg(19200)->Arg(115200)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ModbusClient::logger().setLevel(LogLevel::Warning);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
