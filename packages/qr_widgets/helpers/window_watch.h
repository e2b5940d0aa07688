#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// Keeps `widget` watching the events of the window it is in (for laying out by the
// window's width): when that window is another than `watched`, the widget's event
// filter moves from `watched` to it and `watched` becomes it. A widget that is its own
// window watches nothing beside itself. True when the window changed.
bool followWindow(QWidget *widget, QPointer<QWidget> &watched);

// The width of the application window the widget sits in (layouts follow the window, not
// the room the widget is given); the screen's width before it has a window.
int appWindowWidth(const QWidget *widget);

// Calls `relayout` whenever the window of `owner` changes its width (and once the owner is
// shown in a window).
void followWindowWidth(QWidget *owner, std::function<void()> relayout);
