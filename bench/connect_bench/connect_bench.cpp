// Connect-to-Actuals time of the connect procedure: from the start of
// connectWithLoading to the sensorConnected signal, then the link is closed.
//
//   connect_bench                 all four cases
//   BM_Connect/<link>/<waits>     link 0 simulator, 1 Modbus TCP (pymodbus fake sensor);
//                                 waits 0 zero (delay scale 0), 1 as specified (scale 1)
//
// With the waits as specified a run holds 1 s before connecting and one 200 ms
// stability poll, so about 1.2 s is the floor; with zero waits the figure is the
// software's own cost (definition loads, selection, switch, register reads).

#include "models/set/settings_model.h"
#include "pages/connect/connect_ui.h"
#include "pages/connect/connection_procedure.h"

#include "qr_com_service/communication_service.h"
#include "qr_sensor/com_service_manager.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_utils/async.h"
#include "sensor_config/config_manager.h"

#include "test_support/fake_sensor_peer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

namespace {

// A ConnectUi that reports itself as always shown and ignores the loading indicator, so the
// procedure runs without widgets. It keeps the last alert's title and text for the skip message
// when a connect fails.
class QuietUi : public ConnectUi {
public:
    bool isShown() const override { return true; }
    void showLoading(const QString &) override {}
    void hideLoading() override {}
    // Completes at once, so an alert never holds up the timed connect.
    QCoro::Task<> showAlert(QString title, QString text) override
    {
        lastAlert = title + QStringLiteral(": ") + text;
        co_return;
    }
    QString lastAlert;
};

QTemporaryDir *g_base = nullptr;
// Started by the first TCP case and kept for every later one; released in main.
std::shared_ptr<FakeSensorPeer> g_peer;

void BM_Connect(benchmark::State &state)
{
    const bool tcp = state.range(0) == 1;
    const bool realWaits = state.range(1) == 1;
    // The second argument picks the delay scale: 0 for zero waits or 1 for the waits as specified.
    setDelayScale(realWaits ? 1.0 : 0.0);

    SettingsModel settings;
    QrSensor sensor;
    CommunicationService service;
    QuietUi ui;
    ConnectionProcedure procedure(settings, service, sensor, ui, ConfigManager::instance(), ComServiceManager::instance());
    procedure.setDefinitionBase(g_base->path());
    if (tcp) {
        if (!g_peer) {
            g_peer = std::make_shared<FakeSensorPeer>(FakeSensorPeer::Options{.rtu = false});
            if (!g_peer->start()) {
                state.SkipWithError(qPrintable(QStringLiteral("fake sensor: ") + g_peer->error()));
                return;
            }
            // The peer answers as the RQ310_330_v2 profile for all TCP runs.
            g_peer->command(QStringLiteral("profile RQ310_330_v2"));
        }
        settings.setProtocol(InterfaceProtoEnum::modbusTcp);
        settings.setIpAddress(QStringLiteral("127.0.0.1"));
        settings.setPort(QString::number(g_peer->tcpPort()));
    } else {
        settings.setProtocol(InterfaceProtoEnum::sim);
    }

    QElapsedTimer clock;
    qint64 reached = 0;
    // reached holds the nanoseconds since clock.start() at the moment sensorConnected fires. It
    // stays 0 when the signal never comes, which the check below treats as a failed connect.
    QObject::connect(&procedure, &ConnectionProcedure::sensorConnected, [&] { reached = clock.nsecsElapsed(); });
    for (auto _ : state) {
        reached = 0;
        clock.start();
        const ConnectOutcome outcome = QCoro::waitFor(procedure.connectWithLoading(ConnectRequest{}));
        if (!outcome.isConnected() || reached == 0) {
            state.SkipWithError(qPrintable(QStringLiteral("not connected: ") + ui.lastAlert));
            break;
        }
        // Manual time: only the span up to sensorConnected counts, not the rest of
        // connectWithLoading.
        state.SetIterationTime(double(reached) / 1e9);
        state.PauseTiming();
        // Disconnecting outside the timed span lets every iteration start from a closed link.
        QCoro::waitFor(service.disconnect());
        state.ResumeTiming();
    }
    setDelayScale(1.0);
}

} // namespace

// The zero-wait cases run for at least 2 s of measured time. The real-wait cases are fixed at 3
// iterations, since each takes at least about 1.2 s.
BENCHMARK(BM_Connect)
    ->ArgsProduct({{0, 1}, {0}})
    ->ArgNames({"tcp", "realWaits"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_Connect)
    ->ArgsProduct({{0, 1}, {1}})
    ->ArgNames({"tcp", "realWaits"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KELVIO_SOURCE_DIR"))
        qputenv("KELVIO_SOURCE_DIR", KELVIO_SOURCE_DIR_DEFAULT);
    if (qEnvironmentVariableIsEmpty("KELVIO_PEER_PYTHON"))
        qputenv("KELVIO_PEER_PYTHON", KELVIO_PEER_PYTHON_DEFAULT);
    QApplication app(argc, argv);
    QTemporaryDir settingsDir;
    // User-scope settings go to a temporary directory, so runs neither read nor change the user's
    // own preferences.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QTemporaryDir base;
    // The temporary directory is the branding base here and the definition base of every
    // procedure.
    g_base = &base;
    QCoro::waitFor(ConfigManager::instance().loadBranding(base.path()));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The peer is released while the QApplication still exists.
    g_peer.reset();
    return 0;
}
