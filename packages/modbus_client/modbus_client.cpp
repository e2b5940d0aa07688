#include "modbus_client/modbus_client.h"

#include "qr_utils/errors.h"

ModbusClient::ModbusClient(std::chrono::milliseconds responseTimeout) : m_responseTimeout(responseTimeout) {}

Logger &ModbusClient::logger()
{
    static Logger &log = Logger::get(QStringLiteral("ModbusClient"));
    return log;
}

QCoro::Task<ModbusResponseCode> ModbusClient::send(ModbusRequest request)
{
    if (!request.isValid() || request.pdu().isEmpty())
        throw Exception(QStringLiteral("Empty Modbus request"));
    // The frame keeps the client alive until the request has ended.
    const std::shared_ptr<ModbusClient> self = weak_from_this().lock();
    co_await m_line.acquire();
    ModbusLineHold hold(m_line);
    const auto timeout = request.responseTimeout().value_or(m_responseTimeout);
    ModbusResponseCode code;
    try {
        code = co_await exchange(request, timeout);
    } catch (const std::exception &e) {
        logger().severe(QStringLiteral("%1: request failed: %2").arg(request.name(), errorText(e)));
        code = request.finish(ModbusResponseCode::undefinedErrorCode);
    }
    co_return code;
}
