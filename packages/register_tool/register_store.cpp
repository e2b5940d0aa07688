/*
 * Moves the register list between the preference store and the tool in two stages: stored text to
 * JSON elements, then elements to definitions. Elements that fail to decode travel beside the
 * definitions as kept entries and are put back at their old positions on save.
 * RegisterConfigurationStore reads and writes the text under one key, and before overwriting a
 * text it cannot parse it copies that text to a backup key.
 */
#include "register_tool/register_store.h"

#include "qr_utils/errors.h"
#include "qr_utils/json_depth.h"
#include "qr_utils/preferences.h"

#include <QSettings>

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;

QString storedText(QSettings &store)
{
    return store.value(QLatin1String(kRegisterToolPreferenceKey)).toString();
}

// A stored list holds at most a few hundred definitions; an element is an object of flat
// members, so two levels suffice and anything deeper is no list of ours.
constexpr int kStoredDepth = 8;

} // namespace

StoredRegisterEntries decodeRegisterEntries(const QByteArray &text)
{
    StoredRegisterEntries out;
    // An absent or empty value is an empty list, not an unreadable one, so first use shows no
    // warning.
    if (text.isEmpty())
        return out;
    QString why;
    const std::string raw = text.toStdString();
    const Json document = parseJsonBoundedOrDiscarded<Json>(raw, &why, kStoredDepth);
    if (document.is_discarded()) {
        out.unreadable = why.isEmpty() ? QStringLiteral("not JSON") : why;
        return out;
    }
    if (!document.is_array()) {
        out.unreadable = QStringLiteral("not a JSON list");
        return out;
    }
    for (const Json &element : document)
        out.entries.append(element);
    return out;
}

QByteArray encodeRegisterEntries(const QList<nlohmann::ordered_json> &entries)
{
    Json array = Json::array();
    for (const Json &entry : entries)
        array.push_back(entry);
    return QByteArray::fromStdString(array.dump(-1, ' ', false, Json::error_handler_t::replace));
}

RegisterList decodeRegisterList(const QList<nlohmann::ordered_json> &entries)
{
    RegisterList out;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        try {
            out.definitions.append(ModbusRegisterDefinition001::fromConfigurationJson(entries[i]));
        } catch (const Exception &e) {
            // i is the position in the stored array, so the element can return to the same index;
            // the warning counts from one.
            out.kept.append({i, entries[i], e.message()});
            out.warnings.append(QStringLiteral("Stored register entry %1 cannot be shown and is kept unchanged: %2")
                                    .arg(i + 1)
                                    .arg(e.message()));
        }
    }
    return out;
}

QList<nlohmann::ordered_json> encodeRegisterList(const QList<ModbusRegisterDefinition001> &definitions,
                                                 const QList<KeptRegisterEntry> &kept)
{
    QList<Json> out;
    for (const ModbusRegisterDefinition001 &d : definitions)
        out.append(d.toConfigurationJson());
    // Kept entries are inserted in ascending position, so each earlier insertion shifts the rest
    // into their old indices, and a position past the end is clamped. Example: three definitions
    // with kept positions 1 and 5 give definition, kept, definition, definition, kept.
    QList<KeptRegisterEntry> ordered = kept;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const KeptRegisterEntry &a, const KeptRegisterEntry &b) { return a.position < b.position; });
    for (const KeptRegisterEntry &k : ordered)
        out.insert(std::clamp<qsizetype>(k.position, 0, out.size()), k.entry);
    return out;
}

RegisterConfigurationStore::RegisterConfigurationStore() : m_owned(openPreferences()), m_store(m_owned.get()) {}

RegisterConfigurationStore::RegisterConfigurationStore(QSettings &store) : m_store(&store) {}

RegisterConfigurationStore::~RegisterConfigurationStore() = default;

StoredRegisterEntries RegisterConfigurationStore::load()
{
    // Syncing first picks up what another process wrote after this store was opened.
    m_store->sync();
    const QString text = storedText(*m_store);
    StoredRegisterEntries out = decodeRegisterEntries(text.toUtf8());
    if (out.unreadable)
        out.unreadable = QStringLiteral("The stored register list cannot be read (%1); it is kept as it is under \"%2\" "
                                        "when the list is next saved.")
                             .arg(*out.unreadable, backupKey(text));
    return out;
}

QString RegisterConfigurationStore::backupKey(const QString &text)
{
    const QString base = QLatin1String(kRegisterToolPreferenceKey) + QLatin1String("_unreadable");
    QString key = base;
    for (int n = 2;; ++n) {
        const QString held = m_store->value(key).toString();
        // A key that already holds the same text is reused, so saving repeatedly backs the text up
        // only once. Example: when the base key holds text A, text B goes to the key ending in
        // _unreadable_2.
        if (held.isEmpty() || held == text)
            return key;
        key = base + QLatin1Char('_') + QString::number(n);
    }
}

void RegisterConfigurationStore::save(const QList<nlohmann::ordered_json> &entries)
{
    m_store->sync();
    const QString old = storedText(*m_store);
    // The old text is checked again at save time because the store may have changed after load.
    if (decodeRegisterEntries(old.toUtf8()).unreadable)
        m_store->setValue(backupKey(old), old);
    m_store->setValue(QLatin1String(kRegisterToolPreferenceKey), QString::fromUtf8(encodeRegisterEntries(entries)));
    // The second sync flushes the write, so status() reports a failure to write the file.
    m_store->sync();
    if (m_store->status() != QSettings::NoError)
        throw Exception(QStringLiteral("The register list could not be saved to %1").arg(m_store->fileName()));
}
