/*
 * Tests the selection controls: drop-down menus and their items, radio groups, check boxes, the
 * slider, the date picker and the popup menus these controls open. Throughout, a choice made by
 * the user is reported through the control's signal, while a value set by the owner is taken
 * silently. Several tests check when an owner update replaces the user's choice and when it keeps
 * it. Controls are also operated through Qt's accessibility interface, whose actions must have the
 * same effect as a click. The date picker tests start the asynchronous selectDate without awaiting
 * it, act on the open calendar, then wait for it to close.
 */
#include "widget_test_window.h"

#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/date_picker_common.h"
#include "qr_widgets/common/drop_down_menu.h"

#include "test_support/test_support.h"

#include <QCalendarWidget>
#include <QMenu>
#include <QScrollArea>
#include <QGraphicsOpacityEffect>
#include <QAccessible>
#include <QSignalSpy>
#include <QSet>

#include <functional>

#include <gtest/gtest.h>

namespace {
// A shared list whose values 0, 1 and 2 equal their indices, so a chosen index can be compared
// directly with the selected value.
const DropDownItems kItems = {{QStringLiteral("None"), 0}, {QStringLiteral("Even"), 1}, {QStringLiteral("Odd"), 2}};
}

// Labels take no part in equality or hashing, so a translated label with the same value is the
// same item, and a set holds only one of them.
TEST(DropDownItem, EqualByValueOnly)
{
    const DropDownItem a{QStringLiteral("Even"), 1};
    const DropDownItem b{QStringLiteral("gerade"), 1};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, (DropDownItem{QStringLiteral("Even"), 2}));
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ((QSet<DropDownItem>{a, b}).size(), 1);
}

// From the cases: no list or an empty list resolves to nothing. A value missing from the list, or
// no initial item, falls back to the first entry. A value found in the list takes the list's
// label, not the one passed in.
TEST(DropDownMenuCommon, ResolvesTheInitialOption)
{
    struct Case {
        const char *name;
        std::optional<DropDownItems> items;
        std::optional<DropDownItem> initial;
        std::optional<DropDownItem> expected; // compared by value and label
    } cases[] = {
        {"no list", std::nullopt, DropDownItem{QString(), 1}, std::nullopt},
        {"empty list", DropDownItems{}, DropDownItem{QString(), 1}, std::nullopt},
        {"not in the list", kItems, DropDownItem{QString(), 5}, kItems[0]},
        {"no initial option", kItems, std::nullopt, kItems[0]},
        {"in the list, the list's label", kItems, DropDownItem{QStringLiteral("other label"), 2}, kItems[2]},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto resolved = DropDownMenuCommon::resolveSelectedValue(c.initial, c.items);
        ASSERT_EQ(resolved.has_value(), c.expected.has_value());
        if (resolved) {
            EXPECT_EQ(resolved->value, c.expected->value);
            EXPECT_EQ(resolved->label, c.expected->label);
        }
        // The control shows the same.
        DropDownMenuCommon dd(QStringLiteral("Parity"));
        dd.setItems(c.items);
        dd.setInitialItem(c.initial);
        // With nothing resolved, the button shows empty text.
        EXPECT_EQ(dd.button()->text(), resolved ? resolved->label : QString());
    }
}

// The user's choice survives a repeated identical initial item. Setting the list again, even with
// the same entries, or a different initial item returns to the initial item. Only chooseIndex
// emits.
TEST(DropDownMenuCommon, KeepsTheUserChoiceUntilTheOwnerChangesSomething)
{
    TestWindow w;
    auto *dd = w.add(new DropDownMenuCommon(QStringLiteral("Parity")));
    dd->setItems(kItems);
    dd->setInitialItem(DropDownItem{QString(), 1});
    w.show();
    QSignalSpy spy(dd, &DropDownMenuCommon::changed);
    dd->chooseIndex(2);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.last().at(0).value<DropDownItem>().value, 2);

    dd->setInitialItem(DropDownItem{QString(), 1});
    EXPECT_EQ(dd->selectedItem()->value, 2) << "same initial option: the user's choice stays";
    dd->setItems(kItems);
    EXPECT_EQ(dd->selectedItem()->value, 1) << "a new list: back to the initial option";
    dd->chooseIndex(0);
    dd->setInitialItem(DropDownItem{QString(), 2});
    EXPECT_EQ(dd->selectedItem()->value, 2) << "another initial option replaces the choice";
    dd->chooseIndex(0);
    // This shorter list lacks the chosen value 0, and the selection goes back to the initial value
    // 2, which is still in it.
    dd->setItems(DropDownItems{{QStringLiteral("Even"), 1}, {QStringLiteral("Odd"), 2}});
    EXPECT_EQ(dd->selectedItem()->value, 2);
    EXPECT_EQ(spy.size(), 3) << "owner changes are not reported";
}

