/*
 * Opens the application's QSettings store and logs one warning per file and run when its status
 * shows it could not be read.
 */
#include "qr_utils/preferences.h"

#include "global_logger/global_logger.h"

#include <QSet>

std::unique_ptr<QSettings> openPreferences()
{
    auto store = std::make_unique<QSettings>(QStringLiteral("Halvenit"), QStringLiteral("Kelvio"));
    warnIfUnreadable(*store);
    return store;
}

void warnIfUnreadable(const QSettings &store)
{
    // Said once per file and run: the store is opened for every read and write.
    static QSet<QString> warned;
    const QSettings::Status status = store.status();
    // The file name is the key, so every later store opened on the same file stays quiet; any
    // status but FormatError is reported as not accessible.
    if (status == QSettings::NoError || warned.contains(store.fileName()))
        return;
    warned.insert(store.fileName());
    const QString reason = status == QSettings::FormatError ? QStringLiteral("its content is malformed")
                                                            : QStringLiteral("it cannot be accessed");
    GlobalLogger::warn(QStringLiteral("The preference store %1 cannot be read (%2); the default settings are used")
                           .arg(store.fileName(), reason));
}
