// The configuration page and its Settings tab with the shipped definitions of every
// sensor type, on a simulator that keeps what is written: tabs, sections loading on
// expansion one after another, rules, units, saving, and the failure states.

#include "settings_tab_support.h"
#include "app_test_fixture.h"

#include "models/configuration/config_navigation_state.h"
#include "pages/config_params/config_groups_view.h"
#include "pages/config_params/dynamic_param_group_view.h"
#include "pages/config_params/param_tiles.h"
#include "pages/configuration/configuration_page.h"
#include "pages/configuration/dynamic_settings_page.h"
#include "pages/configuration/settings_tab_vm.h"
#include "pages/settings_features/avg_values_set_view.h"
#include "pages/settings_features/zero_point_set_view.h"
#include "pages/settings_features/polling_feature_vm.h"
#include "qr_utils/one_shot.h"
#include "pages/settings_features/zero_point_set_vm.h"
#include "shared/keep_alive_reader.h"

#include "param_config/dynamic_param_view_model.h"
#include "param_config/param_group_loader.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"
#include "qr_widgets/qr_controls/config/view_model_builder.h"
#include "units/unit_id.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QVariantAnimation>

#include "qr_utils/async.h"
#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/text_common.h"

namespace {

// Searches the descendants of the page's current tab page. A null result means the Settings page
// is not the tab that was built, which is how the tests tell that only the shown tab exists.
DynamicSettingsPage *settingsOf(ConfigurationPage &page)
{
    return page.tabPage()->findChild<DynamicSettingsPage *>();
}

} // namespace

// Adds nothing to SettingsTabFixture. Each test picks a shipped definition with useSensor, then
// steers the simulated reads through script (values, delays, thrown or failed reads, refused
// writes) before it builds any page, so the first loads already see those settings.
class SettingsTabTest : public SettingsTabFixture {};

// With every page built anew, this test shows that the tab list and its titles come from the
// sensor's family and the current language, and that only the shown tab has a live Settings page.
TEST_F(SettingsTabTest, TabsFollowTheFamilyAndOnlyTheShownTabLives)
{
    // A page reads the family and the language when it is built, so each block below builds a
    // fresh page after changing one of them instead of reusing the previous page.
    useSensor(QStringLiteral("11111114"));
    {
        ConfigurationPage page(scope);
        EXPECT_EQ(page.tabs(), QList<ConfigPageEnum>({ConfigPageEnum::settings, ConfigPageEnum::output,
                                                      ConfigPageEnum::interface, ConfigPageEnum::expert}));
        EXPECT_EQ(page.tabBar()->tabText(0), QStringLiteral("Settings"));
        DynamicSettingsPage *settings = settingsOf(page);
        ASSERT_TRUE(settings);
        // Expanding Units here gives the later check something to catch. If switching tabs only
        // hid the Settings page, Units would still be expanded on return, and the loop over the
        // sections would fail.
        settings->groups()->section(QStringLiteral("Units"))->toggle();
        ASSERT_TRUE(waitUntil([&] { return settings->groups()->loadedView(QStringLiteral("Units")); }));

        // Another tab closes the Settings tab; coming back shows every section collapsed.
        page.tabBar()->setCurrentIndex(1);
        // Null, not just hidden: leaving the tab destroyed the DynamicSettingsPage, and coming
        // back builds a new one.
        EXPECT_FALSE(settingsOf(page));
        page.tabBar()->setCurrentIndex(0);
        settings = settingsOf(page);
        ASSERT_TRUE(settings);
        for (ValueListenExpandSection *section : settings->groups()->sections())
            EXPECT_FALSE(section->isExpanded()) << section->title().toStdString();

        // A tab chosen through the page (as the main window brings its tab back) is the
        // one the bar marks.
        page.showTab(2);
        EXPECT_EQ(page.shownTab(), ConfigPageEnum::interface);
        EXPECT_EQ(page.tabBar()->currentIndex(), 2);
    }
    // The language is global and is switched before the next page exists, so the new page's first
    // tab title must come out in German.
    AppLocalizations::instance().setLanguageCode(QStringLiteral("de"));
    sensor().family = DeviceFamilyEnum::TH;
    {
        ConfigurationPage page(scope);
        EXPECT_EQ(page.tabBar()->tabText(0), QStringLiteral("Einstellungen"));
    }
    // A family of three tabs that opens on Output. The Settings page is never built, so settingsOf
    // finds nothing even right after construction.
    sensor().family = DeviceFamilyEnum::NP;
    ConfigurationPage np(scope);
    EXPECT_EQ(np.tabs().size(), 3);
    EXPECT_EQ(np.shownTab(), ConfigPageEnum::output);
    EXPECT_FALSE(settingsOf(np));
}

