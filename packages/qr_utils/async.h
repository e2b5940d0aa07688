#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

// Starts a task that nobody awaits. An exception escaping it is logged as
// "Unhandled exception" (QCoro would otherwise drop it silently).
void runDetached(QCoro::Task<> task);

// The one awaitable for fixed waits (pause after connect, adapter pause,
// stability polls, retries). Its time base can be shortened for tests.
QCoro::Task<> delay(std::chrono::milliseconds duration);

// Scale applied to every delay(): 1.0 in the application, e.g. 0.001 in tests.
void setDelayScale(double scale);
double delayScale();
