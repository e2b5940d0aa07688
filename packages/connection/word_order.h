#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Order of the bytes and 16-bit words of a 32-bit value on the Modbus wire.
// A value whose most significant byte is A travels as A B C D (ABCD), C D A B
// (CDAB), B A D C (BADC) or D C B A (DCBA). The index is the enumerator's value.
enum class WordOrder : int {
    ABCD = 0,
    CDAB = 1,
    BADC = 2,
    DCBA = 3,
};

inline QString wordOrderName(WordOrder order)
{
    switch (order) {
    case WordOrder::ABCD:
        return QStringLiteral("ABCD");
    case WordOrder::CDAB:
        return QStringLiteral("CDAB");
    case WordOrder::BADC:
        return QStringLiteral("BADC");
    case WordOrder::DCBA:
        return QStringLiteral("DCBA");
    }
    return QString();
}

// The word order a sensor reports as a 16-bit number (0xABCD or 0xCDAB); none for
// any other number.
inline std::optional<WordOrder> wordOrderFromSensorValue(std::uint32_t value)
{
    if (value == 0xABCD)
        return WordOrder::ABCD;
    if (value == 0xCDAB)
        return WordOrder::CDAB;
    return std::nullopt;
}
