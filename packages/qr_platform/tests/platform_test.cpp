/*
 * Tests the platform services on Linux and their test doubles: folder lookup driven by environment
 * variables, the URL and folder checks of the desktop opener, starting programs without a shell,
 * and the screen wake lock over the session D-Bus. ScopedEnv puts back every variable a test
 * changes, so the environment does not leak from one test into the next. The wake-lock tests
 * depend on whether a session bus exists. One test runs only without a bus. The fixture tests run
 * only with one, and a FakeScreenSaver exported on a second named connection answers Inhibit and
 * UnInhibit so the test can see those calls.
 */
#include "qr_platform/desktop_opener.h"
#include "qr_platform/platform_folders.h"
#include "qr_platform/process_launcher.h"
#include "qr_platform/screen_wake_lock.h"

#include "test_support/test_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // m_had is read in the initialiser list, before the constructor body changes the variable, so
    // it records the state from before this object.
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        // qgetenv gives an empty array for an unset variable too, so m_had, not m_old, decides
        // between restoring and removing.
        m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // A variable that was set but empty is put back as empty rather than removed, because
        // m_had tells the two cases apart.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

TEST(PlatformFolders, LocalAppDataFollowsTheEnvironmentAndFallsBackToXdgData)
{
    QTemporaryDir tmp;
    LinuxPlatformFolders folders;
    {
        ScopedEnv env("LOCALAPPDATA", tmp.path().toLocal8Bit());
        EXPECT_EQ(folders.localAppData(), QDir::cleanPath(tmp.path()));
    }
    {
        // The variable is set to an empty value here; localAppData must still answer a non-empty
        // absolute path.
        ScopedEnv env("LOCALAPPDATA", QByteArray());
        EXPECT_FALSE(folders.localAppData().isEmpty());
        EXPECT_TRUE(QDir::isAbsolutePath(folders.localAppData()));
    }
    EXPECT_EQ(folders.userProfile(), QDir::cleanPath(QDir::homePath()));
    EXPECT_TRUE(QDir::isAbsolutePath(folders.documents()));
}

TEST(PlatformFolders, TestDoubleReplacesTheProcessWideInstance)
{
    // setInstance replaces the object that instance() returns for the whole process; the fake
    // builds its folders under the given root.
    PlatformFolders::setInstance(std::make_unique<FakePlatformFolders>(QStringLiteral("/tmp/kelvio-root")));
    EXPECT_EQ(PlatformFolders::instance().documents(), QStringLiteral("/tmp/kelvio-root/Documents"));
    // Passing null must drop the fake; without this reset, later tests in the process would see
    // the fake folders.
    PlatformFolders::setInstance(nullptr);
    EXPECT_NE(PlatformFolders::instance().documents(), QStringLiteral("/tmp/kelvio-root/Documents"));
}

