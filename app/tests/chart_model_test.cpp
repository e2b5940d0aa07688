// The chart model and its records, and the state of the chart settings page:
// defaults, notifications, keys and colours, the two-unit rule, axis limits and
// their texts, and what "Apply Settings" hands back.

#include "models/chart/chart_model.h"
#include "pages/chart_settings/chart_settings_vm.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>

namespace {

// Builds one chart value with the given name, unit, state, index and category; the reading is set
// to 4.2 so that a copy whose reading comes back NaN shows the settings page dropped it.
ChartValuePtr chartValue(const char *name, const char *unit, bool enabled, int index = 0,
                         ChartValueCategory category = ChartValueCategory::actuals)
{
    auto value = std::make_shared<ChartValue>();
    value->name = QString::fromUtf8(name);
    value->unit = QString::fromUtf8(unit);
    value->enabled = enabled;
    value->index = index;
    value->category = category;
    value->value = 4.2;
    return value;
}

} // namespace

// A fresh model has no values, a 60 timespan, both axes auto-scaled with NaN limits, and grid
// lines on the left axis only.
TEST(ChartModelTest, ANewModelHasTheDefaults)
{
    ChartModel model;
    EXPECT_TRUE(model.chartValues().isEmpty());
    const ChartSettings &settings = *model.chartSettings();
    EXPECT_EQ(settings.timespan, 60);
    for (const AxisYSettingsPtr &axis : {settings.axisYLeftSettings, settings.axisYRightSettings}) {
        EXPECT_TRUE(axis->autoScale);
        EXPECT_TRUE(std::isnan(axis->min));
        EXPECT_TRUE(std::isnan(axis->max));
    }
    EXPECT_TRUE(settings.axisYLeftSettings->horizontalGridLines);
    EXPECT_TRUE(settings.axisYLeftSettings->verticalGridLines);
    EXPECT_FALSE(settings.axisYRightSettings->horizontalGridLines);
    EXPECT_FALSE(settings.axisYRightSettings->verticalGridLines);
    // The two axes are separate objects, so an edit to one cannot show up on the other.
    EXPECT_NE(settings.axisYLeftSettings, settings.axisYRightSettings);
}

// Setting the same list twice still counts two value notifications; applying a result adds exactly
// one of each kind.
TEST(ChartModelTest, AssigningNotifiesEveryTimeAndTheResultNotifiesTwice)
{
    ChartModel model;
    QSignalSpy values(&model, &ChartModel::chartValuesChanged);
    QSignalSpy settings(&model, &ChartModel::chartSettingsChanged);
    const ChartValueList list{chartValue("Flow", "m³/h", true)};
    model.setChartValues(list);
    model.setChartValues(list);
    EXPECT_EQ(values.count(), 2);

    model.initDefaultSettings();
    // Filling in the defaults on a fresh model sends no settings notification.
    EXPECT_EQ(settings.count(), 0);

    ChartSettingsResult result;
    result.chartValues = {chartValue("Dew point", "°Ctd", true)};
    result.timespan = 120;
    result.axisYLeftSettings = std::make_shared<AxisYSettings>();
    result.axisYRightSettings = std::make_shared<AxisYSettings>();
    model.applySettingsResult(result);
    // Two notifications from the assignments above plus one from the result gives 3.
    EXPECT_EQ(values.count(), 3);
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(model.chartSettings()->timespan, 120);
    EXPECT_EQ(model.chartSettings()->axisYLeftSettings, result.axisYLeftSettings) << "stored, not copied";
    EXPECT_EQ(model.chartValues(), result.chartValues);
}

// A key joins the category name and the index with a colon, so the same index in two categories
// gives two keys.
TEST(ChartModelTest, KeysAndCategoryTexts)
{
    EXPECT_EQ(ChartValue::chartValueKey(ChartValueCategory::actuals, 0), QStringLiteral("actuals:0"));
    EXPECT_EQ(ChartValue::chartValueKey(ChartValueCategory::valuesTab, 3), QStringLiteral("valuesTab:3"));
    EXPECT_EQ(chartValue("x", "", false, 12, ChartValueCategory::raw)->key(), QStringLiteral("raw:12"));
    // The category text is the enum's qualified name, not a display label.
    EXPECT_EQ(chartValueCategoryText(ChartValueCategory::valuesTab), QStringLiteral("ChartValueCategory.valuesTab"));
}