// "Expand All" on every shipped sensor: the groups load one after another in file
// order, and every shown entry gets the tile of its type.
TEST_F(SettingsTabTest, ExpandAllLoadsEveryGroupOfEveryShippedSensorInTurn)
{
    // Each pass builds its own page for one shipped definition, named by its signature.
    // SCOPED_TRACE adds that signature to every failure inside the pass.
    for (const char *signature : {"11111114", "1900552533", "33333333", "33333334"}) {
        SCOPED_TRACE(signature);
        useSensor(QString::fromLatin1(signature));
        script->readDelayMs = 1; // a link that answers later than at once
        // The page flag stands for the page being the one shown. Raising it starts the loads of
        // all groups, and lowering it drops every loaded view, as the end of the pass checks.
        ObservableBool pageFlag;
        ConfigNavigationState navigation;
        DynamicSettingsPage page(scope, &pageFlag, navigation);
        page.resize(1200, 900);
        page.show();
        pageFlag.setValue(true);
        // The group names in file order. Both the "loading" check and the comparison with
        // loadOrder use this list.
        const QStringList groups = paramGroupNames();
        // Right after the flag goes up, every group already counts as loading, including the
        // groups that are still queued behind earlier ones.
        for (const QString &group : groups)
            EXPECT_TRUE(page.groups()->isLoading(group));
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(groups.begin(), groups.end(),
                               [&](const QString &g) { return page.groups()->loadedView(g) != nullptr; });
        }));
        // loadOrder records the groups in the order their loads ran. It must equal file order
        // exactly, even though each read answers late.
        EXPECT_EQ(page.groups()->loadOrder(), groups);
        for (const QString &group : groups) {
            DynamicParamGroupView *view = page.groups()->loadedView(group);
            // For every tile, visibility must match the model's visible flag, and an editable tile
            // must carry the control for its type: a drop-down for an enum, a number field with a
            // unit for a numeric type, a text field for a string. Read-only tiles are not checked
            // for a control.
            for (ParamTile *tile : view->tiles()) {
                const ParamModel &p = view->viewModel().param(tile->index());
                EXPECT_EQ(tile->isVisibleTo(view), p.visible) << p.id.toStdString();
                if (p.dataType == ParaDataType::enm && p.isEditable()) {
                    EXPECT_TRUE(tile->findChild<DropDownMenuCommon *>()) << p.id.toStdString();
                } else if (p.isNumeric() && p.isEditable()) {
                    EXPECT_TRUE(tile->findChild<TextFieldNumWithUnit2 *>()) << p.id.toStdString();
                } else if (p.dataType == ParaDataType::string && p.isEditable()) {
                    EXPECT_TRUE(tile->findChild<TextFieldCommon *>()) << p.id.toStdString();
                }
            }
        }
        // Reads answer at once again before the next pass. Lowering the flag must then leave no
        // loaded view in any group.
        script->readDelayMs = 0;
        pageFlag.setValue(false);
        for (const QString &group : groups)
            EXPECT_FALSE(page.groups()->loadedView(group));
    }
}

TEST_F(SettingsTabTest, RulesHideAndDisableAndASavedRuleParameterIsEvaluatedAgain)
{
    useSensor(QStringLiteral("11111114"));
    // Read value for IdOptionboard. With it, the expected start is IdPressTypRelAbs hidden and the
    // IdLpRc field disabled.
    script->values[QStringLiteral("IdOptionboard")] = qint64(0);
    ObservableBool pageFlag;
    ConfigNavigationState navigation;
    DynamicSettingsPage page(scope, &pageFlag, navigation);
    page.resize(700, 900);
    page.show();
    // Writing a section's expand flag in the navigation state opens that section the same way
    // Expand All does, and opening it starts the group's load.
    navigation.expandFlag(QStringLiteral("Parameter"))->setValue(true);
    ASSERT_TRUE(waitUntil([&] { return page.groups()->loadedView(QStringLiteral("Parameter")); }));
    DynamicParamGroupView *view = page.groups()->loadedView(QStringLiteral("Parameter"));
    EXPECT_TRUE(waitUntil([&] { return view->columns() == 2; })); // 700 px: two columns
    EXPECT_FALSE(view->tile(QStringLiteral("IdPressTypRelAbs"))->isVisibleTo(view));
    ParamTile *lpRc = view->tile(QStringLiteral("IdLpRc"));
    EXPECT_FALSE(lpRc->findChild<TextFieldNumWithUnit2 *>()->isEnabled());

    // Choose a filter and save it: the time constant becomes editable.
    ParamTile *filter = view->tile(QStringLiteral("IdFilterType"));
    auto *dropDown = filter->findChild<DropDownMenuCommon *>();
    // Choosing only changes the local value. The drop-down stays dirty until the save is
    // confirmed, which the check after the wait shows.
    dropDown->chooseIndex(1);
    EXPECT_TRUE(dropDown->isDirty());
    // The save writes IdFilterType, and the rule that governs IdLpRc is then evaluated again with
    // the saved value. That is why the wait is for IdLpRc becoming enabled after the save, not
    // after the choice.
    filter->save();
    ASSERT_TRUE(waitUntil([&] { return lpRc->findChild<TextFieldNumWithUnit2 *>()->isEnabled(); }));
    EXPECT_FALSE(dropDown->isDirty());
    // The last recorded write is the filter itself. Evaluating the rule again does not write
    // anything of its own.
    EXPECT_EQ(script->writes.last().first, QStringLiteral("IdFilterType"));
}

