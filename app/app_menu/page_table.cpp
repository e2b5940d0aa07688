#include "app_menu/page_table.h"

#include "home_page.h"
#include "pages/about/about_page_qr.h"
#include "pages/settings/settings_page.h"

// The pages of the main window. A page plugs in by replacing the empty factory `{}`
// of its entry with `makePage<ItsPage>()` (and its #include above); `attach` wires a
// page's signals to the window where it needs that. An entry without a factory shows
// the page's title only.
const QList<MenuPageEntry> &menuPageTable()
{
    using P = MenuPageEnum;
    static const QList<MenuPageEntry> table{
        // The Connect page is made once and stays alive for the window's life. Its
        // "connected and stable" signal goes to HomePage::onSensorConnected, its
        // connect action to HomePage::setConnectAction.
        {P::connect, false, false, {}, {}},
        {P::actuals, false, true, {}, {}},
        {P::history, false, false, {}, {}},
        {P::analysis, false, false, {}, {}},
        {P::config, false, true, {}, {}},
        {P::update, true, true, {}, {}},
        {P::factory, true, true, {}, {}},
        {P::settings, false, false, makePage<SettingsPage>(),
         [](QWidget *page, HomePage &home) {
             QObject::connect(static_cast<SettingsPage *>(page), &SettingsPage::openPasswordManagerRequested, &home,
                              [&home] { home.openPage(MenuPageEnum::passwordManager); });
         }},
        {P::about, false, false, makePage<AboutPageQr>(), {}},
        {P::support, false, false, {}, {}},
        {P::passwordManager, false, false, {}, {}},
    };
    return table;
}

const MenuPageEntry &menuPageEntry(MenuPageEnum page)
{
    return menuPageTable().at(int(page));
}
