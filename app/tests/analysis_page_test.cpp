// The analysis page: statistics texts of the sample figures, chart ranges, bar widths
// and the window-width rules at their edges, period labels for fixed dates (a
// daylight-saving change, a year boundary), and the page's sections in both views.

#include "pages/analysis/analysis_charts.h"
#include "pages/analysis/analysis_page.h"
#include "pages/analysis/analysis_page_vm.h"
#include "shared/app_scope.h"

#include "qr_widgets/common/frames.h"
#include "test_support/test_support.h"

#include <QKeyEvent>
#include <QTabBar>
#include <QTest>
#include <QTimeZone>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QValueAxis>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Flattens the columns of `vm.statistics(type)` into one list, column by column and line by line,
// keeping each line's `text()`. The expected lists in the tests follow that same order.
QStringList statisticTexts(const AnalysisPageVm &vm, BarChartType type)
{
    QStringList texts;
    for (const auto &column : vm.statistics(type))
        for (const AnalysisPageVm::StatisticLine &line : column)
            texts << line.text();
    return texts;
}

// Joins with " | " so that a failed `EXPECT_EQ` prints both whole lists on one line. An empty list
// becomes an empty string.
QString str(const QStringList &list)
{
    return list.join(QStringLiteral(" | "));
}

} // namespace

// With no figures, the sum is 0 but minimum, maximum and average are NaN, so an empty period never
// reports a made-up extreme or average of zero.
TEST(AnalysisStatistics, EmptyAndOrderedSums)
{
    EXPECT_EQ(getSum({}), 0.0);
    EXPECT_TRUE(std::isnan(getMin({})));
    EXPECT_TRUE(std::isnan(getMax({})));
    EXPECT_TRUE(std::isnan(getAvg({})));
    // In double precision the year's sum lands just above 3890.315 and so rounds up.
    EXPECT_EQ(QString::number(getSum(AnalysisPageVm::consumptionMonths()), 'f', 2), QStringLiteral("3890.32"));
}

TEST(AnalysisStatistics, TextsOfTheSampleFiguresInBothViews)
{
    // For one chart type, the expected statistic texts in the consumption view (page 0) and in the
    // leakage view (page 1).
    struct Case {
        BarChartType type;
        QStringList consumption;
        QStringList leakage;
    };
    // In the leakage view, "Consumption" and "Sum" both repeat the consumption view's sum, e.g.
    // 88.82 m³ for the days. Only the "Leakage" line brings a new figure.
    const Case cases[] = {
        {BarChartType::days,
         {"Min: 5.34 m³", "Max: 17.61 m³", "Avg: 12.69 m³", "Sum: 88.82 m³"},
         {"Consumption: 88.82 m³", "Leakage: 4.71 m³", "Sum: 88.82 m³"}},
        {BarChartType::weeks,
         {"Min: 69.23 m³", "Max: 82.52 m³", "Avg: 76.22 m³", "Sum: 304.89 m³"},
         {"Consumption: 304.89 m³", "Leakage: 18.84 m³", "Sum: 304.89 m³"}},
        {BarChartType::months,
         {"Min: 256.24 m³", "Max: 402.37 m³", "Avg: 324.19 m³", "Sum: 3890.32 m³"},
         {"Consumption: 3890.32 m³", "Leakage: 245.85 m³", "Sum: 3890.32 m³"}},
    };
    // One view model serves every case, so the view it is left in carries over from one case to
    // the next.
    AnalysisPageVm vm;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        // The previous case ended in the leakage view, so page 0 is chosen again first to read the
        // consumption texts.
        vm.onPageChanged(0);
        EXPECT_EQ(str(statisticTexts(vm, c.type)), str(c.consumption));
        // Two columns: Min and Max beside Avg and Sum.
        ASSERT_EQ(vm.statistics(c.type).size(), 2);
        // The second column starts with the average, so Min and Max sit in column 0 and Avg and
        // Sum in column 1.
        EXPECT_EQ(vm.statistics(c.type).at(1).at(0).label, QStringLiteral("Avg:"));
        vm.onPageChanged(1);
        EXPECT_EQ(str(statisticTexts(vm, c.type)), str(c.leakage));
        // `value(0)` yields an empty column instead of failing when there is none, and the size
        // check below then stops the case before indexing.
        const auto column = vm.statistics(c.type).value(0);
        ASSERT_EQ(column.size(), 3);
        // Only the middle line, the leakage figure, carries the leakage flag. Comparing the three
        // flags as one list shows all of them on a failure.
        EXPECT_EQ(QList<bool>({column[0].leakage, column[1].leakage, column[2].leakage}),
                  QList<bool>({false, true, false}));
    }
}

