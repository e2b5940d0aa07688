/*
 * Exercises the Bluetooth authentication dialogs and the callbacks that connect them to a gateway
 * connect, driving real widgets through Qt test events. AuthDialogs checks each dialog on its own
 * against an in-memory password store and temporary preferences. AuthConnect runs full connects
 * against the simulated gateway with the real callbacks installed, answering each dialog in the
 * order the connect raises it: warning, password prompt, UserPin dialog, then the save question.
 * The final test reads back the log text written by all the tests before it and checks that no
 * password or PIN used here appears in it.
 */
#include "dialog_driver.h"
#include "gateway_fixture.h"

#include "models/set/settings_model.h"
#include "service/bluetooth_auth/bluetooth_auth_callbacks.h"
#include "service/bluetooth_auth/gateway_password_prompt.h"
#include "service/bluetooth_auth/secret_field.h"
#include "service/bluetooth_auth/user_pin_dialogs.h"

#include "bluetooth_passwords/bluetooth_password_manager.h"
#include "bluetooth_passwords/memory_secure_storage.h"
#include "global_logger/global_logger.h"
#include "global_logger/log_queue.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/text_common.h"

#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Typed into the prompt test and also searched for in the log files by the last test, so it must
// stay distinct from the gateway passwords.
const QString kTyped = QStringLiteral("Kx7-typed-1");
// Ten digits, the top of the accepted 8 to 10 range; the PIN gateway test ends up storing this
// value as the saved secret for that MAC.
const QString kUserPin = QStringLiteral("9753186420");

// The application-wide store on an in-memory storage, the preferences in a temporary folder.
class AuthDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Points the user-scope native settings at this test's temporary folder, so SettingsModel
        // flags such as the UserPin ask permission start fresh and never touch real preferences.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        // A new in-memory store replaces the singleton's storage for every test, so passwords
        // saved by one test cannot prefill dialogs in another.
        storage = std::make_shared<MemorySecureStorage>();
        BluetoothPasswordManager::instance().setStorage(storage);
        page = std::make_unique<QWidget>();
        page->resize(800, 600);
        // The page has to be shown: the callbacks refuse to open dialogs when the page's window is
        // hidden, as the setup-question test proves.
        page->show();
    }
    void TearDown() override
    {
        // Rejecting every visible dialog ends any task still waiting on one, so a test that fails
        // midway does not leave a modal dialog open for the next test.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                d->reject();
        page.reset();
    }
    std::optional<QString> stored(const QString &mac)
    {
        return runTask(BluetoothPasswordManager::instance().getPassword(mac));
    }
    // keyClicks sends real key events through the line edit, so input filters and edit handlers
    // run as they would for a user; setText does not run them.
    static void type(SecretField *field, const QString &text) { QTest::keyClicks(field->lineEdit(), text); }

    QTemporaryDir m_dir;
    std::shared_ptr<MemorySecureStorage> storage;
    std::unique_ptr<QWidget> page;
};

