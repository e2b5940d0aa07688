#pragma once

#include <QList>
#include <QString>

#include <optional>

// One calibration point of the advanced service menu: its number (its position in the
// table), the sensor's raw value and the reference value.
struct CalPoint {
    int iNr = 0;
    double dfRaw = 0.0;
    double dfRef = 0.0;
};

// The points table as clipboard text: one line per point, "number<TAB>reference<TAB>raw",
// lines joined by a line feed, no line feed after the last. Reals take the shortest form
// that reads back as the same number, in plain decimals from 1e-6 to 1e21 (100000.0, 0.0001),
// whole ones with ".0" (1.0, 10.0), with an exponent beyond (1e+21, 1e-8).
QString calPointsToText(const QList<CalPoint> &points);
QString shortestReal(double value);

// A pasted table: the points in line order (numbered by position), or the failure's text.
struct CalPointsParse {
    std::optional<QList<CalPoint>> points;
    QString error;
};

// Lines split at every run of CR and LF, blank lines dropped; each line exactly three
// tab-separated fields (a whole number, then two finite reals with a decimal point;
// blanks around a field are ignored). "nan" and "inf" are refused: they are no values a
// calibration could hold. Nothing is taken unless every line converts.
CalPointsParse parseCalPointsText(const QString &text);
