/*
 * Reads and writes the two interface blocks over any SensorInterface by joining the register
 * lookup with the byte codecs. Each function first turns a missing map entry into an error through
 * requireRegister. It then makes a single getBytes or writeBytes call on the link and converts
 * with the block codecs. A read answers none rather than decode a block that is too short.
 */
#include "sensor_interface/register_block_access.h"

#include "qr_utils/errors.h"

ModbusRegisterConfig requireRegister(const std::optional<ModbusRegisterConfig> &entry, const QString &id)
{
    // Raises before any link traffic, so a missing block never leads to a read or a write.
    if (!entry)
        throw Exception(QStringLiteral("%1 is not available on this sensor").arg(id));
    return *entry;
}

QCoro::Task<std::optional<Rs485Setting>> readRs485Block(SensorInterface &link,
                                                        std::optional<ModbusRegisterConfig> entry, RegisterLogLine warn)
{
    const ModbusRegisterConfig reg = requireRegister(entry, QStringLiteral("IdModbusId"));
    const std::optional<QByteArray> bytes = co_await link.getBytes(reg);
    if (!bytes)
        co_return std::nullopt;
    // This check guards rs485FromBlock, which only asserts the size; a 10-byte answer gives the
    // warning and none.
    if (bytes->size() < kRs485BlockSize) {
        warn(QStringLiteral("IdModbusId holds %1 bytes, 12 are needed").arg(bytes->size()));
        co_return std::nullopt;
    }
    co_return rs485FromBlock(*bytes);
}

QCoro::Task<> writeRs485Block(SensorInterface &link, std::optional<ModbusRegisterConfig> entry, Rs485Setting setting)
{
    const ModbusRegisterConfig reg = requireRegister(entry, QStringLiteral("IdModbusId"));
    co_await link.writeBytes(reg, rs485Block(setting));
}

QCoro::Task<std::optional<int>> readMbTcpTimeoutBlock(SensorInterface &link, std::optional<ModbusRegisterConfig> entry)
{
    const ModbusRegisterConfig reg = requireRegister(entry, QStringLiteral("IdMbTcpTOut"));
    const std::optional<QByteArray> bytes = co_await link.getBytes(reg);
    // An unreadable block and one under two bytes both answer none, and unlike the RS-485 read no
    // warning is written.
    if (!bytes || bytes->size() < 2)
        co_return std::nullopt;
    co_return mbTcpTimeoutFromBlock(*bytes);
}

QCoro::Task<> writeMbTcpTimeoutBlock(SensorInterface &link, std::optional<ModbusRegisterConfig> entry, int seconds)
{
    const ModbusRegisterConfig reg = requireRegister(entry, QStringLiteral("IdMbTcpTOut"));
    co_await link.writeBytes(reg, mbTcpTimeoutBlock(seconds));
}
