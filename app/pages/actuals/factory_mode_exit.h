#pragma once

#include "sensor_interface/sensor_interface.h"

#include <QCoro/QCoroTask>

#include <chrono>

// Leaving the sensor's factory mode, which the raw-values tab enters while it is shown.
// The quit command is sent when the tab goes; when it cannot reach the sensor (the
// link dropped) the exit stays pending and the next value tab to start on a link
// sends it first, so a sensor is not left in factory mode by a lost connection.
class FactoryModeExit {
public:
    // Sends the quit command; a failure is logged and leaves the exit pending.
    static QCoro::Task<> leave(SensorInterfacePtr iface);
    // Sends the quit command when an earlier one could not be delivered.
    static QCoro::Task<> leavePending(SensorInterfacePtr iface);
    static bool isPending();
    static void setPending(bool pending);

    // Sends the quit command and waits for it (or for `limit`) before the program
    // ends: the event loop is already stopping then, so this runs a short local one.
    static void leaveBeforeExit(SensorInterfacePtr iface, std::chrono::milliseconds limit);
};
