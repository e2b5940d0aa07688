#pragma once

class QWidget;

// Scrolls every scroll area the widget sits in (the innermost first) until the widget is
// in view, so that what opens beside it (a menu) opens inside the window. A control can
// be pressed while scrolled away: through its accessibility action, or by the keyboard.
void scrollIntoView(QWidget *widget);
