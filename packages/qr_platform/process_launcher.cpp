#include "qr_platform/process_launcher.h"

#include "global_logger/global_logger.h"

#include <QProcess>

namespace {

std::unique_ptr<ProcessLauncher> &installed()
{
    static std::unique_ptr<ProcessLauncher> launcher;
    return launcher;
}

} // namespace

ProcessLauncher &ProcessLauncher::instance()
{
    auto &launcher = installed();
    if (!launcher)
        launcher = std::make_unique<LinuxProcessLauncher>();
    return *launcher;
}

void ProcessLauncher::setInstance(std::unique_ptr<ProcessLauncher> launcher)
{
    installed() = std::move(launcher);
}

bool LinuxProcessLauncher::startDetached(const QString &program, const QStringList &arguments)
{
    if (program.isEmpty())
        return false;
    const bool started = QProcess::startDetached(program, arguments);
    if (!started)
        GlobalLogger::warn(QStringLiteral("Program could not be started: ") + program);
    return started;
}
