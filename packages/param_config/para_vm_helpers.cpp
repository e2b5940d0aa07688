/*
 * Stateless helpers over parameter values. Each one resolves an id through getParameterById and
 * goes to the device only through the interface passed in. The option and unit helpers map integer
 * values to labels for drop-down lists. The converters turn a ParaValue variant into an integer, a
 * real or a unit label, and each has its own result for a missing or mismatched value.
 * buildVisibleItems builds widget tiles only for the items that are visible.
 */
#include "param_config/para_vm_helpers.h"

#include <algorithm>

#include "qr_widgets/common/number_input.h"
#include "sensor_config/config_manager.h"
#include "sensor_config/parameter_lookup.h"
#include "units/units.h"

#include <cmath>
#include <limits>

namespace para_vm_helpers {

QCoro::Task<std::optional<ParaValue>> getParaValue(SensorInterfacePtr iface, QString id)
{
    const std::optional<Parameter> parameter = getParameterById(id);
    if (!parameter)
        co_return std::nullopt;
    co_return co_await iface->getPara(*parameter);
}

// The optional result tells an unknown id (none) apart from a write the sensor refused (false).
QCoro::Task<std::optional<bool>> setParaValue(SensorInterfacePtr iface, QString id, ParaValue value)
{
    const std::optional<Parameter> parameter = getParameterById(id);
    if (!parameter)
        co_return std::nullopt;
    co_return co_await iface->setPara(*parameter, std::move(value));
}

QCoro::Task<std::optional<DropDownItem>> getSelectedItem(SensorInterfacePtr iface, QString id)
{
    const std::optional<Parameter> parameter = getParameterById(id);
    if (!parameter)
        co_return std::nullopt;
    // The options are taken from the definition before the read, so a missing options list gives
    // none after the read.
    const QList<EnumOption> options = parameter->options.value_or(QList<EnumOption>{});
    const std::optional<ParaValue> value = co_await iface->getPara(*parameter);
    // A unit or option that could not be read is unknown, never the first option.
    if (!value)
        co_return std::nullopt;
    // A real or text value is no option, even when it is integral.
    const auto *integer = std::get_if<qint64>(&*value);
    if (!integer)
        co_return std::nullopt;
    // The first option with the value wins.
    for (const EnumOption &option : options) {
        if (option.value == *integer)
            co_return DropDownItem{option.label, option.value};
    }
    co_return std::nullopt;
}

std::optional<DropDownItems> getDropDownItems(const QString &id)
{
    const std::optional<Parameter> parameter = getParameterById(id);
    // An empty options list counts the same as none.
    if (!parameter || !parameter->options || parameter->options->isEmpty())
        return std::nullopt;
    DropDownItems items;
    for (const EnumOption &option : *parameter->options)
        items << DropDownItem{option.label, option.value};
    return items;
}

DropDownItems getUnitsDropDownList(const QStringList &unitIds, const QList<Unit> &units)
{
    DropDownItems items;
    for (const QString &id : unitIds) {
        // A linear search per id: with duplicate ids, the first unit wins.
        const auto unit = std::find_if(units.begin(), units.end(), [&](const Unit &u) { return u.id == id; });
        items << (unit != units.end() ? DropDownItem{unit->unit, unit->value} : DropDownItem{id, -1});
    }
    return items;
}

QString toUnit(const std::optional<ParaValue> &value)
{
    if (!value)
        return {};
    // A real keeps its decimal point in its text ("7.0"), so it names no unit.
    const auto *real = std::get_if<double>(&*value);
    bool ok = false;
    // An integer goes through paraValueText. A real goes through realNumberText, so it parses only
    // if that text has no decimals.
    const qint64 number = (real ? realNumberText(*real) : paraValueText(*value)).toLongLong(&ok);
    // Without a loaded unit configuration, no label is given.
    if (!ok || !ConfigManager::instance().hasUnits())
        return {};
    const std::optional<Unit> unit = ConfigManager::instance().units()->findByValue(number);
    return unit ? unit->unit : QString();
}

std::optional<qint64> toInt(const std::optional<ParaValue> &value)
{
    if (!value)
        return std::nullopt;
    if (const auto *integer = std::get_if<qint64>(&*value))
        return *integer;
    if (const auto *real = std::get_if<double>(&*value)) {
        // NaN and infinity have no integer and give none.
        if (!std::isfinite(*real))
            return std::nullopt;
        // Truncated, not rounded: -2.7 gives -2 and 2.9 gives 2.
        return qint64(std::trunc(*real));
    }
    return std::nullopt;
}

double toDouble(const std::optional<ParaValue> &value)
{
    if (value) {
        if (const auto *integer = std::get_if<qint64>(&*value))
            return double(*integer);
        if (const auto *real = std::get_if<double>(&*value))
            return *real;
    }
    // Text values and missing values both give NaN, so callers need std::isnan to tell them from
    // numbers.
    return std::numeric_limits<double>::quiet_NaN();
}

double convertOffsetValue(int from, int to, double value)
{
    // Passes the difference flag, so only the scale is converted.
    return convertUnitValue(from, to, value, true);
}

QList<QWidget *> buildVisibleItems(const QList<ParamItem> &items)
{
    QList<QWidget *> tiles;
    for (const ParamItem &item : items) {
        // An item without a builder is skipped even when it is visible.
        if (item.visible && item.builder)
            tiles << item.builder();
    }
    return tiles;
}

} // namespace para_vm_helpers
