// The live chart's widgets: each line set with one replace() per tick (never point
// by point), gaps kept in the drawn line, the axes with signed manual limits, the
// cursor box, the Chart tab with its full-screen view, and the settings page's
// refusals and signed limit fields.

#include "chart_test_support.h"

#include "pages/chart/chart_legend.h"
#include "pages/chart/chart_page.h"
#include "pages/chart/chart_plot_view.h"
#include "pages/chart_settings/chart_settings_page.h"
#include "shared/app_scope.h"

#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/text_fields.h"

#include <QtCharts/QDateTimeAxis>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>

namespace {

// Scans the application's top-level widgets for AlertInfoDialog instances that are currently
// visible. The refusal checks count them to tell that exactly one alert was raised, and hidden
// ones are left out so they do not count.
QList<AlertInfoDialog *> openInfoDialogs()
{
    QList<AlertInfoDialog *> dialogs;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<AlertInfoDialog *>(widget); dialog && dialog->isVisible())
            dialogs << dialog;
    return dialogs;
}

// Dismisses each open alert through its own OK button. It then processes pending events so the
// close takes effect before the next check reads openInfoDialogs again.
void closeInfoDialogs()
{
    for (AlertInfoDialog *dialog : openInfoDialogs())
        dialog->okButton()->click();
    QCoreApplication::processEvents();
}

} // namespace

// Fixture for each test: a fresh AppScope with a simulated RQ sensor connected. It sits on top of
// the catalogue that ChartCatalogueSuite loads once for the whole suite, so ConfigManager already
// holds the configuration read below.
class ChartWidgetsTest : public ChartCatalogueSuite {
protected:
    void SetUp() override
    {
        // The scope's members are set before they are used: the sensor must exist before its
        // configuration is applied, and the communication service must exist before a sensor
        // family and protocol are selected on it.
        scope = std::make_unique<AppScope>(LogTarget{false});
        scope->setCommunicationService(std::make_unique<CommunicationService>());
        scope->setQrSensor(new QrSensor);
        scope->setChartModel(new ChartModel);
        scope->qrSensor().setConfiguration(*ConfigManager::instance().config());
        CommunicationService &comserv = scope->communicationService();
        // The simulated protocol lets every tick produce values without hardware. The result of
        // init is not checked; only the connect result is asserted, and a failed assertion stops
        // the test before its body runs.
        comserv.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
        runTask(comserv.init());
        ASSERT_TRUE(runTask(comserv.connect(false)));
    }
    // Closes alerts left by a test that failed midway, so they do not inflate the dialog count of
    // the next test.
    void TearDown() override { closeInfoDialogs(); }

    // Builds a view model on the scope's live-value services and this fixture's chart model. The
    // manual clock is installed before initializeChartValues, and every copy of the clock shares
    // the fixture's counter.
    std::unique_ptr<ChartPageVm> makeVm()
    {
        auto vm = std::make_unique<ChartPageVm>(LiveValueServices::of(*scope), model());
        vm->setClock(clock.clock());
        vm->initializeChartValues();
        return vm;
    }
    // One sampling step. The clock moves 1000 ms first, then the view model's asynchronous tick
    // runs to completion. Starting from 1'700'000'000'000, three calls sample at +1000, +2000 and
    // +3000.
    void tick(ChartPageVm &vm)
    {
        clock.advance(1000);
        runTask(vm.tick());
    }
    ChartModel &model() { return scope->chartModel(); }

    std::unique_ptr<AppScope> scope;
    ManualClock clock;
};

