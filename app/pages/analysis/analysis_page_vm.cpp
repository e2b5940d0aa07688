/*
 * Holds the analysis page's fixed sample figures and derives everything the page shows from them.
 * It also keeps the current view and window width, and emits a signal only when either one
 * changes. The statistics, bars and bar tooltips read m_view on every call, so the page rereads
 * them after viewChanged. The year's leakage share is computed once, in the constructor. The
 * period labels are rebuilt from the clock on every call.
 */
#include "pages/analysis/analysis_page_vm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

double getSum(const QList<double> &values)
{
    double sum = 0;
    for (double value : values)
        sum += value;
    return sum;
}

double getMin(const QList<double> &values)
{
    if (values.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    // Empty lists return NaN before this point is reached, so min_element always has an element to
    // point at.
    return *std::min_element(values.begin(), values.end());
}

double getMax(const QList<double> &values)
{
    if (values.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    return *std::max_element(values.begin(), values.end());
}

double getAvg(const QList<double> &values)
{
    if (values.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    // Divides the running sum by the entry count. For example, the 4 weekly figures sum to
    // 304.894, which gives an average of 76.7235.
    return getSum(values) / double(values.size());
}

AnalysisPageVm::AnalysisPageVm(QObject *parent) : PageViewModel(parent)
{
    // The share is 245.85 / 3890.315 × 100 ≈ 6.32. The consumption share is its complement, so the
    // two pie sections always add up to 100.
    m_leakagePercYear = getSum(leakageMonths()) / getSum(consumptionMonths()) * 100;
    m_consumptionPercYear = 100 - m_leakagePercYear;
}

QColor AnalysisPageVm::consumptionColor()
{
    return QColor(0, 168, 143);
}

QColor AnalysisPageVm::leakageColor()
{
    return QColor(Qt::red);
}

const QList<double> &AnalysisPageVm::consumptionDays()
{
    // The function-local static lists are built on first use. The references returned stay valid
    // for the whole program run.
    static const QList<double> list{14.111, 15.211, 14.998, 10.043, 5.344, 11.504, 17.611};
    return list;
}

const QList<double> &AnalysisPageVm::consumptionWeeks()
{
    static const QList<double> list{74.897, 69.232, 82.523, 78.242};
    return list;
}

const QList<double> &AnalysisPageVm::consumptionMonths()
{
    static const QList<double> list{305.234, 288.52,  340.521, 326.422, 388.221, 302.31,
                                    289.322, 311.657, 332.521, 402.372, 256.235, 346.98};
    return list;
}

const QList<double> &AnalysisPageVm::leakageDays()
{
    static const QList<double> list{0.65, 0.65, 0.65, 0.69, 0.69, 0.69, 0.69};
    return list;
}

const QList<double> &AnalysisPageVm::leakageWeeks()
{
    static const QList<double> list{4.71, 4.71, 4.71, 4.71};
    return list;
}

const QList<double> &AnalysisPageVm::leakageMonths()
{
    static const QList<double> list{18.0, 18.0, 18.15, 18.8, 45.0, 18.0, 18.0, 18.3, 18.3, 18.3, 18.5, 18.5};
    return list;
}

const QList<double> &AnalysisPageVm::leakageRateMonths()
{
    static const QList<double> list{22.0, 24.0, 25.0, 25.0, 63.0, 20.0, 21.0, 21.0, 21.5, 21.5, 21.7, 21.8};
    return list;
}

// The months case breaks out of the switch on purpose. A value outside the enum therefore also
// falls through to the months list, and the function always returns something.
const QList<double> &AnalysisPageVm::periodData(BarChartType type)
{
    switch (type) {
    case BarChartType::days: return consumptionDays();
    case BarChartType::weeks: return consumptionWeeks();
    case BarChartType::months: break;
    }
    return consumptionMonths();
}

const QList<double> &AnalysisPageVm::leakData(BarChartType type)
{
    switch (type) {
    case BarChartType::days: return leakageDays();
    case BarChartType::weeks: return leakageWeeks();
    case BarChartType::months: break;
    }
    return leakageMonths();
}

void AnalysisPageVm::onPageChanged(int index)
{
    // Indices other than 0 and 1, such as -1 from an empty tab bar, leave the view unchanged.
    if (index != 0 && index != 1)
        return;
    const AnalysisType view = index == 0 ? AnalysisType::consumption : AnalysisType::leakage;
    if (view == m_view)
        return;
    m_view = view;
    emit viewChanged(view);
}

void AnalysisPageVm::setWindowWidth(int width)
{
    // Repeated widths emit nothing. The width starts at 1000, which is the widest column of every
    // width rule.
    if (width == m_windowWidth)
        return;
    m_windowWidth = width;
    emit windowWidthChanged(width);
}

QString AnalysisPageVm::sectionTitle(BarChartType type)
{
    switch (type) {
    case BarChartType::days: return QStringLiteral("Last 7 Days");
    case BarChartType::weeks: return QStringLiteral("Last 4 Weeks");
    case BarChartType::months: break;
    }
    return QStringLiteral("Last Year");
}

QStringList AnalysisPageVm::sectionTitles(AnalysisType view)
{
    QStringList titles{QStringLiteral("Today"), sectionTitle(BarChartType::days), sectionTitle(BarChartType::weeks),
                       sectionTitle(BarChartType::months)};
    if (view == AnalysisType::leakage)
        titles << QStringLiteral("Leakagerate");
    return titles;
}

QList<AnalysisPageVm::PieSection> AnalysisPageVm::todayPie() const
{
    // The 18 coloured and 6 transparent sections make up a 24-hour day. In the leakage view, a
    // third 0.55 section is drawn on top of them.
    QList<PieSection> sections{{18, consumptionColor(), todayHoursText()}, {6, QColor(Qt::transparent), {}}};
    if (m_view == AnalysisType::leakage)
        sections.append({0.55, leakageColor(), {}});
    return sections;
}

QList<AnalysisPageVm::PieSection> AnalysisPageVm::yearPie() const
{
    return {{m_consumptionPercYear, consumptionColor(), {}}, {m_leakagePercYear, leakageColor(), {}}};
}

QString AnalysisPageVm::consumptionPercYearText() const
{
    return QString::number(m_consumptionPercYear, 'f', 2) + QStringLiteral(" %");
}

QString AnalysisPageVm::leakagePercYearText() const
{
    return QString::number(m_leakagePercYear, 'f', 2) + QStringLiteral(" %");
}

double AnalysisPageVm::barChartMaxY(const QList<double> &values, BarChartType type)
{
    switch (type) {
    // For the days list, 17.611 + 5 gives a top of 22.611. An empty list gives NaN.
    case BarChartType::days: return getMax(values) + 5;
    case BarChartType::weeks: return getMax(values) + 30;
    case BarChartType::months: break;
    }
    return getMax(values) + 100;
}

int AnalysisPageVm::barWidth(BarChartType type, int w)
{
    // Columns: below 350, 400, 450, 500, 550, 650, 800, 950, and from 950 on.
    static constexpr std::array<int, 8> upper{350, 400, 450, 500, 550, 650, 800, 950};
    static constexpr std::array<int, 9> days{20, 20, 30, 30, 30, 50, 50, 70, 70};
    static constexpr std::array<int, 9> weeks{30, 30, 60, 60, 60, 80, 80, 100, 100};
    static constexpr std::array<int, 9> months{10, 15, 15, 20, 25, 25, 30, 40, 50};
    // upper_bound counts the thresholds that are less than or equal to w. For example, w 349 →
    // column 0, w 400 → column 2 (days 30), and w 950 or more → column 8 (days 70, months 50).
    const auto column = std::size_t(std::upper_bound(upper.begin(), upper.end(), w) - upper.begin());
    switch (type) {
    case BarChartType::days: return days[column];
    case BarChartType::weeks: return weeks[column];
    case BarChartType::months: break;
    }
    return months[column];
}

bool AnalysisPageVm::tooltipsAlwaysShown(BarChartType type, int w)
{
    // Both comparisons are strict, so width 500 (or 900 for months) still hides the tooltips.
    return type == BarChartType::months ? w > 900 : w > 500;
}

int AnalysisPageVm::tooltipFontSize(int w)
{
    return w < 400 ? 8 : w < 550 ? 10 : 12;
}

double AnalysisPageVm::titleAngle(BarChartType type, int w)
{
    // Negative angles tilt the titles. Months tilt further and switch upright at a larger width.
    if (type == BarChartType::months)
        return w < 650 ? -0.7 : 0.0;
    return w < 450 ? -0.5 : 0.0;
}

QList<AnalysisPageVm::Bar> AnalysisPageVm::bars(BarChartType type) const
{
    const QList<double> &values = periodData(type);
    const QList<double> &leaks = leakData(type);
    const double sum = getSum(values);
    QList<Bar> result;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // The share is the value over the list's sum. For example, the last day is 17.611 of
        // 88.822, or 19.83 %. Leakage is attached only in the leakage view and only where the
        // leakage list has an entry at that index.
        Bar bar{values.at(i), values.at(i) / sum * 100, std::nullopt};
        if (m_view == AnalysisType::leakage && i < leaks.size())
            bar.leakage = leaks.at(i);
        result.append(bar);
    }
    return result;
}

QString AnalysisPageVm::cubicMetres(double value)
{
    return QString::number(value, 'f', 2) + QStringLiteral(" m³");
}

QList<AnalysisPageVm::TextLine> AnalysisPageVm::barTooltip(BarChartType type, int index, bool withShare) const
{
    // The bars are recomputed on each call. An index outside them returns an empty tooltip.
    const QList<Bar> all = bars(type);
    if (index < 0 || index >= all.size())
        return {};
    const Bar &bar = all.at(index);
    // The value line keeps the defaults: bold, normal colour. The share line is the only one that
    // is not bold.
    QList<TextLine> lines{{cubicMetres(bar.value)}};
    if (bar.leakage)
        lines.append({cubicMetres(*bar.leakage), true});
    if (withShare)
        lines.append({QString::number(bar.sharePercent, 'f', 2) + QStringLiteral(" % of Sum"), false, false});
    return lines;
}

QList<QList<AnalysisPageVm::StatisticLine>> AnalysisPageVm::statistics(BarChartType type) const
{
    const QList<double> &values = periodData(type);
    // The consumption view shows two columns, Min/Max and Avg/Sum. The leakage view shows one
    // column of three lines, with its leakage line marked red.
    if (m_view == AnalysisType::consumption)
        return {{{QStringLiteral("Min:"), cubicMetres(getMin(values))},
                 {QStringLiteral("Max:"), cubicMetres(getMax(values))}},
                {{QStringLiteral("Avg:"), cubicMetres(getAvg(values))},
                 {QStringLiteral("Sum:"), cubicMetres(getSum(values))}}};
    // "Sum:" repeats the consumption: leakage is a part of it, not added to it.
    return {{{QStringLiteral("Consumption:"), cubicMetres(getSum(values))},
             {QStringLiteral("Leakage:"), cubicMetres(getSum(leakData(type))), true},
             {QStringLiteral("Sum:"), cubicMetres(getSum(values))}}};
}

namespace {
QString shortDate(QDate date)
{
    // Two-digit day, month and year. For example, 3 March 2024 becomes "03.03.24".
    return date.toString(QStringLiteral("dd.MM.yy"));
}
} // namespace

// The labels count calendar days back from the local date, so a day of 23 or 25 hours
// (a daylight-saving change) does not shift them.
QStringList AnalysisPageVm::last7DaysTitles(QDate today)
{
    QStringList titles;
    // The offsets run from -7 to -1, oldest first, so today itself is never labelled. If today is
    // the 10th, the labels cover the 3rd to the 9th.
    for (int i = 0; i < 7; ++i)
        titles << shortDate(today.addDays(-(7 - i)));
    return titles;
}

QStringList AnalysisPageVm::last4WeeksTitles(QDate today)
{
    QStringList titles;
    for (int i = 0; i < 4; ++i) {
        // The weeks start 28, 21, 14 and 7 days back, and each label runs from its start day to
        // six days later. The newest week therefore ends yesterday.
        const QDate start = today.addDays(-(4 - i) * 7);
        titles << shortDate(start) + QLatin1Char('\n') + shortDate(start.addDays(6));
    }
    return titles;
}

QStringList AnalysisPageVm::last12MonthsTitles(QDate today)
{
    // Starting from the 1st avoids the day clamping that addMonths applies to dates such as the
    // 31st. The offsets -12 to -1 cover the twelve months before the current one.
    const QDate first(today.year(), today.month(), 1);
    QStringList titles;
    // "MMM" gives the English abbreviation whatever the UI language (QDate::toString
    // formats in the C locale): the page's texts are English in both languages.
    for (int i = 0; i < 12; ++i)
        titles << first.addMonths(-12 + i).toString(QStringLiteral("MMM yy"));
    return titles;
}

QStringList AnalysisPageVm::periodTitles(BarChartType type, QDate today)
{
    switch (type) {
    case BarChartType::days: return last7DaysTitles(today);
    case BarChartType::weeks: return last4WeeksTitles(today);
    case BarChartType::months: break;
    }
    return last12MonthsTitles(today);
}

QList<QPointF> AnalysisPageVm::ratePoints()
{
    QList<QPointF> points;
    const QList<double> &rates = leakageRateMonths();
    for (qsizetype i = 0; i < rates.size(); ++i)
        points.append(QPointF(double(i), rates.at(i)));
    return points;
}

std::pair<double, double> AnalysisPageVm::rateRange()
{
    // With rates from 20 to 63, the range runs from 5 to 78.
    return {getMin(leakageRateMonths()) - 15, getMax(leakageRateMonths()) + 15};
}

QString AnalysisPageVm::rateTooltip(int index) const
{
    const QList<double> &rates = leakageRateMonths();
    if (index < 0 || index >= rates.size())
        return {};
    // The index has already been checked against the 12 rates. The 12 month labels come from the
    // current clock, so the tooltip always has a label to match.
    return periodTitles(BarChartType::months).at(index) + QLatin1Char('\n')
           + QString::number(rates.at(index), 'f', 2) + QStringLiteral(" l/h");
}
