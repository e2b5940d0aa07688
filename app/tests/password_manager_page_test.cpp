/*
 * Drives the password manager page end to end against an in-memory secure storage. Each test's
 * fixture points QSettings at a temporary directory, creates the app config for the internal
 * edition in English, installs a fresh MemorySecureStorage into the BluetoothPasswordManager
 * singleton and builds an AppScope; open then creates the page from that scope and waits until it
 * has loaded. Tests seed passwords through the manager, act through the page's buttons, keys and
 * dialogs, and check the visible notice, the stacked state, the view model's MAC list and the raw
 * storage entries. File choosers are replaced so export and import use a fixed path without a
 * dialog.
 */
#include "dialog_driver.h"

#include "pages/password_manager/password_manager_dialogs.h"
#include "pages/password_manager/password_manager_page.h"
#include "pages/password_manager/password_manager_vm.h"
#include "service/bluetooth_auth/secret_field.h"
#include "shared/app_config.h"
#include "shared/app_scope.h"

#include "bluetooth_passwords/bluetooth_password_manager.h"
#include "bluetooth_passwords/memory_secure_storage.h"
#include "qr_i18n/app_localizations.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/helpers/notice.h"

#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The key prefix of stored passwords: tests remove entries or make writes fail through prefix plus
// MAC, and delete-all must keep keys without it.
const QString kPrefix = QStringLiteral("bt_pwd_encrypted_");

// Lets a file chooser answer at once with a fixed path; an empty path is taken as a cancelled
// chooser by the last import case.
QCoro::Task<QString> givenPath(QString path)
{
    co_return path;
}

class ManagerPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // QSettings writes go under the temporary directory, so tests share no settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        AppConfig::create(QStringLiteral("Kelvio"), QStringLiteral("1.0.0"), Edition::internal);
        AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
        storage = std::make_shared<MemorySecureStorage>();
        // The manager is a singleton that outlives each test, so it gets a new empty storage each
        // time.
        BluetoothPasswordManager::instance().setStorage(storage);
        scope = std::make_unique<AppScope>(LogTarget{});
    }
    void TearDown() override
    {
        // Rejects any dialog a test left open, so none outlives the page and scope that are reset
        // next.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                d->reject();
        // The page is reset before the scope because it was built from *scope.
        page.reset();
        scope.reset();
    }
    void save(const char *mac, const char *password)
    {
        ASSERT_TRUE(runTask(BluetoothPasswordManager::instance().savePassword(QString::fromLatin1(mac),
                                                                              QString::fromUtf8(password))));
    }
    void open()
    {
        page = std::make_unique<PasswordManagerPage>(*scope);
        page->resize(900, 640);
        page->show();
        // Tests start from the loaded state, not from the loading state at index 0.
        waitUntil([&] { return !page->viewModel()->isLoading(); });
    }
    // Which of loading (0), empty (1), list (2) the page shows.
    int shownState() const { return page->findChild<QStackedWidget *>()->currentIndex(); }
    NoticeWidget *notice() const
    {
        // Returns the first visible notice in the page's window, or null when none is shown.
        for (NoticeWidget *n : page->window()->findChildren<NoticeWidget *>())
            if (n->isVisible())
                return n;
        return nullptr;
    }
    QString noticeText() const
    {
        // Waits for a notice first; if none appears, an empty text lets the comparison fail
        // instead of dereferencing null.
        waitUntil([&] { return notice() != nullptr; });
        return notice() ? notice()->text() : QString();
    }
    void clearNotices()
    {
        // Deleting old notices lets the next noticeText see only the notice of the following
        // action.
        for (NoticeWidget *n : page->window()->findChildren<NoticeWidget *>())
            delete n;
    }
    std::optional<QString> stored(const char *mac)
    {
        // Reads through the manager, so an absent entry gives std::nullopt.
        return runTask(BluetoothPasswordManager::instance().getPassword(QString::fromLatin1(mac)));
    }
    void useFiles(const QString &path)
    {
        // The save chooser takes two strings and the open chooser one; both answer with the same
        // path.
        page->setFileChoosers([path](QWidget *, QString, QString) { return givenPath(path); },
                              [path](QWidget *, QString) { return givenPath(path); });
    }
    // keyClicks appends to the current text as typing would, so "-enough" after "short" makes
    // "short-enough".
    static void type(SecretField *field, const QString &text) { QTest::keyClicks(field->lineEdit(), text); }

    QTemporaryDir m_dir;
    std::shared_ptr<MemorySecureStorage> storage;
    std::unique_ptr<AppScope> scope;
    std::unique_ptr<PasswordManagerPage> page;
};