// The spies are attached only after the first tick, so they count the four later ticks: one
// pointsReplaced per line per tick gives 4, while pointAdded and pointRemoved must stay at 0.
TEST_F(ChartWidgetsTest, EachLineIsSetOncePerTickAndNeverPointByPoint)
{
    auto vm = makeVm();
    ChartPlotView plot(vm.get(), false);
    plot.resize(800, 500);
    tick(*vm);
    QLineSeries *flow = plot.lineFor(QStringLiteral("actuals:0"));
    QLineSeries *consumption = plot.lineFor(QStringLiteral("actuals:1"));
    ASSERT_TRUE(flow && consumption);
    QSignalSpy flowReplaced(flow, &QXYSeries::pointsReplaced);
    QSignalSpy consumptionReplaced(consumption, &QXYSeries::pointsReplaced);
    QSignalSpy flowAdded(flow, &QXYSeries::pointAdded);
    QSignalSpy flowRemoved(flow, &QXYSeries::pointRemoved);
    for (int n = 0; n < 4; ++n)
        tick(*vm);
    // User actions redraw without setting the points again.
    vm->toggleCursor();
    // Toggling the cursor, placing it and redrawing by hand must not set the points again: the
    // replacement count stays at the four ticks.
    vm->placeCursorFromLocalDx(10, 100);
    plot.redraw();
    EXPECT_EQ(flowReplaced.count(), 4);
    EXPECT_EQ(consumptionReplaced.count(), 4);
    EXPECT_EQ(flowAdded.count(), 0);
    EXPECT_EQ(flowRemoved.count(), 0);
    // After all of this the drawn line equals the view model's series point for point, and it
    // carries the series' colour and a pen two pixels wide.
    EXPECT_EQ(flow->points(), pointsOf(*vm, QStringLiteral("actuals:0")));
    EXPECT_EQ(flow->color(), QColor::fromRgba(0xFF1E88E5));
    EXPECT_EQ(flow->pen().width(), 2);
}

// The middle tick reads over Modbus from an endpoint that does not answer, so its value is NaN.
// The drawn line must keep that point: three points, with only the middle one NaN.
TEST_F(ChartWidgetsTest, AGapStaysInTheDrawnLine)
{
    auto vm = makeVm();
    ChartPlotView plot(vm.get(), false);
    tick(*vm);
    // The protocol is switched in the middle of a run with no init or connect, so the next read
    // has nothing to reach.
    scope->communicationService().selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Modbus,
                                               std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), 1),
                                               QStringLiteral("assets/data/interfacedef/RQ3xx_modbus.json"), false);
    tick(*vm); // nothing answers on port 1: no number, a gap
    scope->communicationService().selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(),
                                               QString(), false);
    // Back on the simulator, init runs again before the third tick so that tick yields a number.
    runTask(scope->communicationService().init());
    tick(*vm);
    const QList<QPointF> drawn = plot.lineFor(QStringLiteral("actuals:0"))->points();
    ASSERT_EQ(drawn.size(), 3) << "append() would have dropped the NaN point";
    EXPECT_FALSE(std::isnan(drawn.at(0).y()));
    EXPECT_TRUE(std::isnan(drawn.at(1).y()));
    EXPECT_FALSE(std::isnan(drawn.at(2).y()));
}

// The manual left limits of -60 to -10 are written into the model's settings before the view model
// is built. They must reach the axis unchanged, sign included, with labels showing one decimal and
// the first value's unit as the title.
TEST_F(ChartWidgetsTest, AxesShowTheComputedRangesIncludingNegativeManualLimits)
{
    AxisYSettings &left = *model().chartSettings()->axisYLeftSettings;
    left.autoScale = false;
    left.min = -60;
    left.max = -10;
    auto vm = makeVm();
    ChartPlotView plot(vm.get(), false);
    tick(*vm);
    EXPECT_EQ(plot.leftAxis()->min(), -60);
    EXPECT_EQ(plot.leftAxis()->max(), -10);
    EXPECT_EQ(plot.leftAxis()->labelFormat(), QStringLiteral("%.1f"));
    EXPECT_EQ(plot.leftAxis()->titleText(), model().chartValues().at(0)->unit);
    EXPECT_TRUE(plot.leftAxis()->isGridLineVisible());
    // Consumption is in another unit: the right axis with its automatic range.
    EXPECT_TRUE(plot.rightAxis()->labelsVisible());
    EXPECT_EQ(plot.rightAxis()->titleText(), model().chartValues().at(1)->unit);
    // The right axis takes its maximum from the right-axis settings, which stay on automatic here.
    EXPECT_EQ(plot.rightAxis()->max(), model().chartSettings()->axisYRightSettings->max);
    EXPECT_FALSE(plot.rightAxis()->isGridLineVisible()) << "the right axis draws no grid by default";

    // One unit only: no right labels, no right unit.
    model().chartValues().at(1)->enabled = false;
    // With consumption disabled, the next tick leaves one unit, so the right axis loses its labels
    // and title while the time axis keeps its labels.
    tick(*vm);
    EXPECT_FALSE(plot.rightAxis()->labelsVisible());
    EXPECT_TRUE(plot.rightAxis()->titleText().isEmpty());
    EXPECT_TRUE(plot.timeAxis()->labelsVisible());

    // Nothing enabled: no left plot, so no left labels, grid or time labels.
    for (const auto &value : model().chartValues())
        value->enabled = false;
    tick(*vm);
    EXPECT_FALSE(plot.leftAxis()->labelsVisible());
    EXPECT_FALSE(plot.leftAxis()->isGridLineVisible());
    EXPECT_FALSE(plot.timeAxis()->labelsVisible());
    EXPECT_FALSE(plot.timeAxis()->isGridLineVisible());
}

