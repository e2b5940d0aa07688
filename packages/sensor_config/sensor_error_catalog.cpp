/*
 * Reads a JSON catalogue of status-word messages and turns a 64-bit sensor status word into
 * localized texts. SensorErrorCatalog::fromJsonText parses the bytes and fromJson builds the
 * catalogue, using SensorErrorCatalogEntry::fromJson for each entry and keeping only entries that
 * can be shown. load caches one catalogue from the asset for the whole process, a failure
 * included. decodeStatusBits walks the entries in list order and tests each entry's bit against
 * the word. It picks each text through textForLanguage, with the catalogue's default language as
 * the last named choice.
 */
#include "sensor_config/sensor_error_catalog.h"

#include "global_logger/global_logger.h"
#include "qr_i18n/app_localizations.h"
#include "qr_utils/errors.h"
#include "qr_utils/json_depth.h"
#include "sensor_config/asset_bundle.h"

#include <QRegularExpression>

#include <climits>
#include <exception>

using namespace json_read;

namespace {

// Cuts a language tag to its lower-case language part at the first hyphen or underscore: "DE_ch"
// gives "de", "de-AT" gives "de", "fr" stays "fr", and an empty tag stays empty.
QString languageOnly(const QString &language)
{
    QString code = language.toLower();
    const qsizetype cut = code.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    if (cut >= 0)
        code.truncate(cut);
    return code;
}

} // namespace

SensorErrorCatalogEntry SensorErrorCatalogEntry::fromJson(const Json &object)
{
    SensorErrorCatalogEntry e;
    e.bit = 0;
    const qint64 bit = reqInt(object, "bit");
    // Clamps before narrowing so a large number cannot wrap into 0..63: 4294967297 would cast to
    // 1, but it is clamped to INT_MAX, which the catalogue then drops as outside 0..63.
    e.bit = bit < INT_MIN ? INT_MIN : (bit > INT_MAX ? INT_MAX : static_cast<int>(bit));
    const QString severity = optText(object, "severity", QStringLiteral("error"));
    // Only "warning" in any letter case counts as a warning; "Warning" gives warning, while "info"
    // or a missing severity gives error.
    e.severity = severity.toLower() == QLatin1String("warning") ? SensorMessageSeverity::warning
                                                                : SensorMessageSeverity::error;
    // A missing "text" leaves the list empty, and the catalogue later skips such an entry with a
    // warning; a present "text" must be an object.
    if (!isMissing(object, "text")) {
        const Json &texts = reqObject(object, "text");
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            // A number or a flag is taken as its JSON text; a list or an object is no text.
            if (it->is_structured())
                throw JsonTypeError(QStringLiteral("text.%1: expected text, found %2")
                                        .arg(QString::fromStdString(it.key()), describe(*it)));
            // A JSON null is not structured, so it is kept as the text "null"; the number 5
            // becomes "5" and true becomes "true".
            const QString value = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                  : QString::fromStdString(it->dump());
            e.text.append({QString::fromStdString(it.key()), value});
        }
    }
    return e;
}

QString SensorErrorCatalogEntry::textForLanguage(const QString &language, const QString &defaultLanguage) const
{
    const auto lookup = [this](const QString &key) -> const QString * {
        for (const auto &[k, v] : text)
            if (k == key)
                return &v;
        return nullptr;
    };
    // Tried in this order, and the first hit wins: for texts {"de", "fr"}, language "it" and
    // default "fr", both "it" and "en" miss and "fr" is returned. Stored keys are not lower-cased,
    // so a key "DE" is reached only through the first-text fallback.
    for (const QString &key : {language.toLower(), QStringLiteral("en"), defaultLanguage.toLower()}) {
        if (const QString *found = lookup(key))
            return *found;
    }
    // Entries kept by SensorErrorCatalog::fromJson always have text, so only entries built by
    // other code reach this throw.
    if (text.isEmpty())
        throw Exception(QStringLiteral("Status bit %1 has no text").arg(bit));
    return text.first().second;
}

