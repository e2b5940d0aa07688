/*
 * Tests the application's home page end to end. It covers the drawer's labels per edition and
 * language, its restyling on a theme change, and how pages are made and dropped. It also covers
 * the timed connection check and its lost-link notice, the wake lock, the password lock on
 * Factory, the wide and narrow layouts and the app bar's actions, plus a few checks on the page
 * table, the configuration tabs and lazily drawn icons. The fixture loads the sensor definitions
 * once per suite, hands the loaded configuration to the scope's sensor before each test, and
 * builds a HomePage only when a test calls show(). Tests then drive the page through choose() and
 * connectSimulator() and poll with waitUntil, because selection runs as a detached coroutine.
 */
#include "app_test_fixture.h"

#include "app_menu/page_table.h"
#include "pages/actuals/actuals_page.h"
#include "pages/chart_settings/chart_settings_page.h"
#include "home_page.h"
#include "shared/icons.h"
#include "shared/privileged_access_guard.h"
#include "shared/service_passwords.h"

#include "connection/connection_params.h"
#include "qr_utils/async.h"
#include "qr_sensor/com_service_manager.h"
#include "sensor_config/config_manager.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/qr_controls/connection_status_icon.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace {

// Stored through setServicePassword before the Factory test opens the window, and typed later into
// the dialog as the correct answer.
constexpr const char *kServicePassword = "t3stP4ss"; // a test value, set into a temporary settings file

// Reads every row of the drawer list in row order, so comparing against an expected list checks
// both the labels and their order.
QStringList drawerLabels(const HomePage &home)
{
    QStringList labels;
    for (int i = 0; i < home.menuList()->count(); ++i)
        labels << home.menuList()->item(i)->text();
    return labels;
}

// Per-test state is the HomePage in home; the temporary definitions directory is shared by the
// whole suite.
class HomePageTest : public AppFixture {
protected:
    // The simulator's sensor type, as the Connect page loads it before it reports a connection.
    static void SetUpTestSuite()
    {
        // The definitions are loaded relative to this directory's path; it lives until
        // TearDownTestSuite.
        s_definitions = new QTemporaryDir;
        ConfigManager &catalogue = ConfigManager::instance();
        const QString base = s_definitions->path();
        // Configuration, parameter definitions and unit definitions are loaded in this order from
        // the same base; a failing step stops the suite setup there, because ASSERT returns from
        // the function.
        ASSERT_TRUE(runTask(catalogue.loadConfig(base, QStringLiteral("11111114_en.json"))));
        ASSERT_TRUE(runTask(catalogue.loadParadef(base)));
        ASSERT_TRUE(runTask(catalogue.loadUnitdef(base)));
    }
    static void TearDownTestSuite()
    {
        // Resetting the pointer after deleting lets a later run of the suite create a fresh
        // directory.
        delete s_definitions;
        s_definitions = nullptr;
    }
    void SetUp() override
    {
        AppFixture::SetUp();
        // Clears the guard's state so that an unlock or an open dialog from one test does not
        // carry into the next.
        PrivilegedAccessGuard::resetForTests();
        // The catalogue is loaded once per suite, so each test copies its configuration into this
        // test's sensor here.
        scope->qrSensor().setConfiguration(*ConfigManager::instance().config());
    }
    void TearDown() override
    {
        // The page is built from *scope, so it is destroyed first; then the communication worker
        // is stopped, and only then does the base fixture tear down.
        home.reset();
        runTask(ComServiceManager::instance().stopWorker());
        AppFixture::TearDown();
    }
    // Each call builds a new HomePage and replaces any earlier one; 1100 is the default width, and
    // the layout test passes wideLayoutMinWidth instead.
    HomePage &show(int width = 1100)
    {
        home = std::make_unique<HomePage>(LogTarget{}, *scope);
        home->resize(width, 720);
        home->show();
        return *home;
    }
    // Connects the simulator as the Connect page would, then reports it.
    void connectSimulator()
    {
        // Picks the RQ family over the simulated protocol. A failed connect returns early through
        // ASSERT, so onSensorConnected is called only after a successful connection.
        CommunicationService &service = scope->communicationService();
        service.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
        runTask(service.init());
        ASSERT_TRUE(runTask(service.connect(false)));
        home->onSensorConnected();
    }
    void choose(MenuPageEnum page)
    {
        // The index is the position in the edition's own page list, not the enum value. A page
        // missing from the edition fails here instead of selecting a wrong row.
        const int index = int(home->viewModel().menuPages().indexOf(page));
        ASSERT_GE(index, 0);
        // Not awaited, so callers wait with waitUntil for the page or selection to change.
        runDetached(home->onMenuItemChanged(index));
    }
    // Pages are identified by object name, such as "aboutPage" or "disconnectedPlaceholder".
    QString shownPage() const { return home->currentPage()->objectName(); }
    void setServicePassword(const QString &password)
    {
        // Writes into the installation settings opened here; the test fails if storing returns
        // false.
        auto settings = service_passwords::openInstallationSettings();
        ASSERT_TRUE(service_passwords::storePassword(password, *settings));
    }