// While disabled, chooseIndex neither changes the selection nor emits. The control is faded by a
// 0.6 opacity effect, which enabling removes.
TEST(DropDownMenuCommon, DisabledIgnoresChoicesAndIsFaded)
{
    TestWindow w;
    auto *dd = w.add(new DropDownMenuCommon(QStringLiteral("Parity")));
    dd->setItems(kItems);
    dd->setEnabled(false);
    w.show();
    QSignalSpy spy(dd, &DropDownMenuCommon::changed);
    dd->chooseIndex(1);
    EXPECT_EQ(spy.size(), 0);
    // The selection stays on the first entry, the fallback when there is no initial item.
    EXPECT_EQ(dd->selectedItem()->value, 0);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(dd->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.6);
    dd->setEnabled(true);
    EXPECT_EQ(dd->graphicsEffect(), nullptr);
}

// Without a list the label size is 14 times the control's font scale; with a list it is larger.
TEST(DropDownMenuCommon, EmptyListHasASmallerLabel)
{
    DropDownMenuCommon empty(QStringLiteral("Gas"));
    DropDownMenuCommon filled(QStringLiteral("Gas"));
    filled.setItems(kItems);
    EXPECT_DOUBLE_EQ(empty.frame()->labelFontSize(), 14.0 * empty.fontScale());
    EXPECT_GT(filled.frame()->labelFontSize(), empty.frame()->labelFontSize());
    EXPECT_FALSE(empty.selectedItem().has_value());
}

// Unlike DropDownMenuCommon, the table variant applies the owner's selection every time, even when
// it repeats the earlier one after a user choice. An unknown value falls back to the first entry,
// and the frame has no label.
TEST(DropDownMenuTable, ShowsTheOwnersSelectionEachTime)
{
    DropDownMenuTable table;
    table.setItems(kItems);
    table.setSelectedItem(DropDownItem{QString(), 2});
    EXPECT_EQ(table.selectedItem()->value, 2);
    table.chooseIndex(1);
    // Same value as before, yet it overrides the user's index 1.
    table.setSelectedItem(DropDownItem{QString(), 2});
    EXPECT_EQ(table.selectedItem()->value, 2);
    table.setSelectedItem(DropDownItem{QString(), 9});
    EXPECT_EQ(table.selectedItem()->value, 0);
    EXPECT_TRUE(table.frame()->label().isEmpty());
}

// Built from typed values: the initial value selects its index, the label function gives the
// button texts, and a click passes the clicked value to the callback.
TEST(RadioGroupCommon, KeepsItsOwnChoice)
{
    enum class Link { rtu, tcp, ble };
    QList<Link> chosen;
    // The factory's result has no parent, so unique_ptr owns it here.
    std::unique_ptr<RadioGroupCommon> group(RadioGroup<Link>::create(
        {Link::rtu, Link::tcp, Link::ble}, Link::tcp,
        [](const Link &l) { return l == Link::rtu ? QStringLiteral("RTU") : l == Link::tcp ? QStringLiteral("TCP") : QStringLiteral("BLE"); },
        [&chosen](const Link &l) { chosen << l; }));
    EXPECT_EQ(group->currentIndex(), 1);
    EXPECT_TRUE(group->button(1)->isChecked());
    EXPECT_EQ(group->button(2)->text(), QStringLiteral("BLE"));
    group->button(2)->click();
    EXPECT_EQ(group->currentIndex(), 2);
    EXPECT_EQ(chosen, QList<Link>{Link::ble});
}