// A float typed, a unit chosen: the tile converts what it shows and saves in the
// sensor's unit; the dirty mark goes with the confirmed save.
TEST_F(SettingsTabTest, EditsConvertWithTheUnitAndASaveClearsTheDirtyMark)
{
    useSensor(QStringLiteral("1900552533"));
    // Stored in the sensor's unit. The field shows it with two decimals, as "0.50".
    script->values[QStringLiteral("IdTempOffset")] = 0.5;
    ObservableBool pageFlag;
    ConfigNavigationState navigation;
    DynamicSettingsPage page(scope, &pageFlag, navigation);
    page.show();
    navigation.expandFlag(QStringLiteral("One Point Calibration"))->setValue(true);
    ASSERT_TRUE(waitUntil([&] { return page.groups()->loadedView(QStringLiteral("One Point Calibration")); }));
    DynamicParamGroupView *view = page.groups()->loadedView(QStringLiteral("One Point Calibration"));
    auto *field = view->tile(QStringLiteral("IdTempOffset"))->findChild<TextFieldNumWithUnit2 *>();
    EXPECT_EQ(field->valueText(), QStringLiteral("0.50"));
    // Two units are offered. Index 0 is the unit the field opened with, showing 0.50.
    ASSERT_EQ(field->units().size(), 2);
    field->chooseUnit(1); // °F
    // An offset converts by the factor alone, with no +32: 0.5 × 1.8 = 0.90. Changing the unit
    // only changes what is shown, so the field does not become dirty.
    EXPECT_EQ(field->valueText(), QStringLiteral("0.90"));
    EXPECT_FALSE(field->isDirty());

    field->lineEdit()->setFocus(); // typing: the poll's notifications leave the buffer alone
    field->lineEdit()->clear();
    // 1.8 is typed in °F. On save it converts back by the same factor, 1.8 / 1.8 = 1.0 in the
    // sensor's unit, as checked below.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("1.8"));
    EXPECT_TRUE(field->isDirty());
    view->tile(QStringLiteral("IdTempOffset"))->save();
    // The dirty mark clears only when the sensor confirms the save, so the test waits for it
    // instead of checking right after save().
    ASSERT_TRUE(waitUntil([&] { return !field->isDirty(); }));
    // EXPECT_NEAR is used because the value went through a floating-point conversion.
    EXPECT_NEAR(*paraReal(script->values.value(QStringLiteral("IdTempOffset"))), 1.0, 1e-9);
}

// A failed load says so with "Retry"; a load that ends after its section was collapsed
// is dropped; a tile whose rule parameter could not be read says why it is read-only.
TEST_F(SettingsTabTest, FailedAndLateLoadsAndUnreadableRules)
{
    useSensor(QStringLiteral("11111114"));
    ObservableBool pageFlag;
    ConfigNavigationState navigation;
    DynamicSettingsPage page(scope, &pageFlag, navigation);
    page.show();
    ObservableBool *flag = navigation.expandFlag(QStringLiteral("Parameter"));

    // A read that throws fails the whole group. The section then shows a failure text and a Retry
    // button instead of a view.
    script->throwReads << QStringLiteral("IdRefTemp");
    flag->setValue(true);
    ASSERT_TRUE(waitUntil([&] { return !page.groups()->failure(QStringLiteral("Parameter")).isEmpty(); }));
    ValueListenExpandSection *section = page.groups()->section(QStringLiteral("Parameter"));
    // The Retry button is found inside the section by its object name.
    auto *retry = section->findChild<QPushButton *>(QStringLiteral("retryButton"));
    ASSERT_TRUE(retry);
    script->throwReads.clear();
    // A read that merely fails does not fail the group. The view loads, and only the tile whose
    // rule needs IdFilterType becomes read-only, naming that parameter in its message.
    script->failReads << QStringLiteral("IdFilterType");
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return page.groups()->loadedView(QStringLiteral("Parameter")); }));
    ParamTile *lpRc = page.groups()->loadedView(QStringLiteral("Parameter"))->tile(QStringLiteral("IdLpRc"));
    EXPECT_TRUE(lpRc->messageLabel()->text().contains(QStringLiteral("IdFilterType")));
    EXPECT_FALSE(lpRc->findChild<TextFieldNumWithUnit2 *>()->isEnabled());

    // Collapsed while its reads are on the way: the late view is not shown.
    flag->setValue(false);
    // With reads answering 20 ms late, the collapse two lines below comes while the load is still
    // under way.
    script->readDelayMs = 20;
    flag->setValue(true);
    flag->setValue(false);
    QStringList settled;
    // Connecting only now is still in time, because the delayed reads have not ended. groupSettled
    // is emitted for the dropped load too, so it marks the moment to check.
    QObject::connect(page.groups(), &ConfigGroupsView::groupSettled, [&](const QString &g) { settled << g; });
    ASSERT_TRUE(waitUntil([&] { return settled.contains(QStringLiteral("Parameter")); }));
    EXPECT_FALSE(page.groups()->loadedView(QStringLiteral("Parameter")));
    // Neither the groups view nor the section keeps the late view. The section has no body while
    // it is collapsed.
    EXPECT_FALSE(section->content());
}

