#pragma once

#include <QByteArray>

#include <cstdint>
#include <limits>
#include <optional>

// Plain records that carry register blocks between the device interfaces and the
// pages. The reading operation creates them with these defaults and overwrites what
// it reads; their byte images belong to the interfaces that read and write them,
// except where several interfaces share one image (below each record).

// The sensor's RS-485 Modbus interface (the "IdModbusId" block), six words.
struct Rs485Setting {
    int unitId = 1;
    int baudRateIdx = 4;  // option value of "IdBaudrate"
    int stopBitsIdx = 0;  // option value of "IdStopbits"
    int parityIdx = 2;    // option value of "IdParity"
    int sixthSetting = 0; // carried through unchanged
    int wordOrder = 0xABCD;

    bool operator==(const Rs485Setting &) const = default;
};

// The "IdModbusId" block as the sensor stores it: six big-endian 16-bit words in the
// order unit id, baud rate, parity, stop bits, word order, sixth setting.
constexpr int kRs485BlockSize = 12;
// Reads the six words from the first kRs485BlockSize bytes of `block`; the caller
// checks the size first.
Rs485Setting rs485FromBlock(const QByteArray &block);
// The block image of `setting` (each field truncated to 16 bits).
QByteArray rs485Block(const Rs485Setting &setting);

// The Modbus TCP time-out (the "IdMbTcpTOut" block): seconds as a 16-bit value, low
// byte first. Reading needs at least two bytes; the caller checks.
int mbTcpTimeoutFromBlock(const QByteArray &block);
QByteArray mbTcpTimeoutBlock(int seconds);

// One analog 4-20 mA output channel. A new record is empty: each field stays unset
// until assigned, and reading an unset one with value() throws
// std::bad_optional_access. Look at mA4_20::channelCount before touching a channel.
struct S4_20mA {
    std::optional<int> value;     // which measured value the channel outputs (option value)
    std::optional<int> unit;      // unit number
    std::optional<int> manRange;  // 0 automatic scaling, 1 manual range
    std::optional<double> scale4mA;
    std::optional<double> scale20mA;

    // Every field is set.
    bool hasValues() const { return value && unit && manRange && scale4mA && scale20mA; }
    // No field is set (the second channel of a one-channel sensor).
    bool isEmpty() const { return !value && !unit && !manRange && !scale4mA && !scale20mA; }

    bool operator==(const S4_20mA &) const = default;
};

// The analog outputs of an RQ-family sensor.
struct mA4_20 {
    explicit mA4_20(int channelCount) : channelCount(channelCount) {}

    S4_20mA channel1;
    S4_20mA channel2;
    int errorBehaviour = 0; // option value: what the outputs do on a sensor error
    int channelCount;       // how many of the two channels the sensor has

    bool operator==(const mA4_20 &) const = default;
};

// The relay or pulse/alarm output of an RQ-family sensor.
struct SRelaisSettings {
    int relaisMode = 0; // none, pulse or alarm output (option value)
    int pulseUnit = 0;  // unit number of the quantity per pulse
    double pulseValue = std::numeric_limits<double>::quiet_NaN();
    int pulsePolarity = 0;
    int alarmUnit = 0; // unit number of the alarm threshold
    double alarmValue = std::numeric_limits<double>::quiet_NaN();
    double alarmHysteresis = std::numeric_limits<double>::quiet_NaN();
    int alarmLimit = 0; // alarm direction option
};

// The display of an RQ-family sensor.
struct displaySetting {
    int brightness = 0; // 16 bits
    bool rotate = false;
    bool dim = false;
    int dimTimeout = 0; // minutes, 8 bits
    bool keyLock = false;

    bool operator==(const displaySetting &) const = default;
};
