// The current-sensor model and its value models: list identity across
// configurations, all-or-nothing rebuilds, and the change notifications of the
// setters that tiles, value tabs and the chart use.

#include "qr_sensor/qr_sensor.h"

#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds an access unit from a uid and a label; UTF-8 decoding keeps labels such as "m³/h" and
// "°Ctd" intact.
AccessUnit unit(const char *uid, const char *label)
{
    return {QString::fromUtf8(uid), QString::fromUtf8(label)};
}

// Every value gets format "N2" and unit index "IdUnitFlow", so values differ only by name and unit
// variants; an empty units list is how the rejection tests spoil a configuration.
SensorValueConfiguration value(const char *name, QList<AccessUnit> units)
{
    SensorValueConfiguration v;
    v.name = QString::fromUtf8(name);
    v.format = QStringLiteral("N2");
    v.accessUnitIndex = QStringLiteral("IdUnitFlow");
    v.accessUnitList = std::move(units);
    return v;
}

// A settings group with a single "Unit" parameter; the tests only compare group names and list
// sizes, so its contents never vary.
Config group(const char *name)
{
    Config c;
    c.name = QString::fromUtf8(name);
    c.params = QList<ConfigPara>{{QStringLiteral("Unit"), QStringLiteral("IdUnitFlow"), QString(), {}, {}}};
    return c;
}

// A first sensor with something in every list.
SensorConfiguration firstSensor()
{
    SensorConfiguration c;
    c.name = QStringLiteral("First");
    c.deviceFamily = QStringLiteral("RQ");
    // Two unit variants for the displayed flow, so a fresh model selects variant 0 ("IdFlowM3h")
    // and reports a list of two.
    c.displayValues = {value("Flow", {unit("IdFlowM3h", "m³/h"), unit("IdFlowM3min", "m³/min")})};
    c.deviceInfos = {{QStringLiteral("Serial Number"), QStringLiteral("IdSerial"), QStringLiteral("D8"), {}},
                     {QStringLiteral("Gas"), QStringLiteral("IdGasActual"), QString(), {}}};
    c.actualValues = {value("Flow", {unit("IdFlowM3h", "m³/h")}), value("Velocity", {unit("IdVelocityMs", "m/s")})};
    c.rawValues = {value("Flow Signal", {unit("IdRawFlowSignal", "mV")})};
    c.paramSettings = {group("Units")};
    c.outputSettings = {group("Relay")};
    c.interfaceSettings = {group("Modbus")};
    c.expertSettings = {group("Offsets")};
    c.settingsFactory = {group("Basic")};
    c.calibrFactory = {group("Calibration")};
    c.interfaceFactory = {group("IO-Link")};
    c.specialFactory = {group("Special")};
    return c;
}

// A second sensor of another family: other values, no raw values, fewer groups.
SensorConfiguration secondSensor()
{
    SensorConfiguration c;
    c.name = QStringLiteral("Second");
    c.deviceFamily = QStringLiteral("TH");
    // Two display values, so the rejection case that clears index 1 of the display values has an
    // entry to spoil; raw values and every settings list except the parameter settings stay empty.
    c.displayValues = {value("Dew Point", {unit("IdDewPointC", "°Ctd")}), value("Humidity", {unit("IdRh", "%RH")})};
    c.deviceInfos = {{QStringLiteral("Location"), QStringLiteral("IdLocation"), QString(), {}}};
    c.actualValues = {value("Dew Point", {unit("IdDewPointC", "°Ctd")})};
    c.paramSettings = {group("Display"), group("Alarm")};
    return c;
}

// The contents of each list at one moment; the groups are stored in the fixed order of the eight
// settings lists, so two snapshots compare list by list.
struct Snapshot {
    std::optional<DeviceFamilyEnum> family;
    SensorValueModelList display, actual, raw;
    SensorInfoModelList infos;
    QList<QList<Config>> groups;
};

// Dereferences each shared list, so later refills of the same list object do not alter the
// snapshot taken here.
Snapshot snapshot(const QrSensor &s)
{
    return {s.family,
            *s.displayValues,
            *s.actualValues,
            *s.rawValues,
            *s.deviceInfos,
            {*s.paramSettings, *s.outputSettings, *s.interfaceSettings, *s.expertSettings, *s.settingsFactory,
             *s.calibrFactory, *s.interfaceFactory, *s.specialFactory}};
}

