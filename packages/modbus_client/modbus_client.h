#pragma once

#include "modbus_client/modbus_async.h"
#include "modbus_client/modbus_request.h"
#include "modbus_client/modbus_response_code.h"

#include "global_logger/logger.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

// A Modbus client on one connection (TCP socket or serial line).
//
// Requests go on the wire one at a time; callers that send while another
// request is out wait in order of arrival. Every request ends with a response
// code within its response time-out (the request's own, else the client's,
// 3 s by default); time-outs run in real time. The client never connects by
// itself: sending on a closed client gives connectionFailed.
//
// Clients are owned through std::shared_ptr (create() of the subclasses); a
// request in progress keeps its client alive until it ends. All calls happen
// on the thread of the Qt event loop that the client lives in.
class ModbusClient : public std::enable_shared_from_this<ModbusClient> {
public:
    static constexpr std::chrono::milliseconds defaultResponseTimeout{3000};

    virtual ~ModbusClient() = default;
    ModbusClient(const ModbusClient &) = delete;
    ModbusClient &operator=(const ModbusClient &) = delete;

    // Opens the connection (closing an open one first); true when it is open.
    // Waits for the request on the wire, if any, and goes before queued ones.
    virtual QCoro::Task<bool> connect() = 0;
    // Closes the connection, after the request on the wire, before queued ones
    // (which then end with connectionFailed).
    virtual QCoro::Task<> disconnect() = 0;
    virtual bool isConnected() const = 0;
    // Why the link last failed, in words for the user: a connect() that did not go
    // through ("Connection refused") or an open link that went down. Empty after a
    // connect that went through or when the link gave no reason.
    virtual QString connectError() const { return m_connectError; }

    // Sends the request and waits for its end; the outcome is also recorded in
    // the request (value, answer). Never raises for device or link faults; an
    // empty request raises Exception at once.
    QCoro::Task<ModbusResponseCode> send(ModbusRequest request);

    std::chrono::milliseconds responseTimeout() const { return m_responseTimeout; }
    void setResponseTimeout(std::chrono::milliseconds timeout) { m_responseTimeout = timeout; }

    // Requests waiting for the line (not counting the one on the wire).
    int queuedRequests() const { return m_line.waiting(); }

    // The client's logger "ModbusClient": wire traffic at FINE, decoded values
    // at INFO, malformed answers at WARNING.
    static Logger &logger();

    // Test hook: told the response time-out of each request where its wait is armed,
    // so a test checks the time-out asked for instead of timing it. Empty: nothing.
    using TimeoutObserver = std::function<void(std::chrono::milliseconds)>;
    static void setTimeoutObserver(TimeoutObserver observer);

protected:
    explicit ModbusClient(std::chrono::milliseconds responseTimeout);

    // The clients call this where a request's wait for its answer starts.
    static void noteResponseTimeout(std::chrono::milliseconds timeout);

    // Takes the line (m_line, in order of arrival), carries one request over
    // it and records its outcome with request.finish(). One coroutine per
    // request: the client's hot path.
    virtual QCoro::Task<ModbusResponseCode> transact(ModbusRequest request) = 0;

    std::chrono::milliseconds timeoutFor(const ModbusRequest &request) const
    {
        return request.responseTimeout().value_or(m_responseTimeout);
    }

    ModbusLineLock m_line;
    QString m_connectError;

private:
    std::chrono::milliseconds m_responseTimeout;
};
