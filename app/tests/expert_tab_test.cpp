// The Expert tab on a value-keeping simulator: the sections and controls of each shipped
// sensor, the calibration-date, keypad and password controls' rules, and the actions.

#include "settings_tab_support.h"

#include "dialog_driver.h"

#include "models/configuration/config_navigation_state.h"
#include "pages/advanced_service/advanced_service_view.h"
#include "pages/change_password/change_password_001.h"
#include "pages/config_expert/config_expert_page.h"
#include "pages/config_expert/controls/param_exp_001.h"
#include "pages/config_params/config_groups_view.h"
#include "service/expert/expert_services.h"

#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/helpers/notice.h"
#include "qr_widgets/helpers/observable_bool.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using Setting = ParamExpVm001::Setting;

namespace {

// Collects the section titles in the order `sections()` returns them, so that a test can compare
// both the set of sections and their order with one list.
QStringList titles(const ConfigGroupsView *groups)
{
    QStringList out;
    for (ValueListenExpandSection *section : groups->sections())
        out << section->title();
    return out;
}

// Dates as a test gives them; records what is written.
class ScriptedDates : public GeneralExpService001 {
public:
    // An empty optional stands for a date that could not be read; each getter returns these fields
    // unchanged.
    std::optional<QDateTime> last, next;
    // Every date passed to `setNextCalDate`, in call order; nothing goes to a sensor, so a test
    // checks the writes here.
    QList<QDateTime> written;
    QCoro::Task<std::optional<QDateTime>> getCalDate() override { co_return last; }
    QCoro::Task<std::optional<QDateTime>> getNextCalDate() override { co_return next; }
    QCoro::Task<> setNextCalDate(QDateTime date) override
    {
        written << date;
        co_return;
    }
};

// The password service a test scripts: each call to `changePassword` returns `answer`, or throws
// when `fail` is set.
class ScriptedPassword : public ChangePasswordService001 {
public:
    int calls = 0;
    PasswordChangeResult answer = PasswordChangeResult::changed;
    bool fail = false;
    QCoro::Task<PasswordChangeResult> changePassword(QString, QString) override
    {
        // Counted before the `fail` check, so a call that throws still counts.
        ++calls;
        if (fail)
            throw Exception(QStringLiteral("link lost"));
        co_return answer;
    }
    QCoro::Task<> offerToStorePassword(QString) override { co_return; }
};

// Midnight on the given day, built from a date and a time only, as the calendar-date tests compare
// them.
QDateTime local(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

} // namespace

class ExpertTabTest : public SettingsTabFixture {
protected:
    // Built on the fixture's scope, flag and navigation state; the 1100 × 900 size keeps the page
    // in its wide layout. The groups view appears only after loading, hence the wait, which guards
    // against a hang and is not checked.
    std::unique_ptr<ConfigExpertPage> makePage()
    {
        auto page = std::make_unique<ConfigExpertPage>(scope, &pageFlag, navigation);
        page->resize(1100, 900);
        page->show();
        waitUntil([&] { return page->groups() != nullptr; });
        return page;
    }
    // Expands the group through the navigation state, finds the control's view inside that
    // section, and returns it once its view model has left the loading state; nullptr when the
    // section holds no such view.
    template<typename View>
    View *openControl(ConfigExpertPage &page, const QString &group)
    {
        navigation.expandFlag(group)->setValue(true);
        auto *view = page.groups()->section(group)->content()->findChild<View *>();
        if (!view)
            return nullptr;
        waitUntil([&] {
            // `template` is needed here because `view`'s type depends on the template parameter
            // `View`.
            auto *b = view->template findChild<ViewModelBuilderBase *>();
            return b && b->state() != ViewModelBuilderBase::State::loading;
        });
        return view;
    }