TEST_F(ManagerPage, EmptyStoreShowsTheBoxAndF5Reloads)
{
    open();
    EXPECT_EQ(shownState(), 1);
    EXPECT_TRUE(dialogText(page.get()).contains(QStringLiteral("No stored Bluetooth passwords found.")));
    // Saved upper case, "AA:BB:CC:00:00:02" comes back lower case and sorted after :01, though it
    // was saved first.
    save("AA:BB:CC:00:00:02", "pw-2");
    save("aa:bb:cc:00:00:01", "pw-1");
    QTest::keyClick(page.get(), Qt::Key_F5);
    waitUntil([&] { return shownState() == 2; });
    EXPECT_EQ(page->viewModel()->macs(),
              (QStringList{QStringLiteral("aa:bb:cc:00:00:01"), QStringLiteral("aa:bb:cc:00:00:02")}));
    EXPECT_EQ(page->listView()->model()->rowCount(), 2);
}

TEST_F(ManagerPage, ShowStartsMaskedAndAVanishedEntryLeavesTheList)
{
    save("aa:01", "Kx7-ä-secret");
    save("aa:02", "pw");
    open();
    runDetached(page->showPassword(QStringLiteral("aa:01")));
    auto *dialog = awaitDialog<ShowPasswordDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Stored Password"));
    // Masked text has one bullet per character: "Kx7-ä-secret" has 12 characters, ä counting as
    // one.
    EXPECT_EQ(dialog->passwordLabel()->text(), QString(12, QChar(0x2022)));
    EXPECT_EQ(dialog->toggleButton()->text(), QStringLiteral("Show password"));
    dialog->toggleButton()->click();
    EXPECT_EQ(dialog->passwordLabel()->text(), QStringLiteral("Kx7-ä-secret"));
    EXPECT_EQ(dialog->toggleButton()->text(), QStringLiteral("Hide password"));
    button(dialog, QStringLiteral("Close"))->click();

    // Removing the entry behind the manager's back makes show report a notice, open no dialog and
    // drop the row.
    storage->entries.remove(kPrefix + QStringLiteral("aa:02"));
    runDetached(page->showPassword(QStringLiteral("aa:02")));
    EXPECT_EQ(noticeText(), QStringLiteral("No password stored for this device."));
    waitUntil([&] { return page->viewModel()->macs().size() == 1; });
    EXPECT_EQ(page->viewModel()->macs(), QStringList{QStringLiteral("aa:01")});
    EXPECT_EQ(openDialog<ShowPasswordDialog>(), nullptr);
}

TEST_F(ManagerPage, ChangeTakesWhatThePromptTakesAndReportsTheOutcome)
{
    save("aa:01", "12345678");
    open();
    runDetached(page->changePassword(QStringLiteral("aa:01")));
    auto *dialog = awaitDialog<EditPasswordDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("12345678"));
    EXPECT_EQ(dialog->field()->lineEdit()->echoMode(), QLineEdit::Password);
    // Whitespace only counts as empty, so saving is refused with the required error.
    dialog->field()->setText(QStringLiteral("   "));
    dialog->saveButton()->click();
    EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Password is required"));
    // Typing appends to "   ", giving "    Kx7-new pw "; typing clears the error, and the stored
    // value is the trimmed "Kx7-new pw".
    type(dialog->field(), QStringLiteral(" Kx7-new pw "));
    EXPECT_TRUE(dialog->field()->errorText().isEmpty());
    dialog->saveButton()->click();
    EXPECT_EQ(noticeText(), QStringLiteral("Stored password updated."));
    EXPECT_EQ(notice()->kind(), NoticeWidget::Kind::success);
    EXPECT_EQ(stored("aa:01"), QStringLiteral("Kx7-new pw"));

    clearNotices();
    // Writes to this key now fail, so saving the prefilled password reports a failure notice.
    storage->failingWrites.insert(kPrefix + QStringLiteral("aa:01"));
    runDetached(page->changePassword(QStringLiteral("aa:01")));
    dialog = awaitDialog<EditPasswordDialog>();
    ASSERT_TRUE(dialog);
    dialog->saveButton()->click();
    EXPECT_EQ(noticeText(), QStringLiteral("Stored password could not be updated."));
    EXPECT_EQ(notice()->kind(), NoticeWidget::Kind::failure);
}

