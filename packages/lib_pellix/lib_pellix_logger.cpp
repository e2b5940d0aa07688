/*
 * Routes the gateway client's log calls through the framework logger named LibPellixLogger and
 * echoes each record that passes its level to stdout. install sets that logger to INFO and raises
 * a shared atomic flag; until then every call is dropped, and Fine records stay hidden while the
 * level is INFO.
 */
#include "lib_pellix/lib_pellix_logger.h"

#include "global_logger/logger.h"

#include <QDateTime>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> g_installed{false};

Logger &logger()
{
    return Logger::get(QStringLiteral("LibPellixLogger"));
}

void log(LogLevel level, const QString &message, const QString &error = {})
{
    if (!g_installed.load())
        return;
    Logger &l = logger();
    if (!l.isLoggable(level))
        return;
    l.log(level, message, error);
    QString line = logLevelName(level) + QStringLiteral(": ") +
                   QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                   QStringLiteral(" - ") + message;
    if (!error.isEmpty())
        line += QLatin1Char('\n') + error;
    // Flushing after each line keeps console output in step with other writers even when stdout is
    // buffered.
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

void LibPellixLogger::install()
{
    logger().setLevel(LogLevel::Info);
    g_installed.store(true);
}

bool LibPellixLogger::isInstalled()
{
    return g_installed.load();
}

void LibPellixLogger::fine(const QString &message)
{
    log(LogLevel::Fine, message);
}

void LibPellixLogger::info(const QString &message)
{
    log(LogLevel::Info, message);
}

void LibPellixLogger::warning(const QString &message)
{
    log(LogLevel::Warning, message);
}

void LibPellixLogger::severe(const QString &message, const QString &error)
{
    log(LogLevel::Severe, message, error);
}