    // Passed to the page by pointer, so it must outlive every page that `makePage` returns.
    ObservableBool pageFlag;
    ConfigNavigationState navigation;
};

// Each family's expert groups; the TH310 shows no flow offset, flow factor, filter time or
// heat rating, which it does not define; the filter type has no rule in the definitions and
// is not shown; the main unit has the keypad and the direction calibration.
TEST_F(ExpertTabTest, EachShippedSensorShowsItsExpertSectionsAndTiles)
{
    // `signature` picks the simulated sensor through `useSensor`; `sections` and `tiles` are the
    // expected titles and tile names, in order.
    struct Case {
        const char *signature;
        QStringList sections;
        QStringList tiles;
    };
    const Case cases[] = {
        {"11111114",
         {"General", "Parameter", "Reset To Factory Defaults", "Optional"},
         {"IdGasOffset", "IdGasFactor", "IdTempOffset", "IdPressOffsetUser", "IdLpRc", "IdFlammable", "IdPressTypRelAbs"}},
        {"1900552533",
         {"General", "Parameter", "Reset To Factory Defaults", "Optional"},
         {"IdTempOffset", "IdPressOffsetUser", "IdPressTypRelAbs"}},
        {"33333333",
         {"General", "Parameter", "Calibrate Touch Buttons", "Reset To Factory Defaults", "Calibrate Direction", "Optional"},
         {"IdGasOffset", "IdGasFactor", "IdTempOffset", "IdPressOffsetUser", "IdLpRc", "IdFlammable", "IdPressTypRelAbs"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.signature);
        useSensor(QString::fromLatin1(c.signature));
        auto page = makePage();
        EXPECT_EQ(titles(page->groups()), c.sections);
        auto *params = openControl<ParamExpView001>(*page, QStringLiteral("Parameter"));
        ASSERT_TRUE(params);
        ASSERT_TRUE(params->viewModel()->isLoaded());
        QStringList tiles;
        // Drops the first five characters of each row's object name, leaving names such as
        // "IdTempOffset" to compare with the case.
        for (auto *row : params->findChildren<FieldButtonRow *>())
            tiles << row->objectName().mid(5);
        EXPECT_EQ(tiles, c.tiles);
        EXPECT_TRUE(openControl<GeneralExpView001>(*page, QStringLiteral("General")));
        // The reset section is expanded directly rather than through `openControl`, because only
        // its two buttons are looked up, and on the whole page.
        navigation.expandFlag(QStringLiteral("Reset To Factory Defaults"))->setValue(true);
        EXPECT_TRUE(page->findChild<QPushButton *>(QStringLiteral("restartButton")));
        EXPECT_TRUE(page->findChild<QPushButton *>(QStringLiteral("factoryResetButton")));
        // Only the "33333333" case lists this section, so the keypad and direction checks run for
        // that sensor alone.
        if (c.sections.contains(QStringLiteral("Calibrate Touch Buttons"))) {
            auto *keypad = openControl<KeypadCalibrExpView001>(*page, QStringLiteral("Calibrate Touch Buttons"));
            ASSERT_TRUE(keypad);
            const KeypadCalibrExpModel001 &m = keypad->viewModel()->model();
            // Compared as vectors so that a single failure shows all six readings.
            EXPECT_EQ(std::vector<int>({m.iRawLeft, m.iRawLeftMin, m.iRawLeftMax, m.iDifLeft, m.iDifLeftMin, m.iDifLeftMax}),
                      std::vector<int>({1, 1, 1, 3, 3, 3}));
            EXPECT_EQ(std::vector<int>({m.iRawRight, m.iRawRightMax, m.iDifRight, m.iDifRightMin, m.iLh, m.iRd}),
                      std::vector<int>({2, 2, 4, 4, 0, 0}));
            // The fixed readings say that they are examples.
            auto *note = keypad->findChild<QLabel *>(QStringLiteral("notReadNote"));
            ASSERT_TRUE(note);
            EXPECT_TRUE(note->isVisibleTo(keypad));
            EXPECT_TRUE(note->text().startsWith(u"Example values, not read from the sensor"));
            // The set button on example readings leaves a notice that starts with "Nothing was
            // sent", checked by waiting because it appears after the click's work ends.
            keypad->findChild<QPushButton *>(QStringLiteral("setCalButton"))->click();
            EXPECT_TRUE(waitUntil([&] { return keypad->viewModel()->calibrationNotice().startsWith(u"Nothing was sent"); }));
            // "Calibrate" (direction) says that nothing was sent.
            navigation.expandFlag(QStringLiteral("Calibrate Direction"))->setValue(true);
            page->findChild<QPushButton *>(QStringLiteral("calibrateDirectionButton"))->click();
            // The notice is looked for on the page's window, not on the page.
            auto *notice = page->window()->findChild<NoticeWidget *>();
            ASSERT_TRUE(notice);
            EXPECT_TRUE(notice->text().contains(QStringLiteral("nothing was sent"))) << notice->text().toStdString();
        }
        // Destroys this case's page before the next case switches the sensor, so two pages never
        // exist at once.
        page.reset();
    }
}

// "Default" is two years of absolute time after the last calibration; without the last date
// read it does nothing (an unknown date would default to 1972), while "✓" saves the next
// date shown.
TEST_F(ExpertTabTest, CalibrationDateDefaultsFromTheLastDateAndSavesTheDateShown)
{
    struct Case {
        QDateTime last;
        QDate expected;
    };
    // Worked numbers: two years of absolute time are 730 days (63,072,000 s). From 2024-03-15 this
    // gives 2026-03-15, because 29 February 2024 lies before the start. From 2023-06-01 it crosses
    // 29 February 2024, so it ends a day short, on 2025-05-31.
    for (const Case &c : {Case{local(2024, 3, 15), QDate(2026, 3, 15)}, Case{local(2023, 6, 1), QDate(2025, 5, 31)}}) {
        auto dates = std::make_shared<ScriptedDates>();
        dates->last = c.last;
        // A next date is read too, so that `init` leaves the value clean and only the default
        // marks it dirty.
        dates->next = local(2025, 1, 1);
        GeneralExpVm001 vm(dates);
        runTask(vm.init());
        EXPECT_FALSE(vm.isNextCalibrationDateDirty());
        vm.setDefaultNextCalDate();
        EXPECT_EQ(vm.dtNextCalibrationDate()->date(), c.expected);
        EXPECT_TRUE(vm.isNextCalibrationDateDirty());
        runTask(vm.setNextCalibrationDate());
        // Exactly one write, of the defaulted date, after which the dirty mark is gone.
        EXPECT_EQ(dates->written, QList<QDateTime>({*vm.dtNextCalibrationDate()}));
        EXPECT_FALSE(vm.isNextCalibrationDateDirty());
    }

    // `last` stays empty: the last calibration date counts as unread.
    auto unread = std::make_shared<ScriptedDates>();
    unread->next = local(2025, 1, 1);
    GeneralExpView001 view(unread);
    view.show();
    // The view model and the buttons are built after `show`, so both are waited for.
    waitUntil([&] { return view.viewModel() && view.findChild<QPushButton *>(QStringLiteral("defaultButton")); });
    GeneralExpVm001 &vm = *view.viewModel();
    auto *set = view.findChild<QPushButton *>(QStringLiteral("setButton"));
    EXPECT_FALSE(view.findChild<QPushButton *>(QStringLiteral("defaultButton"))->isEnabled());
    // With no last date, the default leaves the next date read, 2025-01-01, untouched.
    vm.setDefaultNextCalDate();
    EXPECT_EQ(vm.dtNextCalibrationDate(), local(2025, 1, 1));
    ASSERT_TRUE(set->isEnabled());
    // The click saves in the background, so the recorded write is awaited rather than read at
    // once.
    set->click();
    EXPECT_TRUE(waitUntil([&] { return !unread->written.isEmpty(); }));
    EXPECT_EQ(unread->written, QList<QDateTime>({local(2025, 1, 1)}));
}

// The form's rules as the user types: digits only in the new fields, 8 to 10 of them, the
// confirmation equal, and a current password; "Cancel" in the question sends nothing.
TEST_F(ExpertTabTest, PasswordFormFollowsTheInputAndCancelSendsNothing)
{
    auto service = std::make_shared<ScriptedPassword>();
    ChangePasswordView001 view(service);
    view.show();
    // Clears the field, then types key by key, so the field's input rules see each keystroke as a
    // user's typing would.
    const auto type = [](TextFieldValidateFormat *field, const char *text) {
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), QString::fromUtf8(text));
    };
    // The current password takes letters and punctuation.
    type(view.currentField(), "abc-123");
    // The new-password field drops what is not a digit: "12a3456b7" keeps "1234567", seven digits,
    // one short of the minimum of 8.
    type(view.newField(), "12a3456b7");
    EXPECT_EQ(view.viewModel().newPassword, QStringLiteral("1234567"));
    // The length hint turns green (#2e7d32) only from 8 digits on; 7 digits leave it uncoloured.
    EXPECT_FALSE(view.lengthHint()->styleSheet().contains(QStringLiteral("#2e7d32")));
    type(view.confirmField(), "1234567");
    // An equal confirmation of a too-short password still keeps the button off.
    EXPECT_FALSE(view.changeButton()->isEnabled());
    type(view.newField(), "12345678");
    EXPECT_TRUE(view.lengthHint()->styleSheet().contains(QStringLiteral("#2e7d32")));
    type(view.confirmField(), "12345670");
    EXPECT_EQ(view.matchLine()->text(), QStringLiteral("✗ Passwords do not match"));
    EXPECT_FALSE(view.changeButton()->isEnabled());
    type(view.confirmField(), "12345678");
    EXPECT_EQ(view.matchLine()->text(), QStringLiteral("✓ Passwords match"));
    EXPECT_TRUE(view.changeButton()->isEnabled());
    // Clearing the current password is enough to disable the change again.
    type(view.currentField(), "");
    EXPECT_FALSE(view.changeButton()->isEnabled());
    type(view.currentField(), "abc-123");

