#pragma once

#include "shared/app_config.h"

#include <QIcon>
#include <QList>
#include <QString>

// The pages of the main window, in the order of its page table (the value is the
// position in the table). passwordManager is not a drawer entry: the settings page
// of the internal edition opens it. normcurveWriter and registerTool are the factory
// forms of the internal edition as pages of their own (no drawer entries either), and
// factoryForms the other factory forms, one at a time.
enum class MenuPageEnum {
    connect,
    actuals,
    history,
    analysis,
    config,
    update,
    factory,
    settings,
    about,
    support,
    passwordManager,
    normcurveWriter,
    registerTool,
    factoryForms,
};

// The tabs of the Actuals page.
enum class ActualsPageEnum { act, extended, raw, chart };

// The sub-pages of the configuration page.
enum class ConfigPageEnum { settings, output, interface, service, expert };

// One drawer entry: label in the current UI language and its two icons.
struct MenuDestinations {
    MenuPageEnum page;
    QString label;
    QIcon icon;
    QIcon selectedIcon;
};

// The menu pages the edition offers, in drawer order.
QList<MenuPageEnum> getAvailableMenuPages(Edition edition);

// Every page the edition has: its menu pages, then (internal edition) the pages opened
// from them: the password manager and the factory forms. A page not in it is never shown.
QList<MenuPageEnum> pagesOfEdition(Edition edition);

// The drawer entries of the edition of AppConfig::shared, in the order and with the
// edition conditions of getAvailableMenuPages, labelled in the current UI language;
// icons drawn in `color` (selected icons in `selectedColor`).
QList<MenuDestinations> initMenuDestinations(const QColor &color, const QColor &selectedColor);

// The English title of a page (also its drawer label); L() gives the UI language.
const char *menuPageTitle(MenuPageEnum page);

// A short stable name of a page ("connect", "password-manager"), for options and object names.
QString menuPageName(MenuPageEnum page);
std::optional<MenuPageEnum> menuPageFromName(const QString &name);
