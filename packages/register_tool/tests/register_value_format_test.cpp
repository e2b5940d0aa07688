// The value formats: how a read value is shown and how an entered value is encoded, and the
// editor's rules for types, formats, names and field errors.

#include "qt_print.h"
#include "register_tool/register_editor_state.h"
#include "register_tool/register_value_format.h"
#include "qr_utils/errors.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace {

// Builds a register definition that sets only the type, the format and an optional entered value.
// Every other field keeps its default, so each case below varies just these three.
ModbusRegisterDefinition001 definition(ModbusDataType type, ModbusRegisterValueFormat001 format,
                                       std::optional<ParaValue> value = std::nullopt)
{
    ModbusRegisterDefinition001 d;
    d.dataType = type;
    d.valueFormat = format;
    d.value = std::move(value);
    return d;
}

using F = ModbusRegisterValueFormat001;
using T = ModbusDataType;

// Reinterprets the 32 bits as a float and widens it to double, so a lockedFloat case can feed an
// exact bit pattern in as the read result. Widening a float to double loses no value.
double floatOfBytes(std::uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

} // namespace

TEST(RegisterValueFormat, ReadValuesAreShownByFormat)
{
    // One row per read result: the definition's type and format, the value read from the device,
    // and what formatReadValue must return for display.
    struct Case {
        T type;
        F format;
        ParaValue result;
        ParaValue shown;
    };
    // Version words split into a 16-bit major and a 16-bit minor, with the minor padded to two
    // digits. 0x00010005 is 1 and 5, shown as 1.05. 0x0002000C is 2 and 12, shown as 2.12.
    // 0x00010064 is 1 and 100, shown as 1.100. Date words are seconds since the epoch in local
    // time, so that expected text is built the same way here. The standard format and the string
    // type pass the value through unchanged, trailing spaces included.
    const Case cases[] = {
        {T::raw, F::standard, QByteArray::fromHex("0aab00"), QStringLiteral("0A AB 00")},
        {T::float_, F::lockedFloat, floatOfBytes(0x54455354), QStringLiteral("TEST")},
        {T::float_, F::lockedFloat, floatOfBytes(0x41422020), QStringLiteral("AB")},
        {T::uint32, F::versionUInt32, qint64(0x00010005), QStringLiteral("1.05")},
        {T::uint32, F::versionUInt32, qint64(0x0002000C), QStringLiteral("2.12")},
        {T::uint32, F::versionUInt32, qint64(0x00010064), QStringLiteral("1.100")},
        {T::uint32, F::dateUInt32, qint64(0),
         QDateTime::fromSecsSinceEpoch(0).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {T::uint32, F::standard, qint64(7), qint64(7)},
        {T::float_, F::versionUInt32, 1.5, 1.5}, // a format that does not fit the result leaves it
        {T::string, F::standard, QStringLiteral("AB  "), QStringLiteral("AB  ")},
    };
    for (const Case &c : cases) {
        // Labels a failure with the expected text, so the failing row can be told apart from the
        // others.
        SCOPED_TRACE(paraValueText(c.shown).toStdString());
        // Only type and format go into the definition; the read value is passed separately and the
        // definition's own value stays empty.
        EXPECT_EQ(formatReadValue(definition(c.type, c.format), c.result), c.shown);
    }
}

TEST(RegisterValueFormat, EnteredTextsAreEncodedOrRefusedWithTheirMessage)
{
    // The expected date encodings are computed in the local time zone of the machine running the
    // test, because a date entered without a zone is read as local time. A date alone means its
    // local midnight.
    const QString localMidnight = QString::number(QDate(2024, 3, 5).startOfDay().toSecsSinceEpoch());
    const QString local1234 = QString::number(QDateTime(QDate(2024, 3, 5), QTime(12, 34, 56)).toSecsSinceEpoch());
    const QString versionError = QStringLiteral("Version must use the format major.minor.");
    const QString partError = QStringLiteral("Version parts must be between 0 and 65535.");
    const QString dateError = QStringLiteral("Date must use the format yyyy-MM-dd HH:mm:ss.");
    // One row per entered value. fails selects whether encodeWriteValue must return a value whose
    // text equals expected, or throw an Exception whose message equals expected.
    struct Case {
        T type;
        F format;
        std::optional<ParaValue> entered;
        QString expected; // the encoded value as text, or the error message
        bool fails;
    };
    // Version text is trimmed, split at one dot and encoded as major * 65536 + minor: 1.5 and 1.05
    // both give 65541, and 65535.65535 gives 4294967295. A wrong part count, including no value at
    // all, gives the format message. A part outside 0..65535 or not a number gives the part
    // message. Dates take a space or T before the time, and the UTC case with a fraction gives 10.
    // Raw hex comes back as lowercase pairs, an odd digit is refused, and a missing string value
    // encodes to empty text.
    const Case cases[] = {
        {T::uint32, F::versionUInt32, QStringLiteral("1.5"), QStringLiteral("65541"), false},
        {T::uint32, F::versionUInt32, QStringLiteral(" 1.05 "), QStringLiteral("65541"), false},
        {T::uint32, F::versionUInt32, QStringLiteral("65535.65535"), QStringLiteral("4294967295"), false},
        {T::uint32, F::versionUInt32, QStringLiteral("1"), versionError, true},
        {T::uint32, F::versionUInt32, QStringLiteral("1.2.3"), versionError, true},
        {T::uint32, F::versionUInt32, std::nullopt, versionError, true},
        {T::uint32, F::versionUInt32, QStringLiteral("65536.0"), partError, true},
        {T::uint32, F::versionUInt32, QStringLiteral("a.b"), partError, true},
        {T::uint32, F::versionUInt32, QStringLiteral("-1.2"), partError, true},
        {T::uint32, F::dateUInt32, QStringLiteral("2024-03-05 12:34:56"), local1234, false},
        {T::uint32, F::dateUInt32, QStringLiteral("2024-03-05T12:34:56"), local1234, false},
        {T::uint32, F::dateUInt32, QStringLiteral("2024-03-05"), localMidnight, false},
        {T::uint32, F::dateUInt32, QStringLiteral("1970-01-01T00:00:10.9Z"), QStringLiteral("10"), false},
        {T::uint32, F::dateUInt32, QStringLiteral("yesterday"), dateError, true},
        {T::raw, F::standard, QStringLiteral("0a AB 00 ff"), QStringLiteral("0a ab 00 ff"), false},
        {T::raw, F::standard, QStringLiteral("0a A"), QStringLiteral("Raw values are hexadecimal byte pairs."), true},
        {T::string, F::standard, std::nullopt, QString(), false},
        {T::int16, F::standard, qint64(-3), QStringLiteral("-3"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(paraValueText(c.entered).toStdString() + " -> " + c.expected.toStdString());
        // Both branches check fails, so a row that throws when it should succeed, or succeeds when
        // it should throw, is reported. An exception of another type escapes the loop and fails
        // the test.
        try {
            const ParaValue encoded = encodeWriteValue(definition(c.type, c.format, c.entered));
            EXPECT_FALSE(c.fails);
            EXPECT_EQ(paraValueText(encoded), c.expected);
        } catch (const Exception &e) {
            EXPECT_TRUE(c.fails);
            EXPECT_EQ(e.message(), c.expected);
        }
    }
}

TEST(RegisterEditor, TypeChangesResetLengthAndFormatAndSaveWaitsForValidFields)
{
    // A fresh editor starts with a type whose length field is disabled.
    RegisterEditorState editor;
    EXPECT_FALSE(editor.lengthEnabled());
    // Writes the format straight into the working copy, to show that setDataType overrides it.
    editor.working().valueFormat = F::dateUInt32;
    editor.setDataType(T::string);
    EXPECT_TRUE(editor.lengthEnabled());
    EXPECT_EQ(editor.working().valueFormat, F::standard) << "a type change resets the format";
    // The length set for the string is replaced with 2 once the type changes to int16.
    editor.working().wordCount = 10;
    editor.setDataType(T::int16);
    EXPECT_FALSE(editor.lengthEnabled());
    EXPECT_EQ(editor.working().wordCount, 2);

    // For each type shown, valueFormatsFor lists standard first. uint32 adds version and date,
    // float adds locked float, and double offers only standard.
    EXPECT_EQ(valueFormatsFor(T::uint32), (QList<F>{F::standard, F::versionUInt32, F::dateUInt32}));
    EXPECT_EQ(valueFormatsFor(T::float_), (QList<F>{F::standard, F::lockedFloat}));
    EXPECT_EQ(valueFormatsFor(T::double_), (QList<F>{F::standard}));

    // The typed name is trimmed in the result, as the Pressure check below shows.
    editor.setTypedName(QStringLiteral("  Pressure  "));
    // Field errors are keyed by field name. result stays empty while the address error is set and
    // returns once that error is cleared.
    editor.setFieldError(QStringLiteral("address"), true);
    EXPECT_FALSE(editor.result().has_value()) << "no save while a field shows an error";
    editor.setFieldError(QStringLiteral("address"), false);
    ASSERT_TRUE(editor.result().has_value());
    EXPECT_EQ(editor.result()->name, QStringLiteral("Pressure"));
}

TEST(RegisterEditor, APickedTemplateNamesTheDefinitionWhateverTheHiddenNameHeld)
{
    ModbusRegisterDefinition001 existing;
    existing.value = qint64(42);
    existing.statusText = QStringLiteral("Read successful.");
    existing.factoryMode = true;
    // The editor starts from a copy of the definition but drops its status text, while value and
    // factoryMode carry over into the saved result.
    RegisterEditorState editor(existing);
    EXPECT_FALSE(editor.working().statusText.has_value());

    const ModbusRegisterTemplate001 avTime{QStringLiteral("IdAvTime"), QStringLiteral("Average time"), 30,
                                           ModbusDataType::uint16, 1, ModbusRegisterAccess001::read, F::standard};
    // The template is picked while parameter-id mode is on, so a name typed afterwards does not
    // replace the template's id as the saved name.
    editor.setUseParameterId(true);
    editor.pickTemplate(avTime);
    editor.setTypedName(QStringLiteral("typed meanwhile"));
    // The template supplies name, address, type and access; value and factoryMode come from the
    // definition the editor started with.
    const ModbusRegisterDefinition001 saved = *editor.result();
    EXPECT_EQ(saved.name, QStringLiteral("IdAvTime"));
    EXPECT_EQ(saved.address, 30);
    EXPECT_EQ(saved.dataType, ModbusDataType::uint16);
    EXPECT_EQ(saved.access, ModbusRegisterAccess001::read);
    EXPECT_TRUE(saved.factoryMode) << "the flags stay";
    EXPECT_EQ(saved.value, std::optional<ParaValue>(qint64(42)));

    // Leaving parameter-id mode drops the selected template. The name falls back to the last typed
    // text, while the copied address of 30 stays.
    editor.setUseParameterId(false);
    EXPECT_FALSE(editor.selectedTemplate().has_value());
    EXPECT_EQ(editor.result()->name, QStringLiteral("typed meanwhile"));
    EXPECT_EQ(editor.result()->address, 30) << "copied values stay";

    // The second template gives only an id and a description, so its other fields keep their
    // defaults.
    const QList<ModbusRegisterTemplate001> templates = {avTime, {QStringLiteral("IdZero"), QStringLiteral("Zero point")}};
    // Filtering ignores case, so avt finds IdAvTime. An empty filter keeps every template, and a
    // filter that matches nothing gives an empty list.
    EXPECT_EQ(matchingTemplates(templates, QStringLiteral("avt")), QList<ModbusRegisterTemplate001>{avTime});
    EXPECT_EQ(matchingTemplates(templates, QString()).size(), 2);
    EXPECT_TRUE(matchingTemplates(templates, QStringLiteral("none")).isEmpty());
}
