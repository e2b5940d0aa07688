#pragma once

#include "sensor_interface/sensor_interface.h"

// The device interface of the TH and LW families. They offer nothing beyond
// SensorInterface; the class names the family so that callers can tell a TH/LW
// interface from the family-less one.
class ThInterface : public SensorInterface {
public:
    ~ThInterface() override;

protected:
    ThInterface() = default;
};
