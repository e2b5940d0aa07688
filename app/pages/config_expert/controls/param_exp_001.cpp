/*
 * Edits a fixed list of expert settings through the communication service's sensor interface, and
 * each setting is saved on its own. A Setting indexes parallel tables of ids and captions, and
 * four of the offsets map to unit slots. init reads the unit options and the sensor's units and
 * decides per setting whether it gets a tile. It then reads the values into the model and takes
 * the snapshot that the dirty marks compare with. save checks, converts and range-tests one value,
 * writes it and moves that setting's snapshot entry. The body lays the shown tiles in a grid and
 * copies the view model's state into them on each refresh.
 */
#include "pages/config_expert/controls/param_exp_001.h"

#include "param_config/para_vm_helpers.h"
#include "qr_com_service/communication_service.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/qr_controls/device_values_grid.h"
#include "sensor_config/parameter_lookup.h"
#include "visibility_helper/visibility_helper.h"
#include "service/require_interface.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

using Setting = ParamExpVm001::Setting;

// A NaN marks a real value that was not read or is not defined; differs treats it as always
// changed, and save refuses to write it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// parameterId and caption index both tables by int(Setting), so their order follows the Setting
// order.
const char *const kIds[] = {"IdGasOffset", "IdGasFactor", "IdTempOffset", "IdPressOffsetUser", "IdHumidityOffsetUser",
                            "IdLpRc", "IdFlammable", "IdFilterType", "IdPressTypRelAbs"};
const char *const kCaptions[] = {"Flow Offset", "Flow Factor", "Temperature Offset +/-", "Pressure Offset +/-",
                                 "DewPoint Offset +/-", "Filter Time", "Heat Rating", "Filter Type", "Pressure Type"};
const char *const kUnitIds[] = {"IdUnitFlow", "IdUnitTemp", "IdUnitPress", "IdUnitHumidity"};

// Maps each real-valued setting to its model member. The two option settings fall to the default
// and get nullptr, which callers use to tell the two kinds apart.
double ParamExpModel001::*realField(Setting s)
{
    switch (s) {
    case Setting::flowOffset:
        return &ParamExpModel001::dFlowOffset;
    case Setting::flowFactor:
        return &ParamExpModel001::dFlowFactor;
    case Setting::tempOffset:
        return &ParamExpModel001::dTempOffset;
    case Setting::pressOffset:
        return &ParamExpModel001::dPressOffset;
    case Setting::dewPointOffset:
        return &ParamExpModel001::dDewPointOffset;
    case Setting::filterTime:
        return &ParamExpModel001::dFilterTime;
    case Setting::heatRating:
        return &ParamExpModel001::dHeatRating;
    default:
        return nullptr;
    }
}

qint64 ParamExpModel001::*intField(Setting s)
{
    return s == Setting::filterType ? &ParamExpModel001::iFilterTypeIdx
           : s == Setting::pressType ? &ParamExpModel001::iPressTypeIdx
                                     : nullptr;
}

// Example: differs(1.5, 1.5) is false, but differs(NaN, NaN) is true, so a value that was not read
// stays marked until it is saved.
bool differs(double a, double b)
{
    return std::isnan(a) || std::isnan(b) || a != b;
}

// The option of `list` whose value the sensor holds; none when it could not be read.
QCoro::Task<std::optional<qint64>> readInt(SensorInterfacePtr iface, QString id)
{
    auto read = para_vm_helpers::getParaValue(std::move(iface), id);
    const std::optional<ParaValue> value = co_await std::move(read);
    co_return para_vm_helpers::toInt(value);
}

// Uses two decimals, so 1.234 shows as "1.23". NaN shows as the literal text, so an unread value
// is visible rather than shown as 0.
QString number(double value)
{
    return std::isnan(value) ? QStringLiteral("NaN") : QString::number(value, 'f', 2);
}

} // namespace

ParamExpVm001::ParamExpVm001(CommunicationService &comserv) : m_comserv(comserv)
{
    // Every model change, including those made during init and by setValue, notifies the view
    // model's listeners.
    connect(&m_model, &ControlModel::changed, this, [this] { notify(); });
}

