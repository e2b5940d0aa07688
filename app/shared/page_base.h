#pragma once

#include "app_menu/menu_pages.h"
#include "shared/icons.h"
#include "shared/page_view_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AlertConfirmDialog;

// One button of the main window's app bar, declared by the page shown.
struct AppBarAction {
    // Object name of the button (tests and the accessibility walk find it by that).
    QString objectName;
    AppBarIcon icon;
    // English tooltip and accessible name; the window shows it in the UI language.
    const char *englishName;
    std::function<void()> trigger;
};

// The base of every page: owns its view model, starts it when the page is first shown,
// disposes it when the page is destroyed, shows the view model's failures through one
// helper, declares its app-bar actions and asks the main window for other pages through
// signals (the window knows no page's internals). See app/pages/README.md.
class PageBase : public QWidget {
    Q_OBJECT
public:
    explicit PageBase(QWidget *parent = nullptr);
    ~PageBase() override;

    // The page's view model; nullptr for a page without one.
    PageViewModel *pageViewModel() const { return m_vm; }

    // The app-bar buttons of the page in its current state, left to right. The main
    // window draws them while the page is shown and again on appBarActionsChanged().
    virtual QList<AppBarAction> appBarActions() const { return {}; }

    // The one way to show a failure: an information dialog with title and message
    // above `context`'s window (without waiting for it).
    static void showFailure(QWidget *context, const QString &title, const QString &message);

    // Asked before the main window shows another page in this one's place; false
    // keeps this page. A page whose work would go on unseen asks the user here.
    virtual QCoro::Task<bool> confirmLeave() { co_return true; }

signals:
    void appBarActionsChanged();
    // Show the Connect page (after a disconnect the user asked for).
    void connectPageRequested();
    // Show another page of the main window (the settings page's password manager).
    void pageRequested(MenuPageEnum page);
    // A page opened as a sub-page asks its frame to close (its back button).
    void closeRequested();

protected:
    // Takes the view model (it becomes the page's child) and shows its failures.
    void setViewModel(PageViewModel *vm);
    // Called once, when the page is first shown, after the view model was started.
    virtual void onFirstShow() {}
    void showEvent(QShowEvent *event) override;

private:
    QPointer<PageViewModel> m_vm;
    bool m_shown = false;
};

// Opens `page` as a sub-page: a modal frame over the window of `context`, the window's
// size less a margin, titled `title`. The frame takes the page and deletes both when it
// closes; the page closes it with closeRequested(). Completes when it is closed (also
// when it went away with its window). The one way a page opens another.
class SubPage {
public:
    static QCoro::Task<> open(QWidget *context, PageBase *page, QString title);
    // The frame of a sub-page being shown, or nullptr (for tests and tools).
    static QWidget *frameOf(const PageBase *page);
};

// The one "Disconnected" view of every page that needs a sensor: a grey broken-link
// icon, 48 px, and 12 px below it "Disconnected" in the UI language, centred.
class DisconnectedView : public QWidget {
    Q_OBJECT
public:
    explicit DisconnectedView(QWidget *parent = nullptr);

private:
    void refresh();
    class QLabel *m_icon;
    class QLabel *m_text;
};

// The time-out question of the live pages: "It is not possible to read data from
// sensor. Disconnect ?" with "Yes" and "No", above `context`'s window. True for Yes,
// false for No or Escape, nothing when the dialog went away unanswered.
class TimeoutQuestion {
public:
    static QString text();
    // `shown`, when given, points at the dialog while it is open.
    static QCoro::Task<std::optional<bool>> ask(QWidget *context, QPointer<AlertConfirmDialog> *shown = nullptr);
};
