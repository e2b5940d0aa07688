// The Settings tab of the largest shipped definition (RQ310/330, signature 11111114) as
// the program shows it: the main window at 1100 x 720 (offscreen, the drawer docked, the
// theme applied), the configuration page chosen from the drawer (its Settings tab in the
// page's scroll area) and its app-bar button "Expand All" pressed, until every parameter
// group has its tiles and they are painted. Between runs the window goes to the About page
// (the configuration page closes, its sections collapse).
//
// BM_ExpandAll/link:0  the simulator. Counters: "max_gap_ms" and "p99_gap_ms", the
//                      longest and the 99th-percentile hold-ups of the UI thread's event
//                      loop (LoopGapProbe; aim: max under 50 ms).
// BM_ExpandAll/link:1  the pymodbus fake sensor over Modbus RTU (its pseudo-terminal) at
//                      19200 baud, 8E1. "wire_ms" is the time the requests the sensor
//                      logged take on a real 19200 baud line (11 bits a character, request
//                      and answer, 3.5 characters of silence before each frame);
//                      "elapsed_ms" the time taken here (opening the page until it is
//                      painted, and "Expand All" until every group is loaded), where the
//                      pseudo-terminal carries the bytes without the baud rate's pacing;
//                      "over_wire" =
//                      elapsed / wire: what the program and the peer add on top of the wire
//                      time, as a share of it (aim: within 0.10). The feature sections'
//                      polls (gas, zero point, average values) are among the requests.
//
//   QT_QPA_PLATFORM=offscreen settings_tab_bench --benchmark_counters_tabular=true

#include "loop_gap_probe.h"
#include "param_test_support.h"

#include "app_menu/home_view_model.h"
#include "home_page.h"
#include "pages/config_params/config_groups_view.h"
#include "pages/configuration/configuration_page.h"
#include "pages/configuration/dynamic_settings_page.h"
#include "shared/make_scope.h"

#include "common_modbus/common_modbus.h"
#include "connection/connection_params.h"
#include "modbus_client/testing/pty_serial_port.h"
#include "qr_com_service/communication_service.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_theme_package/theme_notifier.h"
#include "qr_utils/async.h"
#include "sensor_config/config_manager.h"
#include "test_support/fake_sensor_peer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

QTemporaryDir *g_dir = nullptr;
std::shared_ptr<FakeSensorPeer> g_peer;

const QString kRegisterMap = QStringLiteral("assets/data/interfacedef/RQ3xx_modbus.json");
constexpr double kBaud = 19200;
constexpr double kBitsPerChar = 11; // start, 8 data, parity, stop

// The bytes of one RTU request and its answer.
int frameBytes(int fc, int count)
{
    switch (fc) {
    case 3:
    case 4:
        return 8 + 5 + 2 * count;
    case 6:
        return 8 + 8;
    case 16:
        return 9 + 2 * count + 8;
    default:
        return 8 + 8;
    }
}

// The wire time of the requests the peer logged since it was last cleared, in ms.
double wireMs(FakeSensorPeer &peer, int *requests)
{
    const QJsonArray list = QJsonDocument::fromJson(peer.value(QStringLiteral("requests")).toUtf8()).array();
    double chars = 0;
    for (const auto &entry : list) {
        const QJsonObject o = entry.toObject();
        chars += frameBytes(o.value(QStringLiteral("fc")).toInt(), o.value(QStringLiteral("count")).toInt(1));
        chars += 2 * 3.5; // the silence before the request and before the answer
    }
    *requests = int(list.size());
    return chars * kBitsPerChar / kBaud * 1000.0;
}

bool connectLink(CommunicationService &comserv, bool rtu)
{
    ConnectionParamsPtr params;
    ProtocolType protocol = ProtocolType::Sim;
    if (rtu) {
        if (!g_peer) {
            g_peer = std::make_shared<FakeSensorPeer>(FakeSensorPeer::Options{});
            if (!g_peer->start())
                return false;
            if (g_peer->command(QStringLiteral("profile RQ310_330_v2")) != QLatin1String("ok"))
                return false;
        }
        params = std::make_shared<ModbusRTUParams>(1, WordOrder::ABCD, g_peer->rtuPath(), SerialBaudRate::b19200,
                                                   SerialParity::even, SerialStopBits::one, SerialDataBits::bits8);
        CommonModbus::setSerialPortFactory([](const ModbusRTUParams &p) {
            return std::make_shared<PtySerialPort>(p.portName, p.baudRate, p.dataBits, p.stopBits, p.parity);
        });
        protocol = ProtocolType::Modbus;
    } else {
        params = std::make_shared<SimParams>();
    }
    // The simulator is an RQ sensor from the start; the Modbus link is identified first.
    comserv.selectSensor(rtu ? DeviceFamilyEnum::unknown : DeviceFamilyEnum::RQ, protocol, params,
                         rtu ? QString() : kRegisterMap, false);
    QCoro::waitFor(comserv.init());
    if (!QCoro::waitFor(comserv.connect(false)))
        return false;
    return !rtu || QCoro::waitFor(comserv.switchSensor(DeviceFamilyEnum::RQ, protocol, params, kRegisterMap, false));
}

