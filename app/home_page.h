#pragma once

#include "global_logger/global_logger.h"

#include <QWidget>

class AppScope;
class MainMenuHeader;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

// The main window: an app bar with the drawer button and the page title, the
// navigation drawer (menu header, then the menu entries) and the page area.
// This is the frame; the menu pages and their entries are added to it.
class HomePage : public QWidget {
    Q_OBJECT
public:
    HomePage(LogTarget logTarget, AppScope &scope, QWidget *parent = nullptr);

    const LogTarget &logTarget() const { return m_logTarget; }
    AppScope &scope() const { return m_scope; }

    // The page area: one page per menu entry.
    QStackedWidget *pageStack() const { return m_pageStack; }
    // The drawer below its header, for the menu entries.
    QVBoxLayout *drawerEntries() const { return m_drawerEntries; }
    MainMenuHeader *menuHeader() const { return m_menuHeader; }

    bool isDrawerOpen() const;
    void setDrawerOpen(bool open);

private:
    void retranslate();

    LogTarget m_logTarget;
    AppScope &m_scope;
    QWidget *m_drawer = nullptr;
    MainMenuHeader *m_menuHeader = nullptr;
    QVBoxLayout *m_drawerEntries = nullptr;
    QLabel *m_title = nullptr;
    QStackedWidget *m_pageStack = nullptr;
};
