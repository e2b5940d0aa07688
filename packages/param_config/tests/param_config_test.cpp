// The parameter-group loader, the group view model and the parameter value functions,
// with the shipped definitions and a simulator that keeps what is written to it.

#include "param_test_support.h"

#include "param_config/dynamic_param_view_model.h"
#include "param_config/param_group_loader.h"
#include "param_config/para_vm_helpers.h"

#include "units/unit_id.h"

#include <QWidget>

#include <cmath>

namespace {

QString text(const std::optional<ParaValue> &value)
{
    return value ? paraValueText(*value) : QStringLiteral("<none>");
}

const ParamModel *find(const DynamicParamViewModel &vm, const QString &id)
{
    const int index = vm.indexOf(id);
    return index < 0 ? nullptr : &vm.param(index);
}

} // namespace

class ParamGroupTest : public ::testing::Test {
protected:
    void load(const QString &signature)
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(loadSensorType(signature, dir));
    }
    std::shared_ptr<DynamicParamViewModel> loadGroup(const QString &name)
    {
        sim.script->reads.clear();
        return runTask(loadGroupData(settingsGroup(name), &sim.comserv)).viewModel;
    }
    // The RQ sensor's registers as the simulator keeps them.
    void rqValues()
    {
        auto &v = sim.script->values;
        v[QStringLiteral("IdOptionboard")] = qint64(0x20);
        v[QStringLiteral("IdUnitPress")] = qint64(unitNumber(UnitIdEnum::mbar));
        v[QStringLiteral("IdUnitLength")] = qint64(unitNumber(UnitIdEnum::mm));
        v[QStringLiteral("IdUnitTemp")] = qint64(unitNumber(UnitIdEnum::degreeC));
        v[QStringLiteral("IdLocation")] = QStringLiteral("Hall 3");
        v[QStringLiteral("IdPipeDiameter")] = 53.1;
        v[QStringLiteral("IdSysPress")] = 7000.0;
        v[QStringLiteral("IdRefPress")] = 1013.25;
        v[QStringLiteral("IdRefTemp")] = 20.0;
        v[QStringLiteral("IdFilterType")] = qint64(0);
        v[QStringLiteral("IdLpRc")] = 250.0;
        v[QStringLiteral("IdPressTypRelAbs")] = qint64(1);
    }

    QTemporaryDir dir;
    StoreSimService sim;
};

// Every entry is read in the order rule, disable rule, unit, value; rules hide and
// disable; an entry without write access is read-only.
TEST_F(ParamGroupTest, LoaderReadsEachEntryInOrderAndAppliesItsRules)
{
    load(QStringLiteral("11111114"));
    rqValues();
    auto vm = loadGroup(QStringLiteral("Parameter"));
    EXPECT_EQ(sim.script->reads,
              QStringList({"IdRefPress", "IdRefTemp", "IdFilterType", "IdFilterType", "IdLpRc", "IdOptionboard",
                           "IdPressTypRelAbs"}));
    ASSERT_EQ(vm->count(), 5);
    EXPECT_FALSE(find(*vm, QStringLiteral("IdLpRc"))->enabled); // no filter: the time constant is fixed
    EXPECT_TRUE(find(*vm, QStringLiteral("IdPressTypRelAbs"))->visible);
    EXPECT_EQ(find(*vm, QStringLiteral("IdRefPress"))->loadedUnit->label, QStringLiteral("mbar"));

    // Without the pressure board the entry takes no tile and its value is not read.
    sim.script->values[QStringLiteral("IdOptionboard")] = qint64(0);
    sim.script->values[QStringLiteral("IdFilterType")] = qint64(2);
    vm = loadGroup(QStringLiteral("Parameter"));
    EXPECT_FALSE(sim.script->reads.contains(QStringLiteral("IdPressTypRelAbs")));
    EXPECT_FALSE(find(*vm, QStringLiteral("IdPressTypRelAbs"))->visible);
    EXPECT_TRUE(find(*vm, QStringLiteral("IdLpRc"))->enabled);

    // The unit follows its selection parameter: read before the value.
    vm = loadGroup(QStringLiteral("General"));
    EXPECT_EQ(sim.script->reads, QStringList({"IdLocation", "IdUnitLength", "IdPipeDiameter", "IdOptionboard"}));
    EXPECT_EQ(find(*vm, QStringLiteral("IdPipeDiameter"))->loadedUnit->label, QStringLiteral("mm"));
    EXPECT_FALSE(find(*vm, QStringLiteral("IdSysPress"))->visible);

    // A read failure of the device interface ends the load with that error.
    sim.script->throwReads << QStringLiteral("IdRefTemp");
    EXPECT_TRUE(failsWith<Exception>(loadGroupData(settingsGroup(QStringLiteral("Parameter")), &sim.comserv)));
}

