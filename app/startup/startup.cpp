/*
 * Starts the application. kelvioMain first answers the console commands (help, version, page
 * states, service password) before any QApplication exists. It then installs the error guards,
 * parses and checks the start options, and runs Startup::run on the event loop. Startup
 * initialises the logger, may redirect the preferences to a temporary or given folder, loads the
 * gateway plug-in, builds the AppScope objects in a fixed order and shows the App. With
 * --quit-after-start or --screenshot, the started signal queues runScreenshot. That step may
 * connect a sensor, choose a page and state, save a picture of the window and what lies over it,
 * and exit through endRun. A RunWatchdog bounds every screenshot run.
 */
#include "startup/startup.h"
#include "startup/run_watchdog.h"
#include "startup/startup_probe.h"

#include "app.h"
#include "home_page.h"
#include "models/chart/chart_model.h"
#include "models/set/settings_model.h"
#include "shared/app_scope.h"
#include "lib_pellix/pellix.h"
#include "plugin_host/plugin_host.h"
#include "qr_com_service/communication_service.h"
#include "qr_sensor/qr_sensor.h"
#include "utils/preferences.h"
#include "app_menu/menu_pages.h"
#include "app_menu/page_states.h"
#include "pages/actuals/actuals_page.h"
#include "pages/chart/chart_page_vm.h"
#include "shared/privileged_access_guard.h"
#include "shared/service_passwords.h"

#include "global_logger/log_queue.h"
#include "qr_i18n/app_localizations.h"
#include "qr_theme_package/theme_notifier.h"
#include "sensor_config/config_manager.h"
#include "sensor_config/project_defs.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_widgets/common/dialogs.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QDir>
#include <QFontMetrics>
#include <QFileInfo>
#include <QTextStream>
#include <QPainter>

#include <algorithm>
#include <QPixmap>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>

#ifndef KELVIO_VERSION
#error "KELVIO_VERSION must be defined by the build"
#endif

namespace {

// The port is kept as decimal text, the form in which redirectSettings stores it as "modbusPort".
struct TcpTarget {
    QString host;
    QString port;
};

// "tcp:<host>:<port>" from --connect; the port must be a TCP port number.
std::optional<TcpTarget> tcpTarget(const QString &connect)
{
    if (!connect.startsWith(QLatin1String("tcp:")))
        return std::nullopt;
    const QString rest = connect.mid(4);
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    bool ok = false;
    const int port = rest.mid(colon + 1).toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    // The port is rewritten from its number, so "0502" becomes "502".
    return TcpTarget{rest.left(colon), QString::number(port)};
}

// Rethrowing recovers the exception's type: a std::exception goes through errorText, anything else
// becomes "unknown error", and a null pointer (no current exception) yields an empty string.
QString describe(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
    return QString();
}

void logUnhandled(const QString &error)
{
    GlobalLogger::error(QStringLiteral("Unhandled exception"), error);
    std::fprintf(stderr, "Unhandled exception: %s\n", qPrintable(error));
}

// Catches what escapes an event handler or a slot: the error is logged and the
// event counts as not handled; the program goes on.
class KelvioApplication : public QApplication {
public:
    using QApplication::QApplication;

    // An exception escaping the normal dispatch is logged instead of unwinding out of the event
    // loop; returning false reports the event as not handled.
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            logUnhandled(describe(std::current_exception()));
        }
        return false;
    }
};

// Per-thread reentrancy guard: a Qt message raised by GlobalLogger while it logs another one is
// still printed to the console but not logged again, so logging cannot recurse.
thread_local bool t_routingMessage = false;

void routeQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The console first, in Qt's own format.
    const QString formatted = qFormatLogMessage(type, context, message);
    std::fprintf(stderr, "%s\n", qPrintable(formatted));
    std::fflush(stderr);
    if (t_routingMessage)
        return; // a message raised while logging one
    t_routingMessage = true;
    // Debug and info go to the matching log levels; warning, critical and fatal are all logged as
    // errors, with "file:line" appended when Qt knows the source.
    switch (type) {
    case QtDebugMsg: GlobalLogger::debug(QStringLiteral("Qt: ") + message); break;
    case QtInfoMsg: GlobalLogger::info(QStringLiteral("Qt: ") + message); break;
    case QtWarningMsg:
    case QtCriticalMsg:
    case QtFatalMsg: {
        QString where;
        if (context.file)
            where = QStringLiteral(" (%1:%2)").arg(QString::fromUtf8(context.file)).arg(context.line);
        GlobalLogger::error(QStringLiteral("Qt framework error: ") + message, message + where);
        // Qt aborts after the handler returns for a fatal message, so the queue is flushed now or
        // the entry would be lost.
        if (type == QtFatalMsg)
            GlobalLogger::instance().queue().flush();
        break;
    }
    }
    t_routingMessage = false;
}

