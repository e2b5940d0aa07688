/*
 * Builds the four fixed colour schemes, light and dark for the qr and the morvane brand. Each
 * builder starts from a default MaterialScheme, sets its brightness and all 28 roles from 24-bit
 * RGB literals, and returns it by value. ThemeNotifier::buildCustomTheme picks one of them by
 * branding and brightness.
 */
#include "qr_theme_package/material_scheme.h"

namespace {

// Makes an opaque colour: QColor::fromRgb ignores the alpha byte of a QRgb, so a literal such as
// 0x00A88F, whose top byte is zero, still yields alpha 255 and not a transparent colour.
QColor c(QRgb rgb)
{
    return QColor::fromRgb(rgb);
}

} // namespace

// Roles beyond the brand colour, surface, on-surface and error follow the Material
// Design 3 tonal palettes around the brand colour. Primary and inverse primary are
// the brand colour itself in both modes.

MaterialScheme MaterialTheme::lightScheme()
{
    // A role left unset would stay an invalid QColor, which the theme test's per-role isValid
    // check reports, so a role added to MaterialScheme needs a line in all four builders.
    MaterialScheme s;
    s.brightness = Brightness::light;
    // The brand colour fills primary, surfaceTint and inversePrimary alike, so all three change
    // together when the brand colour changes.
    s.primary = c(0x00A88F);
    s.surfaceTint = c(0x00A88F);
    s.onPrimary = c(0xFFFFFF);
    s.primaryContainer = c(0x74F8DB);
    s.onPrimaryContainer = c(0x00201A);
    s.secondary = c(0x4B635C);
    s.onSecondary = c(0xFFFFFF);
    s.secondaryContainer = c(0xCDE8DF);
    s.onSecondaryContainer = c(0x06201A);
    s.tertiary = c(0x426278);
    s.onTertiary = c(0xFFFFFF);
    s.tertiaryContainer = c(0xC7E7FF);
    s.onTertiaryContainer = c(0x001E2E);
    s.error = c(0xBA1A1A);
    s.onError = c(0xFFFFFF);
    s.errorContainer = c(0xFFDAD6);
    s.onErrorContainer = c(0x410002);
    // surface and onSurface become the window and text colours of the widget palette and the page
    // background of ThemeData.
    s.surface = c(0xF5FBF7);
    s.onSurface = c(0x171D1B);
    s.surfaceContainerHighest = c(0xDEE4E0);
    s.onSurfaceVariant = c(0x3F4945);
    s.outline = c(0x6F7975);
    s.outlineVariant = c(0xBFC9C4);
    s.shadow = c(0x000000);
    s.scrim = c(0x000000);
    s.inverseSurface = c(0x2B322F);
    s.onInverseSurface = c(0xECF2EE);
    s.inversePrimary = c(0x00A88F);
    return s;
}

// The dark roles mirror the light ones: container and on-container tones swap, so light
// primaryContainer 0x74F8DB returns here as onPrimaryContainer, and light secondaryContainer
// 0xCDE8DF as onSecondaryContainer.
MaterialScheme MaterialTheme::darkScheme()
{
    MaterialScheme s;
    s.brightness = Brightness::dark;
    s.primary = c(0x00A88F);
    s.surfaceTint = c(0x00A88F);
    s.onPrimary = c(0x00382E);
    s.primaryContainer = c(0x005144);
    s.onPrimaryContainer = c(0x74F8DB);
    s.secondary = c(0xB1CCC3);
    s.onSecondary = c(0x1D352F);
    s.secondaryContainer = c(0x334B45);
    s.onSecondaryContainer = c(0xCDE8DF);
    s.tertiary = c(0xAACBE4);
    s.onTertiary = c(0x113447);
    s.tertiaryContainer = c(0x2A4A5F);
    s.onTertiaryContainer = c(0xC7E7FF);
    s.error = c(0xFFB4AB);
    s.onError = c(0x690005);
    s.errorContainer = c(0x93000A);
    s.onErrorContainer = c(0xFFDAD6);
    // onSurface is pure white here, which the palette blends at 38% over this surface for disabled
    // text.
    s.surface = c(0x282D30);
    s.onSurface = c(0xFFFFFF);
    s.surfaceContainerHighest = c(0x3A4043);
    s.onSurfaceVariant = c(0xBFC9C4);
    s.outline = c(0x89938F);
    s.outlineVariant = c(0x4F5855);
    s.shadow = c(0x000000);
    s.scrim = c(0x000000);
    // The inverse pair is the light scheme's pair reversed: light surfaceContainerHighest 0xDEE4E0
    // becomes inverseSurface, light inverseSurface 0x2B322F becomes onInverseSurface.
    s.inverseSurface = c(0xDEE4E0);
    s.onInverseSurface = c(0x2B322F);
    s.inversePrimary = c(0x00A88F);
    return s;
}

