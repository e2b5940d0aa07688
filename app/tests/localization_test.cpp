/*
 * Checks the text tables and the language switch. One list of shell texts fixes which texts have
 * German: each one must read English under "en" and its German, or the same English, under "de",
 * and no area's table may carry a German row that the list does not hold. The other tests cover
 * the language choices, the code stored in QSettings deciding the locale, the running App
 * restoring that code at start, App::setLocale accepting only widgets inside the App, and the
 * drawer's combo box storing a new choice and retranslating pages bound to the table.
 */
#include "app.h"
#include "app_menu/main_menu_header.h"
#include "home_page.h"
#include "qr_com_service/communication_service.h"
#include "qr_sensor/qr_sensor.h"
#include "models/set/settings_model.h"
#include "shared/app_config.h"
#include "shared/app_scope.h"
#include "utils/language_constants.h"

#include "qr_i18n/app_localizations.h"
#include "qr_i18n/text_tables.h"
#include "qr_theme_package/theme_notifier.h"
#include "test_support/test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// One shell text in English and, where it differs, in German.
struct TextRow {
    const char *en;
    const char *de; // nullptr: the German table holds the English text
};

// Every text whose German differs, with its German, and shell texts that read English in
// both languages.
const TextRow kShellTexts[] = {
    {"Connect", nullptr},
    {"Actuals", "Messwerte"},
    {"Analysis", nullptr},
    {"Configuration", "Konfiguration"},
    {"Sensor Update", nullptr},
    {"Factory", nullptr},
    {"Settings", "Einstellungen"},
    {"About", "Über"},
    {"Support", nullptr},
    {"Disconnected", nullptr},
    {"New version available", nullptr},
    {"Publisher:", nullptr},
    {"Product:", nullptr},
    {"Version:", nullptr},
    {"Address:", nullptr},
    {"Website:", nullptr},
    {"→ Download here", nullptr},
    {"→ Installation instructions", nullptr},
    {"Change Language", "Sprache ändern"},
    {"Restart", "Neu starten"},
    {"Language", "Sprache"},
    {"Password Manager", "Passwortmanager"},
    {"Open Password Manager", "Passwortmanager öffnen"},
    {"Delete all passwords", "Alle Passwörter löschen"},
    {"Export passwords", "Passwörter exportieren"},
    {"Import passwords", "Passwörter importieren"},
    {"No stored Bluetooth passwords found.", "Keine gespeicherten Bluetooth-Passwörter gefunden."},
    {"Show password", "Passwort anzeigen"},
    {"Hide password", "Passwort ausblenden"},
    {"Change password", "Passwort ändern"},
    {"Remove password", "Passwort entfernen"},
    {"Stored password removed.", "Gespeichertes Passwort wurde entfernt."},
    {"Stored password could not be removed.", "Gespeichertes Passwort konnte nicht entfernt werden."},
    {"Remove Stored Password", "Gespeichertes Passwort entfernen"},
    {"Remove the stored password for %1?", "Gespeichertes Passwort für %1 entfernen?"},
    {"Remove", "Entfernen"},
    {"Stored password updated.", "Gespeichertes Passwort wurde aktualisiert."},
    {"Stored password could not be updated.", "Gespeichertes Passwort konnte nicht aktualisiert werden."},
    {"No password stored for this device.", "Für dieses Gerät ist kein Passwort gespeichert."},
    {"Stored Password", "Gespeichertes Passwort"},
    {"Imported %1 passwords.", "%1 Passwörter importiert."},
    {"Password import failed: %1", "Passwortimport fehlgeschlagen: %1"},
    {"Password backup saved: %1", "Passwortsicherung gespeichert: %1"},
    {"Password export failed: %1", "Passwortexport fehlgeschlagen: %1"},
    {"All stored passwords were deleted.", "Alle gespeicherten Passwörter wurden gelöscht."},
    {"The stored passwords could not be completely deleted.",
     "Die gespeicherten Passwörter konnten nicht vollständig gelöscht werden."},
    {"Delete all stored Bluetooth passwords?", "Alle gespeicherten Bluetooth-Passwörter löschen?"},
    {"Delete all", "Alle löschen"},
    {"Change Stored Password", "Gespeichertes Passwort ändern"},
    {"Password is required", "Passwort ist erforderlich"},
    // Texts of the Connect page stay English in German.
    {"Modbus Connection", nullptr},
    {"Use Service Adapter", nullptr},
    // So do the configuration tabs but "Settings".
    {"Output", nullptr},
    {"Interface", nullptr},
    {"Expert", nullptr},
};

