#pragma once

#include "app_menu/menu_pages.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <optional>

class AppScope;
class HomeViewModel;
class QWidget;

// Makes a page of the main window: every page is constructed as
// `SomePage(AppScope &scope, QWidget *parent)`.
using PageFactory = std::function<QWidget *(AppScope &scope, QWidget *parent)>;

// One entry of the main window's page table.
struct MenuPageEntry {
    MenuPageEnum page;
    // Without a connected sensor the "Disconnected" placeholder stands in for the page.
    bool needsConnection = false;
    // The page is made afresh after every new connection (it keys its state by the
    // connection counter).
    bool rebuildOnConnect = false;
    // Empty: a stand-in that shows the page's title and nothing else.
    PageFactory make;
    // Optional: connects a freshly made page to the main window's state (its signals to
    // the window's view model, such as SearchDevicePage's "connected" to
    // onSensorConnected). What every page asks of the window (the Connect page, another
    // page, its app-bar actions) goes through PageBase's signals instead.
    std::function<void(QWidget *page, HomeViewModel &home)> attach;
};

// A factory for a page class with the common constructor.
template<typename Page>
PageFactory makePage()
{
    return [](AppScope &scope, QWidget *parent) -> QWidget * { return new Page(scope, parent); };
}

// The page table: one entry per MenuPageEnum value, in its order.
const QList<MenuPageEntry> &menuPageTable();
const MenuPageEntry &menuPageEntry(MenuPageEnum page);

// The about page's question to the download server, asked by the main window at
// start-up: true when another version is offered, none when the check failed.
QCoro::Task<std::optional<bool>> isSoftwareUpdateAvailable();
