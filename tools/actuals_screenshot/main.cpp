// Shows the actuals page connected to the built-in simulator, as the main window
// shows it after a connection.
//
//   actuals_screenshot [--dark|--light] [--lang de] [--width <px>] [--height <px>]
//                      [--tab <position>] [--unlocked] [--status-dialog] [--timeout-dialog]
//                      [--sample-status] [--no-link]
//                      [--screenshot <file.png>]
//
// --tab chooses a tab by its position (with --unlocked the RAW tab is offered).
// --status-dialog / --timeout-dialog open that dialog over the page; --sample-status
// stops the live values and shows a status of two errors and three warnings;
// --no-link selects no interface, so the first reads fail and offer "Retry". With
// --screenshot the window is grabbed once two cycles of live values have arrived.

#include "pages/actuals/actuals_page.h"
#include "pages/actuals/value_tab_page.h"

#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_sensor/com_service_manager.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_theme_package/theme_notifier.h"
#include "qr_utils/async.h"
#include "sensor_config/config_manager.h"
#include "shared/app_scope.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QPainter>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

// The defaults give a dark 1000 by 800 window on the first tab, in English, locked, with live
// values, no dialogs and no screenshot.
struct Options {
    bool dark = true;
    QString language = QStringLiteral("en");
    int width = 1000;
    int height = 800;
    int tab = 0;
    bool unlocked = false;
    bool statusDialog = false;
    bool timeoutDialog = false;
    bool sampleStatus = false;
    bool noLink = false;
    QString screenshot;
};

Options parse(const QApplication &app)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({{QStringLiteral("dark"), QStringLiteral("Dark theme (default).")},
                       {QStringLiteral("light"), QStringLiteral("Light theme.")},
                       {QStringLiteral("lang"), QStringLiteral("UI language (en, de)."), QStringLiteral("code")},
                       {QStringLiteral("width"), QStringLiteral("Window width."), QStringLiteral("px")},
                       {QStringLiteral("height"), QStringLiteral("Window height."), QStringLiteral("px")},
                       {QStringLiteral("tab"), QStringLiteral("Tab position to show."), QStringLiteral("n")},
                       {QStringLiteral("unlocked"), QStringLiteral("Privileged access open: the RAW tab.")},
                       {QStringLiteral("status-dialog"), QStringLiteral("Open the status dialog.")},
                       {QStringLiteral("timeout-dialog"), QStringLiteral("Open the time-out question.")},
                       {QStringLiteral("sample-status"), QStringLiteral("Show a status with errors and warnings.")},
                       {QStringLiteral("no-link"), QStringLiteral("No interface selected: the first reads fail.")},
                       {QStringLiteral("screenshot"), QStringLiteral("Grab into this PNG and quit."),
                        QStringLiteral("file")}});
    parser.process(app);
    Options o;
    // Only --light changes the theme; --dark is accepted but keeps the default, and both flags
    // together give the light theme.
    o.dark = !parser.isSet(QStringLiteral("light"));
    if (parser.isSet(QStringLiteral("lang")))
        o.language = parser.value(QStringLiteral("lang"));
    // A non-numeric --width, --height or --tab turns into 0 through toInt().
    if (parser.isSet(QStringLiteral("width")))
        o.width = parser.value(QStringLiteral("width")).toInt();
    if (parser.isSet(QStringLiteral("height")))
        o.height = parser.value(QStringLiteral("height")).toInt();
    if (parser.isSet(QStringLiteral("tab")))
        o.tab = parser.value(QStringLiteral("tab")).toInt();
    o.unlocked = parser.isSet(QStringLiteral("unlocked"));
    o.statusDialog = parser.isSet(QStringLiteral("status-dialog"));
    o.timeoutDialog = parser.isSet(QStringLiteral("timeout-dialog"));
    o.sampleStatus = parser.isSet(QStringLiteral("sample-status"));
    o.noLink = parser.isSet(QStringLiteral("no-link"));
    // Empty when --screenshot is not given, which main takes as no grab and no quit.
    o.screenshot = parser.value(QStringLiteral("screenshot"));
    return o;
}

// The catalogue of the simulator's sensor type, the simulator selected and connected,
// and QrSensor filled, as the connect procedure leaves them.
QCoro::Task<bool> connectSimulator(AppScope &scope, QString base, bool select)
{
    ConfigManager &catalogue = ConfigManager::instance();
    // All three definition files come from base; any failed load returns false before QrSensor is
    // configured.
    if (!co_await catalogue.loadConfig(base, QStringLiteral("11111114_en.json")) || !co_await catalogue.loadParadef(base)
        || !co_await catalogue.loadUnitdef(base))
        co_return false;
    // QrSensor is configured in both cases; with select false no interface is chosen, which is how
    // --no-link makes the page's first reads fail.
    scope.qrSensor().setConfiguration(*catalogue.config());
    if (!select)
        co_return true;
    CommunicationService &comserv = scope.communicationService();
    // Selects the simulator protocol with default simulator parameters; init finishes before
    // connect, whose outcome becomes the task's result.
    comserv.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
    co_await comserv.init();
    co_return co_await comserv.connect(false);
}