    // Starting without waiting lets the test answer the question dialog while `confirmAndChange`
    // waits on it.
    auto asked = startVoid(view.confirmAndChange());
    auto *question = awaitDialog<AlertConfirmDialog>(QStringLiteral("Change Password"));
    ASSERT_TRUE(question);
    question->cancelButton()->click();
    waitUntil([&] { return asked->done; });
    // "Cancel" ends the run before the service is asked.
    EXPECT_EQ(service->calls, 0);

    struct Case {
        PasswordChangeResult answer;
        const char *notice;
        bool cleared;
    };
    // Per answer: the notice shown and whether the new password is cleared; only a confirmed
    // change clears it.
    for (const Case &c : {Case{PasswordChangeResult::notChanged, "Failed to change password. Please try again.", false},
                          Case{PasswordChangeResult::unconfirmed, "Password change sent, not confirmed by the gateway.", false},
                          Case{PasswordChangeResult::changed, "Password changed successfully!", true}}) {
        service->answer = c.answer;
        auto changed = startVoid(view.confirmAndChange());
        question = awaitDialog<AlertConfirmDialog>(QStringLiteral("Change Password"));
        ASSERT_TRUE(question);
        question->confirmButton()->click();
        waitUntil([&] { return changed->done; });
        auto *notice = view.window()->findChild<NoticeWidget *>();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text(), QString::fromLatin1(c.notice));
        EXPECT_EQ(view.viewModel().newPassword.isEmpty(), c.cleared);
    }
    // One call per confirmed case; the cancelled question added none.
    EXPECT_EQ(service->calls, 3);
}

