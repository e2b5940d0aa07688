/*
 * Tests History.log parsing. It covers cutting lines at CR, LF and NUL runs, duplicate keys and
 * values with extra colons, and names and channel parts around the "|" separators. It also checks
 * lenient UTF-8 decoding, the SW version rule and data-log name matching.
 */
#include "history_log/history_entries.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

using Values = QList<std::pair<QString, QString>>;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(HistoryEntries, LinesAreCutAtRunsOfCrLfAndNul)
{
    // CR, LF and both NULs form one run, so there are exactly two lines; SW 65541 becomes "1.05"
    // while SN stays as written.
    const QString text = s("A|SN:1,SW:65541|X:U32:4:0\r\n") + QChar(0) + QChar(0) + s("B");
    const QList<HistoryEntry> entries = parseHistoryEntries(text);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name, s("A"));
    EXPECT_EQ(entries[0].values, (Values{{s("SN"), s("1")}, {s("SW"), s("1.05")}}));
    EXPECT_EQ(entries[0].channels, QStringList{s("X:U32:4:0")});
    EXPECT_EQ(entries[0].rawLine, s("A|SN:1,SW:65541|X:U32:4:0"));
    EXPECT_EQ(entries[1].name, s("B"));
    EXPECT_TRUE(entries[1].values.isEmpty());
    EXPECT_TRUE(entries[1].channels.isEmpty());

    // a NUL inside a line ends it; blank and white-space-only lines vanish
    const QString withNul = s("C|k:v") + QChar(0) + s("tail\n\n   \r\n D ");
    const QList<HistoryEntry> more = parseHistoryEntries(withNul);
    ASSERT_EQ(more.size(), 3);
    EXPECT_EQ(more[0].rawLine, s("C|k:v"));
    EXPECT_EQ(more[1].name, s("tail"));
    EXPECT_EQ(more[2].name, s("D"));
    EXPECT_EQ(more[2].rawLine, s("D"));
}

TEST(HistoryEntries, ValuesKeepFirstPositionAndLastValue)
{
    const QList<HistoryEntry> entries = parseHistoryEntries(
        s(" D2.log | T:12:30:00 , noColon, SN : 7 ,T:later,:empty, SW: 0x10064 | a:U32:4:0 ,, b:F32:4:1 "));
    ASSERT_EQ(entries.size(), 1);
    const HistoryEntry &e = entries[0];
    EXPECT_EQ(e.name, s("D2.log"));
    EXPECT_TRUE(e.isDataLog());
    // T keeps its first place with the later value; the value keeps its further ":"
    EXPECT_EQ(e.values, (Values{{s("T"), s("later")}, {s("SN"), s("7")}, {s(""), s("empty")}, {s("SW"), s("1.100")}}));
    EXPECT_EQ(e.value(u"SN"), s("7"));
    EXPECT_EQ(e.value(u"D"), std::nullopt);
    EXPECT_EQ(e.channels, (QStringList{s("a:U32:4:0"), s("b:F32:4:1")}));

    const QList<HistoryEntry> time = parseHistoryEntries(s("N|T:12:30:00"));
    ASSERT_EQ(time.size(), 1);
    EXPECT_EQ(time[0].value(u"T"), s("12:30:00"));
    // only the exact upper-case key "SW" is a version
    EXPECT_EQ(parseHistoryEntries(s("N|sw:65541"))[0].value(u"sw"), s("65541"));
}

TEST(HistoryEntries, NamesAndChannelParts)
{
    // a line that begins with "|" has an empty name and is skipped
    EXPECT_TRUE(parseHistoryEntries(s("|SN:1|a:U32:4:0\n  | x")).isEmpty());
    // channels separated by "|" stay one text
    const QList<HistoryEntry> piped = parseHistoryEntries(s("N|k:v|a:U32:4:0|b:F32:4:1"));
    ASSERT_EQ(piped.size(), 1);
    EXPECT_EQ(piped[0].channels, QStringList{s("a:U32:4:0|b:F32:4:1")});
    // two parts: values only; empty second part
    const QList<HistoryEntry> two = parseHistoryEntries(s("N||c:U32:4:0"));
    // With an empty second part there are no values, yet the channel part after the second "|" is
    // still read.
    ASSERT_EQ(two.size(), 1);
    EXPECT_TRUE(two[0].values.isEmpty());
    EXPECT_EQ(two[0].channels, QStringList{s("c:U32:4:0")});
    // an empty third part: no channels; an empty one first among several
    EXPECT_TRUE(parseHistoryEntries(s("N|k:v|"))[0].channels.isEmpty());
    // The first channel piece is empty and dropped; the trailing "|" stays inside "x:U32:4:0|".
    EXPECT_EQ(parseHistoryEntries(s("N|k:v|,x:U32:4:0|"))[0].channels, QStringList{s("x:U32:4:0|")});
    // Empty text: no lines, so no entries.
    EXPECT_TRUE(parseHistoryEntries(QString()).isEmpty());
}

