#pragma once

#include "qr_widgets/common/drop_down_item.h"
#include "sensor_config/unit_config.h"
#include "sensor_interface/sensor_interface.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// One item of a value grid: whether it is shown, and the builder that makes its tile.
struct ParamItem {
    bool visible = true;
    std::function<QWidget *()> builder;
};

// The parameter value functions of the feature view models and the control services:
// parameters are addressed by their id in the loaded parameter definition, device access
// goes through the interface handed in. None keeps state. An id the definition lacks gives
// none (nothing is read or written); errors of the device interface reach the caller.
namespace para_vm_helpers {

QCoro::Task<std::optional<ParaValue>> getParaValue(SensorInterfacePtr iface, QString id);
QCoro::Task<std::optional<bool>> setParaValue(SensorInterfacePtr iface, QString id, ParaValue value);
// The option the sensor holds; none when the read failed or the value is no option.
QCoro::Task<std::optional<DropDownItem>> getSelectedItem(SensorInterfacePtr iface, QString id);
// None for an undefined parameter or one without options.
std::optional<DropDownItems> getDropDownItems(const QString &id);
// One item per id, in order; an id that names no unit gives (the id, -1).
DropDownItems getUnitsDropDownList(const QStringList &unitIds, const QList<Unit> &units);
// The label of the unit whose number is the value's decimal text ("7" yes, "7.0" no).
QString toUnit(const std::optional<ParaValue> &value);
std::optional<qint64> toInt(const std::optional<ParaValue> &value); // truncated toward zero
double toDouble(const std::optional<ParaValue> &value);             // NaN for no number
// A difference converted between units (no zero shift: 10 °C is 18 °F).
double convertOffsetValue(int from, int to, double value);
// The tiles of the visible items, in order; an invisible item is left out and not made.
QList<QWidget *> buildVisibleItems(const QList<ParamItem> &items);

} // namespace para_vm_helpers
