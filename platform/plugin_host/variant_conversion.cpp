/*
 * Converts between trees of QVariant values and the codec's EncodableValue trees, in both
 * directions. toEncodable walks a QVariant recursively through encode, which maps each accepted Qt
 * type to one codec kind. Maps and hashes go through encodeMap with their keys as text. A depth
 * count stops nesting beyond the limit, and any other type throws CodecException. toVariant hands
 * the value to decode, which visits the variant's current alternative, rebuilds lists and maps
 * recursively, and throws when a map key is not text.
 */
#include "plugin_host/variant_conversion.h"

#include "plugin_host/method_channel.h"

#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <limits>

using plugin_api::ByteArray;
using plugin_api::EncodableList;
using plugin_api::EncodableMap;
using plugin_api::EncodableValue;

namespace {

// Nesting limit for encode. The top value has depth 0 and each list or map level adds one, so
// values may sit at depth 64 at most; the first value at depth 65 throws.
constexpr int kMaxDepth = 64;

// Declared ahead because encodeMap and encode call each other.
EncodableValue encode(const QVariant &value, int depth);

// Serves both QVariantMap and QVariantHash, whose iterators both give key() and value(). Each key
// becomes a text value, and each value is encoded one level deeper than the map itself.
template<typename Map>
EncodableValue encodeMap(const Map &map, int depth)
{
    EncodableMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.emplace(EncodableValue(it.key().toStdString()), encode(it.value(), depth + 1));
    return EncodableValue(std::move(out));
}

EncodableValue encode(const QVariant &value, int depth)
{
    // The check runs before the type is looked at, so an over-deep value of any type throws, even
    // a plain number.
    if (depth > kMaxDepth)
        throw CodecException(QStringLiteral("Value nested too deeply"));
    // An invalid QVariant and one holding nullptr both become the codec's null.
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return EncodableValue();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return EncodableValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Every narrower signed or unsigned type fits in int, so these all go through toInt as
        // int32.
        return EncodableValue(static_cast<int32_t>(value.toInt()));
    case QMetaType::UInt:
        // A UInt can exceed the int32 range, so it is widened to int64; for example, 4294967295
        // stays 4294967295 instead of wrapping to -1.
        return EncodableValue(static_cast<int64_t>(value.toUInt()));
    case QMetaType::LongLong:
    case QMetaType::Long:
        return EncodableValue(static_cast<int64_t>(value.toLongLong()));
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        // Only values up to 2^63-1 fit; for example, 2^63 throws instead of turning negative.
        const qulonglong v = value.toULongLong();
        if (v > static_cast<qulonglong>(std::numeric_limits<int64_t>::max()))
            throw CodecException(QStringLiteral("Unsigned value too large for a 64-bit integer"));
        return EncodableValue(static_cast<int64_t>(v));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        // Float is widened to double, so decoding gives back a double, not a float.
        return EncodableValue(value.toDouble());
    case QMetaType::QString:
        return EncodableValue(value.toString().toStdString());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return EncodableValue(ByteArray(bytes.begin(), bytes.end()));
    }
    case QMetaType::QStringList: {
        EncodableList out;
        // Strings cannot nest, so each element becomes a text value directly, without a depth
        // step.
        for (const QString &s : value.toStringList())
            out.emplace_back(s.toStdString());
        return EncodableValue(std::move(out));
    }
    case QMetaType::QVariantList: {
        EncodableList out;
        for (const QVariant &item : value.toList())
            out.push_back(encode(item, depth + 1));
        return EncodableValue(std::move(out));
    }
    case QMetaType::QVariantMap:
        return encodeMap(value.toMap(), depth);
    case QMetaType::QVariantHash:
        return encodeMap(value.toHash(), depth);
    default:
        // The message names the rejected type, for example "QDateTime".
        throw CodecException(QStringLiteral("The codec cannot carry a value of type ") +
                             QString::fromLatin1(value.typeName()));
    }
}

QVariant decode(const EncodableValue &value)
{
    // std::visit instantiates the generic lambda once per alternative, and the if constexpr chain
    // picks one branch for each.
    return std::visit(
        [](const auto &v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return QVariant();
            } else if constexpr (std::is_same_v<T, bool>) {
                return QVariant(v);
            } else if constexpr (std::is_same_v<T, int32_t>) {
                // int32 comes back as int and int64 as qlonglong. A value encoded from a UInt
                // therefore returns as qlonglong, not uint.
                return QVariant(static_cast<int>(v));
            } else if constexpr (std::is_same_v<T, int64_t>) {
                return QVariant(static_cast<qlonglong>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                return QVariant(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return QVariant(QString::fromStdString(v));
            } else if constexpr (std::is_same_v<T, ByteArray>) {
                // The bytes are copied into a QByteArray of the same length.
                return QVariant(QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size())));
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                QVariantList out;
                out.reserve(qsizetype(v.size()));
                for (const auto &item : v)
                    out.append(decode(item));
                return QVariant(out);
            } else {
                // This last branch treats v as the map of key and value pairs.
                QVariantMap out;
                for (const auto &[key, item] : v) {
                    // Inside the generic lambda the key's type is dependent, so the template
                    // keyword is needed to call getIf.
                    const auto *text = key.template getIf<std::string>();
                    // A single key that is not text stops the whole decode with an exception; such
                    // keys are not skipped.
                    if (!text)
                        throw CodecException(QStringLiteral("A map key is not a text but ") +
                                             QString::fromLatin1(plugin_api::kindName(key)));
                    out.insert(QString::fromStdString(*text), decode(item));
                }
                return QVariant(out);
            }
        },
        value.variant());
}

} // namespace

// Encoding starts at depth 0, so the depth limit counts from the value passed here.
EncodableValue toEncodable(const QVariant &value)
{
    return encode(value, 0);
}

QVariant toVariant(const EncodableValue &value)
{
    return decode(value);
}
