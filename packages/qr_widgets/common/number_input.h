#pragma once

#include <QString>

#include <optional>

// The typing filters, live reports and focus-loss validation of the numeric fields,
// apart from the widgets so the rules can be checked on their own.

// A range limit. It keeps whether it was given as an integer, because the error
// text writes an integer limit as plain digits (1) and a real one with at least
// one decimal (5.0).
struct NumberBound {
    double value = 0.0;
    bool isInteger = true;

    NumberBound() = default;
    NumberBound(int v) : value(v), isInteger(true) {}
    NumberBound(qint64 v) : value(static_cast<double>(v)), isInteger(true) {}
    NumberBound(double v) : value(v), isInteger(false) {}

    QString text() const;
};

// A parsed field value: the integer kind fills both members.
struct FieldNumber {
    double value = 0.0;
    qint64 intValue = 0;
    bool isInteger = false;
};

// The text of a real number as the number's usual text: at least one decimal for
// whole numbers (5.0), otherwise the shortest exact digits (0.1, 1.5).
QString realNumberText(double value);

// Typing filter: the whole new text of an integer field must match "^-?\d*$",
// of a real field "^-?\d*([\.,]\d*)?$".
bool numberTextAllowed(const QString &text, bool integer);
// Typing filter of a numeric TextFieldCommon: "^\d*\.?\d*$".
bool plainDecimalTextAllowed(const QString &text);

// Parses a trimmed text: a decimal integer, or a real number with "," read as ".".
std::optional<FieldNumber> parseFieldNumber(const QString &text, bool integer);

// The verdict when a field loses the focus.
struct NumberValidation {
    enum class Error { none, empty, invalidInteger, invalidNumber, belowMinimum, aboveMaximum };
    Error error = Error::none;
    QString boundText;                 // the limit, for the two range errors
    QString rangeText;                 // the allowed range, named after an empty or unparsable text
    std::optional<FieldNumber> number; // set when valid

    bool isValid() const { return error == Error::none; }
    // The message in the current UI language; empty when valid.
    QString message() const;

private:
    QString withRange(const QString &text) const;
};

NumberValidation validateNumberText(const QString &text, bool integer, std::optional<NumberBound> minimum,
                                    std::optional<NumberBound> maximum);
// The same verdict, whose message names the allowed range also for an empty or
// unparsable text ("Invalid integer (1 to 246)"): what a field shows.
NumberValidation validateNumberTextWithRange(const QString &text, bool integer, std::optional<NumberBound> minimum,
                                             std::optional<NumberBound> maximum);
