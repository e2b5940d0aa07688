#pragma once

#include "qr_theme_package/material_scheme.h"

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>

// A complete theme: the colour scheme, the text theme and what the widgets take
// from them (palette, style sheet, font).
struct ThemeData {
    MaterialScheme colorScheme;
    TextTheme textTheme;
    QColor scaffoldBackgroundColor; // page background: the scheme's surface
    QColor canvasColor;             // the scheme's surface

    Brightness brightness() const { return colorScheme.brightness; }
    // The widget palette of the scheme (window and base surface, text on-surface,
    // highlight primary, tool tips inverse surface, disabled roles faded).
    QPalette palette() const;
    // The few rules the palette cannot express (app bar, drawer, tool tips).
    QString styleSheet() const;
    // The application font: the text theme's family at the body size.
    QFont font() const;
};

// Builds a theme from a scheme: the scheme's on-surface colour becomes the body and
// display colour of the text theme, page and canvas take the surface colour.
ThemeData themeFromScheme(const MaterialScheme &scheme, const TextTheme &textTheme);

// Holds the theme of the whole application and tells its listeners when it changes.
// Until setLightMode or setDarkMode is called it holds a plain dark theme.
class ThemeNotifier : public QObject {
    Q_OBJECT
public:
    explicit ThemeNotifier(QObject *parent = nullptr);

    const ThemeData &value() const { return m_value; }

    void setLightMode(Branding branding);
    void setDarkMode(Branding branding);

    // morvane gives MorvaneMaterialTheme, every other branding MaterialTheme.
    static ThemeData buildCustomTheme(Brightness brightness, const TextTheme &textTheme, Branding branding);
    static TextTheme createTextTheme();
    // The toolkit's plain dark theme, the value before start-up chooses one.
    static ThemeData plainDarkTheme();

signals:
    // The theme was replaced (also when the new one equals the old one).
    void changed();

private:
    void setValue(ThemeData value);
    ThemeData m_value;
};

// Applies the theme to the whole application: palette, style sheet and font of
// QApplication, so every open and every later window takes it at once.
void applyTheme(const ThemeData &theme);
