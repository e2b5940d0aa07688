// The actuals page and its value tabs on a scripted simulator: tab switching, the
// first reads (location, visibility, unit preselection), the worker's callbacks on the
// tiles and the header, the status chip, the time-out question and factory mode.

#include "actuals_test_support.h"

#include "pages/actuals/actuals_vm.h"
#include "pages/actuals/factory_mode_exit.h"
#include "pages/actuals/status_chip.h"
#include "pages/actuals/values_page.h"
#include "pages/actuals/values_page_vm.h"
#include "pages/extended_value/extended_values_page.h"
#include "pages/extended_value/extended_values_page_vm.h"
#include "pages/raw_values/raw_values_page.h"
#include "pages/raw_values/raw_values_page_vm.h"

#include "qr_widgets/qr_controls/device_basic_info.h"
#include "qr_widgets/qr_controls/device_values_grid.h"
#include "qr_widgets/qr_controls/value_tile.h"
#include "units/units.h"

#include "qr_utils/async.h"
#include "qr_widgets/common/text_common.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// Wraps the arguments into a shared value model for a test list, always with "N2" as the second
// argument; the visibility rule is left out unless one is passed.
SensorValueModelPtr model(const QString &name, QList<AccessUnit> units, const QString &unitIndex,
                          std::optional<DependingOn> rule = std::nullopt)
{
    return std::make_shared<SensorValueModel>(name, QStringLiteral("N2"), std::move(units), unitIndex, std::move(rule));
}

// Builds a visibility rule on one parameter: by default the value is compared as "uint32" and the
// rule is not inverted, so a met rule shows the value.
DependingOn rule(FormulaType type, const QString &parameter, const QString &value, bool invert = false,
                 const QString &valueType = QStringLiteral("uint32"))
{
    DependingOn r;
    r.formula.rule = type;
    r.formula.parameter = parameter;
    r.formula.value = value;
    r.formula.valueType = valueType;
    r.invert = invert;
    return r;
}

// Reads the shown text of each grid cell in grid order; every cell is cast to ValueTile without a
// check, and callers use value(0) so that an empty grid gives an empty string and not a crash.
QStringList tileTexts(ValueTabPage &page)
{
    QStringList texts;
    for (QWidget *cell : page.grid()->cells())
        texts << static_cast<ValueTile *>(cell)->text();
    return texts;
}

} // namespace

// Adds two helpers to the actuals fixture: one builds a shown page under a chosen lock state, the
// other waits for the value tab's worker.
class ActualsPageTest : public ActualsFixture {
protected:
    // A shown actuals page on the scripted simulator.
    std::unique_ptr<ActualsPage> showPage(bool unlocked)
    {
        // The query is set on the class, not the page, and captures the flag by value, so every
        // page made later answers the same until the query is set again.
        ActualsPage::setPrivilegedAccessQuery([unlocked] { return unlocked; });
        auto page = std::make_unique<ActualsPage>(scope);
        page->resize(900, 700);
        page->show();
        return page;
    }
    // Waits until the shown value tab has its worker running.
    bool waitForWorker(ActualsPage &page)
    {
        // True once a value tab exists, its first show has ended and the manager's worker runs,
        // within 3000 ms; otherwise the comma expression prints the page class, the first-show,
        // running and worker flags to stderr and then yields false.
        return waitUntil([&] {
            const auto worker = ComServiceManager::instance().worker();
            return page.valuePage() && !page.valuePage()->vm().isFirstShow() && worker && worker->isRunning();
        }, 3000) || (std::cerr << "page " << (page.valuePage() ? page.valuePage()->metaObject()->className() : "-")
                               << " first show " << (page.valuePage() && page.valuePage()->vm().isFirstShow())
                               << " running " << (page.valuePage() && page.valuePage()->vm().isRunning())
                               << " worker " << bool(ComServiceManager::instance().worker()) << "\n",
                     false);
    }
};