void expectSame(const Snapshot &a, const Snapshot &b)
{
    EXPECT_EQ(a.family, b.family);
    // The very model objects, not merely equal ones.
    EXPECT_EQ(a.display, b.display);
    EXPECT_EQ(a.actual, b.actual);
    EXPECT_EQ(a.raw, b.raw);
    EXPECT_EQ(a.infos, b.infos);
    EXPECT_EQ(a.groups, b.groups);
}

} // namespace

// Even with no configuration the family is already RQ and the code signature 0, while every list
// exists but is empty.
TEST(QrSensor, StartsEmptyWithFamilyRq)
{
    QrSensor sensor;
    EXPECT_EQ(sensor.codeSignature, 0);
    EXPECT_EQ(sensor.family, DeviceFamilyEnum::RQ);
    const Snapshot s = snapshot(sensor);
    EXPECT_TRUE(s.display.isEmpty() && s.actual.isEmpty() && s.raw.isEmpty() && s.infos.isEmpty());
    for (const auto &g : s.groups)
        EXPECT_TRUE(g.isEmpty());
}

TEST(QrSensor, NewConfigurationRefillsTheSameListObjects)
{
    QrSensor sensor;
    // What a page holds on to.
    const auto display = sensor.displayValues;
    const auto infos = sensor.deviceInfos;
    const auto raw = sensor.rawValues;
    const auto params = sensor.paramSettings;
    const auto special = sensor.specialFactory;

    // Filling happens inside the list objects taken above; the pointers themselves are never
    // swapped, which is what the checks after the second configuration rely on.
    sensor.setConfiguration(firstSensor());
    ASSERT_EQ(display->size(), 1);
    ASSERT_EQ(raw->size(), 1);
    EXPECT_EQ(sensor.family, DeviceFamilyEnum::RQ);

    const SensorValueModelPtr flow = display->at(0);
    EXPECT_EQ(flow->name(), QStringLiteral("Flow"));
    EXPECT_EQ(flow->format(), QStringLiteral("N2"));
    EXPECT_EQ(flow->accessUnitIndex(), QStringLiteral("IdUnitFlow"));
    EXPECT_TRUE(flow->isVisible());
    EXPECT_EQ(flow->value(), QString());
    EXPECT_EQ(flow->selectedAccessUnitId(), 0);
    EXPECT_EQ(flow->selectedAccessUnit().uid, QStringLiteral("IdFlowM3h"));
    EXPECT_EQ(flow->accessUnitList().size(), 2);
    // The grid shows the parameter id until the first reading.
    ASSERT_EQ(infos->size(), 2);
    EXPECT_EQ(infos->at(0)->value(), QStringLiteral("IdSerial"));
    EXPECT_EQ(infos->at(1)->value(), QStringLiteral("IdGasActual"));
    EXPECT_EQ(infos->at(0)->format(), QStringLiteral("D8"));

    // The list objects stay the same, but the models inside are new ones, so a page still holding
    // the old flow model holds a detached object.
    sensor.setConfiguration(secondSensor());
    EXPECT_EQ(sensor.displayValues, display);
    EXPECT_EQ(sensor.deviceInfos, infos);
    EXPECT_EQ(sensor.rawValues, raw);
    EXPECT_EQ(sensor.paramSettings, params);
    EXPECT_EQ(sensor.specialFactory, special);
    EXPECT_EQ(sensor.family, DeviceFamilyEnum::TH);
    ASSERT_EQ(display->size(), 2);
    EXPECT_EQ(display->at(0)->name(), QStringLiteral("Dew Point"));
    EXPECT_NE(display->at(0), flow);
    // An empty list in the new configuration empties the list; nothing of the old sensor stays.
    EXPECT_TRUE(raw->isEmpty());
    EXPECT_TRUE(special->isEmpty());
    ASSERT_EQ(params->size(), 2);
    EXPECT_EQ(params->at(1).name, QStringLiteral("Alarm"));
    ASSERT_EQ(infos->size(), 1);
    EXPECT_EQ(infos->at(0)->value(), QStringLiteral("IdLocation"));
}

