/*
 * Tests BluetoothPasswordManager against MemorySecureStorage, a memory double whose fields
 * (entries, failingWrites, failingRemoves, unavailable, answerLate, calls) each test sets to
 * inject failures or late answers and then inspects. Each test points QSettings at a temporary
 * folder, where the manager keeps its index of stored MACs under indexKey, and reads that index
 * directly to see what was persisted. The tests cover how MACs are folded to lower case, empty
 * values, how the index follows saves, removes, clears and entries missing from the store,
 * behaviour while the store is unreachable, protected and plain backups, and writes the store
 * answers late.
 */
#include "bluetooth_passwords/bluetooth_password_manager.h"
#include "bluetooth_passwords/memory_secure_storage.h"
#include "bluetooth_passwords/password_backup.h"

#include "test_support/test_support.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

// Entries of the manager live under this prefix followed by the lower-cased MAC; keys without it
// belong to others and must survive a clear.
const QString kPrefix = QStringLiteral("bt_pwd_encrypted_");

// A fresh store: the memory double behind it and the preferences (the MAC index) in a
// temporary folder.
class PasswordStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Both the native and the INI user-scope paths go into the temporary folder, so no test
        // touches the real user's preferences whichever format is used.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        // Shared ownership lets the test keep its own handle on the double to rig and inspect it
        // while the manager uses it.
        storage = std::make_shared<MemorySecureStorage>();
        manager = std::make_unique<BluetoothPasswordManager>(storage);
    }

    QStringList indexed() const
    {
        // Reads the persisted index directly instead of through the manager, whose listing may
        // prune or extend it.
        return QSettings(QStringLiteral("Halvenit"), QStringLiteral("Kelvio"))
            .value(QLatin1String(BluetoothPasswordManager::indexKey))
            .toStringList();
    }
    bool save(const QString &mac, const QString &password) { return runTask(manager->savePassword(mac, password)); }
    std::optional<QString> get(const QString &mac) { return runTask(manager->getPassword(mac)); }
    QStringList macs() { return runTask(manager->getStoredMacAddresses()); }

    // Import and the text of the error it raised (empty when it succeeded).
    std::pair<int, QString> import(const QByteArray &text, std::optional<QString> passphrase = std::nullopt)
    {
        // An import that raises becomes -1 plus the message, so table-driven cases compare count
        // and error text in one step; a successful import gives an empty error.
        try {
            return {runTask(manager->importPasswordsJson(text, passphrase)), QString()};
        } catch (const Exception &e) {
            return {-1, e.message()};
        }
    }

    QTemporaryDir m_dir;
    std::shared_ptr<MemorySecureStorage> storage;
    std::unique_ptr<BluetoothPasswordManager> manager;
};

TEST_F(PasswordStore, MacIsFoldedToLowerCaseInTheKeyAndTheListing)
{
    ASSERT_TRUE(save(QStringLiteral("AA:BB:CC:DD:EE:0F"), QStringLiteral("12345678")));
    // The entry lands under the prefix plus the lower-cased MAC, checked straight in the double's
    // map.
    EXPECT_EQ(storage->entries.value(kPrefix + QStringLiteral("aa:bb:cc:dd:ee:0f")), QStringLiteral("12345678"));
    EXPECT_EQ(get(QStringLiteral("aa:bb:cc:dd:ee:0f")), QStringLiteral("12345678"));
    // Lookup folds case too, so any mixture of cases finds the same entry.
    EXPECT_EQ(get(QStringLiteral("Aa:Bb:cC:DD:ee:0F")), QStringLiteral("12345678"));
    // Separators are kept as written.
    ASSERT_TRUE(save(QStringLiteral("AABB-CC"), QStringLiteral(" with blanks ")));
    // Leading and trailing blanks of a password survive the round trip; only the MAC is folded.
    EXPECT_EQ(get(QStringLiteral("aabb-cc")), QStringLiteral(" with blanks ")) << "values are stored unchanged";
    EXPECT_EQ(macs(), (QStringList{QStringLiteral("aa:bb:cc:dd:ee:0f"), QStringLiteral("aabb-cc")}));
}