// tabChanged carries the tab's identity, not its position: the chart sits at position 2 when
// locked and reports 3, while unlocked positions 2 and 3 report 2 (RAW) and 3 (chart).
TEST_F(ActualsPageTest, TabsFollowTheLockAndReportTheirIdentityNotTheirPosition)
{
    connectSim();
    {
        auto page = showPage(false);
        EXPECT_EQ(page->visibleTabs(), (QList<ActualsTab>{ActualsTab::actuals, ActualsTab::valueTab, ActualsTab::chart}));
        ASSERT_EQ(page->tabBar()->count(), 3);
        EXPECT_EQ(page->tabBar()->tabText(2), QStringLiteral("Chart"));
        ASSERT_TRUE(qobject_cast<ValuesPage *>(page->valuePage()));
        ASSERT_TRUE(waitForWorker(*page));

        QSignalSpy changed(page.get(), &ActualsPage::tabChanged);
        page->tabBar()->setCurrentIndex(2); // as a press on the tab bar
        ASSERT_TRUE(waitUntil([&] { return changed.count() == 1; }));
        EXPECT_EQ(changed.at(0).at(0).toInt(), 3);
        // The chart is not a value tab: while it shows there is no value page and no worker.
        EXPECT_FALSE(page->valuePage());
        EXPECT_FALSE(ComServiceManager::instance().worker()) << "the tab change stopped the worker";
        QWidget *chart = page->chartView();
        ASSERT_TRUE(chart);

        // The chart stays alive, hidden, while another tab shows; it comes back as it was.
        runTask(page->chooseTab(0));
        // Going back to position 0 reports identity 0, and the chart widget stays the same object,
        // only hidden.
        EXPECT_EQ(changed.last().at(0).toInt(), 0);
        EXPECT_EQ(page->chartView(), chart);
        EXPECT_FALSE(chart->isVisible());
        runTask(page->chooseTab(2));
        EXPECT_EQ(page->chartView(), chart);
        EXPECT_TRUE(chart->isVisible());

        // Out of range: nothing.
        runTask(page->chooseTab(3));
        // Positions 3 and -1 are outside the three locked tabs, so both choices are ignored and
        // position 2 stays selected.
        runTask(page->chooseTab(-1));
        EXPECT_EQ(page->selectedPosition(), 2);
    }
    {
        // With the lock open a fourth tab appears, and RAW takes position 2, which pushes the
        // chart to 3.
        auto page = showPage(true);
        ASSERT_EQ(page->visibleTabs().size(), 4);
        EXPECT_EQ(page->tabBar()->tabText(2), QStringLiteral("RAW"));
        QSignalSpy changed(page.get(), &ActualsPage::tabChanged);
        runTask(page->chooseTab(2));
        EXPECT_TRUE(qobject_cast<RawValuesPage *>(page->valuePage()));
        runTask(page->chooseTab(3));
        EXPECT_EQ(changed.count(), 2);
        EXPECT_EQ(changed.at(0).at(0).toInt(), 2);
        EXPECT_EQ(changed.at(1).at(0).toInt(), 3);
    }
}

// The tab state and the tab choice without a window.
TEST_F(ActualsPageTest, TheViewModelRefusesImpossibleChoicesAndFollowsTheLock)
{
    bool unlocked = false;
    // The query reads `unlocked` by reference, so setting it to true later changes what
    // refreshTabs finds without making a new view model.
    ActualsVm vm(ComServiceManager::instance(), [&unlocked] { return unlocked; });
    EXPECT_EQ(vm.tabs(), (QList<ActualsTab>{ActualsTab::actuals, ActualsTab::valueTab, ActualsTab::chart}));
    QSignalSpy refused(&vm, &ActualsVm::selectionRefused);
    QSignalSpy chosen(&vm, &ActualsVm::tabChosen);
    QSignalSpy chart(&vm, &ActualsVm::chartCreated);
    // -1 and 3 are out of range and 0 is the tab already shown, so each of the three choices is
    // refused.
    for (int position : {-1, 0, 3})
        runTask(vm.chooseTab(position));
    EXPECT_EQ(refused.count(), 3) << "out of range or the shown tab";

    // (Choices that overlap while a worker stops: the quick switches below.)
    for (int position : {2, 1, 2})
        runTask(vm.chooseTab(position));
    // Positions 2, 1 and 2 are each accepted, chart, value tab and chart again, so the second
    // choice reports the value tab.
    ASSERT_EQ(chosen.count(), 3);
    EXPECT_EQ(chosen.at(1).at(0).value<ActualsTab>(), ActualsTab::valueTab);
    EXPECT_EQ(vm.shownTab(), ActualsTab::chart);
    // The chart was chosen twice, yet its view is created only once.
    EXPECT_EQ(chart.count(), 1) << "the chart's view is made at its first choice only";
    // The value tab is shown again before the lock opens, so position 1 is the one the refused
    // choice below must keep.
    runTask(vm.chooseTab(1));

    // The lock opens: RAW joins; without a connection nothing is chosen.
    unlocked = true;
    // Reports true here because the tab list changed: RAW now sits at position 2.
    EXPECT_TRUE(vm.refreshTabs());
    EXPECT_EQ(vm.tabs().at(2), ActualsTab::raw);
    // Without a connection any choice is refused, so this is the fourth refusal and the position
    // stays at 1.
    vm.setConnected(false);
    runTask(vm.chooseTab(2));
    EXPECT_EQ(refused.count(), 4);
    EXPECT_EQ(vm.position(), 1);
}

