/*
 * Formats parameter values for logs and reads typed values out of an optional one. paraValueText
 * picks a text by the alternative the variant holds. Each typed read checks two things: that the
 * optional holds a value, and that the value has the wanted alternative. If either check fails it
 * answers none, so callers need no checks of their own first.
 */
#include "sensor_interface/para_value.h"

QString paraValueText(const ParaValue &value)
{
    struct Visitor {
        QString operator()(qint64 v) const { return QString::number(v); }
        QString operator()(double v) const { return QString::number(v); }
        QString operator()(const QString &v) const { return v; }
        // Bytes print as lowercase hex pairs with a space between them, e.g. bytes 0x01 0xAB give
        // "01 ab".
        QString operator()(const QByteArray &v) const { return QString::fromLatin1(v.toHex(' ')); }
        QString operator()(bool v) const { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    };
    return std::visit(Visitor{}, value);
}

QString paraValueText(const std::optional<ParaValue> &value)
{
    // An absent value prints as "null" rather than as an empty text.
    return value ? paraValueText(*value) : QStringLiteral("null");
}

std::optional<qint64> paraInt(const std::optional<ParaValue> &value)
{
    if (value)
        if (const auto *v = std::get_if<qint64>(&*value))
            return *v;
    return std::nullopt;
}

std::optional<double> paraReal(const std::optional<ParaValue> &value)
{
    if (value) {
        if (const auto *v = std::get_if<double>(&*value))
            return *v;
        // Only paraReal widens: an integer 3 reads as 3.0, while paraInt of a real 3.0 answers
        // none.
        if (const auto *v = std::get_if<qint64>(&*value))
            return static_cast<double>(*v);
    }
    return std::nullopt;
}

std::optional<QString> paraText(const std::optional<ParaValue> &value)
{
    if (value)
        if (const auto *v = std::get_if<QString>(&*value))
            return *v;
    return std::nullopt;
}
