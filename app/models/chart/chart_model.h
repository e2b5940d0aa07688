#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <limits>
#include <memory>

// The value list of QrSensor a chart value comes from, in this order.
enum class ChartValueCategory { actuals, valuesTab, raw };

// "actuals", "valuesTab", "raw".
QString chartValueCategoryName(ChartValueCategory category);
// "ChartValueCategory.actuals" and so on.
QString chartValueCategoryText(ChartValueCategory category);

// One Y axis of the live chart. A shared, mutable object: while autoScale is on the
// chart writes the range it last drew into min and max of the model's own objects.
struct AxisYSettings {
    bool autoScale = true;
    double min = std::numeric_limits<double>::quiet_NaN(); // NaN: not set
    double max = std::numeric_limits<double>::quiet_NaN();
    bool horizontalGridLines = true;
    bool verticalGridLines = true;
};
using AxisYSettingsPtr = std::shared_ptr<AxisYSettings>;

struct ChartSettings {
    int timespan = 60; // width of the time window, seconds
    AxisYSettingsPtr axisYLeftSettings;
    AxisYSettingsPtr axisYRightSettings;
};
using ChartSettingsPtr = std::shared_ptr<ChartSettings>;

// One chartable live value. Its key ("actuals:0", "valuesTab:3", "raw:12")
// names the value across rebuilds of the chart-value list.
struct ChartValue {
    QString name;
    QString unit; // unit the value is currently charted in
    ChartValueCategory category = ChartValueCategory::actuals;
    int index = 0; // position in the category's list of QrSensor, invisible values counted
    double value = std::numeric_limits<double>::quiet_NaN(); // last value read; NaN: none
    QRgb color = 0xFF1E88E5;
    bool enabled = false;

    QString key() const { return chartValueKey(category, index); }
    static QString chartValueKey(ChartValueCategory category, int index);
};
using ChartValuePtr = std::shared_ptr<ChartValue>;
using ChartValueList = QList<ChartValuePtr>;

// What the chart settings page hands back on "Apply Settings": new objects only.
struct ChartSettingsResult {
    ChartValueList chartValues;
    int timespan = 60;
    AxisYSettingsPtr axisYLeftSettings;
    AxisYSettingsPtr axisYRightSettings;
};

// What the live chart shows: the chart values with their colours and enabled flags,
// the time window and the two Y axes. One instance lives in the AppScope for the
// whole run; every run starts from the defaults (nothing is stored between runs).
// The chart reads chartSettings() and chartValues() afresh at every tick and redraw.
class ChartModel : public QObject {
    Q_OBJECT
public:
    explicit ChartModel(QObject *parent = nullptr);
    ~ChartModel() override;

    // Replaces the settings by new defaults: time span 60 s, both axes scaled
    // automatically without limits, grid lines on the left axis only. No notification.
    void initDefaultSettings();

    const ChartSettingsPtr &chartSettings() const { return m_chartSettings; }
    // Stores the object itself (no copy) and notifies.
    void setChartSettings(ChartSettingsPtr settings);

    const ChartValueList &chartValues() const { return m_chartValues; }
    // Replaces the list and notifies, also when the same list is assigned again.
    void setChartValues(ChartValueList values);

    // Stores what the settings page returned: the list first, then new settings made
    // of the time span and the two axes (listeners hear of both).
    void applySettingsResult(const ChartSettingsResult &result);

signals:
    void chartSettingsChanged();
    void chartValuesChanged();

private:
    ChartSettingsPtr m_chartSettings;
    ChartValueList m_chartValues;
};

// The line colour of the n-th visible chart value: a fixed table of 13 colours,
// then colours spread round the hue circle by the golden angle.
QRgb chartSeriesColor(int n);

// The colours offered for a series by the settings page, in their order: the 13 of
// the fixed table, eight more, black and white.
const QList<QRgb> &chartColorChoices();
