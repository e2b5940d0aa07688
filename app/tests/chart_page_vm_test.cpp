// The chart view model on the simulator and on interface doubles: the list of
// chart values, sampling once per tick, trimming to the time window, gaps for
// failed reads, the time-out prompt, axis layout and ranges, and the cursor.

#include "chart_test_support.h"
#include "interface_doubles.h"

#include "qr_utils/async.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// A gateway-like double whose read of one parameter fails with an error.
class FailingReadDouble : public RqModbusDouble {
public:
    // Keeps the id of the one parameter whose reads fail; every other parameter is read through
    // the shared state like the plain double.
    FailingReadDouble(std::shared_ptr<DoubleState> state, QString failing)
        : RqModbusDouble(std::move(state)), failing(std::move(failing))
    {
    }
    // The read of the failing id throws instead of answering, so the awaiting tick sees an
    // exception rather than an empty optional; all other ids go to state->read, which honours
    // answers, gate and pause.
    QCoro::Task<std::optional<ParaValue>> getPara(Parameter para) override
    {
        // Holding a shared pointer in the coroutine frame keeps the double alive until the read
        // finishes, even if the interface is swapped meanwhile.
        auto self = shared_from_this();
        if (para.sId == failing)
            throw Exception(QStringLiteral("Modbus exception answer 2"));
        co_return co_await state->read(std::move(para));
    }
    QString failing;
};

// Returns the uid of the first access unit of the first configured display value, which the tests
// use as Flow's read parameter; the configuration must have at least one display value with one
// access unit.
QString flowId()
{
    return ConfigManager::instance().config()->displayValues.at(0).accessUnitList.at(0).uid;
}

} // namespace

// Each test builds its own sensor, communication service, chart model, manual clock and double
// state; the view model reads through these references, so they must outlive any view model made
// by makeVm.
class ChartVmTest : public ChartCatalogueSuite {
protected:
    // Restarts each test from the loaded configuration and with the privileged access query
    // cleared, so raw values stay out of the chart list unless a test opens the lock.
    void SetUp() override
    {
        sensor.setConfiguration(*ConfigManager::instance().config());
        ChartPageVm::setPrivilegedAccessQuery({});
    }
    // Clears the query again, because a test may install a lambda that captures one of its own
    // locals by reference.
    void TearDown() override { ChartPageVm::setPrivilegedAccessQuery({}); }

    // Asserts inside this helper stop only the helper, so a failed connect lets the calling test
    // go on to its own checks.
    void selectSimulator()
    {
        comserv.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
        runTask(comserv.init());
        ASSERT_TRUE(runTask(comserv.connect(false)));
    }

    // A double of the RQ Modbus interface (reads recorded in state->journal).
    void selectDouble()
    {
        // Only selects the sensor and does not call init or connect.
        comserv.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Modbus,
                             std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), 502),
                             QStringLiteral("assets/data/interfacedef/RQ3xx_modbus.json"), false);
    }

    // The clock is set before the list is built, so every timestamp the view model takes comes
    // from the manual clock.
    std::unique_ptr<ChartPageVm> makeVm()
    {
        auto vm = std::make_unique<ChartPageVm>(
            LiveValueServices{comserv, sensor, ComServiceManager::instance(), ConfigManager::instance()}, model);
        vm->setClock(clock.clock());
        vm->initializeChartValues();
        return vm;
    }

    // One tick one second after the previous one.
    void tick(ChartPageVm &vm)
    {
        // Advancing 1000 ms before each tick spaces samples exactly one second apart, e.g. three
        // ticks give x values now-2000, now-1000 and now.
        clock.advance(1000);
        runTask(vm.tick());
    }

    QrSensor sensor;
    CommunicationService comserv;
    ChartModel model;
    ManualClock clock;
    // Shared between the doubles and the test, so answers, gate, pause and read counts set here
    // reach whichever double the service creates.
    std::shared_ptr<DoubleState> state = std::make_shared<DoubleState>();
    // Declared after state, so member order guarantees state is built before creators receives it.
    DoubleCreators creators{state};
};