// Assistive technology operates the choices through their accessibility actions, and
// reads a radio entry as a radio button: the effect is the click's.
TEST(ChoiceControls, AccessibilityActionsChooseAsAClickDoes)
{
    TestWindow w;
    auto *group = w.add(new RadioGroupCommon({QStringLiteral("RTU"), QStringLiteral("TCP"), QStringLiteral("BLE")}, 0));
    auto *box = w.add(new CheckboxCommon(QStringLiteral("Use service adapter"), false));
    w.show();
    QSignalSpy chosen(group, &RadioGroupCommon::changed);
    QSignalSpy ticked(box, &CheckboxCommon::changed);
    // Checks that the control offers the named action before running it. A failing ASSERT inside
    // the lambda only returns from the lambda.
    const auto act = [](QWidget *control, const QString &action) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(iface, nullptr);
        ASSERT_NE(iface->actionInterface(), nullptr);
        ASSERT_TRUE(iface->actionInterface()->actionNames().contains(action)) << action.toStdString();
        iface->actionInterface()->doAction(action);
    };
    EXPECT_EQ(QAccessible::queryAccessibleInterface(group->button(1))->role(), QAccessible::RadioButton);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(box->box())->role(), QAccessible::CheckBox);

    // Toggling an unchecked radio entry selects it and emits once, as a click would.
    act(group->button(1), QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(group->currentIndex(), 1);
    EXPECT_EQ(chosen.size(), 1);
    group->button(2)->click();
    EXPECT_EQ(group->currentIndex(), 2);
    EXPECT_EQ(chosen.size(), 2) << "one report per choice";
    // Going back to entry 0 through accessibility must also uncheck entry 2, so the entries stay
    // exclusive.
    act(group->button(0), QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(chosen.size(), 3);
    EXPECT_EQ(chosen.last().at(0).toInt(), 0);
    EXPECT_TRUE(group->button(0)->isChecked() && !group->button(2)->isChecked());

    // The check box toggled through accessibility reports its new state, true.
    act(box->box(), QAccessibleActionInterface::toggleAction());
    ASSERT_EQ(ticked.size(), 1);
    EXPECT_TRUE(ticked.last().at(0).toBool());
    box->box()->click();
    ASSERT_EQ(ticked.size(), 2);
    EXPECT_FALSE(ticked.last().at(0).toBool());
    box->setValue(true);
    EXPECT_EQ(ticked.size(), 2) << "the owner's value is not reported";
}

// A user click emits the new state and an owner setValue does not. When disabled, a real mouse
// click is ignored and the box fades to 0.5 opacity, unlike the 0.6 of the drop-down.
TEST(CheckboxCommon, ReportsUserChangesAndIgnoresClicksWhileDisabled)
{
    TestWindow w;
    auto *box = w.add(new CheckboxCommon(QStringLiteral("Use service adapter"), false));
    w.show();
    QSignalSpy spy(box, &CheckboxCommon::changed);
    box->box()->click();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(spy.last().at(0).toBool());
    box->setValue(false);
    EXPECT_EQ(spy.size(), 1) << "the owner's value is not reported";
    box->setEnabled(false);
    QTest::mouseClick(box->box(), Qt::LeftButton);
    EXPECT_EQ(spy.size(), 1);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(box->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.5);
}

// An owner setValue stays silent. The label function receives the slider's whole-number position,
// so 40.4 shows as 40 %, and one step from the user emits 41.0 on a 0 to 100 range.
TEST(SliderCommon, ReportsUserMovesAndShowsTheOwnersLabel)
{
    SliderCommon slider(30.0);
    slider.setLabelFunction([](double v) { return QString::number(v) + QStringLiteral(" %"); });
    QSignalSpy spy(&slider, &SliderCommon::changed);
    slider.setValue(40.4);
    EXPECT_EQ(spy.size(), 0);
    EXPECT_EQ(slider.valueLabel(), QStringLiteral("40 %"));
    slider.slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_DOUBLE_EQ(spy.last().at(0).toDouble(), 41.0);
    EXPECT_EQ(slider.slider()->maximum(), 100);
}

// A date outside the limits moves to the nearer limit, while the limits themselves and dates
// between them stay unchanged.
TEST(DatePickerCommon, ClampsDates)
{
    const QDate first(2000, 1, 1), last(2100, 1, 1);
    const struct {
        QDate date;
        QDate expected;
    } cases[] = {{QDate(1990, 5, 1), first}, {QDate(2150, 2, 3), last}, {QDate(2024, 6, 1), QDate(2024, 6, 1)},
                 {first, first}, {last, last}};
    for (const auto &c : cases)
        EXPECT_EQ(DatePickerCommon::clampDate(c.date, first, last), c.expected) << c.date.toString().toStdString();
}

// The calendar opens on the held date clamped into 2000-01-01 to 2100-01-01, or on today when no
// date is held. Rejecting it changes neither the date nor the signal count.
TEST(DatePickerCommon, CalendarOpensOnTheHeldDateMovedIntoTheLimits)
{
    const struct {
        std::optional<QDateTime> held;
        QDate opensOn;
    } cases[] = {{QDateTime(QDate(1990, 5, 1), QTime(12, 0)), QDate(2000, 1, 1)},
                 {QDateTime(QDate(2150, 5, 1), QTime(12, 0)), QDate(2100, 1, 1)},
                 {QDateTime(QDate(2030, 7, 9), QTime(8, 0)), QDate(2030, 7, 9)},
                 {std::nullopt, QDate::currentDate()}};
    for (const auto &c : cases) {
        TestWindow w;
        auto *picker = w.add(new DatePickerCommon(QStringLiteral("Calibration"), c.held));
        w.show();
        QSignalSpy spy(picker, &DatePickerCommon::changed);
        // selectDate is started without being awaited, so the test can act on the open calendar.
        runDetached(picker->selectDate());
        ASSERT_NE(picker->picker(), nullptr);
        EXPECT_EQ(picker->picker()->calendar()->selectedDate(), c.opensOn);
        EXPECT_EQ(picker->picker()->calendar()->minimumDate(), QDate(2000, 1, 1));
        EXPECT_EQ(picker->picker()->calendar()->maximumDate(), QDate(2100, 1, 1));
        picker->picker()->reject();
        // The picker pointer clears only once the calendar has closed, which happens
        // asynchronously.
        ASSERT_TRUE(waitUntil([&] { return picker->picker() == nullptr; }));
        EXPECT_EQ(spy.size(), 0) << "cancelling changes nothing";
        EXPECT_EQ(picker->date(), c.held);
    }
}

// Accepting the calendar on the held date is silent. A different date emits once, with midnight as
// the time, and the text shows it as yyyy-MM-dd.
TEST(DatePickerCommon, PickedDateIsShownAndReportedOnlyWhenItDiffers)
{
    TestWindow w;
    auto *picker = w.add(new DatePickerCommon(QStringLiteral("Calibration"), QDateTime(QDate(2024, 6, 1), QTime(0, 0))));
    w.show();
    EXPECT_EQ(picker->text(), QStringLiteral("2024-06-01"));
    QSignalSpy spy(picker, &DatePickerCommon::changed);

    runDetached(picker->selectDate());
    ASSERT_NE(picker->picker(), nullptr);
    picker->picker()->accept(); // the held date again
    ASSERT_TRUE(waitUntil([&] { return picker->picker() == nullptr; }));
    EXPECT_EQ(spy.size(), 0);

    runDetached(picker->selectDate());
    ASSERT_NE(picker->picker(), nullptr);
    picker->picker()->calendar()->setSelectedDate(QDate(2031, 2, 28));
    picker->picker()->accept();
    // The report comes after the dialog's result is handled, so the test waits for it instead of
    // checking at once.
    ASSERT_TRUE(waitUntil([&] { return spy.size() == 1; }));
    EXPECT_EQ(spy.last().at(0).toDateTime(), QDateTime(QDate(2031, 2, 28), QTime(0, 0)));
    EXPECT_EQ(picker->text(), QStringLiteral("2031-02-28"));
}

// The held 1990 date and the limits 2000 to 2001 would clamp a picked date, yet setToNow takes the
// current time as it is and emits on each call.
TEST(DatePickerCommon, SetToNowReportsEveryTimeAndIsNotClamped)
{
    DatePickerCommon picker(QStringLiteral("Calibration"), QDateTime(QDate(1990, 5, 1), QTime(0, 0)),
                            QDate(2000, 1, 1), QDate(2001, 1, 1));
    QSignalSpy spy(&picker, &DatePickerCommon::changed);
    const QDateTime before = QDateTime::currentDateTime();
    picker.setToNow();
    picker.setToNow();
    ASSERT_EQ(spy.size(), 2) << "also when the shown date does not change";
    // Only a lower bound is checked, since the clock moves between the calls.
    EXPECT_GE(spy.last().at(0).toDateTime(), before);
    EXPECT_EQ(picker.text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

// An owner date equal to the last owner date is ignored, so the user's setToNow stays. A different
// owner date replaces it silently, and nullopt clears the text but keeps the frame label.
TEST(DatePickerCommon, OwnerDateIsTakenWithoutReport)
{
    DatePickerCommon picker(QStringLiteral("Calibration"), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    QSignalSpy spy(&picker, &DatePickerCommon::changed);
    picker.setToNow();
    picker.setDate(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    EXPECT_EQ(picker.text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))
        << "the owner's unchanged date does not undo the user's choice";
    picker.setDate(QDateTime(QDate(2025, 3, 14), QTime(9, 0)));
    EXPECT_EQ(picker.text(), QStringLiteral("2025-03-14"));
    // The single report is the one from setToNow.
    EXPECT_EQ(spy.size(), 1);
    picker.setDate(std::nullopt);
    EXPECT_TRUE(picker.text().isEmpty());
    EXPECT_EQ(picker.frame()->label(), QStringLiteral("Calibration"));
}

// A click opens a QMenu found as a child of the control, with the shown option checked. Triggering
// an action reports the item and updates the drop-down's button text or, for the unit field, the
// unit in the frame label.
TEST(PopupMenus, ChoosingFromTheOpenMenuReportsTheItem)
{
    TestWindow w;
    auto *dd = w.add(new DropDownMenuCommon(QStringLiteral("Parity")));
    dd->setItems(kItems);
    auto *unit2 = w.add(new TextFieldNumWithUnit2(QStringLiteral("Flow"), QStringLiteral("1")));
    unit2->setUnits({{QStringLiteral("m³/h"), 1}, {QStringLiteral("l/min"), 2}});
    unit2->setSelectedUnit(DropDownItem{QStringLiteral("m³/h"), 1});
    w.show();

    QSignalSpy chosen(dd, &DropDownMenuCommon::changed);
    dd->button()->click();
    auto *menu = dd->findChild<QMenu *>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions()[0]->isChecked()) << "the shown option is marked";
    menu->actions()[2]->trigger();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(dd->button()->text(), QStringLiteral("Odd"));
    // The first menu is closed so it does not linger while the unit field is tested.
    menu->close();

    QSignalSpy units(unit2, &TextFieldNumWithUnit2::unitChanged);
    unit2->unitButton()->click();
    auto *unitMenu = unit2->findChild<QMenu *>();
    ASSERT_NE(unitMenu, nullptr);
    unitMenu->actions()[1]->trigger();
    ASSERT_EQ(units.size(), 1);
    // The label is the field name followed by the chosen unit in brackets.
    EXPECT_EQ(unit2->frame()->label(), QStringLiteral("Flow [l/min]"));
}

// The button's accessible name stays the label throughout. Its description follows the shown
// option, whether that comes from the list's first entry, the owner or the user, and it empties
// when the list is removed.
TEST(DropDownMenuCommon, TellsItsShownOptionOnTheAccessibilityBus)
{
    TestWindow w;
    auto *dd = w.add(new DropDownMenuCommon(QStringLiteral("Parity")));
    w.show();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(dd->button());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Parity"));
    EXPECT_TRUE(iface->text(QAccessible::Description).isEmpty()) << "no list, nothing shown";
    struct Step {
        const char *what;
        std::function<void()> act;
        QString shown;
    } steps[] = {
        {"a list: its first option", [&] { dd->setItems(kItems); }, QStringLiteral("None")},
        {"the owner's option", [&] { dd->setInitialItem(kItems[2]); }, QStringLiteral("Odd")},
        {"the user's choice", [&] { dd->chooseIndex(1); }, QStringLiteral("Even")},
        {"the list gone", [&] { dd->setItems(std::nullopt); }, QString()},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Parity"));
        EXPECT_EQ(iface->text(QAccessible::Description), step.shown);
    }
}

// With 2000 px of space above and below, the drop-down starts far outside the viewport. A press
// through accessibility must scroll it into view and open its menu inside the window.
TEST(PopupMenus, AControlScrolledOutOfViewIsScrolledIntoViewBeforeItsMenuOpens)
{
    TestWindow w(400);
    auto *area = w.add(new QScrollArea);
    area->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->addSpacing(2000);
    auto *dd = new DropDownMenuCommon(QStringLiteral("Parity"));
    dd->setItems(kItems);
    column->addWidget(dd);
    column->addSpacing(2000);
    area->setWidget(content);
    w.show();
    // The viewport rectangle is taken in global coordinates before the press and reused
    // afterwards, since scrolling moves the content, not the viewport.
    const QRect viewport(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
    ASSERT_FALSE(viewport.intersects(QRect(dd->button()->mapToGlobal(QPoint(0, 0)), dd->button()->size())))
        << "the drop-down starts out of view";

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(dd->button());
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->actionInterface(), nullptr);
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The menu may open after the press returns, so the test waits for it.
    ASSERT_TRUE(waitUntil([dd] { return dd->findChild<QMenu *>() != nullptr; })) << "the press opens the menu";
    auto *menu = dd->findChild<QMenu *>();
    EXPECT_TRUE(viewport.contains(QRect(dd->button()->mapToGlobal(QPoint(0, 0)), dd->button()->size())))
        << "the drop-down is in view";
    const QRect window(w.window.mapToGlobal(QPoint(0, 0)), w.window.size());
    EXPECT_TRUE(window.contains(menu->pos())) << "the menu opens inside the window, below the drop-down";
    menu->close();
}