// The handler that was in place before installTerminateGuard, called after the error is logged.
std::terminate_handler g_previousTerminate = nullptr;

// std::current_exception is null when terminate was not caused by an exception, and describe then
// gives an empty text. The final abort keeps the function noreturn even if the previous handler
// returns.
[[noreturn]] void onTerminate()
{
    logUnhandled(describe(std::current_exception()));
    GlobalLogger::instance().queue().flush();
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

} // namespace

namespace {

// The start options, also the source of --help.
struct StartParser {
    // Holds only the options of a GUI start; the console commands are answered by
    // runConsoleCommand, which returns before this parser is used, so they are not registered
    // here.
    QCommandLineParser parser;
    QCommandLineOption quitAfterStart{QStringLiteral("quit-after-start"), QStringLiteral("Quit once the main window is shown.")};
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("Save a picture of the main window, then quit. The preferences go to a "
                                                 "temporary folder unless --settings is given."),
                                  QStringLiteral("file.png")};
    QCommandLineOption page{QStringLiteral("page"),
                            QStringLiteral("Show a page after the start (connect, actuals, config, update, settings, "
                                           "about, support, password-manager, ...)."),
                            QStringLiteral("name")};
    QCommandLineOption state{QStringLiteral("state"),
                             QStringLiteral("Bring the page into one of its named states (chart-tab, log-viewer, ...)."),
                             QStringLiteral("name")};
    QCommandLineOption width{QStringLiteral("width"), QStringLiteral("Start with this window width."), QStringLiteral("px")};
    QCommandLineOption height{QStringLiteral("height"), QStringLiteral("Start with this window height."),
                              QStringLiteral("px")};
    QCommandLineOption theme{QStringLiteral("theme"), QStringLiteral("light or dark."), QStringLiteral("theme")};
    QCommandLineOption lang{QStringLiteral("lang"), QStringLiteral("The UI language: en or de."), QStringLiteral("code")};
    QCommandLineOption connect{QStringLiteral("connect"), QStringLiteral("sim: connect to the simulator first; tcp:<host>:<port>: "
                                                                    "to a sensor over Modbus TCP."),
                               QStringLiteral("link")};
    QCommandLineOption settings{QStringLiteral("settings"), QStringLiteral("Keep the preferences in this folder."),
                                QStringLiteral("folder")};
    QCommandLineOption drawerOpen{QStringLiteral("drawer-open"), QStringLiteral("Open the navigation menu after the start.")};
    QCommandLineOption startupProbe{QStringLiteral("startup-probe"),
                                    QStringLiteral("Print the time to the first frame and the memory, then quit.")};

    StartParser()
    {
        // Single-dash words are read as long options, so "-page connect" means the same as "--page
        // connect".
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({quitAfterStart, screenshot, page, state, width, height, theme, lang, connect, settings,
                           drawerOpen, startupProbe});
    }
};

// The answer to a name that names no page of the program.
QString noSuchPageText(const QString &page)
{
    return QStringLiteral("There is no page \"%1\" (--help lists the pages).").arg(page);
}

} // namespace

StartOptions StartOptions::fromArguments(const QStringList &arguments)
{
    StartParser p;
    StartOptions options;
    // parse(), unlike process(), neither prints nor exits on an error; the text is kept for
    // problemFor, and the values that did parse are still read below.
    if (!p.parser.parse(arguments))
        options.argumentError = p.parser.errorText();
    options.quitAfterStart = p.parser.isSet(p.quitAfterStart);
    options.screenshotPath = p.parser.value(p.screenshot);
    options.page = p.parser.value(p.page);
    options.state = p.parser.value(p.state);
    // Missing or non-numeric text gives 0, which applyWindowOptions treats as "keep the current
    // size".
    options.windowWidth = p.parser.value(p.width).toInt();
    options.windowHeight = p.parser.value(p.height).toInt();
    options.theme = p.parser.value(p.theme).toLower();
    options.language = p.parser.value(p.lang).toLower();
    // Lowercased as a whole, so "SIM" is accepted and a TCP host name also ends up in lower case.
    options.connect = p.parser.value(p.connect).toLower();
    options.settingsFolder = p.parser.value(p.settings);
    options.drawerOpen = p.parser.isSet(p.drawerOpen);
    options.startupProbe = p.parser.isSet(p.startupProbe);
    // A screenshot implies quitting after the start, which is what queues runScreenshot once the
    // App has started.
    if (!options.screenshotPath.isEmpty())
        options.quitAfterStart = true;
    return options;
}