// What the loader makes of values the definitions do not expect.
TEST_F(ParamGroupTest, UnreadableRulesUnknownUnitsAndFailedReadsAreShownAsSuch)
{
    load(QStringLiteral("11111114"));
    rqValues();
    sim.script->failReads << QStringLiteral("IdFilterType") << QStringLiteral("IdRefTemp");
    sim.script->values[QStringLiteral("IdUnitPress")] = qint64(0); // no unit the options know
    sim.script->values[QStringLiteral("IdLocation")] = QStringLiteral("Hall 3\u0000\u0000  ");
    auto vm = loadGroup(QStringLiteral("Parameter"));
    const ParamModel *lpRc = find(*vm, QStringLiteral("IdLpRc"));
    EXPECT_FALSE(lpRc->enabled);
    EXPECT_TRUE(lpRc->disabledReason.text().contains(QStringLiteral("IdFilterType")));
    EXPECT_TRUE(find(*vm, QStringLiteral("IdRefTemp"))->readFailed);
    EXPECT_FALSE(find(*vm, QStringLiteral("IdRefTemp"))->value);

    vm = loadGroup(QStringLiteral("General"));
    const ParamModel *sysPress = find(*vm, QStringLiteral("IdSysPress"));
    EXPECT_TRUE(sysPress->unitUnknown);
    EXPECT_NE(sysPress->loadedUnit->label, QStringLiteral("mbar"));
    EXPECT_TRUE(sysPress->offeredUnits().isEmpty());
    EXPECT_EQ(text(find(*vm, QStringLiteral("IdLocation"))->value), QStringLiteral("Hall 3"));
    EXPECT_FALSE(vm->isDirty(vm->indexOf(QStringLiteral("IdLocation"))));
}

