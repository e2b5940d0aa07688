#pragma once

// Implemented by the Modbus interfaces: whether requests have kept timing out for
// more than 2 s. Answered at once, without device traffic. CommunicationService and
// the live-value worker find it by a cast; other interfaces have no such state.
class TimeoutTracking {
public:
    virtual ~TimeoutTracking() = default;
    virtual bool isTimeoutDetected() const = 0;
};
