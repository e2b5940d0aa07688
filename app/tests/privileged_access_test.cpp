/*
 * Drives the service-password prompt through PrivilegedAccessGuard against a real installation
 * settings file, and checks the helpers that hash, match and store that password. The fixture
 * resets the guard before each test and writes a hash with store. It starts ensureUnlocked as a
 * detached coroutine through ask or run, and the outcome lands in an optional that the caller
 * owns. The tests fill the prompt's field, press its buttons or keys, and then wait for that
 * optional to be set. The guard keeps its unlocked state from one call to the next, so the order
 * of calls within a test matters.
 */
#include "app_test_fixture.h"

#include "shared/privileged_access_guard.h"
#include "shared/service_passwords.h"

#include "qr_utils/async.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextStream>

namespace {

// Test values only: they are written into temporary settings files.
const QString kAccepted = QStringLiteral("a1B2c3D4e5");

class PrivilegedAccessTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Without this reset, an unlock left by an earlier test would let ensureUnlocked finish
        // with no prompt, and ask would find no dialog.
        PrivilegedAccessGuard::resetForTests();
    }
    void store(const QString &password)
    {
        auto settings = service_passwords::openInstallationSettings();
        ASSERT_TRUE(service_passwords::storePassword(password, *settings));
    }
    // Starts ensureUnlocked and waits for its prompt; the result lands in `result`.
    ServicePasswordDialog *ask(std::optional<bool> &result)
    {
        result.reset();
        runDetached(run(&window, result));
        // When the guard finishes without a prompt, this wait gives up and the method returns
        // null, which callers assert against.
        waitUntil([] { return PrivilegedAccessGuard::activeDialog() != nullptr; });
        return PrivilegedAccessGuard::activeDialog();
    }
    static QCoro::Task<> run(QWidget *context, std::optional<bool> &result)
    {
        // result refers into the caller's frame, so that optional must outlive the task; every
        // test here keeps it as a local across its waits.
        result = co_await PrivilegedAccessGuard::ensureUnlocked(context, QStringLiteral("Factory"));
    }
    QWidget window;
};

} // namespace

TEST_F(PrivilegedAccessTest, TheLockAcceptsOnlyTheExactPassword)
{
    enum class Then { submitText, pressEnter, cancel, escape };
    const struct {
        const char *name;
        bool hashStored;
        QString typed;
        Then then;
        bool unlocks;
    } cases[] = {
        {"right password with OK", true, kAccepted, Then::submitText, true},
        {"right password with Enter", true, kAccepted, Then::pressEnter, true},
        {"wrong password", true, QStringLiteral("b1B2c3D4e5"), Then::submitText, false},
        {"blank at the end", true, kAccepted + QLatin1Char(' '), Then::submitText, false},
        {"blank in front", true, QLatin1Char(' ') + kAccepted, Then::submitText, false},
        {"other case", true, kAccepted.toUpper(), Then::submitText, false},
        {"empty", true, QString(), Then::submitText, false},
        {"cancel", true, kAccepted, Then::cancel, false},
        {"escape", true, kAccepted, Then::escape, false},
        {"no hash set in the installation", false, kAccepted, Then::submitText, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts locked, with the settings emptied and written to disk before a hash is
        // stored again. The inner block closes its settings object before store opens another, so
        // no case sees the hash or the unlock of the one before it.
        PrivilegedAccessGuard::resetForTests();
        {
            auto settings = service_passwords::openInstallationSettings();
            settings->clear();
            settings->sync();
        }
        if (c.hashStored)
            store(kAccepted);
        std::optional<bool> result;
        ServicePasswordDialog *dialog = ask(result);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->errorLabel()->text().isEmpty()) << "no error text at first";
        EXPECT_EQ(dialog->passwordField()->echoMode(), QLineEdit::Password);
        dialog->passwordField()->setText(c.typed);
        // Only the empty-password case with a stored hash takes this branch: OK is pressed once
        // more so the refused prompt can be handed to saveScreenshotIfAsked, and the press in the
        // switch then meets the same refused prompt.
        if (c.then == Then::submitText && !c.unlocks && c.hashStored && c.typed.isEmpty()) {
            dialog->okButton()->click();
            saveScreenshotIfAsked(*dialog, QStringLiteral("service_password_refused"));
        }
        switch (c.then) {
        case Then::submitText: dialog->okButton()->click(); break;
        case Then::pressEnter: QTest::keyClick(dialog->passwordField(), Qt::Key_Return); break;
        case Then::cancel: dialog->cancelButton()->click(); break;
        case Then::escape: QTest::keyClick(dialog, Qt::Key_Escape); break;
        }
        // Cancel and Escape close the prompt and resolve to false on their own. Only a refusal
        // after OK leaves a prompt that must be cancelled here before the wait.
        if (c.then == Then::submitText && !c.unlocks) {
            // Refused: the prompt stays with the error text, until the user gives up.
            // Without any password set, the prompt says so and how to set one.
            EXPECT_EQ(dialog->errorLabel()->text(),
                      c.hashStored ? QStringLiteral("Incorrect password")
                                   : QStringLiteral("No service password is set on this computer. As root, set one "
                                                    "with: kelvio-internal --set-service-password"));
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_FALSE(result.has_value());
            // Giving up is what resolves the task; without it the wait below would time out.
            dialog->cancelButton()->click();
        }
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, c.unlocks);
        EXPECT_EQ(PrivilegedAccessGuard::isUnlocked(), c.unlocks);
    }
}

