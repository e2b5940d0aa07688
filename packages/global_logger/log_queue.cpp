#include "global_logger/log_queue.h"

LogQueue::LogQueue() = default;
LogQueue::~LogQueue() = default;

void LogQueue::addLog(const QString &) {}

QCoro::Task<std::optional<QDir>> LogQueue::getLogDirectory()
{
    co_return std::nullopt;
}

QCoro::Task<QFileInfoList> LogQueue::getLogFiles(QDir directory)
{
    co_return directory.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
}
