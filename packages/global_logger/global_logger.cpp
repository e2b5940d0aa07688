/*
 * One process-wide logger. Once init is called with a file target, every record of the root logger
 * goes through handleRecord. handleRecord formats a "[LEVEL] stamp: message" line and queues it in
 * LogQueue with the same timestamp. The static debug, info, warn and error calls log through the
 * logger named "GlobalLogger". Destruction detaches the root listener.
 */
#include "global_logger/global_logger.h"

#include "global_logger/local_time.h"
#include "global_logger/log_queue.h"

#include <chrono>
#include <ctime>

GlobalLogger::GlobalLogger()
    : m_logger(Logger::get(QStringLiteral("GlobalLogger"))), m_queue(std::make_unique<LogQueue>())
{
}

GlobalLogger &GlobalLogger::instance()
{
    // A function-local static, built on first use. C++ guarantees its construction is thread-safe.
    static GlobalLogger logger;
    return logger;
}

GlobalLogger::~GlobalLogger()
{
    // Records after this point have nowhere to go; the queue writes what it holds.
    Logger::setRootListener({});
}

QCoro::Task<> GlobalLogger::init(LogTarget target)
{
    m_target = target;
    Logger::root().setLevel(LogLevel::Fine);
    Logger::get(QStringLiteral("GlobalLogger")).setLevel(LogLevel::All);
    Logger::get(QStringLiteral("LibPellixLogger")).setLevel(LogLevel::All);
    // Calling init again replaces the listener. Without a file target, records are no longer
    // queued.
    if (target.file) {
        // Capturing this works because the instance is a static that clears this listener in its
        // destructor.
        Logger::setRootListener([this](const LogRecord &record) { handleRecord(record); });
    } else {
        Logger::setRootListener({});
    }
    m_initialized = true;
    co_return;
}

void GlobalLogger::handleRecord(const LogRecord &record)
{
    // One time for the stamp and the file, so a line never lands in the file of
    // the minute after its own stamp.
    const auto now = std::chrono::system_clock::now();
    m_queue->addLog(buildLine(record.level, record.message, now), now);
}

bool GlobalLogger::isInitialized() const
{
    return m_initialized;
}

LogQueue &GlobalLogger::queue()
{
    return *m_queue;
}

QString GlobalLogger::buildLine(LogLevel level, const QString &message)
{
    return buildLine(level, message, std::chrono::system_clock::now());
}

QString GlobalLogger::buildLine(LogLevel level, const QString &message, std::chrono::system_clock::time_point time)
{
    // Qt's clock stops at milliseconds; the stamp carries microseconds.
    using namespace std::chrono;
    // Example: 12:00:05.123456 gives micros 123456 and ".123456". 12:00:05.250000 has micros %
    // 1000 == 0, so only ".250" is written.
    const auto wholeSeconds = floor<seconds>(time);
    const auto micros = static_cast<int>(duration_cast<microseconds>(time - wholeSeconds).count());
    const std::tm local = localTimeOf(system_clock::to_time_t(wholeSeconds));

    // "yyyy-MM-dd HH:mm:ss.mmm[uuu]", written digit by digit (this runs for every record).
    char stamp[32];
    char *out = stamp;
    // Fills width digits from the right, padding with leading zeros, then advances out.
    auto digits = [&out](int value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            out[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        out += width;
    };
    digits(local.tm_year + 1900, 4);
    *out++ = '-';
    digits(local.tm_mon + 1, 2);
    *out++ = '-';
    digits(local.tm_mday, 2);
    *out++ = ' ';
    digits(local.tm_hour, 2);
    *out++ = ':';
    digits(local.tm_min, 2);
    *out++ = ':';
    digits(local.tm_sec, 2);
    *out++ = '.';
    digits(micros / 1000, 3);
    if (micros % 1000 != 0)
        digits(micros % 1000, 3);

    const QString name = logLevelName(level);
    QString line;
    // The 5 extra characters are "[", "] " and ": ".
    line.reserve(name.size() + int(out - stamp) + message.size() + 5);
    line += QLatin1Char('[');
    line += name;
    line += QLatin1String("] ");
    line += QLatin1String(stamp, int(out - stamp));
    line += QLatin1String(": ");
    line += message;
    return line;
}

void GlobalLogger::debug(const QString &message)
{
    // Logs at fine level, which the root level Fine set in init lets through.
    instance().m_logger.fine(message);
}

void GlobalLogger::info(const QString &message)
{
    instance().m_logger.info(message);
}

void GlobalLogger::warn(const QString &message)
{
    instance().m_logger.warning(message);
}

void GlobalLogger::error(const QString &message, const QString &error, const QString &stackTrace)
{
    instance().m_logger.severe(message, error, stackTrace);
}
