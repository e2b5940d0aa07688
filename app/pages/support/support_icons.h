#pragma once

#include <QColor>
#include <QIcon>

// The line icons of the support page and the log file viewer, drawn in a given
// colour so they follow the theme.
namespace support_icons {

QIcon supportAgent(const QColor &color); // a headset
QIcon send(const QColor &color);         // a paper plane
QIcon file(const QColor &color);         // a page with a folded corner
QIcon back(const QColor &color);         // an arrow to the left
QIcon search(const QColor &color);       // a magnifier
QIcon bin(const QColor &color);          // a waste bin
QIcon share(const QColor &color);        // three joined dots
QIcon selectAll(const QColor &color);    // a dashed frame around a check
QIcon deselect(const QColor &color);     // a dashed frame, crossed

} // namespace support_icons