    std::unique_ptr<HomePage> home;
    static inline QTemporaryDir *s_definitions = nullptr;
};

} // namespace

// The drawer's list takes the theme's colours when it is rebuilt (here by a language
// switch), and a rebuild without new colours keeps its style sheet.
TEST_F(HomePageTest, TheDrawerTakesTheThemeColoursWhenRebuilt)
{
    // Starts from English and light mode so the first style sheet serves as the light baseline.
    AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
    scope->themeNotifier().setLightMode(Branding::qr);
    applyTheme(scope->themeNotifier().value());
    show();
    const QString light = home->menuList()->styleSheet();
    // The dark pass runs first and the light pass second; in each pass the switch to German is
    // what rebuilds the list.
    for (bool dark : {true, false}) {
        dark ? scope->themeNotifier().setDarkMode(Branding::qr) : scope->themeNotifier().setLightMode(Branding::qr);
        applyTheme(scope->themeNotifier().value());
        AppLocalizations::instance().setLanguageCode(QStringLiteral("de"));
        const QString sheet = home->menuList()->styleSheet();
        EXPECT_TRUE(sheet.contains(home->palette().color(QPalette::WindowText).name())) << dark;
        // The rebuilt sheet equals the light baseline only in the light pass, so the dark pass
        // proves that new colours were taken.
        EXPECT_EQ(sheet == light, !dark);
        AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
        // Switching back to English rebuilds without a theme change and must leave the sheet
        // exactly as it was.
        EXPECT_EQ(home->menuList()->styleSheet(), sheet);
    }
}