TEST_F(ActualsPageTest, ChoosingTheShownTabChangesNothingAndSwitchesLeaveOneWorker)
{
    connectSim();
    auto page = showPage(true);
    ASSERT_TRUE(waitForWorker(*page));
    // The worker of the first tab, compared below to show that choosing that same tab leaves it
    // alone.
    const auto first = ComServiceManager::instance().worker();
    // A QPointer turns null if the page is deleted, so the comparison also catches a page that was
    // rebuilt.
    QPointer<ValueTabPage> shown = page->valuePage();

    QSignalSpy changed(page.get(), &ActualsPage::tabChanged);
    runTask(page->chooseTab(0));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(page->valuePage(), shown.data()) << "the page was not made anew";
    EXPECT_EQ(ComServiceManager::instance().worker(), first);
    EXPECT_TRUE(first->isRunning()) << "the values go on";

    // Quick switches over every value tab: each replaced worker has ended, one runs.
    std::vector<std::shared_ptr<ComServiceWorker>> seen{first};
    // runDetached lets each switch start before the previous one ends, so workers are stopped and
    // started in overlap; position 3 is the chart, which has no worker to wait for.
    for (int position : {1, 2, 0, 1, 3, 1}) {
        runDetached(page->chooseTab(position));
        if (position == 3)
            continue;
        ASSERT_TRUE(waitForWorker(*page)) << position;
        seen.push_back(ComServiceManager::instance().worker());
    }
    ASSERT_TRUE(waitForWorker(*page));
    const auto last = ComServiceManager::instance().worker();
    // Every worker except the last must both stop running and finish its loop, so only one worker
    // is left at the end.
    for (const auto &worker : seen) {
        if (worker == last)
            continue;
        EXPECT_TRUE(waitUntil([&] { return !worker->isRunning() && worker->isLoopDone(); }));
    }
    EXPECT_TRUE(last->isRunning());
    // The last choice was position 1, which in the unlocked layout is the extended values tab.
    EXPECT_TRUE(qobject_cast<ExtendedValuesPage *>(page->valuePage()));
}

TEST_F(ActualsPageTest, DisconnectedShowsOnlyThePlaceholderAndAStalePositionFallsBack)
{
    connectSim();
    bool unlocked = true;
    // Captured by reference, unlike in showPage, so the lock can be closed before reconnecting.
    ActualsPage::setPrivilegedAccessQuery([&unlocked] { return unlocked; });
    ActualsPage page(scope);
    page.show();
    // Position 3 is the chart in the four-tab layout, so a chart view exists before the
    // disconnect.
    runTask(page.chooseTab(3));
    ASSERT_TRUE(page.chartView());

    // A disconnect hides the tab bar, destroys the chart view and shows only the "Disconnected"
    // placeholder.
    page.setConnected(false);
    EXPECT_FALSE(page.tabBar()->isVisible());
    EXPECT_FALSE(page.chartView()) << "the chart view went with the connection";
    EXPECT_TRUE(page.findChild<QLabel *>(QStringLiteral("disconnectedText"))->isVisible());
    EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("disconnectedText"))->text(), QStringLiteral("Disconnected"));

    // Back with three tabs only: position 3 is beyond them, the first tab shows, and the
    // chart view starts again in its hidden layer.
    unlocked = false;
    // The reconnect rebuilds three locked tabs, so the stale position 3 is out of range and falls
    // back to 0, the values tab.
    page.setConnected(true);
    EXPECT_EQ(page.selectedPosition(), 0);
    EXPECT_TRUE(qobject_cast<ValuesPage *>(page.valuePage()));
    ASSERT_TRUE(page.chartView());
    EXPECT_FALSE(page.chartView()->isVisible());
}

