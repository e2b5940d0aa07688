#include "constants/constants.h"

#ifndef KELVIO_DOWNLOAD_HOST
#error "KELVIO_DOWNLOAD_HOST must be defined by the build"
#endif

namespace constants {

namespace {

QString &serverOverride()
{
    static QString server;
    return server;
}

QString onServer(const char *path)
{
    const QString server = serverOverride().isEmpty() ? QStringLiteral("https://") + downloadHost() : serverOverride();
    return server + QString::fromLatin1(path);
}

} // namespace

QString downloadHost()
{
    return QStringLiteral(KELVIO_DOWNLOAD_HOST);
}

void setDownloadServerForTests(const QString &schemeHostPort)
{
    serverOverride() = schemeHostPort;
}

QString sSoftwareUpdateURI()
{
    return onServer("/files/kelvio/qr/kelvio_version_info.json");
}

QString sAppSetupDownloadURI()
{
    return onServer("/files/kelvio/qr/Kelvio%20Setup.exe");
}

QString sHowToInstallAppURI()
{
    return onServer("/files/kelvio/qr/HowTo_Install_Kelvio_OnWindows.pdf");
}

} // namespace constants