TEST(AnalysisPageVm, YearPieRangesAndRateTooltip)
{
    AnalysisPageVm vm;
    // The two year texts add up to 100.00 %, and the pie values checked next add up to 100 as
    // doubles.
    EXPECT_EQ(vm.consumptionPercYearText(), QStringLiteral("93.68 %"));
    EXPECT_EQ(vm.leakagePercYearText(), QStringLiteral("6.32 %"));
    EXPECT_DOUBLE_EQ(vm.consumptionPercYearPie() + vm.leakagePercYearPie(), 100.0);

    // Each maximum lies above the largest figure of its chart: about 5 above the day maximum shown
    // as 17.61, 30 above the week maximum 82.52, and 100 above the month maximum 402.37.
    EXPECT_DOUBLE_EQ(AnalysisPageVm::barChartMaxY(AnalysisPageVm::consumptionDays(), BarChartType::days), 22.611);
    EXPECT_DOUBLE_EQ(AnalysisPageVm::barChartMaxY(AnalysisPageVm::consumptionWeeks(), BarChartType::weeks), 112.523);
    EXPECT_DOUBLE_EQ(AnalysisPageVm::barChartMaxY(AnalysisPageVm::consumptionMonths(), BarChartType::months), 502.372);
    // The rate axis has a fixed range. The rate chart's value axis is checked against the same 5
    // and 78 further down.
    EXPECT_EQ(AnalysisPageVm::rateRange(), std::make_pair(5.0, 78.0));

    // With the clock fixed on 15 Dec 2026, index 0 is labelled "Dec 25" and index 11 "Nov 26", so
    // the twelve rate points run month by month up to the month before the clock's month. Index 12
    // lies past the end and gives an empty text.
    vm.setClock([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0)); });
    EXPECT_EQ(vm.rateTooltip(0), QStringLiteral("Dec 25\n22.00 l/h"));
    EXPECT_EQ(vm.rateTooltip(11), QStringLiteral("Nov 26\n21.80 l/h"));
    EXPECT_EQ(vm.rateTooltip(12), QString());
}

