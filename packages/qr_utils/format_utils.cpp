#include "qr_utils/format_utils.h"

#include "global_logger/global_logger.h"
#include "qr_utils/errors.h"
#include "qr_utils/time_utils.h"
#include "qr_utils/variant_utils.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr int maxFractionDigits = 20;

// A format text split into its upper-cased letter and the digit count behind it
// (0 when the rest is empty or not a number).
struct FormatSpec {
    QChar letter;
    int digits = 0;
};

FormatSpec parseFormat(const QString &format)
{
    FormatSpec spec;
    spec.letter = format.at(0).toUpper();
    bool ok = false;
    const int digits = format.mid(1).toInt(&ok);
    spec.digits = ok ? digits : 0;
    return spec;
}

void checkFractionDigits(const QString &format, int digits)
{
    if (digits < 0 || digits > maxFractionDigits)
        throw Exception(QStringLiteral("Format \"%1\": the digit count must be 0 to %2").arg(format).arg(maxFractionDigits));
}

QString padded(const QString &digits, int width)
{
    return width > digits.size() ? digits.rightJustified(width, QLatin1Char('0')) : digits;
}

// Sign in front, then the magnitude padded to the digit count.
QString signedPadded(bool negative, const QString &magnitude, int width)
{
    return (negative ? QStringLiteral("-") : QString()) + padded(magnitude, width);
}

quint64 magnitudeOf(qint64 value)
{
    return value < 0 ? quint64(0) - quint64(value) : quint64(value);
}

// The exact decimal expansion of a finite, non-negative double:
// value = d0.d1d2... x 10^exponent. A double has at most 767 significant digits.
struct ExactDecimal {
    std::string digits;
    int exponent = 0;
};

ExactDecimal exactDecimal(double magnitude)
{
    char buf[1024];
    const auto result = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 780);
    const std::string text(buf, result.ptr);
    const auto e = text.find('e');
    ExactDecimal d;
    d.digits = text.substr(0, 1) + text.substr(2, e - 2);
    d.exponent = std::stoi(text.substr(e + 1));
    return d;
}

// Adds one to a string of decimal digits.
void incrementDigits(std::string &digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// The first `keep` digits of the expansion, rounded half away from zero on what follows.
std::string roundedDigits(const ExactDecimal &d, int keep)
{
    if (keep < 0)
        return "0";
    std::string kept = d.digits.substr(0, std::min<std::size_t>(keep, d.digits.size()));
    kept.resize(keep, '0');
    const char next = std::size_t(keep) < d.digits.size() ? d.digits[keep] : '0';
    if (kept.empty())
        kept = "0";
    if (next >= '5')
        incrementDigits(kept);
    return kept;
}

QString nonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}

QString toFixed(double value, int fractionDigits)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    const bool negative = value < 0;
    const ExactDecimal d = exactDecimal(std::fabs(value));
    // round(|value| x 10^fractionDigits) as a digit string
    std::string n = roundedDigits(d, d.exponent + 1 + fractionDigits);
    if (n.size() <= std::size_t(fractionDigits))
        n.insert(0, fractionDigits + 1 - n.size(), '0');
    const auto split = n.size() - fractionDigits;
    std::string text = n.substr(0, split);
    if (fractionDigits > 0)
        text += '.' + n.substr(split);
    return (negative ? QStringLiteral("-") : QString()) + QString::fromLatin1(text);
}

QString toExponential(double value, int fractionDigits)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    const bool negative = value < 0;
    std::string n;
    int exponent = 0;
    if (value == 0) {
        n.assign(fractionDigits + 1, '0');
    } else {
        const ExactDecimal d = exactDecimal(std::fabs(value));
        exponent = d.exponent;
        n = roundedDigits(d, fractionDigits + 1);
        if (n.size() > std::size_t(fractionDigits + 1)) { // 9.99 -> 10.0: one more power of ten
            n.pop_back();
            ++exponent;
        }
    }
    std::string text = n.substr(0, 1);
    if (fractionDigits > 0)
        text += '.' + n.substr(1);
    text += exponent < 0 ? "e-" : "e+";
    text += std::to_string(std::abs(exponent));
    return (negative ? QStringLiteral("-") : QString()) + QString::fromLatin1(text);
}

// Shortest text that reads back as the same double, laid out like the number texts of
// the definition files: whole numbers keep one fraction digit ("5.0"), exponents are
// used from 1e21 up and below 1e-6 ("1e+21", "1.5e-7").
QString shortestText(double value)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    char text[48];
    return QString::fromLatin1(text, writeShortestText(value, text) - text);
}

// Decimal digits of trunc(|value|) for a finite double of any size.
QString truncatedDecimal(double magnitude)
{
    char buf[400];
    const auto result = std::to_chars(buf, buf + sizeof buf, std::trunc(magnitude), std::chars_format::fixed, 0);
    return QString::fromLatin1(buf, result.ptr - buf);
}

// Upper-case hexadecimal digits of trunc(|value|) for a finite double of any size.
QString truncatedHex(double magnitude)
{
    const double t = std::trunc(magnitude);
    if (t < 18446744073709551616.0) // 2^64
        return QString::number(quint64(t), 16).toUpper();
    // t = mantissa x 2^shift with a 53-bit mantissa; emit its hex digits, then the zero nibbles.
    int exponent = 0;
    const double fraction = std::frexp(t, &exponent);
    const auto mantissa = quint64(std::ldexp(fraction, 53));
    const int shift = exponent - 53;
    return QString::number(mantissa << (shift % 4), 16).toUpper() + QString(shift / 4, QLatin1Char('0'));
}

