#pragma once

#include <QColor>

// Light or dark appearance of a theme.
enum class Brightness { light, dark };

// The brand whose colours a theme carries. The application uses qr only.
enum class Branding { qr, morvane };

// One Material Design 3 colour scheme: the brightness and one opaque colour per role.
struct MaterialScheme {
    Brightness brightness = Brightness::dark;
    QColor primary;
    QColor surfaceTint;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor surfaceContainerHighest;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor shadow;
    QColor scrim;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;
};

// Text styles of a theme. Every style uses one font family; the body and display
// colour follow the scheme's on-surface colour.
struct TextTheme {
    QString fontFamily = QStringLiteral("Roboto");
    QColor bodyColor;
    QColor displayColor;
};

// The colour schemes of the qr brand (brand colour #00A88F).
struct MaterialTheme {
    static MaterialScheme lightScheme();
    static MaterialScheme darkScheme();
};

// The colour schemes of the morvane brand (brand colour #FED700).
struct MorvaneMaterialTheme {
    static MaterialScheme lightScheme();
    static MaterialScheme darkScheme();
};
