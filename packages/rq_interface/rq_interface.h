#pragma once

#include "sensor_interface/register_blocks.h"
#include "sensor_interface/sensor_interface.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>

// The device interface of the RQ, RW and RK families: the analog outputs, the
// relay/pulse/alarm output, the display and the status word besides every
// operation of SensorInterface.
class RqInterface : public SensorInterface {
public:
    ~RqInterface() override;

    virtual QCoro::Task<std::optional<mA4_20>> get4_20mASettings() = 0;
    virtual QCoro::Task<> set4_20mASettings(mA4_20 settings) = 0;
    virtual QCoro::Task<std::optional<SRelaisSettings>> getRelaisSettings() = 0;
    virtual QCoro::Task<> setRelaisSettings(SRelaisSettings settings) = 0;
    virtual QCoro::Task<std::optional<displaySetting>> getDisplaySet() = 0;
    virtual QCoro::Task<> setDisplaySet(displaySetting settings) = 0;
    // The 32-bit status word: bit n set means status message n is active.
    virtual QCoro::Task<std::optional<std::uint32_t>> getErrorcode() = 0;

    RqInterface *rqFamily() override { return this; }

protected:
    RqInterface() = default;
};
