#pragma once

#include <QColor>
#include <QIcon>

#include <functional>

class QPainter;
class QWidget;
enum class MenuPageEnum;

// Kinds of the app-bar action icons.
enum class AppBarIcon { update, jumpToSection, expand, collapse, chartSettings, fullscreen };

// Small line icons drawn in a given colour, so they follow the theme.
namespace icons {

// An icon drawn by `paint` on a 24x24 canvas, at 1x and 2x.
QIcon drawn(const std::function<void(QPainter &)> &paint);
// An icon drawn by `paint` on a 24x24 canvas (scaled to the size asked for) when a size
// of it is first shown. `paint` is kept and called later: it captures by value.
QIcon drawnWhenShown(std::function<void(QPainter &)> paint);

// Three horizontal bars (the drawer button).
QIcon menu(const QColor &color);
// A globe (the language choice).
QIcon language(const QColor &color);

// The drawer icon of a menu page; `selected` gives its filled variant.
QIcon menuPage(MenuPageEnum page, const QColor &color, bool selected);
// A padlock (the service-password lock).
QIcon lock(const QColor &color);
// The padlock at `size` logical pixels.
QPixmap lockPixmap(const QColor &color, int size, qreal devicePixelRatio);
// An app-bar action icon.
QIcon appBar(AppBarIcon kind, const QColor &color);

// Runs `update` whenever the widget's palette changes (a theme switch), so an icon
// drawn in a palette colour can be drawn again.
void followPalette(QWidget *widget, std::function<void()> update);

} // namespace icons
