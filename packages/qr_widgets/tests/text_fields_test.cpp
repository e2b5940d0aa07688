/*
 * GoogleTest cases for the library's text and number fields, the pure validation and font-sizing
 * functions, and the composite rows that pair a field with a button. Each widget test builds a
 * TestWindow, adds its widgets, shows the window, then drives them by focus and keystrokes, by the
 * accessibility interface, or by the owner's setters. QSignalSpy records what the widgets report.
 * Spies are created after show() and before the action they measure, and TestWindow::leave()
 * supplies the focus loss that triggers validation on leaving. The two helpers below are shared by
 * several tests.
 */
#include "widget_test_window.h"

#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/date_picker_common.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/number_input.h"
#include "qr_widgets/common/text_fields.h"

#include <QAccessible>
#include <QRegularExpressionValidator>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Sets a line edit's whole text as assistive technology does: through its accessible
// editable-text interface, without focusing it and without a key event.
void setTextAccessibly(QLineEdit *edit, const QString &text)
{
    // A failed ASSERT here records the failure and returns from this helper only; the calling test
    // goes on.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->editableTextInterface(), nullptr);
    ASSERT_NE(iface->textInterface(), nullptr);
    // The range 0 to characterCount covers the whole current text, so for "502" (count 3) the new
    // text replaces all of it in one edit rather than keystroke by keystroke.
    iface->editableTextInterface()->replaceText(0, iface->textInterface()->characterCount(), text);
}

// Turns a spy's records into the first signal argument of each, as doubles and in emission order;
// typing "24" into a number field gives {2, 24}.
QList<double> reported(const QSignalSpy &spy)
{
    QList<double> values;
    for (const auto &args : spy)
        values << args.at(0).toDouble();
    return values;
}

} // namespace

// Keystrokes into an integer field 1..246 and a real field: what is reported while
// typing, what the field keeps (every text as typed, never a cut one), the message that
// follows the text at every keystroke, and the error after leaving it.
TEST(TextFieldNum, TypingReportsCompleteValuesInRangeAndValidatesOnFocusLoss)
{
    // Trace for the first case: "2" reports 2, "24" reports 24, and "247" lies above 246, so it is
    // kept as typed but not reported and carries "Value must be ≤ 246". For a real field, "1,5"
    // reports 1, then 1 again for "1," (the comma is read as a decimal separator), then 1.5.
    struct Case {
        const char *name;
        NumberInputType kind;
        std::optional<qint64> min, max;
        const char *keys;
        // A text that is invalid or out of range adds nothing here, so "1.5" in an integer field
        // reports only the 1.
        QList<double> live;   // reports while typing
        const char *kept;     // text after typing
        const char *error;    // error after the last keystroke, and after leaving the field
        bool reportedOnLeave; // a report when leaving
    } cases[] = {
        {"2, 24, 247", NumberInputType::intType, 1, 246, "247", {2, 24}, "247", "Value must be ≤ 246", false},
        {"below minimum", NumberInputType::intType, 1, 247, "0", {}, "0", "Value must be ≥ 1", false},
        {"12 reports 1 then 12", NumberInputType::intType, 1, 247, "12", {1, 12}, "12", "", true},
        {"letters are kept and refused", NumberInputType::intType, 1, 247, "abc", {}, "abc", "Invalid integer (1 to 247)", false},
        {"a prefix in range is not taken", NumberInputType::intType, 1, 246, "24a", {2, 24}, "24a", "Invalid integer (1 to 246)", false},
        {"lone minus", NumberInputType::intType, std::nullopt, std::nullopt, "-", {}, "-", "Invalid integer", false},
        {"no point in an integer", NumberInputType::intType, std::nullopt, std::nullopt, "1.5", {1}, "1.5", "Invalid integer", false},
        {"decimal comma", NumberInputType::doubleType, std::nullopt, std::nullopt, "1,5", {1, 1, 1.5}, "1,5", "", true},
        {"three comma five", NumberInputType::doubleType, std::nullopt, std::nullopt, "3,5", {3, 3, 3.5}, "3,5", "", true},
        {"second point refused", NumberInputType::doubleType, std::nullopt, std::nullopt, "1.5.2", {1, 1, 1.5}, "1.5.2", "Invalid number", false},
        {"exponent refused", NumberInputType::doubleType, 0, 2000, "1e5", {1}, "1e5", "Invalid number (0 to 2000)", false},
        {"lone comma", NumberInputType::doubleType, std::nullopt, std::nullopt, ",", {}, ",", "Invalid number", false},
        {"minus comma", NumberInputType::doubleType, std::nullopt, std::nullopt, "-,", {}, "-,", "Invalid number", false},
        {"lone minus real", NumberInputType::doubleType, std::nullopt, std::nullopt, "-", {}, "-", "Invalid number", false},
        {"negative real", NumberInputType::doubleType, -10, 10, "-2.5", {-2, -2, -2.5}, "-2.5", "", true},
    };
    // Each case gets a fresh window, so neither focus nor reports carry over from the previous
    // case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow w;
        auto *field = w.add(new TextFieldNum(QStringLiteral("Modbus ID"), QString(), c.kind));
        // A nullopt bound leaves that side open; with no bounds the messages name no range
        // ("Invalid integer"), with bounds they add it ("Invalid integer (1 to 247)").
        field->setRange(c.min, c.max);
        w.show();
        QSignalSpy spy(field, &NumberFieldBase::numberChanged);
        // Focusing before typing makes the later leave() a real focus loss for this line edit.
        TestWindow::focus(field->lineEdit());
        QTest::keyClicks(field->lineEdit(), QString::fromUtf8(c.keys));
        EXPECT_EQ(reported(spy), c.live);
        EXPECT_EQ(field->text(), QString::fromUtf8(c.kept));
        // The message is checked before leaving, because it must already follow the latest
        // keystroke.
        EXPECT_EQ(field->errorText(), QString::fromUtf8(c.error)) << "the message follows the text";
        // Clearing here leaves only what leaving the field reports.
        spy.clear();
        w.leave();
        EXPECT_EQ(field->errorText(), QString::fromUtf8(c.error));
        // Only the cases that end in a complete in-range value report once more on leaving; "12"
        // reports 1 and 12 while typing, then 12 again on leave.
        EXPECT_EQ(spy.size(), c.reportedOnLeave ? 1 : 0);
        // Leaving keeps what the user typed.
        EXPECT_EQ(field->text(), QString::fromUtf8(c.kept));
    }
}

