#include "modbus_client/serial_line_thread.h"

#include <QPromise>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono;

namespace {

// True when the descriptor reports a hang-up or an error: a device that went away, the
// master side of a pseudo-terminal closed.
bool reportsHangUp(int fd)
{
    pollfd pfd{fd, POLLIN, 0};
    return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL));
}

} // namespace

SerialLineThread::SerialLineThread(int fd, std::function<void()> release)
    : m_fd(fd)
    , m_release(std::move(release))
    , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_queued(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_lastTraffic(Clock::now())
{
    m_thread = std::thread([this] { run(); });
}

SerialLineThread::~SerialLineThread()
{
    stop();
    for (const int fd : {m_wake, m_queued})
        if (fd >= 0)
            ::close(fd);
    if (m_release)
        m_release();
}

void SerialLineThread::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping && !m_thread.joinable())
            return;
        m_stopping = true;
    }
    signal(m_wake);
    if (m_thread.joinable())
        m_thread.join();
}

template<typename T, typename Work>
QFuture<T> SerialLineThread::post(T idle, Work work)
{
    // Every future gets its result, an empty one when the line stopped: an awaited
    // future never ends cancelled.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    enqueue([promise, idle = std::move(idle), work = std::move(work)](bool run) mutable {
        promise->addResult(run ? work() : std::move(idle));
        promise->finish();
    });
    return future;
}

void SerialLineThread::enqueue(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopping) {
            m_jobs.push_back(std::move(job));
            signal(m_queued);
            return;
        }
    }
    job(false);
}

void SerialLineThread::signal(int eventFd)
{
    const eventfd_t one = 1;
    if (eventFd >= 0)
        [[maybe_unused]] const ssize_t n = ::write(eventFd, &one, sizeof one);
}

void SerialLineThread::run()
{
    // Wake at the deadline, not up to the default 50 us timer slack later: the frame
    // gap of the line is timed with these waits.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    for (;;) {
        Job job;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                break;
            if (!m_jobs.empty()) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
        }
        if (job) {
            job(true);
            continue;
        }
        // Between jobs the thread keeps reading the line, so that the time of its last
        // traffic is when the bytes came (an answer arrives while the caller is still
        // asking for it), and waits for the next job.
        const bool watchLine = !m_hungUp && m_readAhead.size() < kReadAheadLimit;
        pollfd pfd[3] = {{m_queued, POLLIN, 0}, {m_wake, POLLIN, 0}, {m_fd, POLLIN, 0}};
        if (ppoll(pfd, watchLine ? 3 : 2, nullptr, nullptr) <= 0)
            continue;
        if (pfd[0].revents & POLLIN) {
            eventfd_t count = 0;
            [[maybe_unused]] const int rc = eventfd_read(m_queued, &count);
        }
        if (watchLine && (pfd[2].revents & POLLIN))
            readAvailable(m_readAhead, kReadAheadLimit, false);
        else if (watchLine && pfd[2].revents)
            markHungUp(0);
    }
    std::deque<Job> left;
    {
        std::lock_guard lock(m_mutex);
        left.swap(m_jobs);
    }
    for (Job &job : left)
        job(false);
}

void SerialLineThread::markHungUp(int error)
{
    if (m_hungUp)
        return;
    m_hangUpError = error;
    m_hungUp = true;
}