// Five ticks give the cursor data. The button's tooltip switches between "Enable cursor" and
// "Disable cursor" with the cursor state, and the box lists one line for each of the two enabled
// values.
TEST_F(ChartWidgetsTest, TheCursorBoxListsTheValuesAtTheCursor)
{
    auto vm = makeVm();
    ChartPlotView plot(vm.get(), false);
    plot.resize(800, 500);
    plot.show();
    for (int n = 0; n < 5; ++n)
        tick(*vm);
    EXPECT_EQ(plot.cursorButton()->toolTip(), QStringLiteral("Enable cursor"));
    EXPECT_FALSE(plot.cursorBox()->isVisible());
    plot.cursorButton()->click();
    EXPECT_EQ(plot.cursorButton()->toolTip(), QStringLiteral("Disable cursor"));
    EXPECT_TRUE(plot.cursorBox()->isVisible());
    const QStringList lines = plot.cursorBox()->lines();
    ASSERT_EQ(lines.size(), 2);
    const ChartValuePtr flow = model().chartValues().at(0);
    const QPointF newest = pointsOf(*vm, flow->key()).last();
    // Expected line: name, ": ", the newest y with two decimals, a space, then the unit. A newest
    // y of 12.3456 becomes "<name>: 12.35 <unit>".
    EXPECT_TRUE(lines.contains(flow->name + QStringLiteral(": ") + QString::number(newest.y(), 'f', 2)
                               + QLatin1Char(' ') + flow->unit));

    // A press at the plot area's left edge puts the cursor at the window start.
    const QRect area = plot.mapFromScene(plot.chart()->plotArea()).boundingRect();
    QTest::mousePress(plot.viewport(), Qt::LeftButton, {}, QPoint(area.left(), area.center().y()));
    ASSERT_TRUE(vm->cursorX());
    // The tolerance is 1% of the window width. A press pins the cursor, so it stops following new
    // samples.
    EXPECT_NEAR(*vm->cursorX(), vm->windowStart(), (vm->windowEnd() - vm->windowStart()) / 100);
    EXPECT_FALSE(vm->cursorFollows());

    // The arrow keys move it too.
    const double before = *vm->cursorX();
    QTest::keyClick(&plot, Qt::Key_Right);
    QTest::keyClick(&plot, Qt::Key_Right);
    // Each Right press moves the cursor by 2% of the window width. With a width of 60 000, the two
    // presses move it by 1 200.
    EXPECT_NEAR(*vm->cursorX(), before + 0.04 * (vm->windowEnd() - vm->windowStart()), 1.0);
    QSignalSpy fullscreen(&plot, &ChartPlotView::doubleClicked);
    // Return is treated as a double click: it emits doubleClicked exactly once.
    QTest::keyClick(&plot, Qt::Key_Return);
    EXPECT_EQ(fullscreen.count(), 1);
}