TEST_F(PasswordStore, EmptyValueReadsAsAbsentIsNotListedOrExportedButRemovesAsStored)
{
    // Saving an empty password succeeds, but the entry then reads as absent and is left out of the
    // listing and of getStoredPasswords.
    ASSERT_TRUE(save(QStringLiteral("01:02"), QString()));
    ASSERT_TRUE(save(QStringLiteral("03:04"), QStringLiteral("secret-one")));
    EXPECT_EQ(get(QStringLiteral("01:02")), std::nullopt);
    EXPECT_EQ(macs(), QStringList{QStringLiteral("03:04")});
    const auto all = runTask(manager->getStoredPasswords());
    EXPECT_EQ(all.size(), 1);

    RecordedLog log;
    // The empty entry still exists, so removing it logs a removal; a MAC never saved logs not
    // found, yet both calls return true.
    EXPECT_TRUE(runTask(manager->removePassword(QStringLiteral("01:02"))));
    EXPECT_TRUE(log.contains(QStringLiteral("Password removed for MAC: 01:02")));
    EXPECT_TRUE(runTask(manager->removePassword(QStringLiteral("09:09"))));
    EXPECT_TRUE(log.contains(QStringLiteral("Password not found for MAC: 09:09")));
}

TEST_F(PasswordStore, IndexFollowsEveryPathAndOtherEntriesAreNeverTouched)
{
    // Unrelated entries, one with a similar but different prefix, must still be there after the
    // clears below.
    storage->entries.insert(QStringLiteral("other_app_token"), QStringLiteral("keep"));
    storage->entries.insert(QStringLiteral("bt_pwd_plain_aa"), QStringLiteral("keep too"));

    // A failed write adds nothing.
    storage->failingWrites.insert(kPrefix + QStringLiteral("aa:01"));
    // failingWrites is keyed by the full storage key, so this save fails and the index stays
    // empty.
    EXPECT_FALSE(save(QStringLiteral("AA:01"), QStringLiteral("pw-a")));
    EXPECT_TRUE(indexed().isEmpty());
    storage->failingWrites.clear();

    ASSERT_TRUE(save(QStringLiteral("AA:01"), QStringLiteral("pw-a")));
    // The same MAC in another case replaces the value and stays listed once.
    ASSERT_TRUE(save(QStringLiteral("aa:01"), QStringLiteral("pw-a2"))) << "the same MAC once";
    ASSERT_TRUE(save(QStringLiteral("bb:02"), QStringLiteral("pw-b")));
    ASSERT_TRUE(save(QStringLiteral("cc:03"), QStringLiteral("pw-c")));
    EXPECT_EQ(indexed(), (QStringList{QStringLiteral("aa:01"), QStringLiteral("bb:02"), QStringLiteral("cc:03")}));

    // A failed delete keeps the MAC (the entry may still be there).
    storage->failingRemoves.insert(kPrefix + QStringLiteral("bb:02"));
    // A failed delete returns false and keeps the MAC indexed, since the entry may still exist.
    EXPECT_FALSE(runTask(manager->removePassword(QStringLiteral("bb:02"))));
    EXPECT_TRUE(indexed().contains(QStringLiteral("bb:02")));

    // An entry removed behind the store's back leaves the index at the next listing.
    storage->entries.remove(kPrefix + QStringLiteral("cc:03"));
    // Listing checks each indexed MAC against the store and drops those without an entry, and the
    // next line shows the pruned index is saved.
    EXPECT_EQ(macs(), (QStringList{QStringLiteral("aa:01"), QStringLiteral("bb:02")}));
    EXPECT_EQ(indexed(), (QStringList{QStringLiteral("aa:01"), QStringLiteral("bb:02")}));

    // Clearing goes on past a failing delete, reports false and keeps only that MAC.
    EXPECT_FALSE(runTask(manager->clearAllPasswords()));
    EXPECT_EQ(indexed(), QStringList{QStringLiteral("bb:02")});
    storage->failingRemoves.clear();
    RecordedLog log;
    EXPECT_TRUE(runTask(manager->clearAllPasswords()));
    // The second clear only has bb:02 left, hence the count of 1.
    EXPECT_TRUE(log.contains(QStringLiteral("Cleared 1 stored Bluetooth passwords")));
    EXPECT_TRUE(indexed().isEmpty());
    EXPECT_EQ(storage->entries.keys(), (QList<QString>{QStringLiteral("bt_pwd_plain_aa"), QStringLiteral("other_app_token")}));

    // A password stored before the index existed becomes listed once it is read.
    storage->entries.insert(kPrefix + QStringLiteral("dd:04"), QStringLiteral("pw-d"));
    // An entry with no index line is not listed, but reading it (in any case) adds its MAC to the
    // index.
    EXPECT_TRUE(macs().isEmpty());
    EXPECT_EQ(get(QStringLiteral("DD:04")), QStringLiteral("pw-d"));
    EXPECT_EQ(macs(), QStringList{QStringLiteral("dd:04")});
}

