#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

// Keeps the screen awake while a long operation or live view runs. Two kinds of
// owners ask for it: the main window switches it with enable()/disable() for the
// page it shows, and a long operation that must go on behind other pages (a
// firmware update) takes a Hold for its whole run. The screen is kept awake while
// the window wants it or any Hold lives; switching it on twice or off twice is
// harmless.
class ScreenWakeLock {
public:
    virtual ~ScreenWakeLock() = default;

    void enable();
    void disable();
    void toggle(bool on) { on ? enable() : disable(); }
    // Whether the screen is asked to stay awake (the window's wish or a Hold).
    bool isEnabled() const { return m_wanted || s_holds > 0; }

    // Keeps the screen awake from its making to its end, whatever disable() says
    // meanwhile. Moves, never copies.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(Hold &&other) noexcept : m_active(std::exchange(other.m_active, false)) {}
        Hold &operator=(Hold &&other) noexcept;
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        void release();
        bool m_active = true;
    };
    // The Holds alive now (process-wide).
    static int holds() { return s_holds; }

    static ScreenWakeLock &instance();
    static void setInstance(std::unique_ptr<ScreenWakeLock> lock);

protected:
    // The platform's part: keep the screen awake or let it sleep.
    virtual void setAwake(bool awake) = 0;

private:
    void apply() { setAwake(isEnabled()); }

    bool m_wanted = false;
    static inline int s_holds = 0;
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

    // True while the screen saver holds our inhibit cookie.
    bool isHeld() const { return m_cookie.has_value(); }
    // False once the bus or the screen saver turned out to be missing.
    bool isAvailable() const { return m_available; }

    static const QString serviceName;   // "org.freedesktop.ScreenSaver"
    static const QString objectPath;    // "/org/freedesktop/ScreenSaver"
    static const QString interfaceName; // "org.freedesktop.ScreenSaver"

protected:
    void setAwake(bool awake) override;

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
    // What the platform was last told.
    bool isAwake() const { return m_awake; }
    int enableCalls = 0;
    int disableCalls = 0;

protected:
    void setAwake(bool awake) override
    {
        m_awake = awake;
        ++(awake ? enableCalls : disableCalls);
    }

private:
    bool m_awake = false;
};
