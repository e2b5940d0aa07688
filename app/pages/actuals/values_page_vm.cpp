#include "pages/actuals/values_page_vm.h"

#include "global_logger/global_logger.h"
#include "qr_sensor/qr_sensor.h"
#include "sensor_config/config_manager.h"
#include "sensor_config/parameter_lookup.h"

ValuesPageVm::ValuesPageVm(CommunicationService &comserv, QrSensor &sensor, QObject *parent)
    : ValueTabVm(comserv, sensor, sensor.displayValues, parent)
{
}

ValuesPageVm::~ValuesPageVm()
{
    dispose();
}

QCoro::Task<bool> ValuesPageVm::readVisibility(SensorInterfacePtr iface, SensorValueModelPtr model)
{
    const DependingOn rule = *model->visibility();
    const QString id = rule.formula.parameter;
    std::optional<ParaValue> value;
    if (const std::optional<Parameter> parameter = getParameterById(id)) {
        value = co_await iface->getPara(*parameter);
    } else if (rule.formula.rule == FormulaType::deviceType) {
        // The device type is no device parameter: the loaded configuration knows it.
        if (const auto config = ConfigManager::instance().config())
            value = ParaValue(config->deviceFamily);
    } else {
        GlobalLogger::error(QStringLiteral("Parameter mit ID %1 nicht gefunden").arg(id));
    }
    co_return rule.evaluate(toVariant(value));
}

QCoro::Task<> ValuesPageVm::preselectUnit(SensorInterfacePtr iface, SensorValueModelPtr model)
{
    co_await preselectByUnitDefinition(std::move(iface), std::move(model));
}

QCoro::Task<> ValuesPageVm::preselectByUnitDefinition(SensorInterfacePtr iface, SensorValueModelPtr model)
{
    const std::optional<ParaValue> value = co_await readUnitSelection(iface, model->accessUnitIndex());
    if (!value)
        co_return;
    const std::optional<qint64> selected = paraInt(value);
    if (!selected) {
        // A unit selection that is no number keeps the unit; the values still show.
        GlobalLogger::error(QStringLiteral("Unit selection %1 is not an integer: %2")
                                .arg(model->accessUnitIndex(), paraValueText(value)));
        co_return;
    }
    selectByUnitDefinition(*model, *selected);
}
