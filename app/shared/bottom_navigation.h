#pragma once

class QTabBar;
class QWidget;

// A bottom navigation bar: tabs spread over the whole width, the chosen one in the
// primary colour with a bar above it, reachable with the keyboard.
QTabBar *makeBottomNavigationBar(QWidget *parent);
