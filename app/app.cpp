#include "app.h"

#include "home_page.h"
#include "shared/app_config.h"
#include "shared/app_scope.h"
#include "utils/language_constants.h"

#include "qr_i18n/app_localizations.h"
#include "qr_theme_package/theme_notifier.h"
#include "qr_utils/async.h"

#include <QApplication>

namespace {
QPointer<App> g_liveApp;
}

App::App(LogTarget logTarget, AppScope &scope, QObject *parent)
    : QObject(parent), m_logTarget(logTarget), m_scope(scope)
{
    // Until the stored language is read, the system's language is used when it
    // is a supported one.
    AppLocalizations::instance().setLanguageCode(AppLocalizations::resolve(QLocale::system().name()));
    connect(&m_scope.themeNotifier(), &ThemeNotifier::changed, this, &App::applyFrameTheme);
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

void App::show()
{
    g_liveApp = this;
    applyFrameTheme();
    m_homePage = new HomePage(m_logTarget, m_scope);
    updateTitle();
    m_homePage->show();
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

void App::applyLocale(const QLocale &locale)
{
    m_locale = locale;
    AppLocalizations::instance().setLanguageCode(QLocale::languageToCode(locale.language()));
}

void App::applyFrameTheme()
{
    applyTheme(m_scope.themeNotifier().value());
}

void App::updateTitle()
{
    if (m_homePage && AppConfig::hasShared())
        m_homePage->setWindowTitle(AppConfig::shared().appName);
}