// A failing service: the change counts as not made, and the log tells the error and where
// it was caught, never a password.
TEST(ChangePasswordControl, AFailingServiceIsLoggedWithItsTrace)
{
    // Every call throws "link lost", so the test checks how the view model handles the failure.
    auto service = std::make_shared<ScriptedPassword>();
    service->fail = true;
    ChangePasswordVm001 vm(service);
    // The fields are set directly, passing by the form's typing rules.
    vm.currentPassword = QStringLiteral("abc-123");
    vm.newPassword = vm.confirmation = QStringLiteral("12345678");
    // Records the log messages written while the test runs, for the checks below.
    RecordedLog log;
    EXPECT_EQ(runTask(vm.changePassword()), PasswordChangeResult::notChanged);
    const QStringList lines = log.messages();
    const qsizetype error = lines.indexOf(QStringLiteral("Error changing password: link lost"));
    ASSERT_GE(error, 0) << lines.join(u'\n').toStdString();
    ASSERT_LT(error + 1, lines.size());
    // The line right after the error names where it was caught.
    EXPECT_EQ(lines[error + 1], QStringLiteral("Stack trace: ChangePasswordVm001.changePassword"));
    // Neither the current nor the new password may appear in any logged line.
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("12345678")) || line.contains(QStringLiteral("abc-123")));
}

