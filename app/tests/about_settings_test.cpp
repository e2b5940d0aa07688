/*
 * Tests the online update check and the settings page against a real App and scope.
 * UpdateCheckTest points the download server at a local VersionInfoServer for each case and scales
 * the delay time base so only never-answering servers time out fast; it restores the scale
 * afterwards. The update cases check the service's answer, the log lines, the single GET, the
 * About page's marks and links, and that late answers are dropped. SettingsPageTest builds an App,
 * waits for the stored language, then opens the settings page through the home page's menu. Its
 * cases check that choices are applied and stored, that the password manager entry depends on the
 * edition, and that unwritable or unreadable preference stores are reported.
 */
#include "app_test_fixture.h"

#include "app.h"
#include "home_page.h"
#include "pages/about/about_page_qr.h"
#include "pages/about/about_view_model.h"
#include "pages/about/update_service.h"
#include "pages/about/version_info.h"
#include "pages/password_manager/password_manager_page.h"
#include "pages/settings/settings_page.h"
#include "pages/settings/settings_view_model.h"
#include "shared/unsaved_setting_notice.h"
#include "utils/preferences.h"

#include "qr_platform/desktop_opener.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_common.h"

#include "qr_utils/async.h"
#include "qr_widgets/common/frames.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QLabel>
#include <QSignalSpy>

namespace {

// The one path each update check asks for; every answering case expects exactly one request for
// it.
const QString kVersionPath = QStringLiteral("/files/kelvio/qr/kelvio_version_info.json");

// The look-up's time-out follows the delay time base. Only the tests of a server that
// never answers shorten it (10 s become 500 ms); the others keep the full 10 s, so a
// slow answer on a loaded machine is never taken for a time-out.
class UpdateCheckTest : public AppFixture {
protected:
    // The delay scale is saved before any case changes it, and the full time-out is set as the
    // starting point.
    void SetUp() override
    {
        AppFixture::SetUp();
        m_scale = delayScale();
        shortenTimeOut(false);
    }
    // Puts back the saved scale so later tests do not inherit a shortened time-out.
    void TearDown() override
    {
        setDelayScale(m_scale);
        AppFixture::TearDown();
    }
    // A scale of 0.05 turns the 10 s time-out into 500 ms.
    void shortenTimeOut(bool shorten) { setDelayScale(shorten ? 0.05 : 1.0); }

private:
    double m_scale = 1;
};

} // namespace

TEST_F(UpdateCheckTest, TheAnswerComesFromTheVersionInformation)
{
    // Per case, `expected` holds the service's answer, where nullopt means the check failed, and
    // `logged` is a line or prefix the log must hold. The running version is "1.2", and any
    // textual difference counts as an update, so "1.2.0" and the older "1.1" both give true.
    const struct {
        const char *name;
        QString mode;
        QString argument;
        std::optional<bool> expected;
        QString logged;
    } cases[] = {
        {"same version", QStringLiteral("version"), QStringLiteral("1.2"), false, {}},
        {"newer version", QStringLiteral("version"), QStringLiteral("1.3"), true, {}},
        {"text differs only", QStringLiteral("version"), QStringLiteral("1.2.0"), true, {}},
        {"older version", QStringLiteral("version"), QStringLiteral("1.1"), true, {}},
        {"not found", QStringLiteral("status"), QStringLiteral("404"), std::nullopt,
         QStringLiteral("Online software update check failed: 404")},
        {"malformed JSON", QStringLiteral("malformed"), {}, std::nullopt, QStringLiteral("Online software update error: ")},
        {"never answers", QStringLiteral("silent"), {}, std::nullopt, QStringLiteral("Online software update error: ")},
    };
    // Each case gets its own server, so the request list counts only that case's GETs.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VersionInfoServer server(c.mode, c.argument);
        ASSERT_GT(server.port(), 0);
        constants::setDownloadServerForTests(server.address());
        // Only the silent server gets the short time-out; the others keep 10 s.
        shortenTimeOut(c.mode == QLatin1String("silent"));
        // The recorder starts before the check so it catches every line the check writes.
        RecordedLog log;
        EXPECT_EQ(runTask(UpdateService::isSoftwareUpdateAvailable()), c.expected)
            << log.messages().join(QLatin1Char('\n')).toStdString();
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(log.contains(c.logged)) << log.messages().join(QLatin1Char('\n')).toStdString();
            // A failure's line carries its reason, not the bare prefix.
            for (const QString &line : log.messages()) {
                // Applies only to bare prefixes ending in ": ", such as the error prefix, where
                // the line must carry a reason after it; "404" is already part of the full
                // expected text.
                if (c.logged.endsWith(QLatin1String(": ")) && line.startsWith(c.logged))
                    EXPECT_GT(line.trimmed().size(), c.logged.trimmed().size()) << line.toStdString();
            }
        }
        // The request list is compared only for servers that answer.
        if (c.mode != QLatin1String("silent")) {
            EXPECT_EQ(server.requests(), QStringList{kVersionPath}) << "one GET of the version information";
        }
    }
    // The time-out the request is given: 10 s of the delay time base.
    EXPECT_EQ(UpdateService::requestTimeoutMs, 10000);
}