TEST_F(ActualsPageTest, ValuesTabReadsLocationVisibilityAndUnitsThenFillsTilesEveryCycle)
{
    connectSim();
    // The simulator's configuration provides three values for the values tab, and the first one is
    // the flow value used below.
    SensorValueModelList &display = *sensor().displayValues;
    ASSERT_EQ(display.size(), 3);
    script->answers[QStringLiteral("IdLocation")] = ParaValue(QStringLiteral("Hall 2"));
    // Flow unit number 4 is the unit definition's number of the third entry (checked below).
    const auto units = ConfigManager::instance().units();
    // Looks up the unit-definition number whose label matches the first value's third unit, since
    // the sensor answers with that number rather than a list position.
    qint64 thirdFlowUnit = -1;
    for (const Unit &unit : units->units)
        if (unit.unit == display[0]->accessUnitList().at(2).unit)
            thirdFlowUnit = unit.value;
    ASSERT_GE(thirdFlowUnit, 0);
    // Answering with that number should make the tab preselect entry 2, the third unit.
    script->answers[QStringLiteral("IdUnitFlow")] = ParaValue(thirdFlowUnit);
    // 1234.5678 should show as "1234.57", rounded to the two decimals the tile shows.
    script->answers[QStringLiteral("IdFlowLtrMin")] = ParaValue(1234.5678);

    ValuesPage page(scope);
    page.resize(900, 700);
    page.show();
    // The location, visibility and unit reads all happen in the first show, so they are checked
    // once it has ended.
    ASSERT_TRUE(waitUntil([&] { return !page.vm().isFirstShow(); }));
    EXPECT_EQ(page.vm().locationText(), QStringLiteral("Hall 2"));
    EXPECT_EQ(display[0]->selectedAccessUnitId(), 2);
    ASSERT_TRUE(waitUntil([&] { return tileTexts(page).value(0) == QStringLiteral("1234.57"); }));
    EXPECT_EQ(static_cast<ValueTile *>(page.grid()->cells().at(0))->shownUnit(), display[0]->accessUnitList().at(2).unit);
    // The tile's text comes from an actual read of the flow parameter, not from a cached value.
    EXPECT_TRUE(script->reads.contains(QStringLiteral("IdFlowLtrMin")));

    // A new value reaches the tile in the next cycle.
    script->answers[QStringLiteral("IdFlowLtrMin")] = ParaValue(7.0);
    ASSERT_TRUE(waitUntil([&] { return tileTexts(page).value(0) == QStringLiteral("7.00"); }));

    // Simulator: reference conditions and a decoded status in the header.
    ASSERT_TRUE(waitUntil([&] { return page.vm().status().decoded; }));
    EXPECT_FALSE(page.vm().referenceText().isEmpty());
    EXPECT_TRUE(page.statusChip()->isVisible());
}

TEST_F(ActualsPageTest, VisibilityRulesOfTheThreeTabs)
{
    connectSim();
    const QList<AccessUnit> one{{QStringLiteral("IdFlowM3h"), QStringLiteral("m³/h")}};
    // Bit 4 is set, so a bitmask rule on "4" is met, and its inverted form is not.
    script->answers[QStringLiteral("IdOptionboard")] = ParaValue(qint64(0x4));
    const DependingOn boardFitted = rule(FormulaType::bitmask, QStringLiteral("IdOptionboard"), QStringLiteral("4"));
    const DependingOn boardMissing = rule(FormulaType::bitmask, QStringLiteral("IdOptionboard"), QStringLiteral("4"), true);
    const DependingOn familyRq = rule(FormulaType::deviceType, QStringLiteral("IdNoSuchType"), QStringLiteral("RQ"), false,
                                      QStringLiteral("string"));
    // An equal rule on an undefined parameter hides the value on the values tab but not on the
    // other tabs; inverted, it shows everywhere.
    const DependingOn undefinedEqual = rule(FormulaType::equal, QStringLiteral("IdNoSuchParameter"), QStringLiteral("1"));
    const DependingOn undefinedEqualInverted =
        rule(FormulaType::equal, QStringLiteral("IdNoSuchParameter"), QStringLiteral("1"), true);

    struct Case {
        const char *name;
        std::optional<DependingOn> rule;
        bool displayTab; // values tab
        bool otherTabs;  // extended and raw tabs
    } cases[] = {
        {"no rule", std::nullopt, true, true},
        {"rule met", boardFitted, true, true},
        {"rule met, inverted", boardMissing, false, false},
        {"device type of the configuration", familyRq, true, true},
        {"undefined parameter", undefinedEqual, false, true},
        {"undefined parameter, inverted", undefinedEqualInverted, true, true},
    };
    // Fills each list with one model per case, all with the same single unit, so index i of each
    // list belongs to cases[i].
    auto fill = [&](SensorValueModelList &list) {
        list.clear();
        for (const Case &c : cases)
            list << model(QString::fromLatin1(c.name), one, QString(), c.rule);
    };
    fill(*sensor().displayValues);
    fill(*sensor().actualValues);
    fill(*sensor().rawValues);

    RecordedLog log;
    // Each of the three view models evaluates the rules of its own list during its first show.
    ValuesPageVm display(LiveValueServices::of(scope));
    ExtendedValuesPageVm extended(LiveValueServices::of(scope));
    RawValuesPageVm raw(LiveValueServices::of(scope));
    runTask(display.showFirstTime());
    runTask(extended.showFirstTime());
    runTask(raw.showFirstTime());
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_EQ(sensor().displayValues->at(i)->isVisible(), cases[i].displayTab) << cases[i].name;
        EXPECT_EQ(sensor().actualValues->at(i)->isVisible(), cases[i].otherTabs) << cases[i].name;
        EXPECT_EQ(sensor().rawValues->at(i)->isVisible(), cases[i].otherTabs) << cases[i].name;
    }
    EXPECT_FALSE(script->reads.contains(QStringLiteral("IdNoSuchType")));
    // The undefined parameter is reported in the log rather than read.
    EXPECT_TRUE(log.contains(QStringLiteral("Parameter mit ID IdNoSuchParameter nicht gefunden")));
    // Releases the view models before the fixture's teardown.
    display.dispose();
    extended.dispose();
    raw.dispose();
}

