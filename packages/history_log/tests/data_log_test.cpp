/*
 * Tests the data-log decoding API. It covers channel definition parsing, layout record sizes, keys
 * and refusals, and bounded big-endian reads. It checks the value text for each type and width,
 * and whole-log decoding with the runtime and status-word channels. It also covers empty results,
 * streaming that stops early, and reuse of one record object across layouts. The last checks are
 * the status-word and runtime texts, including reading a runtime back. Test bytes are built with
 * LogBytes, and def builds a HistoryFieldDef without going through parseFieldDefs.
 */
#include "history_log/data_log.h"

#include "log_bytes.h"
#include "qr_utils/errors.h"
#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Aggregation defaults to 0, which gives one value per channel.
HistoryFieldDef def(const char *name, const char *type, qint64 width, qint64 aggregation = 0)
{
    return HistoryFieldDef{s(name), s(type), width, aggregation};
}

// The largest record size a layout accepts; the overflow cases sit just above it.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

QCoro::Task<QString> runtimeAnswer(QString text)
{
    co_return text;
}

// The unreachable co_return makes this a coroutine, so the exception is carried by the task
// instead of leaving the call.
QCoro::Task<QString> failingRuntimeAnswer()
{
    throw Exception(QStringLiteral("no answer"));
    co_return QString();
}

} // namespace

TEST(FieldDefs, ParsedAndIgnoredTexts)
{
    const QList<HistoryFieldDef> defs = parseFieldDefs({
        s("x:u32:4:0:extra"),          // fields after the fourth are ignored; type upper-cased
        s(" T : f32 : 4 : 1 "),        // trimmed
        s("h:X:0x10:-2"),              // hexadecimal width, signed aggregation
        s("neg:U32:-4:0"),             // read here; refused by the layout
        s("three:U32:4"),              // three fields
        s("e::4:0"),                   // empty type
        s(":U32:4:0"),                 // empty name
        s("w:U32:four:0"),             // width no number
        s("a:U32:4:0|b:F32:4:1"),      // fourth field "0|b"
        s("g:U32:4:1.0"),              // aggregation no integer
    });
    // The survivors keep their input order; every other text drops out without an error.
    const QList<HistoryFieldDef> expected = {
        def("x", "U32", 4), def("T", "F32", 4, 1), def("h", "X", 16, -2), def("neg", "U32", -4),
    };
    EXPECT_EQ(defs, expected);
}

TEST(DataLogLayout, RecordSizeKeysAndRefusedChannels)
{
    // aggregation 1 takes three values, every other aggregation one
    const DataLogLayout layout = makeDataLogLayout(
        {def("T", "F32", 4, 1), def("RT", "U32", 4), def("ERR", "U16", 2), def("Q", "U8", 1, 2), def("T.min", "U8", 1)});
    // T with aggregation 1 reads 4 bytes three times (avg, min, max): 12 + 4 + 2 + 1 + 1 = 20.
    // Five channels give six keys, because T already produced "T.min" and the later T.min channel
    // reuses that place.
    EXPECT_EQ(layout.recordSize, 4 * 3 + 4 + 2 + 1 + 1);
    // a key produced twice stays at its first place
    EXPECT_EQ(layout.keys, (QStringList{s("T.avg"), s("T.min"), s("T.max"), s("RT"), s("ERR"), s("Q")}));

    // a negative width would read before the record's start: refused, naming the channel
    try {
        // The message must name the refused channel and its width.
        makeDataLogLayout({def("a", "X", -4), def("b", "U32", 8)});
        FAIL() << "negative width accepted";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().contains(s("\"a\""))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(s("-4"))) << e.message().toStdString();
    }
    // a record size beyond 64 bits: refused, naming the channel that overflows it
    const struct {
        QList<HistoryFieldDef> defs;
        const char *channel;
    } overflows[] = {
        {{def("big", "X", kMax / 3 + 1, 1)}, "\"big\""},
        {{def("a", "X", kMax), def("b", "X", 1)}, "\"b\""},
        {{def("a", "X", kMax / 2), def("b", "X", kMax / 2), def("c", "X", 2)}, "\"c\""},
    };
    // Each case overflows on the named channel: (kMax / 3 + 1) * 3 passes kMax; kMax + 1 overflows
    // on b; kMax / 2 twice is kMax - 1, and c's 2 passes kMax.
    for (const auto &c : overflows) {
        try {
            makeDataLogLayout(c.defs);
            ADD_FAILURE() << "overflow accepted: " << c.channel;
        } catch (const Exception &e) {
            EXPECT_TRUE(e.message().contains(s(c.channel))) << e.message().toStdString();
        }
    }
    EXPECT_EQ(makeDataLogLayout({def("a", "X", kMax)}).recordSize, kMax); // fits: allowed
    // decodeDataLog builds the same layout, so it refuses the same definitions.
    EXPECT_THROW(decodeDataLog(QByteArray(64, '\0'), {def("a", "X", -4), def("b", "U32", 8)}), Exception);
}

