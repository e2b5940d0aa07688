/*
 * Holds the edit state of the chart settings page. The constructor copies the settings, both Y
 * axes and every chart value, so edits touch only these copies. Each setter checks or adjusts its
 * input, updates the copy and emits changed(). The limit texts are kept apart from the numeric
 * limits, so a half-typed entry such as "-" stays on screen while the last readable number stays
 * in the settings. apply() checks both ranges and hands out the copies as one ChartSettingsResult.
 */
#include "pages/chart_settings/chart_settings_vm.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>

namespace {
constexpr double notSet = std::numeric_limits<double>::quiet_NaN();
}

ChartSettingsVm::ChartSettingsVm(const ChartSettings &settings, const ChartValueList &values, QObject *parent)
    : PageViewModel(parent), m_timespan(settings.timespan),
      m_left(std::make_shared<AxisYSettings>(*settings.axisYLeftSettings)),
      m_right(std::make_shared<AxisYSettings>(*settings.axisYRightSettings)),
      m_leftMin(shortestText(m_left->min)), m_leftMax(shortestText(m_left->max)),
      m_rightMin(shortestText(m_right->min)), m_rightMax(shortestText(m_right->max))
{
    for (const ChartValuePtr &value : values) {
        auto copy = std::make_shared<ChartValue>(*value);
        // The copies carry no live reading; NaN marks the value as not measured.
        copy->value = notSet;
        m_values.append(copy);
    }
}

void ChartSettingsVm::setTimespan(int seconds)
{
    // Out-of-range input is clamped: 400 becomes 300, and 10 becomes 30.
    const int value = std::clamp(seconds, minTimespan, maxTimespan);
    if (value == m_timespan)
        return;
    m_timespan = value;
    emit changed();
}

bool ChartSettingsVm::isChartMaxUnitsReached(const QString &unit) const
{
    QSet<QString> units;
    for (const ChartValuePtr &value : m_values)
        if (value->enabled)
            units.insert(value->unit);
    // With °C and % ticked, "hPa" is refused while "%" is still allowed. With one unit or none
    // ticked, any unit is allowed.
    return units.size() >= 2 && !units.contains(unit);
}

bool ChartSettingsVm::setValueEnabled(int position, bool enabled)
{
    if (position < 0 || position >= m_values.size())
        return false;
    const ChartValuePtr &value = m_values.at(position);
    if (enabled && isChartMaxUnitsReached(value->unit)) {
        fail(QStringLiteral("Warning"), QStringLiteral("Only two units can be shown at the same time."));
        // changed() is emitted even on refusal, so the page resets its checkbox.
        emit changed();
        return false;
    }
    value->enabled = enabled;
    emit changed();
    return true;
}

void ChartSettingsVm::setValueColor(int position, QRgb color)
{
    if (position < 0 || position >= m_values.size())
        return;
    m_values.at(position)->color = color;
    emit changed();
}

AxisYSettingsPtr &ChartSettingsVm::axisRef(Axis axis)
{
    return axis == Axis::left ? m_left : m_right;
}

const AxisYSettings &ChartSettingsVm::axis(Axis axis) const
{
    return axis == Axis::left ? *m_left : *m_right;
}

QString &ChartSettingsVm::limitRef(Axis axis, Limit limit)
{
    if (axis == Axis::left)
        return limit == Limit::min ? m_leftMin : m_leftMax;
    return limit == Limit::min ? m_rightMin : m_rightMax;
}

QString ChartSettingsVm::limitText(Axis axis, Limit limit) const
{
    return const_cast<ChartSettingsVm *>(this)->limitRef(axis, limit);
}

void ChartSettingsVm::setAutoScale(Axis which, std::optional<bool> on)
{
    AxisYSettingsPtr &current = axisRef(which);
    // A fresh settings object replaces the old one rather than being edited in place. Only the two
    // grid-line flags are carried over.
    auto next = std::make_shared<AxisYSettings>();
    next->horizontalGridLines = current->horizontalGridLines;
    next->verticalGridLines = current->verticalGridLines;
    if (on.value_or(true)) {
        next->autoScale = true;
        next->min = notSet;
        next->max = notSet;
        limitRef(which, Limit::min).clear();
        limitRef(which, Limit::max).clear();
    } else {
        next->autoScale = false;
        if (current->autoScale) {
            // NaN limits, as auto-scaling leaves them, turn into 0 to 100; for example, the field
            // then shows "0.00" and "100.00".
            next->min = std::isnan(current->min) ? 0.0 : current->min;
            next->max = std::isnan(current->max) ? 100.0 : current->max;
        } else {
            next->min = current->min;
            next->max = current->max;
        }
        limitRef(which, Limit::min) = formatAxisValue(next->min);
        limitRef(which, Limit::max) = formatAxisValue(next->max);
    }
    current = next;
    emit changed();
}

void ChartSettingsVm::setLimitText(Axis which, Limit limit, const QString &text)
{
    limitRef(which, limit) = text;
    // Text that does not parse, such as "" or "-", leaves the numeric limit at its last readable
    // value.
    if (const std::optional<double> number = parseLimit(text)) {
        AxisYSettings &settings = *axisRef(which);
        (limit == Limit::min ? settings.min : settings.max) = *number;
    }
    emit changed();
}

void ChartSettingsVm::setHorizontalGridLines(Axis which, std::optional<bool> on)
{
    axisRef(which)->horizontalGridLines = on.value_or(false);
    emit changed();
}

void ChartSettingsVm::setVerticalGridLines(Axis which, std::optional<bool> on)
{
    axisRef(which)->verticalGridLines = on.value_or(false);
    emit changed();
}

std::optional<ChartSettingsResult> ChartSettingsVm::apply()
{
    // A comparison with NaN is false, so unset limits pass; equal limits pass too.
    if (m_left->min > m_left->max || m_right->min > m_right->max) {
        fail(QStringLiteral("Warning"), QStringLiteral("Invalid Axis Y range!"));
        return std::nullopt;
    }
    ChartSettingsResult result;
    result.chartValues = m_values;
    result.timespan = m_timespan;
    result.axisYLeftSettings = m_left;
    result.axisYRightSettings = m_right;
    emit applied(result);
    return result;
}

QString ChartSettingsVm::shortestText(double value)
{
    if (std::isnan(value))
        return QString();
    // FloatingPointShortest writes the fewest digits that read back as the same double. For
    // example, 5 gives "5", which becomes "5.0", while 2.5 stays "2.5".
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && std::isfinite(value))
        text += QStringLiteral(".0");
    return text;
}

QString ChartSettingsVm::formatAxisValue(double value)
{
    return std::isnan(value) ? QString() : QString::number(value, 'f', 2);
}

bool ChartSettingsVm::isLimitInput(const QString &text)
{
    // Accepts prefixes of a number, such as "", "-", "-." or "3,".
    static const QRegularExpression partial(QStringLiteral("^-?[0-9]*([.,][0-9]*)?$"));
    return partial.match(text).hasMatch();
}

std::optional<double> ChartSettingsVm::parseLimit(const QString &text)
{
    // Needs at least one digit: "3.", ",5" and "-12,25" pass, while "-" and "." do not. A comma is
    // read as a point, so "-,5" gives -0.5.
    static const QRegularExpression complete(QStringLiteral("^-?([0-9]+([.,][0-9]*)?|[.,][0-9]+)$"));
    if (!complete.match(text).hasMatch())
        return std::nullopt;
    QString plain = text;
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
