// Grabs the live chart (with the cursor box), its full-screen view and the chart
// settings page into PNG files, with the simulator connected as the connect page
// does it. The chart is filled with a minute of samples on a clock moved by hand.
//
//   chart_screenshots [--dark] [--lang de] [--width <px>] [--height <px>] --out <folder>

#include "models/chart/chart_model.h"
#include "pages/chart/chart_legend.h"
#include "pages/chart/chart_page.h"
#include "pages/chart/chart_page_vm.h"
#include "pages/chart/chart_plot_view.h"
#include "pages/chart_settings/chart_settings_page.h"
#include "shared/app_scope.h"

#include "connect_sequence.h"
#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_theme_package/theme_notifier.h"
#include "qr_utils/async.h"

#include "../screen_options.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QSettings>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

// Builds an application scope with a communication service, sensor, theme and chart model, keeps
// all settings in a temporary folder, connects to the simulator through connectSequence, then
// drives the chart page by hand. The page reads its time from a shared counter that main moves on
// by one second before each tick, so seventy awaited ticks fill the chart with no real waiting.
// wait blocks on a coroutine, settle lets the event loop run for a while so layout, painting and
// timers happen, and save grabs a widget into a PNG and reports the result. Every save feeds one
// exit status, so a single failed file makes the tool end with 1.
template<typename T>
T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

bool save(QWidget *widget, const QString &path)
{
    // The widget is painted into a pixmap as it stands now, so callers settle first; the PNG
    // format follows from the file name's suffix.
    const bool saved = widget->grab().save(path);
    std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
    return saved;
}

void settle(int ms)
{
    // A local loop that quits after ms milliseconds processes pending layout, paint and timer
    // events without ending the application's own loop.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halvenit"));
    QApplication::setApplicationName(QStringLiteral("chart_screenshots"));
    QCommandLineParser parser;
    parser.addHelpOption();
    const ScreenOptions screen(620);
    screen.addTo(parser);
    QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder of the PNG files."), QStringLiteral("folder"),
                           QStringLiteral("."));
    parser.addOptions({out});
    parser.process(app);

    // Settings, the local app data variable and branding all point into this folder, so runs never
    // read or write the user's own files; the folder is removed when home goes out of scope at the
    // end of main.
    QTemporaryDir home;
    qputenv("LOCALAPPDATA", home.path().toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path() + QStringLiteral("/config"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    AppScope scope(LogTarget{false});
    scope.setCommunicationService(std::make_unique<CommunicationService>());
    scope.setQrSensor(new QrSensor);
    auto *theme = new ThemeNotifier;
    scope.setThemeNotifier(theme);
    scope.setChartModel(new ChartModel);
    screen.applyLook(parser, *theme);

    // Connected as the connect page does it, on the simulator.
    wait(ConfigManager::instance().loadBranding(home.path()));
    // Same sequence as the connect page, with the simulator protocol and default simulator
    // parameters; a non-empty failure text ends the tool with 1 before any image is written.
    const ConnectOutcome outcome = wait(connectSequence(&scope.communicationService(), ProtocolType::Sim,
                                                        std::make_shared<SimParams>(), home.path()));
    if (!outcome.failure.isEmpty()) {
        std::fprintf(stderr, "simulator not connected: %s\n", qPrintable(outcome.failure));
        return 1;
    }
    // The sensor gets the configuration that the connect sequence left in the config manager, so
    // chart values match the connected device.
    scope.qrSensor().setConfiguration(*ConfigManager::instance().config());

    const QString folder = parser.value(out);
    QDir().mkpath(folder);
    // With --dark, --lang de and --width 620 the suffix is "_dark_de_620.png", so each look gets
    // its own set of files in one folder.
    const QString suffix = QStringLiteral("_%1_%2_%3.png")
                               .arg(parser.isSet(screen.dark) ? QStringLiteral("dark") : QStringLiteral("light"),
                                    parser.value(screen.lang), parser.value(screen.width));
    const QSize size = screen.size(parser);

    auto page = std::make_unique<ChartPage>(scope);
    page->setWindowTitle(QStringLiteral("Chart"));
    page->resize(size);
    ChartPageVm *vm = page->viewModel();
    // Starts 70 seconds in the past so that after the 70 ticks below the clock stands at about the
    // time the tool started; the shared pointer lets main move the value the lambda returns.
    auto now = std::make_shared<qint64>(QDateTime::currentMSecsSinceEpoch() - 70'000);
    vm->setClock([now] { return *now; });
    page->show();
    settle(50);
    vm->initializeChartValues();
    // Flow of both lists on the left, consumption on the right.
    for (const ChartValuePtr &value : scope.chartModel().chartValues())
        value->enabled = value->key() == QLatin1String("actuals:0") || value->key() == QLatin1String("actuals:1")
                         || value->key() == QLatin1String("valuesTab:0");
    // Each tick sees a time one second later than the one before, giving 70 samples spaced 1000 ms
    // apart.
    for (int n = 0; n < 70; ++n) {
        *now += 1000;
        wait(vm->tick());
    }
    vm->toggleCursor();
    vm->placeCursorFromLocalDx(0.6, 1.0);
    settle(4300); // past the hint
    // Later saves are written as save(...) && ok so the save always runs even after an earlier
    // failure; ok && save(...) would skip it.
    bool ok = save(page.get(), folder + QStringLiteral("/chart") + suffix);

    page->openFullscreenView();
    settle(300);
    // A null fullscreen window skips the fullscreen and legend images without changing ok.
    if (FullscreenChartWindow *fullscreen = page->fullscreenWindow()) {
        fullscreen->resize(size);
        settle(100);
        ok = save(fullscreen, folder + QStringLiteral("/chart_fullscreen") + suffix) && ok;
        fullscreen->showLegendSheet();
        settle(200);
        if (auto *sheet = fullscreen->findChild<ChartLegendSheet *>()) {
            ok = save(sheet, folder + QStringLiteral("/chart_legend_sheet") + suffix) && ok;
            sheet->close();
        }
        fullscreen->close();
    }

    ChartSettingsPage settings(*scope.chartModel().chartSettings(), scope.chartModel().chartValues());
    settings.setWindowTitle(QStringLiteral("Chart Settings"));
    // Width is capped at 520 px and the height set to 1400 px so the whole settings page fits in
    // one grab.
    settings.resize(std::min(size.width(), 520), 1400);
    // Auto scale is switched off on the right axis so the entered minimum of -40 is shown as a
    // manual limit.
    settings.viewModel()->setAutoScale(ChartSettingsVm::Axis::right, false);
    settings.viewModel()->setLimitText(ChartSettingsVm::Axis::right, ChartSettingsVm::Limit::min,
                                       QStringLiteral("-40"));
    settings.show();
    settle(300);
    ok = save(&settings, folder + QStringLiteral("/chart_settings") + suffix) && ok;
    // Clicking the first swatch opens the colour sheet; the value list must not be empty here.
    settings.valueSwatches().first()->click();
    settle(200);
    if (auto *sheet = settings.findChild<ChartColorSheet *>()) {
        ok = save(sheet, folder + QStringLiteral("/chart_color_sheet") + suffix) && ok;
        sheet->close();
    }
    // 0 only when every attempted save succeeded.
    return ok ? 0 : 1;
}
