#include "modbus_client/pty_serial_port.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

void makeRawTty(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
}

bool isPseudoTerminal(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(path.toLocal8Bit().constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    // Unix98 pseudo-terminal slaves (/dev/pts/N) have the major numbers 136 to 143.
    const unsigned int kind = major(st.st_rdev);
    return kind >= 136 && kind <= 143;
}

PtySerialPort::PtySerialPort(QString path, SerialBaudRate baudRate, SerialDataBits dataBits, SerialStopBits stopBits,
                             SerialParity parity)
    : SerialLinePort(std::move(path))
    , m_baudRate(baudRate)
    , m_dataBits(dataBits)
    , m_stopBits(stopBits)
    , m_parity(parity)
{
}

PtySerialPort::~PtySerialPort() = default;

QCoro::Task<bool> PtySerialPort::open()
{
    setLine(nullptr);
    const QByteArray path = name().toLocal8Bit();
    // The future is a named local: GCC 12 destroys a lambda's captures twice
    // when the lambda is a temporary inside a co_await expression.
    auto opening = QtConcurrent::run([path] {
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            makeRawTty(fd);
        return fd;
    });
    const int fd = co_await opening;
    if (fd < 0)
        co_return false;
    setLine(std::make_shared<SerialLineThread>(fd, [fd] { ::close(fd); }));
    co_return true;
}
