#include "models/set/serial_settings.h"

#include <algorithm>

QString interfaceProtoLabel(InterfaceProtoEnum protocol)
{
    switch (protocol) {
    case InterfaceProtoEnum::sim: return QStringLiteral("Simulation");
    case InterfaceProtoEnum::modbusTcp: return QStringLiteral("Modbus TCP");
    case InterfaceProtoEnum::modbusRtu: return QStringLiteral("Modbus RTU");
    case InterfaceProtoEnum::bluetooth: return QStringLiteral("Bluetooth");
    }
    return {};
}

QString serialParityName(SerialParity parity)
{
    switch (parity) {
    case SerialParity::none: return QStringLiteral("none");
    case SerialParity::odd: return QStringLiteral("odd");
    case SerialParity::even: return QStringLiteral("even");
    case SerialParity::mark: return QStringLiteral("mark");
    case SerialParity::space: return QStringLiteral("space");
    }
    return {};
}

QString serialStopBitsName(SerialStopBits stopBits)
{
    switch (stopBits) {
    case SerialStopBits::none: return QStringLiteral("none");
    case SerialStopBits::one: return QStringLiteral("one");
    case SerialStopBits::two: return QStringLiteral("two");
    }
    return {};
}

int serialDataBitsNumber(SerialDataBits dataBits)
{
    return 5 + static_cast<int>(dataBits);
}

int serialStopBitsNumber(SerialStopBits stopBits)
{
    return static_cast<int>(stopBits);
}

std::optional<int> serialBaudRatePosition(int baudRate)
{
    const auto it = std::find(serialBaudRates.begin(), serialBaudRates.end(), baudRate);
    if (it == serialBaudRates.end())
        return std::nullopt;
    return static_cast<int>(it - serialBaudRates.begin());
}

bool isUsableOnSerialPort(SerialStopBits stopBits)
{
    return stopBits != SerialStopBits::none;
}

bool isUsableOnSerialPort(SerialDataBits dataBits)
{
    return dataBits != SerialDataBits::bits9;
}

namespace serial_choices {

QList<SerialChoice> parityChoices()
{
    return {{QStringLiteral("none"), 0}, {QStringLiteral("even"), 2}, {QStringLiteral("odd"), 1}};
}

QList<SerialChoice> stopBitsChoices()
{
    QList<SerialChoice> choices;
    for (int i = 0; i < serialStopBitsCount; ++i) {
        const auto entry = static_cast<SerialStopBits>(i);
        if (isUsableOnSerialPort(entry))
            choices.append({serialStopBitsName(entry), i});
    }
    return choices;
}

QList<SerialChoice> dataBitsChoices()
{
    QList<SerialChoice> choices;
    for (int i = 0; i < serialDataBitsCount; ++i) {
        const auto entry = static_cast<SerialDataBits>(i);
        if (isUsableOnSerialPort(entry))
            choices.append({QString::number(serialDataBitsNumber(entry)), i});
    }
    return choices;
}

QList<SerialChoice> baudRateChoices(const QList<int> &baudRates)
{
    QList<SerialChoice> choices;
    for (int rate : baudRates)
        choices.append({QString::number(rate), rate});
    return choices;
}

SerialParity parityFromChoice(int value)
{
    if (value < 0 || value >= serialParityCount)
        return SerialParity::none;
    return static_cast<SerialParity>(value);
}

SerialStopBits stopBitsFromChoice(int value)
{
    if (value < 0 || value >= serialStopBitsCount || !isUsableOnSerialPort(static_cast<SerialStopBits>(value)))
        return SerialStopBits::one;
    return static_cast<SerialStopBits>(value);
}

SerialDataBits dataBitsFromChoice(int value)
{
    if (value < 0 || value >= serialDataBitsCount || !isUsableOnSerialPort(static_cast<SerialDataBits>(value)))
        return SerialDataBits::bits5;
    return static_cast<SerialDataBits>(value);
}

int baudRateFromLabel(const QString &label)
{
    bool ok = false;
    const int rate = label.trimmed().toInt(&ok);
    if (ok && serialBaudRatePosition(rate))
        return rate;
    return 200;
}

} // namespace serial_choices