// When a widget of the window last painted, by `clock`.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget *window, const QElapsedTimer &clock) : m_window(window), m_clock(clock)
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window)
            m_lastNs = m_clock.nsecsElapsed();
        return false;
    }

    // The clock was started anew.
    void restart() { m_lastNs = 0; }

    // Runs the loop until the window has painted after `sinceNs` (by the clock) and then
    // stayed unpainted for 100 ms (a user's next click comes later than that); returns
    // the time of the last paint.
    qint64 settle(qint64 sinceNs)
    {
        constexpr qint64 stillNs = 100'000'000;
        while (m_lastNs < sinceNs || m_clock.nsecsElapsed() - m_lastNs < stillNs) {
            QTimer::singleShot(5, [] {});
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return m_lastNs;
    }

private:
    QWidget *m_window;
    const QElapsedTimer &m_clock;
    qint64 m_lastNs = 0;
};

// Chooses a drawer entry of the window as a click on it does.
void choose(HomePage &home, MenuPageEnum page)
{
    runDetached(home.onMenuItemChanged(int(home.viewModel().menuPages().indexOf(page))));
    while (home.viewModel().selectedMenuPage() != page)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_ExpandAll(benchmark::State &state)
{
    const bool rtu = state.range(0) == 1;
    std::unique_ptr<AppScope> scope = makeScope();
    scope->qrSensor().setConfiguration(*ConfigManager::instance().config());
    if (!connectLink(scope->communicationService(), rtu)) {
        state.SkipWithError(rtu ? "the fake sensor could not be connected over RTU" : "the simulator did not connect");
        return;
    }
    // The program's look: its style, and the theme's font, palette and style sheet.
    QApplication::setStyle(QStringLiteral("Fusion"));
    applyTheme(scope->themeNotifier().value());
    QElapsedTimer clock;
    clock.start();
    auto home = std::make_unique<HomePage>(LogTarget{}, *scope);
    PaintWatch paints(home.get(), clock);
    home->resize(1100, 720);
    home->show();
    home->onSensorConnected();
    choose(*home, MenuPageEnum::about);
    paints.settle(0);
    const QStringList groups = paramGroupNames();
    LoopGapProbe probe;
    double maxGap = 0;
    double p99Gap = 0;
    double wire = 0;
    double elapsed = 0;
    int requests = 0;
    for (auto _ : state) {
        if (rtu)
            g_peer->command(QStringLiteral("trafficclear"));
        probe.start();
        clock.start();
        paints.restart();
        choose(*home, MenuPageEnum::config);
        const qint64 openedNs = paints.settle(0);
        auto *config = home->findChild<ConfigurationPage *>();
        auto *settings = config ? config->findChild<DynamicSettingsPage *>() : nullptr;
        auto *expandAll = home->findChild<QToolButton *>(QStringLiteral("expandAllButton"));
        if (!settings || !expandAll) {
            probe.finish();
            state.SkipWithError("the Settings tab or its \"Expand All\" button is not shown");
            break;
        }
        const qint64 clickNs = clock.nsecsElapsed();
        expandAll->click();
        const auto allLoaded = [&] {
            return std::all_of(groups.begin(), groups.end(),
                               [&](const QString &g) { return settings->groups()->loadedView(g) != nullptr; });
        };
        while (!allLoaded())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 loadedNs = clock.nsecsElapsed();
        const qint64 paintedNs = paints.settle(loadedNs);
        const LoopGapProbe::Figures figures = probe.finish();
        // Opening the page until it was painted, and "Expand All" until the tiles were.
        state.SetIterationTime(double(openedNs + paintedNs - clickNs) / 1e9);
        maxGap = std::max(maxGap, figures.maxGapMs);
        p99Gap = std::max(p99Gap, figures.p99GapMs);
        state.PauseTiming();
        if (rtu) {
            int made = 0;
            wire += wireMs(*g_peer, &made);
            requests += made;
            elapsed += double(openedNs + loadedNs - clickNs) / 1e6;
        }
        const qint64 leftNs = clock.nsecsElapsed();
        choose(*home, MenuPageEnum::about);
        paints.settle(leftNs);
        state.ResumeTiming();
    }
    state.counters["max_gap_ms"] = maxGap;
    state.counters["p99_gap_ms"] = p99Gap;
    if (rtu && wire > 0) {
        const double n = double(state.iterations());
        state.counters["requests"] = double(requests) / n;
        state.counters["wire_ms"] = wire / n;
        state.counters["elapsed_ms"] = elapsed / n;
        state.counters["over_wire"] = elapsed / wire;
    }
    home.reset();
    QCoro::waitFor(scope->communicationService().disconnect());
    CommonModbus::setSerialPortFactory({});
}

} // namespace

BENCHMARK(BM_ExpandAll)->Arg(0)->ArgName("link")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExpandAll)->Arg(1)->ArgName("link")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KELVIO_SOURCE_DIR"))
        qputenv("KELVIO_SOURCE_DIR", KELVIO_SOURCE_DIR_DEFAULT);
    if (qEnvironmentVariableIsEmpty("KELVIO_PEER_PYTHON"))
        qputenv("KELVIO_PEER_PYTHON", KELVIO_PEER_PYTHON_DEFAULT);
    QApplication app(argc, argv);
    // The register maps are named relative to the source tree.
    QDir::setCurrent(qEnvironmentVariable("KELVIO_SOURCE_DIR"));
    QTemporaryDir dir;
    g_dir = &dir;
    if (!loadSensorType(QStringLiteral("11111114"), dir)) {
        std::fprintf(stderr, "settings_tab_bench: the definitions of 11111114 do not load\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_peer.reset();
    g_dir = nullptr;
    return 0;
}