TEST(QrSensor, UnknownFamilyLabelGivesNoFamily)
{
    QrSensor sensor;
    SensorConfiguration c = firstSensor();
    // Family labels match case-sensitively: lower-case "rq", an unknown label and an empty one all
    // give no family, and each replaces the family set by the previous pass on the same sensor.
    for (const char *label : {"rq", "XX", ""}) {
        c.deviceFamily = QString::fromUtf8(label);
        sensor.setConfiguration(c);
        EXPECT_EQ(sensor.family, std::nullopt) << label;
    }
    // "RK" is accepted as a third family besides RQ and TH.
    c.deviceFamily = QStringLiteral("RK");
    sensor.setConfiguration(c);
    EXPECT_EQ(sensor.family, DeviceFamilyEnum::RK);
}

// A value without unit variants anywhere in the configuration must not leave the
// sensor half rebuilt: family and every list stay as the previous sensor had them.
TEST(QrSensor, RejectedConfigurationLeavesThePreviousSensorWhole)
{
    using Spoil = std::function<void(SensorConfiguration &)>;
    // Each case breaks exactly one list of the second sensor: the display values at index 1, the
    // actual values at index 0, and the raw values, which are empty there, by appending a value
    // with no units.
    const QList<std::pair<const char *, Spoil>> cases = {
        {"displayValues", [](SensorConfiguration &c) { c.displayValues[1].accessUnitList.clear(); }},
        {"actualValues", [](SensorConfiguration &c) { c.actualValues[0].accessUnitList.clear(); }},
        {"rawValues", [](SensorConfiguration &c) { c.rawValues.append(value("Empty", {})); }},
    };
    for (const auto &[where, spoil] : cases) {
        SCOPED_TRACE(where);
        // A fresh sensor per case, so a half-applied rebuild in one case cannot hide behind the
        // state left by another.
        QrSensor sensor;
        sensor.setConfiguration(firstSensor());
        const Snapshot before = snapshot(sensor);

        SensorConfiguration bad = secondSensor();
        spoil(bad);
        EXPECT_THROW(sensor.setConfiguration(bad), DefinitionError);
        // Comparing list contents by pointer proves that not even the lists rebuilt before the
        // failing one were touched.
        expectSame(snapshot(sensor), before);
    }
}

TEST(QrSensor, ListSetterRebuildsOnlyItsOwnListAndFailsWithoutChange)
{
    QrSensor sensor;
    sensor.setConfiguration(firstSensor());
    const Snapshot before = snapshot(sensor);

    SensorConfiguration next = secondSensor();
    // The setter reads only the actual values from the whole configuration; family and display
    // values keep what the first sensor set.
    sensor.setActualValues(next);
    EXPECT_EQ(sensor.actualValues->size(), 1);
    EXPECT_EQ(sensor.actualValues->at(0)->name(), QStringLiteral("Dew Point"));
    EXPECT_EQ(*sensor.displayValues, before.display);
    EXPECT_EQ(sensor.family, before.family);

    // Copied before the failing call so the list can be compared with what it held, model for
    // model.
    const SensorValueModelList actual = *sensor.actualValues;
    // One value without units among otherwise valid ones makes the whole call throw; the list
    // keeps its previous models rather than the valid part.
    next.actualValues.append(value("Broken", {}));
    EXPECT_THROW(sensor.setActualValues(next), DefinitionError);
    EXPECT_EQ(*sensor.actualValues, actual);
}

namespace {

// notifications is the number of changed signals the action must emit in total, counting every
// call it makes.
struct ValueModelCase {
    const char *what;
    std::function<void(SensorValueModel &)> act;
    int notifications;
    int selected; // selectedAccessUnitId afterwards
    QString text; // value afterwards
};

} // namespace