// A refused value's message goes with the next text; a save of a refused text is refused
// and says why; the row's button reports only an accepted text.
TEST(TextFieldNum, ASaveTakesOnlyTheTextShownAndSaysWhyItRefuses)
{
    TestWindow w;
    // The row starts with the owner's text "7", which lies inside the range set below.
    auto *row = w.add(new TextFieldNumWithUnit2AndButtonCommon(QStringLiteral("Modbus ID"), QStringLiteral("7"),
                                                               QStringLiteral("Set")));
    TextFieldNumWithUnit2 *field = row->field();
    field->setKind(NumberInputType2::intType);
    field->setRange(NumberBound(1), NumberBound(246));
    w.show();
    QSignalSpy pressed(row, &FieldButtonRow::buttonPressed);
    QSignalSpy values(field, &NumberFieldBase::numberChanged);
    // The untouched owner text "7" passes the save check and is not emitted back to the owner.
    EXPECT_TRUE(field->acceptForSave()) << "the owner's own value";
    EXPECT_EQ(values.size(), 0) << "the owner's own value is not reported again";

    TestWindow::focus(field->lineEdit());
    // Selecting all first makes the typed "300" replace "7" instead of appending to it.
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("300"));
    EXPECT_EQ(field->errorText(), QStringLiteral("Value must be ≤ 246"));
    // A click on the row's button runs the save check first; a refused text emits no buttonPressed
    // and prefixes its message with "Not saved: ".
    row->button()->click();
    EXPECT_EQ(pressed.size(), 0);
    EXPECT_EQ(field->errorText(), QStringLiteral("Not saved: Value must be ≤ 246"));
    // "3" and "30" were in range while typing and were reported; "300" was not.
    EXPECT_EQ(reported(values), (QList<double>{3, 30})) << "300 itself never";

    // "300" becomes "30", which is valid, so the "Not saved" message is dropped at once.
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(field->errorText().isEmpty()) << "30 is taken: the old message goes";
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    // Two more Backspaces empty the field, and the empty-text message names the range.
    EXPECT_EQ(field->errorText(), QStringLiteral("Please enter a number (1 to 246)"));
    row->button()->click();
    EXPECT_EQ(pressed.size(), 0);
    EXPECT_EQ(field->errorText(), QStringLiteral("Not saved: Please enter a number (1 to 246)"));

    QTest::keyClicks(field->lineEdit(), QStringLiteral("246"));
    // Typing "246" already reported 2, 24 and 246; clearing here isolates what the save itself
    // emits.
    values.clear();
    row->button()->click();
    // An accepted save emits buttonPressed once and sends the shown value to the owner once more
    // with it.
    EXPECT_EQ(pressed.size(), 1);
    EXPECT_TRUE(field->errorText().isEmpty());
    ASSERT_EQ(values.size(), 1) << "the text shown goes to the owner with the save";
    EXPECT_EQ(values.last().at(0).toDouble(), 246.0);

    // A range that moves judges the text shown anew.
    field->setRange(NumberBound(1), NumberBound(200));
    // 246 was accepted under 1..246; under 1..200 the same shown text fails and the save message
    // says why.
    EXPECT_FALSE(field->acceptForSave());
    EXPECT_EQ(field->errorText(), QStringLiteral("Not saved: Value must be ≤ 200"));
    // A disabled field holds nothing typed.
    field->setEnabled(false);
    // The static overload checks a list of fields; a disabled field is accepted whatever it holds.
    EXPECT_TRUE(NumberFieldBase::acceptForSave({field}));
}

TEST(TextFieldNum, IntegerKindAlsoReportsIntegers)
{
    TestWindow w;
    // Built without a kind, the field reports integers as well: "5", "50" and "502" each emit
    // intChanged, three in all.
    auto *field = w.add(new TextFieldNum(QStringLiteral("Port"), QString()));
    w.show();
    QSignalSpy ints(field, &NumberFieldBase::intChanged);
    TestWindow::focus(field->lineEdit());
    QTest::keyClicks(field->lineEdit(), QStringLiteral("502"));
    ASSERT_EQ(ints.size(), 3);
    EXPECT_EQ(ints.last().at(0).toLongLong(), 502);
}

