#include "app_menu/page_table.h"

#include "app_menu/home_view_model.h"
#include "app_menu/placeholder_pages.h"
#include "pages/about/about_page_qr.h"
#include "pages/about/update_service.h"
#include "pages/actuals/actuals_page.h"
#include "pages/analysis/analysis_page.h"
#include "pages/configuration/configuration_page.h"
#include "pages/history/history_page.h"
#include "pages/connect/search_device_page.h"
#include "pages/factory/normcurve_writer_page.h"
#include "pages/factory_forms/factory_forms_page.h"
#include "pages/factory_page/factory_page.h"
#include "pages/password_manager/password_manager_page.h"
#include "pages/register_tool/register_tool_page.h"
#include "pages/sensor_update/sensor_update_view.h"
#include "pages/settings/settings_page.h"
#include "pages/support/support_page.h"

#include <QPointer>

// The pages of the main window. A page plugs in by replacing the empty factory `{}`
// of its entry with `makePage<ItsPage>()` (and its #include above); `attach` wires a
// page's signals to the window's state where it needs that. An entry without a
// factory shows the page's title only. This file is the only one outside app/pages
// that names a page.
namespace {

// The main window's connect action: the Connect page's procedure, while the page lives.
QCoro::Task<> connectWith(QPointer<SearchDevicePage> page)
{
    if (page)
        co_await page->connectAction();
}

} // namespace

const QList<MenuPageEntry> &menuPageTable()
{
    using P = MenuPageEnum;
    static const QList<MenuPageEntry> table{
        // The Connect page is made once and stays alive for the window's life. Its
        // "connected and stable" signal goes to HomeViewModel::onSensorConnected, its
        // connect action to HomeViewModel::setConnectAction.
        // Without validation the window stays on the Connect page.
        {P::connect, false, false, makePage<SearchDevicePage>(),
         [](QWidget *page, HomeViewModel &home) {
             auto *connectPage = static_cast<SearchDevicePage *>(page);
             QObject::connect(connectPage, &SearchDevicePage::sensorConnected, &home, [&home](bool withoutValidation) {
                 if (!withoutValidation)
                     home.onSensorConnected();
             });
             QPointer<SearchDevicePage> guarded(connectPage);
             home.setConnectAction([guarded]() -> QCoro::Task<> { return connectWith(guarded); });
         }},
        // Actuals reads the connected sensor's configuration when it is made, so without
        // a connection the window's "Disconnected" stands in for it (the same view as
        // its own). It follows the connection flag and reports its tab.
        {P::actuals, true, true, makePage<ActualsPage>(),
         [](QWidget *page, HomeViewModel &home) {
             auto *actuals = static_cast<ActualsPage *>(page);
             QObject::connect(&home, &HomeViewModel::connectionChanged, actuals, &ActualsPage::setConnected);
             QObject::connect(actuals, &ActualsPage::tabChanged, &home, &HomeViewModel::onActualsPageIndexChanged);
             // A page made anew starts on its first tab: the window's state follows it.
             home.onActualsPageIndexChanged(int(actuals->shownTab()));
         }},
        // Reads the sensor's log files over the gateway; says itself when the link is another.
        {P::history, false, false, makePage<HistoryPage>(), {}},
        // Sample figures only: no sensor, no connection.
        {P::analysis, false, false, makePage<AnalysisPage>(), {}},
        // The configuration page follows the window's expand flags ("Expand All") and
        // reports its tab, which the window's section actions act on.
        {P::config, true, true, makePage<ConfigurationPage>(),
         [](QWidget *page, HomeViewModel &home) { static_cast<ConfigurationPage *>(page)->bindMainWindow(home); }},
        {P::update, true, true, makePage<SensorUpdateView>(), {}},
        // Shown only once the service password was given (the window's lock); made anew
        // for each connection, its sections come from the sensor's factory groups.
        {P::factory, true, true, makePage<FactoryPage>(), {}},
        {P::settings, false, false, makePage<SettingsPage>(), {}},
        {P::about, false, false, makePage<AboutPageQr>(), {}},
        {P::support, false, false, makePage<SupportPage>(), {}},
        // Opened from the settings page over the whole window; its back button returns there.
        {P::passwordManager, false, false, makePage<PasswordManagerPage>(), {}},
        // The factory forms on their own, for the internal edition (no drawer entries).
        {P::normcurveWriter, true, true, makePage<NormcurveWriterPage>(), {}},
        {P::registerTool, true, true, makePage<RegisterToolPage>(), {}},
        // The forms without device function need no sensor.
        {P::factoryForms, false, false, makePage<FactoryFormsPage>(), {}},
    };
    return table;
}

const MenuPageEntry &menuPageEntry(MenuPageEnum page)
{
    return menuPageTable().at(int(page));
}

QCoro::Task<std::optional<bool>> isSoftwareUpdateAvailable()
{
    return UpdateService::isSoftwareUpdateAvailable();
}
