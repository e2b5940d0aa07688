// Requests per second of sequential 125-register reads over loopback TCP:
// ModbusClientTcp (on the Qt event loop, awaited as coroutines) against
// libmodbus's blocking client, both served by one libmodbus server thread
// in this process. Prints both rates and their ratio (ours / libmodbus), and
// the median ratio of rounds in which both clients alternate (BM_PairedRounds,
// the figure least disturbed by other load on the machine).
//
//   modbus_tcp_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//
// With repetitions the ratio is taken from the medians; interleaving the runs
// spreads a changing load on the machine over both clients.
//
// The client's logger is set to WARNING, as libmodbus runs without debug output.

#include "modbus_client/modbus_client_tcp.h"
#include "modbus_client/modbus_element.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>
#include <modbus/modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int registers = 125;
constexpr int batch = 200; // requests per benchmark iteration

// A libmodbus server on 127.0.0.1 that serves one connection after another.
class Server {
public:
    Server()
    {
        m_ctx = modbus_new_tcp("127.0.0.1", 0);
        m_mapping = modbus_mapping_new(0, 0, 1000, 0);
        for (int i = 0; i < 1000; ++i)
            m_mapping->tab_registers[i] = static_cast<uint16_t>(i * 3);
        m_listen = modbus_tcp_listen(m_ctx, 1);
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }

    ~Server()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
        modbus_mapping_free(m_mapping);
        modbus_free(m_ctx);
    }

    int port() const { return m_port; }

private:
    void run()
    {
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        while (!m_stop) {
            int socket = m_listen;
            if (modbus_tcp_accept(m_ctx, &socket) < 0)
                break;
            for (;;) {
                const int rc = modbus_receive(m_ctx, query);
                if (rc > 0)
                    modbus_reply(m_ctx, query, rc, m_mapping);
                else if (rc < 0)
                    break;
            }
            ::close(modbus_get_socket(m_ctx));
        }
    }

    modbus_t *m_ctx = nullptr;
    modbus_mapping_t *m_mapping = nullptr;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

Server *server = nullptr;

// The paired rounds of every repetition, for the figures printed at the end.
struct PairedRounds {
    std::vector<double> ours, theirs, ratios;
};
PairedRounds allRounds;

QCoro::Task<int> readBatch(std::shared_ptr<ModbusClientTcp> client, int count)
{
    const ModbusBytesElement block(QStringLiteral("block"), {}, ModbusElementType::holdingRegister, 0, registers * 2);
    int ok = 0;
    for (int i = 0; i < count; ++i) {
        ModbusRequest request = block.getReadRequest(1);
        const auto code = co_await client->send(request);
        if (code == ModbusResponseCode::requestSucceed && request.bytesValue()->size() == 250)
            ++ok;
        else
            std::fprintf(stderr, "read failed: %s\n", qPrintable(modbusResponseCodeName(code)));
    }
    co_return ok;
}

void BM_KelvioClient(benchmark::State &state)
{
    auto client = ModbusClientTcp::create(QStringLiteral("127.0.0.1"), static_cast<quint16>(server->port()));
    if (!QCoro::waitFor(client->connect())) {
        state.SkipWithError("connect failed");
        return;
    }
    for (auto _ : state) {
        if (QCoro::waitFor(readBatch(client, batch)) != batch) {
            state.SkipWithError("a read failed");
            break;
        }
    }
    QCoro::waitFor(client->disconnect());
    state.SetItemsProcessed(state.iterations() * batch);
}

void BM_Libmodbus(benchmark::State &state)
{
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", server->port());
    if (modbus_connect(ctx) != 0) {
        state.SkipWithError("connect failed");
        modbus_free(ctx);
        return;
    }
    uint16_t values[registers];
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            if (modbus_read_registers(ctx, 0, registers, values) != registers) {
                state.SkipWithError("a read failed");
                break;
            }
        }
    }
    modbus_close(ctx);
    modbus_free(ctx);
    state.SetItemsProcessed(state.iterations() * batch);
}

BENCHMARK(BM_KelvioClient)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Libmodbus)->UseRealTime()->MinTime(2.0);

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Both clients in alternating rounds of `batch` requests, so that both see the
// same moments of a shared machine; the ratio is the median of the rounds' ratios.
void BM_PairedRounds(benchmark::State &state)
{
    auto client = ModbusClientTcp::create(QStringLiteral("127.0.0.1"), static_cast<quint16>(server->port()));
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", server->port());
    // The server takes one connection at a time: libmodbus connects per round.
    std::vector<double> ours, theirs, ratios;
    uint16_t values[registers];
    for (auto _ : state) {
        if (!QCoro::waitFor(client->connect())) {
            state.SkipWithError("connect failed");
            break;
        }
        auto start = std::chrono::steady_clock::now();
        const bool okOurs = QCoro::waitFor(readBatch(client, batch)) == batch;
        const double oursRate = batch / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        QCoro::waitFor(client->disconnect());
        if (!okOurs || modbus_connect(ctx) != 0) {
            state.SkipWithError("a read failed");
            break;
        }
        start = std::chrono::steady_clock::now();
        bool okTheirs = true;
        for (int i = 0; i < batch && okTheirs; ++i)
            okTheirs = modbus_read_registers(ctx, 0, registers, values) == registers;
        const double theirsRate = batch / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        modbus_close(ctx);
        if (!okTheirs) {
            state.SkipWithError("a read failed");
            break;
        }
        ours.push_back(oursRate);
        theirs.push_back(theirsRate);
        ratios.push_back(oursRate / theirsRate);
    }
    modbus_free(ctx);
    state.counters["kelvio_rps"] = medianOf(ours);
    state.counters["libmodbus_rps"] = medianOf(theirs);
    state.counters["ratio"] = medianOf(ratios);
    allRounds.ours.insert(allRounds.ours.end(), ours.begin(), ours.end());
    allRounds.theirs.insert(allRounds.theirs.end(), theirs.begin(), theirs.end());
    allRounds.ratios.insert(allRounds.ratios.end(), ratios.begin(), ratios.end());
}

BENCHMARK(BM_PairedRounds)->Iterations(200)->UseRealTime();

// Keeps the requests per second of each benchmark: the median of the
// repetitions when there are some, else the single run's figure.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const auto &run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration;
            if (!median && !single)
                continue;
            const auto it = run.counters.find("items_per_second");
            if (it == run.counters.end())
                continue;
            auto &slot = rates[run.run_name.function_name];
            if (median || !slot.fromMedian)
                slot = {it->second.value, median};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    struct Rate {
        double value = 0;
        bool fromMedian = false;
    };
    std::map<std::string, Rate> rates;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ModbusClient::logger().setLevel(LogLevel::Warning);
    Server s;
    server = &s;
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.rates["BM_KelvioClient"].value;
    const double theirs = reporter.rates["BM_Libmodbus"].value;
    if (ours > 0 && theirs > 0)
        std::printf("\nrequests/s: kelvio %.0f, libmodbus %.0f, ratio %.3f\n", ours, theirs, ours / theirs);
    if (!allRounds.ratios.empty())
        std::printf("paired rounds, medians of all %zu rounds of every repetition: kelvio %.0f/s, libmodbus %.0f/s, "
                    "ratio %.3f\n",
                    allRounds.ratios.size(), medianOf(allRounds.ours), medianOf(allRounds.theirs),
                    medianOf(allRounds.ratios));
    benchmark::Shutdown();
    return 0;
}