TEST_F(ActualsPageTest, UnitPreselectionByUnitNumberOrByUnitTablePosition)
{
    connectSim();
    const auto definition = ConfigManager::instance().units();
    // Returns -1 when the label is not in the unit definition, which the asserts below rule out
    // for bar.
    auto numberOf = [&](const QString &label) {
        for (const Unit &unit : definition->units)
            if (unit.unit == label)
                return unit.value;
        return qint64(-1);
    };
    const QString bar = QStringLiteral("bar");
    const QString mbar = QStringLiteral("mbar");
    ASSERT_GE(numberOf(bar), 0);
    // Bar must lie past the first slot of the fixed table, so a position of 0 cannot be mistaken
    // for bar.
    ASSERT_GE(units().indexOf(bar), 1);
    // Bar appears twice on purpose, to show that the later entry wins; the last label is in no
    // table.
    const QList<AccessUnit> pressUnits{{QStringLiteral("IdPressMbar"), mbar},
                                       {QStringLiteral("IdPressBar"), bar},
                                       {QStringLiteral("IdPressBar2"), bar},
                                       {QStringLiteral("IdPressX"), QStringLiteral("no such unit")}};
    // The models are rebuilt for each case because preselection changes the selected unit of the
    // model it acts on.
    auto fresh = [&] {
        *sensor().displayValues = {model(QStringLiteral("P"), pressUnits, QStringLiteral("IdUnitPress"))};
        *sensor().actualValues = {model(QStringLiteral("P"), pressUnits, QStringLiteral("IdUnitPress"))};
    };

    // The values tab reads the answer as a unit-definition number, the extended tab as a position
    // in the fixed table, so one answer can select bar on one tab and entry 0 on the other unless
    // both numbers agree.
    struct Case {
        const char *name;
        std::optional<ParaValue> answer;
        int display;  // selected entry on the values tab
        int extended; // selected entry on the extended values tab
    } cases[] = {
        // The same name twice: the later entry wins on both tabs.
        {"unit definition number of bar", ParaValue(numberOf(bar)), 2, numberOf(bar) == units().indexOf(bar) ? 2 : 0},
        {"unit table position of bar", ParaValue(qint64(units().indexOf(bar))),
         numberOf(bar) == units().indexOf(bar) ? 2 : 0, 2},
        // A label missing from the fixed table counts as unit 0 there.
        {"zero", ParaValue(qint64(0)), 0, 3},
        {"no answer", std::nullopt, 0, 0},
        {"not an integer", ParaValue(QStringLiteral("bar")), 0, 0},
    };
    for (const Case &c : cases) {
        fresh();
        // An empty optional gives no answer at all, which makes the read fail.
        script->answers[QStringLiteral("IdUnitPress")] = c.answer;
        RecordedLog log;
        ValuesPageVm display(LiveValueServices::of(scope));
        ExtendedValuesPageVm extended(LiveValueServices::of(scope));
        runTask(display.showFirstTime());
        runTask(extended.showFirstTime());
        EXPECT_EQ(sensor().displayValues->at(0)->selectedAccessUnitId(), c.display) << c.name;
        EXPECT_EQ(sensor().actualValues->at(0)->selectedAccessUnitId(), c.extended) << c.name;
        // A failed or unmatched unit read never stops the first show: entry 0 is kept and the
        // values still show.
        EXPECT_TRUE(display.firstShowError().isEmpty()) << c.name << ": the values still show";
        if (!c.answer) {
            EXPECT_TRUE(log.contains(QStringLiteral("Fehler beim Lesen des Parameters mit ID IdUnitPress"))) << c.name;
        }
        display.dispose();
        extended.dispose();
        // Stops the worker each case started, so the next case begins its first show without one.
        runTask(ComServiceManager::instance().stopWorker());
    }

    // An undefined unit-selection parameter is logged and not read.
    *sensor().displayValues = {model(QStringLiteral("P"), pressUnits, QStringLiteral("IdUnitNowhere"))};
    RecordedLog log;
    ValuesPageVm display(LiveValueServices::of(scope));
    runTask(display.showFirstTime());
    EXPECT_TRUE(log.contains(QStringLiteral("Parameter mit ID IdUnitNowhere nicht gefunden")));
    EXPECT_FALSE(script->reads.contains(QStringLiteral("IdUnitNowhere")));
}