// Reports only the first problem found, in this order: parse error, page, state, connect; nullopt
// means the start may go on.
std::optional<QString> StartOptions::problemFor(Edition edition) const
{
    if (!argumentError.isEmpty()) {
        // The parser's sentence ("Unknown option 'x'.") with where the options are listed.
        QString text = argumentError;
        // "Unknown option 'x'." becomes "Unknown option 'x' (--help lists the options)."
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return text + QStringLiteral(" (--help lists the options).");
    }
    const QString editionText = editionName(edition);
    std::optional<MenuPageEnum> shown;
    if (!page.isEmpty()) {
        shown = menuPageFromName(page);
        if (!shown)
            return noSuchPageText(page);
        if (!pagesOfEdition(edition).contains(*shown))
            return QStringLiteral("The %1 edition has no page \"%2\".").arg(editionText, page);
    }
    if (!state.isEmpty()) {
        // A state given without a page is checked against the connect page, the same default that
        // runScreenshot enters it on.
        const MenuPageEnum statePage = shown.value_or(MenuPageEnum::connect);
        if (!pageState(statePage, state))
            return QStringLiteral("The page \"%1\" has no state \"%2\" (--list-states=%1 lists them).")
                .arg(menuPageName(statePage), state);
    }
    if (!connect.isEmpty() && connect != QLatin1String("sim") && !tcpTarget(connect))
        return QStringLiteral("--connect takes \"sim\" or \"tcp:<host>:<port>\", not \"%1\".").arg(connect);
    return std::nullopt;
}

void installQtMessageRouting()
{
    // Installed by run() only after the logger is initialised, so Qt messages before that point
    // use Qt's default handler.
    qInstallMessageHandler(routeQtMessage);
}

void installTerminateGuard()
{
    // Keeps the previous handler so that onTerminate can chain to it.
    g_previousTerminate = std::set_terminate(onTerminate);
}

Startup::Startup(LogTarget logTarget, Edition edition, StartOptions options)
    : m_logTarget(logTarget), m_edition(edition), m_options(std::move(options))
{
}

// Order matters: the App's windows go first, then the transport is cleared before the plug-in host
// that provides it, and the scope goes last.
Startup::~Startup()
{
    // The windows go before the objects they show.
    m_app.reset();
    // The gateway client lets go of the channels before the plug-in is unloaded.
    if (m_pluginHost) {
        // Only done when the plug-in was loaded; after a failed load m_pluginHost stays null.
        Pellix::instance().useTransport(nullptr);
        m_pluginHost.reset();
    }
    m_scope.reset();
}

QCoro::Task<> Startup::run()
{
    // A screenshot run ends by itself, with its picture or, at the latest after the
    // watchdog's limit, with a message and a non-zero exit code: scripts run many of them
    // one after another.
    if (!m_options.screenshotPath.isEmpty() && !m_watchdog) {
        // Parented to Startup and made only once, even if run() is entered again; with
        // endApplication as its handler, an expiry exits with code 3.
        m_watchdog = new RunWatchdog(RunWatchdog::screenshotLimit, &RunWatchdog::endApplication, this);
        m_watchdog->start();
    }
    setStep(QStringLiteral("starting"));
    // The logger is ready before Qt's messages are routed into it and before any start step logs.
    co_await GlobalLogger::instance().init(m_logTarget);
    GlobalLogger::info(QStringLiteral("Global logger initialized."));
    installQtMessageRouting();
    StartupProbe::marks().mark("logger");
    co_await runApp();
}

// The search order is the environment variable, then a file with the build path's file name beside
// the executable, then the build path itself. For example, a build path "/b/lib/libgw.so" with the
// program in "/opt/app" tries "/opt/app/libgw.so".
QString gatewayPluginPath()
{
    const QString configured = qEnvironmentVariable("KELVIO_PELLIX_PLUGIN");
    if (!configured.isEmpty())
        return configured;
    const QString besideProgram =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QFileInfo(QStringLiteral(KELVIO_PELLIX_PLUGIN_BUILD_PATH)).fileName();
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    return QStringLiteral(KELVIO_PELLIX_PLUGIN_BUILD_PATH);
}

void Startup::loadGatewayPlugin()
{
    // The host loads its plug-ins at start-up; without the gateway plug-in the
    // application still runs, only the Bluetooth link is unavailable.
    const QString path = gatewayPluginPath();
    auto host = std::make_unique<PluginHost>();
    try {
        // On failure the local host is discarded and the start continues without it.
        host->loadPlugin(path);
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("Gateway plug-in could not be loaded from %1: %2").arg(path, errorText(e)));
        return;
    }
    // The messenger is attached before the host moves into the member; the host object itself does
    // not move, only its owning pointer.
    Pellix::instance().attachMessenger(host->messenger());
    m_pluginHost = std::move(host);
    GlobalLogger::info(QStringLiteral("Gateway plug-in loaded: %1").arg(path));
}

