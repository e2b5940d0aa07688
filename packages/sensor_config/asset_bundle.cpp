/*
 * Finds asset files under a process-wide root folder guarded by a mutex, falling back to the ":"
 * resource prefix when no folder is set, and loads them as bytes or UTF-8 text; loading throws
 * Exception when the file cannot be opened.
 */
#include "sensor_config/asset_bundle.h"

#include "qr_utils/errors.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex g_rootMutex;
QString g_root; // empty: the compiled-in resources

} // namespace

void AssetBundle::setRoot(const QString &folder)
{
    // Locks so that changing the root cannot race with readers calling root().
    QMutexLocker lock(&g_rootMutex);
    g_root = folder;
}

QString AssetBundle::root()
{
    QMutexLocker lock(&g_rootMutex);
    return g_root.isEmpty() ? QStringLiteral(":") : g_root;
}

QString AssetBundle::resolve(const QString &assetPath)
{
    QString relative = assetPath;
    // Strips every leading slash, so "/assets/x" and "assets/x" both become ":/assets/x", or
    // "<root>/assets/x" when a folder is set.
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return root() + QLatin1Char('/') + relative;
}

bool AssetBundle::exists(const QString &assetPath)
{
    return QFile::exists(resolve(assetPath));
}

QByteArray AssetBundle::loadBytes(const QString &assetPath)
{
    QFile file(resolve(assetPath));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Unable to load asset: ") + assetPath);
    return file.readAll();
}

QString AssetBundle::loadString(const QString &assetPath)
{
    return QString::fromUtf8(loadBytes(assetPath));
}