TEST_F(ManagerPage, RemoveAndDeleteAllAskFirst)
{
    save("aa:01", "pw-1");
    save("aa:02", "pw-2");
    save("aa:03", "pw-3");
    // An entry without the prefix must survive delete-all, as the last check shows.
    storage->entries.insert(QStringLiteral("foreign"), QStringLiteral("keep"));
    open();

    runDetached(page->removePassword(QStringLiteral("aa:01")));
    auto *ask = awaitDialog<AlertConfirmDialog>(QStringLiteral("Remove Stored Password"));
    ASSERT_TRUE(ask);
    EXPECT_TRUE(dialogText(ask).contains(QStringLiteral("Remove the stored password for aa:01?")));
    // Cancelling closes the prompt and leaves the password stored.
    ask->cancelButton()->click();
    waitUntil([&] { return openDialog() == nullptr; });
    EXPECT_EQ(stored("aa:01"), QStringLiteral("pw-1"));

    runDetached(page->removePassword(QStringLiteral("aa:01")));
    awaitDialog<AlertConfirmDialog>()->confirmButton()->click();
    EXPECT_EQ(noticeText(), QStringLiteral("Stored password removed."));
    waitUntil([&] { return page->viewModel()->macs().size() == 2; });

    clearNotices();
    EXPECT_TRUE(page->deleteAllButton()->isVisible());
    page->deleteAllButton()->click();
    ask = awaitDialog<AlertConfirmDialog>(QStringLiteral("Delete all passwords"));
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->confirmButton()->text(), QStringLiteral("Delete all"));
    ask->confirmButton()->click();
    EXPECT_EQ(noticeText(), QStringLiteral("All stored passwords were deleted."));
    waitUntil([&] { return shownState() == 1; });
    EXPECT_EQ(storage->entries.keys(), QList<QString>{QStringLiteral("foreign")});
}

TEST_F(ManagerPage, KeyboardReachesEveryRowAction)
{
    save("aa:01", "pw-1");
    save("aa:02", "pw-2");
    open();
    page->listView()->setFocus();
    // From row 0 the Down key selects row 1, so every following key acts on aa:02.
    QTest::keyClick(page->listView(), Qt::Key_Down);
    EXPECT_EQ(page->listView()->currentIndex().row(), 1);
    QTest::keyClick(page->listView(), Qt::Key_Return);
    auto *show = awaitDialog<ShowPasswordDialog>();
    ASSERT_TRUE(show);
    EXPECT_TRUE(dialogText(show).contains(QStringLiteral("MAC: aa:02")));
    show->reject();
    QTest::keyClick(page->listView(), Qt::Key_F2);
    auto *edit = awaitDialog<EditPasswordDialog>();
    ASSERT_TRUE(edit);
    edit->reject();
    QTest::keyClick(page->listView(), Qt::Key_Delete);
    auto *remove = awaitDialog<AlertConfirmDialog>(QStringLiteral("Remove Stored Password"));
    ASSERT_TRUE(remove);
    EXPECT_TRUE(dialogText(remove).contains(QStringLiteral("aa:02")));
    remove->reject();
    // Each toolbar button needs an accessible name for keyboard and screen reader users.
    for (QToolButton *b : {page->backButton(), page->deleteAllButton(), page->exportButton(), page->importButton()})
        EXPECT_FALSE(b->accessibleName().isEmpty());
}

TEST_F(ManagerPage, CustomerEditionHasNoDeleteAll)
{
    // Re-creating the config for the customer edition before open replaces the internal edition
    // set in SetUp.
    AppConfig::create(QStringLiteral("Kelvio"), QStringLiteral("1.0.0"), Edition::customer);
    open();
    EXPECT_FALSE(page->deleteAllButton()->isVisible());
    EXPECT_TRUE(page->exportButton()->isVisible());
    EXPECT_TRUE(page->importButton()->isVisible());
}