// Points the native user-scope QSettings at a temporary directory, so each test starts with no
// stored code. It also sets the language back to English before and after each test, so one test's
// choice does not carry into the next.
class LanguageStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
    }
    void TearDown() override { AppLocalizations::instance().setLanguageCode(QStringLiteral("en")); }
    // Returns an invalid QVariant when no code has been stored, which is what the drawer test
    // checks for.
    QVariant storedCode() const
    {
        QSettings store(QStringLiteral("Halvenit"), QStringLiteral("Kelvio"));
        return store.value(QStringLiteral("languageCode"));
    }
    void storeCode(const QString &code)
    {
        QSettings store(QStringLiteral("Halvenit"), QStringLiteral("Kelvio"));
        store.setValue(QStringLiteral("languageCode"), code);
    }
    QTemporaryDir m_dir;
};

// A running frame: scope, build record, App with its main window.
class RunningApp : public LanguageStore {
protected:
    // Builds the config and a scope holding every service before the App is constructed, since the
    // App takes the scope by reference.
    void SetUp() override
    {
        LanguageStore::SetUp();
        AppConfig::create(QStringLiteral("Kelvio"), QStringLiteral("1.2.3"), Edition::customer);
        scope = std::make_unique<AppScope>(LogTarget{});
        scope->setSettingsModel(new SettingsModel);
        scope->setCommunicationService(std::make_unique<CommunicationService>());
        scope->setQrSensor(new QrSensor);
        scope->setThemeNotifier(new ThemeNotifier);
        scope->themeNotifier().setDarkMode(Branding::qr);
        app = std::make_unique<App>(LogTarget{}, *scope);
    }
    void TearDown() override
    {
        // The App is reset before the scope it was built on.
        app.reset();
        scope.reset();
        LanguageStore::TearDown();
    }
    void start()
    {
        // The spy is created before show so it catches the restore that show starts; the wait
        // needs exactly one emission.
        QSignalSpy restored(app.get(), &App::languageRestored);
        app->show();
        ASSERT_TRUE(waitUntil([&] { return restored.count() == 1; }));
    }
    std::unique_ptr<AppScope> scope;
    std::unique_ptr<App> app;
};

} // namespace

TEST(LanguageTable, EveryShellTextInBothLanguages)
{
    const auto &l10n = AppLocalizations::instance();
    for (const TextRow &row : kShellTexts) {
        const QString en = QString::fromUtf8(row.en);
        // A null German entry means the German lookup must return the English text.
        const QString de = row.de ? QString::fromUtf8(row.de) : en;
        EXPECT_EQ(l10n.text(en, QStringLiteral("en")), en) << row.en;
        EXPECT_EQ(l10n.text(en, QStringLiteral("de")), de) << row.en;
        // hasGerman must be true for exactly the rows that give German.
        EXPECT_EQ(l10n.hasGerman(en), row.de != nullptr) << row.en;
    }
    // Texts with a value keep it in German.
    EXPECT_EQ(l10n.text(QStringLiteral("Imported %1 passwords."), QStringLiteral("de")).arg(4),
              QStringLiteral("4 Passwörter importiert."));
}

// German differs only in the texts listed above: a row of any area's table that is not
// among them would show German where every text must read English.
TEST(LanguageTable, OnlyTheListedTextsHaveAGermanRow)
{
    // For each entry in each area's table, a listed row with the same English text and a German
    // text must exist, and the two German texts must match.
    for (const auto &table : allTextTables()) {
        for (const TextEntry &entry : table) {
            const auto listed = std::find_if(std::begin(kShellTexts), std::end(kShellTexts), [&](const TextRow &row) {
                return row.de && QString::fromUtf8(row.en) == QString::fromUtf8(entry.en);
            });
            ASSERT_NE(listed, std::end(kShellTexts)) << "a German row not listed: " << entry.en;
            EXPECT_EQ(QString::fromUtf8(entry.de), QString::fromUtf8(listed->de)) << entry.en;
        }
    }
}

TEST(LanguageTable, TheLanguageChoicesListEnglishThenGerman)
{
    const QList<Language> list = Language::languageList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, 1);
    EXPECT_EQ(list[0].languageCode, QStringLiteral("en"));
    EXPECT_EQ(list[0].name, QStringLiteral("English"));
    EXPECT_EQ(list[0].flag, QStringLiteral("🇺🇸"));
    EXPECT_EQ(list[1].id, 2);
    EXPECT_EQ(list[1].languageCode, QStringLiteral("de"));
    EXPECT_EQ(list[1].name, QStringLiteral("German"));
    EXPECT_EQ(list[1].flag, QStringLiteral("🇩🇪"));

    using language_constants::labelForLocale;
    // Known locales get a flag and a name, whatever their country; French (Canada) has neither and
    // comes back as "FR-CA".
    EXPECT_EQ(labelForLocale(QLocale(QLocale::English)), QStringLiteral("🇺🇸 English"));
    EXPECT_EQ(labelForLocale(QLocale(QLocale::German, QLocale::Austria)), QStringLiteral("🇩🇪 German"));
    EXPECT_EQ(labelForLocale(QLocale(QLocale::French, QLocale::Canada)), QStringLiteral("FR-CA"));
    // German comes first here, unlike languageList.
    EXPECT_EQ(App::supportedLocales(), (QList<QLocale>{QLocale(QLocale::German), QLocale(QLocale::English)}));
}

