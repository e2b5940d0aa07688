// The stored list of register definitions: decoding with defaults, kept entries that cannot
// be decoded, a byte-exact round trip, the preference store with an unreadable text, ranges,
// and the templates of a register map.

#include "qt_print.h"
#include "register_tool/modbus_register_tool_service_impl.h"
#include "register_tool/register_store.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

// Decodes raw text and returns only the decoded JSON elements, dropping any unreadable report. The
// tests below use it where they care only about the elements.
QList<Json> entriesOf(const char *text)
{
    return decodeRegisterEntries(QByteArray(text)).entries;
}

// Runs a text through the whole save path: text to entries, entries to definitions plus the
// elements that could not be decoded, then back to entries and to bytes. A result equal to the
// input means the list survived a load and a save unchanged.
QByteArray reencoded(const char *text)
{
    const RegisterList list = decodeRegisterList(entriesOf(text));
    return encodeRegisterEntries(encodeRegisterList(list.definitions, list.kept));
}

} // namespace

TEST(RegisterStore, TextsThatAreNoListGiveNoEntriesAndOnlyNonEmptyOnesAreReported)
{
    struct Case {
        const char *text;
        bool unreadable;
    };
    // The empty text and an empty array are both silently empty. Text that is not JSON, an object
    // instead of an array, a deeply nested array and an unterminated array each give no entries
    // but set the unreadable report.
    for (const Case &c : {Case{"", false}, Case{"[]", false}, Case{"not json", true}, Case{"{\"name\":\"x\"}", true},
                          Case{"[[[[[[[[[[[[]]]]]]]]]]]]", true}, Case{"[{\"name\":\"x\"}", true}}) {
        SCOPED_TRACE(c.text);
        const StoredRegisterEntries stored = decodeRegisterEntries(QByteArray(c.text));
        EXPECT_TRUE(stored.entries.isEmpty());
        // The report's presence, not its wording, is what each case checks.
        EXPECT_EQ(stored.unreadable.has_value(), c.unreadable);
    }
}

TEST(RegisterStore, MissingMembersTakeTheDefaultsAndUndecodableElementsAreKeptWhereTheyWere)
{
    // Seven elements. Only {} and the object with a null name and an unknown member decode, so a
    // null name counts as missing and unknown members are ignored. The number, the string, the
    // address given as text, the upper-case type name and the length written as 2.0 are not
    // coerced; they are kept.
    const char *text = R"([1,"text",{},{"address":"7"},{"dataType":"UINT32"},{"wordCount":2.0},{"name":null,"extra":1}])";
    const RegisterList list = decodeRegisterList(entriesOf(text));
    ASSERT_EQ(list.definitions.size(), 2);
    const ModbusRegisterDefinition001 defaults;
    for (const ModbusRegisterDefinition001 &d : list.definitions) {
        // Both decoded definitions equal a default one, and the expectations below spell out those
        // defaults: empty name, uint32, readWrite, two words and no value.
        EXPECT_TRUE(d.sameStoredFields(defaults));
        EXPECT_EQ(d.name, QString());
        EXPECT_EQ(d.dataType, ModbusDataType::uint32);
        EXPECT_EQ(d.access, ModbusRegisterAccess001::readWrite);
        EXPECT_EQ(d.wordCount, 2);
        EXPECT_FALSE(d.value.has_value());
    }
    ASSERT_EQ(list.kept.size(), 5);
    // There is one warning per kept element, in the order of the elements. The third warning
    // belongs to the address element and the fourth to the upper-case type name.
    EXPECT_EQ(list.warnings.size(), 5);
    EXPECT_TRUE(list.warnings[2].contains(QStringLiteral("\"address\""))) << list.warnings[2].toStdString();
    EXPECT_TRUE(list.warnings[3].contains(QStringLiteral("UINT32")));

    // Saved again: the kept elements stay at their places, extra members of a decoded one go.
    EXPECT_EQ(reencoded(text),
              QByteArray(R"([1,"text",)") + ModbusRegisterDefinition001().toConfigurationJson().dump().c_str()
                  + R"(,{"address":"7"},{"dataType":"UINT32"},{"wordCount":2.0},)"
                  + ModbusRegisterDefinition001().toConfigurationJson().dump().c_str() + "]");
}

