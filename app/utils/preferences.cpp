/*
 * Reads and flushes the application's QSettings store. syncPreferences writes pending changes and
 * turns an access error into an Exception. The three readers share one pattern: they look the key
 * up once and return none for a missing key or for a value of another kind, rather than a default.
 */
#include "utils/preferences.h"

#include "qr_utils/errors.h"

void syncPreferences(QSettings &store)
{
    store.sync();
    // Only AccessError throws; a FormatError status passes without an exception.
    if (store.status() == QSettings::AccessError)
        throw Exception(QStringLiteral("The preference store cannot be written: ") + store.fileName());
}

std::optional<int> readInt(const QSettings &store, const QString &key)
{
    const QVariant value = store.value(key);
    if (!value.isValid())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        bool ok = false;
        const int number = value.toInt(&ok);
        return ok ? std::optional<int>(number) : std::nullopt;
    }
    // The text is trimmed first, so " 3 " gives 3, while "3.5" or "abc" fails toInt and gives
    // none.
    case QMetaType::QString: {
        bool ok = false;
        const int number = value.toString().trimmed().toInt(&ok);
        return ok ? std::optional<int>(number) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

std::optional<bool> readBool(const QSettings &store, const QString &key)
{
    const QVariant value = store.value(key);
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        // Case is ignored, so "TRUE" gives true; "1" or "yes" falls through to none.
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<QString> readString(const QSettings &store, const QString &key)
{
    const QVariant value = store.value(key);
    // There is no conversion: a number stored under the key gives none, not its text.
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}
