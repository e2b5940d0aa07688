/*
 * Maps between language codes, locales and their labels, and keeps the chosen code in the
 * preferences. Only "en" and "de" are listed, and localeOf turns any other code into English.
 */
#include "utils/language_constants.h"

#include "utils/preferences.h"

// Each entry holds the number, flag, name and code of a language the app offers.
QList<Language> Language::languageList()
{
    return {
        {1, QStringLiteral("\U0001F1FA\U0001F1F8"), QStringLiteral("English"), QStringLiteral("en")},
        {2, QStringLiteral("\U0001F1E9\U0001F1EA"), QStringLiteral("German"), QStringLiteral("de")},
    };
}

namespace language_constants {

QLocale localeOf(const QString &code)
{
    if (code == QLatin1String("de"))
        return QLocale(QLocale::German);
    return QLocale(QLocale::English);
}

// The code is stored as given and synced before returning. An unknown code is kept in the
// preferences, while the locale returned for it is English.
QCoro::Task<QLocale> setLocale(QString code)
{
    auto store = openPreferences();
    store->setValue(QString::fromLatin1(languageCodeKey), code);
    syncPreferences(*store);
    co_return localeOf(code);
}

QCoro::Task<QLocale> getLocale()
{
    auto store = openPreferences();
    // When no string is stored, "en" is used.
    const QString code = readString(*store, QString::fromLatin1(languageCodeKey)).value_or(QStringLiteral("en"));
    co_return localeOf(code);
}

QString labelForLocale(const QLocale &locale)
{
    // Only the language is matched, so a German locale of any territory gets the German label.
    // Other languages get their code upper-cased, plus the territory when one is set: French in
    // France gives "FR-FR".
    const QString code = QLocale::languageToCode(locale.language());
    for (const Language &language : Language::languageList()) {
        if (language.languageCode == code)
            return language.flag + QLatin1Char(' ') + language.name;
    }
    QString label = code.toUpper();
    const QString country = locale.territory() == QLocale::AnyTerritory ? QString()
                                                                         : QLocale::territoryToCode(locale.territory());
    if (!country.isEmpty())
        label += QLatin1Char('-') + country.toUpper();
    return label;
}

} // namespace language_constants