// Only packages[0].versions[0].version is read, so "1.0" and the empty second package are ignored.
// Any other shape throws: an empty list, an object instead of a list, a number instead of text, a
// missing key, a top-level array, null, or empty text.
TEST(UpdateDocument, OnlyTheFirstVersionOfTheFirstPackageCounts)
{
    EXPECT_EQ(parseOfferedVersion(R"({"packages":[{"versions":[{"version":"2.0"},{"version":"1.0"}]},{}]})"),
              QStringLiteral("2.0"));
    for (const char *broken : {R"({"packages":[]})", R"({"packages":[{"versions":[]}]})", R"({"packages":{}})",
                               R"({"packages":[{"versions":[{"version":2}]}]})", R"([])", R"(null)", "",
                               R"({"packages":[{"versions":[{"name":"x"}]}]})"}) {
        EXPECT_THROW(parseOfferedVersion(QByteArray(broken)), Exception) << broken;
    }
}

// `statusIcon` and `updateBlock` say whether the status mark and the block of download links exist
// after the check has ended.
TEST_F(UpdateCheckTest, TheAboutPageShowsTheOutcome)
{
    const struct {
        const char *name;
        QString mode;
        QString argument;
        bool statusIcon;
        bool updateBlock;
    } cases[] = {
        {"same version: green mark, no links", QStringLiteral("version"), QStringLiteral("1.2"), true, false},
        {"other version: update mark and links", QStringLiteral("version"), QStringLiteral("0.9"), true, true},
        {"server error: version only", QStringLiteral("status"), QStringLiteral("500"), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VersionInfoServer server(c.mode, c.argument);
        constants::setDownloadServerForTests(server.address());
        // A new page per case; showing it starts the check, which ends with either an answer or a
        // failure.
        AboutPageQr page(*scope);
        page.resize(800, 600);
        page.show();
        ASSERT_TRUE(waitUntil([&] { return page.viewModel().answered() || page.viewModel().failed(); }));
        // The version label shows "1.2" whatever the check's outcome.
        EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("aboutVersion"))->text(), QStringLiteral("1.2"));
        EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("aboutUpdateStatus")) != nullptr, c.statusIcon);
        EXPECT_EQ(page.findChild<QWidget *>(QStringLiteral("aboutUpdateBlock")) != nullptr, c.updateBlock);
    }
}

// Disposes the view model while its request is still pending, then waits for that request to time
// out.
TEST_F(UpdateCheckTest, AnswersArrivingAfterThePageWasLeftAreDropped)
{
    VersionInfoServer server(QStringLiteral("silent"));
    constants::setDownloadServerForTests(server.address());
    shortenTimeOut(true);
    auto vm = std::make_unique<AboutViewModel>();
    QSignalSpy changed(vm.get(), &AboutViewModel::changed);
    vm->start();
    ASSERT_TRUE(waitUntil([&] { return !vm->appVersion().isEmpty(); }));
    // The changes counted so far, from filling in the app version, are the baseline.
    const int seen = int(changed.count());
    vm->dispose();
    // Recorded after dispose; the time-out's error line shows that the pending request has ended.
    RecordedLog log;
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("Online software update error: ")); }));
    // Lets any queued delivery happen before the count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), seen);
    // The late failure leaves no trace: no signal, and no failed state.
    EXPECT_FALSE(vm->failed());
}

