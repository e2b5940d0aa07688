#include "qr_platform/platform_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace {

std::unique_ptr<PlatformFolders> &installed()
{
    static std::unique_ptr<PlatformFolders> folders;
    return folders;
}

QString firstLocation(QStandardPaths::StandardLocation location)
{
    const QStringList paths = QStandardPaths::standardLocations(location);
    return paths.isEmpty() ? QString() : QDir::cleanPath(paths.first());
}

} // namespace

PlatformFolders &PlatformFolders::instance()
{
    auto &folders = installed();
    if (!folders)
        folders = std::make_unique<LinuxPlatformFolders>();
    return *folders;
}

void PlatformFolders::setInstance(std::unique_ptr<PlatformFolders> folders)
{
    installed() = std::move(folders);
}

QString LinuxPlatformFolders::localAppData() const
{
    const QString env = qEnvironmentVariable("LOCALAPPDATA");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    // ~/.local/share (XDG_DATA_HOME): the place for per-user application data.
    return firstLocation(QStandardPaths::GenericDataLocation);
}

QString LinuxPlatformFolders::documents() const
{
    return firstLocation(QStandardPaths::DocumentsLocation);
}

QString LinuxPlatformFolders::userProfile() const
{
    return QDir::cleanPath(QDir::homePath());
}

QString LinuxPlatformFolders::desktop() const
{
    return firstLocation(QStandardPaths::DesktopLocation);
}
