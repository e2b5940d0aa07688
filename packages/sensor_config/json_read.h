#pragma once

#include "qr_utils/errors.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

// The definition files are read with nlohmann-json because it keeps integers and
// reals apart ("1" is an integer, "1.0" is not), which the strict type checks need.
// Objects keep their key order, so records written back keep the file's order.
using Json = nlohmann::ordered_json;

// A value of the wrong JSON type, or a required key that is missing or null.
// The message names the key path, e.g. "paramSettings[2].params[0].id".
class JsonTypeError : public Exception {
public:
    using Exception::Exception;
};

// A text that names no value of an enumeration where one is required (rule kinds).
class ArgumentError : public Exception {
public:
    using Exception::Exception;
};

// A file that parses but whose content cannot be used (checked at load, so that the
// fault is reported with the file instead of failing later in a page).
class DefinitionError : public Exception {
public:
    using Exception::Exception;
};

namespace json_read {

// Short description of a JSON value for error texts: its type and, for scalars, the value.
QString describe(const Json &value);

// The object itself; a JSON value of another type fails with `what` in the message.
const Json &requireObject(const Json &value, const QString &what);

// True when the key is absent or holds null: the "missing" case of the records.
bool isMissing(const Json &object, const char *key);

// Optional keys: absent or null gives the default, the wrong type fails.
QString optText(const Json &object, const char *key, const QString &fallback = {});
std::optional<qint64> optInt(const Json &object, const char *key);
qint64 optInt(const Json &object, const char *key, qint64 fallback);
std::optional<double> optNumber(const Json &object, const char *key);
bool optBool(const Json &object, const char *key, bool fallback);

// Required keys: absent, null or the wrong type fails.
QString reqText(const Json &object, const char *key);
qint64 reqInt(const Json &object, const char *key);
const Json &reqObject(const Json &object, const char *key);
const Json &reqArray(const Json &object, const char *key);
QStringList reqTextList(const Json &object, const char *key);

// An optional array: absent or null gives none.
const Json *optArray(const Json &object, const char *key);

// Parses every element of an array as an object through `parse`. An element that is no
// object, or whose parse fails, fails the whole list; the message gets "key[i]." in front.
template<typename T>
QList<T> parseObjectList(const Json &array, const char *key, const std::function<T(const Json &)> &parse);

// Rethrows the exception being handled with `context` and a dot in front of its message
// (type and argument errors only; other errors pass unchanged). Call only inside a catch.
[[noreturn]] void rethrowWithContext(const QString &context);

Json text(const QString &value);
Json textList(const QStringList &values);

} // namespace json_read

template<typename T>
QList<T> json_read::parseObjectList(const Json &array, const char *key, const std::function<T(const Json &)> &parse)
{
    QList<T> out;
    out.reserve(static_cast<qsizetype>(array.size()));
    for (std::size_t i = 0; i < array.size(); ++i) {
        const QString context = QStringLiteral("%1[%2]").arg(QString::fromUtf8(key)).arg(i);
        const Json &element = requireObject(array[i], context);
        try {
            out.append(parse(element));
        } catch (...) {
            rethrowWithContext(context);
        }
    }
    return out;
}