TEST_F(AuthDialogs, PromptKeepsBlanksOutTrimsTheEntryAndPrefillsFromTheStore)
{
    // No MAC is given, so nothing is looked up and the field starts empty; the result nests
    // optionals, with the outer one filled once the task finishes.
    auto blank = start(GatewayPasswordPrompt::requestPassword(page.get(), std::nullopt, QStringLiteral("Enter")));
    auto *dialog = awaitDialog<GatewayPasswordDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Password required"));
    EXPECT_TRUE(dialog->field()->text().isEmpty());
    // Three spaces count as blank: the connect click is refused, the dialog stays open and the
    // field shows an error.
    type(dialog->field(), QStringLiteral("   "));
    dialog->connectButton()->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Password"));
    type(dialog->field(), QStringLiteral("x"));
    // Any edit clears the error.
    EXPECT_TRUE(dialog->field()->errorText().isEmpty());
    // Surrounding spaces are dropped from the answer: the result equals kTyped without them.
    dialog->field()->setText(QStringLiteral("  ") + kTyped + QStringLiteral(" "));
    QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Return);
    waitUntil([&] { return blank->done; });
    EXPECT_EQ(blank->value, std::optional<std::optional<QString>>(kTyped));

    // A stored password prefills hidden; the eye shows it and hides it again.
    ASSERT_TRUE(runTask(BluetoothPasswordManager::instance().savePassword(QStringLiteral("AA:01"), kTyped)));
    // The password was saved under "AA:01" and is found with "aa:01", so the lookup ignores letter
    // case.
    auto prefilled = start(GatewayPasswordPrompt::requestPassword(page.get(), QStringLiteral("aa:01"), QStringLiteral("t")));
    dialog = awaitDialog<GatewayPasswordDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->field()->text(), kTyped);
    EXPECT_EQ(dialog->field()->lineEdit()->echoMode(), QLineEdit::Password);
    // Hidden echo shows one mask character per character of the stored password.
    EXPECT_EQ(dialog->field()->lineEdit()->displayText(), QString(kTyped.size(), QChar(0x2022)));
    EXPECT_EQ(dialog->field()->revealButton()->accessibleName(), QStringLiteral("Show password"));
    dialog->field()->revealButton()->click();
    EXPECT_EQ(dialog->field()->lineEdit()->displayText(), kTyped);
    EXPECT_EQ(dialog->field()->revealButton()->accessibleName(), QStringLiteral("Hide password"));
    dialog->field()->revealButton()->click();
    EXPECT_EQ(dialog->field()->lineEdit()->echoMode(), QLineEdit::Password);

    // Closed from outside: no answer.
    GatewayPasswordPrompt::closeActivePasswordDialog();
    waitUntil([&] { return prefilled->done; });
    EXPECT_EQ(prefilled->value, std::optional<std::optional<QString>>(std::optional<QString>()));
    // A second close with no dialog open is a no-op and leaves no active dialog.
    GatewayPasswordPrompt::closeActivePasswordDialog(); // none open: nothing happens
    EXPECT_EQ(GatewayPasswordPrompt::activeDialog(), nullptr);
}

