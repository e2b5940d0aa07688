/*
 * Turns a MaterialScheme into what Qt widgets use, and holds the application's current theme.
 * themeFromScheme wraps a scheme and a text theme in a ThemeData, which recomputes its palette,
 * style sheet and font on each call. ThemeNotifier keeps one ThemeData, starting with the baseline
 * dark theme; setLightMode and setDarkMode replace it and emit changed. applyTheme pushes the
 * font, palette and style sheet onto QApplication. Disabled, hover and pressed colours come from
 * blending onSurface over a background.
 */
#include "qr_theme_package/theme_notifier.h"

#include <QApplication>

namespace {

// `over` drawn with the given opacity on top of `under` (Material's state layers
// and disabled colours are such blends).
QColor blend(const QColor &over, const QColor &under, double opacity)
{
    // Mixes each channel linearly and returns an opaque colour whatever the inputs' alpha: opacity
    // 0 gives `under`, 1 gives `over`; white at 0.38 over 0x282D30 gives about 0x7A7D7F.
    return QColor::fromRgbF(float(over.redF() * opacity + under.redF() * (1 - opacity)),
                            float(over.greenF() * opacity + under.greenF() * (1 - opacity)),
                            float(over.blueF() * opacity + under.blueF() * (1 - opacity)));
}

QString hex(const QColor &color)
{
    // Gives #rrggbb with the alpha dropped, the form the style sheet rules take.
    return color.name(QColor::HexRgb);
}

} // namespace

QPalette ThemeData::palette() const
{
    const MaterialScheme &s = colorScheme;
    // Starts from a default palette; roles not set below keep its values.
    QPalette p;
    // Inactive takes the active colour, so a window that loses focus keeps its look; only Disabled
    // differs.
    const auto set = [&p](QPalette::ColorRole role, const QColor &active, const QColor &disabled) {
        p.setColor(QPalette::Active, role, active);
        p.setColor(QPalette::Inactive, role, active);
        p.setColor(QPalette::Disabled, role, disabled);
    };
    // 38% onSurface marks disabled text and 12% marks disabled fills such as buttons and
    // highlights; the Light bevel role below is white in light mode and outlineVariant in dark
    // mode.
    const QColor fadedText = blend(s.onSurface, s.surface, 0.38);
    const QColor fadedFill = blend(s.onSurface, s.surface, 0.12);
    set(QPalette::Window, s.surface, s.surface);
    set(QPalette::WindowText, s.onSurface, fadedText);
    set(QPalette::Base, s.surface, s.surface);
    set(QPalette::AlternateBase, s.surfaceContainerHighest, s.surfaceContainerHighest);
    set(QPalette::Text, s.onSurface, fadedText);
    set(QPalette::PlaceholderText, s.onSurfaceVariant, fadedText);
    set(QPalette::Button, s.surfaceContainerHighest, fadedFill);
    set(QPalette::ButtonText, s.onSurface, fadedText);
    set(QPalette::BrightText, s.error, s.error);
    set(QPalette::Highlight, s.primary, fadedFill);
    set(QPalette::HighlightedText, s.onPrimary, fadedText);
    set(QPalette::Link, s.primary, fadedText);
    set(QPalette::LinkVisited, s.primary, fadedText);
    set(QPalette::ToolTipBase, s.inverseSurface, s.inverseSurface);
    set(QPalette::ToolTipText, s.onInverseSurface, s.onInverseSurface);
    // Bevel roles of the widget style: from the outline tones.
    set(QPalette::Light, s.brightness == Brightness::light ? QColor(Qt::white) : s.outlineVariant, s.outlineVariant);
    set(QPalette::Midlight, s.outlineVariant, s.outlineVariant);
    set(QPalette::Mid, s.outline, s.outline);
    set(QPalette::Dark, s.outline, s.outline);
    set(QPalette::Shadow, s.shadow, s.shadow);
    return p;
}

QString ThemeData::styleSheet() const
{
    const MaterialScheme &s = colorScheme;
    // QString::arg fills %1 to %7 in order; %3 appears twice, so the app bar and the drawer share
    // one background. The rules only reach widgets whose object names are appBar, appBarTitle,
    // drawer or drawerHeader. Hover and pressed buttons use onSurface at 8% and 12% over
    // surfaceContainerHighest.
    return QStringLiteral(
               "QToolTip { color: %1; background-color: %2; border: none; padding: 4px; }\n"
               "QWidget#appBar { background-color: %3; }\n"
               "QWidget#appBar QLabel, QWidget#appBar QToolButton { color: %4; }\n"
               "QLabel#appBarTitle { font-size: 20px; }\n"
               "QWidget#drawer { background-color: %3; border-right: 1px solid %5; }\n"
               "QWidget#drawerHeader { border-bottom: 1px solid %5; }\n"
               "QToolButton { border: none; border-radius: 20px; padding: 8px; }\n"
               "QToolButton:hover { background-color: %6; }\n"
               "QToolButton:pressed { background-color: %7; }\n")
        .arg(hex(s.onInverseSurface), hex(s.inverseSurface), hex(s.surfaceContainerHighest), hex(s.onSurface),
             hex(s.outlineVariant), hex(blend(s.onSurface, s.surfaceContainerHighest, 0.08)),
             hex(blend(s.onSurface, s.surfaceContainerHighest, 0.12)));
}