// The types no shipped Settings group has: a uint32 with a flow unit of its own
// selection parameter, in a small fixture definition.
TEST_F(SettingsTabTest, AnIntegerWithFlowUnitsConvertsAndStaysWithinItsLimits)
{
    useSensor(QStringLiteral("11111114"));
    // A copy of the current definitions, given its own copy of the parameter list. Appending
    // IdPulseFlow then changes only this fixture, and ParamDefinitions::current() stays as it was.
    ParamDefinitions fixture = ParamDefinitions::current();
    auto para = std::make_shared<ParaConfig>(*fixture.para);
    Parameter pulse;
    pulse.sId = QStringLiteral("IdPulseFlow");
    pulse.sDatatype = QStringLiteral("uint32");
    pulse.sAccess = QStringLiteral("rw");
    // Limits are in the sensor's unit, m³/h: from 1 to 5000.
    pulse.dfMin = 1;
    pulse.dfMax = 5000;
    // No fixed unit. The unit comes from the selection parameter IdUnitFlow, which the simulator
    // answers with m³/h below.
    pulse.unit = UnitOption{std::nullopt, QStringLiteral("IdUnitFlow")};
    para->parameters << pulse;
    fixture.para = para;
    script->values[QStringLiteral("IdPulseFlow")] = qint64(120);
    script->values[QStringLiteral("IdUnitFlow")] = qint64(unitNumber(UnitIdEnum::m3_h));
    Config group;
    // A group of one entry, loaded without a page. loadGroupData reads through the simulator's
    // communication service, and runTask waits for it, so the view is built over values already
    // read.
    group.params = QList<ConfigPara>{ConfigPara{QStringLiteral("Pulse flow"), QStringLiteral("IdPulseFlow"), {}, {}, {}}};
    auto vm = runTask(loadGroupData(group, &comserv(), fixture)).viewModel;
    DynamicParamGroupView view(vm);
    view.show();
    auto *field = view.tile(QStringLiteral("IdPulseFlow"))->findChild<TextFieldNumWithUnit2 *>();
    // 120 m³/h is shown as an integer, with no decimals.
    EXPECT_EQ(field->valueText(), QStringLiteral("120"));
    QStringList offered;
    for (const DropDownItem &unit : field->units())
        offered << unit.label;
    // kg/h is in the list of the selection parameter, but no volume flow converts into it.
    EXPECT_EQ(offered, QStringList({"m³/h", "m³/min", "ltr/min", "ltr/s", "cfm"}));
    field->chooseUnit(1); // m³/min
    // 120 m³/h ÷ 60 = 2.0 m³/min. After the conversion a decimal is shown.
    EXPECT_EQ(field->valueText(), QStringLiteral("2.0"));
    field->lineEdit()->setFocus();
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("100")); // 6000 m³/h: above the limit
    // validateAndNotify checks the value without saving: 100 m³/min × 60 = 6000 m³/h exceeds dfMax
    // 5000, so an error text is set.
    field->validateAndNotify();
    EXPECT_FALSE(field->errorText().isEmpty());
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("3"));
    // 3 m³/min × 60 = 180 m³/h, saved as the integer the sensor stores.
    view.tile(QStringLiteral("IdPulseFlow"))->save();
    ASSERT_TRUE(waitUntil([&] { return !field->isDirty(); }));
    EXPECT_EQ(paraInt(script->values.value(QStringLiteral("IdPulseFlow"))), 180);
}

TEST_F(SettingsTabTest, KeepAliveReadsEveryTenSeconds)
{
    useSensor(QStringLiteral("11111114"));
    ObservableBool pageFlag;
    ConfigNavigationState navigation;
    DynamicSettingsPage page(scope, &pageFlag, navigation);
    // Building the page does not start the keep-alive timer. It runs only while the page is shown.
    EXPECT_FALSE(page.vm().keepAlive()->isActive());
    page.show();
    EXPECT_EQ(page.vm().keepAlive()->interval(), std::chrono::milliseconds(10000));
    EXPECT_TRUE(page.vm().keepAlive()->isActive());
    // readOnce does one keep-alive read right away instead of waiting for the timer. The simulator
    // must record exactly one float read.
    runTask(page.vm().keepAlive()->readOnce());
    ASSERT_TRUE(waitUntil([&] { return script->floatReads == QList<int>{1000}; }));
    // dispose stops the timer even though the page is still shown.
    page.vm().dispose();
    EXPECT_FALSE(page.vm().keepAlive()->isActive());
}

