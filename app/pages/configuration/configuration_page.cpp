/*
 * Builds the configuration page: a tab bar listing the family's configuration pages, and one page
 * widget for the shown tab. The tab list and the chosen index belong to ConfigurationVm. Its
 * shownChanged signal drives rebuildTab, which deletes the old tab page and builds the new one on
 * that page's navigation state and expand flag. No page is built until makeFirstTab runs, on the
 * first show or the first tabPage call. bindMainWindow hands over the main window's navigation and
 * links the expand flags both ways.
 */
#include "pages/configuration/configuration_page.h"

#include "app_menu/home_view_model.h"
#include "app_menu/placeholder_pages.h"
#include "models/configuration/config_navigation_state.h"
#include "pages/config_expert/config_expert_page.h"
#include "pages/config_interface/config_interface_page.h"
#include "pages/config_output/config_output_page.h"
#include "pages/configuration/configuration_vm.h"
#include "pages/config_params/config_groups_view.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"
#include "pages/configuration/dynamic_settings_page.h"
#include "shared/app_scope.h"
#include "shared/bottom_navigation.h"
#include "shared/texts.h"
#include "utils/config_navigation/config_navigation.h"

#include "qr_i18n/app_localizations.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_utils/async.h"
#include "qr_widgets/helpers/observable_bool.h"

#include <QTabBar>

ConfigurationPage::ConfigurationPage(AppScope &scope, QWidget *parent)
    : PageBase(parent), m_scope(scope),
      m_vm(new ConfigurationVm(
          HomeViewModel::getAvailablePages(scope.qrSensor().family.value_or(DeviceFamilyEnum::unknown)), this))
{
    setObjectName(QStringLiteral("ConfigurationPage"));
    setViewModel(m_vm);
    // Each tab kind gets an expand flag owned by the page, starting collapsed. bindMainWindow
    // later copies the main window's values into them.
    for (ConfigPageEnum page : {ConfigPageEnum::settings, ConfigPageEnum::output, ConfigPageEnum::interface,
                                ConfigPageEnum::service, ConfigPageEnum::expert})
        m_pageFlags.insert(page, new ObservableBool(false, this));
    // The page's own navigation until the main window hands over the connection's.
    m_sections = std::make_shared<ConfigNavigation>(scope.qrSensor().family.value_or(DeviceFamilyEnum::unknown),
                                                    ConfigNavigationSensorSpecificInfo{2, 2});

    QStringList titles;
    for (ConfigPageEnum page : m_vm->tabs())
        titles << tabTitle(page);
    m_frame = makeTabFrame(this, titles);
    // A tab click only updates the view model. The page is rebuilt through shownChanged.
    connect(m_frame.tabBar, &QTabBar::currentChanged, this, [this](int index) { showTab(index); });
    connect(m_vm, &ConfigurationVm::shownChanged, this, &ConfigurationPage::rebuildTab);
    bindTexts(this, [this] { retranslate(); });
    // Choosing index 0 here only sets the view model's state, because rebuildTab returns early
    // until m_tabWanted is set.
    showTab(0);
}

ConfigurationPage::~ConfigurationPage()
{
    // The tab page closes first: it collapses its sections while the flags still live.
    delete m_page;
}

QString ConfigurationPage::tabTitle(ConfigPageEnum page)
{
    switch (page) {
    case ConfigPageEnum::settings:
        return L("Settings");
    case ConfigPageEnum::output:
        return L("Output");
    case ConfigPageEnum::interface:
        return L("Interface");
    case ConfigPageEnum::service:
        return L("Service");
    case ConfigPageEnum::expert:
        return L("Expert");
    }
    return {};
}

ConfigNavigationState *ConfigurationPage::navigation(ConfigPageEnum page) const
{
    // The navigation's own state for the page comes first. A state the page made itself is only a
    // fallback for pages the navigation does not know.
    if (ConfigNavigationState *state = m_sections->state(page))
        return state;
    return m_ownStates.value(page);
}

void ConfigurationPage::useNavigation(std::shared_ptr<ConfigNavigation> navigation)
{
    // A null navigation, or the one already in use, changes nothing and keeps the current tab
    // page.
    if (!navigation || navigation == m_sections)
        return;
    // The shown tab is made anew on the states of the new navigation; the old one goes
    // when nothing holds it any more.
    delete m_page;
    m_sections = std::move(navigation);
    rebuildTab();
}

QList<ConfigPageEnum> ConfigurationPage::tabs() const
{
    return m_vm->tabs();
}

ConfigPageEnum ConfigurationPage::shownTab() const
{
    return m_vm->shownTab();
}

int ConfigurationPage::shownIndex() const
{
    return m_vm->shownIndex();
}

void ConfigurationPage::retranslate()
{
    m_frame.tabBar->setAccessibleName(L("Configuration"));
    // Tab texts are set by index, so they rely on the bar's tabs matching the view model's tab
    // order.
    for (int i = 0; i < m_vm->tabs().size(); ++i)
        m_frame.tabBar->setTabText(i, tabTitle(m_vm->tabs()[i]));
}

