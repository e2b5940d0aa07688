#include "qr_widgets/helpers/window_watch.h"

bool followWindow(QWidget *widget, QPointer<QWidget> &watched)
{
    QWidget *window = widget->window();
    if (window == watched)
        return false;
    if (watched && watched != widget)
        watched->removeEventFilter(widget);
    watched = window;
    if (window != widget)
        window->installEventFilter(widget);
    return true;
}
