#pragma once

#include "app_menu/home_view_model.h"

#include "global_logger/global_logger.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class AppScope;
class ConnectionStatusIcon;
class PageBase;
class MainMenuHeader;
class QDialog;
class QLabel;
class QListWidget;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;

// The main window: the app bar (drawer button, page title, the page's actions, the
// connection button), the navigation drawer (menu header and the menu pages of the
// edition) and the page area. The Connect page is made once and stays alive; every
// other page is made from the page table (app_menu/page_table.cpp) when it is chosen
// and deleted when another is chosen. Below 750 px the drawer lies over the page and
// closes after a choice; from 750 px on it is docked beside the page.
class HomePage : public QWidget {
    Q_OBJECT
public:
    // Window width from which the drawer is docked.
    static constexpr int wideLayoutMinWidth = 750;
    static constexpr int drawerWidth = 300;

    HomePage(LogTarget logTarget, AppScope &scope, QWidget *parent = nullptr);
    ~HomePage() override;

    const LogTarget &logTarget() const { return m_logTarget; }
    AppScope &scope() const { return m_scope; }
    HomeViewModel &viewModel() const { return *m_vm; }

    // The main window above `context`; nullptr when there is none.
    static HomePage *of(const QWidget *context);
    // Sends the user back to the Connect page of the main window above `context`
    // (closing dialogs opened above it); nothing when there is no main window.
    static void switchToConnectPage(const QWidget *context);

    // The page shown (the Connect page, or the page made for the chosen entry).
    QWidget *currentPage() const;
    QWidget *connectPage() const { return m_connectPage; }
    QListWidget *menuList() const { return m_menuList; }
    MainMenuHeader *menuHeader() const { return m_menuHeader; }
    QStackedWidget *pageStack() const { return m_pageStack; }
    ConnectionStatusIcon *connectionButton() const { return m_connectionButton; }
    QToolButton *updateButton() const { return m_updateButton; }
    QString title() const;

    bool isNarrow() const { return width() < wideLayoutMinWidth; }
    bool isDrawerOpen() const;
    void setDrawerOpen(bool open);

public slots:
    // Selects drawer entry `index` (the Factory page while connected asks for the
    // service password first), then closes a drawer lying over the page.
    QCoro::Task<> onMenuItemChanged(int index);
    // Shows a page that has no drawer entry (the password manager).
    void openPage(MenuPageEnum page);
    // The Connect page's "connected and stable": counts the connection and moves
    // from the Connect page to Actuals.
    void onSensorConnected();
    // The Connect page hands over its connect action (run by the connection button).
    void setConnectAction(HomeViewModel::ConnectAction action);
    void switchToConnectPage();
    // The Actuals page's and the configuration page's tab changes.
    void onActualsPageIndexChanged(int index);
    void onConfigPageIndexChanged(int index);

    // The app-bar buttons of the page shown, as its appBarActions() declared them.
    const QList<QToolButton *> &pageActionButtons() const { return m_pageActions; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the page area shows for the selected entry.
    enum class Variant { page, disconnected, locked };
    struct PageKey {
        MenuPageEnum page;
        Variant variant;
        int counter;
        bool operator==(const PageKey &) const = default;
    };

    QCoro::Task<> checkForSoftwareUpdate();
    QCoro::Task<> toggleConnection();
    // Says that the link went down by itself, with its reason, and offers to connect again.
    QCoro::Task<> tellConnectionLost(QString reason);
    void rebuild();
    void rebuildPageArea();
    void rebuildDrawer();
    void rebuildAppBar();
    void retranslate();
    void applyLayoutMode();
    void closeDialogsAbove();
    QWidget *makePage(MenuPageEnum page, Variant variant);
    // Connects what every page asks of the window (PageBase's signals).
    void attachPage(QWidget *page);
    void rebuildPageActions(const QColor &iconColor);

    LogTarget m_logTarget;
    AppScope &m_scope;
    HomeViewModel *m_vm = nullptr;

    QWidget *m_appBar = nullptr;
    QToolButton *m_menuButton = nullptr;
    QLabel *m_title = nullptr;
    QHBoxLayout *m_pageActionsLayout = nullptr;
    QList<QToolButton *> m_pageActions;
    QPointer<QWidget> m_pageActionsOf;
    QStringList m_pageActionNames;
    QToolButton *m_updateButton = nullptr;
    ConnectionStatusIcon *m_connectionButton = nullptr;

    QWidget *m_drawer = nullptr;
    MainMenuHeader *m_menuHeader = nullptr;
    QListWidget *m_menuList = nullptr;
    QWidget *m_scrim = nullptr;
    QHBoxLayout *m_bodyLayout = nullptr;
    bool m_drawerOpen = true;
    bool m_rebuilding = false;
    bool m_rebuildAgain = false;
    // A page opened from another one covers the window (no app bar, no drawer).
    bool m_pushedShown = false;
    std::optional<bool> m_narrowApplied;

    QStackedWidget *m_pageStack = nullptr;
    QWidget *m_connectPage = nullptr;
    QPointer<QWidget> m_page;
    QPointer<QDialog> m_lostNotice;
    std::optional<PageKey> m_pageKey;
};
