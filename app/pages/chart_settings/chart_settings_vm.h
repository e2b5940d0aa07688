#pragma once

#include "models/chart/chart_model.h"
#include "shared/page_view_model.h"

#include <QObject>
#include <QString>

#include <optional>

// The state of the chart settings page: copies of the chart's settings and chart
// values that the user edits. Nothing reaches ChartModel before apply() succeeds;
// leaving the page otherwise changes nothing.
class ChartSettingsVm : public PageViewModel {
    Q_OBJECT
public:
    enum class Axis { left, right };
    enum class Limit { min, max };

    static constexpr int minTimespan = 30;
    static constexpr int maxTimespan = 300;
    static constexpr int timespanStep = 5;

    ChartSettingsVm(const ChartSettings &settings, const ChartValueList &values, QObject *parent = nullptr);

    int timespan() const { return m_timespan; }
    // The slider's value, whole seconds within 30 to 300.
    void setTimespan(int seconds);

    const ChartValueList &chartValues() const { return m_values; }
    // Ticking is refused (false, with a failure shown) when it would show a third unit.
    bool setValueEnabled(int position, bool enabled);
    void setValueColor(int position, QRgb color);
    // True when two units are enabled and `unit` is neither of them.
    bool isChartMaxUnitsReached(const QString &unit) const;

    const AxisYSettings &axis(Axis axis) const;
    QString limitText(Axis axis, Limit limit) const;
    // Ticking (or no value) clears the limits; unticking starts from the last range,
    // or 0 to 100 when none was drawn, written with 2 decimals.
    void setAutoScale(Axis axis, std::optional<bool> on);
    // The text is kept; a readable number (a sign and a comma allowed) becomes the limit.
    void setLimitText(Axis axis, Limit limit, const QString &text);
    void setHorizontalGridLines(Axis axis, std::optional<bool> on);
    void setVerticalGridLines(Axis axis, std::optional<bool> on);

    // "Apply Settings": the result, or none with a failure shown when a lower limit
    // lies above its upper limit.
    std::optional<ChartSettingsResult> apply();

    // The shortest text that reads back as the number, whole numbers with ".0";
    // empty for NaN.
    static QString shortestText(double value);
    // Two decimals; empty for NaN.
    static QString formatAxisValue(double value);
    // A limit as typed: an optional minus, digits, at most one point or comma.
    static std::optional<double> parseLimit(const QString &text);
    // Whether `text` can still become a limit while it is being typed.
    static bool isLimitInput(const QString &text);

signals:
    void changed();
    void applied(const ChartSettingsResult &result);

private:
    AxisYSettingsPtr &axisRef(Axis axis);
    QString &limitRef(Axis axis, Limit limit);

    int m_timespan;
    AxisYSettingsPtr m_left;
    AxisYSettingsPtr m_right;
    QString m_leftMin, m_leftMax, m_rightMin, m_rightMax;
    ChartValueList m_values;
};