TEST(TextFieldNum, FocusedFieldKeepsUserTextAgainstOwnerValue)
{
    TestWindow w;
    auto *field = w.add(new TextFieldNum(QStringLiteral("Modbus ID"), QStringLiteral("1")));
    w.show();
    TestWindow::focus(field->lineEdit());
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("17"));
    // The owner's text arrives while the user is editing: it becomes the hint, and the typed "17"
    // stays.
    field->setValueText(QStringLiteral("5"));
    EXPECT_EQ(field->text(), QStringLiteral("17")) << "a redraw while editing leaves the user's text";
    EXPECT_EQ(field->lineEdit()->hint(), QStringLiteral("5")) << "the value text is the hint";
    w.leave();
    EXPECT_EQ(field->text(), QStringLiteral("17"));
    // After leaving, the owner text "5" equals the last one given, so it is no change and "17"
    // stays.
    field->setValueText(QStringLiteral("5"));
    EXPECT_EQ(field->text(), QStringLiteral("17")) << "the same value text again is no change";
    // "9" differs from the last owner text "5", so it replaces the user's "17" now that the field
    // has no focus.
    field->setValueText(QStringLiteral("9"));
    EXPECT_EQ(field->text(), QStringLiteral("9")) << "the next changed value text is taken after the focus left";
}

TEST(TextFieldNum, DisabledFieldIsReadOnlyCentredAndNeverValidates)
{
    TestWindow w;
    auto *field = w.add(new TextFieldNum(QStringLiteral("Port"), QString()));
    // The field is empty and bounded to 1..10; enabled, an empty text like this one gets a "Please
    // enter a number" message elsewhere in these tests.
    field->setRange(1, 10);
    field->setEnabled(false);
    w.show();
    QSignalSpy spy(field, &NumberFieldBase::numberChanged);
    // While disabled, validateAndNotify leaves neither a message nor a report, and the line edit
    // is read-only and centred.
    field->validateAndNotify();
    EXPECT_TRUE(field->errorText().isEmpty());
    EXPECT_EQ(spy.size(), 0);
    EXPECT_TRUE(field->lineEdit()->isReadOnly());
    EXPECT_TRUE(field->lineEdit()->alignment() & Qt::AlignHCenter);
}

TEST(NumberInput, ValidationMessagesAndBoundTexts)
{
    struct Case {
        const char *text;
        bool integer;
        std::optional<NumberBound> min, max;
        const char *message;
        std::optional<double> value;
    } cases[] = {
        {"  ", true, std::nullopt, std::nullopt, "Please enter a number", std::nullopt},
        {"1x", true, std::nullopt, std::nullopt, "Invalid integer", std::nullopt},
        {"99999999999999999999", true, std::nullopt, std::nullopt, "Invalid integer", std::nullopt},
        {"1..", false, std::nullopt, std::nullopt, "Invalid number", std::nullopt},
        {"1e5", false, std::nullopt, std::nullopt, "Invalid number", std::nullopt},
        {"0", true, NumberBound(1), NumberBound(247), "Value must be ≥ 1", std::nullopt},
        {"1000000000", false, NumberBound(0.0), NumberBound(999999999.0), "Value must be ≤ 999999999.0", std::nullopt},
        {"-1", false, NumberBound(0.5), std::nullopt, "Value must be ≥ 0.5", std::nullopt},
        {" 2,25 ", false, NumberBound(0), NumberBound(5), "", 2.25},
        {"247", true, NumberBound(1), NumberBound(247), "", 247},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The cases bear out that number is present exactly when the message is empty.
        const NumberValidation v = validateNumberText(QString::fromUtf8(c.text), c.integer, c.min, c.max);
        EXPECT_EQ(v.message(), QString::fromUtf8(c.message));
        ASSERT_EQ(v.number.has_value(), c.value.has_value());
        if (c.value) {
            EXPECT_DOUBLE_EQ(v.number->value, *c.value);
        }
    }
}

// What a field shows names the range also for a text that is no number.
TEST(NumberInput, FieldMessagesNameTheRange)
{
    // This variant adds the range in parentheses to the messages for empty or unreadable text; the
    // bound messages stay as they are.
    EXPECT_EQ(validateNumberTextWithRange(QStringLiteral("abc"), true, NumberBound(1), NumberBound(246)).message(),
              QStringLiteral("Invalid integer (1 to 246)"));
    EXPECT_EQ(validateNumberTextWithRange(QString(), false, NumberBound(0.0), NumberBound(5.0)).message(),
              QStringLiteral("Please enter a number (0.0 to 5.0)"));
    // With only a lower bound, the range is written as "(≥ 0.5)".
    EXPECT_EQ(validateNumberTextWithRange(QStringLiteral("1e5"), false, NumberBound(0.5), std::nullopt).message(),
              QStringLiteral("Invalid number (≥ 0.5)"));
    // "99999999" does parse as an integer, so it fails on the bound, unlike the 20-digit text
    // above, which fails as unreadable.
    EXPECT_EQ(validateNumberTextWithRange(QStringLiteral("99999999"), true, NumberBound(1), NumberBound(246)).message(),
              QStringLiteral("Value must be ≤ 246"));
    EXPECT_EQ(validateNumberTextWithRange(QStringLiteral("x"), false, std::nullopt, std::nullopt).message(),
              QStringLiteral("Invalid number"));
}

