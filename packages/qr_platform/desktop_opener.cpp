/*
 * Hands folders and web or mail addresses to the desktop through a replaceable process-wide
 * opener, with the Linux one as the default on first use. isAllowedUrl is the shared gate: the
 * Linux opener and the recording fake refuse the same inputs, so tests see what the real one would
 * allow. The Linux opener logs each refusal and passes accepted requests to QDesktopServices.
 */
#include "qr_platform/desktop_opener.h"

#include "global_logger/global_logger.h"
#include "qr_platform/installed_instance.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace {

bool isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

bool DesktopOpener::isAllowedUrl(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

DesktopOpener &DesktopOpener::instance()
{
    return InstalledInstance<DesktopOpener>::get([] { return std::make_unique<LinuxDesktopOpener>(); });
}

void DesktopOpener::setInstance(std::unique_ptr<DesktopOpener> opener)
{
    InstalledInstance<DesktopOpener>::install(std::move(opener));
}

bool LinuxDesktopOpener::openFolder(const QString &path)
{
    if (!isFolder(path)) {
        GlobalLogger::warn(QStringLiteral("Folder cannot be opened, it does not exist: ") + path);
        return false;
    }
    // The path is made absolute before it becomes a file URL.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool LinuxDesktopOpener::openUrl(const QUrl &url)
{
    if (!isAllowedUrl(url)) {
        GlobalLogger::warn(QStringLiteral("Address refused, only web and mail addresses are opened: ")
                           + url.toDisplayString());
        return false;
    }
    return QDesktopServices::openUrl(url);
}

bool FakeDesktopOpener::openFolder(const QString &path)
{
    if (!isFolder(path))
        return false;
    openedFolders.append(path);
    return true;
}

bool FakeDesktopOpener::openUrl(const QUrl &url)
{
    if (!isAllowedUrl(url))
        return false;
    openedUrls.append(url);
    return true;
}