// Units are offered only where the unit table converts, shown converted, and written
// back in the sensor's unit; offsets convert as differences; limits hold after converting.
TEST_F(ParamGroupTest, AUnitChoiceConvertsWhatIsShownAndTheWriteIsInTheSensorsUnit)
{
    load(QStringLiteral("1900552533"));
    auto &v = sim.script->values;
    v[QStringLiteral("IdOptionboard")] = qint64(0x20);
    v[QStringLiteral("IdUnitTemp")] = qint64(unitNumber(UnitIdEnum::degreeC));
    v[QStringLiteral("IdUnitPress")] = qint64(unitNumber(UnitIdEnum::mbar));
    v[QStringLiteral("IdTempOffset")] = 0.5;
    v[QStringLiteral("IdHumidityOffsetUser")] = 0.0;
    v[QStringLiteral("IdPressOffsetUser")] = 10.0;
    auto vm = loadGroup(QStringLiteral("One Point Calibration"));
    const int temp = vm->indexOf(QStringLiteral("IdTempOffset"));
    const int press = vm->indexOf(QStringLiteral("IdPressOffsetUser"));

    QStringList offered;
    for (const ParamOption &o : vm->param(temp).offeredUnits())
        offered << o.label;
    EXPECT_EQ(offered, QStringList({"°C", "°F"}));

    vm->setSelectedUnit(temp, unitNumber(UnitIdEnum::degreeF));
    EXPECT_NEAR(*paraReal(vm->param(temp).shownValue()), 0.9, 1e-9); // 0.5 K is 0.9 °F, no 32 shift
    EXPECT_FALSE(vm->isDirty(temp));
    vm->setEnteredNumber(temp, 1.8);
    EXPECT_TRUE(vm->isDirty(temp));
    sim.script->writes.clear();
    ASSERT_TRUE(runTask(vm->updateParam(temp)));
    ASSERT_EQ(sim.script->writes.size(), 1);
    EXPECT_NEAR(*paraReal(sim.script->writes[0].second), 1.0, 1e-9);
    EXPECT_FALSE(vm->isDirty(temp));

    // 0.5 bar is 500 mbar: within the limits of ±1000 mbar; 2 bar is not.
    vm->setSelectedUnit(press, unitNumber(UnitIdEnum::bar));
    vm->setEnteredNumber(press, 2.0);
    sim.script->writes.clear();
    EXPECT_FALSE(runTask(vm->updateParam(press)));
    EXPECT_TRUE(sim.script->writes.isEmpty());
    EXPECT_EQ(vm->message(press), QStringLiteral("Value must be ≤ 1000"));
    EXPECT_TRUE(vm->isDirty(press));
    vm->setEnteredNumber(press, 0.5);
    ASSERT_TRUE(runTask(vm->updateParam(press)));
    EXPECT_NEAR(*paraReal(sim.script->writes.last().second), 500.0, 1e-9);

    // The sensor's pressure unit changed since the load (another section saved "Units"):
    // the unit parameter is read again and the value written in the new unit.
    v[QStringLiteral("IdUnitPress")] = qint64(unitNumber(UnitIdEnum::psi));
    vm->setSelectedUnit(press, unitNumber(UnitIdEnum::mbar));
    vm->setEnteredNumber(press, 689.4757);
    sim.script->reads.clear();
    ASSERT_TRUE(runTask(vm->updateParam(press)));
    EXPECT_EQ(sim.script->reads, QStringList({"IdUnitPress"}));
    EXPECT_NEAR(*paraReal(sim.script->writes.last().second), 10.0, 1e-6);
}

// The save refusals and failures: nothing is written, or the input stays dirty.
TEST_F(ParamGroupTest, SavesThatCannotBeMadeSayWhyAndKeepTheInput)
{
    load(QStringLiteral("11111114"));
    rqValues();
    sim.script->failReads << QStringLiteral("IdRefTemp");
    auto vm = loadGroup(QStringLiteral("Parameter"));
    const int refTemp = vm->indexOf(QStringLiteral("IdRefTemp"));
    const int refPress = vm->indexOf(QStringLiteral("IdRefPress"));

    struct Case {
        const char *what;
        std::function<void()> arrange;
        int index;
        bool written;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"a failed read is not written", [] {}, refTemp, false, "Nothing to save"},
        {"a refused write", [&] {
             sim.script->refuseWrites = true;
             vm->setEnteredNumber(refPress, 1000.0);
         }, refPress, true, "did not accept"},
        {"a write that raises", [&] {
             sim.script->refuseWrites = false;
             sim.script->throwWrites = true;
         }, refPress, true, "Saving failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        sim.script->writes.clear();
        EXPECT_FALSE(runTask(vm->updateParam(c.index)));
        EXPECT_EQ(!sim.script->writes.isEmpty(), c.written);
        EXPECT_TRUE(vm->message(c.index).contains(QLatin1String(c.message))) << vm->message(c.index).toStdString();
    }
    EXPECT_TRUE(vm->isDirty(refPress));
    EXPECT_EQ(text(vm->param(refPress).value), QStringLiteral("1000"));
    sim.script->throwWrites = false;
    EXPECT_TRUE(runTask(vm->updateParam(refPress)));
    EXPECT_FALSE(vm->isDirty(refPress));
    EXPECT_TRUE(vm->message(refPress).isEmpty());

    // A text longer than the register space (32 bytes; "ä" takes two) is not written.
    vm = loadGroup(QStringLiteral("General"));
    const int location = vm->indexOf(QStringLiteral("IdLocation"));
    vm->setEnteredText(location, QString(16, QChar(0xE4)) + QStringLiteral("x"));
    sim.script->writes.clear();
    EXPECT_FALSE(runTask(vm->updateParam(location)));
    EXPECT_TRUE(sim.script->writes.isEmpty());
    EXPECT_EQ(utf8Prefix(QString(16, QChar(0xE4)) + QStringLiteral("x"), 32), QString(16, QChar(0xE4)));
    EXPECT_EQ(utf8Prefix(QStringLiteral("ab\U0001F600"), 5), QStringLiteral("ab"));
}

