#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

// The value of a device parameter as getPara answers and setPara takes it: an
// integer (int16, uint16, int32, uint32 registers), a real (float, double,
// uint32float), a text (string), a byte sequence (raw, bool registers) or a truth value.
using ParaValue = std::variant<qint64, double, QString, QByteArray, bool>;

// The value written for logs and messages: numbers in decimal, texts as they are,
// bytes in hexadecimal.
QString paraValueText(const ParaValue &value);
QString paraValueText(const std::optional<ParaValue> &value);

// Typed reads of a value; none when it holds another kind.
std::optional<qint64> paraInt(const std::optional<ParaValue> &value);
std::optional<double> paraReal(const std::optional<ParaValue> &value); // integers convert too
std::optional<QString> paraText(const std::optional<ParaValue> &value);
