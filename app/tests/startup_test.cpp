/*
 * Checks the program's start from outside and from inside. runProgram launches a built edition as
 * a separate offscreen process in a temporary home, adds --quit-after-start, and returns the exit
 * code, the console output and the log files. The StartupProcess tests match these against
 * expected lines, pictures and exit codes. InProcessStart points user settings and LOCALAPPDATA
 * into a temporary folder, then runs Startup inside the test process to check the chosen theme,
 * the scope and the restyling of open windows. The remaining tests cover parsing in StartOptions,
 * routing toolkit messages into the logger, and RunWatchdog.
 */
#include "app.h"
#include "app_menu/menu_pages.h"
#include "home_page.h"
#include "models/set/settings_model.h"
#include "shared/app_config.h"
#include "models/chart/chart_model.h"
#include "shared/app_scope.h"
#include "startup/run_watchdog.h"
#include "startup/startup.h"

#include "qr_i18n/app_localizations.h"
#include "qr_theme_package/theme_notifier.h"
#include "qr_utils/async.h"
#include "sensor_config/config_manager.h"
#include "test_support/fake_sensor_peer.h"
#include "test_support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

namespace {

// The result of one run. exitCode stays −1 when the run hung and was killed or did not exit
// normally. In the hung case console and logText stay empty.
struct ProgramRun {
    int exitCode = -1;
    QString logText; // every log file of the run, in name order
    QString console;
};

// Starts a built program offscreen in a home of its own, lets it quit once its
// window is shown, and collects its log files.
ProgramRun runProgram(const QString &program, const QTemporaryDir &home, QStringList arguments = {})
{
    // Starts from the test's own environment, then points every place the program writes under
    // home, so separate runs never share files or touch the user's. The offscreen platform needs
    // no display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LOCALAPPDATA"), home.filePath(QStringLiteral("local")));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    QProcess process;
    process.setProcessEnvironment(env);
    // Merged channels: console receives standard output and standard error as one text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Prepended so the program quits by itself once its window is shown, whatever options the
    // caller passes after it.
    arguments.prepend(QStringLiteral("--quit-after-start"));
    process.start(program, arguments);
    ProgramRun run;
    // After a kill, run is returned untouched, so the caller sees exit code −1 and no text.
    if (!process.waitForFinished(60000)) { // a hang guard, not a timing
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.console = QString::fromUtf8(process.readAll());
    // A crash also gives −1, because exitCode only means something after a normal exit.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Log files under the LOCALAPPDATA home whose names end in _app_logs.txt are joined in name
    // order. A file that cannot be opened is skipped.
    const QDir logs(home.filePath(QStringLiteral("local/Halvenit/Kelvio/logs")));
    for (const QString &name : logs.entryList({QStringLiteral("*_app_logs.txt")}, QDir::Files, QDir::Name)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            run.logText += QString::fromUtf8(file.readAll());
    }
    return run;
}

void writeThemeMode(const QString &configHome, const QString &mode)
{
    // An INI file under the given config home. With XDG_CONFIG_HOME pointing there, the started
    // program reads it as the user's preferences, which the screenshot tests depend on.
    QSettings store(configHome + QStringLiteral("/Halvenit/Kelvio.conf"), QSettings::IniFormat);
    store.setValue(QStringLiteral("app_theme_mode"), mode);
}

// A regex fragment for the start of an info log line: "[INFO] ", a four-digit-year date, a time
// with milliseconds and three more optional digits, then ": ". Tests add ^ and match it line by
// line.
const QString kLinePrefix = QStringLiteral(R"(\[INFO\] \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}(\d{3})?: )");

} // namespace

TEST(StartupProcess, BothEditionsWriteTheirStartLinesAndQuitCleanly)
{
    const struct {
        const char *program;
        const char *edition;
    } cases[] = {{KELVIO_CUSTOMER_BIN, "customer"}, {KELVIO_INTERNAL_BIN, "internal"}};
    // Each edition runs in a fresh home of its own, so the log files of one run cannot satisfy the
    // other's checks.
    for (const auto &c : cases) {
        QTemporaryDir home;
        const ProgramRun run = runProgram(QString::fromUtf8(c.program), home);
        ASSERT_EQ(run.exitCode, 0) << c.program << "\n" << run.console.toStdString();
        const QRegularExpression initialized(QStringLiteral("^") + kLinePrefix + QStringLiteral("Global logger initialized\\.$"),
                                             QRegularExpression::MultilineOption);
        // %1 is filled with the edition, and since arg replaces every %1, both places get it: for
        // example "edition: customer (customer)".
        const QRegularExpression started(
            QStringLiteral("^") + kLinePrefix
                + QStringLiteral("Starting app with flavor: qr \\(qr\\), edition: %1 \\(%1\\)$").arg(QString::fromUtf8(c.edition)),
            QRegularExpression::MultilineOption);
        const auto first = initialized.match(run.logText);
        const auto second = started.match(run.logText);
        ASSERT_TRUE(first.hasMatch()) << run.logText.toStdString();
        ASSERT_TRUE(second.hasMatch()) << run.logText.toStdString();
        // The logger's own line must come before the start line in the joined log text.
        EXPECT_LT(first.capturedStart(), second.capturedStart());
        EXPECT_FALSE(run.logText.contains(QStringLiteral("Unhandled exception"))) << run.logText.toStdString();
        // The host loads the gateway plug-in at start-up and unloads it at the end.
        EXPECT_TRUE(run.logText.contains(QStringLiteral("Gateway plug-in loaded: "))) << run.logText.toStdString();
        EXPECT_TRUE(run.logText.contains(QStringLiteral("Unloaded plug-in "))) << run.logText.toStdString();
    }
}

// --startup-probe: the first frame's line, then every step of the start in order, each
// with its time since main() began (not decreasing) and the resident memory then.
TEST(StartupProcess, ProbeReportsTheFirstFrameAndTheStepsInOrder)
{
    QTemporaryDir home;
    const ProgramRun run = runProgram(QString::fromUtf8(KELVIO_CUSTOMER_BIN), home, {QStringLiteral("--startup-probe")});
    ASSERT_EQ(run.exitCode, 0) << run.console.toStdString();
    // The console must hold a first-frame-ms line whose resident memory is non-zero, on a line of
    // its own.
    EXPECT_TRUE(run.console.contains(QRegularExpression(QStringLiteral("(^|\\n)first-frame-ms \\d+ rss-kb [1-9]\\d*\\n"))))
        << run.console.toStdString();
    QStringList names;
    // last starts at 0 and then follows each step's time, so any step earlier than the one before
    // it fails. names collects the order checked below.
    double last = 0;
    // Each step line gives a name, a time with a fractional part and a non-zero resident memory.
    const QRegularExpression step(QStringLiteral("^step (\\S+) (\\d+\\.\\d+) ([1-9]\\d*)$"), QRegularExpression::MultilineOption);
    for (auto it = step.globalMatch(run.console); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        names << match.captured(1);
        EXPECT_GE(match.captured(2).toDouble(), last) << match.captured(1).toStdString();
        last = match.captured(2).toDouble();
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("qt-application"), QStringLiteral("logger"), QStringLiteral("gateway-plugin"),
                                  QStringLiteral("settings"),
                                  QStringLiteral("definitions"), QStringLiteral("translations"), QStringLiteral("fonts"),
                                  QStringLiteral("first-page"), QStringLiteral("first-frame")}))
        << run.console.toStdString();
}

