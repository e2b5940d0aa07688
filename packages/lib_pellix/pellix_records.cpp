/*
 * Reads the gateway's decoded JSON into records with strict types. The pellix_json helpers look up
 * a key. Each required helper raises an Exception "<key>: <what>" when the key is absent or of the
 * wrong kind, while the Or helpers give their fallback only when the key is absent.
 * Register::fromJson and GateWay::fromJson use them to fill a record, also checking keys they do
 * not keep, so a malformed entry still fails.
 */
#include "lib_pellix/pellix_records.h"

#include "qr_utils/errors.h"

#include <algorithm>

using nlohmann::json;

namespace pellix_json {

namespace {

// Being noreturn, it can end a check without a return statement after it.
[[noreturn]] void fail(const char *key, const char *what)
{
    throw Exception(QStringLiteral("%1: %2").arg(QLatin1String(key), QLatin1String(what)));
}

} // namespace

const json *find(const json &object, const char *key)
{
    // A list, number or null has no keys, so every helper treats the key as missing.
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

qint64 requireInt(const json &object, const char *key)
{
    const json *v = find(object, key);
    if (!v)
        fail(key, "missing");
    if (!v->is_number_integer())
        fail(key, "not an integer");
    return v->is_number_unsigned() ? static_cast<qint64>(v->get<quint64>()) : v->get<qint64>();
}

qint64 intOr(const json &object, const char *key, qint64 fallback)
{
    // The fallback covers only an absent key; a present key of the wrong type still raises, so
    // "flags": "x" fails.
    if (!find(object, key))
        return fallback;
    return requireInt(object, key);
}

QString requireText(const json &object, const char *key)
{
    const json *v = find(object, key);
    if (!v)
        fail(key, "missing");
    if (!v->is_string())
        fail(key, "not a text");
    return QString::fromStdString(v->get<std::string>());
}

QString textOr(const json &object, const char *key, const QString &fallback)
{
    if (!find(object, key))
        return fallback;
    return requireText(object, key);
}

bool boolOr(const json &object, const char *key, bool fallback)
{
    const json *v = find(object, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        fail(key, "not a truth value");
    return v->get<bool>();
}

QVariant toVariant(const json &value)
{
    if (value.is_null())
        return QVariant();
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_unsigned())
        return static_cast<qint64>(value.get<quint64>());
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float())
        return value.get<double>();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

QString toText(const json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

} // namespace pellix_json

using namespace pellix_json;

Register &Register::fromJson(const json &entry)
{
    // index and type are checked but not stored; a missing index raises before name is read.
    requireInt(entry, "index");
    name = requireText(entry, "name");
    requireText(entry, "type");
    unit = requireText(entry, "unit");
    const json *v = find(entry, "value");
    // An absent value becomes invalid, the same as a JSON null.
    value = v ? toVariant(*v) : QVariant();
    return *this;
}

GateWay &GateWay::fromJson(const json &entry)
{
    // 1. Advertised values, updated in place by index.
    if (const json *list = find(entry, "advValues")) {
        if (!list->is_array())
            throw Exception(QStringLiteral("advValues: not a list"));
        // Entries are matched by index, so a repeated index in one list updates the same register
        // twice and the last wins; new indexes are appended in order of first appearance.
        for (const json &item : *list) {
            const qint64 index = requireInt(item, "index");
            auto it = std::find_if(advValues.begin(), advValues.end(),
                                   [index](const auto &pair) { return pair.first == index; });
            if (it == advValues.end()) {
                Register reg;
                // The new register is filled before it is appended, so an entry that raises adds
                // nothing.
                reg.fromJson(item);
                advValues.emplace_back(index, std::move(reg));
            } else {
                it->second.fromJson(item);
            }
        }
    }
    // 2. The Bluetooth id is checked, not kept.
    if (find(entry, "bluetoothId"))
        requireText(entry, "bluetoothId");
    else if (find(entry, "address"))
        requireText(entry, "address");
    // 3. to 8.
    if (const json *mac = find(entry, "macAddress"))
        macAddress = toText(*mac);
    else if (const json *address = find(entry, "address"))
        macAddress = toText(*address);
    else
        macAddress = QStringLiteral("00:00:00:00:00");
    gatewayname = requireText(entry, "gatewayname");
    location = textOr(entry, "location", QStringLiteral("Unknown"));
    rssi = static_cast<int>(requireInt(entry, "rssi"));
    // These values are discarded, but reading them still makes a wrongly typed key raise.
    intOr(entry, "pellixversion", 0);
    requireInt(entry, "cfgid");
    intOr(entry, "legAdvVersion", 0);
    intOr(entry, "flags", 0);
    intOr(entry, "error", 0);
    isConnected = boolOr(entry, "isConnected", false);
    return *this;
}

// Linear search; the pointer refers into advValues, so a later fromJson that appends a register
// invalidates it.
const Register *GateWay::advValue(qint64 index) const
{
    for (const auto &[i, reg] : advValues)
        if (i == index)
            return &reg;
    return nullptr;
}
