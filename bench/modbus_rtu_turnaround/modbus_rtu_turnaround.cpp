// Turnaround of ModbusClientRtu on a pseudo-terminal pair, paired with libmodbus's
// RTU client: a device thread on the master side answers each read at once and
// measures the time from the end of its answer to the first byte of the next
// request. Both clients run sequential 10-register reads at 8E1 over the same
// pair, in alternating rounds (each opens the line for its round), so both see
// the same moments of a shared machine. Ours goes through PtySerialPort, which,
// like the product's serial port, does its I/O on the line's own thread.
//
// Counters (microseconds, medians over all rounds): "kelvio" and "libmodbus" the
// whole turnarounds; "gap" the 3.5-character silence our client keeps between
// frames (1750 us above 19200 bit/s; libmodbus keeps none); "kelvio_over_gap" what
// our client adds beyond that required silence; "ratio" that over libmodbus's
// whole turnaround.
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
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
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

// The same round with libmodbus's RTU client.
bool libmodbusRound(const PtyPair &pty, int baud)
{
    modbus_t *ctx = modbus_new_rtu(pty.slavePath().toLocal8Bit().constData(), baud, 'E', 8, 1);
    if (!ctx)
        return false;
    modbus_set_slave(ctx, 1);
    bool ok = modbus_connect(ctx) == 0;
    uint16_t values[10];
    for (int i = 0; i < roundSize && ok; ++i)
        ok = modbus_read_registers(ctx, 0, 10, values) == 10;
    modbus_close(ctx);
    modbus_free(ctx);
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
    std::vector<double> ours, theirs;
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
    }
    const auto probe = std::make_shared<PtySerialPort>(pty.slavePath(), baud);
    const double gap = static_cast<double>(ModbusClientRtu::create(probe)->interFrameDelay().count());
    const double kelvio = percentile(ours, 0.5);
    const double libmodbus = percentile(theirs, 0.5);
    state.counters["kelvio_us"] = kelvio;
    state.counters["kelvio_p90_us"] = percentile(ours, 0.9);
    state.counters["gap_us"] = gap;
    state.counters["kelvio_over_gap_us"] = kelvio - gap;
    state.counters["libmodbus_us"] = libmodbus;
    state.counters["libmodbus_p90_us"] = percentile(theirs, 0.9);
    state.counters["ratio"] = libmodbus > 0 ? (kelvio - gap) / libmodbus : 0;
    state.counters["samples"] = static_cast<double>(ours.size() + theirs.size());
    std::printf("%d bit/s 8E1, medians of %zu + %zu turnarounds in alternated rounds: kelvio %.0f us (gap %.0f us, "
                "%.0f us beyond it), libmodbus %.0f us, ratio %.2f\n",
                static_cast<int>(baud), ours.size(), theirs.size(), kelvio, gap, kelvio - gap, libmodbus,
                libmodbus > 0 ? (kelvio - gap) / libmodbus : 0.0);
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