// The user's preferences are read before the paths change, because afterwards openPreferences
// reads the new, empty location. They are then copied into the redirected store, followed by the
// overrides from the command line. With --settings nothing is copied and that folder is used as it
// is.
void Startup::redirectSettings()
{
    // The user's preferences as they are now (read, never written).
    QMap<QString, QVariant> seed;
    if (m_options.settingsFolder.isEmpty()) {
        const auto preferences = openPreferences();
        for (const QString &key : preferences->allKeys())
            seed.insert(key, preferences->value(key));
        // The temporary folder, and every preference written in it, is removed when m_settingsDir
        // is destroyed.
        m_settingsDir = std::make_unique<QTemporaryDir>();
    }
    const QString folder = m_options.settingsFolder.isEmpty() ? m_settingsDir->path() : m_options.settingsFolder;
    // Both formats and both scopes are pointed under the folder, so settings opened in either
    // format or scope land there rather than in the real files.
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, folder + QStringLiteral("/user"));
        QSettings::setPath(format, QSettings::SystemScope, folder + QStringLiteral("/system"));
    }
    // Reopened after setPath, so this store lives in the redirected folder.
    const auto preferences = openPreferences();
    for (auto it = seed.cbegin(); it != seed.cend(); ++it)
        preferences->setValue(it.key(), it.value());
    // The look and the link asked for on the command line, as the pages store them.
    if (m_options.theme == QLatin1String("light") || m_options.theme == QLatin1String("dark"))
        preferences->setValue(QStringLiteral("app_theme_mode"), m_options.theme);
    // An unsupported language code is ignored here without a message, as is a theme other than
    // light or dark.
    if (AppLocalizations::isSupported(m_options.language))
        preferences->setValue(QStringLiteral("languageCode"), AppLocalizations::resolve(m_options.language));
    if (m_options.connect == QLatin1String("sim")) {
        // The protocol is stored as its enum's integer value; the TCP branch also stores the host
        // and the port text.
        preferences->setValue(QStringLiteral("comProtocol"), int(InterfaceProtoEnum::sim));
    } else if (const std::optional<TcpTarget> target = tcpTarget(m_options.connect)) {
        preferences->setValue(QStringLiteral("comProtocol"), int(InterfaceProtoEnum::modbusTcp));
        preferences->setValue(QStringLiteral("modbusIp"), target->host);
        preferences->setValue(QStringLiteral("modbusPort"), target->port);
    } else if (!m_options.connect.isEmpty()) {
        GlobalLogger::warn(QStringLiteral("--connect takes \"sim\" or \"tcp:<host>:<port>\", not \"%1\"")
                               .arg(m_options.connect));
    }
    // Synced so that the SettingsModel and openPreferences calls in runApp read these values.
    syncPreferences(*preferences);
    GlobalLogger::info(QStringLiteral("Preferences of this run: ") + folder);
}

// Builds the objects in the numbered order, then shows the App. Each await may outlive the
// Startup, so self is checked after each one. The local scope owns everything until it moves into
// m_scope, and is freed with the coroutine if the Startup is gone.
QCoro::Task<> Startup::runApp()
{
    QPointer<Startup> self(this);
    if (m_options.redirectsSettings())
        redirectSettings();
    loadGatewayPlugin();
    StartupProbe::marks().mark("gateway-plugin");
    auto scope = std::make_unique<AppScope>(m_logTarget);

    // 1. The connection settings; their load runs while the next object is made.
    auto *settings = new SettingsModel;
    scope->setSettingsModel(settings);
    // Started here but only awaited at step 3, so the settings load overlaps the creation of the
    // communication service.
    QCoro::Task<> settingsLoaded = settings->loadSettings();

    // 2. The communication service, with no sensor selected.
    scope->setCommunicationService(std::make_unique<CommunicationService>());

    // 3. The settings are loaded before anything else is created.
    co_await std::move(settingsLoaded);
    if (!self)
        co_return;
    StartupProbe::marks().mark("settings");

    // 4. The current-sensor model (family RQ until a sensor connects).
    scope->setQrSensor(new QrSensor);

    // 5. The theme holder.
    auto *themeNotifier = new ThemeNotifier;
    scope->setThemeNotifier(themeNotifier);

    // 6. The preference store.
    const auto preferences = openPreferences();

    // 7. The live chart's model with its default chart settings.
    scope->setChartModel(new ChartModel);

    // 8. "light" selects the light theme; absent or any other text the dark one.
    if (readString(*preferences, QStringLiteral("app_theme_mode")) == QStringLiteral("light"))
        themeNotifier->setLightMode(Branding::qr);
    else
        themeNotifier->setDarkMode(Branding::qr);

    // 9. The branding; the default brand when its file cannot be read.
    co_await ConfigManager::instance().loadBranding(ProjectDefs::pathLocalAppDataWin());
    // The Startup may have been destroyed while the branding loaded.
    if (!self)
        co_return;
    // The application name comes from the loaded brand, so the build record can only be made after
    // step 9.
    const QString appName = ConfigManager::instance().brand()->appname;
    StartupProbe::marks().mark("definitions");

    // 10. The version of this build.
    const QString version = QCoreApplication::applicationVersion();

    // 11. The build record.
    const AppConfig &config = AppConfig::create(appName, version, m_edition);

    // 12. The start log line.
    GlobalLogger::info(QStringLiteral("Starting app with flavor: %1 (%1), edition: %2 (%2)")
                           .arg(flavorName(config.flavor), editionName(config.edition)));

    // The Actuals page and the chart offer the raw values while the service-password lock is open.
    ActualsPage::setPrivilegedAccessQuery(&PrivilegedAccessGuard::isUnlocked);
    ChartPageVm::setPrivilegedAccessQuery(&PrivilegedAccessGuard::isUnlocked);

    // 13. The scope and the root of the user interface.
    m_scope = std::move(scope);
    m_app = std::make_unique<App>(m_logTarget, *m_scope);
    StartupProbe::marks().mark("translations");
    if (StartupProbe::marks().enabled()) {
        // The font database is set up by the first text measured; the probe does that
        // here, so that the cost shows as a step of its own.
        QFontMetrics(QApplication::font()).height();
        StartupProbe::marks().mark("fonts");
    }
    // Started is emitted once the App has restored its language. The queued connection runs
    // finishForOptions on a later event-loop turn, after the current signal handling.
    connect(m_app.get(), &App::languageRestored, this, &Startup::started);
    if (m_options.quitAfterStart)
        connect(this, &Startup::started, this, &Startup::finishForOptions, Qt::QueuedConnection);
    // The window options are applied after show(), so resizing and page choice act on the shown
    // window.
    m_app->show();
    StartupProbe::marks().mark("first-page");
    applyWindowOptions();
}

