#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QLocale>
#include <QString>

// A language of the language choices.
struct Language {
    int id;
    QString flag;
    QString name;
    QString languageCode;

    // English (1, United States flag, "en") and German (2, German flag, "de"), in this order.
    static QList<Language> languageList();
};

namespace language_constants {

// The preference key of the chosen language code.
inline constexpr const char *languageCodeKey = "languageCode";

// The locale of a language code: German for "de", English for "en" and any other code.
QLocale localeOf(const QString &code);

// Stores the code unchanged under "languageCode" and returns its locale.
// Throws Exception when the preference store cannot be written.
QCoro::Task<QLocale> setLocale(QString code);

// The stored language ("en" when none is stored) as a locale.
QCoro::Task<QLocale> getLocale();

// Label of a locale in the language choices: flag, a blank and name of its Language
// ("🇺🇸 English"); for other locales the language code in upper case, followed by
// "-" and the country code in upper case when it has one.
QString labelForLocale(const QLocale &locale);

} // namespace language_constants
