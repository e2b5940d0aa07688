/*
 * Lists the enumeration's baud rates, maps a bit rate to its entry, times one character from the
 * port's settings, and gives ports without their own frame timing an exchange that does nothing.
 */
#include "modbus_client/modbus_serial_port.h"

QList<SerialBaudRate> serialBaudRates()
{
    return {SerialBaudRate::b200,    SerialBaudRate::b300,    SerialBaudRate::b600,    SerialBaudRate::b1200,
            SerialBaudRate::b1800,   SerialBaudRate::b2400,   SerialBaudRate::b4800,   SerialBaudRate::b9600,
            SerialBaudRate::b19200,  SerialBaudRate::b28800,  SerialBaudRate::b38400,  SerialBaudRate::b57600,
            SerialBaudRate::b76800,  SerialBaudRate::b115200, SerialBaudRate::b230400, SerialBaudRate::b460800,
            SerialBaudRate::b576000, SerialBaudRate::b921600};
}

std::optional<SerialBaudRate> serialBaudRateFromInt(int bitsPerSecond)
{
    for (auto rate : serialBaudRates())
        if (static_cast<int>(rate) == bitsPerSecond)
            return rate;
    return std::nullopt;
}

std::chrono::microseconds ModbusSerialPort::characterTime() const
{
    const int bits = 1 + static_cast<int>(dataBits()) + (parity() == SerialParity::none ? 0 : 1)
                     + static_cast<int>(stopBits());
    const long long baud = static_cast<int>(baudRate());
    // Divides rounding up: 8 data bits with even parity and one stop bit make 11 bits, which at
    // 19200 baud take (11000000 + 19199) / 19200 = 573 us.
    return std::chrono::microseconds((bits * 1'000'000LL + baud - 1) / baud);
}


QCoro::Task<SerialExchange> ModbusSerialPort::exchange(QByteArray, std::chrono::microseconds, std::chrono::microseconds,
                                                       int, AnswerLength, std::chrono::microseconds)
{
    // The empty result reports silent false and nothing written, so a caller sees that no request
    // went out.
    co_return SerialExchange{};
}