TEST(RegisterStore, AStoredListRoundTripsByteForByte)
{
    // Each text uses exactly the member order and spelling the encoder writes, so byte equality is
    // possible. The third text holds escaped quotes and a non-ASCII letter, an address above 65535
    // and 300 words; out-of-range values are still stored as given.
    const char *texts[] = {
        R"([{"name":"","address":0,"dataType":"uint32","access":"readWrite","wordCount":2,"valueFormat":"standard","writeSecureRegister":false,"factoryMode":false,"gatewayMode":false}])",
        R"([{"name":"Serial \"A\" ü","address":65535,"dataType":"boolean","access":"read","wordCount":1,"valueFormat":"standard","writeSecureRegister":true,"factoryMode":true,"gatewayMode":true},)"
        R"({"name":"v","address":12,"dataType":"uint32","access":"write","wordCount":2,"valueFormat":"versionUInt32","writeSecureRegister":false,"factoryMode":false,"gatewayMode":true},)"
        R"({"name":"far","address":70000,"dataType":"string","access":"readWrite","wordCount":300,"valueFormat":"standard","writeSecureRegister":false,"factoryMode":true,"gatewayMode":false}])",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(reencoded(text), QByteArray(text));
    }
    // Every name of every enumeration survives.
    for (ModbusDataType type : allModbusDataTypes())
        for (ModbusRegisterAccess001 access : allRegisterAccesses())
            for (ModbusRegisterValueFormat001 format : allRegisterValueFormats()) {
                // Every combination of type, access and format is tried with a value set, because
                // the stored fields must come back and the value must not.
                ModbusRegisterDefinition001 d;
                d.dataType = type;
                d.access = access;
                d.valueFormat = format;
                d.value = qint64(5);
                const auto back = ModbusRegisterDefinition001::fromConfigurationJson(d.toConfigurationJson());
                EXPECT_TRUE(back.sameStoredFields(d));
                EXPECT_FALSE(back.value.has_value()) << "values are not stored";
            }
}

TEST(RegisterStore, StoredAddressesAndLengthsOutsideTheRangesAreKeptButRefusedWhenUsed)
{
    struct Case {
        qint64 address;
        ModbusDataType type;
        qint64 wordCount;
        bool refused;
    };
    // A uint16 at 65535 fits in its one register, while a uint32 there would need 65536. A double
    // fits at 65532 but not at 65533, so it takes four registers ending at 65535. For raw the
    // length limit is 125 words, and for string a length of 0 is refused.
    const Case cases[] = {
        {0, ModbusDataType::uint32, 2, false},      {65535, ModbusDataType::uint16, 2, false},
        {65535, ModbusDataType::uint32, 2, true},   {65532, ModbusDataType::double_, 2, false},
        {65533, ModbusDataType::double_, 2, true},  {-1, ModbusDataType::int16, 2, true},
        {70000, ModbusDataType::int16, 2, true},    {10, ModbusDataType::string, 0, true},
        {10, ModbusDataType::raw, 126, true},       {10, ModbusDataType::raw, 125, false},
        {10, ModbusDataType::int32, 0, false}, // the length applies to string and raw only
    };
    for (const Case &c : cases) {
        ModbusRegisterDefinition001 d;
        d.address = c.address;
        d.dataType = c.type;
        d.wordCount = c.wordCount;
        SCOPED_TRACE(d.toConfigurationJson().dump());
        EXPECT_EQ(d.rangeError().has_value(), c.refused);
        // Even a refused definition round-trips through its JSON unchanged, so a bad entry is kept
        // rather than altered on load.
        EXPECT_TRUE(ModbusRegisterDefinition001::fromConfigurationJson(d.toConfigurationJson()).sameStoredFields(d));
    }
}