QString runtimeText(qint64 value)
{
    const quint64 s = magnitudeOf(value);
    return QStringLiteral("%1%2d %3h %4m %5s")
        .arg(value < 0 ? QStringLiteral("-") : QString())
        .arg(s / 86400)
        .arg((s / 3600) % 24)
        .arg((s / 60) % 60)
        .arg(s % 60);
}

QString versionText(qint64 value)
{
    return QString::number((value >> 16) & 0xFFFF) + QLatin1Char('.')
        + padded(QString::number(value & 0xFFFF), 2);
}

} // namespace

QString formatValue(const QVariant &value, const QString &datatype, const QString &format)
{
    if (!value.isValid())
        return {};
    if (isRealVariant(value))
        return formatDouble(format, value.toDouble());
    if (isIntegerVariant(value))
        return formatInt(value.toLongLong(), datatype, format);
    if (isTextVariant(value))
        return value.toString();
    return {};
}

QString formatInt(qint64 value, const QString &datatype, const QString &format)
{
    // Called for every shown value at every poll: debug level keeps INFO readable.
    GlobalLogger::debug(QStringLiteral("formatInt(sParaDatatyp: %1, sFormat: %2)").arg(datatype, format));

    if (datatype == QLatin1String("version"))
        return versionText(value);
    if (datatype == QLatin1String("datetime"))
        return QLocale().toString(ToTime(value), format);
    if (datatype == QLatin1String("runtime"))
        return runtimeText(value);
    if (format.isEmpty())
        return QString::number(value);

    const FormatSpec spec = parseFormat(format);
    const bool negative = value < 0;
    switch (spec.letter.unicode()) {
    case 'D':
        return signedPadded(negative, QString::number(magnitudeOf(value)), spec.digits);
    case 'X':
        return signedPadded(negative, QString::number(magnitudeOf(value), 16).toUpper(), spec.digits);
    case 'N': {
        checkFractionDigits(format, spec.digits);
        QString text = QString::number(value);
        if (spec.digits > 0)
            text += QLatin1Char('.') + QString(spec.digits, QLatin1Char('0'));
        return text;
    }
    default:
        return QString::number(value);
    }
}

QString formatDouble(const QString &format, double value)
{
    if (format.isEmpty())
        return shortestText(value);

    // Called for every shown value at every poll: debug level keeps INFO readable.
    GlobalLogger::debug(QStringLiteral("formatDouble(sFormat: %1)").arg(format));

    const FormatSpec spec = parseFormat(format);
    switch (spec.letter.unicode()) {
    case 'D':
    case 'X': {
        if (!std::isfinite(value))
            throw Exception(QStringLiteral("Format \"%1\": %2 is not a finite number").arg(format, shortestText(value)));
        const bool negative = std::trunc(value) < 0;
        const QString digits = spec.letter == QLatin1Char('D') ? truncatedDecimal(std::fabs(value))
                                                                : truncatedHex(std::fabs(value));
        return signedPadded(negative, digits, spec.digits);
    }
    case 'N':
    case 'F':
        checkFractionDigits(format, spec.digits);
        return toFixed(value, spec.digits);
    case 'E':
        checkFractionDigits(format, spec.digits);
        return toExponential(value, spec.digits);
    default:
        return shortestText(value);
    }
}

char *writeShortestText(double value, char *out)
{
    if (value == 0)
        return std::signbit(value) ? std::copy_n("-0.0", 4, out) : std::copy_n("0.0", 3, out);
    if (value < 0)
        *out++ = '-';
    // Most values: the shortest round-trip text in whichever of the fixed and the
    // scientific form is shorter is already the text, when it is the fixed one.
    const char *const plainEnd = std::to_chars(out, out + 32, std::fabs(value)).ptr;
    if (std::find(static_cast<const char *>(out), plainEnd, 'e') == plainEnd) {
        const char *const point = std::find(static_cast<const char *>(out), plainEnd, '.');
        // A whole number below 10^15 is written exactly, and its exact digits are the
        // shortest ones: "123" becomes "123.0". (Larger ones are written exactly too,
        // "123456789012345683968" for 1.2345678901234568e20, not as the shortest digits.)
        if (point == plainEnd && plainEnd - out <= 15)
            return std::copy_n(".0", 2, const_cast<char *>(plainEnd));
        if (point != plainEnd && out[0] != '0') // "12.5"
            return const_cast<char *>(plainEnd);
        if (point != plainEnd && std::find_if(point + 1, plainEnd, [](char c) { return c != '0'; }) - (point + 1) <= 5)
            return const_cast<char *>(plainEnd); // "0.00015", up to five zeros after the point
    }
    // The shortest round-trip digits in scientific form, "d.ddde+xx", reshaped in place.
    char sci[40];
    const char *const end = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific).ptr;
    const char *const e = std::find(static_cast<const char *>(sci), end, 'e');
    char digits[24];
    int k = 0;
    for (const char *c = sci; c < e; ++c)
        if (*c != '.')
            digits[k++] = *c;
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    const int n = exponent + 1; // position of the decimal point
    if (k <= n && n <= 21) {
        out = std::copy_n(digits, k, out);
        out = std::fill_n(out, n - k, '0');
        return std::copy_n(".0", 2, out);
    }
    if (0 < n && n <= 21) {
        out = std::copy_n(digits, n, out);
        *out++ = '.';
        return std::copy_n(digits + n, k - n, out);
    }
    if (-6 < n && n <= 0) {
        out = std::copy_n("0.", 2, out);
        out = std::fill_n(out, -n, '0');
        return std::copy_n(digits, k, out);
    }
    *out++ = digits[0];
    if (k > 1) {
        *out++ = '.';
        out = std::copy_n(digits + 1, k - 1, out);
    }
    *out++ = 'e';
    *out++ = n - 1 < 0 ? '-' : '+';
    return std::to_chars(out, out + 4, std::abs(n - 1)).ptr;
}
