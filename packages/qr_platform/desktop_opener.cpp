#include "qr_platform/desktop_opener.h"

#include "global_logger/global_logger.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace {

std::unique_ptr<DesktopOpener> &installed()
{
    static std::unique_ptr<DesktopOpener> opener;
    return opener;
}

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
    auto &opener = installed();
    if (!opener)
        opener = std::make_unique<LinuxDesktopOpener>();
    return *opener;
}

void DesktopOpener::setInstance(std::unique_ptr<DesktopOpener> opener)
{
    installed() = std::move(opener);
}

bool LinuxDesktopOpener::openFolder(const QString &path)
{
    if (!isFolder(path)) {
        GlobalLogger::warn(QStringLiteral("Folder cannot be opened, it does not exist: ") + path);
        return false;
    }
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
