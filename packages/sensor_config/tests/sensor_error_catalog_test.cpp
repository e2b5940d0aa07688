// The status-bit catalogue: decoding a status word into messages in the UI language.

#include "sensor_config/asset_bundle.h"
#include "sensor_config/sensor_error_catalog.h"

#include "qr_i18n/app_localizations.h"
#include "qr_utils/errors.h"
#include "qr_utils/json_depth.h"
#include "test_support/test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Converts to std::string for gtest comparisons and readable failure output.
std::string s(const QString &text)
{
    return text.toStdString();
}

// Parses catalogue text from bytes, the same entry point the asset loader reads through.
SensorErrorCatalog parse(const char *text)
{
    return SensorErrorCatalog::fromJsonText(QByteArray(text));
}

// Keeps only the message texts, in decode order, so expectations can be written as plain lists.
QStringList texts(const QList<DecodedSensorMessage> &messages)
{
    QStringList out;
    for (const auto &m : messages)
        out << m.text;
    return out;
}

// The upper-case defaultLanguage is stored lower-cased, and the bare string entry is skipped
// (seven items give six entries). Severity names ignore case and a missing one means error. Bit 2
// appears twice and both entries are reported. The numeric text 4 is read as the text "4".
const char *kCatalog = R"json({
    "defaultLanguage": "FR",
    "entries": [
        {"bit": 0, "severity": "Warning", "text": {"en": "zero", "de": "null"}},
        {"bit": 1, "text": {"en": "one"}},
        "a comment",
        {"bit": 2, "severity": "error", "text": {"fr": "deux", "it": "due"}},
        {"bit": 2, "severity": "WARNING", "text": {"it": "due bis", "es": "dos"}},
        {"bit": 3, "text": {"DE": "drei (upper-case key)", "en": "three"}},
        {"bit": 4, "text": {"en": 4}}
    ]})json";

} // namespace

TEST(SensorErrorCatalog, DecodesSetBitsInFileOrderWithLanguageFallbacks)
{
    const SensorErrorCatalog c = parse(kCatalog);
    EXPECT_EQ(s(c.defaultLanguage), "fr");
    ASSERT_EQ(c.entries.size(), 6);

    struct Case {
        const char *language;
        quint64 word;
        QStringList expected;
    };
    // Word 5 sets bits 0 and 2. With "en", bit 0 gives "zero"; the first bit-2 entry has no "en",
    // so the default "fr" gives "deux"; the second has neither, so its first text, "due bis", is
    // used.
    const Case cases[] = {
        {"en", 0, {}},
        {"en", 5, {"zero", "deux", "due bis"}},
        // German with a region, either separator and any case, uses "de"; without a
        // "de" text the English one; without that the default language's; else the first.
        {"DE-AT", 7, {"null", "one", "deux", "due bis"}},
        {"de_ch", 1, {"null"}},
        {"it", 4, {"due", "due bis"}},
        // Keys are not lower-cased: "DE" is never found by the language lookups.
        {"de", 8, {"three"}},
        {"en", 16, {"4"}},
        {"en", 0xFFFFFFFF00000000ULL, {}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(std::string(tc.language) + " " + std::to_string(tc.word));
        EXPECT_EQ(texts(c.decodeStatusBits(QString::fromLatin1(tc.language), tc.word)), tc.expected);
    }

    // Messages carry bit and severity as well as text; each of the two bit-2 entries keeps its own
    // severity.
    const auto messages = c.decodeStatusBits(QStringLiteral("en"), 5);
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0].bit, 0);
    EXPECT_EQ(messages[0].severity, SensorMessageSeverity::warning);
    EXPECT_EQ(messages[1].severity, SensorMessageSeverity::error);
    EXPECT_EQ(messages[2].severity, SensorMessageSeverity::warning);
    EXPECT_EQ(c.decodeStatusBits(QStringLiteral("en"), 2).first().severity, SensorMessageSeverity::error)
        << "no severity means error";
}

// Entries that no word could ever show are dropped at load with a logged reason, instead of
// failing the whole catalogue.
TEST(SensorErrorCatalog, EntriesThatCanNeverBeShownAreLeftOutAtLoad)
{
    RecordedLog log;
    const SensorErrorCatalog c = parse(R"({"entries": [
        {"bit": 64, "text": {"en": "beyond a 64-bit word"}},
        {"bit": -1, "text": {"en": "negative"}},
        {"bit": 5},
        {"bit": 6, "text": {}},
        {"bit": 63, "text": {"en": "top bit"}}]})");
    ASSERT_EQ(c.entries.size(), 1);
    EXPECT_EQ(c.entries[0].bit, 63);
    // Without "defaultLanguage" the default is "en".
    EXPECT_EQ(s(c.defaultLanguage), "en");
    EXPECT_TRUE(log.contains(QStringLiteral("entries[0] skipped: bit 64 is outside 0..63")));
    EXPECT_TRUE(log.contains(QStringLiteral("entries[1] skipped: bit -1 is outside 0..63")));
    EXPECT_TRUE(log.contains(QStringLiteral("entries[2] skipped: bit 5 has no text")));
    // Without the check a bit of 64 would match every word; now nothing but bit 63 does.
    EXPECT_TRUE(c.decodeStatusBits(QStringLiteral("en"), 1).isEmpty());
    EXPECT_EQ(texts(c.decodeStatusBits(QStringLiteral("en"), 1ULL << 63)), QStringList{"top bit"});
}

