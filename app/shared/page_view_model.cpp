/*
 * Keeps a page model's lifetime in two flags. start() runs onStart() at most once and never after
 * dispose(). dispose() runs once: it stops the registered timers, runs onDispose(), then blocks
 * signals. fail() and assign() check the disposed flag, so nothing reaches the page afterwards.
 */
#include "shared/page_view_model.h"

#include "qr_utils/errors.h"

#include <QTimer>

PageViewModel::PageViewModel(QObject *parent) : QObject(parent) {}

// Inside this destructor, the virtual call in dispose() reaches only the base onDispose().
PageViewModel::~PageViewModel()
{
    dispose();
}

void PageViewModel::start()
{
    // A model disposed before it was ever started never runs onStart().
    if (m_started || m_disposed)
        return;
    m_started = true;
    onStart();
}

void PageViewModel::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // Timers deleted elsewhere show up as null here and are skipped.
    for (const QPointer<QTimer> &timer : std::as_const(m_timers)) {
        if (timer)
            timer->stop();
    }
    onDispose();
    // Nothing reaches a page after this, whatever a late callback tries.
    blockSignals(true);
}

void PageViewModel::fail(const QString &title, const QString &message)
{
    if (!m_disposed)
        emit failed(title, message);
}

void PageViewModel::fail(const QString &title, const std::exception &error)
{
    fail(title, errorText(error));
}

QTimer *PageViewModel::makeTimer(int intervalMs, bool singleShot)
{
    auto *timer = new QTimer(this);
    timer->setInterval(intervalMs);
    timer->setSingleShot(singleShot);
    m_timers << timer;
    return timer;
}
