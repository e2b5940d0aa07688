#pragma once

#include "sensor_interface/register_blocks.h"

#include <QByteArray>

#include <cstdint>

// Byte images of the RQ-family blocks, the same over Modbus and over the gateway.
// 32-bit values and floats inside a block follow the connection's word order, which
// the interface's `Codec` knows: it offers rdU32, rdFloat, wrU32 and wrFloat
// (CommonModbus, CommonBluetooth). Readers expect a block of at least the layout's
// size; the caller checks that first.
//
//   "IdAnalogSettings" (48 bytes): channel 1 at 0, channel 2 at 20 (each: u32 value,
//     u32 unit, u32 manual range, float 4 mA scale, float 20 mA scale), u32 error
//     behaviour at 40, u32 channel count at 44.
//   "IdRelaisSettings" (32 bytes): u32 mode, u32 pulse unit, float pulse value,
//     u32 pulse polarity, u32 alarm unit, float alarm value, float hysteresis,
//     u32 alarm limit.
//   "IdRotateLcd" (2 bytes): dim time-out, then flags (1 rotate, 2 dim, 4 key lock).
//   "IdBacklightSet" (2 bytes): brightness, high byte first.

constexpr int kRqAnalogBlockSize = 48;
constexpr int kRqRelaisBlockSize = 32;
constexpr int kRqDisplayBlockSize = 2;

template<typename Codec>
S4_20mA rqAnalogChannelFromBlock(const Codec &codec, const QByteArray &bytes, int at)
{
    S4_20mA channel;
    channel.value = static_cast<int>(codec.rdU32(bytes, at));
    channel.unit = static_cast<int>(codec.rdU32(bytes, at + 4));
    channel.manRange = static_cast<int>(codec.rdU32(bytes, at + 8));
    channel.scale4mA = codec.rdFloat(bytes, at + 12);
    channel.scale20mA = codec.rdFloat(bytes, at + 16);
    return channel;
}

// Every field of `channel` must be set (std::bad_optional_access otherwise).
template<typename Codec>
void rqWriteAnalogChannel(const Codec &codec, QByteArray &bytes, int at, const S4_20mA &channel)
{
    codec.wrU32(bytes, at, static_cast<std::uint32_t>(channel.value.value()));
    codec.wrU32(bytes, at + 4, static_cast<std::uint32_t>(channel.unit.value()));
    codec.wrU32(bytes, at + 8, static_cast<std::uint32_t>(channel.manRange.value()));
    codec.wrFloat(bytes, at + 12, channel.scale4mA.value());
    codec.wrFloat(bytes, at + 16, channel.scale20mA.value());
}

template<typename Codec>
mA4_20 rqAnalogFromBlock(const Codec &codec, const QByteArray &bytes)
{
    mA4_20 settings(static_cast<int>(codec.rdU32(bytes, 44)));
    settings.channel1 = rqAnalogChannelFromBlock(codec, bytes, 0);
    settings.channel2 = rqAnalogChannelFromBlock(codec, bytes, 20);
    settings.errorBehaviour = static_cast<int>(codec.rdU32(bytes, 40));
    return settings;
}

// `second` goes into the place of channel 2: the caller decides what a sensor
// without a filled second channel gets there.
template<typename Codec>
QByteArray rqAnalogBlock(const Codec &codec, const mA4_20 &settings, const S4_20mA &second)
{
    QByteArray bytes(kRqAnalogBlockSize, '\0');
    rqWriteAnalogChannel(codec, bytes, 0, settings.channel1);
    rqWriteAnalogChannel(codec, bytes, 20, second);
    codec.wrU32(bytes, 40, static_cast<std::uint32_t>(settings.errorBehaviour));
    codec.wrU32(bytes, 44, static_cast<std::uint32_t>(settings.channelCount));
    return bytes;
}

// Overwrites every field of `settings` from the block.
template<typename Codec>
void rqRelaisFromBlock(const Codec &codec, const QByteArray &bytes, SRelaisSettings &settings)
{
    settings.relaisMode = static_cast<int>(codec.rdU32(bytes, 0));
    settings.pulseUnit = static_cast<int>(codec.rdU32(bytes, 4));
    settings.pulseValue = codec.rdFloat(bytes, 8);
    settings.pulsePolarity = static_cast<int>(codec.rdU32(bytes, 12));
    settings.alarmUnit = static_cast<int>(codec.rdU32(bytes, 16));
    settings.alarmValue = codec.rdFloat(bytes, 20);
    settings.alarmHysteresis = codec.rdFloat(bytes, 24);
    settings.alarmLimit = static_cast<int>(codec.rdU32(bytes, 28));
}

template<typename Codec>
QByteArray rqRelaisBlock(const Codec &codec, const SRelaisSettings &settings)
{
    QByteArray bytes(kRqRelaisBlockSize, '\0');
    codec.wrU32(bytes, 0, static_cast<std::uint32_t>(settings.relaisMode));
    codec.wrU32(bytes, 4, static_cast<std::uint32_t>(settings.pulseUnit));
    codec.wrFloat(bytes, 8, settings.pulseValue);
    codec.wrU32(bytes, 12, static_cast<std::uint32_t>(settings.pulsePolarity));
    codec.wrU32(bytes, 16, static_cast<std::uint32_t>(settings.alarmUnit));
    codec.wrFloat(bytes, 20, settings.alarmValue);
    codec.wrFloat(bytes, 24, settings.alarmHysteresis);
    codec.wrU32(bytes, 28, static_cast<std::uint32_t>(settings.alarmLimit));
    return bytes;
}

// The "IdRotateLcd" image of `settings`, and its fields read back into `settings`.
QByteArray rqRotateLcdBlock(const displaySetting &settings);
void rqRotateLcdFromBlock(const QByteArray &bytes, displaySetting &settings);
// The "IdBacklightSet" image of the brightness, and the brightness it holds.
QByteArray rqBacklightBlock(const displaySetting &settings);
int rqBrightnessFromBlock(const QByteArray &bytes);

// What getRelaisSettings answers before it reads the block: mode 0, NaN values, the
// pulse unit "m³" and the alarm unit "m³/h" by their numbers in the loaded unit
// definition. Exception "Unit <label> is not defined in the unit definition" when
// either is missing.
SRelaisSettings rqRelaisDefaults();