SerialLineThread::Wait SerialLineThread::waitFor(short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::max(nanoseconds(0), duration_cast<nanoseconds>(deadline - Clock::now()));
        const timespec ts{static_cast<time_t>(left.count() / 1'000'000'000),
                          static_cast<long>(left.count() % 1'000'000'000)};
        pollfd pfd[2] = {{m_fd, events, 0}, {m_wake, POLLIN, 0}};
        const int rc = ppoll(pfd, m_wake >= 0 ? 2 : 1, &ts, nullptr);
        if (rc > 0 && (pfd[1].revents & POLLIN))
            return Wait::stopped;
        if (rc > 0)
            return (pfd[0].revents & events) ? Wait::ready : Wait::hungUp;
        if (rc == 0)
            return Wait::timedOut;
        if (errno != EINTR)
            return Wait::hungUp;
    }
}

bool SerialLineThread::readAvailable(QByteArray &out, qsizetype count, bool takeReadAhead)
{
    if (takeReadAhead && !m_readAhead.isEmpty()) {
        const qsizetype take = std::min(m_readAhead.size(), count - out.size());
        out.append(m_readAhead.first(take));
        m_readAhead.remove(0, take);
    }
    char buffer[512];
    while (out.size() < count) {
        // All that waits is read at once, beyond the count: the time of the line's last
        // traffic is then when the bytes came, not when a later read asked for them.
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            m_lastTraffic = Clock::now();
            m_received += n;
            const qsizetype take = takeReadAhead ? std::min<qsizetype>(n, count - out.size()) : n;
            out.append(buffer, take);
            m_readAhead.append(buffer + take, n - take);
            continue;
        }
        // A serial port set to return at once reads 0 bytes when none wait; a hang-up
        // shows on the descriptor. Any other error ends the line: waiting again would
        // wake at once, for ever.
        if ((n == 0 && reportsHangUp(m_fd)) || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            markHungUp(n < 0 ? errno : 0);
            return false;
        }
        if (n == 0 || errno == EAGAIN)
            return true;
    }
    return true;
}

QByteArray SerialLineThread::readJob(int count, microseconds timeout)
{
    QByteArray out;
    if (timeout.count() > 0)
        readUntil(out, count, Clock::now() + timeout);
    else
        readAvailable(out, count);
    return out;
}

void SerialLineThread::readUntil(QByteArray &out, qsizetype count, Clock::time_point deadline)
{
    while (out.size() < count && readAvailable(out, count) && out.size() < count) {
        const Wait wait = waitFor(POLLIN, deadline);
        if (wait == Wait::hungUp)
            markHungUp(0);
        if (wait != Wait::ready)
            break;
    }
}

int SerialLineThread::writeJob(const QByteArray &bytes, Clock::time_point deadline)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            // A device that went away refuses writes with an I/O error.
            if (errno == EIO)
                markHungUp(EIO);
            break;
        }
        const Wait wait = waitFor(POLLOUT, deadline);
        if (wait == Wait::hungUp)
            markHungUp(0);
        if (wait != Wait::ready)
            break;
    }
    if (done > 0)
        m_lastTraffic = Clock::now();
    return static_cast<int>(done);
}

SilentWrite SerialLineThread::silentWriteJob(const QByteArray &frame, microseconds gap, microseconds timeout)
{
    SilentWrite result;
    const auto deadline = Clock::now() + timeout;
    // Bytes read ahead but not asked for: what is left of an earlier answer.
    result.discarded = std::exchange(m_readAhead, QByteArray());
    for (;;) {
        // Bytes that were waiting in the port count as traffic now: when they came is
        // not known. The time is taken before the port is read: an empty read then shows
        // the line silent up to that time, also when this thread is put aside between the
        // read and the clock.
        const auto now = Clock::now();
        const qsizetype before = result.discarded.size();
        if (!readAvailable(result.discarded, before + 4096))
            return result;
        const auto silentAt = m_lastTraffic + gap;
        if (now >= silentAt && result.discarded.size() == before) {
            result.quiet = duration_cast<microseconds>(now - m_lastTraffic);
            break;
        }
        if (now >= deadline)
            return result;
        // The thread sleeps only until shortly before the gap ends and spins through the
        // rest (waits that end at once, reading the line on each turn): a sleeping thread
        // wakes tens to hundreds of microseconds after its deadline on a busy machine,
        // which would lengthen every gap by that much.
        const Wait wait = waitFor(POLLIN, std::min(silentAt - kSpunStretch, deadline));
        if (wait == Wait::hungUp)
            markHungUp(0);
        if (wait == Wait::hungUp || wait == Wait::stopped)
            return result;
    }
    result.silent = true;
    result.written = writeJob(frame, Clock::now() + timeout);
    return result;
}

