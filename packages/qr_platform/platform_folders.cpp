/*
 * Builds the per-user folders of the Linux platform and keeps one replaceable instance per process
 * through InstalledInstance, defaulting to the Linux implementation on first use. Paths from the
 * environment or QStandardPaths are normalised with QDir::cleanPath.
 */
#include "qr_platform/platform_folders.h"

#include "qr_platform/installed_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString firstLocation(QStandardPaths::StandardLocation location)
{
    const QStringList paths = QStandardPaths::standardLocations(location);
    // Only the first listed location counts. No location gives an empty text, which is how the
    // interface marks a missing folder.
    return paths.isEmpty() ? QString() : QDir::cleanPath(paths.first());
}

} // namespace

PlatformFolders &PlatformFolders::instance()
{
    return InstalledInstance<PlatformFolders>::get([] { return std::make_unique<LinuxPlatformFolders>(); });
}

void PlatformFolders::setInstance(std::unique_ptr<PlatformFolders> folders)
{
    InstalledInstance<PlatformFolders>::install(std::move(folders));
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
