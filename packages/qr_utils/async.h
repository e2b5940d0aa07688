#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

// Starts a task that nobody awaits. An exception escaping it is logged as
// "Unhandled exception" (QCoro would otherwise drop it silently).
void runDetached(QCoro::Task<> task);

// Awaits a task and gives its failure as the text a user reads (errorText), or an
// empty text when it succeeded. The save steps of the forms show it under the form.
QCoro::Task<QString> failureOf(QCoro::Task<> task);

// The one awaitable for fixed waits (pause after connect, adapter pause,
// stability polls, retries). Its time base can be shortened for tests.
QCoro::Task<> delay(std::chrono::milliseconds duration);

// Scale applied to every delay(): 1.0 in the application, e.g. 0.001 in tests.
void setDelayScale(double scale);
double delayScale();

// Test hook: called on the UI thread each time delay() starts a wait, with the duration
// asked for and the one timed after the scale. Empty (the default) calls nothing.
using DelayObserver = std::function<void(std::chrono::milliseconds asked, std::chrono::milliseconds timed)>;
void setDelayObserver(DelayObserver observer);
