// A 64 KiB file through the file protocol of CommonModbus, against the pymodbus
// fake sensor (tests/peers/fake_sensor.py) over Modbus TCP on loopback.
//
// BM_FileProtocol/write: open for writing, 283 writes of up to 232 bytes, close.
// BM_FileProtocol/read:  open for reading, status, reads of 232 bytes, close;
//                        the data is compared with what was written.
// Counters: bytes_per_second (of file data), chunks per file, and
// requests_per_chunk: the Modbus requests the peer answered per chunk (the
// open, status and close transactions not counted).
//
//   file_protocol_bench --benchmark_counters_tabular=true

#include "common_modbus/common_modbus.h"
#include "common_modbus/modbus_file_protocol.h"
#include "connection/connection_params.h"
#include "qr_utils/async.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int fileSize = 64 * 1024;
// Ceiling division, so a shorter last chunk still counts. With the 232-byte chunks named above,
// 65,536 bytes are 282 full chunks plus one of 112 bytes, 283 in all.
constexpr int chunkCount = (fileSize + modbus_file::maxChunk - 1) / modbus_file::maxChunk;
// Write and read use the same name, so the read benchmark reads back the file that the write step
// left.
const QString fileName = QStringLiteral("bench.bin");

struct Setup {
    QProcess peer;
    std::shared_ptr<CommonModbus> modbus;
    QByteArray data;
};

// Set in main only after the peer runs and the Modbus link is up.
Setup *g_setup = nullptr;

// One control command of the peer and its answer line.
QString peerCommand(QProcess &peer, const QString &line)
{
    // Sends one line on the peer's standard input, then waits up to 5 s per wait for a whole
    // answer line; a timeout gives an empty string.
    peer.write(line.toUtf8() + '\n');
    peer.waitForBytesWritten(5000);
    while (!peer.canReadLine()) {
        if (!peer.waitForReadyRead(5000))
            return {};
    }
    return QString::fromUtf8(peer.readLine()).trimmed();
}