QString ParamExpVm001::parameterId(Setting setting)
{
    return QString::fromLatin1(kIds[int(setting)]);
}

const char *ParamExpVm001::caption(Setting setting)
{
    return kCaptions[int(setting)];
}

// Slots 0 to 3 index kUnitIds, m_unitLists, m_selectedUnits and the snapshot's units; -1 means the
// setting has no unit parameter.
int ParamExpVm001::unitSlot(Setting setting)
{
    switch (setting) {
    case Setting::flowOffset:
        return 0;
    case Setting::tempOffset:
        return 1;
    case Setting::pressOffset:
        return 2;
    case Setting::dewPointOffset:
        return 3;
    default:
        return -1;
    }
}

QString ParamExpVm001::unitParameterId(Setting setting)
{
    const int slot = unitSlot(setting);
    return slot < 0 ? QString() : QString::fromLatin1(kUnitIds[slot]);
}

QCoro::Task<bool> ParamExpVm001::isParameterVisible(QString id)
{
    // A parameter without a rule is not shown; any failure on the way hides it. (The shipped
    // definitions give "IdFilterType" no rule: the RQ family sets its filter type in the
    // Settings tab's "Parameter" group, and the TH310 has none.)
    try {
        // A parameter with no dependOn rule is hidden. The interface is read only when the rule
        // names a tested parameter; otherwise evaluate gets no value.
        const std::optional<Parameter> parameter = getParameterById(id);
        if (!parameter || !parameter->dependOn)
            co_return false;
        const DependingOn rule = *parameter->dependOn;
        std::optional<ParaValue> value;
        if (const std::optional<Parameter> tested = VisibilityHelper::testedParameter(rule)) {
            SensorInterfacePtr iface = requireInterface(m_comserv);
            auto read = iface->getPara(*tested);
            value = co_await std::move(read);
        }
        co_return VisibilityHelper::evaluate(rule, value);
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<> ParamExpVm001::init()
{
    QPointer<ParamExpVm001> self(this);
    SensorInterfacePtr iface = requireInterface(m_comserv);
    // The unit lists are read first so the loop below knows which slots have options; a slot
    // without options is never read from the sensor.
    for (int slot = 0; slot < 4; ++slot)
        m_unitLists[slot] = para_vm_helpers::getDropDownItems(QString::fromLatin1(kUnitIds[slot])).value_or(DropDownItems{});
    // The sensor's units; one that cannot be read is unknown: the offset's number is then in
    // a unit nobody knows, and its save refuses until the user chooses the unit of entry. One
    // that none of the options carries is offered first, as what it is.
    std::optional<DropDownItem> selected[4];
    for (int slot = 0; slot < 4; ++slot) {
        if (m_unitLists[slot].isEmpty())
            continue;
        auto read = readInt(iface, QString::fromLatin1(kUnitIds[slot]));
        const std::optional<qint64> unit = co_await std::move(read);
        // Each await can outlive the view model, which is why the check follows every one of them.
        if (!self || isDisposed())
            co_return;
        const HeldChoice choice = heldChoice(m_unitLists[slot], unit);
        m_unitLists[slot] = choice.items;
        // The slot's list is replaced by heldChoice's list, and that is what the unit selector
        // later offers.
        selected[slot] = choice.shown;
    }
    m_filterTypes = para_vm_helpers::getDropDownItems(parameterId(Setting::filterType)).value_or(DropDownItems{});
    m_pressTypes = para_vm_helpers::getDropDownItems(parameterId(Setting::pressType)).value_or(DropDownItems{});

    // These five settings get a tile whenever the sensor defines them, and an undefined one keeps
    // NaN.
    for (Setting s : {Setting::flowOffset, Setting::flowFactor, Setting::tempOffset, Setting::filterTime,
                      Setting::heatRating}) {
        // A setting this sensor does not define takes no tile.
        m_shown[int(s)] = getParameterById(parameterId(s)).has_value();
        double value = kNaN;
        if (m_shown[int(s)]) {
            auto read = para_vm_helpers::getParaValue(iface, parameterId(s));
            value = para_vm_helpers::toDouble(co_await std::move(read));
            if (!self || isDisposed())
                co_return;
        }
        // The model is set even for an unshown setting, so every real member holds NaN or the read
        // value before the snapshot is taken.
        m_model.setReal(realField(s), value);
    }
    // These four follow their visibility rule instead. A hidden one is not read and keeps whatever
    // the model held before.
    for (Setting s : {Setting::pressOffset, Setting::dewPointOffset, Setting::filterType, Setting::pressType}) {
        auto visible = isParameterVisible(parameterId(s));
        const bool shown = co_await std::move(visible);
        if (!self || isDisposed())
            co_return;
        m_shown[int(s)] = shown;
        if (!shown)
            continue;
        auto read = para_vm_helpers::getParaValue(iface, parameterId(s));
        const std::optional<ParaValue> value = co_await std::move(read);
        if (!self || isDisposed())
            co_return;
        if (intField(s)) {
            // An option that could not be read is not read, never the option 0.
            const std::optional<qint64> index = para_vm_helpers::toInt(value);
            m_notRead[int(s)] = !index;
            // 0 only fills the model, while m_notRead keeps the fact that nothing was read.
            m_model.setInt(intField(s), index.value_or(0));
        }
        else
            m_model.setReal(realField(s), para_vm_helpers::toDouble(value));
    }
    // The units are stored only now, right before the snapshot, so the snapshot starts with
    // exactly the units that are shown.
    for (int slot = 0; slot < 4; ++slot)
        m_selectedUnits[slot] = selected[slot];
    m_snapshot = takeSnapshot();
    m_loaded = true;
    notify();
}

ParamExpVm001::Snapshot ParamExpVm001::takeSnapshot() const
{
    Snapshot snapshot;
    // Records value() for every setting, hidden ones included, and for each slot the selected
    // unit's value or none.
    for (int i = 0; i < settingCount; ++i)
        snapshot.values[i] = value(Setting(i));
    for (int slot = 0; slot < 4; ++slot)
        snapshot.units[slot] = m_selectedUnits[slot] ? std::optional<qint64>(m_selectedUnits[slot]->value) : std::nullopt;
    return snapshot;
}

double ParamExpVm001::value(Setting setting) const
{
    if (auto field = realField(setting))
        return m_model.*field;
    // Reached only for the option settings, whose index is widened to double.
    return double(m_model.*intField(setting));
}

void ParamExpVm001::setValue(Setting setting, double value)
{
    // Option values arrive as doubles made from the dropdown item's value and are cut back to
    // qint64.
    if (auto field = realField(setting)) {
        m_model.setReal(field, value);
    } else if (m_notRead[int(setting)]) {
        // The user's choice replaces the option that could not be read.
        m_notRead[int(setting)] = false;
        m_model.setInt(intField(setting), qint64(value));
        notify(); // also when the chosen option is the model's stand-in 0
    } else {
        m_model.setInt(intField(setting), qint64(value));
    }
}

bool ParamExpVm001::isDirty(Setting setting) const
{
    // Until init takes its snapshot there is nothing to compare with, so nothing is marked.
    if (!m_snapshot)
        return false;
    const int i = int(setting);
    // Not read counts as differing from what the sensor holds, as a NaN does.
    if (m_notRead[i] || isUnitNotRead(setting))
        return true;
    // Option indexes compare exactly, while reals go through differs so that a NaN stays dirty.
    const bool valueDiffers = intField(setting) ? value(setting) != m_snapshot->values[i]
                                                : differs(value(setting), m_snapshot->values[i]);
    if (valueDiffers)
        return true;
    const int slot = unitSlot(setting);
    if (slot < 0)
        return false;
    // Example: an offset read with unit value 2 and then switched to 3 is dirty even when its
    // number is unchanged.
    const std::optional<qint64> unit =
        m_selectedUnits[slot] ? std::optional<qint64>(m_selectedUnits[slot]->value) : std::nullopt;
    return unit != m_snapshot->units[slot];
}

bool ParamExpVm001::isUnitNotRead(Setting setting) const
{
    const int slot = unitSlot(setting);
    // True only when the slot has options but no unit is selected, whether from the read or from a
    // later choice.
    return slot >= 0 && !m_unitLists[slot].isEmpty() && !m_selectedUnits[slot];
}

bool ParamExpVm001::hasUnit(Setting setting) const
{
    return setting == Setting::flowOffset || setting == Setting::tempOffset || setting == Setting::pressOffset;
}

const DropDownItems &ParamExpVm001::units(Setting setting) const
{
    // A static empty list gives settings without a slot a reference that stays valid after the
    // call returns.
    static const DropDownItems none;
    const int slot = unitSlot(setting);
    return slot < 0 ? none : m_unitLists[slot];
}

std::optional<DropDownItem> ParamExpVm001::selectedUnit(Setting setting) const
{
    const int slot = unitSlot(setting);
    return slot < 0 ? std::nullopt : m_selectedUnits[slot];
}

void ParamExpVm001::selectUnit(Setting setting, const DropDownItem &unit)
{
    const int slot = unitSlot(setting);
    if (slot < 0)
        return;
    m_selectedUnits[slot] = unit;
    notify();
}

HeldChoice ParamExpVm001::optionChoice(Setting setting) const
{
    const DropDownItems &options = setting == Setting::filterType ? m_filterTypes : m_pressTypes;
    const bool read = intField(setting) && !m_notRead[int(setting)];
    // When the option was not read no value is passed, so heldChoice shows the not-read entry
    // instead of an option.
    return heldChoice(options, read ? std::optional(m_model.*intField(setting)) : std::nullopt, AbsentValue::notRead);
}

std::optional<DropDownItem> ParamExpVm001::selectedFilterType() const
{
    if (m_notRead[int(Setting::filterType)])
        return std::nullopt;
    return optionChoice(Setting::filterType).shown;
}

std::optional<DropDownItem> ParamExpVm001::selectedPressType() const
{
    if (m_notRead[int(Setting::pressType)])
        return std::nullopt;
    return optionChoice(Setting::pressType).shown;
}

// Every check below throws an Exception whose text becomes the save error, and all of them run
// before anything is written.
QCoro::Task<> ParamExpVm001::save(Setting setting)
{
    QPointer<ParamExpVm001> self(this);
    setSaveError({});
    const QString id = parameterId(setting);
    const QString what = L(caption(setting));
    // The value, slot and unit are captured before any await, so edits made during the save change
    // neither what is written nor the new baseline.
    const double entered = value(setting);
    const int slot = unitSlot(setting);
    const std::optional<DropDownItem> unit = slot < 0 ? std::nullopt : m_selectedUnits[slot];
    QString failure;
    try {
        const std::optional<Parameter> parameter = getParameterById(id);
        if (!parameter)
            throw Exception(L("%1 is not available on this sensor").arg(id));
        if (std::isnan(entered))
            throw Exception(L("Nothing written: %1 was not read from the sensor; enter a value first.").arg(what));
        if (m_notRead[int(setting)])
            throw Exception(L("Nothing written: %1 was not read from the sensor; choose an option first.").arg(what));
        // The number was read in the sensor's unit, which is not known: it is not converted
        // and not written as it stands.
        if (isUnitNotRead(setting))
            throw Exception(L("Nothing written: the sensor's unit of %1 could not be read.").arg(what));
        SensorInterfacePtr iface = requireInterface(m_comserv);
        double toWrite = entered;
        // The value is converted only when a unit is selected and it differs from the sensor's
        // unit. That unit is read fresh here rather than taken from init.
        if (unit) {
            // Written in the sensor's unit, as a difference (no zero shift).
            auto read = readInt(iface, unitParameterId(setting));
            const std::optional<qint64> sensorUnit = co_await std::move(read);
            if (!sensorUnit)
                throw Exception(L("Nothing written: the sensor's unit of %1 could not be read.").arg(what));
            if (*sensorUnit != unit->value) {
                // From or into a unit none of the options carries nothing is converted: the
                // number would go out as it stands, in the wrong unit.
                const DropDownItems known =
                    para_vm_helpers::getDropDownItems(unitParameterId(setting)).value_or(DropDownItems{});
                if (!known.contains(DropDownItem{QString(), *sensorUnit}) || !known.contains(*unit)) {
                    const DropDownItem into = *heldChoice(known, sensorUnit).shown; // its option, or unknown
                    throw Exception(L("Nothing written: %1 cannot be converted from %2 into the sensor's unit (%3).")
                                        .arg(what, unit->label, into.label));
                }
                toWrite = para_vm_helpers::convertOffsetValue(int(unit->value), int(*sensorUnit), entered);
            }
        }
        // Example: with dfMin -10 and dfMax 10, a converted value of 12 is refused. A missing
        // bound prints as -inf or inf and never refuses anything.
        if ((parameter->dfMin && toWrite < *parameter->dfMin) || (parameter->dfMax && toWrite > *parameter->dfMax))
            throw Exception(L("Nothing written: %1 must lie between %2 and %3.")
                                .arg(what)
                                .arg(parameter->dfMin.value_or(-qInf()))
                                .arg(parameter->dfMax.value_or(qInf())));
        // Option settings write the entered index as an integer, and real settings write the
        // converted number.
        const ParaValue written = intField(setting) ? ParaValue(qint64(entered)) : ParaValue(toWrite);
        auto write = para_vm_helpers::setParaValue(iface, id, written);
        const std::optional<bool> done = co_await std::move(write);
        // A write that returns none counts as refused, the same as false.
        if (!done.value_or(false))
            throw Exception(L("The sensor did not accept the value."));
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // One check after the try covers every await inside it, since the object may be gone after any
    // of them.
    if (!self || isDisposed())
        co_return;
    if (!failure.isEmpty()) {
        setSaveError(L("Saving failed: %1").arg(failure));
        co_return;
    }
    // The value as entered (not the converted one) and its unit are the new baseline.
    if (!m_snapshot)
        m_snapshot = takeSnapshot();
    m_snapshot->values[int(setting)] = entered;
    if (slot >= 0)
        m_snapshot->units[slot] = unit ? std::optional<qint64>(unit->value) : std::nullopt;
    notify();
}

namespace {

// One tile: its caption, its editor and "✓".
class ParamExpTile {
public:
    Setting setting;
    OutlinedField *field = nullptr;
    FieldButtonRow *row = nullptr;
    DropDownMenuCommon *dropDown = nullptr;
    TextFieldNumWithUnit3 *unitField = nullptr;
    TextFieldNum3 *numberField = nullptr;
};

class ParamExpBody : public QWidget {
public:
    explicit ParamExpBody(ParamExpVm001 &vm) : m_vm(vm)
    {
        setObjectName(QStringLiteral("ParamExpView001"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        DeviceValuesGridOptions options;
        options.cellAspectRatio = 9;
        m_grid = new DeviceValuesGrid(options, this);
        column->addWidget(m_grid);
        QList<ParamItem> items;
        // Each setting gives an item with its shown flag and a tile factory. Only tiles whose
        // factory runs are added to m_tiles, so refresh touches only those.
        for (int i = 0; i < ParamExpVm001::settingCount; ++i) {
            const Setting s = Setting(i);
            items << ParamItem{m_vm.isShown(s), [this, s] { return tile(s); }};
        }
        m_grid->setCells(para_vm_helpers::buildVisibleItems(items));
        m_error = makeSaveErrorLabel(this);
        column->addWidget(m_error);
        refresh();
    }

    void refresh()
    {
        for (ParamExpTile &t : m_tiles) {
            if (t.dropDown) {
                // An option that could not be read, or that none of the options carries,
                // shows as such, never as the first option.
                t.dropDown->setChoice(m_vm.optionChoice(t.setting));
            } else if (t.unitField) {
                t.unitField->setUnits(m_vm.units(t.setting));
                // A unit that was not read shows as the not-read item rather than as an empty
                // selection.
                t.unitField->setSelectedUnit(m_vm.isUnitNotRead(t.setting) ? std::optional(notReadItem())
                                                                          : m_vm.selectedUnit(t.setting));
                t.unitField->setValueText(number(m_vm.value(t.setting)));
            } else {
                t.numberField->setValueText(number(m_vm.value(t.setting)));
            }
            // The field's dirty mark follows isDirty for all three kinds of tile.
            t.field->setDirty(m_vm.isDirty(t.setting));
        }
        showSaveError(m_error, m_vm.saveError());
    }

private:
    QWidget *tile(Setting s)
    {
        ParamExpTile t;
        t.setting = s;
        const QString label = L(ParamExpVm001::caption(s));
        // There are three kinds of tile: a dropdown for the two option settings, a number with a
        // unit selector for the three hasUnit offsets, and a plain number with a fixed suffix for
        // the rest.
        if (s == Setting::filterType || s == Setting::pressType) {
            auto *row = new DropDownMenuWithButtonCommon(label);
            t.dropDown = row->dropDown();
            t.field = row->dropDown();
            t.row = row;
            connect(t.dropDown, &DropDownMenuCommon::changed, this, [this, s](const DropDownItem &item) {
                // Picking the not-read entry changes nothing, so the setting keeps its not-read
                // state.
                if (item.value != notReadValue)
                    m_vm.setValue(s, double(item.value));
            });
        } else if (m_vm.hasUnit(s)) {
            auto *row = new TextFieldNumWithUnit3AndButtonCommon(label);
            t.unitField = row->field();
            t.field = row->field();
            t.row = row;
            connect(t.unitField, &NumberFieldBase::numberChanged, this, [this, s](double v) { m_vm.setValue(s, v); });
            connect(t.unitField, &TextFieldNumWithUnit3::unitChanged, this,
                    [this, s](const DropDownItem &unit) { m_vm.selectUnit(s, unit); });
        } else {
            // The dew point offset takes this branch because hasUnit leaves it out, so its suffix
            // is fixed text.
            const QString suffix = s == Setting::dewPointOffset ? QStringLiteral("°Ctd")
                                   : s == Setting::filterTime   ? QStringLiteral("ms")
                                   : s == Setting::heatRating   ? QStringLiteral("kWh/m³")
                                                                : QString();
            auto *row = new TextFieldNum3AndButtonCommon(label, {}, suffix);
            t.numberField = row->field();
            t.field = row->field();
            t.row = row;
            connect(t.numberField, &NumberFieldBase::numberChanged, this, [this, s](double v) { m_vm.setValue(s, v); });
        }
        t.row->setObjectName(QStringLiteral("tile_") + ParamExpVm001::parameterId(s));
        t.row->button()->setAccessibleName(L("Save %1").arg(label));
        // Each tile's button runs a detached save of its own setting only, and the outcome arrives
        // through the save error and notify.
        connect(t.row, &FieldButtonRow::buttonPressed, this, [this, s] { runDetached(m_vm.save(s)); });
        m_tiles.push_back(t);
        return t.row;
    }

    ParamExpVm001 &m_vm;
    DeviceValuesGrid *m_grid;
    QLabel *m_error;
    std::vector<ParamExpTile> m_tiles;
};

} // namespace

ParamExpView001::ParamExpView001(CommunicationService &comserv, QWidget *parent) : QWidget(parent), m_comserv(comserv)
{
    // The factory builds the view model from m_comserv whenever the binding asks for one.
    m_binding = bindControl<ParamExpVm001, ParamExpBody>(this, [this] { return std::make_shared<ParamExpVm001>(m_comserv); });
}

ParamExpVm001 *ParamExpView001::viewModel() const
{
    return m_binding->viewModel();
}