// Every open group of a TH310 in both languages, themes and widths: each focusable
// control has a name a screen reader reads. With KELVIO_SCREENSHOT_DIR set, the page is
// saved as a picture per state.
TEST_F(SettingsTabTest, EveryControlOfTheOpenPageHasAnAccessibleName)
{
    useSensor(QStringLiteral("1900552533"));
    script->values[QStringLiteral("IdPressOffsetUser")] = 10.0;
    // One unreadable value makes its tile read-only, so such a tile is also among the controls
    // checked for names.
    script->failReads << QStringLiteral("IdHumidityOffsetUser");
    ConfigurationPage page(scope);
    page.resize(1300, 1400);
    page.show();
    // Raising the Settings page flag starts the loads. The test waits only for the three groups
    // whose views it lays out.
    page.pageFlag(ConfigPageEnum::settings)->setValue(true);
    DynamicSettingsPage *settings = settingsOf(page);
    ASSERT_TRUE(waitUntil([&] {
        return settings->groups()->loadedView(QStringLiteral("One Point Calibration")) &&
               settings->groups()->loadedView(QStringLiteral("System Pressure")) &&
               settings->groups()->loadedView(QStringLiteral("General Settings"));
    }));
    for (const char *language : {"en", "de"}) {
        for (bool dark : {false, true}) {
            AppLocalizations::instance().setLanguageCode(QString::fromLatin1(language));
            // Switches the theme in the notifier. applyTheme then restyles the application with
            // the notifier's current theme data.
            dark ? scope.themeNotifier().setDarkMode(Branding::qr) : scope.themeNotifier().setLightMode(Branding::qr);
            applyTheme(scope.themeNotifier().value());
            for (int width : {1300, 500}) {
                page.resize(width, 1500);
                QTest::qWait(50); // the grid chooses its columns, then the sections lay out
                // The General Settings grid has three columns at 1300 px and one at 500 px.
                const int columns = width > 1100 ? 3 : 1;
                EXPECT_TRUE(waitUntil([&] {
                    return settings->groups()->loadedView(QStringLiteral("General Settings"))->columns() == columns;
                }));
                // Writes a picture only when asked, named by language, theme and width, for
                // example settings_tab_de_dark_500.
                saveScreenshotIfAsked(page, QStringLiteral("settings_tab_%1_%2_%3")
                                                .arg(QLatin1String(language), dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                                .arg(width));
            }
        }
    }
    // Runs after the loop, so it sees the last state: German, dark, 500 px. Widgets hidden at that
    // width, widgets not reachable by Tab, and scroll areas are skipped.
    for (QWidget *w : page.findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&page) || !(w->focusPolicy() & Qt::TabFocus) || qobject_cast<QScrollArea *>(w))
            continue;
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        // Each remaining widget must have an accessible interface with a non-empty Name. A failure
        // names the widget's class, its object name and its parent's class.
        ASSERT_TRUE(a);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString() << " in "
            << w->parentWidget()->metaObject()->className();
    }
}

// --- The binding and the section on their own -----------------------------------------

namespace {

// A view model of the shape ViewModelBuilder takes: an init coroutine, a dispose, and a change
// signal. init counts its calls and throws when failInit is set. Otherwise it sets value to 7.
// bump raises value by one and emits changed.
class CounterVm : public QObject {
    Q_OBJECT
public:
    QCoro::Task<> init()
    {
        ++inits;
        if (failInit)
            throw Exception(QStringLiteral("no answer"));
        value = 7;
        co_return;
    }
    void bump()
    {
        ++value;
        emit changed();
    }
    void dispose() { disposed = true; }

    // Starts at 0 and becomes 7 only through a successful init. A label showing 7 therefore proves
    // the view was filled after init.
    int value = 0;
    int inits = 0;
    bool failInit = false;
    bool disposed = false;

signals:
    void changed();
};

} // namespace

TEST(ViewModelBuilderTest, AFailedInitIsShownWithRetryAndNotificationsUpdateTheViewInPlace)
{
    // made keeps every view model the builder asks for, in order, so the test can check which ones
    // were disposed. failNext decides whether the next one fails its init.
    std::vector<std::shared_ptr<CounterVm>> made;
    bool failNext = true;
    ViewModelBuilder<CounterVm>::Spec spec;
    spec.createViewModel = [&] {
        auto vm = std::make_shared<CounterVm>();
        vm->failInit = failNext;
        made.push_back(vm);
        return vm;
    };
    // buildView makes the widget, and updateView fills it from the view model. notify names the
    // signal after which the builder calls updateView again.
    spec.buildView = [](CounterVm &) { return new QLabel; };
    spec.updateView = [](QWidget *view, CounterVm &vm) { static_cast<QLabel *>(view)->setText(QString::number(vm.value)); };
    spec.notify = &CounterVm::changed;
    // Creating the builder starts making and initialising a view model with no further call. The
    // first one fails, as failNext asks.
    auto *binding = new ViewModelBuilder<CounterVm>(spec);
    ASSERT_TRUE(waitUntil([&] { return binding->state() == ViewModelBuilderBase::State::failed; }));
    EXPECT_FALSE(binding->view()); // no view over defaults that were never read
    EXPECT_EQ(binding->failure(), QStringLiteral("no answer"));

    failNext = false;
    // Retry makes a new view model rather than running init again on the failed one. The failed
    // one is disposed, as the checks below show.
    binding->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return binding->state() == ViewModelBuilderBase::State::ready; }));
    ASSERT_EQ(made.size(), 2u);
    EXPECT_TRUE(made[0]->disposed);
    QWidget *view = binding->view();
    EXPECT_EQ(static_cast<QLabel *>(view)->text(), QStringLiteral("7"));
    // A change notification runs updateView on the existing widget: the same pointer, now showing
    // 8.
    made[1]->bump();
    EXPECT_EQ(binding->view(), view); // the same widget, updated
    EXPECT_EQ(static_cast<QLabel *>(view)->text(), QStringLiteral("8"));
    // Deleting the builder disposes the view model it still holds.
    delete binding;
    EXPECT_TRUE(made[1]->disposed);
}

