#pragma once

#include "qr_com_service/communication_service.h"
#include "qr_utils/errors.h"

// The interface of the selected sensor, for a service that cannot run without one.
inline SensorInterfacePtr requireInterface(CommunicationService &comserv)
{
    SensorInterfacePtr iface = comserv.currentInterface();
    if (!iface)
        throw StateError(QStringLiteral("Sensor is not selected."));
    return iface;
}