TEST_F(HomePageTest, EachEditionListsItsPagesInBothLanguages)
{
    // Customer lists seven entries and internal lists ten, in drawer order; untranslated labels
    // stay the same in both languages.
    const struct {
        Edition edition;
        const char *language;
        QStringList labels;
    } cases[] = {
        {Edition::customer, "en", {"Connect", "Actuals", "Configuration", "Sensor Update", "Settings", "About", "Support"}},
        {Edition::customer, "de", {"Connect", "Messwerte", "Konfiguration", "Sensor Update", "Einstellungen", "Über", "Support"}},
        {Edition::internal, "en",
         {"Connect", "Actuals", "History", "Analysis", "Configuration", "Sensor Update", "Factory", "Settings", "About",
          "Support"}},
        {Edition::internal, "de",
         {"Connect", "Messwerte", "History", "Analysis", "Konfiguration", "Sensor Update", "Factory", "Einstellungen",
          "Über", "Support"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(editionName(c.edition), QLatin1String(c.language)).toStdString());
        // The old page is dropped before makeScope replaces the scope it was built from.
        home.reset();
        makeScope(c.edition);
        // The page is built in English and then switched, so the labels are checked after a
        // runtime language change rather than at construction.
        AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
        show();
        AppLocalizations::instance().setLanguageCode(QString::fromLatin1(c.language));
        EXPECT_EQ(drawerLabels(*home), c.labels);
        // Entry i selects entry i of the edition's page list; the title follows the language.
        for (int i = 0; i < c.labels.size(); ++i) {
            const MenuPageEnum page = home->viewModel().menuPages().at(i);
            // Factory is skipped because choosing it goes through the password lock tested in
            // FactoryOpensOnlyBehindTheLock.
            if (page == MenuPageEnum::factory)
                continue;
            runDetached(home->onMenuItemChanged(i));
            // The selection changes asynchronously; the title and the drawer row are checked only
            // after it has settled.
            ASSERT_TRUE(waitUntil([&] { return home->viewModel().selectedMenuPage() == page; }));
            EXPECT_EQ(home->title(), c.labels.at(i));
            EXPECT_EQ(home->menuList()->currentRow(), i);
        }
    }
}

TEST_F(HomePageTest, PagesOfTheInternalEditionOpenInItOnly)
{
    for (const Edition edition : {Edition::customer, Edition::internal}) {
        SCOPED_TRACE(editionName(edition).toStdString());
        home.reset();
        makeScope(edition);
        show();
        for (const MenuPageEnum page :
             {MenuPageEnum::normcurveWriter, MenuPageEnum::registerTool, MenuPageEnum::factoryForms, MenuPageEnum::history,
              MenuPageEnum::analysis, MenuPageEnum::passwordManager}) {
            // Uses openPage directly, since these pages have no drawer entry in the customer
            // edition and choose() would fail its index check.
            home->openPage(page);
            // A refused page leaves the selection on whatever was selected before.
            const bool opened = home->viewModel().selectedMenuPage() == page;
            EXPECT_EQ(opened, edition == Edition::internal) << menuPageName(page).toStdString();
        }
    }
}

TEST_F(HomePageTest, PagesAreMadeWhenChosenAndDroppedWhenLeftButConnectStays)
{
    show();
    QWidget *connectPage = home->connectPage();
    // The Connect page is shown first after construction.
    EXPECT_EQ(home->currentPage(), connectPage);

    choose(MenuPageEnum::about);
    ASSERT_TRUE(waitUntil([&] { return shownPage() == QLatin1String("aboutPage"); }));
    // The QPointer and the destroyed spy observe deletion without touching a freed widget.
    QPointer<QWidget> about = home->currentPage();
    QSignalSpy aboutGone(about.data(), &QObject::destroyed);

    choose(MenuPageEnum::settings);
    ASSERT_TRUE(waitUntil([&] { return shownPage() == QLatin1String("settingsPage"); }));
    // Deletion can be deferred, so the test waits for the signal instead of checking right away.
    EXPECT_TRUE(waitUntil([&] { return aboutGone.count() == 1; })) << "the page left is deleted";
    QSignalSpy settingsGone(home->currentPage(), &QObject::destroyed);

    home->switchToConnectPage();
    ASSERT_TRUE(waitUntil([&] { return home->currentPage() == connectPage; }));
    EXPECT_TRUE(waitUntil([&] { return settingsGone.count() == 1; }));

    // Coming back makes a new page.
    choose(MenuPageEnum::about);
    ASSERT_TRUE(waitUntil([&] { return shownPage() == QLatin1String("aboutPage"); }));
    // Leaving Connect does not delete it, so the same pointer comes back.
    EXPECT_EQ(home->connectPage(), connectPage) << "the Connect page is made once";
    // A page that needs no sensor is shown without one.
    choose(MenuPageEnum::history);
    ASSERT_TRUE(waitUntil([&] { return shownPage() == QLatin1String("HistoryPage"); }));
}

TEST_F(HomePageTest, ALostLinkShowsThePlaceholderAfterTheNextCheck)
{
    show();
    // The check runs every second of the delay time base.
    ASSERT_NE(home->viewModel().connectionTimer(), nullptr);
    EXPECT_EQ(HomeViewModel::connectionCheckIntervalMs, 1000);
    // The interval is the 1000 ms base times delayScale(), rounded, with a floor of 1 ms. A scale
    // of 0.01 gives 10 ms; a scale of 0.0001 gives lround(0.1) = 0, which the max raises to 1.
    EXPECT_EQ(home->viewModel().connectionTimer()->interval(), std::max(1, int(std::lround(1000 * delayScale()))));

    choose(MenuPageEnum::update);
    // Update needs a connection according to the page table, so without one the placeholder is
    // shown in its place.
    ASSERT_TRUE(waitUntil([&] { return shownPage() == QLatin1String("disconnectedPlaceholder"); }));

    // A connection made while another page is shown leaves that page in place.
    connectSimulator();
    EXPECT_EQ(home->viewModel().selectedMenuPage(), MenuPageEnum::update);
    // The counter counts reported connections; this is the first in this test.
    EXPECT_EQ(home->viewModel().connectCounter(), 1);
    EXPECT_TRUE(home->connectionButton()->isConnected());
    ASSERT_TRUE(waitUntil([&] { return shownPage() == QLatin1String("page-update"); }));

    // The link goes away underneath the window: the window says so and offers to connect.
    runTask(scope->communicationService().currentInterface()->disconnect());
    EXPECT_TRUE(waitUntil([&] { return shownPage() == QLatin1String("disconnectedPlaceholder"); }));
    EXPECT_FALSE(home->viewModel().isConnected());
    EXPECT_FALSE(home->connectionButton()->isConnected());
    AlertConfirmDialog *notice = nullptr;
    // The notice appears after the next timed check, so the test polls for it by object name.
    ASSERT_TRUE(waitUntil([&] {
        notice = home->findChild<AlertConfirmDialog *>(QStringLiteral("connectionLostNotice"));
        return notice && notice->isVisible();
    }));
    EXPECT_TRUE(notice->findChild<QLabel *>() != nullptr);
    QStringList texts;
    for (const QLabel *label : notice->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("The connection to the sensor was lost."))) << texts.join('|').toStdString();
    EXPECT_EQ(notice->confirmButton()->text(), QStringLiteral("Connect"));
    notice->cancelButton()->click();
    // Cancel removes the notice entirely rather than just hiding it.
    ASSERT_TRUE(waitUntil([&] { return !home->findChild<AlertConfirmDialog *>(QStringLiteral("connectionLostNotice")); }));

    // Closed on purpose (the app bar's button), the link goes without a notice.
    connectSimulator();
    ASSERT_TRUE(waitUntil([&] { return shownPage() == QLatin1String("page-update"); }));
    // A deliberate disconnect through the view model; the three direct checks that follow must
    // still raise no notice.
    runTask(home->viewModel().toggleConnection());
    EXPECT_TRUE(waitUntil([&] { return shownPage() == QLatin1String("disconnectedPlaceholder"); }));
    for (int i = 0; i < 3; ++i)
        runTask(home->viewModel().checkConnection());
    EXPECT_EQ(home->findChild<AlertConfirmDialog *>(QStringLiteral("connectionLostNotice")), nullptr);
}

