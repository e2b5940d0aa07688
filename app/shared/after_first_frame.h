#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

// Runs `work` once, on the event loop, after `window` has painted its first frame: for
// what the first frame does not show (a network check, a library the first page does
// not use), so that it neither delays that frame nor adds to the memory it takes. The
// work is dropped when the window goes before it has painted.
inline void runAfterFirstFrame(QWidget *window, std::function<void()> work)
{
    class FirstPaint : public QObject {
    public:
        FirstPaint(QWidget *window, std::function<void()> work) : QObject(window), m_work(std::move(work)) {}

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && m_work) {
                watched->removeEventFilter(this);
                // After the paint has ended; the window's own timer, so it dies with it.
                QTimer::singleShot(0, static_cast<QWidget *>(watched), std::exchange(m_work, {}));
                deleteLater();
            }
            return false;
        }

    private:
        std::function<void()> m_work;
    };
    window->installEventFilter(new FirstPaint(window, std::move(work)));
}
