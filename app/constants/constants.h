#pragma once

#include <QString>

// Addresses on the maker's download server. The host is a build setting
// (CMake cache entry KELVIO_DOWNLOAD_HOST); the paths are fixed.
namespace constants {

QString downloadHost();
// Replaces "https://<host>" in front of the paths (tests point it at a local server);
// an empty text restores the build's host.
void setDownloadServerForTests(const QString &schemeHostPort);
// The version information that the update check reads.
QString sSoftwareUpdateURI();
// The installer offered by the about page.
QString sAppSetupDownloadURI();
// The installation guide offered by the about page.
QString sHowToInstallAppURI();

} // namespace constants