// Copy and paste of the points table: the copy pastes back unchanged; CR LF and blank lines
// paste like single line feeds; numbers are replaced by positions; every refusal leaves the
// table as it was ("nan" and "inf" too).
TEST(AdvancedServiceMenu, PointsTableCopiesAndPastes)
{
    AdvancedServiceVm vm;
    runTask(vm.init());
    const QString initial = vm.tableText();
    // Five rows of number, reference and raw value, tab-separated and one per line, with no final
    // line feed.
    EXPECT_EQ(initial, QStringLiteral("0\t1.0\t10.0\n1\t2.0\t11.0\n2\t3.0\t12.0\n3\t4.0\t13.0\n4\t5.0\t14.0"));
    // An empty string means the paste was taken; pasting the copy changes nothing.
    EXPECT_EQ(vm.pasteTableText(initial), QString());
    EXPECT_EQ(vm.tableText(), initial);

    // Worked trace: the first column (7, 3, 9) is replaced by positions 0, 1, 2; " 1.5 " is
    // trimmed to 1.5; "2e3" becomes 2000.0; CR LF and the blank line act as single line feeds; the
    // final line feed adds no row, so three points remain.
    EXPECT_EQ(vm.pasteTableText(QStringLiteral("7\t 1.5 \t2e3\r\n\r\n3\t-0.25\t1\r\n9\t0\t0\n")), QString());
    EXPECT_EQ(vm.tableText(), QStringLiteral("0\t1.5\t2000.0\n1\t-0.25\t1.0\n2\t0.0\t0.0"));
    EXPECT_EQ(vm.calConditions().numberOfPoints, 3);

    struct Refused {
        const char *text;
        const char *error;
    };
    // Each refusal returns its message and leaves the three points: blank input, four or two
    // columns, a comma decimal, an empty field, "nan", "inf", and a number column that is not an
    // integer.
    for (const Refused &r : {Refused{"  \n", "Exception: Clipboard is empty"},
                             Refused{"1\t2\t3\t\n", "Exception: Invalid table format"},
                             Refused{"1\t2\n", "Exception: Invalid table format"},
                             Refused{"1\t1,5\t3\n", "Invalid double: 1,5"},
                             Refused{"1\t2\t\n", "Invalid double: "},
                             Refused{"1\tnan\t3\n", "Invalid double: nan"},
                             Refused{"1\t2\tinf\n", "Invalid double: inf"},
                             Refused{"1.0\t2\t3\n", "Invalid number: 1.0"}}) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(vm.pasteTableText(QString::fromLatin1(r.text)), QString::fromLatin1(r.error));
        EXPECT_EQ(vm.calPoints().size(), 3);
    }
}

