#include "global_logger/global_logger.h"

#include "global_logger/log_queue.h"

#include <chrono>
#include <ctime>

GlobalLogger::GlobalLogger()
    : m_logger(Logger::get(QStringLiteral("GlobalLogger"))), m_queue(std::make_unique<LogQueue>())
{
}

GlobalLogger &GlobalLogger::instance()
{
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
    if (target.file) {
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
    const auto wholeSeconds = floor<seconds>(time);
    const auto micros = duration_cast<microseconds>(time - wholeSeconds).count();
    const std::time_t seconds = system_clock::to_time_t(wholeSeconds);
    std::tm local{};
    localtime_r(&seconds, &local);
    QString stamp = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                                      static_cast<int>(micros / 1000));
    if (micros % 1000 != 0)
        stamp += QString::asprintf("%03d", static_cast<int>(micros % 1000));
    return QLatin1Char('[') + logLevelName(level) + QStringLiteral("] ") + stamp + QStringLiteral(": ") + message;
}

void GlobalLogger::debug(const QString &message)
{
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
