#pragma once

#include "app_menu/menu_pages.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// A named state a page can be put into beyond its first picture: an open dialog, a
// chosen tab, a failure. The screenshot entry (kelvio --page=<p> --state=<name>) and
// the accessibility walk go through every one.
struct PageState {
    MenuPageEnum page;
    // Lower case with dashes ("chart-tab"); unique per page.
    const char *name;
    // Brings the page shown (`page`, the widget the page table made) into the state;
    // completes when the state is on screen.
    std::function<QCoro::Task<>(QWidget *page)> enter;
};

// Every registered state, in table order (app_menu/page_states.cpp: one line each).
const QList<PageState> &pageStates();
// The states of one page.
QList<PageState> pageStatesOf(MenuPageEnum page);
// The state of that page with that name; none when it has no such state.
std::optional<PageState> pageState(MenuPageEnum page, const QString &name);