TEST(TextFieldNum3, ValidatesWithoutRangeAndShowsItsUnit)
{
    TestWindow w;
    // A unit of blank spaces counts as no unit, and its suffix widget stays hidden.
    auto *field = w.add(new TextFieldNum3(QStringLiteral("Offset"), QStringLiteral("0.5"), QStringLiteral("  ")));
    auto *withUnit = w.add(new TextFieldNum3(QStringLiteral("Offset"), QStringLiteral("0.5"), QStringLiteral("bar")));
    w.show();
    EXPECT_TRUE(field->findChild<QWidget *>(QStringLiteral("unitSuffix"))->isHidden()) << "a blank unit shows nothing";
    EXPECT_FALSE(withUnit->findChild<QWidget *>(QStringLiteral("unitSuffix"))->isHidden());
    QSignalSpy spy(field, &NumberFieldBase::numberChanged);
    TestWindow::focus(field->lineEdit());
    field->lineEdit()->selectAll();
    // The exponent text is kept whole; the field never drops characters to turn it into a number.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("-1e9999"));
    EXPECT_EQ(field->text(), QStringLiteral("-1e9999")) << "kept as typed, never cut to -19999";
    // Clearing after typing keeps only what leaving reports for the refused text, which is
    // nothing.
    spy.clear();
    w.leave();
    EXPECT_EQ(field->errorText(), QStringLiteral("Invalid number"));
    EXPECT_EQ(spy.size(), 0);
    // The line edit is not refocused before this second text; keyClicks hands the keys to it
    // directly.
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("-19999"));
    w.leave();
    EXPECT_TRUE(field->errorText().isEmpty());
    // Reports from typing the valid text count here too, so at least one is required and the last
    // must be -19999.
    ASSERT_GE(spy.size(), 1);
    EXPECT_DOUBLE_EQ(spy.last().at(0).toDouble(), -19999.0);
}

TEST(TextFieldNumWithUnit2, LabelNamesTheUnitAndTheMenuNeedsAChoice)
{
    TestWindow w;
    auto *field = w.add(new TextFieldNumWithUnit2(QStringLiteral("Flow limit"), QStringLiteral("10")));
    w.show();
    field->setUnits({{QStringLiteral("m³/h"), 1}});
    field->setSelectedUnit(DropDownItem{QStringLiteral("m³/h"), 1});
    // The selected unit's label is appended to the caption in square brackets.
    EXPECT_EQ(field->frame()->label(), QStringLiteral("Flow limit [m³/h]"));
    // With a single unit there is nothing to choose, so there is no menu and the unit icon is
    // hidden.
    EXPECT_FALSE(field->hasUnitMenu());
    EXPECT_TRUE(field->unitButton()->isHidden()) << "a single unit shows no unit icon";

    field->setUnits({{QStringLiteral("m³/h"), 1}, {QStringLiteral("l/min"), 2}});
    EXPECT_TRUE(field->hasUnitMenu());
    EXPECT_FALSE(field->unitButton()->isHidden());
    QSignalSpy units(field, &TextFieldNumWithUnit2::unitChanged);
    // chooseUnit takes an index into the units, so 1 selects "l/min", whose value is 2.
    field->chooseUnit(1);
    ASSERT_EQ(units.size(), 1);
    EXPECT_EQ(units.last().at(0).value<DropDownItem>().value, 2);
    EXPECT_EQ(field->frame()->label(), QStringLiteral("Flow limit [l/min]"));
    // The same selected unit from the owner keeps the user's choice; another one replaces it.
    field->setSelectedUnit(DropDownItem{QStringLiteral("m³/h"), 1});
    EXPECT_EQ(field->shownUnit()->value, 2);
    field->setSelectedUnit(DropDownItem{QStringLiteral("l/min"), 2});
    field->setSelectedUnit(DropDownItem{QStringLiteral("m³/h"), 1});
    EXPECT_EQ(field->shownUnit()->value, 1);

    field->setEnabled(false);
    // Two units are set, yet a disabled field offers no unit menu.
    EXPECT_FALSE(field->hasUnitMenu()) << "no unit choice while disabled";
    field->setSelectedUnit(DropDownItem{QString(), 3});
    EXPECT_EQ(field->frame()->label(), QStringLiteral("Flow limit")) << "a unit without a label leaves the plain label";
}

TEST(TextFieldNumWithUnit2, RealBoundsAreWrittenWithADecimal)
{
    TestWindow w;
    auto *field = w.add(new TextFieldNumWithUnit2(QStringLiteral("Limit"), QString()));
    // The range is set with double bounds, so the message writes the bound as "5.0" rather than
    // "5".
    field->setRange(0.0, 5.0);
    w.show();
    TestWindow::focus(field->lineEdit());
    QTest::keyClicks(field->lineEdit(), QStringLiteral("7"));
    w.leave();
    EXPECT_EQ(field->errorText(), QStringLiteral("Value must be ≤ 5.0"));
}

