/*
 * Maps the serial enumerations to and from their preference-store positions and builds the Connect
 * page's drop-down choices from them. Each choice list walks every store position and keeps only
 * those that give an entry. The *FromChoice functions turn a chosen value back into an entry and
 * use a fixed fallback when none matches.
 */
#include "models/set/serial_settings.h"

QString interfaceProtoLabel(InterfaceProtoEnum protocol)
{
    switch (protocol) {
    case InterfaceProtoEnum::sim: return QStringLiteral("Simulation");
    case InterfaceProtoEnum::modbusTcp: return QStringLiteral("Modbus TCP");
    case InterfaceProtoEnum::modbusRtu: return QStringLiteral("Modbus RTU");
    case InterfaceProtoEnum::bluetooth: return QStringLiteral("Bluetooth");
    }
    // Empty for a value outside the four enumerators.
    return {};
}

namespace serial_positions {

int of(SerialBaudRate baudRate)
{
    // The position is the rate's place in serialBaudRates(), not the enumeration's value; a rate
    // missing from that list gives -1.
    return int(serialBaudRates().indexOf(baudRate));
}

int of(SerialParity parity)
{
    return static_cast<int>(parity); // none 0, odd 1, even 2
}

int of(SerialStopBits stopBits)
{
    return static_cast<int>(stopBits); // one 1, two 2
}

int of(SerialDataBits dataBits)
{
    // Example: bits8 converts to 8, so its position is 3, and dataBitsAt(3) gives bits8 back.
    return static_cast<int>(dataBits) - 5; // 5 bits at 0
}

std::optional<SerialBaudRate> baudRateAt(int position)
{
    const QList<SerialBaudRate> rates = serialBaudRates();
    if (position < 0 || position >= rates.size())
        return std::nullopt;
    return rates[position];
}

std::optional<SerialParity> parityAt(int position)
{
    switch (position) {
    case 0: return SerialParity::none;
    case 1: return SerialParity::odd;
    case 2: return SerialParity::even;
    default: return std::nullopt; // mark, space or outside the list
    }
}

std::optional<SerialStopBits> stopBitsAt(int position)
{
    switch (position) {
    case 1: return SerialStopBits::one;
    case 2: return SerialStopBits::two;
    default: return std::nullopt; // "none" or outside the list
    }
}

std::optional<SerialDataBits> dataBitsAt(int position)
{
    switch (position) {
    case 0: return SerialDataBits::bits5;
    case 1: return SerialDataBits::bits6;
    case 2: return SerialDataBits::bits7;
    case 3: return SerialDataBits::bits8;
    default: return std::nullopt; // 9 bits or outside the list
    }
}

} // namespace serial_positions

namespace serial_choices {

QString parityLabel(SerialParity parity)
{
    switch (parity) {
    case SerialParity::none: return QStringLiteral("none");
    case SerialParity::odd: return QStringLiteral("odd");
    case SerialParity::even: return QStringLiteral("even");
    }
    return {};
}

QString stopBitsLabel(SerialStopBits stopBits)
{
    return stopBits == SerialStopBits::two ? QStringLiteral("two") : QStringLiteral("one");
}

QString dataBitsLabel(SerialDataBits dataBits)
{
    // The value's name, as the "Data Bits" choice and the log show it: "bits5" to "bits8".
    return QStringLiteral("bits%1").arg(static_cast<int>(dataBits));
}

QList<SerialChoice> parityChoices()
{
    // The list runs none, even, odd, but each value is the code that parityAt reads back: choosing
    // "even" gives 2, and parityFromChoice(2) gives even.
    return {{QStringLiteral("none"), 0}, {QStringLiteral("even"), 2}, {QStringLiteral("odd"), 1}};
}

QList<SerialChoice> stopBitsChoices()
{
    QList<SerialChoice> choices;
    // Position 0 gives no entry, so the list is ("one", 1) and ("two", 2).
    for (int i = 0; i < serial_positions::stopBitsCount; ++i) {
        if (const auto entry = serial_positions::stopBitsAt(i))
            choices.append({stopBitsLabel(*entry), i});
    }
    return choices;
}

QList<SerialChoice> dataBitsChoices()
{
    QList<SerialChoice> choices;
    // Positions 0 to 3 give bits5 to bits8 and position 4 gives none, so four choices result.
    for (int i = 0; i < serial_positions::dataBitsCount; ++i) {
        if (const auto entry = serial_positions::dataBitsAt(i))
            choices.append({dataBitsLabel(*entry), i});
    }
    return choices;
}

QList<SerialChoice> baudRateChoices(const QList<int> &baudRates)
{
    QList<SerialChoice> choices;
    // Unlike the other lists, the value here is the rate itself, not a store position.
    for (int rate : baudRates)
        choices.append({QString::number(rate), rate});
    return choices;
}

SerialParity parityFromChoice(int value)
{
    // A value with no entry, such as 3 or -1, falls back: to none here, to one for stop bits and
    // to 5 bits for data bits.
    return serial_positions::parityAt(value).value_or(SerialParity::none);
}

SerialStopBits stopBitsFromChoice(int value)
{
    return serial_positions::stopBitsAt(value).value_or(SerialStopBits::one);
}

SerialDataBits dataBitsFromChoice(int value)
{
    return serial_positions::dataBitsAt(value).value_or(SerialDataBits::bits5);
}

SerialBaudRate baudRateFromLabel(const QString &label)
{
    bool ok = false;
    // Blanks are trimmed first, so " 9600 " reads as 9600. Text that is not a number, or a number
    // for which serialBaudRateFromInt gives no entry, ends at b200.
    const int rate = label.trimmed().toInt(&ok);
    if (ok) {
        if (const auto entry = serialBaudRateFromInt(rate))
            return *entry;
    }
    return SerialBaudRate::b200;
}

} // namespace serial_choices
