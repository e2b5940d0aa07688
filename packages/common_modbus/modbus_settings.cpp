/*
 * Reads the two Modbus link settings through openPreferences() on every call and falls back to the
 * compiled-in defaults. storedValue gives an invalid QVariant when the key is absent, which
 * returns the default silently. A stored but unusable entry is logged and also replaced by the
 * default, so callers always get a value.
 */
#include "common_modbus/modbus_settings.h"

#include "global_logger/global_logger.h"
#include "qr_utils/preferences.h"

namespace {

QVariant storedValue(const char *key)
{
    return openPreferences()->value(QLatin1String(key));
}

// Accepts only 0x20 to 0x7E, so tabs, newlines and any non-Latin character fail. An empty text
// passes here, which is why the caller checks emptiness on its own.
bool isPrintableAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

} // namespace

QByteArray modbus_settings::serviceAdapterIdentification()
{
    const QVariant stored = storedValue(serviceAdapterIdentificationKey);
    if (stored.isValid()) {
        const QString text = stored.toString();
        // The adapter compares bytes; a text it cannot carry would only leave it unswitched.
        if (!text.isEmpty() && text.size() <= 240 && isPrintableAscii(text))
            return text.toLatin1();
        GlobalLogger::warn(QStringLiteral("Setting %1 is not a usable identification text; using the default")
                               .arg(QLatin1String(serviceAdapterIdentificationKey)));
    }
    return QByteArray(defaultServiceAdapterIdentification);
}

std::uint32_t modbus_settings::secureWriteGuardMask()
{
    const QVariant stored = storedValue(secureWriteGuardMaskKey);
    if (stored.isValid()) {
        bool ok = false;
        const QString text = stored.toString().trimmed();
        // "0x5AA5C33C" is parsed as base 16 after the prefix. " 1520812860 " is trimmed and parsed
        // as base 10. A plain number is never read as hex.
        const qulonglong value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                                     ? text.mid(2).toULongLong(&ok, 16)
                                     : text.toULongLong(&ok, 10);
        // The parse is 64-bit, so "4294967296" parses but is refused here rather than cut to 32
        // bits.
        if (ok && value <= 0xFFFFFFFFull)
            return static_cast<std::uint32_t>(value);
        GlobalLogger::warn(QStringLiteral("Setting %1 is not a 32-bit number; using the default")
                               .arg(QLatin1String(secureWriteGuardMaskKey)));
    }
    return defaultSecureWriteGuardMask;
}