qint64 peerRequests(QProcess &peer)
{
    const auto match = QRegularExpression(QStringLiteral("requests=(\\d+)")).match(peerCommand(peer, "stats"));
    // Returns -1 when the answer has no requests=<n>, for example an empty answer after a timeout.
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

bool startPeer(Setup &s, quint16 &tcpPort)
{
    QString python = qEnvironmentVariable("KELVIO_PEER_PYTHON", QStringLiteral(KELVIO_PEER_PYTHON));
    // The order is the KELVIO_PEER_PYTHON variable, then the built-in default, then
    // /usr/bin/python3 when both are empty.
    if (python.isEmpty())
        python = QStringLiteral("/usr/bin/python3");
    // The peer's stderr is dropped, so only its stdout lines are read here.
    s.peer.setStandardErrorFile(QProcess::nullDevice());
    s.peer.start(python, {QStringLiteral(KELVIO_SOURCE_DIR "/tests/peers/fake_sensor.py")});
    if (!s.peer.waitForStarted(15000))
        return false;
    // One 15 s budget covers the whole wait for the first line, however many reads it takes.
    QDeadlineTimer deadline(15000);
    while (!s.peer.canReadLine()) {
        if (deadline.hasExpired() || !s.peer.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    const auto match =
        QRegularExpression(QStringLiteral("^READY tcp=(\\d+)")).match(QString::fromUtf8(s.peer.readLine()));
    // When the line does not start with READY tcp=<n>, the capture is empty, the port becomes 0
    // and false is returned.
    tcpPort = static_cast<quint16>(match.captured(1).toUInt());
    return match.hasMatch();
}

// Both transfers catch their errors: QCoro's waitFor would never return for
// a task that raises.
QCoro::Task<bool> writeFile(std::shared_ptr<CommonModbus> modbus, QByteArray data)
{
    try {
        const int handle = co_await modbus->modbusFileOpen(fileName, QStringLiteral("write"));
        // Offsets run 0, maxChunk, 2×maxChunk and so on; mid() trims the last chunk to what is
        // left.
        for (int offset = 0; offset < data.size(); offset += modbus_file::maxChunk)
            co_await modbus->modbusFileWrite(handle, static_cast<std::uint32_t>(offset),
                                             data.mid(offset, modbus_file::maxChunk));
        co_await modbus->modbusFileClose(handle);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "file_protocol_bench: write failed: %s\n", e.what());
        co_return false;
    }
    co_return true;
}

QCoro::Task<QByteArray> readFile(std::shared_ptr<CommonModbus> modbus)
{
    QByteArray data;
    try {
        const int handle = co_await modbus->modbusFileOpen(fileName, QStringLiteral("read"));
        const FileStatusMap status = co_await modbus->modbusFileReadStatus(handle);
        // Reads at the current length until that length reaches the size the status reports.
        while (data.size() < status.value(QStringLiteral("size")))
            data += co_await modbus->modbusFileRead(handle, static_cast<std::uint32_t>(data.size()),
                                                    modbus_file::maxChunk);
        co_await modbus->modbusFileClose(handle);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "file_protocol_bench: read failed: %s\n", e.what());
        // An empty result on failure makes the comparison in BM_FileRead fail for the 64 KiB data.
        co_return QByteArray();
    }
    co_return data;
}

void report(benchmark::State &state, qint64 requests, int otherTransactions)
{
    state.SetBytesProcessed(state.iterations() * fileSize);
    state.counters["chunks"] = chunkCount;
    // Each open, status or close transaction is subtracted as two requests, and the rest is shared
    // over all chunks. For example, 10 write iterations with 2 such transactions each and 6,000
    // requests give (6,000 − 40) / (10 × 283) ≈ 2.11.
    state.counters["requests_per_chunk"] =
        static_cast<double>(requests - state.iterations() * otherTransactions * 2) / (state.iterations() * chunkCount);
}

void BM_FileWrite(benchmark::State &state)
{
    Setup &s = *g_setup;
    // The count is taken before the loop and after it, so the request total spans all iterations.
    const qint64 before = peerRequests(s.peer);
    for (auto _ : state) {
        if (!QCoro::waitFor(writeFile(s.modbus, s.data))) {
            state.SkipWithError("the file could not be written");
            return;
        }
    }
    report(state, peerRequests(s.peer) - before, 2); // open, close
}

void BM_FileRead(benchmark::State &state)
{
    Setup &s = *g_setup;
    // The file is written once before the baseline count, so this write's requests stay out of the
    // read figures.
    if (!QCoro::waitFor(writeFile(s.modbus, s.data))) {
        state.SkipWithError("the file could not be written");
        return;
    }
    const qint64 before = peerRequests(s.peer);
    for (auto _ : state) {
        const QByteArray back = QCoro::waitFor(readFile(s.modbus));
        if (back != s.data) {
            state.SkipWithError("the file read back differs from the one written");
            return;
        }
    }
    report(state, peerRequests(s.peer) - before, 3); // open, status, close
}

} // namespace

BENCHMARK(BM_FileWrite)->Name("BM_FileProtocol/write")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileRead)->Name("BM_FileProtocol/read")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Setup setup;
    quint16 port = 0;
    if (!startPeer(setup, port)) {
        std::fprintf(stderr, "file_protocol_bench: the fake sensor did not start\n");
        return 1;
    }
    setup.data.resize(fileSize);
    QRandomGenerator random(64);
    // Seed 64 gives the same 64 KiB of random bytes on every run.
    for (char &byte : setup.data)
        byte = static_cast<char>(random.bounded(256));

    // No wait after connecting: the peer is ready at once.
    setDelayScale(0.0);
    setup.modbus = std::make_shared<CommonModbus>(
        QString(), std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), port), false);
    QCoro::waitFor(setup.modbus->init());
    // The connect is awaited with the delay scale at 0; the scale goes back to 1 once the link is
    // up.
    if (!QCoro::waitFor(setup.modbus->connect(true))) {
        std::fprintf(stderr, "file_protocol_bench: cannot connect to the fake sensor\n");
        return 1;
    }
    setDelayScale(1.0);
    g_setup = &setup;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // g_setup is cleared first. The link is then closed before the peer, whose standard input is
    // closed and which gets 3 s to finish before it is killed.
    g_setup = nullptr;
    QCoro::waitFor(setup.modbus->disconnect());
    setup.modbus.reset();
    setup.peer.closeWriteChannel();
    if (!setup.peer.waitForFinished(3000))
        setup.peer.kill();
    return 0;
}
