#include "app.h"

#include "home_page.h"
#include "shared/app_config.h"
#include "shared/app_scope.h"
#include "utils/language_constants.h"
#include "shared/unsaved_setting_notice.h"
#include "qr_utils/errors.h"

#include "qr_i18n/app_localizations.h"
#include "qr_theme_package/theme_notifier.h"
#include "qr_utils/async.h"

#include <QAccessible>
#include <QApplication>
#include <QVariantAnimation>
#include <QWindow>

#include <cmath>

namespace {

QPointer<App> g_liveApp;

// Length of the colour cross-fade when the theme changes.
constexpr int kThemeFadeMs = 200;

QPalette blendPalettes(const QPalette &from, const QPalette &to, double t)
{
    QPalette result = to;
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            const QColor a = from.color(g, r);
            const QColor b = to.color(g, r);
            result.setColor(g, r,
                            QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                                             float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                             float(a.blueF() + (b.blueF() - a.blueF()) * t),
                                             float(a.alphaF() + (b.alphaF() - a.alphaF()) * t)));
        }
    }
    return result;
}

} // namespace

App::App(LogTarget logTarget, AppScope &scope, QObject *parent)
    : QObject(parent), m_logTarget(logTarget), m_scope(scope)
{
    // Until the stored language is read, the system's language is used when it
    // is a supported one.
    AppLocalizations::instance().setLanguageCode(AppLocalizations::resolve(QLocale::system().name()));
    connect(&m_scope.themeNotifier(), &ThemeNotifier::changed, this, &App::onThemeChanged);
}

App::~App()
{
    delete m_homePage.data();
}

HomePage *App::homePage() const
{
    return m_homePage.data();
}

QList<QLocale> App::supportedLocales()
{
    return {QLocale(QLocale::German), QLocale(QLocale::English)};
}

namespace {

// Assistive technology moves the focus with a control's accessibility action, which gives
// the control the focus but leaves its window as it was: an inactive window would not take
// the keys typed next until it is clicked. While assistive technology is on, a focus moved
// into the inactive window brings the window to the front, as a click on the control does.
void activateOnAccessibleFocus(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    if (!handle)
        return;
    QObject::connect(handle, &QWindow::focusObjectChanged, window, [window](QObject *object) {
        auto *widget = qobject_cast<QWidget *>(object);
        if (widget && QAccessible::isActive() && !window->isActiveWindow() && widget->window() == window)
            window->activateWindow();
    });
}

} // namespace

void App::show()
{
    g_liveApp = this;
    applyTheme(m_scope.themeNotifier().value());
    m_homePage = new HomePage(m_logTarget, m_scope);
    updateTitle();
    m_homePage->show();
    activateOnAccessibleFocus(m_homePage);
    runDetached(restoreLanguage());
}

QCoro::Task<> App::restoreLanguage()
{
    QPointer<App> self(this);
    const QLocale locale = co_await language_constants::getLocale();
    if (!self)
        co_return;
    applyLocale(locale);
    emit languageRestored();
}

App *App::of(const QWidget *context)
{
    App *app = g_liveApp.data();
    if (!app || !app->m_homePage || !context)
        return nullptr;
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (w == app->m_homePage)
            return app;
    }
    return nullptr;
}

void App::setLocale(const QWidget *context, const QLocale &locale)
{
    if (App *app = of(context))
        app->applyLocale(locale);
}

QCoro::Task<> App::chooseLanguage(QWidget *context, QString code)
{
    QPointer<QWidget> alive(context);
    QLocale locale = language_constants::localeOf(code);
    try {
        locale = co_await language_constants::setLocale(code);
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        reportUnsavedSetting(context, QStringLiteral("languageCode"), errorText(e));
    }
    if (alive)
        setLocale(context, locale);
}

void App::applyLocale(const QLocale &locale)
{
    m_locale = locale;
    AppLocalizations::instance().setLanguageCode(QLocale::languageToCode(locale.language()));
}

void App::onThemeChanged()
{
    if (m_themeFade)
        m_themeFade->stop();
    delete m_themeFade.data();
    const ThemeData target = m_scope.themeNotifier().value();
    // The fade follows the time base of the fixed waits (shortened in tests).
    const int duration = int(std::lround(kThemeFadeMs * delayScale()));
    if (!m_homePage || !m_homePage->isVisible() || duration <= 0) {
        applyTheme(target);
        return;
    }
    const QPalette from = QApplication::palette();
    const QPalette to = target.palette();
    auto *fade = new QVariantAnimation(this);
    fade->setDuration(duration);
    fade->setEasingCurve(QEasingCurve::Linear);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QVariantAnimation::valueChanged, this,
            [from, to](const QVariant &t) { QApplication::setPalette(blendPalettes(from, to, t.toDouble())); });
    connect(fade, &QVariantAnimation::finished, this, [target] { applyTheme(target); });
    m_themeFade = fade;
    fade->start();
}

void App::updateTitle()
{
    if (m_homePage && AppConfig::hasShared())
        m_homePage->setWindowTitle(AppConfig::shared().appName);
}
