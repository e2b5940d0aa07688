// Formula.getResult and DependingOn: the evaluation of visibility and read-only rules
// against a value read from the sensor.

#include "sensor_config/parameter_config.h"

#include "test_support/test_support.h"

#include <gtest/gtest.h>

namespace {

// Builds a Formula from rule, parameter, comparison text and value type; the parameter is fixed at
// "IdX" because getResult receives its value directly.
Formula formula(FormulaType rule, const char *value, const char *valueType)
{
    return Formula{rule, QStringLiteral("IdX"), QString::fromLatin1(value), QString::fromLatin1(valueType)};
}

// Ordered from least to most serious, so a test can state the worst level one call should log.
enum class Log { none, warning, severe };

// Returns the most serious level recorded: Severe overrides everything, and Warning counts only
// while nothing worse has been seen.
Log loggedLevel(const RecordedLog &log)
{
    Log worst = Log::none;
    for (const LogRecord &r : log.records()) {
        if (r.level == LogLevel::Severe)
            worst = Log::severe;
        else if (r.level == LogLevel::Warning && worst == Log::none)
            worst = Log::warning;
    }
    return worst;
}

} // namespace

// Each row is one getResult call with its expected result and the worst log level it may produce;
// none of the rows throws.
TEST(Formula, GetResult)
{
    using F = FormulaType;
    struct Case {
        const char *what;
        Formula f;
        QVariant value;
        bool expected;
        Log log;
    };
    // Bitmask needs every mask bit set: 6 is binary 110, 7 & 6 = 6 gives true, 5 & 6 = 4 gives
    // false. The comparison text may be decimal or hex with either "0x" or "0X": 33 & 0x20 = 32
    // gives true. "bigger" is strict (10 > 10 is false). A sign is accepted in the comparison text
    // even for uint32. For strings, only equality (and deviceType) can be true, and it is
    // case-sensitive.
    const Case cases[] = {
        {"bitmask 6 of 7", formula(F::bitmask, "6", "uint32"), qint64(7), true, Log::none},
        {"bitmask 6 of 5", formula(F::bitmask, "6", "uint32"), qint64(5), false, Log::none},
        {"bitmask 6 of 6", formula(F::bitmask, "6", "uint32"), qint64(6), true, Log::none},
        {"bitmask hex", formula(F::bitmask, "0x20", "uint32"), 32, true, Log::none},
        {"bitmask upper-case hex prefix", formula(F::bitmask, "0X20", "uint32"), 33, true, Log::none},
        {"bigger 11 than 10", formula(F::bigger, "10", "uint32"), qint64(11), true, Log::none},
        {"bigger 10 than 10", formula(F::bigger, "10", "uint32"), qint64(10), false, Log::none},
        {"smaller with sign", formula(F::smaller, "-3", "uint32"), qint64(-4), true, Log::none},
        {"smaller with plus sign", formula(F::smaller, "+3", "uint32"), 2u, true, Log::none},
        {"equal integers", formula(F::equal, "3", "uint32"), qint64(3), true, Log::none},
        {"deviceType compares like equal", formula(F::deviceType, "RQ", "string"), QStringLiteral("RQ"), true, Log::none},
        {"string equal is exact", formula(F::equal, "RQ", "string"), QStringLiteral("rq"), false, Log::none},
        {"string bigger is never true", formula(F::bigger, "A", "string"), QStringLiteral("B"), false, Log::none},
        {"absent value", formula(F::equal, "3", "uint32"), QVariant(), false, Log::none},
        {"absent value of unsupported type", formula(F::equal, "3", "int16"), QVariant(), false, Log::none},
        {"int16 is not evaluated", formula(F::equal, "3", "int16"), qint64(3), false, Log::severe},
        {"boolean is no label", formula(F::equal, "3", "boolean"), qint64(3), false, Log::severe},
        {"static is not evaluated", formula(F::static_, "3", "uint32"), qint64(3), false, Log::severe},
        // A rule that cannot read its value gives false with a warning instead of an
        // error thrown into the page that evaluates it.
        {"text for an integer rule", formula(F::equal, "3", "uint32"), QStringLiteral("3"), false, Log::warning},
        {"real for an integer rule", formula(F::equal, "3", "uint32"), 3.0, false, Log::warning},
        {"bytes for an integer rule", formula(F::bitmask, "1", "uint32"), QByteArray("\x01", 1), false, Log::warning},
        {"integer for a text rule", formula(F::equal, "3", "string"), qint64(3), false, Log::warning},
        {"comparison text no number", formula(F::equal, "three", "uint32"), qint64(3), false, Log::warning},
        {"comparison text empty", formula(F::equal, "", "uint32"), qint64(0), false, Log::warning},
        {"comparison text bare hex prefix", formula(F::equal, "0x", "uint32"), qint64(0), false, Log::warning},
    };
    // A new RecordedLog for each row, so only that call's records are checked against the row's
    // level.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordedLog log;
        EXPECT_EQ(c.f.getResult(c.value), c.expected);
        EXPECT_EQ(loggedLevel(log), c.log);
    }
}

// The severe records name the cause, the unsupported data type or rule, so a bad definition can be
// found from the log.
TEST(Formula, UnsupportedLinesNameTheCause)
{
    RecordedLog log;
    formula(FormulaType::equal, "3", "int16").getResult(qint64(3));
    formula(FormulaType::static_, "3", "uint32").getResult(qint64(3));
    EXPECT_TRUE(log.contains(QStringLiteral("Function getResult do not support datatyp int16")));
    EXPECT_TRUE(log.contains(QStringLiteral("Function getResult do not support FormulaType static")));
}

// The rule is parsed without "invert", so it defaults to false.
TEST(DependingOn, InvertNegatesTheFormula)
{
    const DependingOn shown = DependingOn::fromJson(Json::parse(
        R"({"name": "pressure option", "formula": {"rule": "bitmask", "parameter": "IdOptionboard", "value": "32", "valueType": "uint32"}})"));
    EXPECT_FALSE(shown.invert);
    // 0x60 has bit 0x20 set, so the bitmask of 32 holds; 0x40 lacks it.
    EXPECT_TRUE(shown.evaluate(qint64(0x60)));
    EXPECT_FALSE(shown.evaluate(qint64(0x40)));

    // A copy with only invert changed, so the same formula is judged both ways.
    DependingOn hidden = shown;
    hidden.invert = true;
    EXPECT_FALSE(hidden.evaluate(qint64(0x60)));
    // No value read: the formula is false, so an inverted rule shows the entry.
    EXPECT_TRUE(hidden.evaluate(QVariant()));
    // getResult itself ignores invert.
    EXPECT_TRUE(hidden.formula.getResult(qint64(0x60)));
}
