/*
 * Starts programs detached from this process through a replaceable process-wide launcher whose
 * default is the Linux one.
 */
#include "qr_platform/process_launcher.h"

#include "global_logger/global_logger.h"
#include "qr_platform/installed_instance.h"

#include <QProcess>

ProcessLauncher &ProcessLauncher::instance()
{
    return InstalledInstance<ProcessLauncher>::get([] { return std::make_unique<LinuxProcessLauncher>(); });
}

void ProcessLauncher::setInstance(std::unique_ptr<ProcessLauncher> launcher)
{
    InstalledInstance<ProcessLauncher>::install(std::move(launcher));
}

bool LinuxProcessLauncher::startDetached(const QString &program, const QStringList &arguments)
{
    // An empty program name is refused before Qt is asked, and without a log line.
    if (program.isEmpty())
        return false;
    const bool started = QProcess::startDetached(program, arguments);
    if (!started)
        GlobalLogger::warn(QStringLiteral("Program could not be started: ") + program);
    return started;
}