QFuture<QByteArray> SerialLineThread::read(int count, microseconds timeout)
{
    return post(QByteArray(), [this, count, timeout] { return readJob(count, timeout); });
}

QFuture<int> SerialLineThread::write(QByteArray bytes, microseconds timeout)
{
    return post(0, [this, bytes = std::move(bytes), timeout] { return writeJob(bytes, Clock::now() + timeout); });
}

QFuture<SerialExchange> SerialLineThread::exchange(QByteArray frame, microseconds gap, microseconds writeTimeout,
                                                   int headBytes, AnswerLength answerLength, microseconds answerTimeout)
{
    return post(SerialExchange{}, [this, frame = std::move(frame), gap, writeTimeout, headBytes,
                                   answerLength = std::move(answerLength), answerTimeout] {
        SerialExchange result;
        result.sent = silentWriteJob(frame, gap, writeTimeout);
        if (!result.sent.silent || result.sent.written != frame.size())
            return result;
        // The answer is awaited asleep. Spinning here for its first bytes saved the
        // thread's own wake-up but held up the device's side on a pseudo-terminal (its
        // delivery of the request competes for the CPU), by more than it saved.
        const auto deadline = Clock::now() + answerTimeout;
        readUntil(result.answer, headBytes, deadline);
        const int length = answerLength(result.answer);
        if (length > 0)
            readUntil(result.answer, length, deadline);
        return result;
    });
}

QFuture<bool> SerialLineThread::flush()
{
    return post(false, [this] {
        m_readAhead.clear();
        return tcflush(m_fd, TCIOFLUSH) == 0;
    });
}

bool SerialLinePort::isOpen() const
{
    return m_line && !m_line->hungUp();
}

QString SerialLinePort::lossCause() const
{
    if (!m_line || !m_line->hungUp())
        return {};
    const int error = m_line->hangUpError();
    const QString why = error ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("the line hung up");
    if (m_name.isEmpty())
        return QStringLiteral("The serial port was removed or closed (%1).").arg(why);
    return QStringLiteral("The serial port %1 was removed or closed (%2).").arg(m_name, why);
}

void SerialLinePort::setLine(std::shared_ptr<SerialLineThread> line)
{
    if (m_line)
        m_line->stop();
    m_line = std::move(line);
}

QCoro::Task<> SerialLinePort::close()
{
    setLine(nullptr);
    co_return;
}

// Each call keeps the line (and so its descriptor) alive until its job has ended, even
// when the port is closed meanwhile. The futures are named locals: GCC 12 destroys a
// temporary's captures twice inside a co_await expression.
QCoro::Task<QByteArray> SerialLinePort::read(int count, microseconds timeout)
{
    const std::shared_ptr<SerialLineThread> line = m_line;
    if (!line || count <= 0)
        co_return QByteArray();
    auto reading = line->read(count, timeout);
    co_return co_await reading;
}

QCoro::Task<int> SerialLinePort::write(QByteArray bytes, microseconds timeout)
{
    const std::shared_ptr<SerialLineThread> line = m_line;
    if (!line || bytes.isEmpty())
        co_return 0;
    auto writing = line->write(std::move(bytes), timeout);
    co_return co_await writing;
}

QCoro::Task<> SerialLinePort::flush()
{
    const std::shared_ptr<SerialLineThread> line = m_line;
    if (!line)
        co_return;
    auto flushing = line->flush();
    co_await flushing;
}

QCoro::Task<SerialExchange> SerialLinePort::exchange(QByteArray frame, microseconds gap, microseconds writeTimeout,
                                                     int headBytes, AnswerLength answerLength,
                                                     microseconds answerTimeout)
{
    const std::shared_ptr<SerialLineThread> line = m_line;
    if (!line)
        co_return SerialExchange{};
    auto exchanging =
        line->exchange(std::move(frame), gap, writeTimeout, headBytes, std::move(answerLength), answerTimeout);
    co_return co_await exchanging;
}
