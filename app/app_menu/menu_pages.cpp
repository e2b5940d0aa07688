/*
 * Defines which main-window pages each edition offers and maps pages to their English titles and
 * stable names. One table pairs each page with its title and name, and the lookups scan it
 * linearly in both directions. getAvailableMenuPages gives the drawer order, pagesOfEdition
 * extends it with pages opened from other pages, and initMenuDestinations turns the drawer pages
 * of the shared configuration's edition into labelled entries with icons.
 */
#include "app_menu/menu_pages.h"

#include "shared/icons.h"

#include "qr_i18n/app_localizations.h"

namespace {

struct PageNames {
    MenuPageEnum page;
    const char *title;
    const char *name;
};

// A page missing here gets an empty title and name and cannot be found by name; names must stay
// distinct, since menuPageFromName takes the first match.
constexpr PageNames kPageNames[] = {
    {MenuPageEnum::connect, "Connect", "connect"},
    {MenuPageEnum::actuals, "Actuals", "actuals"},
    {MenuPageEnum::history, "History", "history"},
    {MenuPageEnum::analysis, "Analysis", "analysis"},
    {MenuPageEnum::config, "Configuration", "config"},
    {MenuPageEnum::update, "Sensor Update", "update"},
    {MenuPageEnum::factory, "Factory", "factory"},
    {MenuPageEnum::settings, "Settings", "settings"},
    {MenuPageEnum::about, "About", "about"},
    {MenuPageEnum::support, "Support", "support"},
    {MenuPageEnum::passwordManager, "Password Manager", "password-manager"},
    {MenuPageEnum::normcurveWriter, "Normcurve Writer", "normcurve-writer"},
    {MenuPageEnum::registerTool, "Modbus Register Tool", "register-tool"},
    {MenuPageEnum::factoryForms, "Factory Forms", "factory-forms"},
};

} // namespace

QList<MenuPageEnum> getAvailableMenuPages(Edition edition)
{
    const bool internal = edition == Edition::internal;
    QList<MenuPageEnum> pages{MenuPageEnum::connect, MenuPageEnum::actuals};
    // Internal edition: connect, actuals, history, analysis, config, update, factory, settings,
    // about, support (10 entries); any other edition has 7, without history, analysis and factory.
    if (internal)
        pages << MenuPageEnum::history << MenuPageEnum::analysis;
    pages << MenuPageEnum::config << MenuPageEnum::update;
    if (internal)
        pages << MenuPageEnum::factory;
    pages << MenuPageEnum::settings << MenuPageEnum::about << MenuPageEnum::support;
    return pages;
}

QList<MenuPageEnum> pagesOfEdition(Edition edition)
{
    QList<MenuPageEnum> pages = getAvailableMenuPages(edition);
    // Other editions get their drawer pages only, so the four pages added here are refused by
    // HomeViewModel::openPage there.
    if (edition == Edition::internal)
        pages << MenuPageEnum::passwordManager << MenuPageEnum::normcurveWriter << MenuPageEnum::registerTool
              << MenuPageEnum::factoryForms;
    return pages;
}

QList<MenuDestinations> initMenuDestinations(const QColor &color, const QColor &selectedColor)
{
    QList<MenuDestinations> entries;
    // Labels are translated when this runs, so a list built earlier keeps the language it was
    // built in.
    for (MenuPageEnum page : getAvailableMenuPages(AppConfig::shared().edition)) {
        entries.append({page, L(menuPageTitle(page)), icons::menuPage(page, color, false),
                        icons::menuPage(page, selectedColor, true)});
    }
    return entries;
}

const char *menuPageTitle(MenuPageEnum page)
{
    for (const PageNames &entry : kPageNames) {
        if (entry.page == page)
            return entry.title;
    }
    // An unknown page gets an empty title, not a null pointer.
    return "";
}

QString menuPageName(MenuPageEnum page)
{
    for (const PageNames &entry : kPageNames) {
        if (entry.page == page)
            return QString::fromLatin1(entry.name);
    }
    return QString();
}

std::optional<MenuPageEnum> menuPageFromName(const QString &name)
{
    for (const PageNames &entry : kPageNames) {
        // The comparison is exact and case-sensitive: "Connect" finds nothing.
        if (name == QLatin1String(entry.name))
            return entry.page;
    }
    return std::nullopt;
}
