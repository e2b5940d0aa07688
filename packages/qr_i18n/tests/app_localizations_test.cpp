/*
 * Checks locale resolution, the English fallback for unknown entries, that a language change is
 * signalled once, and that bound texts stop updating once their context is destroyed. All tests
 * share the singleton, so each test that switches language sets it back to "en".
 */
#include "qr_i18n/app_localizations.h"

#include <gtest/gtest.h>

TEST(AppLocalizations, ResolvesLocalesToSupportedLanguages)
{
    const struct {
        const char *locale;
        const char *language;
        bool supported;
    } cases[] = {{"de_AT", "de", true}, {"de", "de", true}, {"en_US", "en", true}, {"fr", "en", false}, {"", "en", false}};
    for (const auto &c : cases) {
        EXPECT_EQ(AppLocalizations::isSupported(QString::fromUtf8(c.locale)), c.supported) << c.locale;
        EXPECT_EQ(AppLocalizations::resolve(QString::fromUtf8(c.locale)), QString::fromUtf8(c.language)) << c.locale;
    }
}

TEST(AppLocalizations, UnknownEntryStaysEnglishInBothLanguages)
{
    auto &l10n = AppLocalizations::instance();
    EXPECT_EQ(l10n.text(QStringLiteral("no such entry xyz"), QStringLiteral("de")), QStringLiteral("no such entry xyz"));
}

TEST(AppLocalizations, LanguageChangeIsSignalledOnce)
{
    auto &l10n = AppLocalizations::instance();
    l10n.setLanguageCode(QStringLiteral("en"));
    int changes = 0;
    // Connected without a context object, so it is disconnected by hand at the end to keep later
    // tests from counting changes.
    auto c = QObject::connect(&l10n, &AppLocalizations::languageChanged, [&] { ++changes; });
    l10n.setLanguageCode(QStringLiteral("de"));
    l10n.setLanguageCode(QStringLiteral("de_AT"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(l10n.languageCode(), QStringLiteral("de"));
    l10n.setLanguageCode(QStringLiteral("en"));
    QObject::disconnect(c);
}

TEST(AppLocalizations, BoundTextsFollowTheLanguageWhileTheirContextLives)
{
    auto &l10n = AppLocalizations::instance();
    l10n.setLanguageCode(QStringLiteral("en"));
    QString shown;
    int calls = 0;
    {
        QObject page;
        l10n.bindTexts(&page, [&] {
            ++calls;
            shown = L("Settings");
        });
        EXPECT_EQ(shown, QStringLiteral("Settings"));
        l10n.setLanguageCode(QStringLiteral("de"));
        EXPECT_EQ(shown, QStringLiteral("Einstellungen"));
    }
    l10n.setLanguageCode(QStringLiteral("en"));
    // One call comes from bindTexts itself and one from the switch to "de"; the switch back to
    // "en" happens after page is destroyed and adds none.
    EXPECT_EQ(calls, 2);
}