TEST(ChartModelTest, SeriesColoursFromTheTableThenByTheGoldenAngle)
{
    // Each pair is a series number and the colour expected for it.
    const QList<std::pair<int, QRgb>> cases{
        {0, 0xFF1E88E5}, {1, 0xFFE53935}, {4, 0xFFFDD835}, {12, 0xFFD81B60},
        {13, 0xFFDD2C2C}, {14, 0xFF1EB84B}, {15, 0xFF932CDD}, {16, 0xFFB8A51E},
    };
    for (const auto &[n, color] : cases)
        EXPECT_EQ(chartSeriesColor(n), color) << n << ": " << QColor::fromRgba(chartSeriesColor(n)).name().toStdString();
    // Series 12 uses the same colour as choice 12, while series 13 no longer matches choice 13:
    // past that point the series colours are not taken from this list.
    const QList<QRgb> &choices = chartColorChoices();
    ASSERT_EQ(choices.size(), 23);
    EXPECT_EQ(choices.at(12), 0xFFD81B60u);
    EXPECT_EQ(choices.at(13), 0xFF5E35B1u);
    EXPECT_EQ(choices.at(21), 0xFF000000u);
    EXPECT_EQ(choices.at(22), 0xFFFFFFFFu);
}

// --- The settings page's state

class ChartSettingsVmTest : public ::testing::Test {
protected:
    // Only Flow starts ticked, so one unit (m³/h) is shown. Index 1 and index 0 each occur in both
    // categories, and two values share m³/h, which the unit tests below rely on.
    ChartModel model;
    ChartValueList values{
        chartValue("Flow", "m³/h", true, 0),
        chartValue("Consumption", "m³", false, 1),
        chartValue("Gas Temperature", "°C", false, 2),
        chartValue("Velocity", "m/s", false, 1, ChartValueCategory::valuesTab),
        chartValue("Flow (values)", "m³/h", false, 0, ChartValueCategory::valuesTab),
    };
    using Axis = ChartSettingsVm::Axis;
    using Limit = ChartSettingsVm::Limit;
};

TEST_F(ChartSettingsVmTest, ItOpensWithCopiesOfTheModelsObjects)
{
    // The page is built from the model's settings and a list of values; positions in the page's
    // list match positions in `values`.
    ChartSettingsVm vm(*model.chartSettings(), values);
    EXPECT_EQ(vm.timespan(), 60);
    EXPECT_TRUE(vm.axis(Axis::left).autoScale);
    EXPECT_EQ(vm.limitText(Axis::left, Limit::min), QString());
    ASSERT_EQ(vm.chartValues().size(), values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        EXPECT_NE(vm.chartValues().at(i), values.at(i)) << "a new object";
        EXPECT_EQ(vm.chartValues().at(i)->key(), values.at(i)->key());
        EXPECT_TRUE(std::isnan(vm.chartValues().at(i)->value));
    }
    // Edits never reach the model's objects.
    vm.setValueEnabled(1, true);
    vm.setValueColor(0, 0xFF000000);
    vm.setAutoScale(Axis::left, false);
    vm.setLimitText(Axis::left, Limit::min, QStringLiteral("-3"));
    vm.setTimespan(200);
    EXPECT_FALSE(values.at(1)->enabled);
    // The model's Flow keeps the colour expected for series 0, although the page gave its copy
    // black.
    EXPECT_EQ(values.at(0)->color, 0xFF1E88E5u);
    EXPECT_TRUE(model.chartSettings()->axisYLeftSettings->autoScale);
    EXPECT_EQ(model.chartSettings()->timespan, 60);
}