TEST_F(HomePageTest, TheWakeLockFollowsTheConnectionAndThePage)
{
    show();
    choose(MenuPageEnum::actuals);
    ASSERT_TRUE(waitUntil([&] { return home->viewModel().selectedMenuPage() == MenuPageEnum::actuals; }));
    // Actuals is selected but there is no link, so the lock stays off.
    EXPECT_FALSE(wakeLock->isEnabled()) << "not connected";

    connectSimulator();
    EXPECT_TRUE(wakeLock->isEnabled()) << "connected, on Actuals";
    EXPECT_TRUE(waitUntil([&] { return shownPage() == QLatin1String("ActualsPage"); }));
    // Recording starts here so that only log lines from leaving Actuals onward are searched.
    RecordedLog log;
    choose(MenuPageEnum::settings);
    // Leaving a page can release the lock asynchronously, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return !wakeLock->isEnabled(); })) << "Settings lets go";
    choose(MenuPageEnum::update);
    ASSERT_TRUE(waitUntil([&] { return wakeLock->isEnabled(); })) << "Sensor Update keeps it";

    // The live values end with the Actuals page (their last cycle may still connect);
    // then the link goes.
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("ComServiceWorker: finished!!!")); }));
    runTask(scope->communicationService().currentInterface()->disconnect());
    EXPECT_TRUE(waitUntil([&] { return !wakeLock->isEnabled(); })) << "the link is lost";

    connectSimulator();
    EXPECT_TRUE(wakeLock->isEnabled());
    // Closing the window alone releases the lock, without any disconnect.
    home->close();
    EXPECT_FALSE(wakeLock->isEnabled()) << "closing the window releases it";
}