TEST(ValueListenExpandSectionTest, FollowsItsFlagWritesTapsAndMakesItsBodyOnlyWhileOpen)
{
    ObservableBool flag;
    // The section follows the flag both ways. Writing the flag opens or closes the section, and a
    // tap on the section writes the flag.
    ValueListenExpandSection section(QStringLiteral("Units"), &flag);
    int made = 0;
    // The factory counts its calls. A body is made on each opening and removed on closing, so no
    // body exists while the section is closed.
    section.setContentFactory([&]() -> QWidget * {
        ++made;
        return new QLabel(QStringLiteral("body"));
    });
    EXPECT_FALSE(section.content());
    flag.setValue(true); // from outside ("Expand All")
    EXPECT_TRUE(section.isExpanded());
    ASSERT_TRUE(section.content());
    section.toggle(); // the user's tap
    EXPECT_FALSE(flag.value());
    EXPECT_FALSE(section.content());
    section.toggle();
    EXPECT_TRUE(flag.value());
    EXPECT_EQ(made, 2); // a new body at every opening
    // The section's accessible name is its title.
    EXPECT_EQ(section.accessibleName(), QStringLiteral("Units"));
}

#include "settings_tab_test.moc"

// A tile's message follows a language switch.
TEST_F(SettingsTabTest, TileMessagesFollowTheLanguage)
{
    useSensor(QStringLiteral("1900552533"));
    // Every write is refused, so the save ends with the tile's failure message.
    script->refuseWrites = true;
    script->values[QStringLiteral("IdTempOffset")] = 0.5;
    ObservableBool pageFlag;
    ConfigNavigationState navigation;
    DynamicSettingsPage page(scope, &pageFlag, navigation);
    page.resize(700, 900);
    page.show();
    navigation.expandFlag(QStringLiteral("One Point Calibration"))->setValue(true);
    ASSERT_TRUE(waitUntil([&] { return page.groups()->loadedView(QStringLiteral("One Point Calibration")); }));
    ParamTile *tile = page.groups()->loadedView(QStringLiteral("One Point Calibration"))->tile(QStringLiteral("IdTempOffset"));
    tile->save();
    ASSERT_TRUE(waitUntil([&] { return !tile->messageLabel()->text().isEmpty(); }));
    EXPECT_EQ(tile->messageLabel()->text(), QStringLiteral("The sensor did not accept the value."));
    // The message is drawn in red, under either theme of the program.
    ASSERT_TRUE(waitUntil([&] { return tile->messageLabel()->width() > 100; }));
    for (bool dark : {true, false}) {
        dark ? scope.themeNotifier().setDarkMode(Branding::qr) : scope.themeNotifier().setLightMode(Branding::qr);
        applyTheme(scope.themeNotifier().value());
        // Converted to RGB32 so that pixel() gives plain colour values. Only pixels of exactly
        // this red count, so anti-aliased edges do not. More than 20 such pixels are required
        // under each theme.
        const QImage drawn = tile->messageLabel()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int red = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                red += drawn.pixel(x, y) == qRgb(0xd3, 0x2f, 0x2f) ? 1 : 0;
        EXPECT_GT(red, 20) << (dark ? "dark" : "light");
    }
    // After switching to German the message stays English. English is set back at the end.
    AppLocalizations::instance().setLanguageCode(QStringLiteral("de"));
    EXPECT_EQ(tile->messageLabel()->text(), QStringLiteral("The sensor did not accept the value."));
    AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
}

// A shown tile's unit label and the names of its controls read English in German too,
// also after a language switch.
TEST_F(SettingsTabTest, UnitLabelsAndControlNamesStayEnglishInGerman)
{
    useSensor(QStringLiteral("1900552533"));
    script->values[QStringLiteral("IdUnitPress")] = qint64(0); // not among the options
    ObservableBool pageFlag;
    ConfigNavigationState navigation;
    DynamicSettingsPage page(scope, &pageFlag, navigation);
    page.show();
    navigation.expandFlag(QStringLiteral("System Pressure"))->setValue(true);
    ASSERT_TRUE(waitUntil([&] { return page.groups()->loadedView(QStringLiteral("System Pressure")); }));
    ParamTile *tile = page.groups()->loadedView(QStringLiteral("System Pressure"))->tile(QStringLiteral("IdSysPress"));
    ASSERT_TRUE(tile);
    auto *field = tile->findChild<TextFieldNumWithUnit2 *>();
    ASSERT_TRUE(field && field->shownUnit());
    // Finds the tile's save button by its "✓" text. It is called again for every check instead of
    // keeping the first result.
    const auto saveButton = [&]() -> QAbstractButton * {
        for (QAbstractButton *b : tile->findChildren<QAbstractButton *>())
            if (b->text() == QStringLiteral("✓"))
                return b;
        return nullptr;
    };
    ASSERT_TRUE(saveButton());
    // mid(5) drops "Save " (five characters) and keeps the name after it. The same full name is
    // then required in German and after switching back.
    const QString name = saveButton()->accessibleName().mid(5);
    EXPECT_EQ(saveButton()->accessibleName(), QStringLiteral("Save ") + name);
    // A unit number not among the options is shown as "unknown unit (N)", here with 0.
    EXPECT_EQ(field->shownUnit()->label, QStringLiteral("unknown unit (0)"));

    AppLocalizations::instance().setLanguageCode(QStringLiteral("de"));
    EXPECT_EQ(saveButton()->accessibleName(), QStringLiteral("Save ") + name);
    EXPECT_EQ(field->shownUnit()->label, QStringLiteral("unknown unit (0)"));
    AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
    EXPECT_EQ(saveButton()->accessibleName(), QStringLiteral("Save ") + name);
}

