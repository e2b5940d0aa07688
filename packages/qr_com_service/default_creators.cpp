#include "qr_com_service/default_creators.h"

#include "rq_sim/rq_sim.h"

#include <memory>

namespace {

SensorInterfacePtr createRqSim(const InterfaceRequest &)
{
    return std::make_shared<RqSim>();
}

} // namespace

QMap<InterfaceKind, InterfaceCreator> defaultInterfaceCreators()
{
    QMap<InterfaceKind, InterfaceCreator> table;
    table.insert(InterfaceKind::RqSim, &createRqSim);
    return table;
}