TEST_F(ChartSettingsVmTest, AThirdUnitIsRefused)
{
    // Ticking 4 adds no unit because m³/h is already shown; ticking 1 brings m³, the second unit.
    // After that only units not yet shown are blocked, so °C is refused and m³ is not.
    ChartSettingsVm vm(*model.chartSettings(), values);
    QSignalSpy warnings(&vm, &ChartSettingsVm::failed);
    EXPECT_TRUE(vm.setValueEnabled(4, true)) << "a unit already shown";
    EXPECT_TRUE(vm.setValueEnabled(1, true)) << "a second unit";
    EXPECT_EQ(warnings.count(), 0);
    EXPECT_TRUE(vm.isChartMaxUnitsReached(QStringLiteral("°C")));
    EXPECT_FALSE(vm.isChartMaxUnitsReached(QStringLiteral("m³")));
    EXPECT_FALSE(vm.setValueEnabled(2, true));
    EXPECT_FALSE(vm.chartValues().at(2)->enabled);
    ASSERT_EQ(warnings.count(), 1);
    // The refusal reports a title and a message through the signal's first two arguments, and the
    // value stays unticked.
    EXPECT_EQ(warnings.at(0).at(0).toString(), QStringLiteral("Warning"));
    EXPECT_EQ(warnings.at(0).at(1).toString(), QStringLiteral("Only two units can be shown at the same time."));
    // Unticking is always allowed, after which the third unit fits.
    EXPECT_TRUE(vm.setValueEnabled(1, false));
    EXPECT_TRUE(vm.setValueEnabled(2, true));
}

TEST_F(ChartSettingsVmTest, AutoScaleLimitsAndTheirTexts)
{
    // Before any range was drawn: 0 and 100.
    {
        ChartSettingsVm vm(*model.chartSettings(), values);
        // Turning auto-scale off with NaN limits fills in 0 and 100 and shows them with two
        // decimals.
        vm.setAutoScale(Axis::left, false);
        EXPECT_EQ(vm.limitText(Axis::left, Limit::min), QStringLiteral("0.00"));
        EXPECT_EQ(vm.limitText(Axis::left, Limit::max), QStringLiteral("100.00"));
        EXPECT_FALSE(vm.axis(Axis::left).autoScale);
        vm.setAutoScale(Axis::left, std::nullopt); // a missing value counts as ticked
        EXPECT_TRUE(vm.axis(Axis::left).autoScale);
        // Turning auto-scale back on clears the limits to NaN, so the texts go empty again.
        EXPECT_TRUE(std::isnan(vm.axis(Axis::left).min));
        EXPECT_EQ(vm.limitText(Axis::left, Limit::min), QString());
    }
    // After the chart drew 12.5 to 14.5 automatically.
    model.chartSettings()->axisYLeftSettings->min = 7.5;
    model.chartSettings()->axisYLeftSettings->max = 19.5;
    {
        ChartSettingsVm vm(*model.chartSettings(), values);
        // While auto-scale is on the limit is shown in its short form, "7.5"; switching to manual
        // rewrites it with two decimals, "7.50".
        EXPECT_EQ(vm.limitText(Axis::left, Limit::min), QStringLiteral("7.5"));
        vm.setAutoScale(Axis::left, false);
        EXPECT_EQ(vm.limitText(Axis::left, Limit::min), QStringLiteral("7.50"));
        EXPECT_EQ(vm.limitText(Axis::left, Limit::max), QStringLiteral("19.50"));
        EXPECT_TRUE(vm.axis(Axis::left).horizontalGridLines) << "grid flags carried over";
    }
    // Manual limits 0 and 100 read back as "0.0" and "100.0".
    model.chartSettings()->axisYRightSettings->autoScale = false;
    model.chartSettings()->axisYRightSettings->min = 0;
    model.chartSettings()->axisYRightSettings->max = 100;
    ChartSettingsVm vm(*model.chartSettings(), values);
    // Manual limits taken from the model are shown with one decimal.
    EXPECT_EQ(vm.limitText(Axis::right, Limit::min), QStringLiteral("0.0"));
    EXPECT_EQ(vm.limitText(Axis::right, Limit::max), QStringLiteral("100.0"));
    vm.setAutoScale(Axis::right, false); // already off: limits unchanged
    EXPECT_EQ(vm.axis(Axis::right).max, 100);
    // Even with auto-scale already off, the call rewrites the texts with two decimals while the
    // number stays 100.
    EXPECT_EQ(vm.limitText(Axis::right, Limit::max), QStringLiteral("100.00"));
}