TEST(DesktopOpener, OnlyWebAndMailAddressesAreOpened)
{
    const struct {
        const char *url;
        bool allowed;
    } cases[] = {
        {"https://www.example.com/files/setup.exe", true},
        {"http://example.com", true},
        {"mailto:support@example.com?subject=Logs", true},
        {"file:///usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"https://", false},
        {"mailto:", false},
        {"", false},
    };
    FakeDesktopOpener opener;
    // Each URL goes through the static rule and through the fake opener, and both must agree; the
    // fake records only the URLs it accepts.
    for (const auto &c : cases) {
        EXPECT_EQ(DesktopOpener::isAllowedUrl(QUrl(QString::fromUtf8(c.url))), c.allowed) << c.url;
        EXPECT_EQ(opener.openUrl(QUrl(QString::fromUtf8(c.url))), c.allowed) << c.url;
    }
    // The table allows exactly three URLs, so exactly three may be recorded.
    EXPECT_EQ(opener.openedUrls.size(), 3);
}

TEST(DesktopOpener, OnlyExistingFoldersAreOpened)
{
    QTemporaryDir tmp;
    QFile file(tmp.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The real opener only gets paths it must refuse (missing, a regular file, empty), so no file
    // manager is launched during the test.
    LinuxDesktopOpener real;
    EXPECT_FALSE(real.openFolder(tmp.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(real.openFolder(file.fileName()));
    EXPECT_FALSE(real.openFolder(QString()));
    FakeDesktopOpener fake;
    EXPECT_TRUE(fake.openFolder(tmp.path()));
    EXPECT_FALSE(fake.openFolder(file.fileName()));
    EXPECT_EQ(fake.openedFolders, QStringList{tmp.path()});
}

TEST(ProcessLauncher, StartsAProgramWithoutAShell)
{
    QTemporaryDir tmp;
    // The name holds a shell command separator; passed through a shell, it would split into two
    // commands.
    const QString marker = tmp.filePath(QStringLiteral("touched; echo injected"));
    LinuxProcessLauncher launcher;
    // The whole text is one argument: touch creates a file of exactly that name.
    ASSERT_TRUE(launcher.startDetached(QStringLiteral("touch"), {marker}));
    // The program is detached, so the test polls until the file appears instead of checking at
    // once.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
    EXPECT_FALSE(launcher.startDetached(QStringLiteral("/no/such/program"), {}));
    EXPECT_FALSE(launcher.startDetached(QString(), {}));

    // The fake records each call instead of launching anything.
    FakeProcessLauncher fake;
    fake.startDetached(QStringLiteral("explorer.exe"), {QStringLiteral("C:/logs")});
    ASSERT_EQ(fake.calls.size(), 1);
    EXPECT_EQ(fake.calls[0].arguments, QStringList{QStringLiteral("C:/logs")});
}

TEST(ScreenWakeLock, WithoutSessionBusNothingHappens)
{
    if (QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "a session bus is present; covered by ScreenWakeLockOnBus";
    // Without a bus, enable is still remembered as requested (isEnabled), but nothing is held and
    // the lock reports itself unavailable.
    DbusScreenWakeLock lock(QStringLiteral("Kelvio"), QStringLiteral("test"));
    lock.enable();
    EXPECT_TRUE(lock.isEnabled());
    EXPECT_FALSE(lock.isHeld());
    EXPECT_FALSE(lock.isAvailable());
    lock.disable();
    EXPECT_FALSE(lock.isEnabled());
}

// A screen saver on a second connection of the test's own session bus.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList inhibitedBy;
    QList<uint> released;
    // Starts at 41 so the first Inhibit answers cookie 42, the value the tests expect back in
    // released.
    uint next = 41;

public slots:
    // The slot names match the D-Bus methods; ExportAllSlots in the fixture makes them callable
    // over the bus.
    uint Inhibit(const QString &applicationName, const QString &reason)
    {
        inhibitedBy.append(applicationName + QLatin1Char('/') + reason);
        return ++next;
    }
    void UnInhibit(uint cookie) { released.append(cookie); }
};

class ScreenWakeLockOnBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run through dbus-run-session)";
    }
    void startScreenSaver()
    {
        // A separate named connection owns the service name while the lock talks over the default
        // session connection; TearDown disconnects it by the same name.
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-screensaver")));
        ASSERT_TRUE(m_bus->isConnected());
        ASSERT_TRUE(m_bus->registerObject(DbusScreenWakeLock::objectPath, &saver, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_bus->registerService(DbusScreenWakeLock::serviceName));
    }
    void TearDown() override
    {
        // m_bus is set only when startScreenSaver ran; WithoutScreenSaverNothingHappens never
        // starts it.
        if (m_bus) {
            m_bus->unregisterService(DbusScreenWakeLock::serviceName);
            m_bus->unregisterObject(DbusScreenWakeLock::objectPath);
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-screensaver"));
        }
    }
    FakeScreenSaver saver;
    std::unique_ptr<QDBusConnection> m_bus;
};

TEST_F(ScreenWakeLockOnBus, InhibitsAndReleasesThroughTheScreenSaver)
{
    startScreenSaver();
    DbusScreenWakeLock lock(QStringLiteral("Kelvio"), QStringLiteral("Live values"));
    lock.enable();
    lock.enable(); // a second request while the first is pending sends nothing more
    ASSERT_TRUE(waitUntil([&] { return lock.isHeld(); }));
    EXPECT_EQ(saver.inhibitedBy, QStringList{QStringLiteral("Kelvio/Live values")});
    // Enabling again while the lock is held must not send a second Inhibit; inhibitedBy stays at
    // one entry.
    lock.enable();
    lock.disable();
    // isHeld drops at once, while UnInhibit reaches the fake later, so the test waits for
    // released.
    EXPECT_FALSE(lock.isHeld());
    ASSERT_TRUE(waitUntil([&] { return !saver.released.isEmpty(); }));
    EXPECT_EQ(saver.released, QList<uint>{42});
    EXPECT_EQ(saver.inhibitedBy.size(), 1);
}

TEST_F(ScreenWakeLockOnBus, ReleaseBeforeTheReplyGivesTheCookieBack)
{
    startScreenSaver();
    DbusScreenWakeLock lock(QStringLiteral("Kelvio"), QStringLiteral("Update"));
    lock.enable();
    lock.disable(); // the Inhibit reply is still on its way
    ASSERT_TRUE(waitUntil([&] { return !saver.released.isEmpty(); }));
    EXPECT_FALSE(lock.isHeld());
    // The cookie from the late reply (41 + 1) is handed back, so no inhibit is left behind.
    EXPECT_EQ(saver.released, QList<uint>{42});
}

TEST_F(ScreenWakeLockOnBus, WithoutScreenSaverNothingHappens)
{
    DbusScreenWakeLock lock(QStringLiteral("Kelvio"), QStringLiteral("test"));
    lock.enable();
    // No service is registered, so the lock learns only asynchronously that the screen saver is
    // missing.
    ASSERT_TRUE(waitUntil([&] { return !lock.isAvailable(); }));
    EXPECT_FALSE(lock.isHeld());
    lock.disable();
    lock.enable(); // stays quiet once the screen saver is known to be missing
    EXPECT_FALSE(lock.isHeld());
}

#include "platform_test.moc"