// Each text must fail to parse: not JSON, not an object, wrong types for the language, entries,
// bit or severity, a missing bit, or text maps whose values are objects or lists.
TEST(SensorErrorCatalog, MalformedCataloguesFail)
{
    const char *bad[] = {
        "not json",
        "[]",
        R"({"defaultLanguage": 1})",
        R"({"entries": {}})",
        R"({"entries": [{"text": {"en": "no bit"}}]})",
        R"({"entries": [{"bit": 1.0, "text": {"en": "real bit"}}]})",
        R"({"entries": [{"bit": 1, "severity": 2, "text": {"en": "x"}}]})",
        R"({"entries": [{"bit": 1, "text": ["en", "x"]}]})",
        R"({"entries": [{"bit": 1, "text": {"en": {"nested": "x"}}}]})",
        R"({"entries": [{"bit": 1, "text": {"en": ["x"]}}]})",
    };
    for (const char *text : bad)
        EXPECT_ANY_THROW(parse(text)) << text;
    // An empty object is a valid catalogue with no entries.
    EXPECT_TRUE(parse("{}").entries.isEmpty());
}

TEST(SensorErrorCatalog, DeeplyNestedTextIsRefusedAtParse)
{
    // Far deeper than any catalogue; without the bound, walking it overflows the stack.
    const std::string deep = R"({"entries": [{"bit": 1, "text": {"en": )" + std::string(100000, '[')
                             + std::string(100000, ']') + "}}]}";
    EXPECT_THROW(parse(deep.c_str()), JsonDepthError);
    // Twenty levels, under a key the catalogue does not use, stay within the depth bound and the
    // entry still loads.
    const std::string fine = R"({"entries": [{"bit": 1, "text": {"en": "x"}, "extra": )" + std::string(20, '[')
                             + std::string(20, ']') + "}]}";
    EXPECT_EQ(parse(fine.c_str()).entries.size(), 1);
}

// Bits above 31 must decode. Bit 63 is set in the word but has no entry, so it is silently left
// out.
TEST(SensorErrorCatalog, HighBitsOfTheWordDecodeToTheirEntries)
{
    const SensorErrorCatalog c = parse(R"({"entries": [
        {"bit": 31, "text": {"en": "b31"}}, {"bit": 32, "text": {"en": "b32"}},
        {"bit": 47, "text": {"en": "b47"}}, {"bit": 62, "text": {"en": "b62"}}]})");
    const quint64 word = (1ULL << 32) | (1ULL << 47) | (1ULL << 62) | (1ULL << 63);
    EXPECT_EQ(texts(c.decodeStatusBits(QStringLiteral("en"), word)), (QStringList{"b32", "b47", "b62"}));
    EXPECT_EQ(texts(c.decodeStatusBits(QStringLiteral("en"), 1ULL << 31)), QStringList{"b31"});
}

// load returns a shared catalogue: a second call gives the same object, not a fresh parse.
TEST(SensorErrorCatalog, ShippedCatalogueInEnglishAndGermanByUiLanguage)
{
    const auto catalog = runTask(SensorErrorCatalog::load());
    ASSERT_TRUE(catalog);
    EXPECT_EQ(runTask(SensorErrorCatalog::load()).get(), catalog.get()) << "loaded once";

    // Bits 2 and 13 of the shipped catalogue; the expected texts follow catalogue order, not the
    // order the bits are written here.
    const quint64 word = (1u << 13) | (1u << 2);
    // Without a language argument, decodeStatusBits takes the current UI language from
    // AppLocalizations, so switching it changes the texts.
    AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
    EXPECT_EQ(texts(catalog->decodeStatusBits(word)),
              (QStringList{"Flow above the measuring range", "Zero-point adjustment failed"}));
    AppLocalizations::instance().setLanguageCode(QStringLiteral("de"));
    EXPECT_EQ(texts(catalog->decodeStatusBits(word)),
              (QStringList{"Durchfluss über dem Messbereich", "Nullpunktabgleich fehlgeschlagen"}));
    // The language is set back to "en" so later tests see the usual UI language.
    AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
    EXPECT_EQ(catalog->decodeStatusBits(word).last().severity, SensorMessageSeverity::error);
    EXPECT_EQ(catalog->decodeStatusBits(word).first().severity, SensorMessageSeverity::warning);
    EXPECT_TRUE(catalog->decodeStatusBits(0).isEmpty());
}

// Points the asset root at an empty temporary folder, so the first load finds no catalogue file
// and must fail with Exception.
TEST(SensorErrorCatalog, AssetThatCannotBeReadFails)
{
    QTemporaryDir assets;
    AssetBundle::setRoot(assets.path());
    EXPECT_TRUE(failsWith<Exception>(SensorErrorCatalog::_loadFromAsset()));
    // Creates the folder and file name the loader reads under the asset root.
    QDir().mkpath(assets.path() + QStringLiteral("/assets/data/errdef"));
    QFile f(assets.path() + QStringLiteral("/assets/data/errdef/err_RQ3xx.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"entries": [{"bit": 0, "text": {"en": "from the folder"}}]})");
    f.close();
    const auto catalog = runTask(SensorErrorCatalog::_loadFromAsset());
    EXPECT_EQ(texts(catalog->decodeStatusBits(QStringLiteral("en"), 1)), QStringList{"from the folder"});
    // Clears the root after the test, since QTemporaryDir deletes the folder when it goes out of
    // scope.
    AssetBundle::setRoot({});
}
