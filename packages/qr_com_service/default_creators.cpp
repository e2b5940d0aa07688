#include "qr_com_service/default_creators.h"

#include "common_modbus/common_modbus.h"
#include "rq_sim/rq_sim.h"

#include <memory>

namespace {

SensorInterfacePtr createRqSim(const InterfaceRequest &)
{
    return std::make_shared<RqSim>();
}

SensorInterfacePtr createCommonModbus(const InterfaceRequest &request)
{
    return std::make_shared<CommonModbus>(request.definitionPath, request.params, request.useServiceAdapter);
}

} // namespace

QMap<InterfaceKind, InterfaceCreator> defaultInterfaceCreators()
{
    QMap<InterfaceKind, InterfaceCreator> table;
    table.insert(InterfaceKind::RqSim, &createRqSim);
    table.insert(InterfaceKind::CommonModbus, &createCommonModbus);
    return table;
}
