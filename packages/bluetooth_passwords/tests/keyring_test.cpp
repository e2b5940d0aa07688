// The store against the real Secret Service (gnome-keyring), run by
// tests/support/run_with_keyring.sh: once inside a private session with an unlocked
// keyring (KELVIO_KEYRING=present), once without any session bus (KELVIO_KEYRING=absent).

#include "bluetooth_passwords/bluetooth_password_manager.h"

#include "qr_utils/async.h"
#include "test_support/test_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

const QString kMac = QStringLiteral("C0:FF:EE:12:34:56");
const QString kSecret = QStringLiteral("Kx7-keyring-80246813");

class RealKeyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        mode = qEnvironmentVariable("KELVIO_KEYRING");
        if (mode.isEmpty())
            GTEST_SKIP() << "run through tests/support/run_with_keyring.sh";
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        // The store's answer limit follows the delay time base: its real 30 s here.
        m_scale = delayScale();
        setDelayScale(1.0);
    }
    void TearDown() override { setDelayScale(m_scale); }

    // A store as the application makes it, on a storage object of its own.
    static std::unique_ptr<BluetoothPasswordManager> freshManager()
    {
        return std::make_unique<BluetoothPasswordManager>(std::make_shared<KeychainSecureStorage>());
    }

    // No file under HOME or the config folders holds the secret (no plain-text fallback).
    static void expectSecretInNoFile()
    {
        for (const QString &root : {qEnvironmentVariable("HOME"), qEnvironmentVariable("XDG_CONFIG_HOME")}) {
            if (root.isEmpty())
                continue;
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                if (file.open(QIODevice::ReadOnly))
                    EXPECT_FALSE(file.readAll().contains(kSecret.toUtf8())) << file.fileName().toStdString();
            }
        }
    }

    QString mode;
    QTemporaryDir m_dir;
    double m_scale = 1.0;
};

TEST_F(RealKeyring, StoredPasswordSurvivesARestartOfTheStore)
{
    if (mode != QLatin1String("present"))
        GTEST_SKIP() << "needs the keyring session";
    {
        auto first = freshManager();
        ASSERT_TRUE(runTask(first->savePassword(kMac, kSecret)));
        ASSERT_TRUE(runTask(first->savePassword(QStringLiteral("c0:ff:ee:00:00:99"), QStringLiteral("other-1"))));
    }
    auto second = freshManager();
    EXPECT_EQ(runTask(second->getPassword(kMac.toLower())), kSecret);
    EXPECT_EQ(runTask(second->getStoredMacAddresses()),
              (QStringList{QStringLiteral("c0:ff:ee:00:00:99"), kMac.toLower()}));
    EXPECT_TRUE(runTask(second->removePassword(kMac)));
    EXPECT_EQ(runTask(freshManager()->getPassword(kMac)), std::nullopt);
    EXPECT_TRUE(runTask(second->clearAllPasswords()));
    EXPECT_TRUE(runTask(freshManager()->getStoredMacAddresses()).isEmpty());
    expectSecretInNoFile();
}

// A store that answers only after the time limit, as one does while its prompt to create a
// keyring waits for the user: the daemon of the private session is held stopped while the
// write runs. The job must outlive the give-up (the store calls it back when it resumes),
// and the late answer must say what became of the password.
TEST_F(RealKeyring, AWriteAnsweredAfterTheTimeLimitIsKeptAndReported)
{
    if (mode != QLatin1String("present"))
        GTEST_SKIP() << "needs the keyring session";
    auto manager = freshManager();
    ASSERT_TRUE(runTask(manager->savePassword(QStringLiteral("c0:ff:ee:00:00:01"), QStringLiteral("warm-up"))));
    const uint daemon = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
    ASSERT_GT(daemon, 0u);

    setDelayScale(0.01); // the 30 s limit becomes 300 ms
    ASSERT_EQ(::kill(pid_t(daemon), SIGSTOP), 0);
    const bool saved = runTask(manager->savePassword(kMac, kSecret));
    ::kill(pid_t(daemon), SIGCONT);
    setDelayScale(1.0);

    EXPECT_FALSE(saved);
    EXPECT_FALSE(manager->storageUnavailable()) << "a late store is no missing store";
    ASSERT_TRUE(manager->pendingSave().has_value());
    const OneShot<bool> late = *manager->pendingSave();
    manager.reset(); // the job and its report need no manager
    ASSERT_TRUE(waitUntil([&] { return late.isDone(); }));
    EXPECT_EQ(late.value(), std::optional<bool>(true));
    EXPECT_TRUE(waitUntil([] {
        return QSettings(QStringLiteral("Halvenit"), QStringLiteral("Kelvio"))
            .value(QLatin1String(BluetoothPasswordManager::indexKey))
            .toStringList()
            .contains(kMac.toLower());
    })) << "the late write is listed";
    EXPECT_EQ(runTask(freshManager()->getPassword(kMac)), kSecret);
    EXPECT_TRUE(runTask(freshManager()->clearAllPasswords()));
}

// The other ending of an unanswered write: the store never stores it (its prompt dismissed,
// or the store gone). The daemon, held stopped past the time limit, is ended instead of
// resumed; the bus then answers the pending call with an error. The job, still alive, reports
// that error late: the password is neither saved nor listed, and nothing crashes. This ends
// the session's store, so it runs after every other test that needs it.
TEST_F(RealKeyring, AWriteTheStoreNeverAnswersIsReportedAsNotSaved)
{
    if (mode != QLatin1String("present"))
        GTEST_SKIP() << "needs the keyring session";
    auto manager = freshManager();
    ASSERT_TRUE(runTask(manager->savePassword(QStringLiteral("c0:ff:ee:00:00:02"), QStringLiteral("warm-up"))));
    const uint daemon = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
    ASSERT_GT(daemon, 0u);

    setDelayScale(0.01);
    ASSERT_EQ(::kill(pid_t(daemon), SIGSTOP), 0);
    const bool saved = runTask(manager->savePassword(kMac, kSecret));
    ::kill(pid_t(daemon), SIGKILL);
    setDelayScale(1.0);

    EXPECT_FALSE(saved);
    ASSERT_TRUE(manager->pendingSave().has_value());
    const OneShot<bool> late = *manager->pendingSave();
    ASSERT_TRUE(waitUntil([&] { return late.isDone(); }));
    EXPECT_EQ(late.value(), std::optional<bool>(false));
    EXPECT_FALSE(QSettings(QStringLiteral("Halvenit"), QStringLiteral("Kelvio"))
                     .value(QLatin1String(BluetoothPasswordManager::indexKey))
                     .toStringList()
                     .contains(kMac.toLower()))
        << "a password the store did not keep is not listed";
    manager.reset();
    expectSecretInNoFile();
}

TEST_F(RealKeyring, WithoutASecretServiceNothingIsKeptAnywhere)
{
    if (mode != QLatin1String("absent"))
        GTEST_SKIP() << "needs a run without a session bus";
    RecordedLog log;
    auto manager = freshManager();
    EXPECT_FALSE(runTask(manager->savePassword(kMac, kSecret)));
    EXPECT_TRUE(manager->storageUnavailable()) << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(runTask(manager->getPassword(kMac)), std::nullopt);
    EXPECT_TRUE(runTask(manager->getStoredMacAddresses()).isEmpty());
    expectSecretInNoFile();
}

} // namespace
