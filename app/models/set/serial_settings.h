#pragma once

#include "modbus_client/modbus_serial_port.h"

#include <QList>
#include <QString>

#include <optional>

// The connection type of the Connect page, stored as its index.
enum class InterfaceProtoEnum { sim, modbusTcp, modbusRtu, bluetooth };
inline constexpr int interfaceProtoCount = 4;
// The Connect page's label: "Simulation", "Modbus TCP", "Modbus RTU", "Bluetooth".
QString interfaceProtoLabel(InterfaceProtoEnum protocol);

// Positions of the serial settings in the preference store. The store keeps each
// setting as its position in these lists:
//   baud rate: 200, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200, 28800, 38400,
//              57600, 76800, 115200, 230400, 460800, 576000, 921600
//   parity:    none, odd, even, mark, space
//   stop bits: none, one, two
//   data bits: 5, 6, 7, 8, 9
// Mark and space parity, "none" stop bits and 9 data bits have no serial-port
// setting (the client's enumerations leave them out); their positions read as none.
namespace serial_positions {

inline constexpr int baudRateCount = 18;
inline constexpr int parityCount = 5;
inline constexpr int stopBitsCount = 3;
inline constexpr int dataBitsCount = 5;

int of(SerialBaudRate baudRate);
int of(SerialParity parity);
int of(SerialStopBits stopBits);
int of(SerialDataBits dataBits);

std::optional<SerialBaudRate> baudRateAt(int position);
std::optional<SerialParity> parityAt(int position);
std::optional<SerialStopBits> stopBitsAt(int position);
std::optional<SerialDataBits> dataBitsAt(int position);

} // namespace serial_positions

// One item of a serial drop-down of the Connect page.
struct SerialChoice {
    QString label;
    int value;
    bool operator==(const SerialChoice &other) const = default;
};

// The drop-down lists of the Connect page and the way back from a chosen item to
// the model's value.
namespace serial_choices {

QString parityLabel(SerialParity parity);     // "none", "odd", "even"
QString stopBitsLabel(SerialStopBits stopBits); // "one", "two"
QString dataBitsLabel(SerialDataBits dataBits); // "5" .. "8"

// "none" (0), "even" (2), "odd" (1): the value is the parity's numeric code.
QList<SerialChoice> parityChoices();
// "one" (1), "two" (2): the value is the entry's store position.
QList<SerialChoice> stopBitsChoices();
// "5" (0) .. "8" (3): the value is the entry's store position.
QList<SerialChoice> dataBitsChoices();
// The given baud rates with their decimal text as label and the rate as value.
QList<SerialChoice> baudRateChoices(const QList<int> &baudRates);

// The parity whose numeric code is the value; none when no parity has that code.
SerialParity parityFromChoice(int value);
// The entry at that store position; one when no serial-port entry has it.
SerialStopBits stopBitsFromChoice(int value);
// The entry at that store position; 5 bits when no serial-port entry has it.
SerialDataBits dataBitsFromChoice(int value);
// The baud rate whose decimal text is the label; 200 when none is equal.
SerialBaudRate baudRateFromLabel(const QString &label);

} // namespace serial_choices
