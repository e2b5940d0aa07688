#pragma once

#include "qr_i18n/app_localizations.h"

#include <QObject>

#include <functional>

// The application's texts as the pages use them (L() gives one entry).

// Runs `retranslate` now and again after every language change for as long as
// `context` lives: the way a page keeps its visible texts in the current language.
inline QMetaObject::Connection bindTexts(QObject *context, std::function<void()> retranslate)
{
    return AppLocalizations::instance().bindTexts(context, std::move(retranslate));
}

// Runs `changed` after every language change (not now) for as long as `context` lives.
inline QMetaObject::Connection onLanguageChanged(QObject *context, std::function<void()> changed)
{
    return QObject::connect(&AppLocalizations::instance(), &AppLocalizations::languageChanged, context,
                            [changed = std::move(changed)] { changed(); });
}

// The entry of a text made at run time (L() takes a literal); the text itself when the
// table has none.
inline QString textOf(const QString &english)
{
    return AppLocalizations::instance().text(english);
}

// The UI language: "en" or "de".
inline QString uiLanguageCode()
{
    return AppLocalizations::instance().languageCode();
}
