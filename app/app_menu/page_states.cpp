#include "app_menu/page_states.h"

#include "pages/actuals/actuals_page.h"
#include "pages/actuals/value_tab_page.h"
#include "pages/configuration/configuration_page.h"
#include "pages/connect/search_device_page.h"
#include "pages/support/support_page.h"
#include "shared/page_base.h"

#include "qr_utils/async.h"
#include "qr_widgets/helpers/observable_bool.h"

#include <QCoreApplication>
#include <QPointer>

#include <chrono>

namespace {

// Chooses a tab of the Actuals page by its identity.
QCoro::Task<> actualsTab(QWidget *page, ActualsTab tab)
{
    QPointer<ActualsPage> actuals = qobject_cast<ActualsPage *>(page);
    if (!actuals)
        co_return;
    const int position = int(actuals->visibleTabs().indexOf(tab));
    if (position >= 0)
        co_await actuals->chooseTab(position);
}

// Runs the shown page's app-bar action with that object name.
void triggerAction(QWidget *page, const QString &objectName)
{
    auto *base = qobject_cast<PageBase *>(page);
    if (!base)
        return;
    for (const AppBarAction &action : base->appBarActions()) {
        if (action.objectName == objectName && action.trigger)
            action.trigger();
    }
}

QCoro::Task<> settle()
{
    co_await delay(std::chrono::milliseconds(200));
}

// Shows the configuration page's Interface tab, with every section open when asked.
QCoro::Task<> interfaceTab(QWidget *page, bool expanded)
{
    QPointer<ConfigurationPage> config = qobject_cast<ConfigurationPage *>(page);
    if (!config)
        co_return;
    const int position = int(config->tabs().indexOf(ConfigPageEnum::interface));
    if (position < 0)
        co_return;
    config->showTab(position);
    co_await settle();
    if (expanded && config)
        config->pageFlag(ConfigPageEnum::interface)->setValue(true);
    co_await delay(std::chrono::milliseconds(600));
}

// Opens a section of the configuration page's Settings tab and lets its feature read.
QCoro::Task<> settingsSection(QWidget *page, QString group)
{
    if (auto *configuration = qobject_cast<ConfigurationPage *>(page))
        configuration->openSettingsSection(group);
    co_await delay(std::chrono::milliseconds(2500));
}

} // namespace

// The named states of the pages, one line each: page, name, how to get there. A page
// that offers a dialog, a tab or a failure adds its line here.
const QList<PageState> &pageStates()
{
    using P = MenuPageEnum;
    static const QList<PageState> table{
        {P::connect, "ethernet-search",
         [](QWidget *page) -> QCoro::Task<> {
             if (auto *connect = qobject_cast<SearchDevicePage *>(page))
                 connect->openEthernetSearch();
             return settle();
         }},
        {P::connect, "gateway-scan",
         [](QWidget *page) -> QCoro::Task<> {
             if (auto *connect = qobject_cast<SearchDevicePage *>(page))
                 connect->openGatewayScan();
             return settle();
         }},
        {P::actuals, "values-tab", [](QWidget *page) { return actualsTab(page, ActualsTab::valueTab); }},
        {P::actuals, "chart-tab", [](QWidget *page) { return actualsTab(page, ActualsTab::chart); }},
        {P::actuals, "chart-settings",
         [](QWidget *page) -> QCoro::Task<> {
             QPointer<QWidget> shown(page);
             co_await actualsTab(page, ActualsTab::chart);
             if (shown)
                 triggerAction(shown, QStringLiteral("chartSettingsButton"));
             co_await settle();
         }},
        {P::actuals, "timeout-question",
         [](QWidget *page) -> QCoro::Task<> {
             if (auto *actuals = qobject_cast<ActualsPage *>(page); actuals && actuals->valuePage())
                 actuals->valuePage()->vm().onTimeout();
             return settle();
         }},
        {P::config, "interface-tab", [](QWidget *page) { return interfaceTab(page, false); }},
        {P::config, "interface-expanded", [](QWidget *page) { return interfaceTab(page, true); }},
        {P::config, "expand-all",
         [](QWidget *page) -> QCoro::Task<> {
             triggerAction(page, QStringLiteral("expandAllButton"));
             co_await delay(std::chrono::milliseconds(1500));
         }},
        {P::config, "gas", [](QWidget *page) { return settingsSection(page, QStringLiteral("Gas")); }},
        {P::config, "zero-point",
         [](QWidget *page) { return settingsSection(page, QStringLiteral("Zero-Point Adjustment")); }},
        {P::config, "average-values",
         [](QWidget *page) { return settingsSection(page, QStringLiteral("Average Values")); }},
        {P::support, "log-viewer",
         [](QWidget *page) -> QCoro::Task<> {
             if (auto *support = qobject_cast<SupportPage *>(page))
                 support->showLogFiles();
             return settle();
         }},
    };
    return table;
}

QList<PageState> pageStatesOf(MenuPageEnum page)
{
    QList<PageState> states;
    for (const PageState &state : pageStates()) {
        if (state.page == page)
            states << state;
    }
    return states;
}

std::optional<PageState> pageState(MenuPageEnum page, const QString &name)
{
    for (const PageState &state : pageStates()) {
        if (state.page == page && QLatin1String(state.name) == name)
            return state;
    }
    return std::nullopt;
}
