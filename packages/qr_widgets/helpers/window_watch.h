#pragma once

#include <QPointer>
#include <QWidget>

// Keeps `widget` watching the events of the window it is in (for laying out by the
// window's width): when that window is another than `watched`, the widget's event
// filter moves from `watched` to it and `watched` becomes it. A widget that is its own
// window watches nothing beside itself. True when the window changed.
bool followWindow(QWidget *widget, QPointer<QWidget> &watched);
