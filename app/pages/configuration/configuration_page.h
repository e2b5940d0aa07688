#pragma once

#include "app_menu/menu_pages.h"
#include "shared/bottom_navigation.h"
#include "shared/page_base.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <memory>

class AppScope;
class ConfigNavigation;
class ConfigNavigationState;
class ConfigurationVm;
class HomeViewModel;
class ObservableBool;
class QTabBar;

// The configuration entry of the main window: a bottom navigation bar with one tab per
// configuration page of the sensor's family (Settings, unless the family is NP; Output;
// Interface; Expert) and the selected tab's page above it. Only the selected tab's page
// exists; choosing another closes it (its sections collapse) and makes the new one.
// The main window stands a "Disconnected" view in for the whole page without a sensor.
// The tabs and the chosen one are the view model's (ConfigurationVm); the tab bar is the
// shared bottom navigation bar of the Actuals page.
//
// Each tab has an expand flag the main window's "Expand All" / "Collapse All" flips
// (bindMainWindow) and the expand flags of its sections, kept in the section navigation of
// the connection (ConfigNavigation): the main window's once bound to it, until then one of
// the page's own for the sensor's family. "Jump To Section" opens its sheet for the tab shown.
class ConfigurationPage : public PageBase {
    Q_OBJECT
public:
    ConfigurationPage(AppScope &scope, QWidget *parent = nullptr);
    ~ConfigurationPage() override;

    // Follows the main window's expand flags and reports the tab shown to it.
    void bindMainWindow(HomeViewModel &home);

    ConfigurationVm &vm() const { return *m_vm; }
    QList<ConfigPageEnum> tabs() const;
    ConfigPageEnum shownTab() const;
    int shownIndex() const;
    // The shown tab's page (made now if the page was not shown yet).
    QWidget *tabPage();
    QTabBar *tabBar() const { return m_frame.tabBar; }
    ObservableBool *pageFlag(ConfigPageEnum page) const { return m_pageFlags.value(page); }
    ConfigNavigationState *navigation(ConfigPageEnum page) const;
    ConfigNavigation *sections() const { return m_sections.get(); }
    void showTab(int index);
    // Expands a section of the Settings tab and scrolls it to the top of the page, as
    // "Jump To Section" does.
    void openSettingsSection(const QString &group);

    static QString tabTitle(ConfigPageEnum page); // in the UI language

    // "Jump To Section" and "Expand All" / "Collapse All" once bound to the window.
    QList<AppBarAction> appBarActions() const override;

signals:
    void tabChanged(int index);

protected:
    void onFirstShow() override;

private:
    void retranslate();
    void rebuildTab();
    void makeFirstTab();
    void useNavigation(std::shared_ptr<ConfigNavigation> navigation);

    AppScope &m_scope;
    ConfigurationVm *m_vm;
    QPointer<HomeViewModel> m_home;
    QMap<ConfigPageEnum, ObservableBool *> m_pageFlags;
    std::shared_ptr<ConfigNavigation> m_sections;
    // A state for a page the navigation has none for (no tab shows such a page).
    QMap<ConfigPageEnum, ConfigNavigationState *> m_ownStates;
    TabFrame m_frame;
    QPointer<QWidget> m_page;
    // The tab's page is made when the page is first shown or asked for it, not at its
    // construction: the main window hands over its navigation right after that, and a
    // tab made on the page's own navigation would be made again.
    bool m_tabWanted = false;
};
