#include "sensor_interface/register_block_access.h"

QCoro::Task<Rs485Setting> readRs485Block(SensorInterface &link, std::optional<ModbusRegisterConfig> entry,
                                         RegisterLogLine warn)
{
    if (!entry)
        co_return Rs485Setting();
    const std::optional<QByteArray> bytes = co_await link.getBytes(*entry);
    if (!bytes)
        co_return Rs485Setting();
    if (bytes->size() < kRs485BlockSize) {
        warn(QStringLiteral("IdModbusId holds %1 bytes, 12 are needed").arg(bytes->size()));
        co_return Rs485Setting();
    }
    co_return rs485FromBlock(*bytes);
}

QCoro::Task<> writeRs485Block(SensorInterface &link, std::optional<ModbusRegisterConfig> entry, Rs485Setting setting)
{
    if (entry)
        co_await link.writeBytes(*entry, rs485Block(setting));
}

QCoro::Task<std::optional<int>> readMbTcpTimeoutBlock(SensorInterface &link, std::optional<ModbusRegisterConfig> entry)
{
    if (!entry)
        co_return std::nullopt;
    const std::optional<QByteArray> bytes = co_await link.getBytes(*entry);
    if (!bytes || bytes->size() < 2)
        co_return std::nullopt;
    co_return mbTcpTimeoutFromBlock(*bytes);
}

QCoro::Task<> writeMbTcpTimeoutBlock(SensorInterface &link, std::optional<ModbusRegisterConfig> entry, int seconds)
{
    if (entry)
        co_await link.writeBytes(*entry, mbTcpTimeoutBlock(seconds));
}
