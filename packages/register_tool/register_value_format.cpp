/*
 * Converts between device values and the texts the tool shows and accepts for each value format.
 * formatReadValue turns a read result into its display form. encodeWriteValue turns the entered
 * value back into the value to write through the private encoders, which throw Exception with the
 * message to show. encodeDate and encodeVersion accept the texts that formatDateTime and
 * formatVersion produce.
 */
#include "register_tool/register_value_format.h"

#include "qr_utils/errors.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <bit>
#include <cstdint>

namespace {

QString enteredText(const ModbusRegisterDefinition001 &d)
{
    if (!d.value)
        return QString();
    // A value typed into the form is text; a value that still holds a read result, such as an
    // integer, is rendered with paraValueText instead.
    if (const auto *text = std::get_if<QString>(&*d.value))
        return *text;
    return paraValueText(*d.value);
}

qint64 encodeDate(const QString &entered)
{
    QString text = entered.trimmed();
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        text[blank] = QLatin1Char('T');
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid())
            when = day.startOfDay();
    }
    if (!when.isValid())
        throw Exception(QStringLiteral("Date must use the format yyyy-MM-dd HH:mm:ss."));
    return when.toMSecsSinceEpoch() / 1000; // the fraction dropped toward zero
}

qint64 encodeVersion(const QString &entered)
{
    const QStringList parts = entered.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 2)
        throw Exception(QStringLiteral("Version must use the format major.minor."));
    // Allowing at most nine digits keeps toLongLong in range before the 65535 check; signs, blanks
    // and empty parts fail the pattern.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    qint64 halves[2] = {};
    for (int i = 0; i < 2; ++i) {
        if (!digits.match(parts[i]).hasMatch() || parts[i].toLongLong() > 65535)
            throw Exception(QStringLiteral("Version parts must be between 0 and 65535."));
        halves[i] = parts[i].toLongLong();
    }
    // Example: 1.5 gives 1 * 65536 + 5 = 65541, which formatVersion shows as 1.05.
    return halves[0] * 65536 + halves[1];
}

QByteArray encodeRaw(const QString &entered)
{
    QString hex = entered;
    hex.remove(QRegularExpression(QStringLiteral("\\s")));
    static const QRegularExpression pairs(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
    // Once blanks are removed, the text must consist of whole byte pairs; an empty text matches
    // and writes no bytes. Example: 0a 1B gives the bytes 0x0A 0x1B.
    if (!pairs.match(hex).hasMatch())
        throw Exception(QStringLiteral("Raw values are hexadecimal byte pairs."));
    return QByteArray::fromHex(hex.toLatin1());
}

} // namespace

QString formatVersion(qint64 value)
{
    const auto v = static_cast<std::uint32_t>(value);
    return QStringLiteral("%1.%2").arg(v >> 16).arg(v & 0xFFFFu, 2, 10, QLatin1Char('0'));
}

QString formatDateTime(qint64 secondsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString formatRawBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString lockedFloatText(double value)
{
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text.append(QChar(char16_t((bits >> shift) & 0xFFu)));
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

ParaValue formatReadValue(const ModbusRegisterDefinition001 &definition, const ParaValue &result)
{
    using F = ModbusRegisterValueFormat001;
    // Raw is checked first, so a raw result is shown as hex whatever value format is set.
    if (definition.dataType == ModbusDataType::raw)
        if (const auto *bytes = std::get_if<QByteArray>(&result))
            return formatRawBytes(*bytes);
    const auto *real = std::get_if<double>(&result);
    const auto *integer = std::get_if<qint64>(&result);
    // Each format applies only to the matching variant type; a result of another type falls
    // through unchanged.
    if (definition.valueFormat == F::lockedFloat && real)
        return lockedFloatText(*real);
    if (definition.valueFormat == F::versionUInt32 && integer)
        return formatVersion(*integer);
    if (definition.valueFormat == F::dateUInt32 && integer)
        return formatDateTime(*integer);
    return result;
}

ParaValue encodeWriteValue(const ModbusRegisterDefinition001 &definition)
{
    // The format is checked before the type: a date or version format encodes its text whatever
    // the data type, and raw hex is parsed only for the standard and locked formats.
    switch (definition.valueFormat) {
    case ModbusRegisterValueFormat001::dateUInt32:
        return encodeDate(enteredText(definition));
    case ModbusRegisterValueFormat001::versionUInt32:
        return encodeVersion(enteredText(definition));
    case ModbusRegisterValueFormat001::standard:
    case ModbusRegisterValueFormat001::lockedFloat:
        break;
    }
    if (definition.dataType == ModbusDataType::raw)
        return encodeRaw(enteredText(definition));
    return definition.value.value_or(ParaValue(QString()));
}