TEST(DataLog, ReadUnsignedValueChecksWidthAndBothEnds)
{
    // The value is laid out most significant byte first, so a 1-byte read at offset 0 gives 0x01
    // and a 2-byte read at offset 6 gives 0x0708.
    const QByteArray bytes = LogBytes().u(0x0102030405060708ULL, 8);
    struct Case {
        qint64 offset;
        qint64 width;
        std::optional<quint64> expected;
    };
    // Only widths 1, 2, 4 and 8 read. A negative offset, or one where offset + width passes 8,
    // gives none. kMax and kMax - 3 also give none, so the bound check holds even where offset +
    // width would overflow 64 bits.
    const Case cases[] = {
        {0, 1, 0x01}, {6, 2, 0x0708}, {4, 4, 0x05060708}, {0, 8, 0x0102030405060708ULL},
        {0, 3, std::nullopt}, {0, 0, std::nullopt}, {0, 16, std::nullopt}, {-1, 1, std::nullopt},
        {7, 2, std::nullopt}, {8, 1, std::nullopt}, {kMax, 8, std::nullopt}, {kMax - 3, 4, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readUnsignedValue(bytes, c.offset, c.width), c.expected) << c.offset << "/" << c.width;
    // The full unsigned range reads back: all 64 bits set stay set.
    EXPECT_EQ(readUnsignedValue(LogBytes().u(~0ULL, 8).bytes(), 0, 8), ~0ULL);
}

TEST(DataLog, ValueTextsOfEveryTypeAndWidth)
{
    struct Case {
        QByteArray bytes;
        HistoryFieldDef field;
        const char *expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Integer types print in decimal, and a channel named as a runtime prints days, hours, minutes
    // and seconds: 90061 = 86400 + 3600 + 60 + 1. F32 values are widened to double before
    // printing, which is why 0.1f shows 0.10000000149011612; integral values keep ".0".
    const Case cases[] = {
        {LogBytes().u(4000000000u, 4), def("v", "U32", 4), "4000000000"},
        {LogBytes().u(90061, 4), def("rt", "U32", 4), "1d 1h 1m 1s"},
        {LogBytes().u(90061, 4), def(" Runtime ", "U32", 4), "1d 1h 1m 1s"},
        {LogBytes().u(12345678901234ULL, 8), def("v", "U64", 8), "12345678901234"},
        {LogBytes().u(~0ULL, 8), def("v", "U64", 8), "18446744073709551615"}, // unsigned, not -1
        {LogBytes().u(90061, 8), def("RT", "U64", 8), "1d 1h 1m 1s"},
        {LogBytes().f32(0.1f), def("v", "F32", 4), "0.10000000149011612"},
        {LogBytes().f32(21.0f), def("v", "F32", 4), "21.0"},
        {LogBytes().f32(-2.5f), def("v", "F32", 4), "-2.5"},
        {LogBytes().f32(float(nan)), def("v", "F32", 4), "NaN"},
        {LogBytes().f32(float(-inf)), def("v", "F32", 4), "-Infinity"},
        {LogBytes().f32(90061.0f), def("RT", "F32", 4), "90061.0"}, // a float runtime stays a number
        {LogBytes().f64(21.0), def("v", "F64", 8), "21.0"},
        {LogBytes().f64(0.1), def("v", "F64", 8), "0.1"},
        {LogBytes().f64(1e-7), def("v", "F64", 8), "1e-7"},
        {LogBytes().f64(1.5e-7), def("v", "F64", 8), "1.5e-7"},
        {LogBytes().f64(0.000001), def("v", "F64", 8), "0.000001"},
        {LogBytes().f64(1e21), def("v", "F64", 8), "1e+21"},
        {LogBytes().f64(1e20), def("v", "F64", 8), "100000000000000000000.0"},
        {LogBytes().f64(123.456), def("v", "F64", 8), "123.456"},
        {LogBytes().f64(0.0), def("v", "F64", 8), "0.0"},
        {LogBytes().f64(nan), def("v", "F64", 8), "NaN"},
        {LogBytes().f64(inf), def("v", "F64", 8), "Infinity"},
        {LogBytes().f64(-inf), def("v", "F64", 8), "-Infinity"},
        {LogBytes().f64(5e-324), def("v", "F64", 8), "5e-324"},
        // other types, or widths that do not match the type: the bytes
        {LogBytes().u(0x1234, 2), def("v", "U16", 2), "raw:12 34"},
        {LogBytes().u(0x1234, 2), def("v", "U32", 2), "raw:12 34"},
        {LogBytes().u(0xAB, 1), def("v", "U8", 1), "raw:ab"},
        {LogBytes().f64(1.0), def("v", "F32", 8), "raw:3f f0 00 00 00 00 00 00"},
        {LogBytes().u(0x0102030405060708ULL, 8), def("v", "U32", 8), "raw:01 02 03 04 05 06 07 08"},
        {LogBytes().u(1, 4), def("v", "F64", 4), "raw:00 00 00 01"},
        {LogBytes().u(1, 3), def("v", "TEXT", 3), "raw:00 00 01"},
        {QByteArray(), def("v", "X", 0), "raw:"},
        // reads outside the bytes
        {LogBytes().u(1, 2), def("v", "U32", 4), "decode-error"},
        {QByteArray(), def("v", "U16", 2), "decode-error"},
    };
    // Exponent form appears below 0.000001 and from 1e21 up; NaN and the infinities are spelled
    // out. In these cases only U32 and F32 at width 4 and U64 and F64 at width 8 are decoded;
    // anything else, U16 and U8 included, prints its bytes as lowercase hex after "raw:", and a
    // read past the end prints "decode-error".
    for (const Case &c : cases)
        EXPECT_EQ(decodeFieldValue(c.bytes, 0, c.field), s(c.expected)) << c.expected;

    const QByteArray four = LogBytes().u(7, 4);
    // Offset -1, a 4-byte read at offset 2 of 4 bytes, offset kMax and a negative width all fail;
    // the last line's 2-byte read at offset 2 fits exactly.
    EXPECT_EQ(decodeFieldValue(four, -1, def("v", "U16", 2)), s("decode-error"));
    EXPECT_EQ(decodeFieldValue(four, 2, def("v", "U32", 4)), s("decode-error"));
    EXPECT_EQ(decodeFieldValue(four, kMax, def("v", "U8", 1)), s("decode-error"));
    EXPECT_EQ(decodeFieldValue(four, 0, def("v", "U32", -4)), s("decode-error"));
    EXPECT_EQ(decodeFieldValue(four, 2, def("v", "U16", 2)), s("raw:00 07"));
}

TEST(DataLog, RecordsRemainderAndSpecialChannels)
{
    // T:F32:4:1, RT:U32:4:0, ERR:U16:2:0 -> 18 bytes a record; 40 bytes: two records, 4 left
    const QList<HistoryFieldDef> defs =
        parseFieldDefs({s("T:F32:4:1"), s("RT:U32:4:0"), s("ERR:U16:2:0")});
    // Two 18-byte records; the last four bytes fill no record and become the remainder.
    const QByteArray bytes = LogBytes()
                                 .f32(20.5f).f32(-1.0f).f32(21.0f).u(90061, 4).u(5, 2)
                                 .f32(0.1f).f32(0.0f).f32(1e30f).u(0, 4).u(0xFFFF, 2)
                                 .u(0xDEADBEEF, 4);
    ASSERT_EQ(bytes.size(), 40);
    const DecodedLogResult r = decodeDataLog(bytes, defs);
    EXPECT_EQ(r.keys, (QStringList{s("T.avg"), s("T.min"), s("T.max"), s("RT"), s("ERR")}));
    ASSERT_EQ(r.records.size(), 2);
    EXPECT_EQ(r.remainder, 4);
    // ERR prints as hex with two digits per byte, "0x0005", and errorBitWidth is its width in
    // bits, 2 * 8 = 16.
    EXPECT_EQ(r.records[0].values, (QStringList{s("20.5"), s("-1.0"), s("21.0"), s("1d 1h 1m 1s"), s("0x0005")}));
    EXPECT_EQ(r.records[0].runtime, 90061u);
    EXPECT_EQ(r.records[0].errorCode, 5u);
    EXPECT_EQ(r.records[0].errorBitWidth, 16);
    EXPECT_EQ(r.records[1].values,
              (QStringList{s("0.10000000149011612"), s("0.0"), s("1.0000000150474662e+30"), s("0d 0h 0m 0s"), s("0xFFFF")}));
    EXPECT_EQ(r.records[1].runtime, 0u);
    // value() looks a key up in one record; an unknown key or a record index past the end gives
    // none.
    EXPECT_EQ(r.value(1, u"ERR"), s("0xFFFF"));
    EXPECT_EQ(r.value(1, u"nope"), std::nullopt);
    EXPECT_EQ(r.value(2, u"ERR"), std::nullopt);

    struct Case {
        const char *name;
        QList<HistoryFieldDef> defs;
        QByteArray bytes;
        QStringList values;
        std::optional<quint64> errorCode;
        std::optional<int> errorBitWidth;
        std::optional<quint64> runtime;
    };
    // Runtime and status word come from the unsigned read of the channel whatever its type, so a
    // U16 runtime still sets 300 and an F32 status word gives 0x80000001; a width the reader
    // refuses (3) or aggregation 1 leaves them unset.
    const Case cases[] = {
        {"runtime of another type still sets the runtime", {def("rt", "U16", 2)}, LogBytes().u(300, 2),
         {s("raw:01 2c")}, std::nullopt, std::nullopt, 300},
        {"one-byte status word", {def("ERR", "U8", 1)}, LogBytes().u(9, 1), {s("0x09")}, 9, 8, std::nullopt},
        {"an F32 status word is read as an integer", {def("Error", "F32", 4)}, LogBytes().u(0x80000001u, 4),
         {s("0x80000001")}, 0x80000001u, 32, std::nullopt},
        {"an 8-byte status word stays unsigned", {def("err", "U64", 8)}, LogBytes().u(~0ULL, 8),
         {s("0xFFFFFFFFFFFFFFFF")}, ~0ULL, 64, std::nullopt},
        {"a status word of width 3 has no value", {def("ERR", "U24", 3)}, LogBytes().u(9, 3), {s("raw:00 00 09")},
         std::nullopt, std::nullopt, std::nullopt},
        {"aggregated status word: three texts, no code", {def("ERR", "U32", 4, 1)},
         LogBytes().u(1, 4).u(2, 4).u(3, 4), {s("1"), s("2"), s("3")}, std::nullopt, std::nullopt, std::nullopt},
        {"aggregated runtime: three texts, no runtime", {def("RT", "U32", 4, 1)},
         LogBytes().u(60, 4).u(61, 4).u(62, 4), {s("0d 0h 1m 0s"), s("0d 0h 1m 1s"), s("0d 0h 1m 2s")},
         std::nullopt, std::nullopt, std::nullopt},
        {"aggregation 2 is one value", {def("v", "U32", 4, 2)}, LogBytes().u(7, 4), {s("7")}, std::nullopt,
         std::nullopt, std::nullopt},
        {"the last status word and runtime with a value win",
         {def("ERR", "U8", 1), def("RT", "U32", 4), def("Error", "U16", 2), def("ERROR", "U24", 3), def("runtime", "U8", 1)},
         LogBytes().u(1, 1).u(100, 4).u(2, 2).u(3, 3).u(50, 1),
         {s("0x01"), s("0d 0h 1m 40s"), s("0x0002"), s("raw:00 00 03"), s("raw:32")}, 2, 16, 50},
        {"a channel named twice keeps its first place and the later value",
         {def("v", "U32", 4), def("w", "U8", 1), def("v", "U8", 1)}, LogBytes().u(7, 4).u(8, 1).u(9, 1),
         {s("raw:09"), s("raw:08")}, std::nullopt, std::nullopt, std::nullopt},
        {"zero-width channel beside others", {def("z", "U32", 0), def("v", "U8", 1)}, LogBytes().u(5, 1),
         {s("raw:"), s("raw:05")}, std::nullopt, std::nullopt, std::nullopt},
    };
    // Each case is exactly one record. In the mixed case ERROR has width 3 and gives no value, so
    // Error's 2 at 16 bits stays the code, while runtime's 50 replaces RT's 100. In the
    // repeated-name case v keeps its first place but holds the later U8 value 9.
    for (const Case &c : cases) {
        const DecodedLogResult result = decodeDataLog(c.bytes, c.defs);
        ASSERT_EQ(result.records.size(), 1) << c.name;
        EXPECT_EQ(result.remainder, 0) << c.name;
        const DataLogRecord &record = result.records[0];
        EXPECT_EQ(record.values, c.values) << c.name;
        EXPECT_EQ(record.errorCode, c.errorCode) << c.name;
        EXPECT_EQ(record.errorBitWidth, c.errorBitWidth) << c.name;
        EXPECT_EQ(record.runtime, c.runtime) << c.name;
    }
}

TEST(DataLog, EmptyResults)
{
    const QByteArray ten(10, '\x01');
    struct Case {
        const char *name;
        QList<HistoryFieldDef> defs;
        QByteArray bytes;
        qint64 remainder;
    };
    // Record size 0 decodes nothing and leaves no remainder; a record larger than the file makes
    // the whole file the remainder. Keys stay empty whenever no record is decoded, even when the
    // layout has channels.
    const Case cases[] = {
        {"no channels", {}, ten, 0},
        {"record size 0", {def("a", "U32", 0), def("b", "X", 0, 1)}, ten, 0},
        {"file shorter than a record", {def("a", "X", 11)}, ten, 10},
        {"empty file", {def("a", "U32", 4)}, QByteArray(), 0},
        {"record larger than any file", {def("a", "X", kMax)}, ten, 10},
    };
    for (const Case &c : cases) {
        const DecodedLogResult r = decodeDataLog(c.bytes, c.defs);
        EXPECT_TRUE(r.records.isEmpty()) << c.name;
        EXPECT_TRUE(r.keys.isEmpty()) << c.name;
        EXPECT_EQ(r.remainder, c.remainder) << c.name;
    }
}

TEST(DataLog, StreamingStopsWhenAsked)
{
    const DataLogLayout layout = makeDataLogLayout({def("v", "U16", 2)});
    const QByteArray bytes = LogBytes().u(1, 2).u(2, 2).u(3, 2).u(4, 2).u(5, 1);
    // One 2-byte channel over 9 bytes: four records and one byte left.
    EXPECT_EQ(dataLogRecordCount(bytes.size(), layout), 4);
    EXPECT_EQ(dataLogRemainder(bytes.size(), layout), 1);
    QStringList seen;
    // The callback returns true for index 0 and false for index 1, so two records are seen and
    // complete is false.
    const bool complete = forEachDataLogRecord(bytes, layout, [&seen](qint64 index, DataLogRecord &&record) {
        seen.append(record.values[0]);
        return index < 1;
    });
    EXPECT_FALSE(complete);
    EXPECT_EQ(seen, (QStringList{s("raw:00 01"), s("raw:00 02")}));
    // Random access: record 3 starts at byte 3 * 2 = 6.
    EXPECT_EQ(decodeDataLogRecord(bytes, layout, 3).values, QStringList{s("raw:00 04")});
}

// The streaming decoder writes each record into the same object: texts a consumer
// kept (shared or moved) stay as they were, and nothing of an earlier record is left
// in a later one, also across layouts.
TEST(DataLog, RecordsDecodedIntoOneObjectKeepWhatWasTaken)
{
    // 4 + 2 + 8 = 14 bytes a record, two records in the buffer.
    const DataLogLayout layout = makeDataLogLayout({def("RT", "U32", 4), def("ERR", "U16", 2), def("F", "F64", 8)});
    const QByteArray bytes = LogBytes().u(90061, 4).u(5, 2).f64(0.1).u(7, 4).u(0, 2).f64(-12345.678).bytes();
    QList<QStringList> shared;
    QList<DataLogRecord> moved;
    forEachDataLogRecord(bytes, layout, [&](qint64 index, DataLogRecord &&record) {
        shared.append(record.values);
        if (index == 1)
            moved.append(std::move(record));
        return true;
    });
    const QStringList first{s("1d 1h 1m 1s"), s("0x0005"), s("0.1")};
    // Second record: runtime 7 seconds, status 0, and -12345.678 printed as it is.
    const QStringList second{s("0d 0h 0m 7s"), s("0x0000"), s("-12345.678")};
    EXPECT_EQ(shared, (QList<QStringList>{first, second}));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0].values, second);
    EXPECT_EQ(moved[0].runtime, 7u);
    EXPECT_EQ(moved[0].errorCode, 0u);

    DataLogRecord reused = decodeDataLogRecord(bytes, layout, 0);
    // Decoding a single X channel into the used record replaces its values and clears runtime and
    // status fields, because that layout sets none of them.
    decodeDataLogRecordInto(bytes, makeDataLogLayout({def("v", "X", 2)}), 0, reused);
    EXPECT_EQ(reused.values, QStringList{s("raw:00 01")});
    EXPECT_FALSE(reused.runtime || reused.errorCode || reused.errorBitWidth);
}

