/*
 * Names the chart value categories and builds their keys, sets up the model's default and applied
 * settings, and picks series colours. Each setter replaces the held shared object and emits its
 * signal, and applySettingsResult goes through both setters. chartSeriesColor reads the fixed
 * table and computes colours past its end with hslColor; chartColorChoices copies that same table
 * once and extends it.
 */
#include "models/chart/chart_model.h"

#include <cmath>

QString chartValueCategoryName(ChartValueCategory category)
{
    switch (category) {
    case ChartValueCategory::actuals: return QStringLiteral("actuals");
    case ChartValueCategory::valuesTab: return QStringLiteral("valuesTab");
    case ChartValueCategory::raw: return QStringLiteral("raw");
    }
    // Reached only for a value outside the three enumerators; the name is then empty, and
    // chartValueKey gives ":" followed by the index.
    return QString();
}

QString chartValueCategoryText(ChartValueCategory category)
{
    return QStringLiteral("ChartValueCategory.") + chartValueCategoryName(category);
}

QString ChartValue::chartValueKey(ChartValueCategory category, int index)
{
    return chartValueCategoryName(category) + QLatin1Char(':') + QString::number(index);
}

ChartModel::ChartModel(QObject *parent) : QObject(parent)
{
    initDefaultSettings();
}

ChartModel::~ChartModel() = default;

void ChartModel::initDefaultSettings()
{
    auto settings = std::make_shared<ChartSettings>();
    settings->timespan = 60;
    settings->axisYLeftSettings = std::make_shared<AxisYSettings>();
    auto right = std::make_shared<AxisYSettings>();
    right->horizontalGridLines = false;
    right->verticalGridLines = false;
    settings->axisYRightSettings = right;
    m_chartSettings = settings;
}

void ChartModel::setChartSettings(ChartSettingsPtr settings)
{
    m_chartSettings = std::move(settings);
    emit chartSettingsChanged();
}

void ChartModel::setChartValues(ChartValueList values)
{
    m_chartValues = std::move(values);
    emit chartValuesChanged();
}

void ChartModel::applySettingsResult(const ChartSettingsResult &result)
{
    // The values go first, so slots on chartValuesChanged still read the previous settings. The
    // result's axis objects are shared, not copied, so the chart's later autoscale writes land in
    // them.
    setChartValues(result.chartValues);
    auto settings = std::make_shared<ChartSettings>();
    settings->timespan = result.timespan;
    settings->axisYLeftSettings = result.axisYLeftSettings;
    settings->axisYRightSettings = result.axisYRightSettings;
    setChartSettings(settings);
}

namespace {

constexpr QRgb fixedSeriesColors[] = {
    0xFF1E88E5, 0xFFE53935, 0xFF43A047, 0xFFFB8C00, 0xFFFDD835, 0xFF8E24AA, 0xFF00897B,
    0xFF3949AB, 0xFFF4511E, 0xFF6D4C41, 0xFF00ACC1, 0xFFC0CA33, 0xFFD81B60,
};
constexpr int fixedSeriesColorCount = int(std::size(fixedSeriesColors));

// Standard HSL to RGB, channels rounded half away from zero.
QRgb hslColor(double hue, double saturation, double lightness)
{
    const double chroma = (1.0 - std::fabs(2.0 * lightness - 1.0)) * saturation;
    const double second = chroma * (1.0 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1.0));
    const double offset = lightness - chroma / 2.0;
    double r = 0, g = 0, b = 0;
    // From chartSeriesColor the hue lies in [0, 360), so this last branch covers 300 up to 360.
    // Example for chartSeriesColor(13): hue 0, saturation 0.72 and lightness 0.52 give chroma
    // 0.6912, second 0 and offset 0.1744, so the channels are 221, 44, 44.
    if (hue < 60) {
        r = chroma; g = second;
    } else if (hue < 120) {
        r = second; g = chroma;
    } else if (hue < 180) {
        g = chroma; b = second;
    } else if (hue < 240) {
        g = second; b = chroma;
    } else if (hue < 300) {
        r = second; b = chroma;
    } else {
        r = chroma; b = second;
    }
    auto channel = [offset](double c) { return int(std::round((c + offset) * 255.0)); };
    return qRgba(channel(r), channel(g), channel(b), 255);
}

} // namespace

QRgb chartSeriesColor(int n)
{
    if (n >= 0 && n < fixedSeriesColorCount)
        return fixedSeriesColors[n];
    // Every n outside the table gets k from 0 up, so n = 13 and every negative n share k = 0 and
    // one colour. Even k use lightness 0.52 and odd k 0.42, so neighbouring colours also differ in
    // brightness.
    const int k = std::max(0, n - fixedSeriesColorCount);
    const double hue = std::fmod(k * 137.508, 360.0);
    return hslColor(hue, 0.72, k % 2 == 0 ? 0.52 : 0.42);
}

const QList<QRgb> &chartColorChoices()
{
    // Built on the first call and kept for the run. The fixed table comes first, so the default
    // colour of value n (n < 13) sits at index n of the choices.
    static const QList<QRgb> choices = [] {
        QList<QRgb> list(std::begin(fixedSeriesColors), std::end(fixedSeriesColors));
        list << 0xFF5E35B1 << 0xFF7CB342 << 0xFFFF7043 << 0xFF546E7A << 0xFFEC407A << 0xFF26A69A << 0xFF8D6E63
             << 0xFFB0BEC5 << 0xFF000000 << 0xFFFFFFFF;
        return list;
    }();
    return choices;
}
