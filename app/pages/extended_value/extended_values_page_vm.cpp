/*
 * Adapts ValueTabVm to the sensor's actual values through two hooks. Visibility is left to
 * VisibilityHelper. The unit hook reads the parameter named by the value's access unit index and
 * selects the list entry whose unit label sits at that position in units().
 */
#include "pages/extended_value/extended_values_page_vm.h"

#include "global_logger/global_logger.h"
#include "qr_sensor/qr_sensor.h"
#include "visibility_helper/visibility_helper.h"
#include "sensor_config/parameter_lookup.h"
#include "units/units.h"

ExtendedValuesPageVm::ExtendedValuesPageVm(LiveValueServices services, QObject *parent)
    : ValueTabVm(services, services.sensor.actualValues, parent)
{
}

ExtendedValuesPageVm::~ExtendedValuesPageVm()
{
    dispose();
}

QCoro::Task<bool> ExtendedValuesPageVm::readVisibility(SensorInterfacePtr iface, SensorValueModelPtr model)
{
    co_return co_await VisibilityHelper::evaluateDependingOn(model->visibility(), std::move(iface));
}

QCoro::Task<> ExtendedValuesPageVm::preselectUnit(SensorInterfacePtr iface, SensorValueModelPtr model)
{
    const QString id = model->accessUnitIndex();
    // A value without an access unit index has no unit choice to preselect.
    if (id.isEmpty())
        co_return;
    const std::optional<Parameter> parameter = getParameterById(id);
    if (!parameter) {
        GlobalLogger::error(QStringLiteral("Parameter mit ID %1 nicht gefunden").arg(id));
        co_return;
    }
    const std::optional<ParaValue> value = co_await iface->getPara(*parameter);
    if (!value) {
        GlobalLogger::error(QStringLiteral("Fehler beim Lesen des Parameters mit ID %1").arg(id));
        co_return;
    }
    // A value that is not an integer is logged with its text and leaves the selection unchanged.
    const std::optional<qint64> selected = paraInt(value);
    if (!selected) {
        GlobalLogger::error(QStringLiteral("Unit selection %1 is not an integer: %2").arg(id, paraValueText(value)));
        co_return;
    }
    // The unit id is the label's position in the fixed unit table; a label that is
    // not in it (or its first, empty entry) counts as 0.
    const QList<AccessUnit> entries = model->accessUnitList();
    // With entries ["", "m/s"], where "m/s" is at position 4 of units(), a selected value of 4
    // selects entry 1. When several entries match, the last one wins.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].unit.isEmpty())
            continue;
        const qsizetype position = units().indexOf(entries[i].unit);
        const qint64 unitId = position >= 1 ? position : 0;
        if (unitId == *selected)
            model->setSelectedAccessUnitId(int(i));
    }
}
