#pragma once

#include "modbus_client/modbus_serial_port.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The I/O thread of one open serial line: reads, writes and waits for silence on the
// line's descriptor, one job after another, for as long as the line is open. A job's
// result arrives as a future the caller awaits; the thread itself lives from the opening
// to the closing, so no call waits for a pool thread to take it up.
//
// The descriptor must be non-blocking. `release` (if any) closes it when the thread has
// ended, from the destructor.
class SerialLineThread {
public:
    using Clock = std::chrono::steady_clock;

    explicit SerialLineThread(int fd, std::function<void()> release = {});
    ~SerialLineThread();
    SerialLineThread(const SerialLineThread &) = delete;
    SerialLineThread &operator=(const SerialLineThread &) = delete;

    // What ModbusSerialPort::read and write promise, on this thread.
    QFuture<QByteArray> read(int count, std::chrono::microseconds timeout);
    QFuture<int> write(QByteArray bytes, std::chrono::microseconds timeout);
    // What ModbusSerialPort::exchange promises, in one job; the silence counts from the
    // last byte this thread read or wrote (or from the start of the thread).
    QFuture<SerialExchange> exchange(QByteArray frame, std::chrono::microseconds gap,
                                     std::chrono::microseconds writeTimeout, int headBytes, AnswerLength answerLength,
                                     std::chrono::microseconds answerTimeout);
    // Discards what waits in both directions (after the jobs before it).
    QFuture<bool> flush();

    // Set once the far end hung up or the descriptor failed: the line is gone for good.
    bool hungUp() const { return m_hungUp; }
    // The error (errno) the line ended with once hungUp(); 0 when it only hung up (a read
    // at its end gives no bytes and no error: an adapter pulled out, the far end of a
    // pseudo-terminal closed).
    int hangUpError() const { return m_hangUpError; }
    // Bytes read from the line so far (asked for or read ahead).
    qint64 bytesReceived() const { return m_received; }

    // Ends the job at work at once with what it has, ends the queued ones without
    // touching the line, and joins the thread. Later jobs end at once, empty.
    void stop();

private:
    enum class Wait { ready, timedOut, hungUp, stopped };
    using Job = std::function<void(bool run)>;

    template<typename T, typename Work>
    QFuture<T> post(T idle, Work work);
    void enqueue(Job job);
    static void signal(int eventFd);
    void run();

    // The line is gone, with the error that says why (0: none); the first cause stays.
    void markHungUp(int error);
    Wait waitFor(short events, Clock::time_point deadline);
    // Reads what the line holds now, up to `count` bytes in all, into `out` (what was
    // read ahead first, when `takeReadAhead`); false when the line hung up.
    bool readAvailable(QByteArray &out, qsizetype count, bool takeReadAhead = true);
    QByteArray readJob(int count, std::chrono::microseconds timeout);
    // Reads into `out` until it holds `count` bytes, the deadline passes or the line ends.
    void readUntil(QByteArray &out, qsizetype count, Clock::time_point deadline);
    int writeJob(const QByteArray &bytes, Clock::time_point deadline);
    SilentWrite silentWriteJob(const QByteArray &frame, std::chrono::microseconds gap, std::chrono::microseconds timeout);

    const int m_fd;
    std::function<void()> m_release;
    int m_wake = -1;   // eventfd that stop() signals to end a wait at once
    int m_queued = -1; // eventfd signalled for each job put in the queue
    static constexpr qsizetype kReadAheadLimit = 64 * 1024;
    // The end of the frame gap that is waited out awake (see silentWriteJob).
    static constexpr std::chrono::microseconds kSpunStretch{300};
    // Written by the thread only, the error before the flag.
    std::atomic<int> m_hangUpError = 0;
    std::atomic<bool> m_hungUp = false;
    std::atomic<qint64> m_received = 0;
    // Used by the thread only: when the line last carried a byte, and the bytes read
    // from the port beyond what a read asked for, for the next one.
    Clock::time_point m_lastTraffic;
    QByteArray m_readAhead;

    std::mutex m_mutex;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

// A serial port whose reads and writes go through the I/O thread of its open line, which
// also keeps the frame gap (exchange). Subclasses open the line and hand it over
// with setLine().
class SerialLinePort : public ModbusSerialPort {
public:
    bool isOpen() const override;
    // "The serial port <name> was removed or closed (<error>)." once the open line hung up
    // (the error's text, or "the line hung up" when it gave none); empty otherwise.
    QString lossCause() const override;
    // Ends a read or write at work at once; the descriptor closes when the last job
    // still awaited has ended.
    QCoro::Task<> close() override;
    QCoro::Task<QByteArray> read(int count, std::chrono::microseconds timeout) override;
    QCoro::Task<int> write(QByteArray bytes, std::chrono::microseconds timeout) override;
    QCoro::Task<> flush() override;
    bool writesAfterSilence() const override { return true; }
    // Bytes the open line has read so far (0 when closed): the thread reads what comes
    // as it comes, also between requests, so the device's pending input stays empty.
    qint64 bytesReceived() const { return m_line ? m_line->bytesReceived() : 0; }
    QCoro::Task<SerialExchange> exchange(QByteArray frame, std::chrono::microseconds gap,
                                         std::chrono::microseconds writeTimeout, int headBytes,
                                         AnswerLength answerLength, std::chrono::microseconds answerTimeout) override;

    // The port's name (the operating system's name of the device), also in messages.
    const QString &name() const { return m_name; }

protected:
    explicit SerialLinePort(QString name = {}) : m_name(std::move(name)) {}
    // The open line (null: closed). A line given here replaces and stops the one before.
    void setLine(std::shared_ptr<SerialLineThread> line);
    const std::shared_ptr<SerialLineThread> &line() const { return m_line; }

private:
    QString m_name;
    std::shared_ptr<SerialLineThread> m_line;
};