// Grabs the window and what is open above it (the dialogs are grabbed into the
// picture at their place).
bool grabWindow(QWidget *window, const QString &path)
{
    // grab() renders only the window itself; open dialogs are separate top-level widgets, so each
    // visible one is drawn over the picture at its offset from the window.
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top == window || !top->isVisible() || !qobject_cast<QDialog *>(top))
            continue;
        // A dialog at (400, 300) over a window at (100, 50) is drawn at (300, 250) in the picture.
        const QPoint at = top->geometry().topLeft() - window->geometry().topLeft();
        painter.drawPixmap(at, top->grab());
    }
    // The painter is ended before saving so the pixmap is no longer being painted on.
    painter.end();
    // Creates the target's folder first, so a path into a folder that does not exist yet still
    // saves.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return picture.save(path);
}

} // namespace


int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // These names are set before any settings are touched and match the explicit QSettings that
    // stores the language below.
    QCoreApplication::setOrganizationName(QStringLiteral("Halvenit"));
    QCoreApplication::setApplicationName(QStringLiteral("Kelvio"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    const Options options = parse(app);

    // Removed when main returns; user-scope settings are written under it and its data subfolder
    // is the base the definitions are loaded from.
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path() + QStringLiteral("/config"));
    QSettings(QStringLiteral("Halvenit"), QStringLiteral("Kelvio")).setValue(QStringLiteral("languageCode"), options.language);

    AppScope scope{LogTarget{false}};
    scope.setCommunicationService(std::make_unique<CommunicationService>());
    scope.setQrSensor(new QrSensor);
    auto *theme = new ThemeNotifier;
    scope.setThemeNotifier(theme);
    if (options.dark)
        theme->setDarkMode(Branding::qr);
    else
        theme->setLightMode(Branding::qr);
    applyTheme(theme->value());
    AppLocalizations::instance().setLanguageCode(options.language);
    // The access query answers the --unlocked flag for the whole run, which is what offers the RAW
    // tab.
    ActualsPage::setPrivilegedAccessQuery([unlocked = options.unlocked] { return unlocked; });

    // Blocks on the connect task before any widget exists; with --no-link only the catalogue is
    // loaded and configured.
    if (!QCoro::waitFor(connectSimulator(scope, dir.path() + QStringLiteral("/data"), !options.noLink))) {
        std::fprintf(stderr, "actuals_screenshot: the simulator could not be connected\n");
        return 1;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Actuals"));
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *page = new ActualsPage(scope, &window);
    column->addWidget(page);
    window.resize(options.width, options.height);
    window.show();
    // Position 0 is shown already, so only other positions ask the page to change tab; that task
    // runs detached and proceeds once the event loop starts.
    if (options.tab != 0)
        runDetached(page->chooseTab(options.tab));

    // The timers count from their creation just before exec: the sample status at 2.0 s, the
    // dialogs at 2.6 s and the grab at 3.2 s, so each step sees the one before it.
    QTimer::singleShot(2000, &window, [&] {
        if (ValueTabPage *tab = page->valuePage(); tab && options.sampleStatus) {
            // The worker is stopped first so no later live status replaces the sample one.
            runDetached(ComServiceManager::instance().stopWorker());
            SensorStatusUpdate status;
            status.decoded = true;
            status.errors = QStringList{QStringLiteral("Flow sensor element defective"), QStringLiteral("Heater fault")};
            status.warnings = QStringList{QStringLiteral("Flow above the measuring range"),
                                          QStringLiteral("Calibration due"), QStringLiteral("Supply voltage low")};
            tab->vm().onStatus(status);
        }
    });
    QTimer::singleShot(2600, &window, [&] {
        if (ValueTabPage *tab = page->valuePage()) {
            // The chip is clicked only when visible, so the status dialog opens only while the
            // page shows a status.
            if (options.statusDialog && tab->statusChip()->isVisible())
                tab->statusChip()->click();
            // Calls the view model's time-out handler directly, without a real time-out from the
            // link.
            if (options.timeoutDialog)
                tab->vm().onTimeout();
        }
    });
    if (!options.screenshot.isEmpty()) {
        QTimer::singleShot(3200, &window, [&] {
            // Made absolute before grabbing, so the folder creation and the error message use the
            // full path.
            const QString path = QFileInfo(options.screenshot).absoluteFilePath();
            if (!grabWindow(&window, path))
                std::fprintf(stderr, "actuals_screenshot: %s could not be saved\n", qPrintable(path));
            // main returns exec's result, 0 after quit(); a failed save is reported only on
            // stderr.
            window.close();
            QCoreApplication::quit();
        });
    }
    return QApplication::exec();
}
