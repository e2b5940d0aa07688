/*
 * Checks the serial port wrapper without a device. It covers the list of offered baud rates and
 * their mapping onto the baud-rate enumeration, and a port that is closed or cannot be opened. It
 * also checks that the constructor's line settings are kept and that the character time is derived
 * from them.
 */
#include "common_modbus/common_modbus_serial_port.h"

#include "test_support/test_support.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Builds a port at 19200 baud, 8 data bits, one stop bit and even parity; only the name differs
// between tests.
CommonModbusSerialPort portNamed(const QString &name)
{
    return CommonModbusSerialPort(name, SerialBaudRate::b19200, SerialDataBits::bits8, SerialStopBits::one,
                                  SerialParity::even);
}

} // namespace

TEST(CommonModbusSerialPort, AllowedBaudRatesInOfferOrder)
{
    EXPECT_EQ(allowedBaudRatesList, (QList<int>{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 921600}));
    // Every offered rate is one the serial enumeration can carry.
    for (int rate : allowedBaudRatesList)
        EXPECT_TRUE(serialBaudRateFromInt(rate).has_value()) << rate;
}

TEST(CommonModbusSerialPort, ClosedPortReadsNothingWritesNothingAndKeepsRts)
{
    auto port = portNamed(QStringLiteral("/dev/kelvio-no-such-port"));
    EXPECT_FALSE(port.isOpen());
    // While the port is closed, read gives an empty array, the two-byte write reports 0 bytes
    // written and setRts answers false.
    EXPECT_TRUE(runTask(port.read(8, 10ms)).isEmpty());
    EXPECT_EQ(runTask(port.write(QByteArray("\x01\x03", 2), 10ms)), 0);
    EXPECT_FALSE(port.setRts(true));
    // flush and close still complete on a port that was never opened, and the port stays closed.
    runTask(port.flush());
    runTask(port.close());
    EXPECT_FALSE(port.isOpen());
}

TEST(CommonModbusSerialPort, PortThatCannotBeOpenedStaysClosed)
{
    RecordedLog log;
    auto port = portNamed(QStringLiteral("/dev/kelvio-no-such-port"));
    EXPECT_FALSE(runTask(port.open()));
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(log.contains(QStringLiteral("Serial port /dev/kelvio-no-such-port could not be opened")));
}

TEST(CommonModbusSerialPort, KeepsTheLineSettings)
{
    CommonModbusSerialPort port(QStringLiteral("COM3"), SerialBaudRate::b115200, SerialDataBits::bits7,
                                SerialStopBits::two, SerialParity::odd);
    EXPECT_EQ(port.portName(), QStringLiteral("COM3"));
    EXPECT_EQ(static_cast<int>(port.baudRate()), 115200);
    EXPECT_EQ(static_cast<int>(port.dataBits()), 7);
    EXPECT_EQ(static_cast<int>(port.stopBits()), 2);
    EXPECT_EQ(static_cast<int>(port.parity()), 1);
    // Flow control is not a constructor argument and comes out as none. For the character time, 11
    // bits at 115200 bit/s is 95.49 µs, and the expected 96 µs is that value rounded up.
    EXPECT_EQ(port.flowControl(), SerialFlowControl::none);
    // 1 start + 7 data + 1 parity + 2 stop bits at 115200 bit/s.
    EXPECT_EQ(port.characterTime(), std::chrono::microseconds(96));
}
