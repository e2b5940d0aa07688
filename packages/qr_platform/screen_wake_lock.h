#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// Keeps the screen awake while a long operation or live view runs. Switching it on
// twice or off twice is harmless.
class ScreenWakeLock {
public:
    virtual ~ScreenWakeLock() = default;

    virtual void enable() = 0;
    virtual void disable() = 0;
    void toggle(bool on) { on ? enable() : disable(); }
    // The state last asked for.
    virtual bool isEnabled() const = 0;

    static ScreenWakeLock &instance();
    static void setInstance(std::unique_ptr<ScreenWakeLock> lock);
};

// Inhibits the screen saver through the session bus (org.freedesktop.ScreenSaver
// Inhibit / UnInhibit). Without a session bus, or when no screen saver answers,
// it does nothing. Calls never block: replies are handled on the event loop, and a
// lock released before its Inhibit reply arrives is given back as soon as it does.
class DbusScreenWakeLock : public QObject, public ScreenWakeLock {
    Q_OBJECT
public:
    explicit DbusScreenWakeLock(QString applicationName, QString reason, QObject *parent = nullptr);
    ~DbusScreenWakeLock() override;

    void enable() override;
    void disable() override;
    bool isEnabled() const override { return m_wanted; }

    // True while the screen saver holds our inhibit cookie.
    bool isHeld() const { return m_cookie.has_value(); }
    // False once the bus or the screen saver turned out to be missing.
    bool isAvailable() const { return m_available; }

    static const QString serviceName;   // "org.freedesktop.ScreenSaver"
    static const QString objectPath;    // "/org/freedesktop/ScreenSaver"
    static const QString interfaceName; // "org.freedesktop.ScreenSaver"

signals:
    // The held state changed (after a reply of the screen saver).
    void heldChanged(bool held);

private:
    void sendInhibit();
    void sendUnInhibit(uint cookie);

    QString m_applicationName;
    QString m_reason;
    bool m_wanted = false;
    bool m_pending = false;
    bool m_available = true;
    std::optional<uint> m_cookie;
};

// Records the requested state (tests, platforms without a screen saver).
class FakeScreenWakeLock : public ScreenWakeLock {
public:
    void enable() override
    {
        m_enabled = true;
        ++enableCalls;
    }
    void disable() override
    {
        m_enabled = false;
        ++disableCalls;
    }
    bool isEnabled() const override { return m_enabled; }
    int enableCalls = 0;
    int disableCalls = 0;

private:
    bool m_enabled = false;
};