void Startup::applyWindowOptions()
{
    // Without a home page none of the window options can be applied.
    HomePage *window = m_app ? m_app->homePage() : nullptr;
    if (!window)
        return;
    // A size of 0 keeps that dimension: --width=800 alone gives 800 by the current height.
    if (m_options.windowWidth > 0 || m_options.windowHeight > 0)
        window->resize(m_options.windowWidth > 0 ? m_options.windowWidth : window->width(),
                       m_options.windowHeight > 0 ? m_options.windowHeight : window->height());
    // With a connection asked for, the page is shown once the sensor is connected.
    const std::optional<MenuPageEnum> page =
        m_options.connect.isEmpty() ? menuPageFromName(m_options.page) : std::nullopt;
    if (page) {
        // A page in the menu is chosen through the menu, as a user would; a page outside it is
        // opened directly.
        const int index = int(window->viewModel().menuPages().indexOf(*page));
        if (index >= 0)
            runDetached(window->onMenuItemChanged(index));
        else
            window->openPage(*page);
    }
    if (m_options.drawerOpen)
        window->setDrawerOpen(true);
    if (m_options.startupProbe)
        StartupProbe::marks().watchFirstFrame(window);
}

void Startup::finishForOptions()
{
    // Runs for --quit-after-start without --screenshot too: no picture is saved, and the run still
    // ends through endRun(0).
    runDetached(runScreenshot());
}

namespace {

// Waits until `done` holds, checking every 50 ms, at most `limit`.
QCoro::Task<bool> waitFor(std::function<bool()> done, std::chrono::milliseconds limit)
{
    // The condition is checked before each 50 ms wait and once more after the limit. A limit of 2
    // s allows 40 waits and 41 checks; a limit of 0 gives just the one final check. The result is
    // whether the condition held.
    for (std::chrono::milliseconds waited{0}; waited < limit; waited += std::chrono::milliseconds(50)) {
        if (done())
            co_return true;
        co_await delay(std::chrono::milliseconds(50));
    }
    co_return done();
}

} // namespace

void Startup::setStep(const QString &step)
{
    // No watchdog exists outside screenshot runs, so this is then a no-op.
    if (m_watchdog)
        m_watchdog->setStep(step);
}

void Startup::endRun(int code, const QString &message)
{
    // Stopped first, so that an expiry during the shutdown does not call endApplication.
    if (m_watchdog)
        m_watchdog->stop();
    if (!message.isEmpty()) {
        GlobalLogger::error(message);
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::fflush(stderr);
    }
    if (HomePage *window = m_app ? m_app->homePage() : nullptr)
        window->close();
    // exit(), unlike quit(), cannot be refused by a window that keeps itself open (the
    // busy dialog of a connection still under way).
    QCoreApplication::exit(code);
}

// Awaits the connect procedure to its end; the flag, set only while the Startup still exists, is
// what connectForScreenshot polls.
QCoro::Task<> Startup::runConnectAction()
{
    QPointer<Startup> self(this);
    QPointer<HomePage> window = m_app ? m_app->homePage() : nullptr;
    if (window) {
        QCoro::Task<> connecting = window->viewModel().toggleConnection();
        co_await std::move(connecting);
    }
    if (self)
        m_connectActionDone = true;
}

