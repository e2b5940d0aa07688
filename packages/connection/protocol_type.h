#pragma once

#include <QString>

// The kind of link a device interface is created for. The value is the index that
// selects the branch of CommunicationFactory; the name is also the "type" text of a
// sensor configuration's interface entry ("Modbus", "Bluetooth", "Sim").
enum class ProtocolType : int {
    Modbus = 0,
    Bluetooth = 1,
    Sim = 2,
};

inline QString protocolTypeName(ProtocolType type)
{
    switch (type) {
    case ProtocolType::Modbus:
        return QStringLiteral("Modbus");
    case ProtocolType::Bluetooth:
        return QStringLiteral("Bluetooth");
    case ProtocolType::Sim:
        return QStringLiteral("Sim");
    }
    return QString();
}
