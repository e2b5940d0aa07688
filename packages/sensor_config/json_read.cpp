/*
 * Reads typed values from keys of parsed definition objects and raises JsonTypeError naming the
 * key on a missing or mistyped value. Every getter goes through member, which treats a null value
 * like an absent key, then checks the JSON type and converts; the req getters fail where the opt
 * getters fall back to a default. rethrowWithContext and parseObjectList build nested key paths by
 * adding a prefix to a caught message, and text and textList convert Qt text back into JSON when
 * records are written.
 */
#include "sensor_config/json_read.h"

#include <limits>

namespace json_read {

namespace {

QString keyName(const char *key)
{
    return QString::fromUtf8(key);
}

[[noreturn]] void wrongType(const char *key, const char *expected, const Json &found)
{
    throw JsonTypeError(QStringLiteral("%1: expected %2, found %3")
                            .arg(keyName(key), QString::fromLatin1(expected), describe(found)));
}

[[noreturn]] void missing(const char *key, const char *expected)
{
    throw JsonTypeError(QStringLiteral("%1: required %2 is missing").arg(keyName(key), QString::fromLatin1(expected)));
}

// Gives null both for an absent key and for a JSON null. So {"id": null} reads as missing: the
// default for opt getters, a "required ... is missing" error for req getters.
const Json *member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Example: unsigned 9223372036854775807 passes, while 9223372036854775808 fails as "integer within
// 64 bits". Signed values are read directly as 64-bit integers.
qint64 integerOf(const Json &value, const char *key)
{
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            wrongType(key, "integer within 64 bits", value);
        return static_cast<qint64>(u);
    }
    return value.get<std::int64_t>();
}

} // namespace

// Numbers and booleans show their JSON text, for example "integer 3" or "boolean true". Text
// longer than 40 characters is cut to its first 40 followed by "...", so a long value does not
// flood the error message.
QString describe(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return QStringLiteral("boolean ") + QString::fromStdString(value.dump());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return QStringLiteral("integer ") + QString::fromStdString(value.dump());
    case Json::value_t::number_float:
        return QStringLiteral("real number ") + QString::fromStdString(value.dump());
    case Json::value_t::string: {
        QString text = QString::fromStdString(value.get<std::string>());
        if (text.size() > 40)
            text = text.left(40) + QStringLiteral("...");
        return QStringLiteral("text \"%1\"").arg(text);
    }
    case Json::value_t::array:
        return QStringLiteral("list");
    case Json::value_t::object:
        return QStringLiteral("object");
    default:
        return QStringLiteral("unsupported value");
    }
}

const Json &requireObject(const Json &value, const QString &what)
{
    if (!value.is_object())
        throw JsonTypeError(QStringLiteral("%1: expected object, found %2").arg(what, describe(value)));
    return value;
}

bool isMissing(const Json &object, const char *key)
{
    return member(object, key) == nullptr;
}

QString optText(const Json &object, const char *key, const QString &fallback)
{
    const Json *v = member(object, key);
    if (!v)
        return fallback;
    if (!v->is_string())
        wrongType(key, "text", *v);
    return QString::fromStdString(v->get<std::string>());
}

std::optional<qint64> optInt(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    // Only JSON integers pass; 1.0 is a real number and fails with "expected integer".
    if (!v->is_number_integer())
        wrongType(key, "integer", *v);
    return integerOf(*v, key);
}

qint64 optInt(const Json &object, const char *key, qint64 fallback)
{
    return optInt(object, key).value_or(fallback);
}

std::optional<double> optNumber(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    // Accepts integers as well as real numbers and converts both to double.
    if (!v->is_number())
        wrongType(key, "number", *v);
    return v->get<double>();
}

bool optBool(const Json &object, const char *key, bool fallback)
{
    const Json *v = member(object, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        wrongType(key, "boolean", *v);
    return v->get<bool>();
}

QString reqText(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        missing(key, "text");
    if (!v->is_string())
        wrongType(key, "text", *v);
    return QString::fromStdString(v->get<std::string>());
}

qint64 reqInt(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        missing(key, "integer");
    if (!v->is_number_integer())
        wrongType(key, "integer", *v);
    return integerOf(*v, key);
}

const Json &reqObject(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        missing(key, "object");
    if (!v->is_object())
        wrongType(key, "object", *v);
    return *v;
}

const Json &reqArray(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        missing(key, "list");
    if (!v->is_array())
        wrongType(key, "list", *v);
    return *v;
}

const Json *optArray(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        return nullptr;
    if (!v->is_array())
        wrongType(key, "list", *v);
    return v;
}

QStringList reqTextList(const Json &object, const char *key)
{
    const Json &array = reqArray(object, key);
    QStringList out;
    out.reserve(static_cast<qsizetype>(array.size()));
    for (std::size_t i = 0; i < array.size(); ++i) {
        const Json &v = array[i];
        if (!v.is_string()) {
            // Names the element by its index, for example "tags[2]: expected text, found integer
            // 5".
            const std::string indexed = std::string(key) + "[" + std::to_string(i) + "]";
            wrongType(indexed.c_str(), "text", v);
        }
        out << QString::fromStdString(v.get<std::string>());
    }
    return out;
}

// The bare throw raises the handled exception again. Types other than the two caught here are not
// handled and leave unchanged. Example: context "paramSettings[2]" and message "id: required text
// is missing" give "paramSettings[2].id: required text is missing".
void rethrowWithContext(const QString &context)
{
    try {
        throw;
    } catch (const JsonTypeError &e) {
        throw JsonTypeError(context + QLatin1Char('.') + e.message());
    } catch (const ArgumentError &e) {
        throw ArgumentError(context + QLatin1Char('.') + e.message());
    }
}

Json text(const QString &value)
{
    // toStdString produces UTF-8, the encoding the JSON library stores.
    return Json(value.toStdString());
}

Json textList(const QStringList &values)
{
    // Starts from an explicit empty array, so an empty list is written as [] and not as null.
    Json out = Json::array();
    for (const QString &v : values)
        out.push_back(text(v));
    return out;
}

} // namespace json_read
