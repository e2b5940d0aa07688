/*
 * Keeps the screen awake through a process-wide ScreenWakeLock. The wanted flag set by
 * enable/disable and a static count of live Holds combine in isEnabled, and every change calls
 * apply, which passes the combined wish to setAwake. Holds act on whatever instance() returns at
 * that moment, so a lock installed while holds exist is brought up to date. The D-Bus
 * implementation turns setAwake into asynchronous Inhibit/UnInhibit calls on the session bus. It
 * tracks a pending request and the cookie it returned, so that a wish flipped before the reply
 * still gives the cookie back.
 */
#include "qr_platform/screen_wake_lock.h"

#include "global_logger/global_logger.h"
#include "qr_platform/installed_instance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

const QString DbusScreenWakeLock::serviceName = QStringLiteral("org.freedesktop.ScreenSaver");
const QString DbusScreenWakeLock::objectPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString DbusScreenWakeLock::interfaceName = QStringLiteral("org.freedesktop.ScreenSaver");

ScreenWakeLock &ScreenWakeLock::instance()
{
    return InstalledInstance<ScreenWakeLock>::get([]() -> std::unique_ptr<ScreenWakeLock> {
        // An empty application name falls back to a fixed one, so Inhibit never sends an empty
        // name.
        const QString name = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Kelvio")
                                                                            : QCoreApplication::applicationName();
        return std::make_unique<DbusScreenWakeLock>(name, QStringLiteral("Sensor connection in use"));
    });
}

void ScreenWakeLock::setInstance(std::unique_ptr<ScreenWakeLock> lock)
{
    ScreenWakeLock *installed = lock.get();
    InstalledInstance<ScreenWakeLock>::install(std::move(lock));
    // A lock put in while something holds the screen awake takes the hold over.
    if (installed && s_holds > 0)
        installed->apply();
}

void ScreenWakeLock::enable()
{
    m_wanted = true;
    apply();
}

void ScreenWakeLock::disable()
{
    m_wanted = false;
    apply();
}

ScreenWakeLock::Hold::Hold()
{
    // The count goes up before apply, so isEnabled already sees this hold. The first Hold may also
    // build the default instance.
    ++s_holds;
    instance().apply();
}

ScreenWakeLock::Hold::~Hold()
{
    release();
}

ScreenWakeLock::Hold &ScreenWakeLock::Hold::operator=(Hold &&other) noexcept
{
    if (this != &other) {
        release();
        // Takes over the other hold's activity and leaves it inactive, so its destructor does not
        // lower the count a second time.
        m_active = std::exchange(other.m_active, false);
    }
    return *this;
}

void ScreenWakeLock::Hold::release()
{
    // A moved-from or already released hold returns here, keeping s_holds equal to the number of
    // active holds.
    if (!m_active)
        return;
    m_active = false;
    --s_holds;
    instance().apply();
}

DbusScreenWakeLock::DbusScreenWakeLock(QString applicationName, QString reason, QObject *parent)
    : QObject(parent), m_applicationName(std::move(applicationName)), m_reason(std::move(reason))
{
}

DbusScreenWakeLock::~DbusScreenWakeLock()
{
    // Give the cookie back without waiting for an answer; the screen saver also
    // drops the inhibits of a client that leaves the bus. After the application
    // object is gone (process-wide instance at exit) the bus is left alone.
    if (m_cookie && QCoreApplication::instance()) {
        QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                           QStringLiteral("UnInhibit"));
        call << *m_cookie;
        QDBusConnection::sessionBus().send(call);
    }
}

void DbusScreenWakeLock::setAwake(bool awake)
{
    m_wanted = awake;
    if (awake) {
        // Inhibit is sent only when no cookie is held, none is on its way and the bus has not
        // failed, so a repeated true sends nothing.
        if (!m_cookie && !m_pending && m_available)
            sendInhibit();
        return;
    }
    if (m_cookie) {
        // The cookie is cleared before the call, so isHeld is already false when
        // heldChanged(false) is emitted.
        const uint cookie = *m_cookie;
        m_cookie.reset();
        sendUnInhibit(cookie);
        emit heldChanged(false);
    }
    // A pending Inhibit is given back when its reply arrives.
}

void DbusScreenWakeLock::sendInhibit()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Once unavailable, later setAwake(true) calls send nothing for the life of this object;
        // an error reply below has the same effect.
        m_available = false;
        GlobalLogger::debug(QStringLiteral("Screen wake lock: no session bus, the screen saver is left alone"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                       QStringLiteral("Inhibit"));
    call << m_applicationName << m_reason;
    m_pending = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_pending = false;
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            m_available = false;
            GlobalLogger::debug(QStringLiteral("Screen wake lock: no screen saver answers (") + reply.error().name()
                                + QStringLiteral("), the screen saver is left alone"));
            return;
        }
        const uint cookie = reply.value();
        // The wish turned false while the request was on its way, so the new cookie is returned at
        // once and nothing is held.
        if (!m_wanted) {
            sendUnInhibit(cookie);
            return;
        }
        m_cookie = cookie;
        emit heldChanged(true);
    });
}

void DbusScreenWakeLock::sendUnInhibit(uint cookie)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus the cookie is dropped silently.
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                       QStringLiteral("UnInhibit"));
    call << cookie;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (w->isError())
            GlobalLogger::debug(QStringLiteral("Screen wake lock: UnInhibit failed: ") + w->error().message());
    });
}