TEST_F(ChartSettingsVmTest, LimitTextsAcceptSignedNumbersAndKeepTheLastReadableOne)
{
    // `number` is what parseLimit should return; `partial` says whether the text is accepted as
    // input that is still being typed.
    struct Case {
        const char *text;
        std::optional<double> number;
        bool partial;
    };
    // A lone "-", "." or empty text is accepted while typing but has no value yet. A comma counts
    // as the decimal point, so "3,5" reads as 3.5. An exponent, a misplaced or doubled minus, a
    // second point and letters are all refused.
    const QList<Case> cases{
        {"-40", -40.0, true}, {"-12.5", -12.5, true}, {"3,5", 3.5, true}, {"7.", 7.0, true},
        {".5", 0.5, true},   {"-", std::nullopt, true}, {".", std::nullopt, true}, {"", std::nullopt, true},
        {"1e3", std::nullopt, false}, {"--1", std::nullopt, false}, {"1-", std::nullopt, false},
        {"1.2.3", std::nullopt, false}, {"abc", std::nullopt, false},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(ChartSettingsVm::parseLimit(text), c.number) << c.text;
        EXPECT_EQ(ChartSettingsVm::isLimitInput(text), c.partial) << c.text;
    }
    ChartSettingsVm vm(*model.chartSettings(), values);
    vm.setAutoScale(Axis::left, false);
    vm.setLimitText(Axis::left, Limit::min, QStringLiteral("-40"));
    EXPECT_EQ(vm.axis(Axis::left).min, -40);
    // The unreadable text is kept as typed, but the axis limit stays at the last number read.
    vm.setLimitText(Axis::left, Limit::min, QStringLiteral("-"));
    EXPECT_EQ(vm.limitText(Axis::left, Limit::min), QStringLiteral("-"));
    EXPECT_EQ(vm.axis(Axis::left).min, -40) << "an unreadable text keeps the last number";
}

TEST_F(ChartSettingsVmTest, ApplyRefusesALowerLimitAboveTheUpperOne)
{
    ChartSettingsVm vm(*model.chartSettings(), values);
    QSignalSpy warnings(&vm, &ChartSettingsVm::failed);
    QSignalSpy applied(&vm, &ChartSettingsVm::applied);
    vm.setAutoScale(Axis::right, false);
    vm.setLimitText(Axis::right, Limit::min, QStringLiteral("10"));
    vm.setLimitText(Axis::right, Limit::max, QStringLiteral("-10"));
    // With 10 above -10, apply returns nothing, sends one warning and no applied signal, and
    // leaves the typed texts in place.
    EXPECT_FALSE(vm.apply());
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings.at(0).at(1).toString(), QStringLiteral("Invalid Axis Y range!"));
    EXPECT_EQ(applied.count(), 0);
    EXPECT_EQ(vm.limitText(Axis::right, Limit::min), QStringLiteral("10")) << "edits stay";

    // The check refuses only a lower limit above the upper one, so 10 and 10 are accepted.
    vm.setLimitText(Axis::right, Limit::max, QStringLiteral("10")); // equal limits pass
    vm.setTimespan(95);
    vm.setValueColor(2, 0xFF000000);
    // The result carries the timespan, the colour edit and the right axis's manual limits; the
    // left axis still has NaN limits and passes.
    const std::optional<ChartSettingsResult> result = vm.apply();
    ASSERT_TRUE(result);
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(result->timespan, 95);
    EXPECT_EQ(result->axisYRightSettings->min, 10);
    EXPECT_FALSE(result->axisYRightSettings->autoScale);
    EXPECT_TRUE(result->axisYLeftSettings->autoScale) << "NaN limits pass the check";
    EXPECT_EQ(result->chartValues.at(2)->color, 0xFF000000u);
    // The result's axis objects are new ones, not the model's, so the model changes only when the
    // result is applied.
    EXPECT_NE(result->axisYLeftSettings, model.chartSettings()->axisYLeftSettings);
}

TEST_F(ChartSettingsVmTest, TheTimespanStaysWithinItsRange)
{
    ChartSettingsVm vm(*model.chartSettings(), values);
    // The timespan is held between 30 and 300: 5 becomes 30, 1000 becomes 300, and values inside
    // the range are kept.
    for (const auto &[given, kept] : QList<std::pair<int, int>>{{30, 30}, {300, 300}, {5, 30}, {1000, 300}, {185, 185}}) {
        vm.setTimespan(given);
        EXPECT_EQ(vm.timespan(), kept) << given;
    }
}