TEST(TextFieldWithUnit, TakesOwnerValuesAfterTheFrameAndReportsThem)
{
    TestWindow w;
    auto *field = w.add(new TextFieldWithUnit(QStringLiteral("Flow"), QStringLiteral("m³/h"), QStringLiteral("1.0")));
    field->setUnitTexts({QStringLiteral("m³/h")});
    w.show();
    EXPECT_FALSE(field->hasUnitMenu());
    // A single unit leaves the icon in place but fully transparent, unlike TextFieldNumWithUnit2,
    // which hides it.
    EXPECT_EQ(field->unitButton()->color().alpha(), 0) << "one unit: a transparent icon keeping its place";
    EXPECT_FALSE(field->unitButton()->isHidden());
    EXPECT_EQ(field->frame()->label(), QStringLiteral("Flow [m³/h]"));

    QSignalSpy texts(field, &TextFieldWithUnit::textChanged);
    field->setValueText(QStringLiteral("2.5"));
    field->setUnitText(QStringLiteral("l/min"));
    // The owner's value is applied after the current frame, so right after the call the old text
    // still shows.
    EXPECT_EQ(field->text(), QStringLiteral("1.0")) << "taken after the current frame";
    // waitUntil keeps checking until the deferred value appears; the owner's value here is
    // reported once through textChanged.
    ASSERT_TRUE(waitUntil([&] { return field->text() == QStringLiteral("2.5"); }));
    EXPECT_EQ(texts.size(), 1);
    EXPECT_EQ(field->frame()->label(), QStringLiteral("Flow [l/min]"));
}