TEST_F(PasswordStore, StorageFailuresGiveEmptyResultsAndLogNoSecret)
{
    ASSERT_TRUE(save(QStringLiteral("aa:01"), QStringLiteral("Kx7-never-logged")));
    RecordedLog log;
    // While unavailable, reads give none or empty, writes and removes return false, and the index
    // is left as it was.
    storage->unavailable = true;
    EXPECT_EQ(get(QStringLiteral("aa:01")), std::nullopt);
    // The flag is set by the failed read and cleared again by the successful read at the end of
    // the test.
    EXPECT_TRUE(manager->storageUnavailable());
    EXPECT_TRUE(macs().isEmpty());
    EXPECT_TRUE(runTask(manager->getStoredPasswords()).isEmpty());
    EXPECT_FALSE(save(QStringLiteral("bb:02"), QStringLiteral("Kx7-never-logged")));
    EXPECT_FALSE(runTask(manager->removePassword(QStringLiteral("aa:01"))));
    EXPECT_FALSE(runTask(manager->clearAllPasswords()));
    // Export is the one call here that raises instead of answering with an empty or false result.
    EXPECT_TRUE(failsWith<SecureStorageError>(manager->exportPasswordsJson(QStringLiteral("passphrase"))));
    // Each failing call logs its own prefix, plus a stack trace line; the loop after it checks no
    // log line holds the secret.
    for (const char *line : {"Error retrieving password for MAC aa:01: ", "Error listing stored Bluetooth passwords: ",
                             "Error reading stored Bluetooth passwords: ", "Error saving password for MAC bb:02: ",
                             "Error removing password for MAC aa:01: ", "Error clearing Bluetooth passwords: ",
                             "Stack trace: "})
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line;
    EXPECT_EQ(indexed(), QStringList{QStringLiteral("aa:01")}) << "nothing changed while the store was away";
    for (const QString &m : log.messages())
        EXPECT_FALSE(m.contains(QLatin1String("Kx7-never-logged"))) << m.toStdString();

    storage->unavailable = false;
    EXPECT_EQ(get(QStringLiteral("aa:01")), QStringLiteral("Kx7-never-logged"));
    EXPECT_FALSE(manager->storageUnavailable());
}

TEST_F(PasswordStore, ProtectedExportRestoresEveryEntryOnlyWithTheRightPassphrase)
{
    // A non-ASCII character and embedded quotes check the escaping through encryption and back;
    // the empty value for cc:03 is not exported, so the import counts 2.
    ASSERT_TRUE(save(QStringLiteral("AA:01"), QStringLiteral("pw-ä-1")));
    ASSERT_TRUE(save(QStringLiteral("bb:02"), QStringLiteral("pw \"2\"")));
    ASSERT_TRUE(save(QStringLiteral("cc:03"), QString()));
    const QByteArray backup = runTask(manager->exportPasswordsJson(QStringLiteral("correct horse")));

    const auto doc = nlohmann::ordered_json::parse(backup.toStdString());
    EXPECT_EQ(doc["version"], 2);
    // ordered_json keeps document order, so the top-level members can be checked in the order
    // written.
    std::vector<std::string> order;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        order.push_back(it.key());
    EXPECT_EQ(order, (std::vector<std::string>{"version", "exportedAt", "protected"}));
    EXPECT_TRUE(QString::fromStdString(doc["exportedAt"]).endsWith(QLatin1Char('Z')));
    // The iteration count must be at least the minimum a reader accepts.
    EXPECT_GE(doc["protected"]["iterations"].get<int>(), 200000);
    EXPECT_FALSE(backup.contains("pw-")) << "no password in the clear";
    EXPECT_FALSE(backup.contains("aa:01")) << "no MAC in the clear";
    // The document is indented by two blanks and starts with the version.
    EXPECT_TRUE(backup.startsWith("{\n  \"version\": 2,"));

    runTask(manager->clearAllPasswords());
    ASSERT_TRUE(macs().isEmpty());

    // A wrong or missing passphrase saves nothing.
    for (const std::optional<QString> &wrong : {std::optional<QString>(QStringLiteral("correct horsE")),
                                                std::optional<QString>(), std::optional<QString>(QString())}) {
        // Three failures, each giving the same message: a passphrase with one letter's case
        // changed, none at all, and an empty one; the double stays empty after each.
        const auto [count, error] = import(backup, wrong);
        EXPECT_EQ(count, -1);
        EXPECT_EQ(error, QStringLiteral("The backup passphrase is wrong or the backup file is damaged."));
        EXPECT_TRUE(storage->entries.isEmpty());
    }
    const auto [count, error] = import(backup, QStringLiteral("correct horse"));
    EXPECT_EQ(count, 2) << error.toStdString();
    EXPECT_EQ(get(QStringLiteral("aa:01")), QStringLiteral("pw-ä-1"));
    EXPECT_EQ(get(QStringLiteral("bb:02")), QStringLiteral("pw \"2\""));
    EXPECT_EQ(macs(), (QStringList{QStringLiteral("aa:01"), QStringLiteral("bb:02")}));
}

