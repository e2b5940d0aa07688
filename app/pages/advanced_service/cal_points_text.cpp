/*
 * Writes the calibration point table as tab-separated clipboard text and reads it back.
 * calPointsToText writes one line per point with shortestReal formatting each real.
 * parseCalPointsText reads pasted text under the same rules: C-locale numbers, no group
 * separators, finite values only. A parse either yields every point or yields only an error text.
 */
#include "pages/advanced_service/cal_points_text.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

// Numbers always use '.' as the decimal point, whatever the user's locale. With
// RejectGroupSeparator, "1,000" fails to parse instead of reading as 1000.
QLocale strictC()
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    return c;
}

std::optional<double> finiteReal(const QString &field)
{
    bool ok = false;
    // Surrounding blanks are trimmed first. "nan", "inf" and overflowing input parse or saturate
    // to a non-finite value and are refused here.
    const double value = strictC().toDouble(field.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

QString shortestReal(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Plain decimal digits from 1e-6 up to 1e21, an exponent beyond; in both the fewest
    // digits that read back as the same number.
    const double magnitude = std::fabs(value);
    // Zero stays in the decimal branch and becomes "0.0".
    if (magnitude != 0.0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
        QString text = QString::number(value, 'e', QLocale::FloatingPointShortest);
        static const QRegularExpression paddedExponent(QStringLiteral("e([+-])0+(\\d)"));
        // Strips zero padding from the exponent, so "1e-08" becomes "1e-8". "1e+21" has no leading
        // zero after its sign and is left as it is.
        return text.replace(paddedExponent, QStringLiteral("e\\1\\2"));
    }
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // A whole value such as 10 is written "10" by the 'f' form and gets ".0" added here, giving
    // "10.0".
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString calPointsToText(const QList<CalPoint> &points)
{
    QStringList lines;
    lines.reserve(points.size());
    for (const CalPoint &p : points)
        lines << QStringLiteral("%1\t%2\t%3").arg(p.iNr).arg(shortestReal(p.dfRef), shortestReal(p.dfRaw));
    return lines.join(QLatin1Char('\n'));
}

CalPointsParse parseCalPointsText(const QString &text)
{
    CalPointsParse result;
    if (text.trimmed().isEmpty()) {
        result.error = QStringLiteral("Exception: Clipboard is empty");
        return result;
    }
    // Any run of CR and LF is one break, so CRLF endings and blank lines give no empty fields.
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    QList<CalPoint> points;
    for (const QString &line : text.split(lineBreaks)) {
        if (line.trimmed().isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 3) {
            result.error = QStringLiteral("Exception: Invalid table format");
            return result;
        }
        bool ok = false;
        strictC().toLongLong(fields[0].trimmed(), &ok);
        if (!ok) {
            result.error = QStringLiteral("Invalid number: %1").arg(fields[0]);
            return result;
        }
        const std::optional<double> ref = finiteReal(fields[1]);
        if (!ref) {
            result.error = QStringLiteral("Invalid double: %1").arg(fields[1]);
            return result;
        }
        const std::optional<double> raw = finiteReal(fields[2]);
        if (!raw) {
            result.error = QStringLiteral("Invalid double: %1").arg(fields[2]);
            return result;
        }
        // Field 1 is the reference and field 2 the raw value; they are stored in the struct's
        // raw-then-ref order.
        points << CalPoint{int(points.size()), *raw, *ref};
    }
    // Text made only of blank lines ends up here with no points, and gives the same error as empty
    // text.
    if (points.isEmpty()) {
        result.error = QStringLiteral("Exception: Clipboard is empty");
        return result;
    }
    result.points = points;
    return result;
}
