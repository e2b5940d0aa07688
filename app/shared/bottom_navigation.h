#pragma once

#include <QStringList>

class QScrollArea;
class QTabBar;
class QWidget;

// A bottom navigation bar: tabs spread over the whole width, the chosen one in the
// primary colour with a bar above it, reachable with the keyboard.
QTabBar *makeBottomNavigationBar(QWidget *parent);

// The frame of a page of tabs: the chosen tab's page in a borderless scroll area that
// fills the page, and below it a bottom navigation bar with one tab per title.
struct TabFrame {
    QScrollArea *scroll = nullptr;
    QTabBar *tabBar = nullptr;
};

// Lays the frame out as `page`'s only content. Connect to the bar's currentChanged
// after this: adding the tabs chooses the first.
TabFrame makeTabFrame(QWidget *page, const QStringList &titles);

// Chooses the tab at `index` in the bar (if it is not chosen already) and shows
// `content` in a card in the scroll area; returns the card, which the caller deletes
// before it shows the next tab's page.
QWidget *showTabPage(const TabFrame &frame, int index, QWidget *content);