TEST(TextFieldCommon, MaximumLengthRefusesAndShowsTheMessageForAWhile)
{
    TestWindow w;
    auto *field = w.add(new TextFieldCommon(QStringLiteral("Name"), QString()));
    field->setMaxLength(8);
    w.show();
    QSignalSpy spy(field, &TextFieldCommon::textChanged);
    TestWindow::focus(field->lineEdit());
    // Each of the eight accepted keystrokes reports once, which the count of 8 below relies on.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("abcdefgh"));
    EXPECT_TRUE(field->errorText().isEmpty());
    // The ninth character is refused, the text stays at eight, and the message appears.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("i"));
    EXPECT_EQ(field->text(), QStringLiteral("abcdefgh"));
    EXPECT_EQ(field->errorText(), QStringLiteral("Maximum 8 characters allowed"));
    EXPECT_EQ(spy.size(), 8) << "the refused edit reports nothing";
    auto *timer = field->findChild<QTimer *>(QStringLiteral("maxLengthHintTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1500);
    // Running out clears the message (the timer is fired at once rather than waited for).
    timer->start(0);
    ASSERT_TRUE(waitUntil([&] { return field->errorText().isEmpty(); }));
}

TEST(TextFieldCommon, NumericFieldRefusesOtherCharactersAndKeepsItsText)
{
    TestWindow w;
    auto *field = w.add(new TextFieldCommon(QStringLiteral("Value"), QStringLiteral("12.5")));
    field->setNumeric(true);
    w.show();
    QSignalSpy spy(field, &TextFieldCommon::textChanged);
    TestWindow::focus(field->lineEdit());
    // The cursor goes to the end without selecting, so the keys are appended after "12.5".
    field->lineEdit()->end(false);
    // "a", "-" and a second "." are each refused on their own keystroke; only "3" is accepted, so
    // exactly one report carries "12.53".
    QTest::keyClicks(field->lineEdit(), QStringLiteral("a-.3"));
    EXPECT_EQ(field->text(), QStringLiteral("12.53"));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.last().at(0).toString(), QStringLiteral("12.53"));
}

TEST(TextFieldCommon, OwnerTextIsTakenWithoutReport)
{
    TestWindow w;
    auto *field = w.add(new TextFieldCommon(QStringLiteral("Name"), QStringLiteral("a")));
    field->setMaxLength(3);
    w.show();
    QSignalSpy spy(field, &TextFieldCommon::textChanged);
    TestWindow::focus(field->lineEdit());
    // The owner's text is taken even with focus and although its ten characters exceed the limit
    // of 3, and it reports nothing and shows no message.
    field->setValueText(QStringLiteral("owner text"));
    EXPECT_EQ(field->text(), QStringLiteral("owner text")) << "taken also with focus, and not cut";
    EXPECT_EQ(spy.size(), 0);
    EXPECT_TRUE(field->errorText().isEmpty());
}

TEST(TextFieldValidateFormat, FiltersValidatesAndClearsTheErrorForANewText)
{
    TestWindow w;
    auto *field = w.add(new TextFieldValidateFormat(QStringLiteral("IP address"), QString()));
    field->setInputFilters({TextFieldValidateFormat::allowCharacters(QStringLiteral("[0-9.]")),
                            TextFieldValidateFormat::lengthLimit(7)});
    // The validator returns a message for a wrong text and nullopt for a good one; here any text
    // without exactly three dots is refused.
    field->setValidator([](const QString &t) -> std::optional<QString> {
        if (t.count(QLatin1Char('.')) != 3)
            return QStringLiteral("Invalid IP address");
        return std::nullopt;
    });
    w.show();
    QSignalSpy spy(field, &TextFieldValidateFormat::textChanged);
    TestWindow::focus(field->lineEdit());
    // The character filter drops the "x" keystroke, leaving "1.2", which has only one dot and so
    // shows the message.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("1x.2"));
    EXPECT_EQ(field->text(), QStringLiteral("1.2"));
    EXPECT_EQ(field->errorText(), QStringLiteral("Invalid IP address"));
    QTest::keyClicks(field->lineEdit(), QStringLiteral(".3.4"));
    EXPECT_EQ(field->text(), QStringLiteral("1.2.3.4"));
    EXPECT_TRUE(field->errorText().isEmpty());
    QTest::keyClicks(field->lineEdit(), QStringLiteral("5"));
    EXPECT_EQ(field->text(), QStringLiteral("1.2.3.4")) << "the length limit refuses the edit";
    // Two Backspaces leave "1.2.3", two dots, so the message returns.
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(field->errorText(), QStringLiteral("Invalid IP address"));
    const qsizetype before = spy.size();
    field->setValueText(QStringLiteral("10.0.0.1"));
    EXPECT_EQ(spy.size(), before + 1) << "a text from the owner is reported like any change";
    EXPECT_EQ(field->lineEdit()->cursorPosition(), 8);
    EXPECT_TRUE(field->errorText().isEmpty());
}

TEST(Composites, ButtonsFollowTheirFlags)
{
    TestWindow w;
    auto *row = w.add(new TextFieldNumWithUnit2AndButtonCommon(QStringLiteral("Diameter"), QStringLiteral("1"),
                                                               QStringLiteral("Save")));
    auto *num3 = w.add(new TextFieldNum3AndButtonCommon(QStringLiteral("Zero"), QStringLiteral("0")));
    w.show();
    EXPECT_TRUE(row->button()->isEnabled());
    // Until the button gets its own flag, it takes the field's enabled state;
    // setButtonEnabled(true) then overrides the disabled field.
    row->setFieldEnabled(false);
    EXPECT_FALSE(row->button()->isEnabled()) << "without its own flag the button follows the field";
    row->setButtonEnabled(true);
    EXPECT_TRUE(row->button()->isEnabled());
    // Constructed without a button text, the row's button shows a check mark.
    EXPECT_EQ(num3->button()->text(), QStringLiteral("✓"));
    QSignalSpy pressed(num3, &FieldButtonRow::buttonPressed);
    num3->button()->click();
    EXPECT_EQ(pressed.size(), 1);
}

TEST(CommonLook, FontScaleByWindowWidthAndShrinkingLabels)
{
    const struct {
        int width;
        double scale;
    } scales[] = {{200, 0.62}, {319, 0.62}, {320, 0.7}, {359, 0.7}, {360, 0.85}, {479, 0.85}, {480, 1.0}, {1920, 1.0}};
    for (const auto &c : scales)
        EXPECT_DOUBLE_EQ(responsiveFontScale(c.width), c.scale) << c.width;

    QFont font;
    const QString label = QStringLiteral("A rather long field label");
    font.setPixelSize(100);
    // The width of the label at 22 px is estimated from its width at 100 px, scaled linearly.
    const double natural = QFontMetricsF(font).horizontalAdvance(label) / 100.0 * 22.0;
    EXPECT_DOUBLE_EQ(adaptiveFontSize(label, font, 22.0, natural * 2), 22.0) << "fits: unchanged";
    EXPECT_DOUBLE_EQ(adaptiveFontSize(label, font, 22.0, 0.0), 22.0) << "no width: unchanged";
    // Half of that width gives about half the size; the 0.6 tolerance allows for font widths that
    // do not scale exactly.
    EXPECT_NEAR(adaptiveFontSize(label, font, 22.0, natural / 2), 11.0, 0.6) << "half the room: half the size";
    // The size is never shrunk below a quarter of the base, 22 × 0.25 = 5.5.
    EXPECT_DOUBLE_EQ(adaptiveFontSize(label, font, 22.0, 1.0), 22.0 * 0.25) << "never below a quarter";

    // A cut drop-down text keeps its closing brackets (the number of an unknown value).
    const QFontMetrics metrics(font);
    const QString unknown = QStringLiteral("Unknown value (4660)");
    // The room is the width of a shorter text with the same bracket, so the full text must be cut
    // before its bracket.
    const int room = metrics.horizontalAdvance(QStringLiteral("Unknown (4660)"));
    EXPECT_EQ(elidedKeepingBrackets(metrics, unknown, metrics.horizontalAdvance(unknown)), unknown) << "fits";
    const QString cut = elidedKeepingBrackets(metrics, unknown, room);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("… (4660)"))) << cut.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(cut), room);
    // A text without a closing bracket is cut exactly as Qt's plain right elision would cut it.
    EXPECT_EQ(elidedKeepingBrackets(metrics, label, room), metrics.elidedText(label, Qt::ElideRight, room));
}