TEST_F(PasswordStore, EveryChangedByteOfAProtectedBackupIsRefused)
{
    ASSERT_TRUE(save(QStringLiteral("aa:01"), QStringLiteral("pw-1")));
    const QByteArray backup = runTask(manager->exportPasswordsJson(QStringLiteral("pass")));
    runTask(manager->clearAllPasswords());
    // One byte changed in each member of the document (time, salt, nonce, ciphertext, tag).
    for (const char *member : {"exportedAt", "salt", "nonce", "ciphertext", "tag"}) {
        QByteArray changed = backup;
        // The search string is the quote, name, quote, colon, blank and quote, strlen+5
        // characters, so +6 lands on the second character of the value: for "salt", found at p,
        // the value starts at p+9 and the byte changed is at p+10.
        const qsizetype at = changed.indexOf(QByteArray("\"") + member + "\": \"") + qsizetype(strlen(member)) + 6;
        // Swapping A and B, or writing A over anything else, always gives a byte different from
        // the one there.
        changed[at] = changed[at] == 'A' ? 'B' : 'A';
        const auto [count, error] = import(changed, QStringLiteral("pass"));
        EXPECT_EQ(count, -1) << member;
        EXPECT_FALSE(error.isEmpty()) << member;
    }
    EXPECT_TRUE(storage->entries.isEmpty());
    QByteArray weak = backup;
    // Iterations below the minimum are refused even with the right passphrase.
    weak.replace("\"iterations\": 600000", "\"iterations\": 1000");
    EXPECT_EQ(import(weak, QStringLiteral("pass")).first, -1);
}

TEST_F(PasswordStore, PlainVersionOneImportAndTheFormatErrors)
{
    struct Case {
        const char *document;
        int count;
        const char *error;
    };
    // Version 1 or no version reads as plain; MACs are trimmed and lower-cased, blank keys and
    // empty passwords are skipped (two of five saved in the second case), an array or missing map
    // is a missing section, and version 2 without a protected member fails like a wrong
    // passphrase.
    const Case cases[] = {
        {R"({"version":1,"exportedAt":"2025-01-01T00:00:00.000Z","passwords":{"  AA:BB:CC:DD:EE:FF  ":"pw 1 "}})", 1, ""},
        {R"({"passwords":{"aa:02":"pw-2","":"skipped","  ":"skipped","aa:03":"","aa:04":"pw-4"}})", 2, ""},
        {R"({"version":1,"passwords":{}})", 0, ""},
        {R"([{"aa:01":"pw"}])", -1, "Invalid password backup format."},
        {R"(not json)", -1, "Invalid password backup format."},
        {R"("text")", -1, "Invalid password backup format."},
        {R"({"version":1,"passwords":["aa:01","pw"]})", -1, "Missing passwords section."},
        {R"({"version":1})", -1, "Missing passwords section."},
        {R"({"version":2,"passwords":{"aa:01":"pw"}})", -1,
         "The backup passphrase is wrong or the backup file is damaged."},
    };
    for (const Case &c : cases) {
        const auto [count, error] = import(QByteArray(c.document), QStringLiteral("pass"));
        EXPECT_EQ(count, c.count) << c.document;
        EXPECT_EQ(error, QString::fromLatin1(c.error)) << c.document;
    }
    // A member nested 200,000 levels deep (a 400 KB file) is refused before anything walks it.
    const QByteArray deep =
        "{\"passwords\":{\"aa:05\":" + QByteArray(200000, '[') + QByteArray(200000, ']') + "}}";
    // 200,000 opening and closing brackets make a 400 KB document; it is refused as a format error
    // instead of being walked.
    EXPECT_EQ(import(deep, QStringLiteral("pass")), std::make_pair(-1, QStringLiteral("Invalid password backup format.")));
    EXPECT_EQ(get(QStringLiteral("aa:bb:cc:dd:ee:ff")), QStringLiteral("pw 1 ")) << "MAC trimmed, password not";
    // The listing comes out sorted: the first case's MAC was imported before aa:02 and aa:04 but
    // is listed after them.
    EXPECT_EQ(macs(), (QStringList{QStringLiteral("aa:02"), QStringLiteral("aa:04"), QStringLiteral("aa:bb:cc:dd:ee:ff")}));
}