TEST_F(ActualsPageTest, ValueTextsFollowTheKindOfTheReading)
{
    const QString nan = QString::number(std::numeric_limits<double>::quiet_NaN());
    struct Case {
        const char *name;
        std::optional<ParaValue> value;
        QString datatype;
        QString format;
        QString text;
    } cases[] = {
        {"none", std::nullopt, QStringLiteral("float"), QStringLiteral("N2"), QString()},
        {"real", ParaValue(12.345), QStringLiteral("float"), QStringLiteral("N1"), QStringLiteral("12.3")},
        {"integer", ParaValue(qint64(42)), QStringLiteral("uint32"), QStringLiteral("D4"), QStringLiteral("0042")},
        {"version", ParaValue(qint64(0x00020005)), QStringLiteral("version"), QString(), QStringLiteral("2.05")},
        {"date never set", ParaValue(qint64(0)), QStringLiteral("datetime"), QStringLiteral("dd.MM.yyyy"), QString()},
        {"date", ParaValue(qint64(86400)), QStringLiteral("datetime"), QStringLiteral("yyyy"), QStringLiteral("1970")},
        {"text", ParaValue(QStringLiteral("Air")), QStringLiteral("string"), QStringLiteral("N2"), QStringLiteral("Air")},
        {"bytes", ParaValue(QByteArray("\x01\x02", 2)), QStringLiteral("raw"), QString(), QString()},
        {"not a number under D", ParaValue(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("float"),
         QStringLiteral("D2"), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ValueTabVm::formatUpdate(c.value, c.datatype, c.format), c.text) << c.name;
    (void)nan;
}

TEST_F(ActualsPageTest, CallbacksFillTheModelsOnlyWhileThePageLives)
{
    connectSim();
    ValuesPageVm vm(LiveValueServices::of(scope));
    // Counts the change notices of the second display model to show that a repeated text raises
    // none.
    QSignalSpy changed(sensor().displayValues->at(1).get(), &SensorValueModel::changed);
    Parameter real;
    real.sId = QStringLiteral("IdConsumptionM3");
    real.sDatatype = QStringLiteral("float");
    Parameter serial;
    serial.sId = QStringLiteral("IdSerial");
    serial.sDatatype = QStringLiteral("uint32");
    // A sensor value goes to the model at its index (3.25 is shown as "3.3"), a device info to the
    // device-info list (12345 is shown as "00012345"), and index 99, with no model behind it, is
    // skipped.
    vm.onValues({{ValueUpdateType::sensorValue, real, 1, ParaValue(3.25)},
                 {ValueUpdateType::deviceInfo, serial, 0, ParaValue(qint64(12345))},
                 {ValueUpdateType::sensorValue, real, 99, ParaValue(1.0)}}); // no such model: ignored
    EXPECT_EQ(sensor().displayValues->at(1)->value(), QStringLiteral("3.3"));
    EXPECT_EQ(sensor().deviceInfos->at(0)->value(), QStringLiteral("00012345"));
    vm.onValues({{ValueUpdateType::sensorValue, real, 1, ParaValue(3.25)}});
    EXPECT_EQ(changed.count(), 1) << "the same text notifies nobody";

    // After dispose, value and reference-text callbacks are both ignored, so a late worker report
    // cannot write into the models.
    vm.dispose();
    vm.onValues({{ValueUpdateType::sensorValue, real, 1, ParaValue(9.0)}});
    vm.onReferenceText(QStringLiteral("Air"));
    EXPECT_EQ(sensor().displayValues->at(1)->value(), QStringLiteral("3.3"));
    EXPECT_TRUE(vm.referenceText().isEmpty());
}

TEST_F(ActualsPageTest, StatusChipAndDialog)
{
    // A default-constructed status is undecoded: the chip stays hidden with a size hint of 0 by 0.
    SensorStatusUpdate status;
    StatusChip chip;
    chip.setStatus(status);
    EXPECT_FALSE(chip.isVisibleTo(nullptr) && !chip.isHidden());
    EXPECT_EQ(chip.sizeHint(), QSize(0, 0)) << "an undecoded status shows nothing";

    status.decoded = true;
    EXPECT_EQ(StatusChip::statusText(status), QStringLiteral("OK"));
    EXPECT_EQ(SensorStatusDialog::statusLines(status), QStringLiteral("No active warnings or errors."));
    status.warnings = QStringList{QStringLiteral("w1"), QStringLiteral("w2"), QStringLiteral("w3")};
    // The chip counts warnings, and errors take precedence: two errors give "Error (2)" even
    // though there are three warnings.
    EXPECT_EQ(StatusChip::statusText(status), QStringLiteral("Warning (3)"));
    status.errors = QStringList{QStringLiteral("e1"), QStringLiteral("e2")};
    EXPECT_EQ(StatusChip::statusText(status), QStringLiteral("Error (2)"));
    // The dialog text lists errors first, then warnings, each under a heading and separated by one
    // blank line.
    EXPECT_EQ(SensorStatusDialog::statusLines(status),
              QStringLiteral("Errors:\n- e1\n- e2\n\nWarnings:\n- w1\n- w2\n- w3"));
    chip.setStatus(status);
    EXPECT_FALSE(chip.isHidden());
    EXPECT_GT(chip.sizeHint().width(), 60);
    // The accessible name adds a prefix to the chip's text, so a screen reader reads the status
    // too.
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("Sensor Status: Error (2)"));

    // A press on the page's chip opens one dialog.
    connectSim();
    ValuesPage page(scope);
    page.show();
    page.vm().onStatus(status);
    ASSERT_FALSE(page.statusChip()->isHidden());
    page.statusChip()->click();
    ASSERT_TRUE(waitUntil([&] { return page.statusDialog() != nullptr; }));
    SensorStatusDialog *dialog = page.statusDialog();
    // A second press while the dialog is open keeps the same dialog and opens no new one.
    page.statusChip()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(page.statusDialog(), dialog) << "one dialog at a time";
    EXPECT_EQ(dialog->text(), SensorStatusDialog::statusLines(status));
    // OK closes the dialog, and the page's pointer to it becomes null.
    dialog->okButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page.statusDialog() == nullptr; }));
}