// Copied reals take the shortest decimal form that reads back as the same number, whole ones
// with ".0", an exponent only beyond 1e21 and below 1e-6; each pastes back to the same bits.
TEST(AdvancedServiceMenu, CopiedNumbersAreShortPlainDecimals)
{
    struct Case {
        double value;
        const char *text;
    };
    // 0.000001 stays plain while 1e-7 takes an exponent; large whole values such as 123456789012
    // keep ".0" and no exponent, while 1.5e21 does take one.
    for (const Case &c : {Case{100000.0, "100000.0"}, Case{0.0001, "0.0001"}, Case{-2.5, "-2.5"}, Case{0.1, "0.1"},
                          Case{123456789012.0, "123456789012.0"}, Case{0.000001, "0.000001"}, Case{1e-7, "1e-7"},
                          Case{1.5e21, "1.5e+21"}, Case{0.0, "0.0"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shortestReal(c.value), QString::fromLatin1(c.text));
        // Pasted as the reference of point 0 and compared with `==`, so the text must read back to
        // exactly the same double.
        const CalPointsParse pasted = parseCalPointsText(QStringLiteral("0\t%1\t1").arg(shortestReal(c.value)));
        ASSERT_TRUE(pasted.points) << pasted.error.toStdString();
        EXPECT_EQ(pasted.points->first().dfRef, c.value);
    }
    AdvancedServiceVm vm;
    runTask(vm.init());
    // The reference fills the second column and the raw value the third.
    vm.setPointRef(0, 100000.0);
    vm.setPointRaw(0, 0.0001);
    EXPECT_TRUE(vm.tableText().startsWith(QStringLiteral("0\t100000.0\t0.0001\n")));
}

// The menu by the window's width: "Nr of Datapoints" beside "Sensor Raw Value" only above
// 700 px; the conditions in one column in their order ("dP Calibration" after
// "CalMethodVersion"), in two from 701 px with "dP Calibration" under the pressure; the
// point boxes of a narrow window scroll within 350 px, the table within 300 px.
TEST(AdvancedServiceMenu, LayoutFollowsTheWindowWidth)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *view = new AdvancedServiceView(&window);
    column->addWidget(view);
    // All three sections are expanded so that the conditions and points widgets get built.
    for (int i = 0; i < 3; ++i)
        view->sectionFlag(i)->setValue(true);
    window.resize(700, 900);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.findChild<QWidget *>(QStringLiteral("calibrationConditions")); }));
    ASSERT_TRUE(waitUntil([&] { return window.findChild<QWidget *>(QStringLiteral("calibrationPoints")); }));
    // Records a failure naming the widget when it is missing, rather than crashing on null.
    const auto find = [&](const char *name) {
        QWidget *w = window.findChild<QWidget *>(QString::fromUtf8(name));
        EXPECT_TRUE(w) << name;
        return w;
    };
    // Each position is in window coordinates, so that widgets in different parents can be
    // compared; QPoint() for a missing widget.
    const auto at = [&](const char *name) {
        QWidget *w = find(name);
        return w ? w->mapTo(&window, QPoint(0, 0)) : QPoint();
    };
    QWidget *conditions = find("calibrationConditions");
    // Finds a condition group by its title inside the conditions widget; a missing title fails the
    // test and yields QPoint().
    const auto group = [&](const char *title) -> QPoint {
        for (auto *box : conditions->findChildren<GroupBoxCommon *>()) {
            if (box->title() == QLatin1String(title))
                return box->mapTo(&window, QPoint(0, 0));
        }
        ADD_FAILURE() << title;
        return {};
    };
    struct Width {
        int width;
        bool wide;
    };
    // 700 and 701 px sit on either side of the layout switch.
    for (const Width w : {Width{700, false}, Width{701, true}}) {
        SCOPED_TRACE(w.width);
        window.resize(w.width, 900);
        // Waits for the resize to take effect, then handles pending events so the layouts have
        // reacted before positions are read.
        ASSERT_TRUE(waitUntil([&] { return window.width() == w.width; }));
        QCoreApplication::processEvents();
        // The same y means the two fields stand side by side.
        EXPECT_EQ(at("pointCount").y() == at("sensorRawValue").y(), w.wide);
        const QPoint version = at("CalMethodVersion");
        const QPoint dp = group("dP Calibration");
        const QPoint polynom = group("Calibration Polynom ax^2+bx+c");
        if (w.wide) {
            // Wide: "dP Calibration" lines up under the pressure field, and the polynom group lies
            // to its right.
            EXPECT_EQ(dp.x(), at("Pressure [mbar]").x());
            EXPECT_GT(dp.y(), at("Pressure [mbar]").y());
            EXPECT_GT(polynom.x(), dp.x());
        } else {
            EXPECT_GT(dp.y(), version.y());
            EXPECT_GT(polynom.y(), dp.y());
            EXPECT_EQ(dp.x(), version.x());
        }
        // Both widths are wide enough for the table, whose scroll height is 300.
        EXPECT_EQ(find("pointsScroll")->maximumHeight(), 300) << "600 px and more: the table";
    }
    window.resize(420, 900);
    ASSERT_TRUE(waitUntil([&] { return window.width() == 420; }));
    // At 420 px the point boxes take over, with 350 as their limit, applied after the layout
    // reacts, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return find("pointsScroll")->maximumHeight() == 350; }));
}

// "Calibrate" from the narrow list opens a dialog that a tap beside it closes; from the table
// a modal one that stays until its own controls close it.
TEST(AdvancedServiceMenu, CalibrationDialogFromTheNarrowListClosesOnATapOutside)
{
    AdvancedServiceVm menu;
    runTask(menu.init());
    // Built to close on a tap outside, with no parent widget.
    CalibratePointView popup(menu, 1, nullptr, CalibratePointView::Closing::byTapOutside);
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    int finished = 0;
    QObject::connect(&popup, &QDialog::finished, [&finished] { ++finished; });
    // A click in the middle is inside the dialog and must not close it.
    QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(popup.width() / 2, popup.height() / 2));
    EXPECT_TRUE(popup.isVisible()) << "a tap inside keeps it";
    // (-20, -20) relative to the dialog lies above and left of it, so the click lands outside.
    QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_TRUE(waitUntil([&] { return !popup.isVisible(); }));
    // Closing emits `finished` exactly once.
    EXPECT_EQ(finished, 1);

    // Without a closing mode the dialog is modal and not a popup.
    CalibratePointView modal(menu, 1);
    EXPECT_TRUE(modal.isModal());
    EXPECT_NE(modal.windowType(), Qt::Popup);

    // Through the menus of the list and of the table.
    for (const int width : {420, 1100}) {
        SCOPED_TRACE(width);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *view = new AdvancedServiceView(&window);
        column->addWidget(view);
        view->sectionFlag(0)->setValue(true);
        window.resize(width, 900);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return window.findChild<ContextMenuCommon *>(QStringLiteral("pointMenu_0")); }));
        // Entry 2 of the point's menu opens the calibration dialog.
        window.findChild<ContextMenuCommon *>(QStringLiteral("pointMenu_0"))->choose(2);
        CalibratePointView *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = window.findChild<CalibratePointView *>()) && dialog->isVisible(); }));
        // Only the narrow list's dialog is a popup.
        EXPECT_EQ(dialog->windowType() == Qt::Popup, width == 420);
        // Closed before the window goes out of scope at the end of the iteration.
        dialog->reject();
    }
}