TEST_F(AuthDialogs, UserPinChecksInTheirOrder)
{
    struct Case {
        const char *pin;
        const char *confirmation;
        const char *error;
    };
    // Each case fails on the first check it breaks, in this order: blank entry (after trimming),
    // length outside 8 to 10, a non-ASCII-digit character, then a mismatch. "1234a678" has the
    // right length, so it reaches the digit check; full-width digits also have length 8 yet are
    // not accepted as digits. " 12345678 " matches "12345678" once trimmed, so it passes with an
    // empty error.
    const Case cases[] = {
        {"", "12345678", "UserPin is required"},
        {"12345678", "  ", "UserPin is required"},
        {"1234567", "1234567", "UserPin must be 8 to 10 digits long"},
        {"12345678901", "12345678901", "UserPin must be 8 to 10 digits long"},
        {"1234a678", "1234a678", "UserPin must contain only numbers"},
        {"１２３４５６７８", "１２３４５６７８", "UserPin must contain only numbers"}, // full-width digits
        {"1234567890", "1234567891", "UserPin values do not match"},
        {" 12345678 ", "12345678", ""},
        {"1234567890", "1234567890", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(checkUserPin(QString::fromUtf8(c.pin), QString::fromUtf8(c.confirmation)), QString::fromUtf8(c.error))
            << c.pin << " / " << c.confirmation;
}

TEST_F(AuthDialogs, UserPinDialogRefusesLettersShowsTheErrorAndClearsItOnEdit)
{
    auto pin = start(UserPinDialogs::requestUserPin(page.get(), QStringLiteral("C0:FF:EE:00:00:03")));
    auto *dialog = awaitDialog<UserPinDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Set UserPin"));
    EXPECT_TRUE(dialogText(dialog).contains(QStringLiteral("Enter a new UserPin for device with MAC C0:FF:EE:00:00:03")));
    // The field's input filter drops the letters, leaving seven digits, one short of the minimum.
    type(dialog->newPinField(), QStringLiteral("12ab34567"));
    EXPECT_EQ(dialog->newPinField()->text(), QStringLiteral("1234567")) << "letters are refused";
    // Return in the first field does not close the dialog; the test still fills the confirmation
    // and clicks Set.
    QTest::keyClick(dialog->newPinField()->lineEdit(), Qt::Key_Return);
    type(dialog->confirmField(), QStringLiteral("1234567"));
    dialog->setButton()->click();
    // The length error appears on the first field even though the confirmation matches it.
    EXPECT_EQ(dialog->newPinField()->errorText(), QStringLiteral("UserPin must be 8 to 10 digits long"));
    // Editing either field clears the error; the confirmation is now "12345678" while the first
    // field is still seven digits.
    type(dialog->confirmField(), QStringLiteral("8"));
    EXPECT_TRUE(dialog->newPinField()->errorText().isEmpty());
    type(dialog->newPinField(), QStringLiteral("8"));
    // With both fields at "12345678", Return in the confirmation submits the PIN.
    QTest::keyClick(dialog->confirmField()->lineEdit(), Qt::Key_Return);
    waitUntil([&] { return pin->done; });
    EXPECT_EQ(pin->value, std::optional<std::optional<QString>>(QStringLiteral("12345678")));

    auto cancelled = start(UserPinDialogs::requestUserPin(page.get(), QStringLiteral("m")));
    dialog = awaitDialog<UserPinDialog>();
    ASSERT_TRUE(dialog);
    dialog->cancelButton()->click();
    waitUntil([&] { return cancelled->done; });
    // Cancel resolves with an empty inner optional rather than an empty string.
    EXPECT_EQ(cancelled->value, std::optional<std::optional<QString>>(std::optional<QString>()));
}

TEST_F(AuthDialogs, SetupQuestionIsAskedOnceAndNeverWithoutAShownPage)
{
    SettingsModel settings;
    // A blank location later shows as "unknown location" in the question.
    settings.setBluetoothLocation(QStringLiteral("  "));
    const auto confirm = BluetoothAuthCallbacks::userPinSetupConfirmProvider(page.get(), settings);
    // A blank MAC answers false at once without opening any dialog.
    EXPECT_FALSE(runTask(confirm(QStringLiteral("  "))));

    auto answer = start(confirm(QStringLiteral(" C0:FF:EE:00:00:03 ")));
    auto *dialog = awaitDialog(QStringLiteral("UserPin"));
    ASSERT_TRUE(dialog);
    // The MAC appears trimmed in the text even though it was passed with surrounding spaces.
    EXPECT_TRUE(dialogText(dialog).contains(
        QStringLiteral("UserPin is not set yet.\nSet UserPin now?\n\nDevice: unknown location\nMAC: C0:FF:EE:00:00:03")));
    button(dialog, QStringLiteral("Cancel"))->click();
    waitUntil([&] { return answer->done; });
    EXPECT_EQ(answer->value, false);
    // Cancelling the question turns off the setting, so this SettingsModel never asks again.
    EXPECT_FALSE(settings.isAskForUserPinAllowed());
    // Created right before the call, so the logged message it checks comes from the refused second
    // ask.
    TeeLog log; // records and still writes the log files
    EXPECT_FALSE(runTask(confirm(QStringLiteral("C0:FF:EE:00:00:03"))));
    EXPECT_TRUE(log.contains(QStringLiteral("Bluetooth: UserPin setup prompt disabled by settings")));
    // The refused ask opened no dialog.
    EXPECT_EQ(openDialog(), nullptr);

    // A page covered by another one in a shown window still asks (a connect from the app bar).
    {
        QWidget window;
        auto *covered = new QWidget(&window);
        window.show();
        // The window is shown while the page itself is hidden; the check goes by the page's
        // window, not the page.
        covered->hide();
        SettingsModel asked;
        const auto ask = BluetoothAuthCallbacks::userPinSetupConfirmProvider(covered, asked);
        auto shown = start(ask(QStringLiteral("C0:FF:EE:00:00:04")));
        auto *question = awaitDialog(QStringLiteral("UserPin"));
        ASSERT_TRUE(question);
        button(question, QStringLiteral("Cancel"))->click();
        waitUntil([&] { return shown->done; });
    }

    // A page whose window is not shown shows nothing.
    SettingsModel fresh;
    page->hide();
    // A new SettingsModel still allows the question, so the false answer comes only from the
    // hidden window.
    const auto hidden = BluetoothAuthCallbacks::userPinSetupConfirmProvider(page.get(), fresh);
    EXPECT_FALSE(runTask(hidden(QStringLiteral("aa"))));
    // The PIN and password providers also give up on a hidden page, answering with no value
    // instead of waiting on a dialog.
    EXPECT_EQ(runTask(BluetoothAuthCallbacks::userPinProvider(page.get())(QStringLiteral("aa"))), std::nullopt);
    EXPECT_EQ(runTask(BluetoothAuthCallbacks::passwordProvider(page.get(), fresh)(QStringLiteral("aa"), std::nullopt)),
              std::nullopt);
}

// A Bluetooth connect against the simulated gateway with the real callbacks.
class AuthConnect : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        storage = std::make_shared<MemorySecureStorage>();
        BluetoothPasswordManager::instance().setStorage(storage);
        settings = std::make_unique<SettingsModel>();
        // Spaces around the location are trimmed in the prompt text, which shows "Hall 1".
        settings->setBluetoothLocation(QStringLiteral(" Hall 1 "));
        page = std::make_unique<QWidget>();
        page->show();
    }
    void TearDown() override
    {
        page.reset();
        GatewayTest::TearDown();
    }
    std::shared_ptr<CommonBluetooth> gatewayInterface(const char *mac)
    {
        auto bt = makeInterface(QString::fromLatin1(mac), QString::fromLatin1(kRegisterMapPath));
        // The real callbacks are installed on the interface before init runs and before any
        // connect can reach them.
        BluetoothAuthCallbacks::install(*bt, page.get(), *settings);
        runTask(bt->init());
        return bt;
    }
    std::optional<QString> stored(const char *mac)
    {
        return runTask(BluetoothPasswordManager::instance().getPassword(QString::fromLatin1(mac)));
    }
    void savePassword(const char *mac, const char *password)
    {
        ASSERT_TRUE(runTask(BluetoothPasswordManager::instance().savePassword(QString::fromLatin1(mac),
                                                                              QString::fromLatin1(password))));
    }
    // Answers the prompt with the password and returns the prompt's text.
    QString answerPrompt(const QString &password, bool expectPrefillEmpty = true)
    {
        auto *prompt = awaitDialog<GatewayPasswordDialog>();
        if (!prompt)
            return QString();
        EXPECT_EQ(prompt->field()->text().isEmpty(), expectPrefillEmpty);
        const QString text = dialogText(prompt);
        prompt->field()->setText(password);
        prompt->connectButton()->click();
        return text;
    }
    void answerSave(bool yes)
    {
        auto *save = awaitDialog<AlertConfirmDialog>(QStringLiteral("Save Password"));
        ASSERT_TRUE(save);
        (yes ? save->confirmButton() : save->cancelButton())->click();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<MemorySecureStorage> storage;
    std::unique_ptr<SettingsModel> settings;
    std::unique_ptr<QWidget> page;
};

TEST_F(AuthConnect, StoredPasswordConnectsWithoutAnyDialog)
{
    savePassword(kGatewayMac, kStoredPassword);
    auto bt = gatewayInterface(kGatewayMac);
    auto connected = start(bt->connect(false));
    // Any dialog showing here would keep the connect waiting: the hang guard would fail it.
    waitUntil([&] { return connected->done || openDialog() != nullptr; });
    EXPECT_EQ(openDialog(), nullptr);
    waitUntil([&] { return connected->done; });
    EXPECT_EQ(connected->value, true);
    runTask(bt->disconnect());
}

TEST_F(AuthConnect, WrongStoredPasswordWarnsThenPromptsEmptyAndOffersToSave)
{
    // The wrong password is stored first, so the connect tries it and fails before any prompt.
    savePassword(kGatewayMac, kWrongPassword);
    auto bt = gatewayInterface(kGatewayMac);
    auto connected = start(bt->connect(false));

    auto *warning = awaitDialog<AlertInfoDialog>(QStringLiteral("Warning"));
    ASSERT_TRUE(warning);
    EXPECT_TRUE(dialogText(warning).contains(QStringLiteral("Invalid password - please try again")));
    warning->okButton()->click();
    // The leading space is trimmed before use; both the connect and the stored value use the bare
    // password.
    const QString prompt = answerPrompt(QStringLiteral(" ") + QString::fromLatin1(kStoredPassword));
    EXPECT_TRUE(prompt.contains(QStringLiteral("Enter password for device\nHall 1\nwith MAC C0:FF:EE:00:00:01")))
        << prompt.toStdString();
    answerSave(true);
    waitUntil([&] { return connected->done; });
    EXPECT_EQ(connected->value, true);
    // Saving after the retry replaces the wrong stored password with the one that worked.
    EXPECT_EQ(stored(kGatewayMac), QString::fromLatin1(kStoredPassword));
    runTask(bt->disconnect());
}

TEST_F(AuthConnect, WithoutAStoredPasswordThePromptOpensAtOnceAndNoDeclinesTheSave)
{
    settings->setBluetoothLocation(QString());
    auto bt = gatewayInterface(kGatewayMac);
    auto connected = start(bt->connect(false));
    const QString prompt = answerPrompt(QString::fromLatin1(kStoredPassword));
    EXPECT_TRUE(prompt.contains(QStringLiteral("\nunknown location\n")));
    TeeLog log; // records and still writes the log files
    answerSave(false);
    waitUntil([&] { return connected->done; });
    EXPECT_EQ(connected->value, true);
    // The log names the MAC of the declined save but never the password.
    EXPECT_TRUE(log.contains(
        QStringLiteral("Bluetooth: User declined password save after successful auth for MAC C0:FF:EE:00:00:01")));
    EXPECT_EQ(stored(kGatewayMac), std::nullopt);
    runTask(bt->disconnect());

    // Without a reachable secure store the user learns that nothing was kept.
    storage->unavailable = true;
    auto again = gatewayInterface(kGatewayMac);
    auto second = start(again->connect(false));
    answerPrompt(QString::fromLatin1(kStoredPassword));
    answerSave(true);
    auto *notSaved = awaitDialog<AlertInfoDialog>(QStringLiteral("Password not saved"));
    ASSERT_TRUE(notSaved);
    notSaved->okButton()->click();
    waitUntil([&] { return second->done; });
    EXPECT_EQ(second->value, true);
    EXPECT_TRUE(storage->entries.isEmpty());
    runTask(again->disconnect());
}

TEST_F(AuthConnect, GatewayWithoutUserPinAsksForOneSetsItAndOffersItForSaving)
{
    auto bt = gatewayInterface(kPinGatewayMac);
    auto connected = start(bt->connect(false));
    // The PIN gateway accepts the password and then asks for a UserPin, because none is set on the
    // device.
    answerPrompt(QString::fromLatin1(kPinPassword));

    auto *pin = awaitDialog<UserPinDialog>();
    ASSERT_TRUE(pin);
    pin->newPinField()->setText(QStringLiteral("1234567"));
    pin->confirmField()->setText(QStringLiteral("1234567"));
    pin->setButton()->click();
    // Both fields show seven digits, so the length check fails before any match check.
    EXPECT_EQ(pin->newPinField()->errorText(), QStringLiteral("UserPin must be 8 to 10 digits long"));
    pin->newPinField()->setText(kUserPin);
    pin->confirmField()->setText(QStringLiteral("9753186421"));
    pin->setButton()->click();
    // Ten digits each, but the last digit differs, so only the match check fails.
    EXPECT_EQ(pin->newPinField()->errorText(), QStringLiteral("UserPin values do not match"));
    pin->confirmField()->setText(kUserPin);
    pin->setButton()->click();

    answerSave(true);
    waitUntil([&] { return connected->done; });
    EXPECT_EQ(connected->value, true);
    // The secret kept for this MAC is the new UserPin, not the password typed into the prompt.
    EXPECT_EQ(stored(kPinGatewayMac), kUserPin);
    runTask(bt->disconnect());
}

TEST_F(AuthConnect, GatewayFallingBackToIdleClosesTheOpenPrompt)
{
    auto bt = gatewayInterface(kGatewayMac);
    auto connected = start(bt->connect(false));
    ASSERT_TRUE(awaitDialog<GatewayPasswordDialog>());
    TeeLog log; // records and still writes the log files
    // Dropping the client connection returns the gateway to idle while the prompt is still open.
    runTask(client().disconnect());
    // Waits for both the failed connect and the closed prompt, since either may finish first.
    waitUntil([&] { return connected->done && openDialog<GatewayPasswordDialog>() == nullptr; });
    EXPECT_EQ(connected->value, false);
    EXPECT_EQ(openDialog<GatewayPasswordDialog>(), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral(
        "Bluetooth: Closing password dialog because connection dropped to idle during authentication.")));
}

// Runs last: the log files of the run hold none of the passwords and PINs used above (the
// console is checked by the test's failure pattern in CTest).
TEST_F(AuthConnect, ZzLogFilesHoldNoPasswordOrPin)
{
    // Reads all log text written by this run; it must be non-empty for the absence checks below to
    // mean anything.
    const QByteArray all = runLogText();
    ASSERT_FALSE(all.isEmpty());
    // The save message names the MAC, showing that the logs record saves without the password
    // itself.
    EXPECT_TRUE(all.contains("Password saved securely for MAC: C0:FF:EE:00:00:01"));
    // Each password and PIN typed or stored by the earlier tests is searched for as UTF-8 bytes.
    for (const QString &secret : {QString::fromLatin1(kStoredPassword), QString::fromLatin1(kPinPassword),
                                  QString::fromLatin1(kWrongPassword), kUserPin, kTyped})
        EXPECT_FALSE(all.contains(secret.toUtf8())) << "a secret in the log files";
}

} // namespace
