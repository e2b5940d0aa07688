/*
 * Tests that each branding and brightness yields the expected brand, error and surface colours,
 * with every role valid and opaque, and that ThemeData derives its page colours, text colours and
 * palette from that scheme. Further tests check that the notifier starts on the plain dark theme,
 * emits changed once per switch, and that applyTheme restyles every open widget. The widget test
 * relies on a QApplication existing, since applyTheme does nothing without one.
 */
#include "qr_theme_package/theme_notifier.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Built the same way as the scheme builders build colours, so the alpha byte is ignored and
// comparisons are between opaque colours.
QColor rgb(QRgb value)
{
    return QColor::fromRgb(value);
}

// Lists the 28 roles of MaterialScheme so that each can be checked in a loop; a role added to the
// struct but not here goes unchecked.
std::vector<const QColor *> allRoles(const MaterialScheme &s)
{
    return {&s.primary, &s.surfaceTint, &s.onPrimary, &s.primaryContainer, &s.onPrimaryContainer, &s.secondary,
            &s.onSecondary, &s.secondaryContainer, &s.onSecondaryContainer, &s.tertiary, &s.onTertiary,
            &s.tertiaryContainer, &s.onTertiaryContainer, &s.error, &s.onError, &s.errorContainer,
            &s.onErrorContainer, &s.surface, &s.onSurface, &s.surfaceContainerHighest, &s.onSurfaceVariant,
            &s.outline, &s.outlineVariant, &s.shadow, &s.scrim, &s.inverseSurface, &s.onInverseSurface,
            &s.inversePrimary};
}

} // namespace

TEST(Theme, BrandColoursPerBrandingAndBrightness)
{
    // One row per branding and brightness pair, holding the five colours that differ between
    // brands and modes.
    const struct {
        Branding branding;
        Brightness brightness;
        QRgb primary, onPrimary, error, surface, onSurface;
    } cases[] = {
        {Branding::qr, Brightness::light, 0x00A88F, 0xFFFFFF, 0xBA1A1A, 0xF5FBF7, 0x171D1B},
        {Branding::qr, Brightness::dark, 0x00A88F, 0x00382E, 0xFFB4AB, 0x282D30, 0xFFFFFF},
        {Branding::morvane, Brightness::light, 0xFED700, 0x000000, 0xBA1A1A, 0xFDFBF5, 0x1A1A00},
        {Branding::morvane, Brightness::dark, 0xFED700, 0x332A00, 0xFFB4AB, 0x1E1C13, 0xFFFBE6},
    };
    for (const auto &c : cases) {
        const ThemeData theme =
            ThemeNotifier::buildCustomTheme(c.brightness, ThemeNotifier::createTextTheme(), c.branding);
        const MaterialScheme &s = theme.colorScheme;
        // Tags each failure with its row, since the four rows share the same expectations.
        const auto where = ::testing::Message() << "branding " << int(c.branding) << " brightness " << int(c.brightness);
        EXPECT_EQ(theme.brightness(), c.brightness) << where;
        EXPECT_EQ(s.primary, rgb(c.primary)) << where;
        // inversePrimary is expected to equal the brand colour in every brand scheme, not to be a
        // contrasting tone.
        EXPECT_EQ(s.inversePrimary, rgb(c.primary)) << where;
        EXPECT_EQ(s.onPrimary, rgb(c.onPrimary)) << where;
        EXPECT_EQ(s.error, rgb(c.error)) << where;
        EXPECT_EQ(s.surface, rgb(c.surface)) << where;
        EXPECT_EQ(s.onSurface, rgb(c.onSurface)) << where;
        EXPECT_EQ(s.shadow, QColor(Qt::black)) << where;
        EXPECT_EQ(s.scrim, QColor(Qt::black)) << where;
        // Every role must be valid and fully opaque, so no role was forgotten and none was built
        // with a stray alpha.
        for (const QColor *role : allRoles(s)) {
            EXPECT_TRUE(role->isValid()) << where;
            EXPECT_EQ(role->alpha(), 255) << where;
        }
        // What the widgets take from the scheme.
        EXPECT_EQ(theme.scaffoldBackgroundColor, s.surface) << where;
        EXPECT_EQ(theme.canvasColor, s.surface) << where;
        EXPECT_EQ(theme.textTheme.bodyColor, s.onSurface) << where;
        EXPECT_EQ(theme.textTheme.displayColor, s.onSurface) << where;
        EXPECT_EQ(theme.textTheme.fontFamily, QStringLiteral("Roboto")) << where;
        const QPalette p = theme.palette();
        EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), s.surface) << where;
        EXPECT_EQ(p.color(QPalette::Active, QPalette::WindowText), s.onSurface) << where;
        EXPECT_EQ(p.color(QPalette::Active, QPalette::Highlight), s.primary) << where;
        EXPECT_EQ(p.color(QPalette::Active, QPalette::HighlightedText), s.onPrimary) << where;
        // Disabled text is onSurface blended at 38% over surface, e.g. white over 0x282D30 gives
        // about 0x7A7D7F, so it must differ from the active colour.
        EXPECT_NE(p.color(QPalette::Disabled, QPalette::WindowText), s.onSurface) << where;
    }
}

TEST(Theme, DarkThenLightKeepsTheBrandColourAndSwapsTheSurface)
{
    ThemeNotifier notifier;
    // changed should fire once per setter call, two calls giving a count of two.
    QSignalSpy changed(&notifier, &ThemeNotifier::changed);
    notifier.setDarkMode(Branding::qr);
    EXPECT_EQ(notifier.value().colorScheme.primary, rgb(0x00A88F));
    EXPECT_EQ(notifier.value().colorScheme.surface, rgb(0x282D30));
    notifier.setLightMode(Branding::qr);
    EXPECT_EQ(notifier.value().colorScheme.primary, rgb(0x00A88F));
    EXPECT_EQ(notifier.value().colorScheme.surface, rgb(0xF5FBF7));
    EXPECT_EQ(notifier.value().brightness(), Brightness::light);
    EXPECT_EQ(changed.count(), 2);
}

TEST(Theme, StartsWithAPlainDarkTheme)
{
    ThemeNotifier notifier;
    EXPECT_EQ(notifier.value().brightness(), Brightness::dark);
    // The start-up theme is the baseline dark theme, so its primary is not the qr brand colour.
    EXPECT_NE(notifier.value().colorScheme.primary, rgb(0x00A88F));
}

TEST(Theme, ApplyingRestylesEveryOpenWindow)
{
    QWidget first;
    QWidget second;
    // Owned by the second window and deleted with it; it checks that child widgets take the
    // palette too.
    auto *label = new QLabel(QStringLiteral("text"), &second);
    first.show();
    second.show();
    // Both brightnesses are applied in turn, so the second pass proves that re-applying replaces
    // the earlier colours.
    for (Brightness brightness : {Brightness::dark, Brightness::light}) {
        const ThemeData theme =
            ThemeNotifier::buildCustomTheme(brightness, ThemeNotifier::createTextTheme(), Branding::qr);
        applyTheme(theme);
        // Delivers any pending events before the widget palettes are read.
        QCoreApplication::processEvents();
        for (QWidget *w : {&first, &second, static_cast<QWidget *>(label)}) {
            EXPECT_EQ(w->palette().color(QPalette::Window), theme.colorScheme.surface);
            EXPECT_EQ(w->palette().color(QPalette::WindowText), theme.colorScheme.onSurface);
        }
        // The application's style sheet must be exactly the one generated from this theme.
        EXPECT_EQ(qApp->styleSheet(), theme.styleSheet());
    }
}