TEST(HistoryEntries, LenientUtf8)
{
    // invalid bytes become U+FFFD and never stop the lines that follow; a leading BOM is trimmed
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF" "D1.log|SN:\xFF\xFE" "9\nD2.log|SW:65541", 32);
    const QString text = decodeHistoryText(bytes);
    const QList<HistoryEntry> entries = parseHistoryEntries(text);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name, s("D1.log"));
    EXPECT_TRUE(entries[0].isDataLog());
    const QString sn = entries[0].value(u"SN").value_or(QString());
    // The invalid bytes become replacement characters, but the value still runs on to the "9" and
    // the next line is parsed normally.
    EXPECT_TRUE(sn.contains(QChar(QChar::ReplacementCharacter))) << sn.toStdString();
    EXPECT_TRUE(sn.endsWith(QLatin1Char('9')));
    EXPECT_EQ(entries[1].value(u"SW"), s("1.05"));
}

TEST(HistoryEntries, SoftwareVersionRule)
{
    // -1 and sixteen F digits are both all ones, giving 65535.65535. 0x123456789 keeps bits 16-31
    // (0x2345 = 9029) and bits 0-15 (0x6789 = 26505). Texts that do not read as integers,
    // including empty and blank ones, come back untouched.
    const std::pair<const char *, const char *> cases[] = {
        {"65541", "1.05"},
        {"0x10005", "1.05"},
        {"0X10005", "1.05"},
        {"0x1000C", "1.12"},
        {"0x10064", "1.100"},
        {"0x20003", "2.03"},
        {"+65541", "1.05"},
        {"0", "0.00"},
        {"-1", "65535.65535"},
        {"0xFFFFFFFFFFFFFFFF", "65535.65535"},
        {"0x123456789", "9029.26505"}, // bits above 31 are dropped
        {" 65541 ", "1.05"},
        {"V1.2", "V1.2"},
        {" 1.2 ", "1.2"},
        {"abc", "abc"},
        {"0x", "0x"},
        {"0x1G", "0x1G"},
        {"0x10000000000000000", "0x10000000000000000"}, // more than 64 bits
        {"99999999999999999999", "99999999999999999999"}, // beyond 64-bit decimal
        {"12 34", "12 34"},
        {"-", "-"},
        {"1e5", "1e5"},
        {"", ""},
        {"   ", "   "},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(decodeHistorySwVersion(s(in)), s(out)) << in;
}

TEST(HistoryEntries, DataLogNames)
{
    // Only "D", ASCII digits and ".log" with nothing around them match: other letter cases, a
    // trailing line feed, a leading space and path parts all fail.
    const std::pair<QString, bool> cases[] = {
        {s("D1.log"), true},
        {s("D0123.log"), true},
        {s("d1.log"), false},
        {s("D.log"), false},
        {s("D1.LOG"), false},
        {s("D1xlog"), false},
        {s("xD1.log"), false},
        {s("D1.logx"), false},
        {s("D1.log\n"), false},
        {s(" D1.log"), false},
        {s("History.log"), false},
        {s("D\u0661.log"), false}, // a non-ASCII digit
        {s("D1/../x.log"), false},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(isDataLogName(name), expected) << name.toStdString();
    EXPECT_EQ(dataLogPath(s("D7.log")), s("/loggerData/D7.log"));
    EXPECT_EQ(QString::fromLatin1(kHistoryLogPath), s("/loggerData/History.log"));
}
