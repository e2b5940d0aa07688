#pragma once

#include "shared/page_view_model.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The two views of the analysis page: consumption, and consumption with its leakage.
enum class AnalysisType { consumption, leakage };
// The three bar charts: the last 7 days, the last 4 weeks, the last 12 months.
enum class BarChartType { days, weeks, months };

// Statistics over a list of figures, each in list order: the sum starts at 0 and adds
// every entry in turn (so its rounding is the same on every run); min, max and the
// average of an empty list are NaN, its sum is 0.
double getSum(const QList<double> &values);
double getMin(const QList<double> &values);
double getMax(const QList<double> &values);
double getAvg(const QList<double> &values);

// The analysis page's state: fixed sample figures of compressed-air consumption and
// leakage (held here, never read from a sensor), the view shown, and everything the
// page draws from them: statistics texts, chart ranges, bars, tooltips, period labels
// and the window-width rules. Only the period labels change, with the local date.
// No widgets: a test drives it without a window.
class AnalysisPageVm : public PageViewModel {
    Q_OBJECT
public:
    explicit AnalysisPageVm(QObject *parent = nullptr);

    static QColor consumptionColor();
    static QColor leakageColor();

    // --- the sample figures, each list oldest first (m³; the rates in l/h)
    static const QList<double> &consumptionDays();
    static const QList<double> &consumptionWeeks();
    static const QList<double> &consumptionMonths();
    static const QList<double> &leakageDays();
    static const QList<double> &leakageWeeks();
    static const QList<double> &leakageMonths();
    static const QList<double> &leakageRateMonths();
    // The consumption list of a chart, and the leakage list of the same period.
    static const QList<double> &periodData(BarChartType type);
    static const QList<double> &leakData(BarChartType type);

    // --- the view
    AnalysisType view() const { return m_view; }
    // The bottom bar's choice: 0 consumption, 1 leakage; any other index changes nothing.
    void onPageChanged(int index);

    // The logical width of the application window; the width rules below follow it.
    void setWindowWidth(int width);
    int windowWidth() const { return m_windowWidth; }

    // The current local time, for the period labels; tests set a fixed one.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

    // The section titles shown in the view, top to bottom.
    static QStringList sectionTitles(AnalysisType view);
    // The title of a bar chart's section.
    static QString sectionTitle(BarChartType type);

    // --- today
    static QString todayHoursText() { return QStringLiteral("18h"); }
    static QString todayConsumptionText() { return QStringLiteral("15.37 m³"); }
    static QString todayLeakageText() { return QStringLiteral("0.55 m³"); }

    struct PieSection {
        double value;
        QColor color;
        QString title; // empty: none
    };
    // The today pie: 18 hours in the consumption colour, 6 transparent, and in the
    // leakage view 0.55 in red.
    QList<PieSection> todayPie() const;

    // --- the year's leakage share, computed once when the page is made
    double leakagePercYearPie() const { return m_leakagePercYear; }
    double consumptionPercYearPie() const { return m_consumptionPercYear; }
    QList<PieSection> yearPie() const;
    // "93.68 %", "6.32 %".
    QString consumptionPercYearText() const;
    QString leakagePercYearText() const;

    // --- bar charts
    // Top of a bar chart's vertical range: the list's maximum plus 5 (days), 30 (weeks)
    // or 100 (months).
    static double barChartMaxY(const QList<double> &values, BarChartType type);
    // Bar width in px for a window width.
    static int barWidth(BarChartType type, int windowWidth);
    // Whether every bar shows its tooltip at all times (wider than 500, months 900).
    static bool tooltipsAlwaysShown(BarChartType type, int windowWidth);
    // Tooltip font size: 8 below 400, 10 below 550, else 12.
    static int tooltipFontSize(int windowWidth);
    // Angle of the bottom titles in radians (0: upright): days and weeks -0.5 below 450,
    // months (bar and rate chart) -0.7 below 650.
    static double titleAngle(BarChartType type, int windowWidth);

    struct Bar {
        double value;          // m³, the bar's height
        double sharePercent;   // the entry's share of the list's sum, in percent
        std::optional<double> leakage; // m³, in the leakage view
    };
    QList<Bar> bars(BarChartType type) const;

    struct TextLine {
        QString text;
        bool leakage = false; // red instead of the normal colour
        bool bold = true;
    };
    // Tooltip of bar `index`: its value in m³, in the leakage view its leakage in m³
    // (red); with `withShare` a last line with the bar's share of the list's sum,
    // labelled as a percentage so it cannot be read as m³.
    QList<TextLine> barTooltip(BarChartType type, int index, bool withShare) const;

    // Statistics box: columns of lines "<label> <value> m³".
    struct StatisticLine {
        QString label;
        QString value;
        bool leakage = false;
        QString text() const { return label + QLatin1Char(' ') + value; }
    };
    QList<QList<StatisticLine>> statistics(BarChartType type) const;

    // --- period labels from a local date ("today"): calendar days, weeks and months back
    static QStringList last7DaysTitles(QDate today);
    static QStringList last4WeeksTitles(QDate today);
    static QStringList last12MonthsTitles(QDate today);
    static QStringList periodTitles(BarChartType type, QDate today);
    // The labels for the current local date.
    QStringList periodTitles(BarChartType type) const { return periodTitles(type, now().date()); }

    // --- leakage-rate step chart
    // (i, rate i) for the 12 months.
    static QList<QPointF> ratePoints();
    // Vertical range: the rates' minimum - 15 to maximum + 15; horizontal -0.5 to 11.5.
    static std::pair<double, double> rateRange();
    // "<month label>\n<rate> l/h".
    QString rateTooltip(int index) const;
    // Grid lines in both directions and month titles when wider than 420.
    static bool rateChartDetailed(int windowWidth) { return windowWidth > 420; }

    // "<value with 2 decimals> m³".
    static QString cubicMetres(double value);

signals:
    void viewChanged(AnalysisType view);
    void windowWidthChanged(int width);

private:
    AnalysisType m_view = AnalysisType::consumption;
    int m_windowWidth = 1000;
    Clock m_clock;
    double m_leakagePercYear;
    double m_consumptionPercYear;
};