TEST_F(LanguageStore, StoredCodeDecidesTheLanguage)
{
    // With nothing stored, the locale is English.
    EXPECT_EQ(runTask(language_constants::getLocale()).language(), QLocale::English) << "nothing stored";
    const struct {
        const char *code;
        QLocale::Language language;
    } cases[] = {{"de", QLocale::German}, {"en", QLocale::English}, {"fr", QLocale::English}, {"", QLocale::English}};
    for (const auto &c : cases) {
        // The code is stored as given, even "fr" or an empty code, but anything other than "de"
        // resolves to English, and reading the locale back gives the same language.
        const QLocale set = runTask(language_constants::setLocale(QString::fromUtf8(c.code)));
        EXPECT_EQ(set.language(), c.language) << c.code;
        EXPECT_EQ(storedCode().toString(), QString::fromUtf8(c.code)) << "stored unchanged";
        EXPECT_EQ(runTask(language_constants::getLocale()).language(), c.language) << c.code;
    }
}

TEST_F(RunningApp, TheStoredLanguageIsRestoredAtStart)
{
    storeCode(QStringLiteral("de"));
    start();
    ASSERT_TRUE(app->locale().has_value());
    EXPECT_EQ(app->locale()->language(), QLocale::German);
    EXPECT_EQ(AppLocalizations::instance().languageCode(), QStringLiteral("de"));
    // The window title is the same in either language.
    EXPECT_EQ(app->homePage()->windowTitle(), QStringLiteral("Kelvio"));
}

TEST_F(RunningApp, SetLocaleNeedsAContextBelowTheApp)
{
    start();
    QWidget stranger;
    // A widget outside the App, or null, changes nothing. The header inside the home page does
    // switch the language.
    App::setLocale(&stranger, QLocale(QLocale::German));
    EXPECT_EQ(AppLocalizations::instance().languageCode(), QStringLiteral("en"));
    App::setLocale(nullptr, QLocale(QLocale::German));
    EXPECT_EQ(AppLocalizations::instance().languageCode(), QStringLiteral("en"));

    App::setLocale(app->homePage()->menuHeader(), QLocale(QLocale::German));
    EXPECT_EQ(AppLocalizations::instance().languageCode(), QStringLiteral("de"));
    EXPECT_EQ(app->locale()->language(), QLocale::German);
}

TEST_F(RunningApp, ChoosingGermanInTheDrawerStoresItAndSwitchesEveryPage)
{
    start();
    HomePage *home = app->homePage();
    auto *title = home->findChild<QLabel *>(QStringLiteral("appBarTitle"));
    ASSERT_NE(title, nullptr);
    // A page of another area that takes its text from the table.
    auto *page = new QLabel(home->pageStack());
    AppLocalizations::instance().bindTexts(page, [page] { page->setText(L("Actuals")); });
    EXPECT_EQ(page->text(), QStringLiteral("Actuals"));

    QComboBox *choice = home->menuHeader()->languageChoice();
    ASSERT_EQ(choice->count(), 2);
    // The items list "de" first, then "en", with "en" current at start.
    EXPECT_EQ(choice->itemData(0).toString(), QStringLiteral("de"));
    EXPECT_EQ(choice->itemData(1).toString(), QStringLiteral("en"));
    EXPECT_EQ(choice->currentData().toString(), QStringLiteral("en"));

    // The language already shown: nothing is written.
    emit choice->activated(1);
    EXPECT_FALSE(storedCode().isValid());

    // Choosing German stores "de", retranslates the bound label to "Messwerte", and moves the
    // combo box and the App's locale to German.
    emit choice->activated(0);
    EXPECT_TRUE(waitUntil([] { return AppLocalizations::instance().languageCode() == QLatin1String("de"); }));
    EXPECT_EQ(storedCode().toString(), QStringLiteral("de"));
    EXPECT_EQ(page->text(), QStringLiteral("Messwerte"));
    EXPECT_EQ(title->text(), QStringLiteral("Connect")) << "the Connect title is the same in German";
    EXPECT_EQ(choice->currentData().toString(), QStringLiteral("de"));
    EXPECT_EQ(app->locale()->language(), QLocale::German);
}
