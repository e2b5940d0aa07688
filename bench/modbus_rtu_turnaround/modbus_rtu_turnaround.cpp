// Turnaround of ModbusClientRtu on a pseudo-terminal pair: a device thread on
// the master side answers each read at once and measures the time from the
// end of its answer to the first byte of the next request. The client runs
// sequential 10-register reads through PtySerialPort, which, like the
// product's serial port, does its blocking I/O on worker threads.
//
// Counters (microseconds): median, p10, p90 of the turnaround; "gap" is the
// 3.5-character silence the client keeps between frames at that baud rate
// (1750 us above 19200 bit/s), "median_over_gap" what the client adds beyond
// that required silence.
//
//   modbus_rtu_turnaround --benchmark_counters_tabular=true

#include "modbus_client/modbus_client_rtu.h"
#include "modbus_client/modbus_element.h"
#include "modbus_client/modbus_pdu.h"
#include "modbus_client/testing/pty_serial_port.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

void BM_RtuTurnaround(benchmark::State &state)
{
    const auto baud = static_cast<SerialBaudRate>(state.range(0));
    PtyPair pty;
    if (!pty.isValid()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    Device device(pty);
    auto client = ModbusClientRtu::create(std::make_shared<PtySerialPort>(pty.slavePath(), baud));
    if (!QCoro::waitFor(client->connect())) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    for (auto _ : state) {
        if (!QCoro::waitFor(readOnce(client))) {
            state.SkipWithError("a read failed");
            break;
        }
    }
    QCoro::waitFor(client->disconnect());
    const std::vector<double> turnarounds = device.takeTurnarounds();
    const double gap = static_cast<double>(client->interFrameDelay().count());
    state.counters["median_us"] = percentile(turnarounds, 0.5);
    state.counters["p10_us"] = percentile(turnarounds, 0.1);
    state.counters["p90_us"] = percentile(turnarounds, 0.9);
    state.counters["gap_us"] = gap;
    state.counters["median_over_gap_us"] = percentile(turnarounds, 0.5) - gap;
    state.counters["samples"] = static_cast<double>(turnarounds.size());
}

BENCHMARK(BM_RtuTurnaround)->Arg(19200)->Arg(115200)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);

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
