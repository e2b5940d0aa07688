#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

// One entry of the text table: the English text (which also names the entry)
// and its German text. An entry whose German text is the English one needs no row.
struct TextEntry {
    const char *en;
    const char *de;
};

// The text table of the current UI language (English "en" or German "de").
// Pages take every visible text from it and re-translate on languageChanged,
// so a switch reaches every open page at once.
class AppLocalizations : public QObject {
    Q_OBJECT
public:
    static AppLocalizations &instance();

    // Supported locales, in order: "de", "en".
    static QStringList supportedLanguages();
    // True for a locale whose language ("de_AT" -> "de") is supported.
    static bool isSupported(const QString &locale);
    // The supported language for a locale; unsupported ones resolve to "en".
    static QString resolve(const QString &locale);

    QString languageCode() const { return m_language; }
    void setLanguageCode(const QString &code);

    // The entry in the current language; an entry without German text stays English.
    QString text(const QString &english) const;
    QString text(const QString &english, const QString &language) const;
    bool hasGerman(const QString &english) const;

    // Runs `retranslate` now and again after every language change for as long as
    // `context` lives: the way a page keeps its visible texts in the current language.
    QMetaObject::Connection bindTexts(QObject *context, std::function<void()> retranslate);

signals:
    void languageChanged(const QString &code);

private:
    AppLocalizations();
    QString m_language = QStringLiteral("en");
    QHash<QString, QString> m_german;
};

// Shorthand for AppLocalizations::instance().text(english).
inline QString L(const char *english)
{
    return AppLocalizations::instance().text(QString::fromUtf8(english));
}