// Gases keep their numbers: after a delete the selection and "Copy to" go by number, and a
// copy takes a number no gas has. Insert and delete of points renumber by position.
TEST(AdvancedServiceMenu, GasesKeepTheirNumbersAndPointsRenumber)
{
    AdvancedServiceVm vm;
    runTask(vm.init());
    vm.setGasIndex(0);
    // A copy of gas 0 takes number 5, one that no gas has, and the name "Gas 0_copy".
    vm.copyGas();
    EXPECT_EQ(vm.gases().last().iNr, 5);
    EXPECT_EQ(vm.gases().last().sName, QStringLiteral("Gas 0_copy"));
    // Selection goes by gas number: deleting gas 2 selects the gas that now stands in its place,
    // number 3.
    vm.setGasIndex(2);
    vm.deleteGas();
    EXPECT_EQ(vm.gasIndex(), 3) << "the gas now at the deleted one's place";
    // Deleting the last gas, number 5, selects the new last one, number 4.
    vm.setGasIndex(5);
    vm.deleteGas();
    EXPECT_EQ(vm.gasIndex(), 4) << "the last one";
    // Number 5 is free again, so the copy of gas 4 reuses it: the numbers end as 0, 1, 3, 4, 5.
    vm.copyGas();
    EXPECT_EQ(vm.gases().last().iNr, 5);
    EXPECT_EQ(vm.gases().last().sName, QStringLiteral("Gas 4_copy"));
    QList<int> numbers;
    for (const GasAdv &g : vm.gases())
        numbers << g.iNr;
    EXPECT_EQ(numbers, QList<int>({0, 1, 3, 4, 5}));

    vm.selectCalPoint(4);
    // A point added under the last one becomes point 5, with a reference of 0.
    vm.addCalPointUnderSelected();
    ASSERT_EQ(vm.calPoints().size(), 6);
    EXPECT_EQ(vm.calPoints()[5].iNr, 5);
    EXPECT_EQ(vm.calPoints()[5].dfRef, 0.0);
    vm.selectCalPoint(0);
    // Deleting point 0 renumbers by position: the former point 1, reference 2.0, becomes point 0,
    // and the count drops to 5.
    vm.deleteSelectedCalPoint();
    EXPECT_EQ(vm.calPoints()[0].iNr, 0);
    EXPECT_EQ(vm.calPoints()[0].dfRef, 2.0);
    EXPECT_EQ(vm.calConditions().numberOfPoints, 5);
}

