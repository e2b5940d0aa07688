#include "modbus_client/testing/pty_serial_port.h"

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

PtyPair::PtyPair()
{
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    makeRawTty(m_slave);
    makeRawTty(m_master);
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
