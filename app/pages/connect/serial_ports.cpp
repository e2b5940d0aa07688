/*
 * Lists the machine's serial ports, orders them by the number in their names, and turns a failed
 * open() of a port into a message for the user. listPorts() merges the libserialport listing with
 * the character-device entries of a link folder. serialPortProblem() tries a short open of the
 * port and hands the error number to serialPortProblemText(), which has text only for missing,
 * forbidden or busy ports.
 */
#include "pages/connect/serial_ports.h"

#include "qr_utils/errors.h"

#include <QDir>

#include <libserialport.h>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QStringList LibSerialPortEnumerator::listPorts()
{
    sp_port **ports = nullptr;
    // On failure the library's error text is copied into a QString before the buffer is freed, and
    // the listing ends with an Exception.
    if (sp_list_ports(&ports) != SP_OK) {
        char *message = sp_last_error_message();
        const QString text = QString::fromLocal8Bit(message ? message : "unknown error");
        sp_free_error_message(message);
        throw Exception(QStringLiteral("Serial ports can not be listed: ") + text);
    }
    QStringList names;
    for (int i = 0; ports[i]; ++i)
        names << QString::fromLocal8Bit(sp_get_port_name(ports[i]));
    sp_free_port_list(ports);
    // Entries come sorted by name, and each is kept only when stat(), which follows the link,
    // finds a character device, so a dangling link is dropped.
    const QFileInfoList links = QDir(m_linkFolder).entryInfoList(QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo &link : links) {
        if (isCharacterDevice(link.absoluteFilePath()))
            names << link.absoluteFilePath();
    }
    return names;
}

bool isCharacterDevice(const QString &path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(path.toLocal8Bit().constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

QStringList sortComPortsAsc(QStringList ports)
{
    // The key joins every ASCII digit of the name: "COM10" gives 10, "COM3" gives 3, and a name
    // with no digits gives 0.
    const auto number = [](const QString &name) {
        QString digits;
        for (const QChar c : name) {
            if (c.isDigit() && c.unicode() < 128)
                digits += c;
        }
        // Very long digit runs saturate instead of overflowing.
        bool ok = false;
        // Only the first 18 digits are read, which always fit into a qulonglong.
        const qulonglong value = digits.left(18).toULongLong(&ok);
        return ok ? value : 0ULL;
    };
    std::stable_sort(ports.begin(), ports.end(),
                     [&](const QString &a, const QString &b) { return number(a) < number(b); });
    return ports;
}

std::optional<QString> serialPortProblemText(const QString &port, int errorNumber)
{
    switch (errorNumber) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return QStringLiteral("The serial port %1 does not exist. Check the cable and choose the port again.")
            .arg(port);
    case EACCES:
    case EPERM:
        return QStringLiteral("The serial port %1 can not be opened: permission denied. Add your user to the "
                              "group \"dialout\" (sudo usermod -aG dialout $USER), then log out and in again.")
            .arg(port);
    case EBUSY:
        return QStringLiteral("The serial port %1 is in use by another program.").arg(port);
    default:
        return std::nullopt;
    }
}

std::optional<QString> serialPortProblem(const QString &port)
{
    if (port.isEmpty())
        return std::nullopt;
    const QByteArray path = port.toLocal8Bit();
    // O_NONBLOCK keeps open() from waiting on the line, and O_NOCTTY keeps the port from becoming
    // the controlling terminal; the descriptor is closed at once.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    // errno is read right after the failed open(), before any other call can change it.
    return serialPortProblemText(port, errno);
}
