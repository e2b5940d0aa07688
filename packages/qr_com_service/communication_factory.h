#pragma once

#include "connection/connection_params.h"
#include "connection/protocol_type.h"
#include "sensor_config/sensor_type.h"
#include "sensor_interface/sensor_interface.h"

#include <QString>

#include <functional>

// The implementations of SensorInterface, one per row group of the factory table.
enum class InterfaceKind {
    CommonModbus,    // Modbus RTU or TCP while the family is not yet known
    ThModbus,        // TH and LW families over Modbus
    RqModbus,        // RQ, RW and RK families over Modbus
    CommonBluetooth, // the gateway while the family is not yet known
    RqBluetooth,     // RQ, RW and RK families over the gateway
    RqSim,           // the simulator
};

QString interfaceKindName(InterfaceKind kind);

// What a creator is given: the arguments of CommunicationFactory::create.
struct InterfaceRequest {
    DeviceFamilyEnum family;
    ProtocolType protocol;
    ConnectionParamsPtr params;
    QString definitionPath; // asset path of the register map; empty while the type is unknown
    bool useServiceAdapter;
};

// Builds the interface object of one kind (it neither initialises nor connects it).
using InterfaceCreator = std::function<SensorInterfacePtr(const InterfaceRequest &request)>;

// Decides which implementation serves a family over a protocol and creates it.
//
// The table (kindFor) and its refusals are fixed here. The objects are built by one
// creator per kind: the simulator's is built in; the Modbus and gateway
// implementations plug theirs in with setCreator (see default_creators.cpp), so
// this package does not depend on them.
class CommunicationFactory {
public:
    // Dispatches by protocol: Modbus, Bluetooth, Sim; any other value raises
    // Exception "Unsupported protocol".
    static SensorInterfacePtr create(DeviceFamilyEnum family, ProtocolType protocol, ConnectionParamsPtr params,
                                     QString definitionPath, bool useServiceAdapter);
    static SensorInterfacePtr createModbusInterface(DeviceFamilyEnum family, ConnectionParamsPtr params,
                                                    QString definitionPath, bool useServiceAdapter);
    // The gateway ignores the service-adapter choice.
    static SensorInterfacePtr createBluetoothInterface(DeviceFamilyEnum family, ConnectionParamsPtr params,
                                                       QString definitionPath);
    // The simulator uses neither parameters nor register map.
    static SensorInterfacePtr createSimInterface(DeviceFamilyEnum family);

    // The kind that serves the family over the protocol, or the refusal:
    // UnsupportedError "Unsupported sensor type for Modbus-TCP" (for RTU too),
    // "Unsupported sensor type for Bluetooth", "Sensor type <family> is not
    // supported by the simulator", Exception "Unsupported protocol".
    static InterfaceKind kindFor(DeviceFamilyEnum family, ProtocolType protocol);

    // Installs the creator of a kind (an empty function removes it) and answers the
    // one it replaces. Creating a kind without a creator raises UnimplementedError.
    static InterfaceCreator setCreator(InterfaceKind kind, InterfaceCreator creator);
    static bool hasCreator(InterfaceKind kind);

private:
    static SensorInterfacePtr build(InterfaceKind kind, const InterfaceRequest &request);
};