TEST(AnalysisPageVm, ViewDecidesSectionsPiesBarsAndTooltips)
{
    AnalysisPageVm vm;
    // A new view model starts in the consumption view, with four sections, a two-slice today pie
    // and bars without a leakage part.
    EXPECT_EQ(vm.view(), AnalysisType::consumption);
    EXPECT_EQ(str(AnalysisPageVm::sectionTitles(vm.view())), QStringLiteral("Today | Last 7 Days | Last 4 Weeks | Last Year"));
    EXPECT_EQ(vm.todayPie().size(), 2);
    EXPECT_FALSE(vm.bars(BarChartType::days).at(0).leakage.has_value());
    // Appends "(red)" to lines flagged as leakage, so the expected strings also check which lines
    // are flagged.
    auto texts = [](const QList<AnalysisPageVm::TextLine> &lines) {
        QStringList list;
        for (const auto &line : lines)
            list << line.text + (line.leakage ? QStringLiteral("(red)") : QString());
        return str(list);
    };
    // The last argument `false` leaves out the share line. With `true`, as below, a "% of Sum"
    // line follows the m³ lines.
    EXPECT_EQ(texts(vm.barTooltip(BarChartType::days, 0, false)), QStringLiteral("14.11 m³"));

    // Counts `viewChanged` emissions to show that only a real change of view is announced.
    int changes = 0;
    QObject::connect(&vm, &AnalysisPageVm::viewChanged, [&changes] { ++changes; });
    // Page 1 is chosen twice and then page 2: only the first call changes the view and emits. The
    // repeated index and index 2 leave it in the leakage view without a second signal.
    vm.onPageChanged(1);
    vm.onPageChanged(1);
    vm.onPageChanged(2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(vm.view(), AnalysisType::leakage);
    EXPECT_EQ(str(AnalysisPageVm::sectionTitles(vm.view())),
              QStringLiteral("Today | Last 7 Days | Last 4 Weeks | Last Year | Leakagerate"));
    ASSERT_EQ(vm.todayPie().size(), 3);
    // In the leakage view, the third slice of today's pie is today's leakage, 0.55, which is also
    // the page's "0.55 m³" text.
    EXPECT_EQ(vm.todayPie().at(2).value, 0.55);
    EXPECT_EQ(vm.todayPie().at(2).color, AnalysisPageVm::leakageColor());
    EXPECT_EQ(texts(vm.barTooltip(BarChartType::weeks, 3, false)), QStringLiteral("78.24 m³ | 4.71 m³(red)"));
    // The share of the sum is a percentage and says so, beside the m³ lines.
    EXPECT_EQ(texts(vm.barTooltip(BarChartType::days, 0, true)), QStringLiteral("14.11 m³ | 0.65 m³(red) | 15.89 % of Sum"));
    const auto bar = vm.bars(BarChartType::months).at(4);
    EXPECT_DOUBLE_EQ(bar.value, 388.221);
    EXPECT_DOUBLE_EQ(*bar.leakage, 45.0);
    // The share is the bar's value over the sum of all twelve months, times 100: 388.221 /
    // 3890.315… × 100 ≈ 9.98.
    EXPECT_DOUBLE_EQ(bar.sharePercent, 388.221 / getSum(AnalysisPageVm::consumptionMonths()) * 100);
}

TEST(AnalysisPageVm, BarWidthsByWindowWidth)
{
    // Each edge of the table, and the width just below it.
    struct Case {
        int width;
        int days, weeks, months;
    };
    // Widths in the table: days go from 20 to 30 at 400, to 50 at 550 and to 70 at 800. Weeks go
    // from 30 to 60, 80 and 100 at the same edges. Months step at 350, 450, 500, 650, 800 and 950,
    // from 10 up to 50. Width 0 and width 4000 pin down the two ends.
    const Case cases[] = {
        {0, 20, 30, 10},     {349, 20, 30, 10},   {350, 20, 30, 15},   {399, 20, 30, 15},
        {400, 30, 60, 15},   {449, 30, 60, 15},   {450, 30, 60, 20},   {499, 30, 60, 20},
        {500, 30, 60, 25},   {549, 30, 60, 25},   {550, 50, 80, 25},   {649, 50, 80, 25},
        {650, 50, 80, 30},   {799, 50, 80, 30},   {800, 70, 100, 40},  {949, 70, 100, 40},
        {950, 70, 100, 50},  {4000, 70, 100, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(AnalysisPageVm::barWidth(BarChartType::days, c.width), c.days);
        EXPECT_EQ(AnalysisPageVm::barWidth(BarChartType::weeks, c.width), c.weeks);
        EXPECT_EQ(AnalysisPageVm::barWidth(BarChartType::months, c.width), c.months);
    }
}

TEST(AnalysisPageVm, WidthRulesAtTheirEdges)
{
    struct Case {
        int width;
        bool daysAlways, monthsAlways;
        int tooltipFont;
        double dayAngle, monthAngle;
        bool rateDetailed;
    };
    // Rules in the table: tooltips for days and weeks are always shown from 501 on, and for months
    // from 901. The tooltip font is 8 below 400, 10 from 400 and 12 from 550. Day and week titles
    // are tilted by -0.5 below 450, and month titles by -0.7 below 650. The rate chart is detailed
    // from 421.
    const Case cases[] = {
        {399, false, false, 8, -0.5, -0.7, false},
        {400, false, false, 10, -0.5, -0.7, false},
        {420, false, false, 10, -0.5, -0.7, false},
        {421, false, false, 10, -0.5, -0.7, true},
        {449, false, false, 10, -0.5, -0.7, true},
        {450, false, false, 10, 0.0, -0.7, true},
        {500, false, false, 10, 0.0, -0.7, true},
        {501, true, false, 10, 0.0, -0.7, true},
        {549, true, false, 10, 0.0, -0.7, true},
        {550, true, false, 12, 0.0, -0.7, true},
        {649, true, false, 12, 0.0, -0.7, true},
        {650, true, false, 12, 0.0, 0.0, true},
        {900, true, false, 12, 0.0, 0.0, true},
        {901, true, true, 12, 0.0, 0.0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(AnalysisPageVm::tooltipsAlwaysShown(BarChartType::days, c.width), c.daysAlways);
        // Weeks are expected to follow the same tooltip edge as days, and below the same title
        // angle.
        EXPECT_EQ(AnalysisPageVm::tooltipsAlwaysShown(BarChartType::weeks, c.width), c.daysAlways);
        EXPECT_EQ(AnalysisPageVm::tooltipsAlwaysShown(BarChartType::months, c.width), c.monthsAlways);
        EXPECT_EQ(AnalysisPageVm::tooltipFontSize(c.width), c.tooltipFont);
        EXPECT_EQ(AnalysisPageVm::titleAngle(BarChartType::days, c.width), c.dayAngle);
        EXPECT_EQ(AnalysisPageVm::titleAngle(BarChartType::weeks, c.width), c.dayAngle);
        EXPECT_EQ(AnalysisPageVm::titleAngle(BarChartType::months, c.width), c.monthAngle);
        EXPECT_EQ(AnalysisPageVm::rateChartDetailed(c.width), c.rateDetailed);
    }
}

TEST(AnalysisPageVm, PeriodLabelsCountCalendarDaysWeeksAndMonths)
{
    // A real zone with daylight-saving changes is needed for the first two cases. If the zone
    // cannot be loaded, the test stops instead of checking labels in the wrong zone.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    struct Case {
        const char *what;
        QDateTime now;
        QStringList days;
        QStringList weeks;
        QStringList months;
    };
    // Each case pairs a fixed "now" with the seven day labels ending yesterday, the four week
    // ranges ending yesterday, and the twelve months before the current one.
    const Case cases[] = {
        // Half an hour into the first day after the spring change: 24 hours back is
        // still the 28th, but yesterday is the 29th.
        {"spring change", QDateTime(QDate(2026, 3, 30), QTime(0, 30), berlin),
         {"23.03.26", "24.03.26", "25.03.26", "26.03.26", "27.03.26", "28.03.26", "29.03.26"},
         {"02.03.26\n08.03.26", "09.03.26\n15.03.26", "16.03.26\n22.03.26", "23.03.26\n29.03.26"},
         {"Mar 25", "Apr 25", "May 25", "Jun 25", "Jul 25", "Aug 25", "Sep 25", "Oct 25", "Nov 25", "Dec 25", "Jan 26",
          "Feb 26"}},
        // Late in the evening after the autumn change (a day of 25 hours): counting
        // hours, two days back would land on the 25th.
        {"autumn change", QDateTime(QDate(2026, 10, 26), QTime(23, 30), berlin),
         {"19.10.26", "20.10.26", "21.10.26", "22.10.26", "23.10.26", "24.10.26", "25.10.26"},
         {"28.09.26\n04.10.26", "05.10.26\n11.10.26", "12.10.26\n18.10.26", "19.10.26\n25.10.26"},
         {"Oct 25", "Nov 25", "Dec 25", "Jan 26", "Feb 26", "Mar 26", "Apr 26", "May 26", "Jun 26", "Jul 26", "Aug 26",
          "Sep 26"}},
        // January: the months run through the whole previous year.
        {"year boundary", QDateTime(QDate(2027, 1, 3), QTime(12, 0), berlin),
         {"27.12.26", "28.12.26", "29.12.26", "30.12.26", "31.12.26", "01.01.27", "02.01.27"},
         {"06.12.26\n12.12.26", "13.12.26\n19.12.26", "20.12.26\n26.12.26", "27.12.26\n02.01.27"},
         {"Jan 26", "Feb 26", "Mar 26", "Apr 26", "May 26", "Jun 26", "Jul 26", "Aug 26", "Sep 26", "Oct 26", "Nov 26",
          "Dec 26"}},
        // The last day of a month: the labels are the months' first days, so March 31st
        // does not spill into a month that has no 31st.
        {"month end", QDateTime(QDate(2027, 3, 31), QTime(8, 0), berlin),
         {"24.03.27", "25.03.27", "26.03.27", "27.03.27", "28.03.27", "29.03.27", "30.03.27"},
         {"03.03.27\n09.03.27", "10.03.27\n16.03.27", "17.03.27\n23.03.27", "24.03.27\n30.03.27"},
         {"Mar 26", "Apr 26", "May 26", "Jun 26", "Jul 26", "Aug 26", "Sep 26", "Oct 26", "Nov 26", "Dec 26", "Jan 27",
          "Feb 27"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh view model per case, so one case's clock cannot leak into the next.
        AnalysisPageVm vm;
        // The lambda holds its own copy of the case's time, so each call returns that fixed
        // moment.
        vm.setClock([now = c.now] { return now; });
        EXPECT_EQ(str(vm.periodTitles(BarChartType::days)), str(c.days));
        EXPECT_EQ(str(vm.periodTitles(BarChartType::weeks)), str(c.weeks));
        EXPECT_EQ(str(vm.periodTitles(BarChartType::months)), str(c.months));
        // Week i ends the day before week i + 1 starts; the last week ends yesterday.
        const QStringList weeks = vm.periodTitles(BarChartType::weeks);
        for (int i = 0; i + 1 < weeks.size(); ++i) {
            // A "yy" year parses into the 1900s, so both dates are moved forward 100 years. A
            // range that crosses a month or a leap day then counts in the right century.
            const QDate end = QDate::fromString(weeks[i].section('\n', 1), QStringLiteral("dd.MM.yy")).addYears(100);
            const QDate next = QDate::fromString(weeks[i + 1].section('\n', 0, 0), QStringLiteral("dd.MM.yy")).addYears(100);
            EXPECT_EQ(end.addDays(1), next);
        }
        // The last week ends on the same date as the last day label, which is yesterday.
        EXPECT_EQ(weeks.last().section('\n', 1), c.days.last());
    }
}

// Shows a real page, sized 1000 × 900. `SetUp` waits until the view model reports the width of
// 1000, which is above every edge in the width tables, so each test starts from the wide rules.
class AnalysisPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scope = std::make_unique<AppScope>(LogTarget{false});
        page = std::make_unique<AnalysisPage>(*scope);
        page->resize(1000, 900);
        page->show();
        ASSERT_TRUE(waitUntil([this] { return page->viewModel()->windowWidth() == 1000; }));
    }
    // The page's own view model, so tests can drive its width and read its view directly.
    AnalysisPageVm &vm() { return *page->viewModel(); }

    std::unique_ptr<AppScope> scope;
    std::unique_ptr<AnalysisPage> page;
};

TEST_F(AnalysisPageTest, ViewSwitchShowsLeakageAndKeepsCollapsedSections)
{
    EXPECT_EQ(str(page->sectionTitles()), QStringLiteral("Today | Last 7 Days | Last 4 Weeks | Last Year"));
    EXPECT_EQ(str(page->statisticTexts(BarChartType::weeks)),
              QStringLiteral("Min: 69.23 m³ | Max: 82.52 m³ | Avg: 76.22 m³ | Sum: 304.89 m³"));
    EXPECT_EQ(str(page->todayTexts()), QStringLiteral("15.37 m³"));
    // The year texts and the rate chart belong only to the leakage view, so here they are empty
    // and null.
    EXPECT_TRUE(page->yearTexts().isEmpty());
    EXPECT_EQ(page->todayPie()->series()->count(), 2);
    EXPECT_EQ(page->rateChart(), nullptr);

    // "Last 7 Days" is collapsed before the switch to show that a section's collapsed state
    // survives a change of view.
    page->section(QStringLiteral("Last 7 Days"))->toggle();
    // Choosing the navigation tab is what switches the view model to the leakage view.
    page->navigationBar()->setCurrentIndex(1);
    EXPECT_EQ(vm().view(), AnalysisType::leakage);
    EXPECT_EQ(str(page->sectionTitles()), QStringLiteral("Today | Last 7 Days | Last 4 Weeks | Last Year | Leakagerate"));
    EXPECT_EQ(str(page->statisticTexts(BarChartType::months)),
              QStringLiteral("Consumption: 3890.32 m³ | Leakage: 245.85 m³ | Sum: 3890.32 m³"));
    EXPECT_EQ(str(page->todayTexts()), QStringLiteral("15.37 m³ | 0.55 m³"));
    EXPECT_EQ(str(page->yearTexts()), QStringLiteral("93.68 % | 6.32 %"));
    EXPECT_EQ(page->todayPie()->series()->count(), 3);
    EXPECT_FALSE(page->section(QStringLiteral("Last 7 Days"))->isExpanded());
    EXPECT_TRUE(page->section(QStringLiteral("Last 4 Weeks"))->isExpanded());

    // The rate section leaves the page with the leakage view and comes back expanded.
    ASSERT_NE(page->section(QStringLiteral("Leakagerate")), nullptr);
    // Collapsing the rate section and then leaving the leakage view removes the section. On return
    // it is built again and expanded, while "Last 7 Days" stays collapsed.
    page->section(QStringLiteral("Leakagerate"))->toggle();
    page->navigationBar()->setCurrentIndex(0);
    EXPECT_EQ(page->section(QStringLiteral("Leakagerate")), nullptr);
    page->navigationBar()->setCurrentIndex(1);
    EXPECT_TRUE(page->section(QStringLiteral("Leakagerate"))->isExpanded());
    EXPECT_FALSE(page->section(QStringLiteral("Last 7 Days"))->isExpanded());
}

TEST_F(AnalysisPageTest, BarChartsFollowTheWindowWidth)
{
    AnalysisBarChart *days = page->barChart(BarChartType::days);
    AnalysisBarChart *months = page->barChart(BarChartType::months);
    // The axis maxima are the view model's `barChartMaxY` values from the test above, so the
    // charts take their ranges from there.
    EXPECT_DOUBLE_EQ(days->valueAxis()->max(), 22.611);
    EXPECT_DOUBLE_EQ(months->valueAxis()->max(), 502.372);
    EXPECT_EQ(days->bottomTitles(), vm().periodTitles(BarChartType::days));
    EXPECT_EQ(days->titleAxis()->count(), 7);

    // At 500, day bars are 30 wide, the titles are level (500 ≥ 450) and day tooltips are not all
    // shown (500 < 501). The wait covers the resize reaching the view model.
    page->resize(500, 900);
    ASSERT_TRUE(waitUntil([this] { return vm().windowWidth() == 500; }));
    EXPECT_TRUE(days->tooltipBars().isEmpty());
    EXPECT_DOUBLE_EQ(days->barRect(0).width(), 30);
    EXPECT_EQ(days->bottomTitleAngle(), 0.0);
    // The charts are read right after `setWindowWidth`, so they follow a width change without
    // going through the event loop.
    vm().setWindowWidth(501);
    EXPECT_EQ(days->tooltipBars().size(), 7);
    vm().setWindowWidth(449);
    EXPECT_EQ(days->bottomTitleAngle(), -0.5);
    vm().setWindowWidth(900);
    EXPECT_TRUE(months->tooltipBars().isEmpty());
    EXPECT_EQ(months->bottomTitleAngle(), 0.0);
    vm().setWindowWidth(901);
    EXPECT_EQ(months->tooltipBars().size(), 12);
    vm().setWindowWidth(649);
    EXPECT_EQ(months->bottomTitleAngle(), -0.7);
    // At 649 the months use the width for 550 to 649, which is 25.
    EXPECT_DOUBLE_EQ(months->barRect(3).width(), 25);

    // Below the edge the keyboard (or the pointer) chooses the bar that shows its tooltip.
    vm().setWindowWidth(500);
    days->setFocus();
    // Starting from no chosen bar, two presses of Right land on bar 1.
    QTest::keyClick(days, Qt::Key_Right);
    QTest::keyClick(days, Qt::Key_Right);
    EXPECT_EQ(days->tooltipBars(), QList<int>{1});
    // Hovering over the centre of bar 5 moves the single tooltip there, away from the bar the
    // keyboard chose.
    QTest::mouseMove(days, days->barRect(5).center().toPoint());
    EXPECT_EQ(days->tooltipBars(), QList<int>{5});
}

TEST_F(AnalysisPageTest, RateChartStepsAndDetailByWidth)
{
    page->navigationBar()->setCurrentIndex(1);
    AnalysisRateChart *rate = page->rateChart();
    ASSERT_NE(rate, nullptr);
    EXPECT_DOUBLE_EQ(rate->valueAxis()->min(), 5.0);
    EXPECT_DOUBLE_EQ(rate->valueAxis()->max(), 78.0);
    // Twelve month points at 0 to 11 get half a category of margin on each side.
    EXPECT_DOUBLE_EQ(rate->titleAxis()->min(), -0.5);
    EXPECT_DOUBLE_EQ(rate->titleAxis()->max(), 11.5);
    // Level at each month, stepping half-way to the next: (4, 63) -> (4.5, 63) -> (4.5, 20).
    const QList<QPointF> steps = rate->stepLine()->points();
    ASSERT_EQ(steps.size(), 34);
    EXPECT_EQ(steps.mid(12, 3), (QList<QPointF>{{4, 63}, {4.5, 63}, {4.5, 20}}));
    // 420 is the last width without bottom titles and grid lines on the rate chart, and 421 the
    // first with them.
    vm().setWindowWidth(420);
    EXPECT_FALSE(rate->bottomTitlesShown());
    EXPECT_FALSE(rate->titleAxis()->isGridLineVisible());
    vm().setWindowWidth(421);
    EXPECT_TRUE(rate->bottomTitlesShown());
    EXPECT_TRUE(rate->titleAxis()->isGridLineVisible());
}
