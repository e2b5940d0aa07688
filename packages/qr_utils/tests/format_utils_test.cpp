/*
 * Checks formatInt, formatDouble, formatValue and formatEnum against tables of inputs and exact
 * expected texts, and checks the trace lines they log and the Exceptions they raise; each loop
 * prints the failing row's inputs.
 */
#include "qr_utils/format_utils.h"

#include "qr_utils/errors.h"
#include "qr_utils/time_utils.h"
#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QList>

#include <cmath>
#include <limits>

namespace {

struct IntCase {
    qint64 value;
    const char *datatype;
    const char *format;
    const char *expected;
};

struct DoubleCase {
    const char *format;
    double value;
    const char *expected;
};

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// These reach the non-finite branches: NaN and ±Infinity texts under empty, N, F and E formats, an
// Exception under D and X.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(FormatInt, DataTypesAndLetters)
{
    // Traced: 0x0003007B splits into high word 3 and low word 0x7B = 123, already two digits, so
    // "3.123"; 93784 s is 86400 s (1 day) plus 7384 s, that is 2 h 3 min 4 s; the minimum qint64
    // negated in unsigned arithmetic is 2^63, hence 8 and fifteen zeros; "Dx" fails to parse and
    // "D-3" asks a negative width, so both stay unpadded.
    const IntCase cases[] = {
        // version: high word, full stop, low word with two digits at least; the format is ignored
        {0x0001000A, "version", "", "1.10"},
        {0x00020005, "version", "X4", "2.05"},
        {0x0003007B, "version", "", "3.123"},
        {0, "version", "", "0.00"},
        // runtime: days, hours, minutes, seconds without leading zeros
        {93784, "runtime", "", "1d 2h 3m 4s"},
        {0, "runtime", "D4", "0d 0h 0m 0s"},
        {86399, "runtime", "", "0d 23h 59m 59s"},
        {-93784, "runtime", "", "-1d 2h 3m 4s"},
        // D: zero-padded decimal, the sign stays in front
        {42, "uint16", "D4", "0042"},
        {42, "uint16", "d4", "0042"},
        {123456, "uint32", "D4", "123456"},
        {-42, "int16", "D4", "-0042"},
        {-5, "int16", "D", "-5"},
        {0, "uint16", "D3", "000"},
        // X: upper-case hexadecimal
        {255, "uint16", "X4", "00FF"},
        {255, "uint16", "x", "FF"},
        {3735928559LL, "uint32", "X8", "DEADBEEF"},
        {-255, "int16", "X4", "-00FF"},
        {std::numeric_limits<qint64>::min(), "int64", "X", "-8000000000000000"},
        // N: exactly that many fraction digits
        {7, "uint16", "N3", "7.000"},
        {7, "uint16", "n3", "7.000"},
        {-5, "int16", "N2", "-5.00"},
        {5, "uint16", "N", "5"},
        // another letter, no format, a digit count that is no number
        {7, "uint16", "Q5", "7"},
        {-7, "int16", "Q5", "-7"},
        {123, "int32", "", "123"},
        {-123, "int32", "", "-123"},
        {42, "uint16", "Dx", "42"},
        {42, "uint16", "D-3", "42"},
    };
    for (const IntCase &c : cases) {
        EXPECT_EQ(formatInt(c.value, s(c.datatype), s(c.format)), s(c.expected))
            << c.value << " " << c.datatype << " " << c.format;
    }
}

TEST(FormatInt, DateTimeUsesThePatternOnLocalTime)
{
    // The value is built from a local QDateTime, and the datetime branch formats it back as local
    // time with the pattern in format.
    const qint64 value = toUnixTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    EXPECT_EQ(formatInt(value, s("datetime"), s("yyyy-MM-dd HH:mm:ss")), s("2024-03-05 14:07:09"));
    EXPECT_EQ(formatInt(value, s("datetime"), s("dd.MM.yyyy")), s("05.03.2024"));
    // The largest qint64 is expected to raise Exception rather than give a text.
    EXPECT_THROW(formatInt(std::numeric_limits<qint64>::max(), s("datetime"), s("yyyy")), Exception);
}

TEST(FormatInt, FractionDigitsOutOfRangeAreAnError)
{
    EXPECT_NO_THROW(formatInt(1, s("uint16"), s("N20")));
    // N checks its digit count against 0 to 20 even for integers, so N21 throws while N20 appends
    // twenty zeros.
    EXPECT_THROW(formatInt(1, s("uint16"), s("N21")), Exception);
}

// Polled values are formatted every second: the trace line goes out at FINE, not INFO.
TEST(FormatInt, TraceLineIsDebugLevel)
{
    RecordedLog log;
    formatInt(7, s("uint16"), s("N3"));
    ASSERT_EQ(log.records().size(), 1);
    EXPECT_EQ(log.records().first().level, LogLevel::Fine);
    EXPECT_EQ(log.records().first().message, s("formatInt(sParaDatatyp: uint16, sFormat: N3)"));
}

TEST(FormatDouble, TraceLineIsDebugLevelAndOnlyWithAFormat)
{
    RecordedLog log;
    // An empty format returns the shortest text before the trace line, so nothing is logged.
    formatDouble(s(""), 1.5);
    EXPECT_TRUE(log.records().isEmpty());
    formatDouble(s("F2"), 1.5);
    ASSERT_EQ(log.records().size(), 1);
    EXPECT_EQ(log.records().first().level, LogLevel::Fine);
    EXPECT_EQ(log.records().first().message, s("formatDouble(sFormat: F2)"));
}

TEST(FormatDouble, ShortestRoundTripText)
{
    // Traced: 1.2345678901234568e20 writes 21 fixed digits, too many for the whole-number
    // shortcut, so its 17 scientific digits with exponent 20 put the point after 21 places and
    // four zeros fill the gap; 1e21 puts it after 22, past the limit, so exponent form. 0.000001
    // comes out of to_chars as "1e-06", point position -5, inside the bound, giving "0." plus five
    // zeros plus 1; 1e-7 gives -6 and stays exponential.
    const DoubleCase cases[] = {
        {"", 5.0, "5.0"},
        {"", 0.1, "0.1"},
        {"", 0.1 + 0.2, "0.30000000000000004"},
        {"", 1.0 / 3, "0.3333333333333333"},
        {"", -2.5, "-2.5"},
        {"", 123456789.125, "123456789.125"},
        {"", 1e20, "100000000000000000000.0"},
        {"", 1e21, "1e+21"},
        {"", 1.2345678901234568e20, "123456789012345680000.0"},
        {"", 1.2345678901234568e21, "1.2345678901234568e+21"},
        {"", 1e6, "1000000.0"},
        {"", 0.001, "0.001"},
        {"", 0.0000015, "0.0000015"},
        {"", 0.000001, "0.000001"},
        {"", 1e-7, "1e-7"},
        {"", 1.5e-7, "1.5e-7"},
        {"", -1.5e-7, "-1.5e-7"},
        {"", 1.7976931348623157e308, "1.7976931348623157e+308"},
        {"", 5e-324, "5e-324"},
        {"", 0.0, "0.0"},
        {"", -0.0, "-0.0"},
        {"", kNaN, "NaN"},
        {"", -kInf, "-Infinity"},
        // another letter formats as without a format
        {"Q3", 2.5, "2.5"},
    };
    for (const DoubleCase &c : cases)
        EXPECT_EQ(formatDouble(s(c.format), c.value), s(c.expected)) << c.format << " " << c.value;
}

TEST(FormatDouble, Letters)
{
    // Traced: -0.5 truncates to -0.0, not below zero, so D shows no sign. F2 of -0.001 keeps no
    // digits; the next digit 1 rounds down to "0", padded to "000" and split as "0.00", sign kept.
    // E1 of 9.96 rounds "99" up to "100", one digit too many, so a zero goes and the exponent
    // becomes 1. X of 2^64 takes the wide path: mantissa 2^52, shift 12, thirteen zeros behind the
    // 1 plus three zero nibbles.
    const DoubleCase cases[] = {
        // D and X truncate toward zero
        {"D4", 42.9, "0042"},
        {"D4", -42.9, "-0042"},
        {"D", -0.5, "0"},
        {"d2", 7.0, "07"},
        {"D", 1e20, "100000000000000000000"},
        {"X4", 255.7, "00FF"},
        {"x", -255.7, "-FF"},
        {"X", 18446744073709551616.0, "10000000000000000"},
        {"X", 1e20, "56BC75E2D63100000"},
        // N and F: fixed point, rounded to the nearest, halves away from zero
        {"F3", 1.5, "1.500"},
        {"N2", 3.14159, "3.14"},
        {"n2", 1.005, "1.00"}, // 1.005 is stored as 1.00499999...
        {"F2", 0.125, "0.13"},
        {"F0", 2.5, "3"},
        {"F0", -2.5, "-3"},
        {"F", 1.4, "1"},
        {"F1", 9.96, "10.0"},
        {"F2", 0.0, "0.00"},
        {"F2", 0.004, "0.00"},
        {"F2", 0.005, "0.01"}, // 0.005 is stored as 0.005000000000000000104...
        {"F2", -0.001, "-0.00"},
        {"F2", 1e21, "1000000000000000000000.00"},
        {"N20", 0.1, "0.10000000000000000555"},
        {"F2", kNaN, "NaN"},
        {"F2", -kInf, "-Infinity"},
        // E: mantissa, e, sign, exponent without leading zeros
        {"E2", 12345.0, "1.23e+4"},
        {"e2", 12355.0, "1.24e+4"},
        {"E2", -12345.0, "-1.23e+4"},
        {"E0", 5.0, "5e+0"},
        {"E3", 0.00012345, "1.234e-4"}, // stored as 1.2344999...e-4
        {"E1", 9.96, "1.0e+1"},
        {"E2", 0.0, "0.00e+0"},
        {"E1", 1e300, "1.0e+300"},
    };
    for (const DoubleCase &c : cases)
        EXPECT_EQ(formatDouble(s(c.format), c.value), s(c.expected)) << c.format << " " << c.value;
}

TEST(FormatDouble, Errors)
{
    // D and X need a finite value to truncate, so NaN and both infinities must throw.
    for (const char *format : {"D", "X4"}) {
        for (double v : {kNaN, kInf, -kInf})
            EXPECT_THROW(formatDouble(s(format), v), Exception) << format << " " << v;
    }
    // F-1 and E-2 parse as negative counts and fail the 0 to 20 check just as 21 does.
    for (const char *format : {"N21", "F21", "E21", "F-1", "E-2"})
        EXPECT_THROW(formatDouble(s(format), 1.0), Exception) << format;
    EXPECT_NO_THROW(formatDouble(s("F20"), 1.0));
    EXPECT_NO_THROW(formatDouble(s("E20"), 1.0));
}

TEST(FormatValue, DispatchesOnTheValueKind)
{
    struct Case {
        QVariant value;
        const char *datatype;
        const char *format;
        const char *expected;
    };
    // Rows check the branch each variant kind reaches: doubles and floats go to formatDouble,
    // integers of any width to formatInt, texts come back unchanged even when empty; the bool and
    // byte-array rows are expected to fall to the final empty text.
    const QList<Case> cases = {
        {QVariant(), "uint16", "D4", ""},
        {QVariant(2.5), "float", "F2", "2.50"},
        {QVariant(2.5f), "float", "", "2.5"},
        {QVariant(42), "uint16", "D4", "0042"},
        {QVariant(qint64(-42)), "int32", "D4", "-0042"},
        {QVariant(quint16(255)), "uint16", "X4", "00FF"},
        {QVariant(0x0001000A), "version", "", "1.10"},
        // a text ignores data type and format
        {QVariant(s("abc")), "version", "D4", "abc"},
        {QVariant(QString()), "uint16", "N2", ""},
        // anything else is the empty text
        {QVariant(true), "uint16", "", ""},
        {QVariant(QByteArray("12")), "uint16", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatValue(c.value, s(c.datatype), s(c.format)), s(c.expected)) << c.value.typeName();
}

TEST(FormatEnum, FirstMatchingLabelOrUnknown)
{
    struct Option {
        QString label;
        qint64 value;
    };
    // Value 1 appears twice to show that the first matching option wins; an empty list gives
    // Unknown.
    const QList<Option> options = {{s("Off"), 0}, {s("On"), 1}, {s("Also on"), 1}, {s("Auto"), 2}};
    EXPECT_EQ(formatEnum(1, options), s("On"));
    EXPECT_EQ(formatEnum(2, options), s("Auto"));
    EXPECT_EQ(formatEnum(9, options), s("Unknown"));
    EXPECT_EQ(formatEnum(0, QList<Option>{}), s("Unknown"));
}
