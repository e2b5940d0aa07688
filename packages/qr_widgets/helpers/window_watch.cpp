/*
 * Helpers for layouts that follow the width of the enclosing application window rather than the
 * room a widget is given. followWindow moves the widget's own event filter onto its current
 * window. followWindowWidth attaches a child filter object instead: it watches the owner for Show
 * and ParentChange, moves itself to the new window, and calls the relayout callback only when the
 * measured width differs from the last one it saw.
 */
#include "qr_widgets/helpers/window_watch.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

bool followWindow(QWidget *widget, QPointer<QWidget> &watched)
{
    QWidget *window = widget->window();
    if (window == watched)
        return false;
    // When the old window was the widget itself, no filter was installed (see the check below), so
    // there is nothing to remove.
    if (watched && watched != widget)
        watched->removeEventFilter(widget);
    watched = window;
    if (window != widget)
        window->installEventFilter(widget);
    return true;
}

int appWindowWidth(const QWidget *widget)
{
    // A widget that is its own window, or has no window yet, gets the primary screen's available
    // width, and 1024 when no screen exists.
    if (widget && widget->window() && widget->window() != widget)
        return widget->window()->width();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry().width();
    return 1024;
}

namespace {

// Watches the window's resizes for one owner; lives as the owner's child.
class WindowWidthFilter : public QObject {
public:
    WindowWidthFilter(QWidget *owner, std::function<void()> relayout)
        : QObject(owner), m_owner(owner), m_relayout(std::move(relayout))
    {
        owner->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_owner && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
            QWidget *window = m_owner->window();
            if (window != m_window) {
                if (m_window)
                    m_window->removeEventFilter(this);
                m_window = window;
                if (m_window && m_window != m_owner)
                    m_window->installEventFilter(this);
            }
            changed();
        } else if (watched == m_window && event->type() == QEvent::Resize) {
            changed();
        }
        return false;
    }

private:
    void changed()
    {
        const int width = appWindowWidth(m_owner);
        // m_width starts at -1, so the first Show always relayouts; after that, a resize that
        // keeps the width (height only) is ignored.
        if (width == m_width)
            return;
        m_width = width;
        m_relayout();
    }

    QWidget *m_owner;
    QPointer<QWidget> m_window;
    std::function<void()> m_relayout;
    int m_width = -1;
};

} // namespace

void followWindowWidth(QWidget *owner, std::function<void()> relayout)
{
    new WindowWidthFilter(owner, std::move(relayout));
}