TEST_F(HomePageTest, FactoryOpensOnlyBehindTheLock)
{
    setServicePassword(QString::fromLatin1(kServicePassword));
    show();
    // Without a connection: the placeholder, no password asked.
    choose(MenuPageEnum::factory);
    ASSERT_TRUE(waitUntil([&] { return shownPage() == QLatin1String("disconnectedPlaceholder"); }));
    EXPECT_EQ(PrivilegedAccessGuard::activeDialog(), nullptr);

    // A sensor connects while Factory is shown (the app bar's connection button):
    // the page does not open past the lock.
    home->setConnectAction([this]() -> QCoro::Task<> {
        CommunicationService &service = scope->communicationService();
        service.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
        co_await service.init();
        co_await service.connect(false);
    });
    // The signal is emitted directly instead of simulating a mouse click.
    emit home->connectionButton()->clicked();
    ASSERT_TRUE(waitUntil([&] { return home->viewModel().isConnected(); }));
    EXPECT_EQ(home->viewModel().selectedMenuPage(), MenuPageEnum::factory);
    EXPECT_EQ(shownPage(), QStringLiteral("lockedPlaceholder"));
    // No Factory page widget exists while the lock holds.
    EXPECT_EQ(home->findChild<QWidget *>(QStringLiteral("factoryPage")), nullptr);
    saveScreenshotIfAsked(*home, QStringLiteral("factory_locked"));

    // Choosing the entry again asks (once, also when chosen twice); Cancel keeps the locked page.
    choose(MenuPageEnum::factory);
    choose(MenuPageEnum::factory);
    ASSERT_TRUE(waitUntil([] { return PrivilegedAccessGuard::activeDialog() != nullptr; }));
    // Two quick choices produce exactly one password dialog.
    EXPECT_EQ(home->findChildren<ServicePasswordDialog *>().size(), 1);
    PrivilegedAccessGuard::activeDialog()->cancelButton()->click();
    ASSERT_TRUE(waitUntil([] { return PrivilegedAccessGuard::activeDialog() == nullptr; }));
    EXPECT_EQ(shownPage(), QStringLiteral("lockedPlaceholder"));

    // From another page, a wrong password and Cancel keep that page.
    choose(MenuPageEnum::settings);
    ASSERT_TRUE(waitUntil([&] { return shownPage() == QLatin1String("settingsPage"); }));
    choose(MenuPageEnum::factory);
    ASSERT_TRUE(waitUntil([] { return PrivilegedAccessGuard::activeDialog() != nullptr; }));
    PrivilegedAccessGuard::activeDialog()->passwordField()->setText(QStringLiteral("wrong"));
    PrivilegedAccessGuard::activeDialog()->okButton()->click();
    // A wrong password leaves the dialog open, so the same active dialog is still there to be
    // cancelled.
    PrivilegedAccessGuard::activeDialog()->cancelButton()->click();
    ASSERT_TRUE(waitUntil([] { return PrivilegedAccessGuard::activeDialog() == nullptr; }));
    EXPECT_EQ(shownPage(), QStringLiteral("settingsPage"));
    // The drawer row also returns to Settings, not just the shown page.
    EXPECT_EQ(home->menuList()->currentRow(), home->viewModel().menuPages().indexOf(MenuPageEnum::settings));

    // The right password opens it, and later visits ask nothing.
    choose(MenuPageEnum::factory);
    ASSERT_TRUE(waitUntil([] { return PrivilegedAccessGuard::activeDialog() != nullptr; }));
    PrivilegedAccessGuard::activeDialog()->passwordField()->setText(QString::fromLatin1(kServicePassword));
    PrivilegedAccessGuard::activeDialog()->okButton()->click();
    ASSERT_TRUE(waitUntil([&] { return shownPage() == QLatin1String("factoryPage"); }));
    choose(MenuPageEnum::settings);
    choose(MenuPageEnum::factory);
    // Once unlocked, a later visit opens directly with no dialog.
    ASSERT_TRUE(waitUntil([&] { return shownPage() == QLatin1String("factoryPage"); }));
    EXPECT_EQ(PrivilegedAccessGuard::activeDialog(), nullptr);
}

