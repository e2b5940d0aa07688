#pragma once

#include "plugin_host/method_channel.h"

#include "test_support/test_support.h"

#include <QString>
#include <QVariant>

// The outcome of one channel call as a value, so tests can tabulate replies and errors.
// (Awaiting a throwing task through runTask would never return: the exception is caught here.)
struct CallOutcome {
    enum class Kind { Success, Error, NotImplemented, Failure } kind = Kind::Failure;
    QVariant value;
    QString code;
    QString message;
};

inline QCoro::Task<CallOutcome> captureCall(MethodChannel *channel, QString method, QVariant arguments)
{
    CallOutcome outcome;
    try {
        outcome.value = co_await channel->invokeMethodWithValue(method, arguments);
        outcome.kind = CallOutcome::Kind::Success;
    } catch (const PlatformException &e) {
        outcome.kind = CallOutcome::Kind::Error;
        outcome.code = e.code();
        outcome.message = e.errorMessage();
    } catch (const MissingPluginException &e) {
        outcome.kind = CallOutcome::Kind::NotImplemented;
        outcome.message = e.message();
    } catch (const Exception &e) {
        outcome.kind = CallOutcome::Kind::Failure;
        outcome.message = e.message();
    }
    co_return outcome;
}

inline CallOutcome callChannel(MethodChannel *channel, const QString &method, const QVariant &arguments = QVariant())
{
    return runTask(captureCall(channel, method, arguments));
}