namespace {

// The dialog a failed step shows over the window and waits on (not the busy dialog):
// its texts, title first; empty when none is open.
QString openDialogText(const QWidget *window)
{
    // Only visible QDialogs whose parent lies in the given window are considered, and the busy
    // dialog is skipped. The first match gives its visible label texts joined by ": ", for example
    // "Connection failed: Timeout", or its title when it has no such text.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(top);
        if (!dialog || !dialog->isVisible() || qobject_cast<LoadingDialogWidget *>(dialog) || !dialog->parentWidget()
            || dialog->parentWidget()->window() != window)
            continue;
        QStringList texts;
        for (const QLabel *label : dialog->findChildren<QLabel *>()) {
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text();
        }
        if (texts.isEmpty() && !dialog->windowTitle().isEmpty())
            texts << dialog->windowTitle();
        return texts.join(QStringLiteral(": "));
    }
    return QString();
}

} // namespace

// Starts the connect procedure detached, then polls every 50 ms. A connected sensor gives true; an
// open failure dialog gives false with its text in *failure; the end of the procedure leads to a
// final wait of up to 2 s. Failure must not be null. The loop has no time bound of its own; in a
// screenshot run the watchdog ends it.
QCoro::Task<bool> Startup::connectForScreenshot(QString *failure)
{
    QPointer<Startup> self(this);
    QPointer<HomePage> window = m_app ? m_app->homePage() : nullptr;
    if (!window)
        co_return false;
    // The Connect page's own procedure, with the link chosen in the preferences. Its
    // failure dialog waits for a user; the run does not.
    m_connectActionDone = false;
    // The flag is cleared before the procedure starts, so a value from an earlier call cannot end
    // the loop.
    runDetached(runConnectAction());
    for (;;) {
        co_await delay(std::chrono::milliseconds(50));
        if (!self || !window)
            co_return false;
        // Checked before the dialogs, so a connected sensor counts as success even while a dialog
        // is open.
        if (window->viewModel().isConnected())
            co_return true;
        const QString shown = openDialogText(window);
        if (!shown.isEmpty()) {
            *failure = shown;
            co_return false;
        }
        if (m_connectActionDone) {
            // The procedure ended; the main window learns of the sensor right after it.
            QCoro::Task<bool> settling =
                waitFor([window] { return !window || window->viewModel().isConnected(); }, std::chrono::seconds(2));
            const bool connected = co_await std::move(settling);
            if (!self || !window)
                co_return false;
            if (!connected)
                *failure = QStringLiteral("the connection procedure ended without a sensor");
            co_return connected;
        }
    }
}