TEST_F(PasswordStore, ImportIntoAnUnreachableStoreFailsInsteadOfCountingNothing)
{
    // With no reachable store an import raises instead of returning 0, and nothing is indexed.
    storage->unavailable = true;
    const auto [count, error] = import(R"({"passwords":{"aa:01":"pw"}})");
    EXPECT_EQ(count, -1);
    EXPECT_EQ(error, QStringLiteral("No secure password storage is available."));
    EXPECT_TRUE(indexed().isEmpty());
}

TEST_F(PasswordStore, AWriteTheStoreAnswersLateIsReportedWhenItEnds)
{
    // Both endings of a late write: the store finally keeps the value, or it does not.
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored);
        storage->entries.clear();
        OneShot<bool> late;
        // With answerLate set, the save returns false and the manager keeps the OneShot as
        // pendingSave, not done yet and with nothing indexed.
        storage->answerLate = late;
        EXPECT_FALSE(save(QStringLiteral("AA:01"), QStringLiteral("pw")));
        EXPECT_FALSE(manager->storageUnavailable());
        ASSERT_TRUE(manager->pendingSave().has_value());
        EXPECT_FALSE(manager->pendingSave()->isDone());
        EXPECT_TRUE(indexed().isEmpty()) << "nothing is listed before the store has answered";

        // Completing the answer lets the manager react through the event loop: a kept write is
        // polled for in the index, while for a lost one a single pass of events lets any queued
        // reaction run before the index is checked.
        late.complete(stored);
        if (stored)
            ASSERT_TRUE(waitUntil([&] { return indexed().contains(QStringLiteral("aa:01")); }));
        else
            QCoreApplication::processEvents();
        EXPECT_EQ(manager->pendingSave()->value(), std::optional<bool>(stored));
        EXPECT_EQ(indexed().contains(QStringLiteral("aa:01")), stored);
        EXPECT_EQ(storage->entries.contains(BluetoothPasswordManager::storageKey(QStringLiteral("aa:01"))), stored);
        // Removes the index so the next round starts from an empty list.
        QSettings(QStringLiteral("Halvenit"), QStringLiteral("Kelvio")).remove(QLatin1String(BluetoothPasswordManager::indexKey));
    }
    // An import stops at the first unanswered write instead of waiting as long for each.
    storage->answerLate = OneShot<bool>();
    const auto [count, error] = import(R"({"passwords":{"aa:01":"pw","aa:02":"pw"}})");
    EXPECT_EQ(count, -1);
    EXPECT_TRUE(error.startsWith(QStringLiteral("The secure password storage has not answered yet."))) << error.toStdString();
    // The double counts calls: one save in each of the two rounds, then the import's first write;
    // the second MAC is never tried.
    EXPECT_EQ(storage->calls, 3) << "two single writes, then one write of the import";
    // Without answerLate the store answers at once, and a successful save drops the old pending
    // result.
    storage->answerLate.reset();
    EXPECT_TRUE(save(QStringLiteral("aa:03"), QStringLiteral("pw")));
    EXPECT_FALSE(manager->pendingSave().has_value()) << "cleared by the next save";
}

} // namespace
