/*
 * Holds ModbusClient's shared part: its starting response time-out, a process-wide time-out
 * observer, the client logger and the check before transact().
 */
#include "modbus_client/modbus_client.h"

#include "qr_utils/errors.h"

ModbusClient::ModbusClient(std::chrono::milliseconds responseTimeout) : m_responseTimeout(responseTimeout) {}

namespace {
// One observer for all clients in the process; empty means nothing is told.
ModbusClient::TimeoutObserver g_timeoutObserver;
}

void ModbusClient::setTimeoutObserver(TimeoutObserver observer)
{
    g_timeoutObserver = std::move(observer);
}

void ModbusClient::noteResponseTimeout(std::chrono::milliseconds timeout)
{
    if (g_timeoutObserver)
        g_timeoutObserver(timeout);
}

Logger &ModbusClient::logger()
{
    static Logger &log = Logger::get(QStringLiteral("ModbusClient"));
    return log;
}

QCoro::Task<ModbusResponseCode> ModbusClient::send(ModbusRequest request)
{
    // send is not a coroutine, so an empty request throws at the call, before any task exists.
    if (!request.isValid() || request.pdu().isEmpty())
        throw Exception(QStringLiteral("Empty Modbus request"));
    return transact(std::move(request));
}
