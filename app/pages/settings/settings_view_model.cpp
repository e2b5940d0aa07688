/*
 * Maps the theme and language lists to drop-down items and back. Theme values are 0 for light and
 * 1 for dark; language values are the ids of Language::languageList().
 */
#include "pages/settings/settings_view_model.h"

#include "shared/texts.h"

#include "utils/language_constants.h"
#include "utils/preferences.h"

#include "qr_i18n/app_localizations.h"
#include "qr_theme_package/theme_notifier.h"

SettingsViewModel::SettingsViewModel(ThemeNotifier &themeNotifier, QObject *parent)
    : PageViewModel(parent), m_themeNotifier(themeNotifier)
{
}

DropDownItems SettingsViewModel::themeItems()
{
    return {{L("Light Mode"), 0}, {L("Dark Mode"), 1}};
}

int SettingsViewModel::currentThemeValue() const
{
    return m_themeNotifier.value().brightness() == Brightness::light ? 0 : 1;
}

void SettingsViewModel::chooseTheme(qint64 value)
{
    // Any value other than 0 counts as dark. The theme is applied before it is stored, so a
    // failing store leaves it applied.
    const bool dark = value != 0;
    if (dark)
        m_themeNotifier.setDarkMode(Branding::qr);
    else
        m_themeNotifier.setLightMode(Branding::qr);
    const auto store = openPreferences();
    store->setValue(QStringLiteral("app_theme_mode"), dark ? QStringLiteral("dark") : QStringLiteral("light"));
    syncPreferences(*store);
}

DropDownItems SettingsViewModel::languageItems()
{
    DropDownItems items;
    for (const Language &language : Language::languageList())
        items.append({language.flag + QLatin1Char(' ') + language.name, language.id});
    return items;
}

qint64 SettingsViewModel::currentLanguageValue()
{
    const QList<Language> languages = Language::languageList();
    const QString code = uiLanguageCode();
    for (const Language &language : languages) {
        if (language.languageCode == code)
            return language.id;
    }
    // Falls back to the first listed language.
    return languages.first().id;
}

QString SettingsViewModel::languageCodeOf(qint64 value)
{
    for (const Language &language : Language::languageList()) {
        if (language.id == value)
            return language.languageCode;
    }
    // Falls back through currentLanguageValue, which returns an id taken from the list, so this
    // second lookup finds a match.
    return languageCodeOf(currentLanguageValue());
}