TEST_F(ActualsPageTest, AFailedFirstReadShowsTheErrorAndRetryStartsTheValues)
{
    connectSim();
    // Only the first read fails, and it is the location read, so the first show stops before any
    // worker is started.
    script->failReadsOf = 1; // the location read
    RecordedLog log;
    ValuesPage page(scope);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return !page.vm().firstShowError().isEmpty(); }));
    // The tab stays in its first show, so the retry below repeats every read rather than only the
    // failed one.
    EXPECT_TRUE(page.vm().isFirstShow());
    EXPECT_FALSE(ComServiceManager::instance().worker()) << "no worker after a failed first show";
    EXPECT_TRUE(page.errorLabel()->isVisible());
    EXPECT_TRUE(page.errorLabel()->text().contains(QStringLiteral("read of IdLocation failed")));
    EXPECT_TRUE(log.contains(QStringLiteral("Unhandled exception")));

    // The retry button runs the first show again; the script now answers, so the error hides and a
    // worker runs.
    page.retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !page.vm().isFirstShow(); }));
    EXPECT_FALSE(page.errorLabel()->isVisible());
    ASSERT_TRUE(ComServiceManager::instance().worker());
    EXPECT_TRUE(ComServiceManager::instance().worker()->isRunning());
}

TEST_F(ActualsPageTest, RawTabEntersFactoryModeOnceAndLeavesItWhenItGoes)
{
    connectSim();
    auto page = std::make_unique<ActualsPage>(scope);
    // The query is set after construction; the disconnect and reconnect make the page rebuild its
    // tabs with this unlocked answer, so position 2 is RAW.
    ActualsPage::setPrivilegedAccessQuery([] { return true; });
    page->setConnected(false);
    page->setConnected(true);
    page->show();
    runTask(page->chooseTab(2));
    ASSERT_TRUE(waitUntil([&] { return page->valuePage() && !page->valuePage()->vm().isFirstShow(); }));
    // The RAW tab sends one factory-mode command at its first show; leaving for position 1 sends
    // the quit command and no new factory command.
    EXPECT_EQ(script->factoryModeCommands, 1);
    EXPECT_EQ(script->quitCommands, 0);
    runTask(page->chooseTab(1));
    ASSERT_TRUE(waitUntil([&] { return script->quitCommands == 1; }));
    EXPECT_EQ(script->factoryModeCommands, 1);

    // Leaving the actuals page on the raw tab leaves factory mode too.
    runTask(page->chooseTab(2));
    ASSERT_TRUE(waitUntil([&] { return script->factoryModeCommands == 2; }));
    // Destroying the page while RAW shows sends the second quit command.
    page.reset();
    ASSERT_TRUE(waitUntil([&] { return script->quitCommands == 2; }));

    // And so does the end of the program (the application's aboutToQuit).
    RawValuesPageVm vm(LiveValueServices::of(scope));
    runTask(vm.showFirstTime());
    EXPECT_TRUE(vm.isInFactoryMode());
    // This is the exit path: the quit command is sent at once, so the count is 3 straight after
    // the call.
    vm.leaveFactoryModeBeforeExit();
    EXPECT_EQ(script->quitCommands, 3);
    // dispose after the exit path sends no second quit.
    vm.dispose();
    QCoreApplication::processEvents();
    EXPECT_EQ(script->quitCommands, 3) << "sent once";

    // A factory-mode command that fails ends the first show: no worker, the tab still
    // sends the quit command when it goes.
    script->failFactoryMode = true;
    {
        RawValuesPageVm failing(LiveValueServices::of(scope));
        // Stopping any earlier worker first lets the check below prove that the failed show
        // started none.
        runTask(ComServiceManager::instance().stopWorker());
        runTask(failing.showFirstTime());
        EXPECT_FALSE(failing.firstShowError().isEmpty());
        EXPECT_FALSE(ComServiceManager::instance().worker());
    }
    // The failing view model goes out of scope above, and even though its factory-mode command
    // failed it sends the fourth quit.
    ASSERT_TRUE(waitUntil([&] { return script->quitCommands == 4; }));
}