TEST_F(HomePageTest, SwitchToConnectPageClosesDialogsAboveTheWindow)
{
    show();
    choose(MenuPageEnum::settings);
    ASSERT_TRUE(waitUntil([&] { return shownPage() == QLatin1String("settingsPage"); }));
    // The dialog is parented to the window so that it counts as a dialog above it.
    auto *dialog = new AlertConfirmDialog(QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("ok"),
                                          QStringLiteral("cancel"), home.get());
    dialog->open();
    QWidget *inside = home->currentPage();
    // The static overload finds the window from any widget inside it, closes its dialogs and
    // switches pages.
    HomePage::switchToConnectPage(inside);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(waitUntil([&] { return home->currentPage() == home->connectPage(); }));

    QWidget stranger;
    HomePage::switchToConnectPage(&stranger); // no main window above: nothing happens
    // A widget outside any window, and a null pointer, must both return without effect.
    HomePage::switchToConnectPage(nullptr);
}

TEST_F(HomePageTest, TheDrawerIsDockedWhenWideAndLiesOverThePageWhenNarrow)
{
    // Exactly wideLayoutMinWidth still counts as wide; one pixel less turns narrow.
    show(HomePage::wideLayoutMinWidth);
    EXPECT_FALSE(home->isNarrow());
    EXPECT_TRUE(home->isDrawerOpen());
    auto *drawer = home->findChild<QWidget *>(QStringLiteral("drawer"));
    ASSERT_NE(drawer, nullptr);
    // In the wide layout the page stack starts at or to the right of the drawer's right edge.
    EXPECT_GE(home->pageStack()->geometry().left(), drawer->geometry().right()) << "beside the page";

    home->resize(HomePage::wideLayoutMinWidth - 1, 720);
    EXPECT_TRUE(home->isNarrow());
    EXPECT_FALSE(home->isDrawerOpen()) << "closed at first in the narrow layout";
    home->findChild<QToolButton *>(QStringLiteral("drawerButton"))->click();
    EXPECT_TRUE(home->isDrawerOpen());
    EXPECT_TRUE(drawer->isVisible());
    // In the narrow layout the page's left edge lies under the open drawer.
    EXPECT_LT(home->pageStack()->geometry().left(), drawer->geometry().right()) << "over the page";
    // A choice closes it.
    choose(MenuPageEnum::about);
    EXPECT_TRUE(waitUntil([&] { return !home->isDrawerOpen(); }));
    EXPECT_FALSE(drawer->isVisible());
}

