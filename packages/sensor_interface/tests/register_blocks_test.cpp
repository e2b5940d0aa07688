/*
 * Tests the plain settings records, ParaValue's typed reads and text, and the byte layouts of the
 * RS-485 and Modbus TCP timeout blocks. Each record is checked in its default state. The two block
 * codecs are checked in both directions, and the analog record is checked on how a channel moves
 * from empty to filled.
 */
#include "sensor_interface/para_value.h"
#include "sensor_interface/register_blocks.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(RegisterBlocks, NewAnalogRecordHasEmptyChannelsWhoseFieldsRefuseToBeRead)
{
    // The constructor argument becomes channelCount, while errorBehaviour starts at zero and both
    // channels start empty.
    mA4_20 settings(2);
    EXPECT_EQ(settings.channelCount, 2);
    EXPECT_EQ(settings.errorBehaviour, 0);
    EXPECT_TRUE(settings.channel1.isEmpty());
    EXPECT_TRUE(settings.channel2.isEmpty());
    EXPECT_FALSE(settings.channel1.hasValues());
    // An unset field is checked, never undefined behaviour.
    EXPECT_THROW((void)settings.channel1.scale20mA.value(), std::bad_optional_access);

    // Setting only value makes the channel non-empty, but hasValues stays false until unit,
    // manRange and both scale ends are also set.
    settings.channel1.value = 1;
    EXPECT_FALSE(settings.channel1.isEmpty());
    EXPECT_FALSE(settings.channel1.hasValues());
    settings.channel1.unit = 14;
    settings.channel1.manRange = 0;
    settings.channel1.scale4mA = 0.0;
    settings.channel1.scale20mA = 500.0;
    EXPECT_TRUE(settings.channel1.hasValues());
}

TEST(RegisterBlocks, ReadingDefaults)
{
    const Rs485Setting rs485;
    EXPECT_EQ(rs485, (Rs485Setting{1, 4, 0, 2, 0, 0xABCD}));
    const SRelaisSettings relais;
    EXPECT_EQ(relais.relaisMode, 0);
    // NaN marks an unread float, so it is checked with isnan, since NaN never compares equal to
    // itself.
    EXPECT_TRUE(std::isnan(relais.pulseValue) && std::isnan(relais.alarmValue) && std::isnan(relais.alarmHysteresis));
    EXPECT_EQ(displaySetting{}, (displaySetting{0, false, false, 0, false}));
}

TEST(ParaValue, TypedReadsAndText)
{
    const std::optional<ParaValue> integer = ParaValue(qint64(24));
    const std::optional<ParaValue> real = ParaValue(53.1);
    const std::optional<ParaValue> text = ParaValue(QStringLiteral("Air"));
    EXPECT_EQ(paraInt(integer), 24);
    // A real is not truncated into an integer read; it gives nullopt.
    EXPECT_EQ(paraInt(real), std::nullopt);
    EXPECT_EQ(paraReal(integer), 24.0); // an integer reads as a real too
    EXPECT_EQ(paraText(text), QStringLiteral("Air"));
    // A missing value prints as the text null, and a byte array prints as space-separated hex
    // pairs.
    EXPECT_EQ(paraValueText(std::optional<ParaValue>{}), QStringLiteral("null"));
    EXPECT_EQ(paraValueText(ParaValue(QByteArray::fromHex("0a03"))), QStringLiteral("0a 03"));
}

TEST(RegisterBlocks, Rs485BlockIsSixBigEndianWordsInStoredOrder)
{
    // The block word order differs from the field order: words 3 and 4 feed fields 4 and 3, and
    // words 5 and 6 feed fields 6 and 5.
    const QByteArray block = QByteArray::fromHex("0011" "0004" "0002" "0001" "dcba" "ffff");
    const Rs485Setting setting = rs485FromBlock(block);
    EXPECT_EQ(setting, (Rs485Setting{0x11, 4, 1, 2, 0xFFFF, 0xDCBA}));
    EXPECT_EQ(rs485Block(setting), block);
    // Values wider than a word keep their low 16 bits.
    EXPECT_EQ(rs485Block(Rs485Setting{0x10011, 4, 1, 2, 0, 0xDCBA}).left(2), QByteArray::fromHex("0011"));
}

TEST(RegisterBlocks, MbTcpTimeoutIsLowByteFirst)
{
    EXPECT_EQ(mbTcpTimeoutBlock(0x012C), QByteArray::fromHex("2c01"));
    EXPECT_EQ(mbTcpTimeoutFromBlock(QByteArray::fromHex("2c01")), 300);
    // Only the first two bytes are read, so the trailing 00 changes nothing.
    EXPECT_EQ(mbTcpTimeoutFromBlock(QByteArray::fromHex("ffff00")), 0xFFFF);
}
