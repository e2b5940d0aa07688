#pragma once

#include "shared/app_config.h"

#include "global_logger/global_logger.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class App;
class AppScope;
class PluginHost;

// Switches for diagnostics and tests, from the command line.
struct StartOptions {
    // Quit once the main window is shown and the language restored.
    bool quitAfterStart = false;
    // Save a picture of the main window to this PNG file, then quit.
    QString screenshotPath;
    // The menu page to show after the start ("about", "settings", ...); empty: Connect.
    QString page;
    // A named state of that page to bring it into (an open dialog, a tab).
    QString state;
    // The window size to start with (0: the default size).
    int windowWidth = 0;
    int windowHeight = 0;
    // "light" or "dark"; empty: the stored choice.
    QString theme;
    // "en" or "de"; empty: the stored choice.
    QString language;
    // "sim": connect to the built-in simulator before the page is shown; "tcp:<host>:<port>":
    // to a sensor over Modbus TCP.
    QString connect;
    // Where the preferences go. A screenshot run without it uses a temporary folder that
    // starts as a copy of the user's preferences, so the user's file is never written.
    QString settingsFolder;
    // Open the navigation drawer (in the narrow layout it starts closed).
    bool drawerOpen = false;
    // Print the time to the first shown frame and the resident memory, then quit.
    bool startupProbe = false;
    // What the parser could not take (an unknown option, a missing value), in its words;
    // empty when the command line was understood.
    QString argumentError;

    // Parsed with QCommandLineParser.
    static StartOptions fromArguments(const QStringList &arguments);
    // Why this edition cannot start with these options (an option it does not know, a page
    // it does not have, a state the page does not have, a link it cannot name); none when
    // it can.
    std::optional<QString> problemFor(Edition edition) const;
    // Whether the run's preferences go to a folder of their own.
    bool redirectsSettings() const { return !screenshotPath.isEmpty() || !settingsFolder.isEmpty(); }
};

// The start-up of the application. It lives for the whole run and owns the
// application-wide objects and the root of the user interface.
class Startup : public QObject {
    Q_OBJECT
public:
    Startup(LogTarget logTarget, Edition edition, StartOptions options);
    ~Startup() override;

    // Logger, toolkit message routing, then runApp. Errors escaping it are logged as
    // "Unhandled exception" by the caller's guard, and the steps after them do not run.
    QCoro::Task<> run();

    // The steps after the logger: the application-wide objects, theme, branding,
    // build record, start log line, and the root shown.
    QCoro::Task<> runApp();

    AppScope *scope() const { return m_scope.get(); }
    App *app() const { return m_app.get(); }

signals:
    // The main window is shown and the stored language applied.
    void started();

private:
    void finishForOptions();
    QCoro::Task<> runScreenshot();
    // Connects as the Connect page does; true once the main window counts the sensor as
    // connected. A failure the procedure shows in a dialog ends the wait with false and
    // its text in `failure`.
    QCoro::Task<bool> connectForScreenshot(QString *failure);
    QCoro::Task<> runConnectAction();
    // Ends the run: `code` 0 after the picture, else a message on standard error first.
    void endRun(int code, const QString &message = QString());
    // The step a run is at, for the watchdog's message.
    void setStep(const QString &step);
    void applyWindowOptions();
    void redirectSettings();
    void loadGatewayPlugin();

    LogTarget m_logTarget;
    Edition m_edition;
    StartOptions m_options;
    std::unique_ptr<PluginHost> m_pluginHost;
    std::unique_ptr<AppScope> m_scope;
    std::unique_ptr<App> m_app;
    std::unique_ptr<class QTemporaryDir> m_settingsDir;
    // The bound of a screenshot run (none otherwise).
    class RunWatchdog *m_watchdog = nullptr;
    bool m_connectActionDone = false;
};

// Where the gateway plug-in library is looked for: KELVIO_PELLIX_PLUGIN when set, else
// beside the program, else where the build put it.
QString gatewayPluginPath();

// Routes the toolkit's messages to the application logger (after printing them to
// the console as Qt would): warnings and errors as "Qt framework error: <text>".
void installQtMessageRouting();

// The process-wide error guard: exceptions that escape an event handler or a slot
// are logged as "Unhandled exception" and the program goes on; std::terminate logs
// the same before the program ends.
void installTerminateGuard();

// What the program answers on the console without starting the user interface:
// --help, --version and --set-service-password. None for a normal start.
std::optional<int> runConsoleCommand(const QStringList &arguments, Edition edition);

// The program: a Qt application with the guard, the start-up scheduled on its event
// loop. Returns the exit code.
int kelvioMain(int argc, char **argv, Edition edition);