// The run's timer is the view model's: 20 ticks to "Calibration finished"; Cancel then Start
// runs one timer from 0; the dialog's edits reach the menu's table and notify it.
TEST(AdvancedServiceMenu, PointCalibrationRunsOneTimerAndUpdatesTheTable)
{
    AdvancedServiceVm menu;
    runTask(menu.init());
    // Velocity as the reference quantity sets the dialog's label to "Velocity [m/s]".
    menu.onValueChanged(DropDownItem{QStringLiteral("Velocity"), 2});
    CalibratePointVm vm(menu, 2);
    runTask(vm.init());
    EXPECT_EQ(vm.status(), QStringLiteral("Waiting…"));
    EXPECT_EQ(vm.sRefValueLabel(), QStringLiteral("Velocity [m/s]"));
    vm.startCalibration();
    EXPECT_EQ(vm.status(), QStringLiteral("Calibrating point 2…"));
    EXPECT_TRUE(vm.timer()->isActive());
    EXPECT_EQ(vm.timer()->interval(), 300);
    // Ticks are driven by hand instead of waiting for the 300 ms timer.
    vm.tick();
    vm.cancelCalibration();
    // Cancelling after one tick ends the run as not OK and stops the timer.
    EXPECT_EQ(vm.result(), CalibResult::nok);
    EXPECT_FALSE(vm.timer()->isActive());
    vm.startCalibration();
    // Each tick adds 5 percent: after 19 ticks from a fresh start, progress is 95 and the run goes
    // on; the 20th finishes it. So the restart began again from 0.
    for (int i = 0; i < 19; ++i)
        vm.tick();
    EXPECT_TRUE(vm.isRunning());
    EXPECT_EQ(vm.progress(), 95);
    vm.tick();
    EXPECT_EQ(vm.status(), QStringLiteral("Calibration finished"));
    EXPECT_EQ(vm.result(), CalibResult::ok);
    EXPECT_FALSE(vm.timer()->isActive());

    int notified = 0;
    // Counts the menu's `changed` signals: one for the raw value, one for the reference, one for
    // the calibration time.
    QObject::connect(&menu, &ControlVm::changed, [&notified] { ++notified; });
    vm.updateRawValue(42.5);
    vm.updateRefValue(7.25);
    EXPECT_EQ(menu.calPoints()[2].dfRaw, 42.5);
    EXPECT_EQ(menu.calPoints()[2].dfRef, 7.25);
    EXPECT_EQ(notified, 2);
    vm.updateTimeout(45);
    EXPECT_EQ(vm.calibrationTime(), 45);
    EXPECT_EQ(notified, 3) << "the menu hears of the calibration time too";
    vm.startCalibration();
    // Disposing during a run stops the timer.
    vm.dispose();
    EXPECT_FALSE(vm.timer()->isActive()) << "the run stops with the dialog";
}

// The point-calibration dialog's title bar has a back arrow, named in words, that closes it
// and stops the run as Escape does.
TEST(AdvancedServiceMenu, PointCalibrationBackArrowClosesTheDialog)
{
    AdvancedServiceVm menu;
    runTask(menu.init());
    CalibratePointView dialog(menu, 0);
    dialog.show();
    auto *back = dialog.findChild<QToolButton *>(QStringLiteral("backButton"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->accessibleName(), QStringLiteral("Back"));
    EXPECT_FALSE(back->icon().isNull());
    int finished = 0;
    QObject::connect(&dialog, &QDialog::finished, [&finished] { ++finished; });
    // The click closes the dialog at once and emits `finished` exactly once.
    back->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(finished, 1);
}

// The keypad panels stand side by side from a 900 px window, else the right one below.
TEST_F(ExpertTabTest, KeypadPanelsFollowTheWindowWidth)
{
    // 899 and 900 px sit on either side of the 900 px rule.
    for (const int width : {899, 900}) {
        SCOPED_TRACE(width);
        QWidget window;
        window.resize(width, 800);
        auto *column = new QVBoxLayout(&window);
        // The keypad view gets its own service and lies alone in a column layout, so only its
        // width counts.
        auto *keypad = new KeypadCalibrExpView001(std::make_shared<KeypadCalibrExpServiceImpl001>(), &window);
        column->addWidget(keypad);
        window.show();
        // The panels are built after `show`; the later wait for differing geometries lets the
        // layout place them, and only guards against a hang.
        ASSERT_TRUE(waitUntil([&] { return keypad->findChild<QWidget *>(QStringLiteral("rightPanel")) != nullptr; }));
        QWidget *left = keypad->findChild<QWidget *>(QStringLiteral("leftPanel"));
        QWidget *right = keypad->findChild<QWidget *>(QStringLiteral("rightPanel"));
        waitUntil([&] { return right->geometry() != left->geometry(); });
        // From 900 px the right panel shares the left one's y and lies to its right; below that it
        // shares its x and lies under it.
        if (width >= 900) {
            EXPECT_EQ(right->y(), left->y());
            EXPECT_GT(right->x(), left->x());
        } else {
            EXPECT_GT(right->y(), left->y());
            EXPECT_EQ(right->x(), left->x());
        }
    }
}