void ConfigurationPage::bindMainWindow(HomeViewModel &home)
{
    m_home = &home;
    useNavigation(home.configNavigation());
    connect(&home, &HomeViewModel::configPageExpandedChanged, this, &PageBase::appBarActionsChanged);
    for (auto it = m_pageFlags.begin(); it != m_pageFlags.end(); ++it) {
        const ConfigPageEnum page = it.key();
        ObservableBool *flag = it.value();
        // Each flag first takes the main window's current value. After that, changes flow both
        // ways: the main window's notices set the flag, and the flag's changes are written back
        // for the same page only.
        flag->setValue(home.isConfigPageExpanded(page));
        connect(&home, &HomeViewModel::configPageExpandedChanged, flag, [flag, page](ConfigPageEnum changed, bool on) {
            if (changed == page)
                flag->setValue(on);
        });
        connect(flag, &ObservableBool::changed, &home, [&home, page](bool on) { home.setConfigPageExpanded(page, on); });
    }
    connect(this, &ConfigurationPage::tabChanged, &home, &HomeViewModel::onConfigPageIndexChanged);
    // The shown index is reported once directly, because any tabChanged emitted before this
    // binding was not yet connected to the main window.
    home.onConfigPageIndexChanged(m_vm->shownIndex());
}

void ConfigurationPage::showTab(int index)
{
    m_vm->choose(index);
}

QWidget *ConfigurationPage::tabPage()
{
    makeFirstTab();
    return m_page;
}

void ConfigurationPage::onFirstShow()
{
    makeFirstTab();
}

void ConfigurationPage::makeFirstTab()
{
    // Running this again does nothing, so showing the page again or asking again for tabPage
    // builds no second page.
    if (m_tabWanted)
        return;
    m_tabWanted = true;
    rebuildTab();
}

void ConfigurationPage::rebuildTab()
{
    if (!m_tabWanted)
        return;
    // The index is read before the old page is deleted. It is needed to place the new page in the
    // frame and to report the change.
    const int index = m_vm->shownIndex();
    // The old tab's page closes before the new one is made.
    delete m_page;
    const ConfigPageEnum page = m_vm->shownTab();
    // For a page the navigation has no state for, the page makes one of its own once and keeps it
    // in m_ownStates for later rebuilds.
    if (!navigation(page))
        m_ownStates.insert(page, new ConfigNavigationState(this));
    ConfigNavigationState &state = *navigation(page);
    QWidget *content = nullptr;
    if (page == ConfigPageEnum::settings)
        content = new DynamicSettingsPage(m_scope, m_pageFlags.value(page), state);
    else if (page == ConfigPageEnum::interface)
        content = new ConfigInterfacePage(m_scope, m_pageFlags.value(page), state,
                                          [this] { emit connectPageRequested(); });
    else if (page == ConfigPageEnum::expert)
        content = new ConfigExpertPage(m_scope, m_pageFlags.value(page), state);
    else if (page == ConfigPageEnum::output)
        content = new ConfigOutputPage(m_scope, m_pageFlags.value(page), state);
    else // the service tab, which no family lists
        content = new TitleOnlyPage("Service");
    // The frame puts the new content at the shown index. The returned widget is held in a
    // QPointer, so a later delete of m_page is harmless once the widget is gone.
    m_page = showTabPage(m_frame, index, content);
    emit tabChanged(index);
}

void ConfigurationPage::openSettingsSection(const QString &group)
{
    // The scroll coroutine is started without awaiting it, so this returns before the section is
    // open.
    runDetached(m_sections->scrollToSection(ConfigPageEnum::settings, group));
}

QList<AppBarAction> ConfigurationPage::appBarActions() const
{
    // The actions depend on the main window's expand state, so none are offered until
    // bindMainWindow has run.
    if (!m_home)
        return {};
    // Both callbacks hold guarded pointers, so an action fired after the page or the main window
    // is destroyed does nothing.
    QPointer<HomeViewModel> home = m_home;
    const bool expanded = home->isConfigPageExpanded();
    // The const_cast is needed because this method is const, but the QPointer must hold a
    // non-const page for the callback.
    QPointer<ConfigurationPage> self(const_cast<ConfigurationPage *>(this));
    return {{QStringLiteral("jumpToSectionButton"), AppBarIcon::jumpToSection, "Jump To Section",
             [self] {
                 if (self)
                     self->m_sections->showSectionNavigator(self->shownTab(), self);
             }},
            {QStringLiteral("expandAllButton"), expanded ? AppBarIcon::collapse : AppBarIcon::expand,
             expanded ? "Collapse All" : "Expand All",
             [home] {
                 if (home)
                     home->setConfigPagesExpandedStates();
             }}};
}