// The zero point's status texts, colours and blink; the average table's layouts.
TEST_F(SettingsTabTest, ZeroPointStatusColoursAndBlinkAndAverageLayouts)
{
    useSensor(QStringLiteral("11111114"));
    // Delays run at a thousandth of their length for this test. The scale is set back to 1.0 at
    // its end.
    setDelayScale(0.001);
    script->values[QStringLiteral("IdZerPntSet")] = qint64(0);
    script->values[QStringLiteral("IdZerPnt")] = 0.0;
    script->values[QStringLiteral("IdStatus")] = qint64(0x2000);
    script->values[QStringLiteral("IdUnitFlow")] = qint64(14);
    ZeroPointSetView view(scope);
    ZeroPointSetVm &vm = view.vm();
    // After init, one poll reads the values set above once. The status text and the colour in the
    // label's style sheet reflect that poll.
    runTask(vm.init());
    runTask(vm.pollOnce());
    EXPECT_EQ(view.statusLabel()->text(), QStringLiteral("Zero Point is not stable"));
    EXPECT_TRUE(view.statusLabel()->styleSheet().contains(QStringLiteral("#d32f2f")));

    struct Case {
        qint64 status;
        double zeroPoint;
        const char *text;
        const char *colour;
    };
    // With the status word at 0, the zero point decides: 0.0 gives "Not Calibrated!" in red, and
    // 0.7 gives "Calibrated" in green.
    for (const Case &c : {Case{0, 0.0, "Not Calibrated!", "#d32f2f"}, Case{0, 0.7, "Calibrated", "#388e3c"}}) {
        script->values[QStringLiteral("IdStatus")] = c.status;
        script->values[QStringLiteral("IdZerPnt")] = c.zeroPoint;
        runTask(vm.pollOnce());
        EXPECT_EQ(view.statusLabel()->text(), QLatin1String(c.text));
        EXPECT_TRUE(view.statusLabel()->styleSheet().contains(QLatin1String(c.colour))) << c.text;
    }
    // An unread status word is unknown, not "Calibrated".
    script->failReads << QStringLiteral("IdStatus");
    runTask(vm.pollOnce());
    EXPECT_EQ(vm.calibrationStatus(), ZPointCalibrStatusEnum::undef);
    script->failReads.clear();

    EXPECT_EQ(view.blink()->state(), QAbstractAnimation::Stopped);
    // Starting the calibration sets the running text, starts the blink, and disables the reset
    // button and the value row's button until it ends.
    runTask(vm.calibrateZeroPoint());
    EXPECT_EQ(view.statusLabel()->text(), QStringLiteral("Calibration Running..."));
    EXPECT_EQ(view.blink()->state(), QAbstractAnimation::Running);
    // One blink cycle lasts twice blinkMs. A loop count of −1 makes a Qt animation repeat until it
    // is stopped.
    EXPECT_EQ(view.blink()->duration(), 2 * ZeroPointSetView::blinkMs);
    EXPECT_EQ(view.blink()->loopCount(), -1);
    EXPECT_FALSE(view.resetButton()->isEnabled());
    EXPECT_FALSE(view.valueRow()->button()->isEnabled());
    // Polls reading 0 keep it running; a zero point ends it.
    script->values[QStringLiteral("IdZerPnt")] = 0.0;
    // A poll that reads 0 keeps the calibration running. The non-zero value at the next poll ends
    // it and stops the blink.
    runTask(vm.pollOnce());
    EXPECT_EQ(vm.calibrationStatus(), ZPointCalibrStatusEnum::running);
    script->values[QStringLiteral("IdZerPnt")] = 0.4;
    runTask(vm.pollOnce());
    EXPECT_EQ(view.statusLabel()->text(), QStringLiteral("Calibrated"));
    EXPECT_EQ(view.blink()->state(), QAbstractAnimation::Stopped);

    // Low-flow cut-off: only the value row.
    view.show();
    view.modeGroup()->choose(1);
    EXPECT_FALSE(view.statusLabel()->isVisible());
    EXPECT_FALSE(view.calibrateButton()->isVisible());

    // A view of the average values. At 600 px they are shown without the table, and at 601 px as a
    // table, so the table needs more than 600 px.
    AvgValuesSetView avg(scope);
    avg.resize(600, 800);
    avg.show();
    // Before any read the flow cell holds "NaN". cellText returns nullopt for a cell that does not
    // exist.
    EXPECT_EQ(avg.cellText(AvgValuesSetVm::flow, 0), QStringLiteral("NaN"));
    EXPECT_EQ(avg.cellText(AvgValuesSetVm::consumption, 0), std::nullopt);
    EXPECT_EQ(avg.cellText(AvgValuesSetVm::pressure, 2), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !avg.showsTable(); }));
    avg.resize(601, 800);
    ASSERT_TRUE(waitUntil([&] { return avg.showsTable(); }));
    setDelayScale(1.0);
}