TEST_F(ChartVmTest, ChartValuesFollowTheVisibleValuesWithDefaultColoursAndFlags)
{
    // Display values Flow (invisible), Consumption, Gas Temperature.
    sensor.displayValues->at(0)->setVisible(false);
    auto vm = makeVm();
    const ChartValueList &values = model.chartValues();
    // Two visible display values (Consumption, Gas Temperature) plus one entry per actual value;
    // the invisible Flow has no entry.
    ASSERT_EQ(values.size(), 2 + sensor.actualValues->size());
    EXPECT_EQ(values.at(0)->key(), QStringLiteral("actuals:1"));
    EXPECT_TRUE(values.at(0)->enabled);
    // Colours go by position in the list, not by key index: the first entry gets the first default
    // colour although its key is actuals:1.
    EXPECT_EQ(values.at(0)->color, 0xFF1E88E5u);
    EXPECT_EQ(values.at(1)->key(), QStringLiteral("actuals:2"));
    EXPECT_FALSE(values.at(1)->enabled);
    EXPECT_EQ(values.at(1)->color, 0xFFE53935u);
    EXPECT_EQ(values.at(2)->key(), QStringLiteral("valuesTab:0"));
    EXPECT_FALSE(values.at(2)->enabled);
    // Entries after the first two take the series palette by position, here index 2.
    EXPECT_EQ(values.at(2)->color, chartSeriesColor(2));
    EXPECT_EQ(values.at(0)->unit, sensor.displayValues->at(1)->selectedAccessUnit().unit);
    // No tick has run yet, so the current value is NaN.
    EXPECT_TRUE(std::isnan(values.at(0)->value));
    for (const ChartValuePtr &value : values)
        EXPECT_NE(value->category, ChartValueCategory::raw) << "raw values need the open lock";
    // Right after building, the list matches the visible values.
    EXPECT_FALSE(vm->needsChartValuesRefresh());

    // A key that stays keeps colour and flag, even with another name.
    values.at(1)->enabled = true;
    values.at(1)->color = 0xFF000000;
    values.at(1)->name = QStringLiteral("renamed");
    sensor.displayValues->at(0)->setVisible(true);
    // Showing Flow again changes the visible set, so the list reports it is stale.
    EXPECT_TRUE(vm->needsChartValuesRefresh());
    vm->initializeChartValues();
    const ChartValueList &rebuilt = model.chartValues();
    // Flow returns at the front and takes the first colour and the default enabled flag.
    ASSERT_EQ(rebuilt.at(0)->key(), QStringLiteral("actuals:0"));
    EXPECT_EQ(rebuilt.at(0)->color, 0xFF1E88E5u);
    EXPECT_TRUE(rebuilt.at(0)->enabled);
    EXPECT_EQ(rebuilt.at(2)->key(), QStringLiteral("actuals:2"));
    EXPECT_TRUE(rebuilt.at(2)->enabled);
    // actuals:2 moved from index 1 to 2 but keeps the black colour and enabled flag set by hand,
    // matched by key.
    EXPECT_EQ(rebuilt.at(2)->color, 0xFF000000u);
    // The name is taken from the sensor again, so the hand-set name is dropped.
    EXPECT_EQ(rebuilt.at(2)->name, sensor.displayValues->at(2)->name());
}

TEST_F(ChartVmTest, RawValuesJoinOnlyWhileThePrivilegedAccessLockIsOpen)
{
    auto vm = makeVm();
    const qsizetype locked = model.chartValues().size();
    EXPECT_FALSE(vm->needsChartValuesRefresh());
    bool open = true;
    // The lambda captures a local by reference; TearDown clears it before the local goes away.
    ChartPageVm::setPrivilegedAccessQuery([&open] { return open; });
    EXPECT_TRUE(vm->needsChartValuesRefresh());
    vm->initializeChartValues();
    // Raw values are appended after the locked list, one per sensor raw value, the last keyed
    // raw:N-1.
    EXPECT_EQ(model.chartValues().size(), locked + sensor.rawValues->size());
    EXPECT_EQ(model.chartValues().last()->key(),
              QStringLiteral("raw:%1").arg(sensor.rawValues->size() - 1));
}

