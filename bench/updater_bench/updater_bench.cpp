// The five firmware updaters on a 256 KiB file against an in-process boot loader
// (a FlashDevice) that answers every operation after the Modbus RTU wire time of
// its requests at 19200 baud 8E1: 11 bits per character, a 3.5-character gap
// after each frame. Per updater:
//
//   BM_Wire/<updater>  one update; counters model_s (wire time of the updater's
//                      own request pattern plus the fixed waits it asked for),
//                      measured_s, and ratio = measured / model.
//   BM_Cpu/<updater>   the same update with no wire time and no waits:
//                      ns_per_request is the updater's software cost per request.
//
// --scale=<f> runs the wire benchmark with every wire time and wait multiplied
// by f (and reports times scaled back), so a run takes f of the real 3 minutes
// per updater.
//
//   updater_bench --benchmark_counters_tabular=true [--scale=0.25]

#include "firmware_update/firmware_updater_btldr04.h"
#include "firmware_update/firmware_updater_ethernet.h"
#include "firmware_update/firmware_updater_serial.h"
#include "firmware_update/sensor_update_service.h"
#include "qr_platform/screen_wake_lock.h"
#include "qr_utils/async.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <QCoro/QCoroTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <memory>

using namespace std::chrono;

namespace {

constexpr double charSeconds = 11.0 / 19200.0;
constexpr double gapChars = 3.5;
constexpr quint32 signature = 11111114;
constexpr quint32 version = 0x10005;
constexpr qint64 fileSize = 256 * 1024;

double g_scale = 1.0;

// RTU frame sizes of one transaction: request and response, each followed by a gap.
double transaction(int requestBytes, int responseBytes)
{
    return (requestBytes + responseBytes + 2 * gapChars) * charSeconds;
}
double writeRegisters(int count)
{
    return transaction(9 + 2 * count, 8);
}
double readRegisters(int count)
{
    return transaction(8, 5 + 2 * count);
}
// A file-protocol exchange: the request block written to the window, the answer read back.
double fileExchange(int requestBytes, int answerBytes)
{
    return writeRegisters((requestBytes + 1) / 2) + readRegisters((answerBytes + 1) / 2);
}

QCoro::Task<> preciseWait(double seconds)
{
    if (seconds <= 0)
        co_return;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration_cast<milliseconds>(duration<double>(seconds)));
    // Sub-millisecond remainders are slept off after the timer.
    const auto rest = duration<double>(seconds) - duration_cast<milliseconds>(duration<double>(seconds));
    co_await timer;
    if (rest.count() > 0)
        std::this_thread::sleep_for(rest);
}

// The boot loader: answers after the wire time of each operation (scaled), and
// adds it to the model.
class WireBootLoader : public FlashDevice {
public:
    explicit WireBootLoader(bool wire) : m_wire(wire) {}
    double modelSeconds = 0;
    qint64 requests = 0;
    int connectionPolls = 0;

    QCoro::Task<> setFactoryMode() override { co_await on(readRegisters(2) + writeRegisters(4), 2); }
    QCoro::Task<> quitFactoryMode() override { co_await on(readRegisters(2) + writeRegisters(4), 2); }
    QCoro::Task<> resetDeviceToBoot() override { co_await on(writeRegisters(4)); }
    QCoro::Task<> connectBtldrSerial(bool, int, QString) override { co_await on(0, 0); }
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureBtldr() override
    {
        co_await on(readRegisters(2));
        co_return signature;
    }
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignature() override
    {
        co_await on(readRegisters(2));
        co_return signature;
    }
    QCoro::Task<std::optional<std::uint32_t>> getSoftwareVersion() override
    {
        co_await on(readRegisters(2));
        co_return version;
    }
    // A TCP probe, no RTU frames: off the network at the first reboot poll, back at the next.
    QCoro::Task<bool> getConnectionStatus() override
    {
        co_await on(0, 0);
        co_return ++connectionPolls > 1;
    }
    QCoro::Task<> erasePages(int, int, int) override { co_await on(writeRegisters(2)); }
    QCoro::Task<> erasePrgMem(int) override { co_await on(writeRegisters(1)); }
    QCoro::Task<> setFlashPage(int) override { co_await on(writeRegisters(1)); }
    QCoro::Task<> writeFlashPageData(QList<quint16> words) override
    {
        co_await on(writeRegisters(static_cast<int>(words.size())));
    }
    QCoro::Task<> cmdFlashPage(int) override { co_await on(writeRegisters(1)); }
    QCoro::Task<> eraseExtFlash(std::uint32_t, int) override { co_await on(writeRegisters(4)); }
    QCoro::Task<> writeExtFlash(std::uint32_t, QList<quint16> words) override
    {
        co_await on(writeRegisters(2 + static_cast<int>(words.size())));
    }
    QCoro::Task<> setGatewayMode(int) override { co_await on(writeRegisters(2)); }
    QCoro::Task<int> modbusFileOpen(QString name, QString) override
    {
        co_await on(fileExchange(8 + static_cast<int>(name.size()) + 1, 4), 2);
        co_return 0x11;
    }
    QCoro::Task<int> modbusFileWrite(int, std::uint32_t, QByteArray data) override
    {
        co_await on(fileExchange(8 + static_cast<int>(data.size()), 6), 2);
        m_written += data.size() + (data.size() % 2);
        co_return static_cast<int>(data.size() + (data.size() % 2));
    }
    QCoro::Task<> modbusFileClose(int) override { co_await on(fileExchange(8, 4), 2); }
    QCoro::Task<FileStatusMap> modbusFileReadStatus(int) override
    {
        co_await on(fileExchange(8, 18), 2);
        co_return FileStatusMap{{QStringLiteral("size"), m_written}};
    }
    QCoro::Task<bool> startBluetoothUpdate(QString, QByteArray) override
    {
        co_await on(0, 1);
        co_return true;
    }

private:
    QCoro::Task<> on(double seconds, int count = 1)
    {
        requests += count;
        modelSeconds += seconds;
        if (m_wire)
            co_await preciseWait(seconds * g_scale);
    }