TEST_F(ActualsPageTest, AQuitThatCannotReachTheSensorIsSentByTheNextValueTab)
{
    connectSim();
    // The pending flag is global, so it is cleared first to keep earlier tests from affecting this
    // one.
    FactoryModeExit::setPending(false);
    {
        RawValuesPageVm raw(LiveValueServices::of(scope));
        runTask(raw.showFirstTime());
        // The link drops before the tab goes.
        runTask(comserv().disconnect());
    }
    // The quit is attempted and counted while the link is down, and is marked as pending.
    ASSERT_TRUE(waitUntil([&] { return script->quitCommands == 1; }));
    EXPECT_TRUE(FactoryModeExit::isPending());

    ASSERT_TRUE(runTask(comserv().connect(false)));
    ValuesPageVm values(LiveValueServices::of(scope));
    // The next value tab's first show sends the pending quit and clears the flag; a second first
    // show sends nothing more.
    runTask(values.showFirstTime());
    EXPECT_EQ(script->quitCommands, 2);
    EXPECT_FALSE(FactoryModeExit::isPending());
    runTask(values.showFirstTime());
    EXPECT_EQ(script->quitCommands, 2);
}

TEST_F(ActualsPageTest, ATimeOutQuestionAnsweredAfterTheTabWentChangesNothing)
{
    connectSim();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // The page is a child of the window and tracked by a QPointer, so it can be deleted on its own
    // while the window and its dialogs remain.
    QPointer<ValuesPage> page = new ValuesPage(scope, &window);
    layout->addWidget(page);
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return !page->vm().isFirstShow(); }));

    // Asked once, however often the worker reports.
    page->vm().onTimeout();
    page->vm().onTimeout();
    ASSERT_TRUE(waitUntil([&] { return page->timeoutDialog() != nullptr; }));
    QPointer<AlertConfirmDialog> question = page->timeoutDialog();
    EXPECT_EQ(window.findChildren<AlertConfirmDialog *>().size(), 1);

    // Deleting the page leaves the question open, so it can still be answered after the tab is
    // gone.
    delete page;
    ASSERT_TRUE(question);
    question->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return question.isNull(); }));
    // The confirmation arrived after its tab was gone, so the connection stays up.
    EXPECT_TRUE(runTask(comserv().isConnected())) << "the answer came after the tab went: no disconnect";
}
