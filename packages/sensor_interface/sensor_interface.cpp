#include "sensor_interface/sensor_interface.h"

SensorInterface::~SensorInterface() = default;

QCoro::Task<bool> SensorInterface::takeClientFrom(std::shared_ptr<SensorInterface> previous)
{
    Q_UNUSED(previous);
    co_return false;
}

bool SensorInterface::isTimeoutDetected() const
{
    return false;
}

RqInterface *SensorInterface::rqFamily()
{
    return nullptr;
}

bool SensorInterface::keepsLinkOf(const SensorInterface &previous) const
{
    Q_UNUSED(previous);
    return false;
}
