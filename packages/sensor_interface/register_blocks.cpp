/*
 * Converts the two interface blocks between bytes and records. The RS-485 block is six big-endian
 * 16-bit words. The TCP time-out is one 16-bit value with the low byte first.
 */
#include "sensor_interface/register_blocks.h"

#include <QtEndian>

Rs485Setting rs485FromBlock(const QByteArray &block)
{
    Q_ASSERT(block.size() >= kRs485BlockSize);
    auto word = [&block](int index) { return static_cast<int>(qFromBigEndian<quint16>(block.constData() + index * 2)); };
    Rs485Setting setting;
    setting.unitId = word(0);
    setting.baudRateIdx = word(1);
    setting.parityIdx = word(2);
    setting.stopBitsIdx = word(3);
    setting.wordOrder = word(4);
    setting.sixthSetting = word(5);
    return setting;
}

int mbTcpTimeoutFromBlock(const QByteArray &block)
{
    Q_ASSERT(block.size() >= 2);
    // Low byte first: bytes 0x2C 0x01 give 44 + 256 * 1 = 300 seconds.
    return static_cast<quint8>(block[0]) + 256 * static_cast<quint8>(block[1]);
}

QByteArray mbTcpTimeoutBlock(int seconds)
{
    QByteArray block(2, '\0');
    block[0] = static_cast<char>(seconds & 0xFF);
    // Only the low 16 bits survive: 70000 seconds is stored as 4464.
    block[1] = static_cast<char>((seconds >> 8) & 0xFF);
    return block;
}

QByteArray rs485Block(const Rs485Setting &setting)
{
    const int words[6] = {setting.unitId,      setting.baudRateIdx, setting.parityIdx,
                          setting.stopBitsIdx, setting.wordOrder,   setting.sixthSetting};
    QByteArray block(kRs485BlockSize, '\0');
    // Word i lands at byte offset 2i, in the same field order rs485FromBlock reads; a field of
    // 0x1ABCD keeps only 0xABCD.
    for (int i = 0; i < 6; ++i)
        qToBigEndian(static_cast<quint16>(words[i] & 0xFFFF), block.data() + i * 2);
    return block;
}
