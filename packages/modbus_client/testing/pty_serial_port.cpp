#include "modbus_client/testing/pty_serial_port.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono;

namespace {

void makeRaw(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
}

enum class Wait { ready, timedOut, hungUp };

// Waits until the descriptor is ready for events, the deadline passes, or the far end
// hangs up (the master side of a pseudo-terminal closed, a device went away).
Wait waitFor(int fd, short events, steady_clock::time_point deadline)
{
    // Wake at the deadline, not up to the default 50 us timer slack later:
    // the frame gap of the line is timed with these waits.
    static thread_local const bool tight = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    Q_UNUSED(tight);
    for (;;) {
        const auto left = duration_cast<nanoseconds>(deadline - steady_clock::now());
        const timespec ts{static_cast<time_t>(std::max<long long>(0, left.count()) / 1'000'000'000),
                          static_cast<long>(std::max<long long>(0, left.count()) % 1'000'000'000)};
        pollfd pfd{fd, events, 0};
        const int rc = ppoll(&pfd, 1, &ts, nullptr);
        if (rc > 0)
            return (pfd.revents & events) ? Wait::ready : Wait::hungUp;
        if (rc == 0)
            return Wait::timedOut;
        if (errno != EINTR)
            return Wait::hungUp;
    }
}

} // namespace

struct PtySerialPort::Handle {
    int fd = -1;
    // Set by a worker that met end-of-file or a hang-up: the line is gone for good.
    std::atomic<bool> hungUp = false;
    ~Handle()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

PtySerialPort::PtySerialPort(QString path, SerialBaudRate baudRate, SerialDataBits dataBits, SerialStopBits stopBits,
                             SerialParity parity)
    : m_path(std::move(path))
    , m_baudRate(baudRate)
    , m_dataBits(dataBits)
    , m_stopBits(stopBits)
    , m_parity(parity)
{
}

PtySerialPort::~PtySerialPort() = default;

bool PtySerialPort::isOpen() const
{
    return m_handle != nullptr && !m_handle->hungUp;
}

QCoro::Task<bool> PtySerialPort::open()
{
    m_handle.reset();
    const QByteArray path = m_path.toLocal8Bit();
    // The future is a named local: GCC 12 destroys a lambda's captures twice
    // when the lambda is a temporary inside a co_await expression.
    auto opening = QtConcurrent::run([path] {
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            makeRaw(fd);
        return fd;
    });
    const int fd = co_await opening;
    if (fd < 0)
        co_return false;
    m_handle = std::make_shared<Handle>();
    m_handle->fd = fd;
    co_return true;
}

QCoro::Task<> PtySerialPort::close()
{
    // A worker still reading keeps its own reference; the descriptor closes after it.
    m_handle.reset();
    co_return;
}

QCoro::Task<QByteArray> PtySerialPort::read(int count, microseconds timeout)
{
    const std::shared_ptr<Handle> handle = m_handle;
    if (!handle || count <= 0)
        co_return QByteArray();
    auto reading = QtConcurrent::run([handle, count, timeout] {
        QByteArray out;
        const auto deadline = steady_clock::now() + timeout;
        char buffer[512];
        while (out.size() < count && !handle->hungUp) {
            const ssize_t n = ::read(handle->fd, buffer, std::min<size_t>(sizeof buffer, count - out.size()));
            if (n > 0) {
                out.append(buffer, n);
                continue;
            }
            // End of file (0) or an I/O error: the far end hung up; waiting again would
            // wake at once, for ever.
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                handle->hungUp = true;
                break;
            }
            if (timeout.count() == 0)
                break;
            const Wait wait = waitFor(handle->fd, POLLIN, deadline);
            if (wait == Wait::hungUp)
                handle->hungUp = true;
            if (wait != Wait::ready)
                break;
        }
        return out;
    });
    co_return co_await reading;
}

QCoro::Task<int> PtySerialPort::write(QByteArray bytes, microseconds timeout)
{
    const std::shared_ptr<Handle> handle = m_handle;
    if (!handle)
        co_return 0;
    auto writing = QtConcurrent::run([handle, bytes, timeout] {
        const auto deadline = steady_clock::now() + timeout;
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(handle->fd, bytes.constData() + done, bytes.size() - done);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                handle->hungUp = errno == EIO;
                break;
            }
            const Wait wait = waitFor(handle->fd, POLLOUT, deadline);
            if (wait == Wait::hungUp)
                handle->hungUp = true;
            if (wait != Wait::ready)
                break;
        }
        return static_cast<int>(done);
    });
    co_return co_await writing;
}

QCoro::Task<> PtySerialPort::flush()
{
    if (m_handle)
        tcflush(m_handle->fd, TCIOFLUSH);
    co_return;
}

PtyPair::PtyPair()
{
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    makeRaw(m_slave);
    makeRaw(m_master);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_slavePath = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair()
{
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

void PtyPair::writeMaster(const QByteArray &bytes) const
{
    qsizetype done = 0;
    const auto deadline = steady_clock::now() + seconds(2);
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, bytes.size() - done);
        if (n > 0)
            done += n;
        else if (waitFor(m_master, POLLOUT, deadline) != Wait::ready)
            return;
    }
}

QByteArray PtyPair::readMaster(int timeoutMs) const
{
    QByteArray out;
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, n);
            continue;
        }
        if (waitFor(m_master, POLLIN, deadline) != Wait::ready)
            return out;
    }
}