TEST_F(HomePageTest, TheAppBarOffersThePagesActions)
{
    show();
    // The shown page's action with that name, drawn in the app bar; nullptr when none.
    const auto action = [&](const char *name) -> QToolButton * {
        for (QToolButton *button : home->pageActionButtons()) {
            if (button->objectName() == QLatin1String(name) && button->isVisible())
                return button;
        }
        return nullptr;
    };
    // No page actions are shown on the Connect page before a connection.
    EXPECT_EQ(action("jumpToSectionButton"), nullptr);
    EXPECT_FALSE(home->updateButton()->isVisible());

    connectSimulator();
    choose(MenuPageEnum::config);
    ASSERT_TRUE(waitUntil([&] { return action("jumpToSectionButton") != nullptr; }));
    // The simulated RQ sensor gets all four tabs, settings included.
    EXPECT_EQ(home->viewModel().configPagesList(),
              (QList<ConfigPageEnum>{ConfigPageEnum::settings, ConfigPageEnum::output, ConfigPageEnum::interface,
                                     ConfigPageEnum::expert}));
    ASSERT_NE(action("expandAllButton"), nullptr);
    EXPECT_EQ(action("expandAllButton")->toolTip(), QStringLiteral("Expand All"));
    QSignalSpy expandedChanged(&home->viewModel(), &HomeViewModel::configPageExpandedChanged);
    action("expandAllButton")->click();
    EXPECT_EQ(action("expandAllButton")->toolTip(), QStringLiteral("Collapse All"));
    // Each click toggles the state once and emits once.
    ASSERT_EQ(expandedChanged.count(), 1);
    // A new connection collapses every sub-page again.
    home->onSensorConnected();
    ASSERT_TRUE(waitUntil([&] { return action("expandAllButton") != nullptr; }));
    EXPECT_EQ(action("expandAllButton")->toolTip(), QStringLiteral("Expand All"));

    choose(MenuPageEnum::actuals);
    ASSERT_TRUE(waitUntil([&] { return action("jumpToSectionButton") == nullptr; }));
    EXPECT_EQ(action("fullscreenButton"), nullptr);
    // The Actuals page declares the chart's actions while its chart tab is shown.
    auto *actuals = qobject_cast<ActualsPage *>(home->currentPage());
    ASSERT_NE(actuals, nullptr);
    // The tab is picked by its position among the visible tabs, not by the enum value.
    runTask(actuals->chooseTab(int(actuals->visibleTabs().indexOf(ActualsTab::chart))));
    ASSERT_TRUE(waitUntil([&] { return action("fullscreenButton") != nullptr; }));
    EXPECT_EQ(home->viewModel().selectedActualsPage(), ActualsPageEnum::chart);
    // The chart settings open over the window.
    action("chartSettingsButton")->click();
    QDialog *settings = nullptr;
    // The settings dialog is recognised by the ChartSettingsPage it holds; if several match, the
    // last visible one found is kept.
    ASSERT_TRUE(waitUntil([&] {
        for (QDialog *dialog : home->findChildren<QDialog *>()) {
            if (dialog->isVisible() && dialog->findChild<ChartSettingsPage *>())
                settings = dialog;
        }
        return settings != nullptr;
    }));
    settings->reject();
    // A new connection makes a new Actuals page on its first tab: the chart buttons go.
    home->onSensorConnected();
    EXPECT_TRUE(waitUntil([&] { return action("fullscreenButton") == nullptr; }));
    EXPECT_EQ(home->viewModel().selectedActualsPage(), ActualsPageEnum::act);

    // "New version available" appears once the check answered true and leads to About.
    home->viewModel().setUpdateAvailable(true);
    EXPECT_TRUE(home->updateButton()->isVisible());
    EXPECT_EQ(home->updateButton()->toolTip(), QStringLiteral("New version available"));
    home->updateButton()->click();
    EXPECT_TRUE(waitUntil([&] { return shownPage() == QLatin1String("aboutPage"); }));
}