TEST(RegisterStore, PreferenceStoreKeepsAnUnreadableTextUnderItsOwnKeyBeforeSaving)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    // The store reads and writes the given QSettings, which here is a fresh INI file in a
    // temporary directory.
    RegisterConfigurationStore store(settings);
    const QString key = QLatin1String(kRegisterToolPreferenceKey);

    EXPECT_TRUE(store.load().entries.isEmpty());
    EXPECT_FALSE(store.load().unreadable.has_value()) << "nothing stored is no problem";

    // A trailing comma makes the stored text invalid JSON.
    settings.setValue(key, QStringLiteral("[{\"name\":\"a\",}"));
    // The plain _unreadable key is already taken, so the store must choose _unreadable_2. The
    // report names the key it chose.
    settings.setValue(key + QStringLiteral("_unreadable"), QStringLiteral("older damage"));
    const StoredRegisterEntries damaged = store.load();
    ASSERT_TRUE(damaged.unreadable.has_value());
    EXPECT_TRUE(damaged.unreadable->contains(key + QStringLiteral("_unreadable_2"))) << damaged.unreadable->toStdString();

    ModbusRegisterDefinition001 d;
    // Comma, equals sign and semicolon have meaning in INI files, so this name checks that the
    // file's escaping gives the text back unchanged.
    d.name = QStringLiteral("a,b=c;d");
    // Saving over the damaged text first copies it to the chosen key. The older key keeps its own
    // content.
    store.save({d.toConfigurationJson()});
    EXPECT_EQ(settings.value(key + QStringLiteral("_unreadable_2")).toString(), QStringLiteral("[{\"name\":\"a\",}"));
    EXPECT_EQ(settings.value(key + QStringLiteral("_unreadable")).toString(), QStringLiteral("older damage"));

    // Read back from the file by another store object: the same text, byte for byte.
    QSettings reread(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    EXPECT_EQ(reread.value(key).toString().toUtf8(), encodeRegisterEntries({d.toConfigurationJson()}));
    const StoredRegisterEntries loaded = RegisterConfigurationStore(reread).load();
    EXPECT_FALSE(loaded.unreadable.has_value());
    ASSERT_EQ(loaded.entries.size(), 1);
    EXPECT_EQ(ModbusRegisterDefinition001::fromConfigurationJson(loaded.entries[0]).name, d.name);
}

TEST(RegisterTemplates, MadeFromTheRegisterMapAndTheParametersInNameOrder)
{
    ModbusConfig map;
    // Each register's description is its id followed by " text", so each template can be matched
    // to its register.
    auto reg = [](const char *id, qint64 address, const char *type, qint64 len) {
        ModbusRegisterConfig r;
        r.id = QString::fromLatin1(id);
        r.address = address;
        r.datatyp = QString::fromLatin1(type);
        r.len = len;
        r.description = r.id + QStringLiteral(" text");
        return r;
    };
    // "IdA" names an unknown type, and the expected template falls back to uint32. "Ida" differs
    // from "IdA" only in case and has no parameter, so it keeps readWrite and standard.
    map.registers = {reg("IdB", 2, "float", 2), reg("IdA", 1, "no such type", 2), reg("Ida", 3, "string", 8),
                     reg("IdVer", 4, "uint32", 2)};
    auto para = [](const char *id, const char *access, const char *type) {
        Parameter p;
        p.sId = QString::fromLatin1(id);
        p.sAccess = QString::fromLatin1(access);
        p.sDatatype = QString::fromLatin1(type);
        return p;
    };
    // "datetime" gives write access with the dateUInt32 format. A capitalised "Read" and the
    // unknown type "x" leave readWrite and standard. Of the two IdVer parameters, the expected
    // template has the access and format of the second.
    const QList<Parameter> parameters = {para("IdB", "write", "datetime"), para("IdA", "Read", "x"),
                                         para("IdVer", "write", "x"), para("IdVer", "read", "version")};
    const QList<ModbusRegisterTemplate001> templates = registerTemplates(map, parameters);
    ASSERT_EQ(templates.size(), 4);
    using A = ModbusRegisterAccess001;
    using F = ModbusRegisterValueFormat001;
    // The order is IdA, IdB, IdVer, Ida, which is by code unit: "V" sorts before "a", so ids are
    // compared case-sensitively.
    const QList<ModbusRegisterTemplate001> expected = {
        {QStringLiteral("IdA"), QStringLiteral("IdA text"), 1, ModbusDataType::uint32, 2, A::readWrite, F::standard},
        {QStringLiteral("IdB"), QStringLiteral("IdB text"), 2, ModbusDataType::float_, 2, A::write, F::dateUInt32},
        {QStringLiteral("IdVer"), QStringLiteral("IdVer text"), 4, ModbusDataType::uint32, 2, A::read, F::versionUInt32},
        {QStringLiteral("Ida"), QStringLiteral("Ida text"), 3, ModbusDataType::string, 8, A::readWrite, F::standard},
    };
    EXPECT_EQ(templates, expected);
}
