/*
 * Supplies the table CommunicationFactory starts with: one free function per InterfaceKind, each
 * building the matching concrete class from the fields of an InterfaceRequest.
 */
#include "qr_com_service/default_creators.h"

#include "common_bluetooth/common_bluetooth.h"
#include "common_modbus/common_modbus.h"
#include "rq_bluetooth/rq_bluetooth.h"
#include "rq_modbus/rq_modbus.h"
#include "rq_sim/rq_sim.h"
#include "th_modbus/th_modbus.h"

#include <memory>

namespace {

// The request is ignored entirely.
SensorInterfacePtr createRqSim(const InterfaceRequest &)
{
    return std::make_shared<RqSim>();
}

SensorInterfacePtr createCommonModbus(const InterfaceRequest &request)
{
    // CommonModbus and CommonBluetooth take the path first. ThModbus and RqModbus take the params
    // first.
    return std::make_shared<CommonModbus>(request.definitionPath, request.params, request.useServiceAdapter);
}

SensorInterfacePtr createThModbus(const InterfaceRequest &request)
{
    return std::make_shared<ThModbus>(request.params, request.definitionPath, request.useServiceAdapter);
}

SensorInterfacePtr createRqModbus(const InterfaceRequest &request)
{
    return std::make_shared<RqModbus>(request.params, request.definitionPath, request.useServiceAdapter);
}

SensorInterfacePtr createCommonBluetooth(const InterfaceRequest &request)
{
    // The Bluetooth classes receive no useServiceAdapter.
    return std::make_shared<CommonBluetooth>(request.definitionPath, request.params);
}

SensorInterfacePtr createRqBluetooth(const InterfaceRequest &request)
{
    return std::make_shared<RqBluetooth>(request.definitionPath, request.params);
}

} // namespace

// Each of the six kinds gets an entry, so hasCreator is true for every kind until setCreator
// removes one.
QMap<InterfaceKind, InterfaceCreator> defaultInterfaceCreators()
{
    QMap<InterfaceKind, InterfaceCreator> table;
    table.insert(InterfaceKind::RqSim, &createRqSim);
    table.insert(InterfaceKind::CommonModbus, &createCommonModbus);
    table.insert(InterfaceKind::ThModbus, &createThModbus);
    table.insert(InterfaceKind::RqModbus, &createRqModbus);
    table.insert(InterfaceKind::CommonBluetooth, &createCommonBluetooth);
    table.insert(InterfaceKind::RqBluetooth, &createRqBluetooth);
    return table;
}