    bool m_wire;
    qint64 m_written = 0;
};

QString g_file;

BtldrDescription loader()
{
    BtldrDescription d;
    d.type = BtldrTypeEnum::Bootloader03;
    d.baudrate = 19200;
    d.pageSize.value = 512;
    d.startPage = 16;
    d.headerOffset.value = 1024;
    d.blockSize.value = 4096;
    return d;
}

QCoro::Task<> noWait(milliseconds)
{
    co_return;
}

struct Outcome {
    bool done = false;
    double seconds = 0;
    double waits = 0;
};

Outcome runOnce(UpdaterKind kind, WireBootLoader &device, bool wire)
{
    auto updater = makeUpdater(kind);
    auto waits = std::make_shared<double>(0);
    if (wire) {
        updater->setDelay([waits](milliseconds d) -> QCoro::Task<> {
            *waits += duration<double>(d).count();
            return delay(d);
        });
    } else {
        updater->setDelay(&noWait);
    }
    std::shared_ptr<FlashDevice> shared(&device, [](FlashDevice *) {});
    QElapsedTimer clock;
    clock.start();
    const bool done = QCoro::waitFor(updater->update(loader(), signature, shared, g_file, {}));
    return Outcome{done, static_cast<double>(clock.nsecsElapsed()) / 1e9, *waits};
}

void BM_Wire(benchmark::State &state, UpdaterKind kind)
{
    setDelayScale(g_scale);
    for (auto _ : state) {
        WireBootLoader device(true);
        const Outcome outcome = runOnce(kind, device, true);
        if (!outcome.done)
            state.SkipWithError("update failed");
        const double model = device.modelSeconds + outcome.waits;
        const double measured = outcome.seconds / g_scale;
        state.SetIterationTime(outcome.seconds);
        state.counters["model_s"] = model;
        state.counters["measured_s"] = measured;
        state.counters["ratio"] = model > 0 ? measured / model : 0;
        state.counters["requests"] = static_cast<double>(device.requests);
    }
}

void BM_Cpu(benchmark::State &state, UpdaterKind kind)
{
    setDelayScale(0);
    qint64 requests = 0;
    for (auto _ : state) {
        WireBootLoader device(false);
        const Outcome outcome = runOnce(kind, device, false);
        if (!outcome.done)
            state.SkipWithError("update failed");
        requests += device.requests;
    }
    state.counters["requests"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kAvgIterations);
    state.counters["ns_per_request"] =
        benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--scale=", 8) == 0) {
            g_scale = std::atof(argv[i] + 8);
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScreenWakeLock::setInstance(std::make_unique<FakeScreenWakeLock>());
    QTemporaryDir dir;
    g_file = dir.filePath(QStringLiteral("firmware.bin"));
    QByteArray bytes(fileSize, '\0');
    for (qint64 i = 0; i < fileSize; ++i)
        bytes[i] = static_cast<char>(i * 13);
    auto *header = reinterpret_cast<uchar *>(bytes.data()) + 1024;
    qToLittleEndian<quint32>(fileSize, header);
    qToLittleEndian<quint32>(signature, header + 8);
    qToLittleEndian<quint32>(version, header + 12);
    QFile file(g_file);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();

    const std::pair<const char *, UpdaterKind> kinds[] = {
        {"serial", UpdaterKind::serial},         {"serialL151", UpdaterKind::serialL151},
        {"ethernet", UpdaterKind::ethernet},     {"btldr04Modbus", UpdaterKind::btldr04Modbus},
        {"btldr04Bluetooth", UpdaterKind::btldr04Bluetooth},
    };
    for (const auto &[name, kind] : kinds) {
        benchmark::RegisterBenchmark((std::string("BM_Wire/") + name).c_str(), BM_Wire, kind)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark((std::string("BM_Cpu/") + name).c_str(), BM_Cpu, kind)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