// Start: three unit variants "m³/h", "l/min", "m³/h" (a name two share), variant 0,
// empty text.
TEST(SensorValueModel, SettersNotifyOncePerRealChange)
{
    // Worked cases: index 3 equals the length of three variants and is ignored like -1; selecting
    // 1 and then the name "m³/h" ends on variant 0, the first of the two entries with that name,
    // with two notifications; "L/min" does not match "l/min", so name lookup is case-sensitive;
    // hiding notifies but keeps both index and text.
    const QList<ValueModelCase> cases = {
        {"same text", [](SensorValueModel &m) { m.setValue(QString()); }, 0, 0, QString()},
        {"new text", [](SensorValueModel &m) { m.setValue(QStringLiteral("1.00")); }, 1, 0, QStringLiteral("1.00")},
        {"text twice",
         [](SensorValueModel &m) {
             m.setValue(QStringLiteral("1.00"));
             m.setValue(QStringLiteral("1.00"));
         },
         1, 0, QStringLiteral("1.00")},
        {"current index", [](SensorValueModel &m) { m.setSelectedAccessUnitId(0); }, 0, 0, QString()},
        {"negative index", [](SensorValueModel &m) { m.setSelectedAccessUnitId(-1); }, 0, 0, QString()},
        {"index = length", [](SensorValueModel &m) { m.setSelectedAccessUnitId(3); }, 0, 0, QString()},
        {"valid index", [](SensorValueModel &m) { m.setSelectedAccessUnitId(1); }, 1, 1, QString()},
        {"name of two entries",
         [](SensorValueModel &m) {
             m.setSelectedAccessUnitId(1);
             m.setSelectedUnitByName(QStringLiteral("m³/h"));
         },
         2, 0, QString()},
        {"name case differs", [](SensorValueModel &m) { m.setSelectedUnitByName(QStringLiteral("L/min")); }, 0, 0,
         QString()},
        {"unknown name", [](SensorValueModel &m) { m.setSelectedUnitByName(QStringLiteral("cfm")); }, 0, 0, QString()},
        {"known name", [](SensorValueModel &m) { m.setSelectedUnitByName(QStringLiteral("l/min")); }, 1, 1, QString()},
        {"hidden", [](SensorValueModel &m) { m.setVisible(false); }, 1, 0, QString()},
    };
    for (const ValueModelCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A new model per case with three variants and no further option, so every case starts at
        // variant 0 with empty text.
        SensorValueModel model(QStringLiteral("Flow"), QStringLiteral("N2"),
                               {unit("IdFlowM3h", "m³/h"), unit("IdFlowLtrMin", "l/min"), unit("IdFlowM3hB", "m³/h")},
                               QStringLiteral("IdUnitFlow"), std::nullopt);
        int notified = 0;
        // The lambda captures the counter by reference; it lives until the end of the loop body,
        // as long as the model does.
        QObject::connect(&model, &SensorValueModel::changed, [&notified] { ++notified; });
        c.act(model);
        EXPECT_EQ(notified, c.notifications);
        EXPECT_EQ(model.selectedAccessUnitId(), c.selected);
        // The selected unit must follow the index in every case, including those where an invalid
        // request left the index unchanged.
        EXPECT_EQ(model.selectedAccessUnit(), model.accessUnitList().at(c.selected));
        EXPECT_EQ(model.value(), c.text);
    }
}

TEST(SensorValueModel, NeedsAUnitVariant)
{
    // An empty variant list fails in the constructor itself, which is the rule that makes whole
    // configurations fail above.
    EXPECT_THROW(SensorValueModel(QStringLiteral("Flow"), QString(), {}, QString(), std::nullopt), DefinitionError);
}

TEST(SensorInfoModel, NotifiesOnlyOnChange)
{
    // The starting value is the parameter id, as in the grid before a first reading, so setting
    // that id again is not a change.
    SensorInfoModel model(QStringLiteral("Serial Number"), QStringLiteral("IdSerial"), QStringLiteral("D8"),
                          QStringLiteral("IdSerial"));
    int notified = 0;
    QObject::connect(&model, &SensorInfoModel::changed, [&notified] { ++notified; });
    model.setValue(QStringLiteral("IdSerial"));
    EXPECT_EQ(notified, 0);
    // Only the first of two equal new values notifies, giving one notification in total.
    model.setValue(QStringLiteral("12345678"));
    model.setValue(QStringLiteral("12345678"));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(model.value(), QStringLiteral("12345678"));
}