TEST(CommonLook, NarrowWindowScalesFieldTexts)
{
    // A 300 px window falls in the lowest step, scale 0.62.
    TestWindow w(300);
    auto *field = w.add(new TextFieldNum(QStringLiteral("Modbus ID"), QStringLiteral("1")));
    w.show();
    ASSERT_EQ(w.window.width(), 300);
    EXPECT_DOUBLE_EQ(field->fontScale(), 0.62);
    // The line edit's 16 px base font becomes qRound(16 × 0.62) = qRound(9.92) = 10 px.
    EXPECT_EQ(field->lineEdit()->font().pixelSize(), qRound(16 * 0.62));
    w.window.resize(800, 600);
    // Processing events delivers the resize, after which the scale returns to 1.0 and the font to
    // 16 px.
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(field->fontScale(), 1.0);
    EXPECT_EQ(field->lineEdit()->font().pixelSize(), 16);
}

// Every field draws its caption in one size, whatever it holds at its end (a unit box,
// a unit suffix, a unit menu, buttons), in a wide and a narrow window.
TEST(CommonLook, EveryFieldDrawsItsCaptionInOneSize)
{
    // The two widths fall in different steps, 1.0 and 0.85, so the check holds at two scales.
    for (const int width : {1100, 420}) {
        SCOPED_TRACE(width);
        TestWindow w(width);
        auto *plain = w.add(new TextFieldNum(QStringLiteral("Modbus ID"), QStringLiteral("1")));
        auto *unitBox = w.add(new TextFieldNumWithUnit3AndButtonCommon(QStringLiteral("Flow Offset"), QStringLiteral("0")));
        unitBox->field()->setUnits({{QStringLiteral("m³/h"), 1}, {QStringLiteral("l/min"), 2}});
        unitBox->field()->setSelectedUnit(DropDownItem{QStringLiteral("m³/h"), 1});
        auto *oneUnit = w.add(new TextFieldNumWithUnit3(QStringLiteral("Pressure Offset +/-"), QStringLiteral("0")));
        oneUnit->setUnits({{QStringLiteral("bar"), 37}});
        oneUnit->setSelectedUnit(DropDownItem{QStringLiteral("bar"), 37});
        auto *unitMenu = w.add(new TextFieldNumWithUnit2(QStringLiteral("Pipe Diameter"), QStringLiteral("50")));
        unitMenu->setUnits({{QStringLiteral("mm"), 1}, {QStringLiteral("inch"), 2}});
        unitMenu->setSelectedUnit(DropDownItem{QStringLiteral("mm"), 1});
        auto *factor = w.add(new TextFieldNum3AndButtonCommon(QStringLiteral("Flow Factor"), QStringLiteral("1")));
        auto *suffix = w.add(new TextFieldNum3AndButtonCommon(QStringLiteral("Filter Time"), QStringLiteral("10"),
                                                              QStringLiteral("ms")));
        auto *text = w.add(new TextFieldCommon(QStringLiteral("Tag"), QStringLiteral("Hall 3")));
        auto *date = w.add(new DatePickerCommon(QStringLiteral("Next Calibration Date")));
        auto *choice = w.add(new DropDownMenuCommon(QStringLiteral("Filter Type")));
        choice->setItems(DropDownItems{{QStringLiteral("Standard"), 0}, {QStringLiteral("Fast"), 1}});
        // One field is marked dirty, so that state is checked not to change the caption size
        // either.
        unitBox->field()->setDirty(true);
        w.show();
        QCoreApplication::processEvents();
        ASSERT_DOUBLE_EQ(plain->fontScale(), responsiveFontScale(width));
        // The caption size of a plain number field is the reference for all the others.
        const double size = plain->frame()->labelFontSize();
        // Each of these types converts to OutlinedField *, so one list holds them all.
        const QList<std::pair<const char *, OutlinedField *>> fields = {
            {"unit box", unitBox->field()}, {"one unit", oneUnit}, {"unit menu", unitMenu},
            {"number", factor->field()},   {"suffix", suffix->field()}, {"text", text},
            {"date", date},                {"drop-down", choice}};
        for (const auto &[name, field] : fields) {
            EXPECT_DOUBLE_EQ(field->frame()->labelFontSize(), size) << name;
            // An effective size equal to the nominal size shows that the caption was not shrunk to
            // fit.
            EXPECT_DOUBLE_EQ(field->frame()->effectiveLabelSize(), size) << name << ": the caption fits, so it is not shrunk";
        }
    }
}

TEST(CommonLook, ColoursFollowANewApplicationPalette)
{
    const QPalette original = QApplication::palette();
    TestWindow w;
    auto *plain = w.add(new TextFieldNum(QStringLiteral("Modbus ID"), QStringLiteral("1")));
    auto *dirty = w.add(new TextFieldNum(QStringLiteral("Port"), QStringLiteral("502")));
    dirty->setDirty(true);
    w.show();
    QPalette theme = original;
    theme.setColor(QPalette::Text, QColor(0x11, 0x22, 0x33));
    theme.setColor(QPalette::Highlight, QColor(0xaa, 0x55, 0x00));
    // The application palette is global, so the original is restored at the end for the tests that
    // follow.
    QApplication::setPalette(theme);
    QCoreApplication::processEvents();
    EXPECT_EQ(plain->lineEdit()->palette().color(QPalette::Text), QColor(0x11, 0x22, 0x33));
    // A dirty field draws its text in the palette's Highlight colour, and its frame uses that
    // colour as well.
    EXPECT_EQ(dirty->lineEdit()->palette().color(QPalette::Text), QColor(0xaa, 0x55, 0x00));
    EXPECT_EQ(dirty->frame()->palette().color(QPalette::Highlight), QColor(0xaa, 0x55, 0x00));
    QApplication::setPalette(original);
}

