/*
 * Gives the values tab its two steps on the sensor's display values: a visibility rule evaluated
 * against the sensor, and a unit chosen by the number the unit-selection parameter holds.
 */
#include "pages/actuals/values_page_vm.h"

#include "global_logger/global_logger.h"
#include "qr_sensor/qr_sensor.h"
#include "sensor_config/parameter_lookup.h"
#include "visibility_helper/visibility_helper.h"

ValuesPageVm::ValuesPageVm(LiveValueServices services, QObject *parent)
    : ValueTabVm(services, services.sensor.displayValues, parent)
{
}

ValuesPageVm::~ValuesPageVm()
{
    // Disposes while the object is still a ValuesPageVm; the base destructor then disposes again.
    dispose();
}

QCoro::Task<bool> ValuesPageVm::readVisibility(SensorInterfacePtr iface, SensorValueModelPtr model)
{
    // The base calls this only for models whose visibility rule is set, so dereferencing it is
    // covered.
    co_return co_await VisibilityHelper::evaluateDisplayRule(*model->visibility(), std::move(iface));
}

QCoro::Task<> ValuesPageVm::preselectUnit(SensorInterfacePtr iface, SensorValueModelPtr model)
{
    co_await preselectByUnitDefinition(std::move(iface), std::move(model));
}