TEST(StartupProcess, ScreenshotSwitchSavesTheMainWindow)
{
    QTemporaryDir home;
    // Light mode is stored before the start, so the picture must show the light theme.
    writeThemeMode(home.filePath(QStringLiteral("config")), QStringLiteral("light"));
    const QString shot = home.filePath(QStringLiteral("shots/main.png"));
    const ProgramRun run = runProgram(QString::fromUtf8(KELVIO_CUSTOMER_BIN), home, {QStringLiteral("--screenshot=") + shot});
    ASSERT_EQ(run.exitCode, 0) << run.console.toStdString();
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 360);
    // The light theme's surface fills the page area (bottom right corner).
    EXPECT_EQ(image.pixelColor(image.width() - 5, image.height() - 5), QColor(0xF5FBF7));
}

// The screenshot entry: a page connected to the simulator, in the theme and language
// asked for; the user's preferences are read but never written.
TEST(StartupProcess, ScreenshotEntryShowsTheConnectedPageAndLeavesTheUsersPreferencesAlone)
{
    QTemporaryDir home;
    const QString userFile = home.filePath(QStringLiteral("config/Halvenit/Kelvio.conf"));
    writeThemeMode(home.filePath(QStringLiteral("config")), QStringLiteral("light"));
    // Reads the preferences file raw, or an empty array if it cannot be opened. Equal bytes before
    // and after show that the run wrote nothing there.
    const auto userPreferences = [&] {
        QFile file(userFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = userPreferences();
    const QString shot = home.filePath(QStringLiteral("shots/actuals.png"));
    // The internal edition on a given page and state, connected to the simulator, with the dark
    // theme, German and a fixed 900 × 640 size.
    const ProgramRun run = runProgram(QString::fromUtf8(KELVIO_INTERNAL_BIN), home,
                                      {QStringLiteral("--page=actuals"), QStringLiteral("--state=chart-tab"),
                                       QStringLiteral("--connect=sim"), QStringLiteral("--theme=dark"),
                                       QStringLiteral("--lang=de"), QStringLiteral("--width=900"),
                                       QStringLiteral("--height=640"), QStringLiteral("--screenshot=") + shot});
    ASSERT_EQ(run.exitCode, 0) << run.console.toStdString();
    EXPECT_FALSE(run.logText.contains(QStringLiteral("did not connect"))) << run.logText.toStdString();
    EXPECT_FALSE(run.logText.contains(QStringLiteral("No state"))) << run.logText.toStdString();
    EXPECT_FALSE(run.logText.contains(QStringLiteral("Unhandled exception"))) << run.logText.toStdString();
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 900);
    EXPECT_EQ(image.height(), 640);
    // The dark theme, although the user's preferences choose the light one.
    EXPECT_LT(image.pixelColor(image.width() - 5, image.height() - 5).lightness(), 80);
    EXPECT_EQ(userPreferences(), before);
}

namespace {

class InProcessStart : public ::testing::Test {
protected:
    // setPath sends native-format user settings into the temporary folder, and LOCALAPPDATA points
    // there too, so Startup's settings and logs stay there. Each test starts in English, and
    // TearDown sets English again.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        qputenv("LOCALAPPDATA", m_dir.filePath(QStringLiteral("local")).toLocal8Bit());
        AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
    }
    void TearDown() override { AppLocalizations::instance().setLanguageCode(QStringLiteral("en")); }
    void storeThemeMode(const QVariant &mode)
    {
        // Opens the user settings under the program's names, already redirected by SetUp. clear()
        // removes any earlier value, and an invalid QVariant leaves the key absent.
        QSettings store(QStringLiteral("Halvenit"), QStringLiteral("Kelvio"));
        store.clear();
        if (mode.isValid())
            store.setValue(QStringLiteral("app_theme_mode"), mode);
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(InProcessStart, OnlyTheExactTextLightSelectsTheLightTheme)
{
    // Set before starting, so that AppConfig reports this version, as checked in the loop.
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVIO_VERSION));
    const struct {
        QVariant stored;
        Brightness expected;
    } cases[] = {
        {QVariant(), Brightness::dark},
        {QStringLiteral("light"), Brightness::light},
        {QStringLiteral("Light"), Brightness::dark},
        {QStringLiteral("dark"), Brightness::dark},
        {QStringLiteral(" light"), Brightness::dark},
    };
    // Each case runs a full start. Only the exact text "light" gives the light theme. A missing
    // value, another letter case or a leading space all give dark.
    for (const auto &c : cases) {
        storeThemeMode(c.stored);
        RecordedLog log;
        Startup startup(LogTarget{}, Edition::internal, StartOptions{});
        QSignalSpy started(&startup, &Startup::started);
        // runTask waits for runApp to finish. Startup must then have emitted started exactly once.
        runTask(startup.runApp());
        ASSERT_TRUE(waitUntil([&] { return started.count() == 1; }));
        const ThemeData &theme = startup.scope()->themeNotifier().value();
        EXPECT_EQ(theme.brightness(), c.expected) << c.stored.toString().toStdString();
        EXPECT_EQ(theme.colorScheme.primary, QColor(0x00A88F));
        // Every open window shows the chosen theme.
        EXPECT_EQ(startup.app()->homePage()->palette().color(QPalette::Window), theme.colorScheme.surface);
        EXPECT_TRUE(startup.app()->homePage()->isVisible());
        EXPECT_EQ(AppScope::instance(), startup.scope());
        EXPECT_TRUE(startup.scope()->settingsModel().isLoaded());
        // The live chart's model starts from its defaults in every run.
        EXPECT_TRUE(startup.scope()->chartModel().chartValues().isEmpty());
        // The chart model starts from defaults every run: no values and a timespan of 60.
        EXPECT_EQ(startup.scope()->chartModel().chartSettings()->timespan, 60);
        EXPECT_EQ(AppConfig::shared().edition, Edition::internal);
        EXPECT_EQ(AppConfig::shared().version, QStringLiteral(KELVIO_VERSION));
        // The internal edition shows the factory pages, and the customer edition does not, as the
        // next test checks.
        EXPECT_TRUE(FeaturePolicy::showFactory());
        // The window title is the loaded brand's application name.
        ASSERT_TRUE(ConfigManager::instance().hasBrand());
        EXPECT_EQ(AppConfig::shared().appName, ConfigManager::instance().brand()->appname);
        EXPECT_EQ(startup.app()->homePage()->windowTitle(), AppConfig::shared().appName);
        EXPECT_TRUE(log.contains(QStringLiteral("Starting app with flavor: qr (qr), edition: internal (internal)")));
    }
}

TEST_F(InProcessStart, SwitchingTheThemeRestylesTheOpenWindows)
{
    storeThemeMode(QVariant());
    Startup startup(LogTarget{}, Edition::customer, StartOptions{});
    runTask(startup.runApp());
    HomePage *home = startup.app()->homePage();
    QWidget other;
    other.show();
    ThemeNotifier &themes = startup.scope()->themeNotifier();
    themes.setLightMode(Branding::qr);
    // A top-level widget the application did not create is restyled too, so the theme reaches
    // every open window, not only the home page.
    for (QWidget *w : {static_cast<QWidget *>(home), &other})
        EXPECT_EQ(w->palette().color(QPalette::Window), QColor(0xF5FBF7));
    themes.setDarkMode(Branding::qr);
    for (QWidget *w : {static_cast<QWidget *>(home), &other})
        EXPECT_EQ(w->palette().color(QPalette::Window), QColor(0x282D30));
    EXPECT_FALSE(FeaturePolicy::showFactory());

    // At the application's own time base the colours cross-fade and end on the new theme.
    const double testScale = delayScale();
    setDelayScale(1.0);
    themes.setLightMode(Branding::qr);
    // Done once the home page's window colour is the light surface and the application style sheet
    // equals the theme's.
    EXPECT_TRUE(waitUntil([&] {
        return home->palette().color(QPalette::Window) == QColor(0xF5FBF7)
               && qApp->styleSheet() == themes.value().styleSheet();
    }));
    setDelayScale(testScale);
}

TEST(StartOptionsTest, SwitchesFromTheCommandLine)
{
    // fromArguments takes the whole argument list with the program name first.
    EXPECT_FALSE(StartOptions::fromArguments({QStringLiteral("kelvio")}).quitAfterStart);
    EXPECT_TRUE(StartOptions::fromArguments({QStringLiteral("kelvio"), QStringLiteral("--quit-after-start")}).quitAfterStart);
    const StartOptions shot = StartOptions::fromArguments({QStringLiteral("kelvio"), QStringLiteral("--screenshot=/tmp/a.png")});
    // A screenshot path implies quitting after the start, without --quit-after-start.
    EXPECT_TRUE(shot.quitAfterStart);
    EXPECT_EQ(shot.screenshotPath, QStringLiteral("/tmp/a.png"));
}

TEST(QtMessages, ToolkitWarningsReachTheLogger)
{
    RecordedLog log;
    // Routes Qt's messages to the logger. qInstallMessageHandler(nullptr) restores Qt's default
    // handler before the checks, so later output does not go to this test's log.
    installQtMessageRouting();
    qWarning("QLayout: Attempting to add QLayout \"\" to QWidget \"\", which already has a layout");
    qInstallMessageHandler(nullptr);
    ASSERT_TRUE(log.contains(QStringLiteral("Qt framework error: QLayout: Attempting to add QLayout")));
    // The routed warning is recorded at level Severe.
    EXPECT_EQ(log.records().last().level, LogLevel::Severe);
}

// --help and --version answer on the console without starting the user interface; the
// help names every page --page takes in that edition, and no other.
TEST(StartupProcess, HelpAndVersionAnswerOnTheConsole)
{
    const struct {
        const char *program;
        Edition edition;
    } editions[] = {{KELVIO_CUSTOMER_BIN, Edition::customer}, {KELVIO_INTERNAL_BIN, Edition::internal}};
    for (const auto &[program, edition] : editions) {
        SCOPED_TRACE(program);
        QTemporaryDir home;
        // Each edition gets its own home, and LOCALAPPDATA points into it, so a logger that
        // started would create the local folder checked at the end.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display at all: a GUI start would fail.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("LOCALAPPDATA"), home.filePath(QStringLiteral("local")));
        for (const QString &option : {QStringLiteral("--help"), QStringLiteral("--version")}) {
            QProcess process;
            process.setProcessEnvironment(env);
            process.start(QString::fromUtf8(program), {option});
            // A hang guard: help and version must end within 30 s.
            ASSERT_TRUE(process.waitForFinished(30000));
            const QString out = QString::fromUtf8(process.readAllStandardOutput());
            EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
            if (option == QLatin1String("--help")) {
                for (const char *listed : {"--version", "--screenshot=", "--quit-after-start", "--set-service-password"})
                    EXPECT_TRUE(out.contains(QLatin1String(listed))) << listed;
                // The --page entry, up to the next option: its list of names.
                const qsizetype from = out.indexOf(QStringLiteral("--page=<name>"));
                // The search starts at the --page entry and stops at the next line that begins
                // with two spaces and "--", which starts the next option.
                const qsizetype to = out.indexOf(QStringLiteral("\n  --"), from);
                ASSERT_GE(from, 0) << out.toStdString();
                const QString entry = out.mid(from, to - from);
                // The names follow the first colon. Split on commas, periods and whitespace, they
                // must equal menuPageName of each page of pagesOfEdition, in that order.
                const qsizetype colon = entry.indexOf(QLatin1Char(':'));
                ASSERT_GE(colon, 0) << entry.toStdString();
                QStringList listed;
                for (const QString &word : entry.mid(colon + 1).split(QRegularExpression(QStringLiteral("[,.\\s]+")),
                                                                     Qt::SkipEmptyParts))
                    listed << word;
                QStringList pages;
                for (MenuPageEnum page : pagesOfEdition(edition))
                    pages << menuPageName(page);
                EXPECT_EQ(listed, pages) << entry.toStdString();
            } else {
                EXPECT_TRUE(out.contains(QStringLiteral(KELVIO_VERSION))) << out.toStdString();
            }
        }
        EXPECT_FALSE(QDir(home.filePath(QStringLiteral("local"))).exists()) << "no logger was started";
    }
}

// --page and --state name only what the edition has; anything else is refused before the
// window opens, with a message and a non-zero exit code.
TEST(StartOptionsTest, PagesAndStatesTheEditionDoesNotHaveAreRefused)
{
    // Returns the refusal message for that edition, or an empty string when the arguments are
    // accepted. The program name is prepended because fromArguments expects it first.
    const auto problem = [](Edition edition, QStringList arguments) {
        arguments.prepend(QStringLiteral("kelvio"));
        return StartOptions::fromArguments(arguments).problemFor(edition).value_or(QString());
    };
    // Pages only the internal edition has: the customer edition refuses each with its message, and
    // the internal edition accepts them.
    for (const char *page : {"history", "analysis", "factory", "password-manager", "normcurve-writer", "register-tool",
                             "factory-forms"}) {
        const QString option = QStringLiteral("--page=") + QLatin1String(page);
        EXPECT_EQ(problem(Edition::customer, {option}),
                  QStringLiteral("The customer edition has no page \"%1\".").arg(QLatin1String(page)));
        EXPECT_EQ(problem(Edition::internal, {option}), QString()) << page;
    }
    // Pages both editions have are accepted by the customer edition, and so is a state the page
    // has.
    for (const char *page : {"connect", "actuals", "config", "update", "settings", "about", "support"})
        EXPECT_EQ(problem(Edition::customer, {QStringLiteral("--page=") + QLatin1String(page)}), QString()) << page;
    EXPECT_EQ(problem(Edition::customer, {QStringLiteral("--page=actuals"), QStringLiteral("--state=chart-tab")}), QString());
    // Each kind of refusal has its own message: an unknown page, an unknown option, a missing
    // value, a state the page lacks, and a --connect value other than sim or tcp.
    EXPECT_EQ(problem(Edition::internal, {QStringLiteral("--page=nowhere")}),
              QStringLiteral("There is no page \"nowhere\" (--help lists the pages)."));
    EXPECT_EQ(problem(Edition::customer, {QStringLiteral("--list-pages"), QStringLiteral("--page=config")}),
              QStringLiteral("Unknown option 'list-pages' (--help lists the options)."));
    EXPECT_EQ(problem(Edition::internal, {QStringLiteral("--page")}),
              QStringLiteral("Missing value after '--page' (--help lists the options)."));
    EXPECT_EQ(problem(Edition::internal, {QStringLiteral("--page=settings"), QStringLiteral("--state=chart-tab")}),
              QStringLiteral("The page \"settings\" has no state \"chart-tab\" (--list-states=settings lists them)."));
    EXPECT_EQ(problem(Edition::internal, {QStringLiteral("--connect=serial")}),
              QStringLiteral("--connect takes \"sim\" or \"tcp:<host>:<port>\", not \"serial\"."));
}

// A page of the other edition, an option or a page the program does not know ends the run before
// the window opens: the message on the console, exit code 2, no picture.
TEST(StartupProcess, APageOfTheOtherEditionOrAnUnknownOptionEndsTheRunWithAMessage)
{
    const struct {
        const char *option;
        const char *message;
    } cases[] = {{"--page=history", "The customer edition has no page \"history\"."},
                 {"--list-pages", "Unknown option 'list-pages' (--help lists the options)."},
                 {"--list-states=charts", "There is no page \"charts\" (--help lists the pages)."}};
    // Each case runs the customer edition with a simulator connection and a screenshot path. No
    // picture may exist afterwards, so the refusal comes before the window.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        QTemporaryDir home;
        const QString shot = home.filePath(QStringLiteral("shot.png"));
        const ProgramRun run = runProgram(QString::fromUtf8(KELVIO_CUSTOMER_BIN), home,
                                          {QString::fromUtf8(c.option), QStringLiteral("--connect=sim"),
                                           QStringLiteral("--screenshot=") + shot});
        // Exit code 2 for refused options.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.console.contains(QString::fromUtf8(c.message))) << run.console.toStdString();
        EXPECT_FALSE(QFile::exists(shot));
    }
}

