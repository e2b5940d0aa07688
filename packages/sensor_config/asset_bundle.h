#pragma once

#include <QByteArray>
#include <QString>

// The definition files shipped with the application. They are compiled into the
// program as Qt resources under their asset paths ("assets/data/senscfg/...").
class AssetBundle {
public:
    // Reads the asset as UTF-8 text. Raises Exception "Unable to load asset: <path>"
    // when there is no such asset.
    static QString loadString(const QString &assetPath);
    static QByteArray loadBytes(const QString &assetPath);
    static bool exists(const QString &assetPath);

    // Where assets are looked up: the compiled-in resources (":/") unless a folder is
    // set, which tests use to serve their own files. An empty text restores the resources.
    static void setRoot(const QString &folder);
    static QString root();

    // The full path of an asset under the current root.
    static QString resolve(const QString &assetPath);
};
