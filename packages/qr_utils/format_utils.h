#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>

// Texts of raw parameter values for the value, device-information and parameter
// pages. `datatype` is the parameter's data-type text, `format` the format text of
// the sensor configuration: a letter (D decimal, X hexadecimal, N/F fixed-point,
// E exponential; case-insensitive) followed by a digit count, e.g. "D4", "X4", "F2".

// No value: "". A double: formatDouble. An integer: formatInt. A text: unchanged.
// Anything else: "".
QString formatValue(const QVariant &value, const QString &datatype, const QString &format);

// datatype "version": "<high word>.<low word, two digits at least>";
// "datetime": the local date-time of `value` seconds since 1970 with the date pattern `format`;
// "runtime": "<d>d <h>h <m>m <s>s" of `value` seconds.
// Otherwise the format letter: D (zero-padded decimal), X (zero-padded upper-case
// hexadecimal), N (that many fraction digits), other letters or no format: plain decimal.
// Negative numbers under D and X keep their sign in front of the padded digits ("-0042").
QString formatInt(qint64 value, const QString &datatype, const QString &format);

// Empty format: the shortest text that reads back as the same double ("5.0", "0.1", "1e+21").
// D/X: the value truncated toward zero (not finite: Exception). N/F: fixed-point,
// E: exponential ("1.23e+4"), with the digit count of fraction digits rounded half away
// from zero (digit count outside 0..20: Exception). Other letters: as an empty format.
QString formatDouble(const QString &format, double value);
// The text of formatDouble with an empty format for a finite value, written to `out`
// (room for 32 characters); returns the end of the text.
char *writeShortestText(double value, char *out);

// The label of the first option whose value equals `value`, otherwise "Unknown".
// Works on any list of records with `label` and `value` members (EnumOption).
template<typename Options>
QString formatEnum(qint64 value, const Options &options)
{
    for (const auto &option : options) {
        if (option.value == value)
            return option.label;
    }
    return QStringLiteral("Unknown");
}