TEST_F(ManagerPage, ExportAndImportThroughFilesWithThePassphrase)
{
    save("aa:01", "pw-1");
    save("aa:02", "pw-2");
    open();
    // The proposed name carries the date, here bluetooth_passwords_2026-03-02.json.
    const QString path = m_dir.filePath(PasswordManagerVm::proposedFileName(QDate(2026, 3, 2)));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/bluetooth_passwords_2026-03-02.json")));
    useFiles(path);

    page->exportButton()->click();
    auto *ask = awaitDialog<PassphraseDialog>();
    ASSERT_TRUE(ask);
    // Traced: "short" has 5 characters, below the minimum of 8; then the field becomes
    // "short-enough" while the repeat is still "short", a mismatch; finally both match.
    type(ask->field(), QStringLiteral("short"));
    type(ask->repeatField(), QStringLiteral("short"));
    ask->confirmButton()->click();
    EXPECT_EQ(ask->field()->errorText(), QStringLiteral("The passphrase must have at least 8 characters."));
    type(ask->field(), QStringLiteral("-enough"));
    ask->confirmButton()->click();
    EXPECT_EQ(ask->field()->errorText(), QStringLiteral("The passphrases do not match."));
    type(ask->repeatField(), QStringLiteral("-enough"));
    ask->confirmButton()->click();
    EXPECT_EQ(noticeText(), QStringLiteral("Password backup saved: ") + path);
    struct stat info {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0);
    // The backup must be readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The store is emptied so the import's count and its failure are both visible.
    runTask(BluetoothPasswordManager::instance().clearAllPasswords());
    clearNotices();
    page->importButton()->click();
    ask = awaitDialog<PassphraseDialog>();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->repeatField(), nullptr);
    // "short-enougH" differs in its last letter, so import fails and nothing is stored.
    type(ask->field(), QStringLiteral("short-enougH"));
    ask->confirmButton()->click();
    EXPECT_EQ(noticeText(), QStringLiteral("Password import failed: The backup passphrase is wrong or the backup "
                                           "file is damaged."));
    EXPECT_TRUE(storage->entries.isEmpty());

    clearNotices();
    page->importButton()->click();
    ask = awaitDialog<PassphraseDialog>();
    type(ask->field(), QStringLiteral("short-enough"));
    // Return in the field confirms like the button.
    QTest::keyClick(ask->field()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(noticeText(), QStringLiteral("Imported 2 passwords."));
    waitUntil([&] { return page->viewModel()->macs().size() == 2; });

    // A plain version 1 backup needs no passphrase; a member with an empty MAC is skipped.
    QFile plain(path);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The " " member has a blank MAC and is skipped, leaving 2 passwords imported without a
    // passphrase prompt.
    plain.write(R"({"version":1,"passwords":{"BB:01":"pw-b1"," ":"x","bb:02":"pw-b2"}})");
    plain.close();
    clearNotices();
    page->importButton()->click();
    EXPECT_EQ(noticeText(), QStringLiteral("Imported 2 passwords."));
    EXPECT_EQ(openDialog<PassphraseDialog>(), nullptr);

    // A cancelled chooser ends silently; an unreadable file is reported.
    clearNotices();
    // An empty path ends the import without a notice; runTask waits for it to finish before the
    // check.
    useFiles(QString());
    runTask(page->importPasswords());
    EXPECT_EQ(notice(), nullptr);
    useFiles(m_dir.filePath(QStringLiteral("missing.json")));
    page->importButton()->click();
    EXPECT_TRUE(noticeText().startsWith(QStringLiteral("Password import failed: ")));
}

TEST_F(ManagerPage, GermanTexts)
{
    // After switching back to English, the open page's accessible names follow the change.
    AppLocalizations::instance().setLanguageCode(QStringLiteral("de"));
    open();
    EXPECT_TRUE(dialogText(page.get()).contains(QStringLiteral("Passwortmanager")));
    EXPECT_TRUE(dialogText(page.get()).contains(QStringLiteral("Keine gespeicherten Bluetooth-Passwörter gefunden.")));
    EXPECT_EQ(page->exportButton()->accessibleName(), QStringLiteral("Passwörter exportieren"));
    AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
    EXPECT_EQ(page->exportButton()->accessibleName(), QStringLiteral("Export passwords"));
}

} // namespace