TEST_F(PrivilegedAccessTest, OpenLockAsksNothingAndCancelAsksAgain)
{
    store(kAccepted);
    std::optional<bool> result;
    ServicePasswordDialog *dialog = ask(result);
    ASSERT_NE(dialog, nullptr);
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);

    // A prompt must appear again, because Cancel left the guard locked.
    dialog = ask(result);
    ASSERT_NE(dialog, nullptr) << "after Cancel the next call asks again";
    dialog->passwordField()->setText(QStringLiteral("nope"));
    dialog->okButton()->click();
    dialog->passwordField()->setText(kAccepted);
    dialog->okButton()->click();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result) << "any number of tries";

    result.reset();
    // The guard is unlocked now, so run is used directly: ask would wait for a prompt that never
    // comes.
    runDetached(run(&window, result));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(PrivilegedAccessGuard::activeDialog(), nullptr) << "no second prompt in the run";
}

TEST(ServicePasswords, OnlySaltedSlowHashesAreStoredAndMatched)
{
    // The stored form holds four '$'-separated fields: the scheme name, the iteration count, a
    // third field, and the base64 digest last.
    const QString hash = service_passwords::hashPassword(kAccepted);
    const QStringList parts = hash.split(QLatin1Char('$'));
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], QStringLiteral("pbkdf2-sha256"));
    EXPECT_GE(parts[1].toInt(), 100000);
    EXPECT_FALSE(hash.contains(kAccepted));
    EXPECT_NE(service_passwords::hashPassword(kAccepted), hash) << "a new salt each time";
    EXPECT_TRUE(service_passwords::matches(kAccepted, hash));
    EXPECT_FALSE(service_passwords::matches(kAccepted.left(9), hash));
    // Every byte of the hash counts, not only the last one compared.
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // Flips the lowest bit of the first, the middle and the second-to-last digest byte; with a
    // 32-byte digest those are bytes 0, 16 and 30.
    for (qsizetype at : {qsizetype(0), expected.size() / 2, expected.size() - 2}) {
        QByteArray changed = expected;
        changed[at] = char(changed[at] ^ 0x01);
        // The other three fields stay as they were, so only one digest byte differs from a hash
        // that matches.
        const QString stored = QStringList{parts[0], parts[1], parts[2], QString::fromLatin1(changed.toBase64())}
                                   .join(QLatin1Char('$'));
        EXPECT_FALSE(service_passwords::matches(kAccepted, stored)) << "byte " << at << " changed";
    }

    // Malformed or weak stored values match nothing.
    const QString weak = service_passwords::hashPassword(kAccepted, 1000);
    // Each of these is refused: the weak hash, an empty string, empty salt and digest, the clear
    // password, another scheme, and the real hash without its digest field.
    for (const QString &stored : {weak, QString(), QStringLiteral("pbkdf2-sha256$120000$$"), kAccepted,
                                  QStringLiteral("md5$1$abc$def"), parts.mid(0, 3).join(QLatin1Char('$'))})
        EXPECT_FALSE(service_passwords::matches(kAccepted, stored)) << stored.toStdString();
}

TEST(ServicePasswords, SetFromStandardInputWritesOnlyTheHash)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("installation.conf")), QSettings::IniFormat);
    QString report;
    QTextStream output(&report);

    QString empty;
    QTextStream emptyInput(&empty);
    // Empty input reports 1 and stores nothing.
    EXPECT_EQ(service_passwords::setFromInput(emptyInput, output, settings), 1);
    EXPECT_TRUE(service_passwords::storedHashes(settings).isEmpty());

    QString line = kAccepted + QStringLiteral("\n");
    QTextStream input(&line);
    // A line ending in a newline is stored without the newline, as the next two checks show.
    EXPECT_EQ(service_passwords::setFromInput(input, output, settings), 0);
    EXPECT_TRUE(service_passwords::isAccepted(kAccepted, settings));
    EXPECT_FALSE(service_passwords::isAccepted(kAccepted + QLatin1Char('\n'), settings));
    QFile file(settings.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(kAccepted.toUtf8())) << "no clear password on disk";
    EXPECT_FALSE(report.contains(kAccepted)) << "nor in the report";
}
