#pragma once

#include "global_logger/global_logger.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QObject>
#include <QPointer>

#include <optional>

class AppScope;
class QVariantAnimation;
class HomePage;
class QWidget;
struct ThemeData;

// The root of the user interface: it builds the application frame around the main
// window HomePage, keeps the frame's title, theme and UI language current, and
// restores the stored language when it first becomes live.
class App : public QObject {
    Q_OBJECT
public:
    App(LogTarget logTarget, AppScope &scope, QObject *parent = nullptr);
    ~App() override;

    // Builds and shows the frame, then reads the stored language and applies it.
    void show();

    HomePage *homePage() const;
    const LogTarget &logTarget() const { return m_logTarget; }
    // The UI locale; none until the stored language has been read.
    std::optional<QLocale> locale() const { return m_locale; }

    // The supported UI locales, in order: German, English.
    static QList<QLocale> supportedLocales();

    // The live App whose main window holds `context`; nullptr when there is none.
    static App *of(const QWidget *context);
    // Makes `locale` the UI language of the App above `context` and re-translates
    // every page at once; does nothing when no App is above the context.
    static void setLocale(const QWidget *context, const QLocale &locale);
    // A language chosen by the user above `context`: stores its code under
    // "languageCode" and, while the context lives, makes it the UI language. When the
    // code cannot be stored the language still changes for this run, and the user is
    // told (once per run).
    static QCoro::Task<> chooseLanguage(QWidget *context, QString code);

signals:
    // The stored language has been read and applied (once, after show()).
    void languageRestored();

private:
    QCoro::Task<> restoreLanguage();
    void applyLocale(const QLocale &locale);
    // The frame takes a new theme with a short linear cross-fade of its colours.
    void onThemeChanged();
    void updateTitle();

    LogTarget m_logTarget;
    AppScope &m_scope;
    QPointer<HomePage> m_homePage;
    std::optional<QLocale> m_locale;
    QPointer<QVariantAnimation> m_themeFade;
};
