#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

// The connection type of the Connect page, stored as its index.
enum class InterfaceProtoEnum { sim, modbusTcp, modbusRtu, bluetooth };
inline constexpr int interfaceProtoCount = 4;
// The Connect page's label: "Simulation", "Modbus TCP", "Modbus RTU", "Bluetooth".
QString interfaceProtoLabel(InterfaceProtoEnum protocol);

// The serial value lists of the Modbus RTU link. The preference store keeps an
// entry's position in its list; a parity's position is also its numeric code.
enum class SerialParity { none, odd, even, mark, space };
enum class SerialStopBits { none, one, two };
enum class SerialDataBits { bits5, bits6, bits7, bits8, bits9 };
inline constexpr std::array<int, 18> serialBaudRates = {200,   300,   600,   1200,  1800,   2400,   4800,   9600,   19200,
                                                        28800, 38400, 57600, 76800, 115200, 230400, 460800, 576000, 921600};
inline constexpr int serialParityCount = 5;
inline constexpr int serialStopBitsCount = 3;
inline constexpr int serialDataBitsCount = 5;

QString serialParityName(SerialParity parity);       // "none", "odd", "even", "mark", "space"
QString serialStopBitsName(SerialStopBits stopBits); // "none", "one", "two"
int serialDataBitsNumber(SerialDataBits dataBits);   // 5 .. 9
int serialStopBitsNumber(SerialStopBits stopBits);   // 0, 1, 2
// Position of a baud rate in serialBaudRates; none when it is not listed.
std::optional<int> serialBaudRatePosition(int baudRate);

// Whether a serial port can take the setting: libserialport takes 1 or 2 stop bits
// and 5 to 8 data bits, so "none" stop bits and 9 data bits are never offered.
bool isUsableOnSerialPort(SerialStopBits stopBits);
bool isUsableOnSerialPort(SerialDataBits dataBits);

// One item of a serial drop-down of the Connect page.
struct SerialChoice {
    QString label;
    int value;
    bool operator==(const SerialChoice &other) const = default;
};

// The drop-down lists of the Connect page and the way back from a chosen item to
// the model's value.
namespace serial_choices {

// "none" (0), "even" (2), "odd" (1): the value is the parity's numeric code.
QList<SerialChoice> parityChoices();
// "one" (1), "two" (2): the value is the entry's position in the stop-bit list.
QList<SerialChoice> stopBitsChoices();
// "5" (0) .. "8" (3): the value is the entry's position in the data-bit list.
QList<SerialChoice> dataBitsChoices();
// The given baud rates with their decimal text as label and the rate as value.
QList<SerialChoice> baudRateChoices(const QList<int> &baudRates);

// The parity whose numeric code is the value; none when no parity has that code.
SerialParity parityFromChoice(int value);
// The entry at that position; one when no usable entry has it.
SerialStopBits stopBitsFromChoice(int value);
// The entry at that position; 5 bits when no usable entry has it.
SerialDataBits dataBitsFromChoice(int value);
// The baud rate whose decimal text is the label; 200 when none is equal.
int baudRateFromLabel(const QString &label);

} // namespace serial_choices