TEST_F(UpdateCheckTest, TheAboutPageLinksOpenInTheBrowserAndStackWhenNarrow)
{
    VersionInfoServer server(QStringLiteral("version"), QStringLiteral("9.9"));
    constants::setDownloadServerForTests(server.address());
    // A fake opener records URLs instead of starting a browser; it is replaced with nullptr at the
    // end.
    auto opener = std::make_unique<FakeDesktopOpener>();
    FakeDesktopOpener *opened = opener.get();
    DesktopOpener::setInstance(std::move(opener));

    QWidget window;
    auto *page = new AboutPageQr(*scope, &window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(page);
    // Exactly the threshold width is still wide; one pixel less switches to the narrow, stacked
    // layout.
    window.resize(AboutPageQr::wideLayoutMinWidth, 700);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return page->viewModel().answered(); }));
    EXPECT_FALSE(page->isNarrow());
    window.resize(AboutPageQr::wideLayoutMinWidth - 1, 700);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->isNarrow());

    // Two languages × two themes × two widths give eight pictures, saved only when the run asks
    // for screenshots.
    for (const char *language : {"en", "de"}) {
        for (bool dark : {false, true}) {
            AppLocalizations::instance().setLanguageCode(QString::fromLatin1(language));
            dark ? scope->themeNotifier().setDarkMode(Branding::qr) : scope->themeNotifier().setLightMode(Branding::qr);
            applyTheme(scope->themeNotifier().value());
            for (int width : {AboutPageQr::wideLayoutMinWidth + 150, 400}) {
                window.resize(width, 720);
                QCoreApplication::processEvents();
                saveScreenshotIfAsked(window, QStringLiteral("about_update_%1_%2_%3")
                                                  .arg(QLatin1String(language), dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                                  .arg(width));
            }
        }
    }
    // Back to English so the later tests see the English texts.
    AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
    // The "#" link text is not what gets opened; the page opens its own download and guide URLs.
    emit page->findChild<QLabel *>(QStringLiteral("downloadLink"))->linkActivated(QStringLiteral("#"));
    emit page->findChild<QLabel *>(QStringLiteral("installationGuideLink"))->linkActivated(QStringLiteral("#"));
    ASSERT_EQ(opened->openedUrls.size(), 2);
    // FullyEncoded shows the blank in the file name as %20.
    EXPECT_EQ(opened->openedUrls[0].toString(QUrl::FullyEncoded),
              server.address() + QStringLiteral("/files/kelvio/qr/Kelvio%20Setup.exe"));
    EXPECT_EQ(opened->openedUrls[1].path(), QStringLiteral("/files/kelvio/qr/HowTo_Install_Kelvio_OnWindows.pdf"));
    DesktopOpener::setInstance(nullptr);
}

namespace {

class SettingsPageTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The unstored-setting notice is shown once per run, so it is reset for each test to be
        // seen again.
        resetUnsavedSettingNoticeForTests();
    }
    void TearDown() override
    {
        // The App was built on *scope and is reset before the fixture's own teardown runs.
        app.reset();
        AppFixture::TearDown();
    }
    // Builds and shows an App, then opens the settings page and returns the home page.
    HomePage &start()
    {
        app = std::make_unique<App>(LogTarget{}, *scope);
        // The spy is attached before show() so the language signal cannot be missed.
        QSignalSpy restored(app.get(), &App::languageRestored);
        app->show();
        waitUntil([&] { return restored.count() == 1; });
        // The settings index is looked up in the menu list rather than fixed, so the test follows
        // the edition's menu order.
        runDetached(app->homePage()->onMenuItemChanged(int(app->homePage()->viewModel().menuPages().indexOf(MenuPageEnum::settings))));
        waitUntil([&] { return settingsPage() != nullptr; });
        return *app->homePage();
    }
    SettingsPage *settingsPage() const { return qobject_cast<SettingsPage *>(app->homePage()->currentPage()); }
    // Reads the preference store directly, to check what was written rather than what is shown.
    QVariant stored(const char *key) const { return openPreferences()->value(QString::fromLatin1(key)); }
    std::unique_ptr<App> app;
};

} // namespace

TEST_F(SettingsPageTest, ThemeChoiceAppliesAndIsStored)
{
    start();
    SettingsPage *page = settingsPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->themeChoice()->selectedItem().has_value());
    // Theme item values: 0 is light and 1 is dark; the fixture starts in dark.
    EXPECT_EQ(page->themeChoice()->selectedItem()->value, 1) << "dark theme shown as Dark Mode";
    EXPECT_EQ(page->themeChoice()->selectedItem()->label, QStringLiteral("Dark Mode"));

    page->themeChoice()->chooseIndex(0);
    EXPECT_EQ(scope->themeNotifier().value().brightness(), Brightness::light);
    EXPECT_EQ(stored("app_theme_mode").toString(), QStringLiteral("light"));
    page->themeChoice()->chooseIndex(1);
    EXPECT_EQ(scope->themeNotifier().value().brightness(), Brightness::dark);
    EXPECT_EQ(stored("app_theme_mode").toString(), QStringLiteral("dark"));
}