TEST(DataLog, SpecialChannelNames)
{
    // Runtime names are "RT" or "RUNTIME" in any case, with surrounding white space ignored; a
    // space inside, extra letters or a shorter word do not match.
    for (const char *name : {"RT", "rt", " Runtime ", "RUNTIME"})
        EXPECT_TRUE(isRuntimeField(s(name))) << name;
    for (const char *name : {"R T", "RTC", "run", "", "ERR"})
        EXPECT_FALSE(isRuntimeField(s(name))) << name;
    // Status-word names are "ERR" or "ERROR" in the same way; "ERRS" and "E" do not match.
    for (const char *name : {"ERR", "err", "\tError ", "ERROR"})
        EXPECT_TRUE(isErrorField(s(name))) << name;
    for (const char *name : {"ERRS", "E", "", "RT"})
        EXPECT_FALSE(isErrorField(s(name))) << name;
}

TEST(DataLog, ErrorHexAndRuntimeTexts)
{
    // Two hex digits per byte, upper case, zero-padded; a value wider than that is not cut, so
    // 0xABC with 1 byte stays "0xABC".
    EXPECT_EQ(formatErrorHex(5, 2), s("0x0005"));
    EXPECT_EQ(formatErrorHex(5, 4), s("0x00000005"));
    EXPECT_EQ(formatErrorHex(0xABC, 1), s("0xABC"));
    EXPECT_EQ(formatErrorHex(~0ULL, 8), s("0xFFFFFFFFFFFFFFFF"));

    // The largest 64-bit value is 213503982334601 whole days with 25215 seconds left over, that is
    // 7h 0m 15s.
    const std::pair<quint64, const char *> runtimes[] = {
        {0, "0d 0h 0m 0s"},
        {90061, "1d 1h 1m 1s"},
        {86399, "0d 23h 59m 59s"},
        {8640000 + 3723, "100d 1h 2m 3s"},
        {~0ULL, "213503982334601d 7h 0m 15s"},
    };
    for (const auto &[seconds, text] : runtimes)
        EXPECT_EQ(formatRuntime(seconds), s(text)) << seconds;

    // Every part needs its number followed directly by its unit, parts separated by white space,
    // with white space also allowed around the text. Seconds above 59 are accepted. A sign, a
    // missing part or trailing text gives none. So do days whose seconds exceed the 64-bit signed
    // range: 106751991167301 * 86400 is past the maximum.
    const std::pair<const char *, std::optional<qint64>> readBack[] = {
        {"1d 1h 1m 1s", 90061},
        {"  100d\t4h  22m \n3s ", 8640000 + 4 * 3600 + 22 * 60 + 3},
        {"0d 0h 0m 0s", 0},
        {"0d 0h 0m 90s", 90},
        {"1d1h 1m 1s", std::nullopt},
        {"1d 1h 1m", std::nullopt},
        {"-1d 1h 1m 1s", std::nullopt},
        {"1d 1h 1m 1s x", std::nullopt},
        {"1d 1h 1m 1s\n", 90061},
        {"", std::nullopt},
        {"106751991167301d 0h 0m 0s", std::nullopt}, // days beyond 64-bit seconds
        {"99999999999999999999d 0h 0m 0s", std::nullopt},
    };
    for (const auto &[text, seconds] : readBack)
        EXPECT_EQ(parseRuntimeText(s(text)), seconds) << text;

    // 100d 4h 22m 3s = 8640000 + 14400 + 1320 + 3 = 8655723; an empty answer or a task that throws
    // gives none instead of an error.
    EXPECT_EQ(runTask(readCurrentRuntimeSeconds(runtimeAnswer(s("100d 4h 22m 3s")))), 8655723);
    EXPECT_EQ(runTask(readCurrentRuntimeSeconds(runtimeAnswer(QString()))), std::nullopt);
    EXPECT_EQ(runTask(readCurrentRuntimeSeconds(failingRuntimeAnswer())), std::nullopt);
}