// The page samples on its own, so the test waits in real time for its tick counter instead of
// calling tick(). ChartPage::current() points at the live page and is null again once the page is
// destroyed.
TEST_F(ChartWidgetsTest, TheChartTabSamplesOnItsOwnAndOpensTheFullScreenView)
{
    auto page = std::make_unique<ChartPage>(*scope);
    EXPECT_EQ(ChartPage::current(), page.get());
    page->resize(900, 600);
    page->show();
    EXPECT_TRUE(page->hintShown());
    ASSERT_TRUE(QTest::qWaitFor([&page] { return page->viewModel()->tickCounter() >= 3; }, 5000));
    EXPECT_FALSE(page->legend()->entries().isEmpty());
    EXPECT_EQ(page->legend()->entries().first()->key(), QStringLiteral("actuals:0"));

    // openFullscreen is static and acts on the current page, which builds and keeps the
    // full-screen window.
    ChartPage::openFullscreen();
    QPointer<FullscreenChartWindow> fullscreen = page->fullscreenWindow();
    ASSERT_TRUE(fullscreen);
    EXPECT_TRUE(fullscreen->isVisible());
    EXPECT_EQ(fullscreen->exitButton()->toolTip(), QStringLiteral("Exit fullscreen"));
    EXPECT_EQ(fullscreen->legendButton()->toolTip(), QStringLiteral("Legend"));
    const int ticks = page->viewModel()->tickCounter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->viewModel()->tickCounter() > ticks + 1; }, 5000));
    // The full-screen line may hold fewer points than the model, so only the model's leading
    // points, as many as the line has, are compared.
    EXPECT_EQ(fullscreen->plot()->lineFor(QStringLiteral("actuals:0"))->points(),
              pointsOf(*page->viewModel(), QStringLiteral("actuals:0")).mid(0, fullscreen->plot()->lineFor(QStringLiteral("actuals:0"))->count()));
    // A double click on the full-screen plot closes that window. The QPointer turns null when the
    // window is destroyed, and the wait watches for that.
    QTest::mouseDClick(fullscreen->plot()->viewport(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&fullscreen] { return !fullscreen; }, 2000));

    // Hidden (another actuals tab shown), it goes on sampling.
    page->hide();
    const int hiddenAt = page->viewModel()->tickCounter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->viewModel()->tickCounter() > hiddenAt + 2; }, 5000));

    page.reset();
    EXPECT_EQ(ChartPage::current(), nullptr);
    // With no current page, this call must return without effect.
    ChartPage::openFullscreen(); // without a chart: nothing
}

TEST_F(ChartWidgetsTest, TheSettingsPageRefusesAThirdUnitAndAnInvertedRange)
{
    auto vm = makeVm();
    ChartValueList values = model().chartValues(); // Flow and Consumption enabled
    ChartSettingsPage page(*model().chartSettings(), values);
    page.resize(480, 900);
    page.show();
    QSignalSpy applied(&page, &ChartSettingsPage::applied);
    EXPECT_EQ(page.categoryTitles(), (QStringList{QStringLiteral("Actuals"), QStringLiteral("Values")}));
    EXPECT_EQ(page.timespanLabel()->text(), QStringLiteral("60 seconds"));

    // Gas Temperature brings a third unit.
    CheckboxCommon *temperature = page.valueChecks().at(2);
    temperature->box()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(temperature->value());
    EXPECT_FALSE(page.viewModel()->chartValues().at(2)->enabled);
    QList<AlertInfoDialog *> dialogs = openInfoDialogs();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs.first()->findChildren<QLabel *>().size() > 0);
    closeInfoDialogs();

    // Signed limits can be typed.
    page.autoScaleCheck(ChartSettingsVm::Axis::left)->box()->click();
    TextFieldValidateFormat *min = page.limitField(ChartSettingsVm::Axis::left, ChartSettingsVm::Limit::min);
    TextFieldValidateFormat *max = page.limitField(ChartSettingsVm::Axis::left, ChartSettingsVm::Limit::max);
    EXPECT_TRUE(min->isVisible());
    EXPECT_EQ(min->text(), QStringLiteral("0.00"));
    min->lineEdit()->selectAll();
    // The field drops the 'x' and keeps the sign and digits, so "-4x0" becomes "-40", and the view
    // model's left minimum follows it.
    QTest::keyClicks(min->lineEdit(), QStringLiteral("-4x0"));
    EXPECT_EQ(min->text(), QStringLiteral("-40"));
    EXPECT_EQ(page.viewModel()->axis(ChartSettingsVm::Axis::left).min, -40);
    max->lineEdit()->selectAll();
    // A maximum of -50 below the minimum of -40 is an inverted range. Apply then emits nothing and
    // raises one alert.
    QTest::keyClicks(max->lineEdit(), QStringLiteral("-50"));
    page.applyButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(applied.count(), 0);
    ASSERT_EQ(openInfoDialogs().size(), 1);
    closeInfoDialogs();

    max->lineEdit()->selectAll();
    QTest::keyClicks(max->lineEdit(), QStringLiteral("-5"));
    // The slider at its maximum reads 300 seconds, against the 60-second default shown when the
    // page opened.
    page.timespanSlider()->setValue(page.timespanSlider()->maximum());
    EXPECT_EQ(page.timespanLabel()->text(), QStringLiteral("300 seconds"));
    page.applyButton()->click();
    ASSERT_EQ(applied.count(), 1);
    // The applied signal carries one ChartSettingsResult holding the new timespan and the signed
    // left limits -40 and -5.
    const auto result = applied.at(0).at(0).value<ChartSettingsResult>();
    EXPECT_EQ(result.timespan, 300);
    EXPECT_EQ(result.axisYLeftSettings->min, -40);
    EXPECT_EQ(result.axisYLeftSettings->max, -5);
}

