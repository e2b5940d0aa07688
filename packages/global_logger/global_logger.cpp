#include "global_logger/global_logger.h"

#include "global_logger/log_queue.h"

#include <QDateTime>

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

QCoro::Task<> GlobalLogger::init(LogTarget target)
{
    Q_UNUSED(target);
    Logger::root().setLevel(LogLevel::Fine);
    Logger::get(QStringLiteral("GlobalLogger")).setLevel(LogLevel::All);
    Logger::get(QStringLiteral("LibPellixLogger")).setLevel(LogLevel::All);
    Logger::setRootListener([](const LogRecord &record) {
        instance().queue().addLog(buildLine(record.level, record.message));
    });
    m_initialized = true;
    co_return;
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
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto sinceEpoch = now.time_since_epoch();
    const auto micros = duration_cast<microseconds>(sinceEpoch).count() % 1000000;
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    QString time = QString::fromLatin1(stamp) + QLatin1Char('.')
                   + QStringLiteral("%1").arg(micros / 1000, 3, 10, QLatin1Char('0'));
    if (micros % 1000 != 0)
        time += QStringLiteral("%1").arg(micros % 1000, 3, 10, QLatin1Char('0'));
    return QLatin1Char('[') + logLevelName(level) + QStringLiteral("] ") + time + QStringLiteral(": ") + message;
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
