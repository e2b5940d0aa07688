/*
 * Maps a device family and a protocol to an implementation kind, then builds that kind through a
 * table of creator functions that lives for the whole process. create picks one of three entry
 * points by protocol. Each entry point asks kindFor for the kind, which throws on a refusal, and
 * passes an InterfaceRequest to build. The table is filled from defaultInterfaceCreators() on
 * first use, and setCreator can replace or remove entries. build raises UnimplementedError when a
 * kind has no creator or its creator returns null.
 */
#include "qr_com_service/communication_factory.h"

#include "qr_com_service/default_creators.h"
#include "qr_utils/errors.h"

#include <QMap>

#include <utility>

namespace {

// A function-local static is filled once, on the first call, so the defaults are in place before
// any setCreator, hasCreator or build touches it. Changes made through setCreator last until the
// process ends; that is why the test puts back what it removed.
QMap<InterfaceKind, InterfaceCreator> &creators()
{
    static QMap<InterfaceKind, InterfaceCreator> table = defaultInterfaceCreators();
    return table;
}

} // namespace

// Gives the text used in build's error message, for example RqModbus gives "RqModbus". A value
// outside the six enumerators gives an empty string.
QString interfaceKindName(InterfaceKind kind)
{
    switch (kind) {
    case InterfaceKind::CommonModbus:
        return QStringLiteral("CommonModbus");
    case InterfaceKind::ThModbus:
        return QStringLiteral("ThModbus");
    case InterfaceKind::RqModbus:
        return QStringLiteral("RqModbus");
    case InterfaceKind::CommonBluetooth:
        return QStringLiteral("CommonBluetooth");
    case InterfaceKind::RqBluetooth:
        return QStringLiteral("RqBluetooth");
    case InterfaceKind::RqSim:
        return QStringLiteral("RqSim");
    }
    return QString();
}

// Every protocol accepts unknown. Modbus and Bluetooth then give their common kinds, and the
// simulator gives RqSim. For example, RW over Bluetooth gives RqBluetooth, while TH over Bluetooth
// throws UnsupportedError.
InterfaceKind CommunicationFactory::kindFor(DeviceFamilyEnum family, ProtocolType protocol)
{
    switch (protocol) {
    case ProtocolType::Modbus:
        switch (family) {
        case DeviceFamilyEnum::unknown:
            return InterfaceKind::CommonModbus;
        case DeviceFamilyEnum::TH:
        case DeviceFamilyEnum::LW:
            return InterfaceKind::ThModbus;
        case DeviceFamilyEnum::RQ:
        case DeviceFamilyEnum::RW:
        case DeviceFamilyEnum::RK:
            return InterfaceKind::RqModbus;
        default:
            // The same text for RTU and TCP parameters.
            throw UnsupportedError(QStringLiteral("Unsupported sensor type for Modbus-TCP"));
        }
    case ProtocolType::Bluetooth:
        switch (family) {
        case DeviceFamilyEnum::unknown:
            return InterfaceKind::CommonBluetooth;
        case DeviceFamilyEnum::RQ:
        case DeviceFamilyEnum::RW:
        case DeviceFamilyEnum::RK:
            return InterfaceKind::RqBluetooth;
        default:
            throw UnsupportedError(QStringLiteral("Unsupported sensor type for Bluetooth"));
        }
    // The simulator serves only unknown and RQ. The refusal names the family through
    // deviceFamilyLabel, unlike the two fixed Modbus and Bluetooth texts.
    case ProtocolType::Sim:
        if (family == DeviceFamilyEnum::unknown || family == DeviceFamilyEnum::RQ)
            return InterfaceKind::RqSim;
        throw UnsupportedError(
            QStringLiteral("Sensor type %1 is not supported by the simulator").arg(deviceFamilyLabel(family)));
    }
    // Reached only for a protocol value that none of the three cases match, such as
    // static_cast<ProtocolType>(3) in the test. It throws the base Exception, not
    // UnsupportedError.
    throw Exception(QStringLiteral("Unsupported protocol"));
}

// The simulator branch drops params, definitionPath and useServiceAdapter. The other two branches
// move them into the typed entry point.
SensorInterfacePtr CommunicationFactory::create(DeviceFamilyEnum family, ProtocolType protocol,
                                                ConnectionParamsPtr params, QString definitionPath,
                                                bool useServiceAdapter)
{
    switch (protocol) {
    case ProtocolType::Modbus:
        return createModbusInterface(family, std::move(params), std::move(definitionPath), useServiceAdapter);
    case ProtocolType::Bluetooth:
        return createBluetoothInterface(family, std::move(params), std::move(definitionPath));
    case ProtocolType::Sim:
        return createSimInterface(family);
    }
    throw Exception(QStringLiteral("Unsupported protocol"));
}

SensorInterfacePtr CommunicationFactory::createModbusInterface(DeviceFamilyEnum family, ConnectionParamsPtr params,
                                                               QString definitionPath, bool useServiceAdapter)
{
    const InterfaceKind kind = kindFor(family, ProtocolType::Modbus);
    // kindFor runs before build, so a refused family throws before any creator is called. The
    // request repeats the caller's arguments so the creator sees exactly what create was given.
    return build(kind, {family, ProtocolType::Modbus, std::move(params), std::move(definitionPath), useServiceAdapter});
}

SensorInterfacePtr CommunicationFactory::createBluetoothInterface(DeviceFamilyEnum family, ConnectionParamsPtr params,
                                                                  QString definitionPath)
{
    const InterfaceKind kind = kindFor(family, ProtocolType::Bluetooth);
    // useServiceAdapter is always false here, whatever the caller wanted.
    return build(kind, {family, ProtocolType::Bluetooth, std::move(params), std::move(definitionPath), false});
}

SensorInterfacePtr CommunicationFactory::createSimInterface(DeviceFamilyEnum family)
{
    const InterfaceKind kind = kindFor(family, ProtocolType::Sim);
    // The request carries null params and an empty path.
    return build(kind, {family, ProtocolType::Sim, nullptr, QString(), false});
}

InterfaceCreator CommunicationFactory::setCreator(InterfaceKind kind, InterfaceCreator creator)
{
    // value() returns an empty function when the kind is absent, so previous is empty if there was
    // no creator. Passing previous back later restores the old state, including removal.
    InterfaceCreator previous = creators().value(kind);
    if (creator)
        creators().insert(kind, std::move(creator));
    else
        creators().remove(kind);
    return previous;
}

bool CommunicationFactory::hasCreator(InterfaceKind kind)
{
    // An empty std::function converts to false, so a removed kind reports no creator.
    return static_cast<bool>(creators().value(kind));
}

SensorInterfacePtr CommunicationFactory::build(InterfaceKind kind, const InterfaceRequest &request)
{
    const InterfaceCreator creator = creators().value(kind);
    // A missing creator and a creator that returns null raise the same UnimplementedError text,
    // for example "No implementation of RqModbus is available".
    if (!creator)
        throw UnimplementedError(QStringLiteral("No implementation of %1 is available").arg(interfaceKindName(kind)));
    SensorInterfacePtr created = creator(request);
    if (!created)
        throw UnimplementedError(QStringLiteral("No implementation of %1 is available").arg(interfaceKindName(kind)));
    return created;
}
