/*
 * Holds one shared English-to-German lookup built from every area table, plus the current
 * language. Locale strings are cut down to a bare language code, and anything other than "de"
 * resolves to "en". A language change emits languageChanged only when the resolved code actually
 * differs, and bindTexts ties a page's retranslate callback to that signal.
 */
#include "qr_i18n/app_localizations.h"

#include "qr_i18n/text_tables.h"

#include <QLocale>

AppLocalizations::AppLocalizations()
{
    // QHash::insert replaces an existing key, so an English text repeated across tables keeps the
    // German text of the later table.
    for (const auto &table : allTextTables()) {
        for (const auto &entry : table)
            m_german.insert(QString::fromUtf8(entry.en), QString::fromUtf8(entry.de));
    }
}

AppLocalizations &AppLocalizations::instance()
{
    static AppLocalizations table;
    return table;
}

QStringList AppLocalizations::supportedLanguages()
{
    return {QStringLiteral("de"), QStringLiteral("en")};
}

static QString languageOf(const QString &locale)
{
    // Keeps the part before the first '_' and then before the first '-': "de_AT" and "de-AT" both
    // give "de", while an empty locale gives "" and so resolves to "en".
    QString code = locale.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    // The standard replacement of withdrawn language codes.
    if (code == QLatin1String("iw"))
        code = QStringLiteral("he");
    else if (code == QLatin1String("in"))
        code = QStringLiteral("id");
    else if (code == QLatin1String("ji"))
        code = QStringLiteral("yi");
    return code;
}

bool AppLocalizations::isSupported(const QString &locale)
{
    return supportedLanguages().contains(languageOf(locale));
}

QString AppLocalizations::resolve(const QString &locale)
{
    return isSupported(locale) ? languageOf(locale) : QStringLiteral("en");
}

void AppLocalizations::setLanguageCode(const QString &code)
{
    const QString resolved = resolve(code);
    // Comparing resolved codes means "de" followed by "de_AT" signals only once.
    if (resolved == m_language)
        return;
    m_language = resolved;
    emit languageChanged(m_language);
}

QString AppLocalizations::text(const QString &english) const
{
    return text(english, m_language);
}

QString AppLocalizations::text(const QString &english, const QString &language) const
{
    if (language == QLatin1String("de")) {
        auto it = m_german.constFind(english);
        if (it != m_german.constEnd())
            return it.value();
    }
    return english;
}

bool AppLocalizations::hasGerman(const QString &english) const
{
    return m_german.contains(english);
}

QMetaObject::Connection AppLocalizations::bindTexts(QObject *context, std::function<void()> retranslate)
{
    retranslate();
    // Passing context as the receiver makes Qt drop this connection when context is destroyed;
    // retranslate has already run once above, so the page starts in the current language.
    return connect(this, &AppLocalizations::languageChanged, context, [fn = std::move(retranslate)] { fn(); });
}
