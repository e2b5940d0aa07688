#pragma once

#include "app_menu/menu_pages.h"

#include <QList>

#include <functional>

class AppScope;
class HomePage;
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
    // Optional: connects a freshly made page to the main window (its signals to the
    // window's slots, such as SearchDevicePage's "connected" to onSensorConnected).
    std::function<void(QWidget *page, HomePage &home)> attach;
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