TEST(HomeViewModelPages, TheConfigurationTabsFollowTheFamily)
{
    using C = ConfigPageEnum;
    // NP lacks the settings tab and keeps the other three in order.
    EXPECT_EQ(HomeViewModel::getAvailablePages(DeviceFamilyEnum::NP), (QList<C>{C::output, C::interface, C::expert}));
    // Every other family gets all four tabs.
    for (DeviceFamilyEnum family : allDeviceFamilies()) {
        if (family != DeviceFamilyEnum::NP) {
            EXPECT_EQ(HomeViewModel::getAvailablePages(family), (QList<C>{C::settings, C::output, C::interface, C::expert}));
        }
    }
}

TEST(PageTable, OneEntryPerPageInItsOrder)
{
    const QList<MenuPageEntry> &table = menuPageTable();
    // A size of factoryForms + 1 together with entry i holding page i means the table can be
    // indexed by the enum value directly.
    ASSERT_EQ(table.size(), int(MenuPageEnum::factoryForms) + 1);
    for (int i = 0; i < table.size(); ++i)
        EXPECT_EQ(int(table.at(i).page), i);
    // These three pages need a connection, which is why the other tests see placeholders for
    // Update, Factory and Actuals without one.
    EXPECT_TRUE(menuPageEntry(MenuPageEnum::update).needsConnection);
    EXPECT_TRUE(menuPageEntry(MenuPageEnum::factory).needsConnection);
    EXPECT_TRUE(menuPageEntry(MenuPageEnum::actuals).needsConnection) << "Actuals reads the sensor's configuration";
    EXPECT_FALSE(menuPageEntry(MenuPageEnum::settings).needsConnection);
}

// The drawer's icons are drawn when shown; each size and mode asked for is the same picture
// as the icon drawn up front at 1x and 2x gives (a mode other than Normal: the style's variant).
TEST(DrawnIcons, AnIconDrawnWhenShownIsTheIconDrawnUpFront)
{
    // The same painter callback feeds both icons, so any difference comes from when and how they
    // draw.
    const auto paint = [](QPainter &p) {
        p.setPen(QPen(QColor(0x20, 0x90, 0x80), 2));
        p.drawEllipse(QRectF(4, 4, 16, 10));
        p.drawLine(QPointF(3, 20), QPointF(21, 17));
    };
    const QIcon upFront = icons::drawn(paint);
    const QIcon whenShown = icons::drawnWhenShown(paint);
    const struct {
        qreal ratio;
        QIcon::Mode mode;
    } cases[] = {{1.0, QIcon::Normal}, {2.0, QIcon::Normal}, {1.0, QIcon::Selected}, {1.0, QIcon::Disabled},
                 {2.0, QIcon::Selected}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << ", mode " << int(c.mode));
        // The up-front icon serves as the reference for each ratio and mode.
        const QPixmap expected = upFront.pixmap(QSize(24, 24), c.ratio, c.mode);
        const QPixmap shown = whenShown.pixmap(QSize(24, 24), c.ratio, c.mode);
        EXPECT_EQ(shown.size(), expected.size());
        EXPECT_EQ(shown.devicePixelRatio(), expected.devicePixelRatio());
        // Both images are converted to one format so that only the pixels are compared.
        EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32),
                  expected.toImage().convertToFormat(QImage::Format_ARGB32));
        // Asked again: the same picture, not drawn again.
        EXPECT_EQ(whenShown.pixmap(QSize(24, 24), c.ratio, c.mode).cacheKey(), shown.cacheKey());
    }
    // Painted into a widget's picture as an item view paints it.
    QImage upFrontPainted(24, 24, QImage::Format_ARGB32_Premultiplied);
    QImage shownPainted(24, 24, QImage::Format_ARGB32_Premultiplied);
    // Each icon is painted into a transparent 24×24 image through QIcon::paint, the same path an
    // item view takes.
    for (auto [icon, image] : {std::pair{&upFront, &upFrontPainted}, std::pair{&whenShown, &shownPainted}}) {
        image->fill(Qt::transparent);
        QPainter painter(image);
        icon->paint(&painter, QRect(0, 0, 24, 24));
    }
    EXPECT_EQ(shownPainted, upFrontPainted);
}
