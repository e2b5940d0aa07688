/*
 * Holds the text rules of the numeric fields: typing filters decide whether a partial text may
 * stand, parseFieldNumber turns a finished text into a number, and validateNumberText checks
 * emptiness, parsing and then the limits in that order. validateNumberTextWithRange wraps that
 * verdict, adding the allowed range for the empty and unparsable cases. NumberValidation::message
 * turns the verdict into the translated text a field shows.
 */
#include "qr_widgets/common/number_input.h"

#include "qr_i18n/app_localizations.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

QString NumberBound::text() const
{
    // An integer limit prints as plain digits through qint64, so NumberBound(246) gives "246",
    // never "246.0".
    if (isInteger)
        return QString::number(static_cast<qint64>(value));
    return realNumberText(value);
}

QString realNumberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const double magnitude = std::fabs(value);
    // Magnitudes below 1e-6 or from 1e21 up take the shortest 'g' form, which may use an exponent;
    // zero stays in the fixed branch and becomes "0.0".
    if (magnitude != 0.0 && (magnitude < 1e-6 || magnitude >= 1e21))
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // The 'f' form writes a whole number without a point, so ".0" is appended: 5 becomes "5.0",
    // while 1.5 stays "1.5".
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

bool numberTextAllowed(const QString &text, bool integer)
{
    // Both patterns accept an empty text, a lone "-" and a trailing separator, so partial input
    // such as "-" or "3," can be typed.
    static const QRegularExpression intPattern(QStringLiteral("^-?\\d*$"));
    static const QRegularExpression realPattern(QStringLiteral("^-?\\d*([\\.,]\\d*)?$"));
    return (integer ? intPattern : realPattern).match(text).hasMatch();
}

bool plainDecimalTextAllowed(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d*\\.?\\d*$"));
    return pattern.match(text).hasMatch();
}

std::optional<FieldNumber> parseFieldNumber(const QString &text, bool integer)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    FieldNumber n;
    if (integer) {
        // The regex rejects spaces, separators and letters; toLongLong can still fail on digits
        // beyond the qint64 range, and that also yields nothing.
        static const QRegularExpression digits(QStringLiteral("^[+-]?\\d+$"));
        if (!digits.match(t).hasMatch())
            return std::nullopt;
        n.intValue = t.toLongLong(&ok, 10);
        if (!ok)
            return std::nullopt;
        n.value = static_cast<double>(n.intValue);
        n.isInteger = true;
        return n;
    }
    QString r = t;
    // A comma becomes a point and the C locale reads it, so "1,5" parses as 1.5 whatever the UI
    // language.
    r.replace(QLatin1Char(','), QLatin1Char('.'));
    // Plain decimal digits: an exponent ("1e5") is not a number a field takes.
    static const QRegularExpression real(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!real.match(r).hasMatch())
        return std::nullopt;
    n.value = QLocale::c().toDouble(r, &ok);
    // A very long digit string can overflow to infinity; the finiteness check turns it into a
    // parse failure.
    if (!ok || !std::isfinite(n.value))
        return std::nullopt;
    return n;
}

NumberValidation validateNumberText(const QString &text, bool integer, std::optional<NumberBound> minimum,
                                    std::optional<NumberBound> maximum)
{
    NumberValidation v;
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        v.error = NumberValidation::Error::empty;
        return v;
    }
    const auto n = parseFieldNumber(t, integer);
    if (!n) {
        v.error = integer ? NumberValidation::Error::invalidInteger : NumberValidation::Error::invalidNumber;
        return v;
    }
    // Both limits compare the double value, also for integers; the minimum is checked first, so a
    // message names only one limit.
    if (minimum && n->value < minimum->value) {
        v.error = NumberValidation::Error::belowMinimum;
        v.boundText = minimum->text();
        return v;
    }
    if (maximum && n->value > maximum->value) {
        v.error = NumberValidation::Error::aboveMaximum;
        v.boundText = maximum->text();
        return v;
    }
    v.number = n;
    return v;
}

NumberValidation validateNumberTextWithRange(const QString &text, bool integer, std::optional<NumberBound> minimum,
                                             std::optional<NumberBound> maximum)
{
    NumberValidation v = validateNumberText(text, integer, minimum, maximum);
    if (v.error == NumberValidation::Error::empty || v.error == NumberValidation::Error::invalidInteger ||
        v.error == NumberValidation::Error::invalidNumber) {
        // Only empty or unparsable texts get the range; for example a real field with only minimum
        // 0.5 and text "x" shows "Invalid number (≥ 0.5)".
        if (minimum && maximum)
            v.rangeText = L("%1 to %2").arg(minimum->text(), maximum->text());
        else if (minimum)
            v.rangeText = L("≥ %1").arg(minimum->text());
        else if (maximum)
            v.rangeText = L("≤ %1").arg(maximum->text());
    }
    return v;
}

QString NumberValidation::withRange(const QString &text) const
{
    return rangeText.isEmpty() ? text : L("%1 (%2)").arg(text, rangeText);
}

QString NumberValidation::message() const
{
    switch (error) {
    case Error::none:
        return {};
    case Error::empty:
        return withRange(L("Please enter a number"));
    case Error::invalidInteger:
        return withRange(L("Invalid integer"));
    case Error::invalidNumber:
        return withRange(L("Invalid number"));
    case Error::belowMinimum:
        // The range errors name just the broken limit; a maximum of 5.0 with text "7" gives "Value
        // must be ≤ 5.0".
        return L("Value must be ≥ ") + boundText;
    case Error::aboveMaximum:
        return L("Value must be ≤ ") + boundText;
    }
    return {};
}