// The watchdog waits the limit it was given through delay() and then ends the run with
// the step it was at; a run that ended first is left alone.
TEST(RunWatchdogTest, EndsARunStillGoingAfterItsLimitAndNamesItsStep)
{
    QList<std::chrono::milliseconds> asked;
    // Records each duration passed to delay(). The watchdog must ask exactly once, for
    // screenshotLimit itself, unscaled.
    setDelayObserver([&](std::chrono::milliseconds duration, std::chrono::milliseconds) { asked << duration; });
    QStringList ended;
    // The callback takes the place of ending the process and only collects the message.
    RunWatchdog watchdog(RunWatchdog::screenshotLimit, [&](const QString &message) { ended << message; });
    watchdog.start();
    // A step set after start still appears in the message, so the watchdog reads the step when it
    // fires, not when it starts.
    watchdog.setStep(QStringLiteral("entering the state chart-view"));
    ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }));
    setDelayObserver({});
    EXPECT_EQ(asked, QList<std::chrono::milliseconds>{std::chrono::milliseconds(RunWatchdog::screenshotLimit)});
    // The limit is stated in seconds in the message, together with the last step.
    EXPECT_EQ(ended, QStringList{QStringLiteral("The run did not end within 120 s (at: entering the state chart-view); "
                                                "it is ended.")});
    EXPECT_TRUE(watchdog.hasExpired());

    QStringList late;
    RunWatchdog stopped(RunWatchdog::screenshotLimit, [&](const QString &message) { late << message; });
    stopped.start();
    // Stopped before its limit, so the callback is never called and hasExpired stays false.
    stopped.stop();
    QTest::qWait(400); // beyond the scaled limit (120 ms)
    EXPECT_TRUE(late.isEmpty());
    EXPECT_FALSE(stopped.hasExpired());
}