TEST_F(ChartVmTest, SamplingOnTheSimulatorAddsOnePointPerEnabledValuePerTick)
{
    selectSimulator();
    auto vm = makeVm();
    // Defaults: Flow and Consumption enabled, the rest not.
    for (int n = 1; n <= 3; ++n) {
        // After n ticks each enabled value holds n points, while the disabled actuals:2 has no
        // series at all.
        tick(*vm);
        EXPECT_EQ(vm->tickCounter(), n);
        EXPECT_EQ(pointsOf(*vm, QStringLiteral("actuals:0")).size(), n);
        EXPECT_EQ(pointsOf(*vm, QStringLiteral("actuals:1")).size(), n);
        EXPECT_EQ(vm->findSeries(QStringLiteral("actuals:2")), nullptr);
    }
    const QList<QPointF> flow = pointsOf(*vm, QStringLiteral("actuals:0"));
    // x values are clock milliseconds, and the last point's y is also the model's current value.
    EXPECT_EQ(flow.last().x(), double(*clock.now));
    EXPECT_FALSE(std::isnan(flow.last().y()));
    EXPECT_EQ(model.chartValues().at(0)->value, flow.last().y());
    EXPECT_EQ(vm->windowEnd(), double(*clock.now));
    // The default window spans 60 000 ms ending at the latest tick.
    EXPECT_EQ(vm->windowStart(), double(*clock.now) - 60'000);

    // Disabling empties the series at the next tick; the key stays in the map.
    model.chartValues().at(1)->enabled = false;
    tick(*vm);
    ASSERT_NE(vm->findSeries(QStringLiteral("actuals:1")), nullptr);
    EXPECT_TRUE(pointsOf(*vm, QStringLiteral("actuals:1")).isEmpty());

    // Another unit for the value drops its earlier points.
    const QString before = model.chartValues().at(0)->unit;
    // Switches Flow's unit between variants 0 and 1, whichever it is not on now.
    sensor.displayValues->at(0)->setSelectedAccessUnitId(sensor.displayValues->at(0)->selectedAccessUnitId() == 0 ? 1 : 0);
    tick(*vm);
    EXPECT_NE(model.chartValues().at(0)->unit, before);
    // The unit change restarts the series with only the new tick's point.
    EXPECT_EQ(pointsOf(*vm, QStringLiteral("actuals:0")).size(), 1);
}

TEST_F(ChartVmTest, TheTimerRunsAtOneSecondOfTheDelayTimeBaseAndSamplesEveryTick)
{
    selectSimulator();
    const double scale = delayScale();
    // Scale 1.0 shows the base period of 1000 ms; the test's own scale is restored right after.
    setDelayScale(1.0);
    EXPECT_EQ(ChartPageVm::tickPeriod(), 1000ms);
    setDelayScale(scale);

    // Built without setClock and without initializeChartValues: start must build the list itself.
    ChartPageVm vm(LiveValueServices{comserv, sensor, ComServiceManager::instance(), ConfigManager::instance()}, model);
    vm.start();
    EXPECT_TRUE(vm.isTimerActive());
    EXPECT_EQ(vm.timerInterval(), int(ChartPageVm::tickPeriod().count()));
    EXPECT_EQ(vm.tickCounter(), 0) << "nothing is sampled before the first period";
    // The list is built after the current event, then the ticks sample it.
    ASSERT_TRUE(QTest::qWaitFor([&vm] { return vm.tickCounter() >= 5; }, 5000));
    vm.dispose();
    EXPECT_FALSE(vm.isTimerActive());
    const int ticks = vm.tickCounter();
    const qsizetype points = pointsOf(vm, QStringLiteral("actuals:0")).size();
    // A tick that fires before the list is built samples nothing, so points may trail ticks by
    // one.
    EXPECT_GE(points, ticks - 1); // the first tick may come before the list exists
    EXPECT_LE(points, ticks);
    // A disposed chart must stay silent; 20 ms gives any pending timer event a chance to fire.
    QTest::qWait(20);
    EXPECT_EQ(vm.tickCounter(), ticks) << "a disposed chart samples nothing";
}

TEST_F(ChartVmTest, ATickThatIsStillReadingMakesTheNextPeriodsPassWithoutEffect)
{
    selectDouble();
    auto vm = makeVm();
    // The closed gate holds the first tick inside its sensor read.
    state->gate->closed = true;
    clock.advance(1000);
    QCoro::Task<> first = vm->tick();
    // Waits until a read is actually blocked, so the first tick is surely in flight.
    ASSERT_TRUE(QTest::qWaitFor([this] { return state->gate->waiting > 0; }, 2000));
    ASSERT_TRUE(vm->isTickRunning());
    const int reads = state->reads;
    // A tick that starts while another is still reading returns at once: no read, no count.
    runTask(vm->tick()); // a period while the first tick waits for the sensor
    EXPECT_EQ(state->reads, reads);
    EXPECT_EQ(vm->tickCounter(), 0);
    state->gate->open();
    // Once the gate opens, the first tick finishes and counts as the only one, with one point.
    runTask(std::move(first));
    EXPECT_EQ(vm->tickCounter(), 1);
    EXPECT_FALSE(vm->isTickRunning());
    EXPECT_EQ(pointsOf(*vm, QStringLiteral("actuals:0")).size(), 1);
}

TEST_F(ChartVmTest, PointsOutsideTheTimeWindowAreTrimmedOneTickLater)
{
    selectDouble();
    auto vm = makeVm();
    // 75 ticks fill more than the 60 s window.
    for (int n = 0; n < 75; ++n)
        tick(*vm);
    QList<QPointF> flow = pointsOf(*vm, QStringLiteral("actuals:0"));
    // Trimmed with the previous tick's start: 60 s back from the tick before plus this one.
    EXPECT_EQ(flow.size(), 62);
    EXPECT_GE(flow.first().x(), vm->windowStart() - 1000);

    model.chartSettings()->timespan = 30;
    tick(*vm);
    // Here the previous start is still T-60000 with the old span, giving 62 points again.
    EXPECT_EQ(pointsOf(*vm, QStringLiteral("actuals:0")).size(), 62) << "the new span applies to the window first";
    tick(*vm);
    flow = pointsOf(*vm, QStringLiteral("actuals:0"));
    // Now the previous start is 29 s back from the tick before, so 32 points remain.
    EXPECT_EQ(flow.size(), 32);
    for (const QPointF &p : flow)
        EXPECT_GE(p.x(), vm->windowStart() - 1000);
}

TEST_F(ChartVmTest, SeriesStayWithTheirValueWhenAnEarlierValueIsHidden)
{
    selectDouble();
    // Flow answers a distinct 11.0, so any of its points drawn elsewhere can be spotted.
    state->answers.insert(flowId(), ParaValue(11.0));
    auto vm = makeVm();
    for (int n = 0; n < 3; ++n)
        tick(*vm);
    const QList<QPointF> consumption = pointsOf(*vm, QStringLiteral("actuals:1"));
    ASSERT_EQ(consumption.size(), 3);

    // Flow disappears: the list shifts by one, the histories must not.
    sensor.displayValues->at(0)->setVisible(false);
    // Hiding Flow shifts every entry down by one position.
    vm->initializeChartValues();
    ASSERT_EQ(model.chartValues().at(0)->key(), QStringLiteral("actuals:1"));
    // Flow's series goes with it, while Consumption keeps its history under its own key.
    EXPECT_EQ(vm->findSeries(QStringLiteral("actuals:0")), nullptr);
    EXPECT_EQ(pointsOf(*vm, QStringLiteral("actuals:1")), consumption);
    const ChartPageVm::Layout layout = vm->computeLayout();
    // No value on either axis may show Flow's 11.0 points, which would happen if series followed
    // list positions.
    for (const ChartValuePtr &value : layout.left.values + layout.right.values)
        for (const QPointF &p : pointsOf(*vm, value->key()))
            EXPECT_NE(p.y(), 11.0) << "Flow's history drawn under " << value->name.toStdString();
}

TEST_F(ChartVmTest, AReadWithoutAnswerOrWithAnErrorLeavesAGap)
{
    // Over Modbus a read without answer gives none.
    selectDouble();
    auto vm = makeVm();
    tick(*vm);
    // A nullopt answer models a read with no result; it gives a NaN point, not a skipped one.
    state->answers.insert(flowId(), std::nullopt);
    tick(*vm);
    state->answers.remove(flowId());
    // With the answer removed, the next tick reads the default value again.
    tick(*vm);
    QList<QPointF> flow = pointsOf(*vm, QStringLiteral("actuals:0"));
    ASSERT_EQ(flow.size(), 3);
    EXPECT_FALSE(std::isnan(flow.at(0).y()));
    EXPECT_TRUE(std::isnan(flow.at(1).y()));
    EXPECT_FALSE(std::isnan(flow.at(2).y()));

    // Over the gateway a device exception raises: that value and the ones not
    // read after it in this tick get a gap too.
    auto failing = CommunicationFactory::setCreator(InterfaceKind::RqModbus, [this](const InterfaceRequest &) {
        return std::make_shared<FailingReadDouble>(state, flowId());
    });
    // Selecting again makes the service create the failing double.
    selectDouble();
    tick(*vm);
    CommunicationFactory::setCreator(InterfaceKind::RqModbus, failing);
    flow = pointsOf(*vm, QStringLiteral("actuals:0"));
    const QList<QPointF> consumption = pointsOf(*vm, QStringLiteral("actuals:1"));
    ASSERT_EQ(flow.size(), 4);
    ASSERT_EQ(consumption.size(), 4);
    EXPECT_TRUE(std::isnan(flow.last().y()));
    EXPECT_TRUE(std::isnan(consumption.last().y()));
    // The model's current value becomes NaN too, not the last good reading.
    EXPECT_TRUE(std::isnan(model.chartValues().at(0)->value));
}

TEST_F(ChartVmTest, ReadTimeOutsStopTheTimerAndAskWhetherToDisconnect)
{
    selectDouble();
    auto vm = makeVm();
    int asked = 0;
    bool answer = false;
    // Counts each prompt and answers with the value of answer at the time it is called.
    vm->setTimeoutPrompt([&asked, &answer]() -> QCoro::Task<bool> {
        ++asked;
        // The inner coroutine receives answer by value, so a later change does not alter a prompt
        // already running.
        return [](bool a) -> QCoro::Task<bool> { co_return a; }(answer);
    });
    QSignalSpy connectPage(vm.get(), &ChartPageVm::connectPageRequested);
    vm->start();
    tick(*vm);
    // Paused reads time out.
    state->paused = true;
    tick(*vm);
    EXPECT_TRUE(vm->isTimeoutHandling());
    // Time-out handling stops the timer and the failed tick leaves gaps in both enabled lines.
    EXPECT_FALSE(vm->isTimerActive());
    EXPECT_TRUE(std::isnan(pointsOf(*vm, QStringLiteral("actuals:0")).last().y()));
    EXPECT_TRUE(std::isnan(pointsOf(*vm, QStringLiteral("actuals:1")).last().y()));
    const int reads = state->reads;
    // A tick while the prompt is open does no reads.
    runTask(vm->tick());
    EXPECT_EQ(state->reads, reads) << "no tick while the time-out is handled";

    // "No": sampling resumes one period later.
    ASSERT_TRUE(QTest::qWaitFor([&vm] { return !vm->isTimeoutHandling(); }, 2000));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(vm->isTimerActive());
    EXPECT_EQ(vm->timerInterval(), int(ChartPageVm::tickPeriod().count()));
    EXPECT_EQ(connectPage.count(), 0);

    // "Yes": disconnect and the Connect page.
    answer = true;
    ASSERT_TRUE(QTest::qWaitFor([&connectPage] { return connectPage.count() == 1; }, 2000));
    EXPECT_GE(asked, 2);
    ASSERT_TRUE(QTest::qWaitFor([&vm] { return !vm->isTimeoutHandling(); }, 2000));
    // After "yes" the timer stays stopped.
    EXPECT_FALSE(vm->isTimerActive());
}

TEST_F(ChartVmTest, AxisRangesAndLabelDecimals)
{
    // NaN for min and max means an unset manual limit.
    const double nan = std::nan("");
    struct Case {
        const char *name;
        QList<double> ys;
        bool autoScale;
        double min, max;
        double wantMin, wantMax;
        int decimals;
    };
    // Automatic cases pad the finite extremes by 5 on each side (12.5 to 14.5 becomes 7.5 to 19.5)
    // and ignore NaN; with nothing finite the range is 0 to 100. Manual cases use min and max as
    // given, ignoring points, unless unset.
    const QList<Case> cases{
        {"no points", {}, true, nan, nan, 0, 100, 0},
        {"only gaps", {nan, nan}, true, nan, nan, 0, 100, 0},
        {"12.5 to 14.5", {12.5, nan, 14.5, 13}, true, nan, nan, 7.5, 19.5, 1},
        {"dew point below zero", {-40, -20}, true, nan, nan, -45, -15, 1},
        {"one value", {3}, true, nan, nan, -2, 8, 1},
        {"wide", {0, 1000}, true, nan, nan, -5, 1005, 0},
        {"manual 0 to 5", {100}, false, 0, 5, 0, 5, 2},
        {"manual negative", {}, false, -60, -10, -60, -10, 1},
        {"manual equal", {}, false, 5, 5, 5, 5, 2},
        {"manual unset", {}, false, nan, nan, 0, 100, 0},
    };
    for (const Case &c : cases) {
        AxisYSettings settings;
        settings.autoScale = c.autoScale;
        settings.min = c.min;
        settings.max = c.max;
        QList<QPointF> points;
        for (double y : c.ys)
            points << QPointF(points.size(), y);
        const auto [min, max] = ChartPageVm::axisRange(settings, points);
        EXPECT_EQ(min, c.wantMin) << c.name;
        EXPECT_EQ(max, c.wantMax) << c.name;
        EXPECT_EQ(ChartPageVm::labelDecimals(max - min), c.decimals) << c.name;
    }
    // Spans below 10 give 2 decimals, 10 up to below 100 give 1, 100 or more and NaN give 0.
    const QList<std::pair<double, int>> spans{{0, 2}, {9.99, 2}, {10, 1}, {99.9, 1}, {100, 0}, {nan, 0}};
    for (const auto &[span, decimals] : spans)
        EXPECT_EQ(ChartPageVm::labelDecimals(span), decimals) << span;
}

TEST_F(ChartVmTest, TwoUnitsAreDrawnOnTheirAxesAndAThirdOnlyInTheCursor)
{
    selectDouble();
    auto vm = makeVm();
    // Flow (flow unit), Consumption (volume), Gas Temperature (temperature).
    for (const ChartValuePtr &value : model.chartValues())
        value->enabled = value->category == ChartValueCategory::actuals;
    tick(*vm);
    tick(*vm);
    const ChartPageVm::Layout layout = vm->computeLayout();
    const ChartValueList &values = model.chartValues();
    // The first unit goes left and the second right, each with its own value.
    ASSERT_EQ(layout.left.values.size(), 1);
    EXPECT_EQ(layout.left.values.first(), values.at(0));
    EXPECT_EQ(layout.left.unit, values.at(0)->unit);
    ASSERT_EQ(layout.right.values.size(), 1);
    EXPECT_EQ(layout.right.values.first(), values.at(1));
    // The automatic range was written into the model's axis objects.
    EXPECT_EQ(model.chartSettings()->axisYLeftSettings->min, layout.left.min);
    EXPECT_EQ(model.chartSettings()->axisYRightSettings->max, layout.right.max);
    EXPECT_FALSE(std::isnan(model.chartSettings()->axisYLeftSettings->min));

    vm->toggleCursor();
    EXPECT_EQ(vm->cursorX(), vm->windowEnd());
    // The temperature has no axis but still gets a cursor entry.
    EXPECT_EQ(vm->cursorEntries().size(), 3) << "the third unit takes part in the cursor";

    // One unit only: no right lines.
    values.at(1)->enabled = false;
    values.at(2)->enabled = false;
    tick(*vm);
    // With only Flow left, nothing is drawn on the right axis.
    EXPECT_TRUE(vm->computeLayout().right.values.isEmpty());
}

TEST_F(ChartVmTest, TheCursorFollowsTheNewestDataOrStaysWhereItWasPlaced)
{
    selectDouble();
    auto vm = makeVm();
    for (int n = 0; n < 10; ++n)
        tick(*vm);
    // Off: taps do nothing.
    vm->placeCursorFromLocalDx(10, 100);
    EXPECT_FALSE(vm->cursorX());

    vm->toggleCursor();
    EXPECT_TRUE(vm->cursorFollows());
    tick(*vm);
    // A newly shown cursor follows the newest sample, at the window's end.
    EXPECT_EQ(*vm->cursorX(), vm->windowEnd());

    // The plot's edges map to the window's ends.
    vm->placeCursorFromLocalDx(1000, 1000);
    EXPECT_FALSE(vm->cursorFollows());
    EXPECT_EQ(*vm->cursorX(), vm->windowEnd());
    // Negative dx clamps to the window start, whose nearest point is the oldest one.
    vm->placeCursorFromLocalDx(-5, 1000);
    EXPECT_EQ(*vm->cursorX(), vm->windowStart());
    const QPointF nearest = vm->cursorPoints().value(QStringLiteral("actuals:0"));
    EXPECT_EQ(nearest, pointsOf(*vm, QStringLiteral("actuals:0")).first());

    // A placed cursor stays at its time until that time leaves the window.
    const double placed = *vm->cursorX();
    // The next tick moves the window start 1000 ms past the placed time, so the cursor is dropped
    // while its mode stays on.
    tick(*vm);
    EXPECT_EQ(vm->cursorX(), std::nullopt) << "the window start moved past it";
    // Half the width puts the cursor mid-window, which the next tick keeps.
    vm->placeCursorFromLocalDx(500, 1000);
    const double middle = *vm->cursorX();
    EXPECT_GT(middle, placed);
    tick(*vm);
    EXPECT_EQ(vm->cursorX(), middle);

    // On a tie the earlier point wins; gaps are never chosen.
    ChartPageVm::Series const *series = vm->findSeries(QStringLiteral("actuals:0"));
    const QPointF a = series->points.at(3);
    const QPointF b = series->points.at(4);
    // The midpoint of points 3 and 4 ties, and the earlier point is chosen.
    EXPECT_EQ(vm->findNearestSpotsForX((a.x() + b.x()) / 2).value(QStringLiteral("actuals:0")), a);

    // Hiding the cursor clears its time and its points.
    vm->toggleCursor();
    EXPECT_FALSE(vm->cursorX());
    EXPECT_TRUE(vm->cursorPoints().isEmpty());
}

TEST_F(ChartVmTest, EntriesOfTheCursorBoxAreSortedByUnitThenName)
{
    selectDouble();
    auto vm = makeVm();
    // All values are enabled, giving more than three entries with shared units.
    for (const ChartValuePtr &value : model.chartValues())
        value->enabled = true;
    tick(*vm);
    vm->toggleCursor();
    const QList<ChartPageVm::CursorEntry> entries = vm->cursorEntries();
    ASSERT_GT(entries.size(), 3);
    for (qsizetype i = 1; i < entries.size(); ++i) {
        const ChartValue &a = *entries.at(i - 1).value;
        const ChartValue &b = *entries.at(i).value;
        // Entries run in ascending unit, and within a unit in ascending name.
        EXPECT_TRUE(a.unit < b.unit || (a.unit == b.unit && a.name <= b.name)) << i;
    }
}

TEST_F(ChartVmTest, TheFirstTickEvaluatesVisibilityAndTakesTheSensorsUnits)
{
    // A copy, so the rules changed below do not touch the shared configuration.
    SensorConfiguration configuration = *ConfigManager::instance().config();
    // Gas Temperature shown only while the temperature unit reads 2; the sensor says 1.
    DependingOn rule;
    rule.formula.rule = FormulaType::equal;
    rule.formula.parameter = configuration.displayValues.at(2).accessUnitIndex;
    rule.formula.value = QStringLiteral("2");
    rule.formula.valueType = QStringLiteral("uint32");
    configuration.displayValues[2].isVisible = rule;
    // Display value 1 gets a unit selector the definition lacks, which the first tick must log.
    configuration.displayValues[1].accessUnitIndex = QStringLiteral("IdNoSuchUnitSelector");
    // A rule on a parameter the definition lacks leaves its value shown, in the model
    // the values tab shares too.
    DependingOn undefined = rule;
    undefined.formula.parameter = QStringLiteral("IdNoSuchParameter");
    // Its visibility rule names a parameter the definition lacks, so it must end up shown despite
    // the explicit hide below.
    configuration.displayValues[1].isVisible = undefined;
    sensor.setConfiguration(configuration);
    sensor.displayValues->at(1)->setVisible(false);

    // The flow unit the sensor reports is the second variant's unit number.
    const SensorValueModelPtr flow = sensor.displayValues->at(0);
    const QString secondUnit = flow->accessUnitList().at(1).unit;
    const QList<Unit> &units = ConfigManager::instance().units()->units;
    const auto unit = std::find_if(units.cbegin(), units.cend(), [&](const Unit &u) { return u.unit == secondUnit; });
    ASSERT_NE(unit, units.cend());
    // Flow's selector answers the unit number of its second variant, so the first tick must select
    // variant 1.
    state->answers.insert(flow->accessUnitIndex(), ParaValue(unit->value));
    // The rule's parameter answers 1, not 2, so Gas Temperature must be hidden.
    state->answers.insert(rule.formula.parameter, ParaValue(qint64(1)));

    selectDouble();
    auto vm = makeVm();
    RecordedLog log;
    tick(*vm);
    EXPECT_EQ(flow->selectedAccessUnitId(), 1);
    EXPECT_EQ(model.chartValues().at(0)->unit, secondUnit) << "the chart value follows at the same tick";
    EXPECT_FALSE(sensor.displayValues->at(2)->isVisible());
    EXPECT_TRUE(sensor.displayValues->at(1)->isVisible());
    // The logged message for the missing unit selector.
    EXPECT_TRUE(log.contains(QStringLiteral("Parameter mit ID IdNoSuchUnitSelector nicht gefunden")));
    // Hiding Gas Temperature changes the visible set, so the list needs rebuilding.
    EXPECT_TRUE(vm->needsChartValuesRefresh()) << "Gas Temperature left the visible values";

    // The set-up runs once: later answers do not change the unit.
    flow->setSelectedAccessUnitId(0);
    // Later ticks do not read the selector again, so the manual choice of variant 0 stays.
    tick(*vm);
    EXPECT_EQ(flow->selectedAccessUnitId(), 0);
}

TEST_F(ChartVmTest, AChartDestroyedDuringAReadEndsItsTickQuietly)
{
    selectDouble();
    auto vm = makeVm();
    QSignalSpy values(&model, &ChartModel::chartValuesChanged);
    state->gate->closed = true;
    clock.advance(1000);
    QCoro::Task<> running = vm->tick();
    ASSERT_TRUE(QTest::qWaitFor([this] { return state->gate->waiting > 0; }, 2000));
    // Destroying the view model while its tick waits on the gate.
    vm.reset(); // the actuals page went away while the sensor was answering
    state->gate->open();
    runTask(std::move(running));
    // The resumed tick emits no list change and issues no further reads after the one already
    // waiting.
    EXPECT_EQ(values.count(), 0);
    EXPECT_EQ(state->reads, 1) << "nothing more is read for a chart that is gone";
}