QFont ThemeData::font() const
{
    // A pixel size of 14, not a point size, keeps the text height independent of the screen's DPI.
    QFont f(textTheme.fontFamily);
    f.setPixelSize(14);
    return f;
}

ThemeData themeFromScheme(const MaterialScheme &scheme, const TextTheme &textTheme)
{
    ThemeData theme;
    // The text theme is copied and then its body and display colours are overwritten, so colours
    // passed in textTheme never survive.
    theme.colorScheme = scheme;
    theme.textTheme = textTheme;
    theme.textTheme.bodyColor = scheme.onSurface;
    theme.textTheme.displayColor = scheme.onSurface;
    theme.scaffoldBackgroundColor = scheme.surface;
    theme.canvasColor = scheme.surface;
    return theme;
}

// Starts with the baseline dark theme; no changed signal is emitted here, so listeners must read
// value() once at start.
ThemeNotifier::ThemeNotifier(QObject *parent) : QObject(parent), m_value(plainDarkTheme()) {}

void ThemeNotifier::setLightMode(Branding branding)
{
    setValue(buildCustomTheme(Brightness::light, createTextTheme(), branding));
}

void ThemeNotifier::setDarkMode(Branding branding)
{
    setValue(buildCustomTheme(Brightness::dark, createTextTheme(), branding));
}

ThemeData ThemeNotifier::buildCustomTheme(Brightness brightness, const TextTheme &textTheme, Branding branding)
{
    // Any branding other than morvane, including future values, falls back to the qr schemes.
    const bool light = brightness == Brightness::light;
    MaterialScheme scheme;
    if (branding == Branding::morvane)
        scheme = light ? MorvaneMaterialTheme::lightScheme() : MorvaneMaterialTheme::darkScheme();
    else
        scheme = light ? MaterialTheme::lightScheme() : MaterialTheme::darkScheme();
    return themeFromScheme(scheme, textTheme);
}

TextTheme ThemeNotifier::createTextTheme()
{
    TextTheme text;
    // Roboto is already the default family of TextTheme; setting it here keeps the result
    // independent of that default.
    text.fontFamily = QStringLiteral("Roboto");
    return text;
}

// The QColor(QRgb) constructor also ignores the alpha byte, so every role below is opaque.
ThemeData ThemeNotifier::plainDarkTheme()
{
    // The Material Design 3 baseline dark scheme.
    MaterialScheme s;
    s.brightness = Brightness::dark;
    s.primary = QColor(0xD0BCFF);
    // Copies primary, so the tint follows it.
    s.surfaceTint = s.primary;
    s.onPrimary = QColor(0x381E72);
    s.primaryContainer = QColor(0x4F378B);
    s.onPrimaryContainer = QColor(0xEADDFF);
    s.secondary = QColor(0xCCC2DC);
    s.onSecondary = QColor(0x332D41);
    s.secondaryContainer = QColor(0x4A4458);
    s.onSecondaryContainer = QColor(0xE8DEF8);
    s.tertiary = QColor(0xEFB8C8);
    s.onTertiary = QColor(0x492532);
    s.tertiaryContainer = QColor(0x633B48);
    s.onTertiaryContainer = QColor(0xFFD8E4);
    s.error = QColor(0xF2B8B5);
    s.onError = QColor(0x601410);
    s.errorContainer = QColor(0x8C1D18);
    s.onErrorContainer = QColor(0xF9DEDC);
    s.surface = QColor(0x141218);
    s.onSurface = QColor(0xE6E0E9);
    s.surfaceContainerHighest = QColor(0x36343B);
    s.onSurfaceVariant = QColor(0xCAC4D0);
    s.outline = QColor(0x938F99);
    s.outlineVariant = QColor(0x49454F);
    s.shadow = QColor(Qt::black);
    s.scrim = QColor(Qt::black);
    s.inverseSurface = QColor(0xE6E0E9);
    s.onInverseSurface = QColor(0x322F35);
    // Unlike the brand schemes, inversePrimary here differs from primary.
    s.inversePrimary = QColor(0x6750A4);
    return themeFromScheme(s, createTextTheme());
}

void ThemeNotifier::setValue(ThemeData value)
{
    // No comparison with the old value is made: every call emits changed, even for an equal theme.
    m_value = std::move(value);
    emit changed();
}

void applyTheme(const ThemeData &theme)
{
    // The cast yields null when only a QCoreApplication or QGuiApplication exists, and then
    // nothing is applied.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    QApplication::setFont(theme.font());
    QApplication::setPalette(theme.palette());
    app->setStyleSheet(theme.styleSheet());
}
