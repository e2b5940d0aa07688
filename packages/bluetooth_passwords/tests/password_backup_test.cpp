/*
 * Tests the backup file and the cryptography underneath it: writeBackupFile leaves an owner-only
 * file that holds exactly the new bytes in place of an older one, every export draws its own salt
 * and nonce yet decrypts to the same pairs, an empty passphrase is refused, and the cryptography
 * library is loaded only when a backup is first made.
 */
#include "bluetooth_passwords/password_backup.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(PasswordBackupFile, IsWrittenForItsOwnerOnlyAndReplacesAnOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bluetooth_passwords_2026-03-02.json"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older and longer backup text");
        // The old file is also readable by others, so a mode of exactly 0600 afterwards shows that
        // the write set the mode itself instead of keeping the old file's bits.
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
    const QByteArray bytes = password_backup::write({{QStringLiteral("aa:01"), QStringLiteral("pw")}},
                                                    QStringLiteral("pass"), QDateTime::currentDateTimeUtc());
    writeBackupFile(path, bytes);
    struct stat info {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0);
    // Only the permission bits are compared: 0600 is read and write for the owner and nothing for
    // group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Byte-for-byte equality shows that nothing of the old text is left around or after the new
    // bytes.
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_TRUE(password_backup::needsPassphrase(bytes));
    EXPECT_FALSE(password_backup::needsPassphrase(R"({"version":1,"passwords":{}})"));

    // A parent folder that does not exist makes the write raise Exception instead of creating the
    // path.
    EXPECT_THROW(writeBackupFile(dir.filePath(QStringLiteral("missing/folder/x.json")), bytes), Exception);
}

TEST(PasswordBackupFile, SaltAndNonceAreFreshForEveryExport)
{
    const QMap<QString, QString> map{{QStringLiteral("aa:01"), QStringLiteral("pw")}};
    const QDateTime when = QDateTime::currentDateTimeUtc();
    const QByteArray a = password_backup::write(map, QStringLiteral("pass"), when);
    const QByteArray b = password_backup::write(map, QStringLiteral("pass"), when);
    // Same map, passphrase and time still give different bytes, because salt and nonce are drawn
    // anew; the next line shows both still decrypt to the same pairs.
    EXPECT_NE(a, b);
    EXPECT_EQ(password_backup::read(a, QStringLiteral("pass")), password_backup::read(b, QStringLiteral("pass")));
    EXPECT_THROW(password_backup::write(map, QString(), when), PasswordBackupError);
}

// Looks through this process's memory map for a mapped libcrypto shared object.
bool libcryptoMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcrypto.so");
}

// libcrypto is not linked: it is loaded with the first backup, so that a start of the
// program (which makes none) neither loads nor relocates it. In a fresh process, since
// other tests of this program load it.
TEST(PasswordBackupFile, LoadsTheCryptographyLibraryWithTheFirstBackupOnly)
{
    // The threadsafe style runs the child as a fresh execution of the test binary instead of a
    // fork, so libcrypto loaded by earlier tests in this process is not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit 1 means libcrypto was mapped before any backup, and 2 that the round trip failed or
    // left it unmapped; only 0 passes.
    EXPECT_EXIT(
        {
            if (libcryptoMapped())
                std::_Exit(1);
            const QByteArray bytes = password_backup::write({{QStringLiteral("aa:01"), QStringLiteral("pw")}},
                                                            QStringLiteral("pass"), QDateTime::currentDateTimeUtc());
            const bool read = password_backup::read(bytes, QStringLiteral("pass")).size() == 1;
            std::_Exit(read && libcryptoMapped() ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