// Same role layout as the qr schemes around brand colour 0xFED700; error and the error containers
// keep the qr values.
MaterialScheme MorvaneMaterialTheme::lightScheme()
{
    MaterialScheme s;
    s.brightness = Brightness::light;
    s.primary = c(0xFED700);
    s.surfaceTint = c(0xFED700);
    // Text on the yellow brand colour is black, where the qr light scheme uses white on its
    // primary.
    s.onPrimary = c(0x000000);
    s.primaryContainer = c(0xFFE16D);
    s.onPrimaryContainer = c(0x221B00);
    s.secondary = c(0x665E40);
    s.onSecondary = c(0xFFFFFF);
    s.secondaryContainer = c(0xEEE2BC);
    s.onSecondaryContainer = c(0x211B04);
    s.tertiary = c(0x43664E);
    s.onTertiary = c(0xFFFFFF);
    s.tertiaryContainer = c(0xC5ECCE);
    s.onTertiaryContainer = c(0x00210F);
    s.error = c(0xBA1A1A);
    s.onError = c(0xFFFFFF);
    s.errorContainer = c(0xFFDAD6);
    s.onErrorContainer = c(0x410002);
    s.surface = c(0xFDFBF5);
    s.onSurface = c(0x1A1A00);
    s.surfaceContainerHighest = c(0xE8E2D9);
    s.onSurfaceVariant = c(0x4B4739);
    s.outline = c(0x7C7767);
    s.outlineVariant = c(0xCDC6B4);
    s.shadow = c(0x000000);
    s.scrim = c(0x000000);
    s.inverseSurface = c(0x333027);
    s.onInverseSurface = c(0xF7F0E7);
    s.inversePrimary = c(0xFED700);
    return s;
}

// Built like the qr dark scheme: the light container tones reappear as on-container colours, e.g.
// 0xFFE16D.
MaterialScheme MorvaneMaterialTheme::darkScheme()
{
    MaterialScheme s;
    s.brightness = Brightness::dark;
    s.primary = c(0xFED700);
    s.surfaceTint = c(0xFED700);
    s.onPrimary = c(0x332A00);
    s.primaryContainer = c(0x4D4000);
    s.onPrimaryContainer = c(0xFFE16D);
    s.secondary = c(0xD1C6A1);
    s.onSecondary = c(0x363016);
    s.secondaryContainer = c(0x4D472A);
    s.onSecondaryContainer = c(0xEEE2BC);
    s.tertiary = c(0xA9D0B3);
    s.onTertiary = c(0x143723);
    s.tertiaryContainer = c(0x2B4E38);
    s.onTertiaryContainer = c(0xC5ECCE);
    s.error = c(0xFFB4AB);
    s.onError = c(0x690005);
    s.errorContainer = c(0x93000A);
    s.onErrorContainer = c(0xFFDAD6);
    s.surface = c(0x1E1C13);
    s.onSurface = c(0xFFFBE6);
    s.surfaceContainerHighest = c(0x38352B);
    s.onSurfaceVariant = c(0xCDC6B4);
    s.outline = c(0x969080);
    s.outlineVariant = c(0x4B4739);
    s.shadow = c(0x000000);
    s.scrim = c(0x000000);
    s.inverseSurface = c(0xE8E2D9);
    s.onInverseSurface = c(0x333027);
    s.inversePrimary = c(0xFED700);
    return s;
}