// A text set through the accessibility interface is the field's value, as a typed one
// is: the owner hears it (a number field validates it at once, since no focus loss
// will come), a filter still applies, and a read-only field refuses it.
TEST(TextFields, TextSetThroughTheAccessibilityInterfaceIsTheValue)
{
    TestWindow w;
    auto *port = w.add(new TextFieldCommon(QStringLiteral("Port"), QStringLiteral("502")));
    // The Connect page puts its own validator on the address fields.
    port->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), port->lineEdit()));
    // Unlike typing, the accessible text arrives all at once, so "12" reports 12 alone rather than
    // 1 and then 12.
    auto *id = w.add(new TextFieldNum(QStringLiteral("Modbus ID"), QStringLiteral("1")));
    id->setRange(1, 246);
    auto *ip = w.add(new TextFieldValidateFormat(QStringLiteral("IP address"), QString()));
    ip->setValidator([](const QString &t) -> std::optional<QString> {
        if (t.count(QLatin1Char('.')) != 3)
            return QStringLiteral("Invalid IP address");
        return std::nullopt;
    });
    auto *mac = w.add(new TextFieldCommon(QStringLiteral("Mac-Address"), QStringLiteral("AA:BB")));
    mac->lineEdit()->setReadOnly(true);
    auto *live = w.add(new TextFieldWithUnit(QStringLiteral("Flow"), QStringLiteral("m³/h"), QStringLiteral("1.0")));
    w.show();
    QSignalSpy portTexts(port, &TextFieldCommon::textChanged);
    QSignalSpy ids(id, &NumberFieldBase::numberChanged);
    QSignalSpy ipTexts(ip, &TextFieldValidateFormat::textChanged);
    QSignalSpy macTexts(mac, &TextFieldCommon::textChanged);

    // The field takes an accessible edit as the user's own and reports it once.
    setTextAccessibly(port->lineEdit(), QStringLiteral("5021"));
    EXPECT_EQ(port->text(), QStringLiteral("5021"));
    ASSERT_EQ(portTexts.size(), 1);
    EXPECT_EQ(portTexts.last().at(0).toString(), QStringLiteral("5021"));
    // "50x" fails the line edit's digits-only validator, so the text stays "5021" and nothing is
    // reported.
    setTextAccessibly(port->lineEdit(), QStringLiteral("50x"));
    EXPECT_EQ(port->text(), QStringLiteral("5021")) << "the field's validator refuses it";
    EXPECT_EQ(portTexts.size(), 1);
    // An owner text set on this field is not reported, just as with a focused field above.
    port->setValueText(QStringLiteral("6000"));
    EXPECT_EQ(portTexts.size(), 1) << "the owner's text is not reported";

    setTextAccessibly(id->lineEdit(), QStringLiteral("12"));
    EXPECT_EQ(reported(ids), (QList<double>{12}));
    EXPECT_TRUE(id->errorText().isEmpty());
    // Without any focus loss to come, "300" is judged at once and gets its message, but is not
    // reported.
    setTextAccessibly(id->lineEdit(), QStringLiteral("300"));
    EXPECT_EQ(id->errorText(), QStringLiteral("Value must be ≤ 246"));
    EXPECT_EQ(reported(ids), (QList<double>{12})) << "a value out of range is not reported";

    // The accessible text passes through the format validator as a typed one would, so a text with
    // two dots gets the message.
    setTextAccessibly(ip->lineEdit(), QStringLiteral("10.0.0"));
    ASSERT_EQ(ipTexts.size(), 1);
    EXPECT_EQ(ip->errorText(), QStringLiteral("Invalid IP address"));
    setTextAccessibly(ip->lineEdit(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(ipTexts.last().at(0).toString(), QStringLiteral("10.0.0.7"));
    EXPECT_TRUE(ip->errorText().isEmpty());

    // The read-only field refuses the accessible edit, keeps "AA:BB" and reports nothing.
    setTextAccessibly(mac->lineEdit(), QStringLiteral("FF:FF"));
    EXPECT_EQ(mac->text(), QStringLiteral("AA:BB"));
    EXPECT_EQ(macTexts.size(), 0);
    // The field's line edit is found as the first QLineEdit among its descendants.
    QLineEdit *liveEdit = live->findChild<QLineEdit *>();
    ASSERT_NE(liveEdit, nullptr);
    setTextAccessibly(liveEdit, QStringLiteral("99"));
    // The field shows a live value, so an accessible edit leaves its text unchanged.
    EXPECT_EQ(live->text(), QStringLiteral("1.0")) << "a live value shows the sensor's value only";
}