TEST_F(SettingsPageTest, LanguageChoiceSwitchesEveryPageAndIsStored)
{
    HomePage &home = start();
    SettingsPage *page = settingsPage();
    EXPECT_EQ(page->languageChoice()->label(), QStringLiteral("Change Language"));
    // Language item values start at 1 (English 1, German 2), while chooseIndex counts from 0.
    EXPECT_EQ(page->languageChoice()->selectedItem()->value, 1) << "English";

    page->languageChoice()->chooseIndex(1); // German
    ASSERT_TRUE(waitUntil([] { return AppLocalizations::instance().languageCode() == QLatin1String("de"); }));
    EXPECT_EQ(stored("languageCode").toString(), QStringLiteral("de"));
    EXPECT_EQ(page->languageChoice()->label(), QStringLiteral("Sprache ändern"));
    EXPECT_EQ(page->languageChoice()->selectedItem()->value, 2);
    // The home page's title follows the new language as well.
    EXPECT_EQ(home.title(), QStringLiteral("Einstellungen"));
    EXPECT_TRUE(page->findChild<ExpansionTileCommon *>() != nullptr);
}

// Each edition needs a new scope and App; the first App is reset before the second scope is made.
TEST_F(SettingsPageTest, ThePasswordManagerEntryExistsInTheInternalEditionOnly)
{
    makeScope(Edition::customer);
    start();
    EXPECT_EQ(settingsPage()->passwordManagerButton(), nullptr);
    app.reset();

    makeScope(Edition::internal);
    HomePage &home = start();
    ButtonFilledCommon *open = settingsPage()->passwordManagerButton();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("Open Password Manager"));
    open->click();
    ASSERT_TRUE(waitUntil([&] { return home.viewModel().selectedMenuPage() == MenuPageEnum::passwordManager; }));
    // The password manager has no row in the menu, so no row stays selected.
    EXPECT_EQ(home.menuList()->currentRow(), -1);
    // It covers the window with its own bar; its back button leads to the settings page.
    auto *manager = qobject_cast<PasswordManagerPage *>(home.currentPage());
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(home.findChild<QWidget *>(QStringLiteral("appBar"))->isVisible());
    EXPECT_FALSE(home.findChild<QWidget *>(QStringLiteral("drawer"))->isVisible());
    manager->backButton()->click();
    EXPECT_TRUE(waitUntil([&] { return settingsPage() != nullptr; }));
    EXPECT_TRUE(home.findChild<QWidget *>(QStringLiteral("appBar"))->isVisible());
}

TEST_F(SettingsPageTest, AChoiceThatCannotBeStoredSaysSoOnce)
{
    start();
    SettingsPage *page = settingsPage();
    // The preference file becomes a folder: it can no longer be written.
    const QString file = openPreferences()->fileName();
    // The preference file is replaced by a folder of the same name, so every later write fails.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));

    RecordedLog log;
    page->themeChoice()->chooseIndex(0);
    EXPECT_EQ(scope->themeNotifier().value().brightness(), Brightness::light) << "applied for this run";
    ASSERT_TRUE(waitUntil([] { return qobject_cast<AlertInfoDialog *>(QApplication::activeModalWidget()) != nullptr; }));
    auto *notice = qobject_cast<AlertInfoDialog *>(QApplication::activeModalWidget());
    notice->okButton()->click();
    EXPECT_TRUE(log.contains(QStringLiteral("Setting not stored (app_theme_mode)")));

    // A second failed write is logged but brings no new dialog.
    page->languageChoice()->chooseIndex(1);
    ASSERT_TRUE(waitUntil([] { return AppLocalizations::instance().languageCode() == QLatin1String("de"); }))
        << "the language changes for this run";
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "told once";
    EXPECT_TRUE(log.contains(QStringLiteral("Setting not stored (languageCode)")));
    // Removes the folder so the store's path is free for the next test.
    QDir(file).removeRecursively();
}

// Expects one log line naming the file when its content cannot be parsed.
TEST_F(SettingsPageTest, AnUnreadablePreferenceStoreIsNamedBeforeTheDefaultsAreUsed)
{
    // Written before the store is first opened (the toolkit caches an opened store).
    const QString file = path(QStringLiteral("user/Halvenit/Kelvio.conf"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        QFile broken(file);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        // An unclosed section header and an unclosed quote, followed by stray bytes.
        broken.write("[General\napp_theme_mode=\"light\n\xff\xfe");
    }
    RecordedLog log;
    const auto store = openPreferences();
    EXPECT_TRUE(log.contains(QStringLiteral("The preference store %1 cannot be read (its content is malformed); "
                                            "the default settings are used")
                                 .arg(file)));
    // Once per run.
    const auto again = openPreferences();
    // The second open finds the same store and logs nothing new.
    EXPECT_EQ(log.messages().filter(QStringLiteral("cannot be read")).size(), 1);
}