namespace {

// A feature whose poll runs until the test lets it end.
class GatedPollVm : public PollingFeatureVm {
public:
    // Scheduling comes from PollingFeatureVm. Only poll is replaced.
    explicit GatedPollVm(CommunicationService &comserv) : PollingFeatureVm(comserv) {}
    OneShot<bool> gate;
    // Runs an empty action through betweenPolls, which makes it wait while a poll is running. The
    // lambda holds token, so token lives exactly as long as that write.
    QCoro::Task<> write(std::shared_ptr<int> token)
    {
        return betweenPolls([token]() -> QCoro::Task<> { co_return; }, QStringLiteral("test write: "));
    }

protected:
    QCoro::Task<> poll(SensorInterfacePtr) override
    {
        // The gate is copied before suspending, so the coroutine reads nothing from this after it
        // resumes. The test opens its own copy after the view model may already be destroyed.
        const OneShot<bool> gate = this->gate;
        co_await gate.wait();
    }
};

} // namespace

// A write waiting for the running poll ends when the view model goes meanwhile (disposed
// or destroyed): its coroutine, and what it holds, do not stay suspended for ever.
TEST_F(SettingsTabTest, AWriteWaitingForAPollEndsWhenTheViewModelGoes)
{
    useSensor(QStringLiteral("11111114"));
    // One pass disposes the view model and the other destroys it. In both passes the gate is
    // opened only afterwards.
    for (const bool destroy : {false, true}) {
        auto vm = std::make_unique<GatedPollVm>(comserv());
        OneShot<bool> gate = vm->gate;
        // runDetached starts the poll without waiting for it. The poll suspends on the closed
        // gate, so a poll is running.
        runDetached(vm->pollOnce());
        ASSERT_TRUE(vm->isPollRunning());
        auto token = std::make_shared<int>(0);
        const std::weak_ptr<int> held = token;
        // The write cannot run during the poll, so it waits. token's ownership moves into it, and
        // held only observes it.
        runDetached(vm->write(std::move(token)));
        ASSERT_TRUE(vm->isWaitingForPoll());
        if (destroy)
            vm.reset();
        else
            vm->dispose();
        // Opening the gate lets the poll end. The waiting write must then end as well, releasing
        // token, so held expires.
        gate.complete(true);
        EXPECT_TRUE(waitUntil([&] { return held.expired(); })) << (destroy ? "destroyed" : "disposed");
    }
}

// The compact average values: each value a read-only, centred field with its caption. The
// clear buttons stack by the window's width, not by the room the view is given.
TEST_F(SettingsTabTest, AverageValuesCompactFieldsAndButtonsFollowTheWindow)
{
    useSensor(QStringLiteral("11111114"));
    QWidget window;
    auto *avg = new AvgValuesSetView(scope, &window);
    // 300 px inside a 420 px window, so the view's width and the window's width differ and can be
    // told apart.
    avg->setGeometry(0, 0, 300, 900); // narrower than the window
    window.resize(420, 900);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return !avg->showsTable(); }));
    for (const int c : {0, 1, 2}) {
        // Columns 0 to 2 of the flow row are Min, Max and Average. Each field is read-only,
        // centred, and shows NaN before any read.
        TextFieldCommon *field = avg->cellField(AvgValuesSetVm::flow, c, false);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->label(), QStringList({"Min", "Max", "Average"})[c]);
        EXPECT_TRUE(field->lineEdit()->isReadOnly());
        EXPECT_EQ(field->lineEdit()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        EXPECT_EQ(field->valueText(), QStringLiteral("NaN"));
    }
    // There is no field for consumption in column 0. The flow field asked for with true has no
    // caption.
    EXPECT_FALSE(avg->cellField(AvgValuesSetVm::consumption, 0, false));
    EXPECT_TRUE(avg->cellField(AvgValuesSetVm::flow, 0, true)->label().isEmpty());

    // The view stays narrower than the threshold throughout. If stacking followed the view's own
    // width, the buttons would always be stacked, yet at 420 px they are not.
    ASSERT_LT(avg->width(), AvgValuesSetView::stackedButtonsBelow);
    // Processes pending events so the layout has placed the buttons, then compares their heights.
    // Stacked means the clear-average button sits below the clear-min-max one.
    const auto stacked = [&] {
        QCoreApplication::processEvents();
        return avg->clearAvButton()->y() > avg->clearMinMaxButton()->y();
    };
    EXPECT_FALSE(avg->buttonsStacked());
    EXPECT_FALSE(stacked());
    // At 349 px the buttons stack, at 350 px they do not, and going back down to 340 px stacks
    // them again. Stacking follows the window's width below 350 px.
    for (const auto &[width, expected] : {std::pair{349, true}, std::pair{350, false}, std::pair{340, true}}) {
        window.resize(width, 900);
        ASSERT_TRUE(waitUntil([&] { return window.width() == width; }));
        EXPECT_EQ(avg->buttonsStacked(), expected) << width;
        EXPECT_TRUE(waitUntil([&] { return stacked() == expected; })) << width;
    }
}
