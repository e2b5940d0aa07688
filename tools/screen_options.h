#pragma once

// The command-line options every screenshot tool shares: theme, language and window size.
// A tool adds its own options beside them and reads these as screen.dark, screen.lang, ...

#include "qr_i18n/app_localizations.h"
#include "qr_theme_package/theme_notifier.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QSize>
#include <QString>

struct ScreenOptions {
    explicit ScreenOptions(int defaultHeight)
        : height(QStringLiteral("height"), QStringLiteral("Window height."), QStringLiteral("px"),
                 QString::number(defaultHeight))
    {
    }

    void addTo(QCommandLineParser &parser) const { parser.addOptions({dark, lang, width, height}); }
    // The chosen theme (through the notifier, then applied) and language.
    void applyLook(const QCommandLineParser &parser, ThemeNotifier &theme) const
    {
        if (parser.isSet(dark))
            theme.setDarkMode(Branding::qr);
        else
            theme.setLightMode(Branding::qr);
        applyTheme(theme.value());
        AppLocalizations::instance().setLanguageCode(parser.value(lang));
    }
    QSize size(const QCommandLineParser &parser) const
    {
        return QSize(parser.value(width).toInt(), parser.value(height).toInt());
    }

    QCommandLineOption dark{QStringLiteral("dark"), QStringLiteral("Dark theme.")};
    QCommandLineOption lang{QStringLiteral("lang"), QStringLiteral("UI language (en, de)."), QStringLiteral("code"),
                            QStringLiteral("en")};
    QCommandLineOption width{QStringLiteral("width"), QStringLiteral("Window width."), QStringLiteral("px"),
                             QStringLiteral("1000")};
    QCommandLineOption height;
};