QCoro::Task<> Startup::runScreenshot()
{
    QPointer<Startup> self(this);
    QPointer<HomePage> window = m_app ? m_app->homePage() : nullptr;
    if (!window) {
        endRun(1, QStringLiteral("Screenshot: the main window is not shown."));
        co_return;
    }
    // Only a valid link is connected here. Without one, applyWindowOptions already chose the page;
    // with one, it left the page for this step.
    if (m_options.connect == QLatin1String("sim") || tcpTarget(m_options.connect)) {
        setStep(QStringLiteral("connecting to the sensor (%1)").arg(m_options.connect));
        QString failure;
        QCoro::Task<bool> connecting = connectForScreenshot(&failure);
        const bool connected = co_await std::move(connecting);
        if (!self || !window)
            co_return;
        if (!connected) {
            endRun(4, QStringLiteral("Screenshot: the sensor did not connect (%1): %2; no picture saved.")
                          .arg(m_options.connect, failure));
            co_return;
        }
        if (const std::optional<MenuPageEnum> page = menuPageFromName(m_options.page)) {
            setStep(QStringLiteral("choosing the page %1").arg(m_options.page));
            const int index = int(window->viewModel().menuPages().indexOf(*page));
            if (index >= 0) {
                // The Factory entry waits for its service password: the picture then shows
                // the prompt, the lock stays closed and the run still ends.
                runDetached(window->onMenuItemChanged(index));
                // Waits up to 15 s for the page to be selected or the password prompt to appear;
                // the run goes on in either case.
                QCoro::Task<bool> choosing = waitFor(
                    [window, chosen = *page] {
                        return !window || window->viewModel().selectedMenuPage() == chosen
                               || PrivilegedAccessGuard::activeDialog();
                    },
                    std::chrono::seconds(15));
                co_await std::move(choosing);
            } else {
                window->openPage(*page);
            }
            if (!self || !window)
                co_return;
        }
    }
    // Let the page be laid out and painted as a user would see it.
    setStep(QStringLiteral("laying out the page"));
    // The step ends with a pause, so a state is entered only after the page is laid out.
    co_await delay(std::chrono::milliseconds(300));
    if (!self || !window)
        co_return;
    if (!m_options.state.isEmpty()) {
        // Without --page the state is entered on the connect page, as problemFor checked it.
        const std::optional<MenuPageEnum> page = menuPageFromName(m_options.page.isEmpty() ? QStringLiteral("connect")
                                                                                            : m_options.page);
        const std::optional<PageState> state = page ? pageState(*page, m_options.state) : std::nullopt;
        if (state) {
            setStep(QStringLiteral("entering the state %1").arg(m_options.state));
            QCoro::Task<> entering = state->enter(window->currentPage());
            co_await std::move(entering);
            if (!self || !window)
                co_return;
        } else {
            GlobalLogger::warn(QStringLiteral("No state \"%1\" on page \"%2\"").arg(m_options.state, m_options.page));
        }
    }
    // Live values arrive once a second.
    setStep(QStringLiteral("waiting for live values"));
    // A connected run waits 1.5 s, enough for at least one live value; without a connection the
    // delay is 0.
    co_await delay(std::chrono::milliseconds(m_options.connect.isEmpty() ? 0 : 1500));
    if (!self || !window)
        co_return;
    if (!m_options.screenshotPath.isEmpty()) {
        setStep(QStringLiteral("saving the picture"));
        // The path is made absolute and its folders created; if they cannot be created, the save
        // below fails and reports it.
        const QString path = QFileInfo(m_options.screenshotPath).absoluteFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The window with what lies over it (a dialog, a sub-page frame, a dialog over
        // that frame), the nearer windows first.
        QPixmap picture = window->grab();
        {
            QList<std::pair<int, QWidget *>> over;
            // Each other visible top-level window is followed through the windows of its parents
            // until the main window is reached. Depth counts the hops: a dialog on the main window
            // is 0, and a dialog on a sub-page frame that belongs to the main window is 1. Windows
            // not owned by the main window are left out.
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top == window || !top->isVisible() || !top->isWindow())
                    continue;
                int depth = 0;
                QWidget *owner = top->parentWidget();
                while (owner && owner->window() != window) {
                    owner = owner->window()->parentWidget();
                    ++depth;
                }
                if (owner)
                    over.append({depth, top});
            }
            // The stable sort keeps equal depths in their original order, and painting in
            // ascending depth draws the deeper windows over the ones they sit on.
            std::stable_sort(over.begin(), over.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            QPainter painter(&picture);
            for (const auto &[depth, top] : std::as_const(over)) {
                // Each overlay's top-left corner is mapped from screen coordinates into the
                // window's picture.
                const QPoint at = window->mapFromGlobal(top->mapToGlobal(QPoint(0, 0)));
                painter.drawPixmap(at, top->grab());
            }
        }
        // The image format follows the file's suffix; a failed save ends the run with exit code 1.
        if (!picture.save(path)) {
            endRun(1, QStringLiteral("Screenshot could not be saved: ") + path);
            co_return;
        }
        GlobalLogger::info(QStringLiteral("Screenshot saved: ") + path);
    }
    // Success, also for a quit-after-start run that saves no picture.
    endRun(0);
}

namespace {

// The help's entry for --page: every page name the edition takes, wrapped under the
// column of the descriptions.
QString pageOptionHelp(Edition edition)
{
    // Greedy wrapping: a word starts a new line when the current line plus a space plus the word
    // would exceed 88 columns. Continuation lines are indented by 27 columns, where the other
    // descriptions of the help start. The first word follows the option label directly, every page
    // name but the last ends with ",", and the last ends with ".".
    constexpr qsizetype kWidth = 88;
    const QString indent(27, QLatin1Char(' '));
    QStringList words = QStringLiteral("Show a page after the start, one of:").split(QLatin1Char(' '));
    const QList<MenuPageEnum> pages = pagesOfEdition(edition);
    for (qsizetype i = 0; i < pages.size(); ++i)
        words << menuPageName(pages[i]) + (i + 1 < pages.size() ? QStringLiteral(",") : QStringLiteral("."));
    QString text = QStringLiteral("  --page=<name>            ");
    qsizetype lineStart = 0;
    bool first = true;
    for (const QString &word : std::as_const(words)) {
        if (!first && text.size() - lineStart + 1 + word.size() > kWidth) {
            text += QLatin1Char('\n');
            lineStart = text.size();
            text += indent;
        } else if (!first) {
            text += QLatin1Char(' ');
        }
        text += word;
        first = false;
    }
    return text + QLatin1Char('\n');
}

} // namespace