// A saved parameter that a rule names is evaluated again in every loaded group.
TEST_F(ParamGroupTest, RulesAreEvaluatedAgainAfterASaveOfTheParameterTheyName)
{
    load(QStringLiteral("11111114"));
    rqValues();
    auto vm = loadGroup(QStringLiteral("Parameter"));
    const int filter = vm->indexOf(QStringLiteral("IdFilterType"));
    const int lpRc = vm->indexOf(QStringLiteral("IdLpRc"));
    ASSERT_FALSE(vm->param(lpRc).enabled);
    EXPECT_TRUE(vm->dependsOn(QStringLiteral("IdFilterType")));
    EXPECT_FALSE(vm->dependsOn(QStringLiteral("IdRefTemp")));
    QStringList saved;
    QObject::connect(vm.get(), &DynamicParamViewModel::paramSaved, [&](const QString &id) { saved << id; });
    vm->setChosenOption(filter, 1);
    ASSERT_TRUE(runTask(vm->updateParam(filter)));
    EXPECT_EQ(saved, QStringList({"IdFilterType"}));
    runTask(vm->refreshAfterSave(QStringLiteral("IdFilterType")));
    EXPECT_TRUE(vm->param(lpRc).enabled);
}

TEST_F(ParamGroupTest, ParameterValueFunctions)
{
    load(QStringLiteral("11111114"));
    using namespace para_vm_helpers;
    EXPECT_FALSE(getDropDownItems(QStringLiteral("IdNoSuchThing")));
    ASSERT_TRUE(getDropDownItems(QStringLiteral("IdFilterType")));
    EXPECT_EQ(getDropDownItems(QStringLiteral("IdFilterType"))->size(), 4);
    const DropDownItems units = getUnitsDropDownList({"mbar", "bar", "furlong"}, ConfigManager::instance().units()->units);
    ASSERT_EQ(units.size(), 3);
    EXPECT_EQ(units[2].label, QStringLiteral("furlong"));
    EXPECT_EQ(units[2].value, -1);
    EXPECT_EQ(toUnit(ParaValue(qint64(37))), QStringLiteral("mbar"));
    EXPECT_EQ(toUnit(ParaValue(37.0)), QString());
    EXPECT_EQ(toInt(ParaValue(-3.7)), -3);
    EXPECT_TRUE(std::isnan(toDouble(ParaValue(QStringLiteral("x")))));
    EXPECT_DOUBLE_EQ(convertOffsetValue(1, 2, 10), 18);

    const SensorInterfacePtr iface = sim.comserv.currentInterface();
    sim.script->failReads << QStringLiteral("IdFilterType");
    EXPECT_EQ(runTask(getSelectedItem(iface, QStringLiteral("IdFilterType"))), std::nullopt);
    EXPECT_EQ(runTask(setParaValue(iface, QStringLiteral("IdNoSuchThing"), ParaValue(qint64(1)))), std::nullopt);
    EXPECT_EQ(runTask(setParaValue(iface, QStringLiteral("IdRefTemp"), ParaValue(21.0))), true);
    EXPECT_EQ(text(runTask(getParaValue(iface, QStringLiteral("IdRefTemp")))), QStringLiteral("21"));
}

// The tiles of a value grid: only the visible items are made, in their order.
TEST(ParamItems, OnlyVisibleItemsAreBuiltInOrder)
{
    QStringList built;
    QWidget parent;
    const auto item = [&](const char *name, bool visible) {
        return ParamItem{visible, [&built, &parent, name] {
                             built << QString::fromLatin1(name);
                             auto *tile = new QWidget(&parent);
                             tile->setObjectName(QString::fromLatin1(name));
                             return tile;
                         }};
    };
    const QList<QWidget *> tiles =
        para_vm_helpers::buildVisibleItems({item("a", true), item("b", false), item("c", true), ParamItem{true, {}}});
    EXPECT_EQ(built, QStringList({"a", "c"}));
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[1]->objectName(), QStringLiteral("c"));
}
