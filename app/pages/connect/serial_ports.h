#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Lists the serial ports of the machine by their operating-system names.
class SerialPortEnumerator {
public:
    virtual ~SerialPortEnumerator() = default;
    // Throws Exception when the ports cannot be listed.
    virtual QStringList listPorts() = 0;
};

// The ports libserialport finds (/dev/ttyUSB0, /dev/ttyS0, ... on Linux; COM3 on Windows),
// then the stable links udev makes for USB adapters (/dev/serial/by-id/usb-FTDI_...), by
// which Linux users tell their adapters apart.
class LibSerialPortEnumerator final : public SerialPortEnumerator {
public:
    explicit LibSerialPortEnumerator(QString linkFolder = QStringLiteral("/dev/serial/by-id"))
        : m_linkFolder(std::move(linkFolder))
    {
    }
    QStringList listPorts() override;

private:
    QString m_linkFolder;
};

// Whether the path (links followed) is a character device: a port the list may not show
// (a pseudo-terminal, a link of its own) that can still be opened.
bool isCharacterDevice(const QString &path);

// Ascending by the number formed by all digits of the name, read in order (COM10
// after COM3; a name without digits counts 0); equal numbers keep their order.
QStringList sortComPortsAsc(QStringList ports);

// Why a serial port cannot be opened, for the user: a port that does not exist, or
// one the user may not open (on Linux the serial devices belong to the group
// "dialout"). None when the port opens or the reason is something else.
std::optional<QString> serialPortProblem(const QString &port);
// The text for an open() error number (ENOENT, EACCES/EPERM, EBUSY); none for others.
std::optional<QString> serialPortProblemText(const QString &port, int errorNumber);