// Several screenshot entries at once, on the simulator and over Modbus TCP against the
// fake sensor: each ends by itself within the watchdog's bound, with its picture; a
// sensor that cannot be reached ends its run with a message and a non-zero exit code.
TEST(StartupProcess, ScreenshotEntriesRunSideBySideAllEndWithinTheBound)
{
    // A fake sensor reachable over Modbus TCP only, loaded with a sensor profile. The profile
    // command must answer ok before any run starts.
    FakeSensorPeer peer(FakeSensorPeer::Options{.rtu = false});
    ASSERT_TRUE(peer.start()) << peer.error().toStdString();
    ASSERT_EQ(peer.command(QStringLiteral("profile RQ310_330_v2")), QStringLiteral("ok"));
    // A port nobody listens on: a listener opened and closed again.
    quint16 closedPort = 0;
    {
        // Leaving this block destroys the server and closes its listener, so closedPort is a local
        // port with no listener.
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        closedPort = server.serverPort();
    }
    const QString tcp = QStringLiteral("--connect=tcp:127.0.0.1:%1").arg(peer.tcpPort());
    struct Entry {
        const char *program;
        QStringList arguments;
        int exitCode;
        QString console; // a text its console must hold
    };
    // All runs but the last must exit 0 with a picture. The last, aimed at closedPort, must end
    // with exit code 4 and the connection message on its console.
    const QList<Entry> entries = {
        {KELVIO_INTERNAL_BIN, {"--page=history", "--state=chart-view", "--connect=sim", "--theme=dark", "--lang=de", "--width=1100"}, 0, {}},
        {KELVIO_CUSTOMER_BIN, {"--page=settings", "--connect=sim", "--theme=light", "--lang=de", "--width=420"}, 0, {}},
        {KELVIO_INTERNAL_BIN, {"--page=factory-forms", "--state=zero-point", "--connect=sim", "--theme=dark", "--width=1100"}, 0, {}},
        {KELVIO_INTERNAL_BIN, {"--page=factory", "--connect=sim", "--width=420"}, 0, {}},
        {KELVIO_CUSTOMER_BIN, {"--page=actuals", tcp, "--width=1100"}, 0, {}},
        {KELVIO_INTERNAL_BIN, {"--page=config", tcp, "--lang=de", "--width=420"}, 0, {}},
        {KELVIO_CUSTOMER_BIN, {"--page=actuals", QStringLiteral("--connect=tcp:127.0.0.1:%1").arg(closedPort)}, 4,
         QStringLiteral("Screenshot: the sensor did not connect")},
    };
    QTemporaryDir home;
    std::vector<std::unique_ptr<QProcess>> processes;
    // All processes are started before any is waited for, so they run side by side. Each uses a
    // subfolder named by its index for its home, config, logs and screenshot.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString own = home.filePath(QString::number(i));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LOCALAPPDATA"), own + QStringLiteral("/local"));
        env.insert(QStringLiteral("HOME"), own);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), own + QStringLiteral("/config"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QString::fromUtf8(entries[i].program),
                       QStringList(entries[i].arguments) << QStringLiteral("--screenshot=%1/shot.png").arg(own));
        processes.push_back(std::move(process));
    }
    // Each within the bound, counted from the start of all of them (a hang guard, not a timing).
    QElapsedTimer since;
    since.start();
    // One bound for all runs: the watchdog's limit plus 20 s, counted from when they all started.
    const qint64 bound = std::chrono::milliseconds(RunWatchdog::screenshotLimit).count() + 20000;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].arguments.join(QLatin1Char(' ')).toStdString());
        QProcess &process = *processes[size_t(i)];
        // The time left of the common bound, at least 1 ms. A negative value must never reach
        // waitForFinished, since Qt treats −1 as waiting without limit.
        const bool ended = process.waitForFinished(int(std::max<qint64>(1, bound - since.elapsed())));
        if (!ended) {
            // A run still going is killed, so its console can be read and it does not outlive the
            // test.
            process.kill();
            process.waitForFinished();
        }
        const QString console = QString::fromUtf8(process.readAll());
        ASSERT_TRUE(ended) << "still running after the bound\n" << console.toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), entries[i].exitCode) << console.toStdString();
        // A picture exists exactly for the runs expected to exit 0.
        EXPECT_EQ(QFile::exists(home.filePath(QString::number(i) + QStringLiteral("/shot.png"))), entries[i].exitCode == 0);
        if (!entries[i].console.isEmpty()) {
            EXPECT_TRUE(console.contains(entries[i].console)) << console.toStdString();
        }
    }
}