TEST_F(ChartWidgetsTest, LeavingTheSettingsWithoutApplyingChangesNothing)
{
    // showFor returns a task that finishes when the dialog closes: false after reject, true after
    // apply. A rejected dialog must leave the settings object, its 60-second timespan and the
    // value list untouched, with no chartValuesChanged.
    auto vm = makeVm();
    const ChartSettingsPtr settings = model().chartSettings();
    const ChartValueList values = model().chartValues();
    QSignalSpy changed(&model(), &ChartModel::chartValuesChanged);
    QWidget window;
    window.show();
    auto shown = ChartSettingsPage::showFor(&window, &model());
    QDialog *dialog = nullptr;
    // The dialog opens asynchronously. The test polls for up to two seconds until a visible
    // QDialog child of the window appears.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = window.findChild<QDialog *>();
        return dialog && dialog->isVisible();
    }, 2000));
    auto *page = dialog->findChild<ChartSettingsPage *>();
    ASSERT_TRUE(page);
    page->viewModel()->setTimespan(120);
    dialog->reject();
    // Collected after reject, the task yields false.
    EXPECT_FALSE(runTask(std::move(shown)));
    EXPECT_EQ(model().chartSettings(), settings);
    EXPECT_EQ(model().chartSettings()->timespan, 60);
    EXPECT_EQ(model().chartValues(), values);
    EXPECT_EQ(changed.count(), 0);

    // Applied: the list first, then new settings.
    auto applied = ChartSettingsPage::showFor(&window, &model());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = window.findChild<QDialog *>();
        return dialog && dialog->isVisible();
    }, 2000));
    page = dialog->findChild<ChartSettingsPage *>();
    page->viewModel()->setTimespan(120);
    page->applyButton()->click();
    EXPECT_TRUE(runTask(std::move(applied)));
    EXPECT_EQ(model().chartSettings()->timespan, 120);
    // Applying replaces the settings object instead of editing it in place: the pointer changes,
    // the timespan reads 120, and chartValuesChanged fires once.
    EXPECT_NE(model().chartSettings(), settings);
    EXPECT_EQ(changed.count(), 1);

    // Opened again, the sheet shows what was applied.
    auto reopened = ChartSettingsPage::showFor(&window, &model());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = window.findChild<QDialog *>();
        return dialog && dialog->isVisible();
    }, 2000));
    page = dialog->findChild<ChartSettingsPage *>();
    // The reopened sheet starts from the applied settings, showing the timespan of 120.
    EXPECT_EQ(page->viewModel()->timespan(), 120);
    dialog->reject();
    EXPECT_FALSE(runTask(std::move(reopened)));
}