// Returns an exit code for a console command, or nullopt to start the GUI. The checks run in order
// (help, list-states, version, set-service-password), so "--help --version" prints only the help.
// It runs before any QCoreApplication exists, on the raw arguments.
std::optional<int> runConsoleCommand(const QStringList &arguments, Edition edition)
{
    const QString program = edition == Edition::internal ? QStringLiteral("kelvio-internal") : QStringLiteral("kelvio");
    QTextStream out(stdout);
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        out << "Usage: " << program << " [options]\n"
            << "Service and configuration tool for compressed-air measurement sensors.\n\n"
            << "Options:\n"
            << "  --help                   Show this help and exit.\n"
            << "  --version                Show the version and exit.\n"
            << "  --set-service-password   Read the service password from standard input and store\n"
            << "                           its salted hash in the settings of this installation.\n"
            << "  --quit-after-start       Quit once the main window is shown.\n"
            << "  --screenshot=<file.png>  Save a picture of the main window, then quit.\n"
            << pageOptionHelp(edition)
            << "  --state=<name>           Bring the page into a named state (chart-tab, log-viewer, ...).\n"
            << "  --width=<px>             Start with this window width.\n"
            << "  --height=<px>            Start with this window height.\n"
            << "  --theme=light|dark       The theme of this run.\n"
            << "  --lang=en|de             The UI language of this run.\n"
            << "  --connect=sim            Connect to the built-in simulator before the page is shown.\n"
            << "  --connect=tcp:<host>:<port>\n"
            << "                           Connect to a sensor over Modbus TCP before the page is shown.\n"
            << "  --settings=<folder>      Keep the preferences in this folder (a screenshot run uses\n"
            << "                           a temporary copy of the user's preferences otherwise).\n"
            << "  --list-states=<page>     List the named states of a page and exit.\n"
            << "  --drawer-open            Open the navigation menu after the start.\n"
            << "  --startup-probe          Print the time to the first frame and the memory, also by\n"
            << "                           step of the start, then quit.\n";
        return 0;
    }
    for (const QString &argument : arguments) {
        // The named states of a page, one a line (for scripts/screens).
        if (argument.startsWith(QLatin1String("--list-states="))) {
            // Takes the text between the first "=" and any second one: "--list-states=chart" gives
            // "chart".
            const QString name = argument.section(QLatin1Char('='), 1);
            const std::optional<MenuPageEnum> page = menuPageFromName(name);
            if (!page) {
                QTextStream(stderr) << noSuchPageText(name) << '\n';
                // An unknown page exits with 2, the same code kelvioMain uses for a bad start
                // option.
                return 2;
            }
            for (const PageState &state : pageStatesOf(*page))
                out << state.name << "\n";
            return 0;
        }
    }
    if (arguments.contains(QLatin1String("--version"))) {
        out << program << " " << KELVIO_VERSION << " (" << editionName(edition) << " edition)\n";
        return 0;
    }
    if (arguments.contains(QLatin1String("--set-service-password"))) {
        QTextStream in(stdin);
        QTextStream err(stderr);
        const auto settings = service_passwords::openInstallationSettings();
        QString report;
        // The report is collected first so that it goes as a whole to standard output on success
        // or to standard error on failure.
        QTextStream reportStream(&report);
        const int code = service_passwords::setFromInput(in, reportStream, *settings);
        (code == 0 ? out : err) << report;
        return code;
    }
    return std::nullopt;
}

// The probe starts first, then the console commands are answered, then come the terminate guard,
// the QApplication and its names, the option check and finally the event loop that runs the
// Startup.
int kelvioMain(int argc, char **argv, Edition edition)
{
    for (int i = 1; i < argc; ++i) {
        // Checked on the raw argv before anything else, so the probe's marks count from the very
        // start of the process.
        if (std::strcmp(argv[i], "--startup-probe") == 0)
            StartupProbe::marks().start();
    }
    {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        if (const std::optional<int> answered = runConsoleCommand(arguments, edition))
            return *answered;
    }
    // 1. The log target: output to the log file.
    const LogTarget logTarget{true};
    // 2. The error guard.
    installTerminateGuard();
    // 3. The toolkit.
    KelvioApplication application(argc, argv);
    // The organisation and application names are set before the options are checked and before
    // Startup, so every QSettings opened later with default arguments uses them.
    QCoreApplication::setOrganizationName(QStringLiteral("Halvenit"));
    QCoreApplication::setApplicationName(QStringLiteral("Kelvio"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVIO_VERSION));
    QApplication::setStyle(QStringLiteral("Fusion"));
    // With this setting, closing the main window also ends the event loop.
    QApplication::setQuitOnLastWindowClosed(true);
    StartupProbe::marks().mark("qt-application");

    // Qt's own argument list still holds the program name first, which QCommandLineParser::parse
    // skips.
    StartOptions options = StartOptions::fromArguments(QCoreApplication::arguments());
    if (const std::optional<QString> problem = options.problemFor(edition)) {
        std::fprintf(stderr, "%s\n", qPrintable(*problem));
        // An option problem ends the program before any window or Startup exists.
        return 2;
    }
    Startup startup(logTarget, edition, std::move(options));
    // 4-6 on the event loop; an error ends the start and is logged as "Unhandled exception".
    QTimer::singleShot(0, &startup, [&startup] { runDetached(startup.run()); });
    const int code = QApplication::exec();
    // Flushed once the event loop has ended, so the last log entries are written before the
    // program returns.
    GlobalLogger::instance().queue().flush();
    return code;
}