SensorErrorCatalog SensorErrorCatalog::fromJson(const Json &object)
{
    SensorErrorCatalog c;
    c.defaultLanguage = optText(object, "defaultLanguage", QStringLiteral("en")).toLower();
    // When optArray yields no list, the catalogue has no entries and decodes every word to an
    // empty list.
    if (const Json *entries = optArray(object, "entries")) {
        for (std::size_t i = 0; i < entries->size(); ++i) {
            const Json &element = (*entries)[i];
            // Elements that are not objects are dropped without a warning, unlike the bit and text
            // checks below.
            if (!element.is_object())
                continue;
            SensorErrorCatalogEntry entry;
            try {
                entry = SensorErrorCatalogEntry::fromJson(element);
            } catch (...) {
                // A parse error in one entry propagates with "entries[i]" added as context, so the
                // message names the element that failed.
                rethrowWithContext(QStringLiteral("entries[%1]").arg(i));
            }
            // A bit outside 0..63 would make the shift in decodeStatusBits undefined, so such
            // entries are dropped here.
            if (entry.bit < 0 || entry.bit > 63) {
                GlobalLogger::warn(QStringLiteral("SensorErrorCatalog: entries[%1] skipped: bit %2 is outside 0..63")
                                       .arg(i)
                                       .arg(entry.bit));
                continue;
            }
            if (entry.text.isEmpty()) {
                GlobalLogger::warn(
                    QStringLiteral("SensorErrorCatalog: entries[%1] skipped: bit %2 has no text").arg(i).arg(entry.bit));
                continue;
            }
            c.entries.append(entry);
        }
    }
    return c;
}

SensorErrorCatalog SensorErrorCatalog::fromJsonText(const QByteArray &text)
{
    const Json json = parseJsonBounded<Json>(text.constBegin(), text.constEnd());
    if (!json.is_object())
        throw JsonTypeError(QStringLiteral("top level: expected object, found ") + describe(json));
    return fromJson(json);
}

QCoro::Task<std::shared_ptr<const SensorErrorCatalog>> SensorErrorCatalog::_loadFromAsset()
{
    co_return std::make_shared<const SensorErrorCatalog>(fromJsonText(AssetBundle::loadBytes(assetPath)));
}

QCoro::Task<std::shared_ptr<const SensorErrorCatalog>> SensorErrorCatalog::load()
{
    // Reading the compiled-in asset completes without suspending, so the first call has
    // its result before any second call can start; the cache needs no pending state.
    static bool loaded = false;
    static std::shared_ptr<const SensorErrorCatalog> catalog;
    static std::exception_ptr failure;
    if (!loaded) {
        // Set before awaiting, so a failing first load is not retried and every later call
        // rethrows the stored exception.
        loaded = true;
        try {
            catalog = co_await _loadFromAsset();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    // Hand out a copy: QCoro moves from an lvalue given to co_return, which would
    // empty the cache for every later caller.
    co_return std::shared_ptr<const SensorErrorCatalog>(catalog);
}

QList<DecodedSensorMessage> SensorErrorCatalog::decodeStatusBits(const QString &language, quint64 word) const
{
    const QString code = languageOnly(language);
    QList<DecodedSensorMessage> out;
    for (const SensorErrorCatalogEntry &entry : entries) {
        // Checked again because entries is a public list that other code may fill without going
        // through fromJson; shifting a 64-bit value by 64 or more is undefined.
        if (entry.bit < 0 || entry.bit > 63)
            continue;
        const quint64 mask = quint64(1) << entry.bit;
        // Example: bit 3 gives mask 8, so word 10 (binary 1010) yields the entry and word 5 does
        // not.
        if ((word & mask) == mask)
            out.append({entry.bit, entry.severity, entry.textForLanguage(code, defaultLanguage)});
    }
    return out;
}

QList<DecodedSensorMessage> SensorErrorCatalog::decodeStatusBits(quint64 word) const
{
    // Uses the language code AppLocalizations reports at the moment of the call, so the result
    // follows the current UI language.
    return decodeStatusBits(AppLocalizations::instance().languageCode(), word);
}
