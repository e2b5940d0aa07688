/*
 * Turns norm-curve CSV text into the 840-byte sensor image and back. CSV text is split into lines
 * and parsed into metadata and points, which buildNormcurveBinary packs little-endian, with a
 * CRC-32 over the point area. The reverse path checks an image, decodes its header and points, and
 * renders them as CSV text and a suggested file name. All functions are static; the only kept
 * state is the lazily built CRC table and the compiled regular expressions in function-local
 * statics.
 */
#include "norm_curve/normcurve_file.h"

#include "qr_utils/errors.h"

#include <QRegularExpression>
#include <QtEndian>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

bool isBlank(QChar c)
{
    // U+FEFF counts as blank, so a byte-order mark at the start of a file is trimmed away like
    // white space and does not spoil the first line.
    return c.isSpace() || c.unicode() == 0xFEFF;
}

std::optional<qint64> parseInteger(const QString &text)
{
    // The whole text must match: an optional sign, then either 0x-hexadecimal digits (group 2) or
    // decimal digits (group 3). So " 1" or "1.5" give none, and callers trim first.
    static const QRegularExpression pattern(QStringLiteral("^([+-]?)(?:0[xX]([0-9a-fA-F]+)|([0-9]+))$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    // Only the unsigned digits are converted here; digits beyond the qint64 range make toLongLong
    // report failure, which gives none.
    const qint64 magnitude = match.capturedLength(2) > 0 ? match.captured(2).toLongLong(&ok, 16)
                                                         : match.captured(3).toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    // The sign is applied afterwards, so "-0x10" gives -16.
    return match.captured(1) == QLatin1String("-") ? -magnitude : magnitude;
}

// A decimal number that a 32-bit real holds as a finite value; none otherwise.
std::optional<double> parseNumber(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Out of range texts parse as infinity (ok false); a value beyond the largest
    // 32-bit real would be stored as infinity.
    if (!ok || !std::isfinite(value) || !std::isfinite(static_cast<float>(value)))
        return std::nullopt;
    return value;
}

std::uint32_t readU32(const QByteArray &bytes, int offset)
{
    // Reads four bytes at `offset`; the caller must keep offset + 4 within the array.
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

void writeU32(QByteArray &bytes, int offset, std::uint32_t value)
{
    qToLittleEndian<quint32>(value, bytes.data() + offset);
}

float readFloat(const QByteArray &bytes, int offset)
{
    // The stored bits are reinterpreted, not converted, so the float read is exactly the one
    // written.
    return std::bit_cast<float>(readU32(bytes, offset));
}

void writeFloat(QByteArray &bytes, int offset, float value)
{
    writeU32(bytes, offset, std::bit_cast<std::uint32_t>(value));
}

const std::array<std::uint32_t, 256> &crcTable()
{
    // Built once, on the first call, using the reflected CRC-32 polynomial, which takes the bits
    // least significant first.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// 4 decimals, halves away from zero, trailing zeros and a bare point dropped.
QString fixedFourDecimals(double value)
{
    const double rounded = std::round(value * 10000.0) / 10000.0;
    QString text = QString::number(rounded, 'f', 4);
    // Trace for 3.0: "3.0000" loses its zeros to "3." and then the bare point, giving "3"; 2.5
    // gives "2.5".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString shortestText(float value)
{
    std::array<char, 64> buffer{};
    // Without a precision argument to_chars writes the shortest text that reads back to the same
    // float; 64 characters are more than any float needs.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), static_cast<qsizetype>(result.ptr - buffer.data()));
}

} // namespace

QString NormcurveFile::trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QStringList NormcurveFile::splitLines(const QString &text)
{
    // CR LF is tried first so it counts as one line end; otherwise it would split twice and shift
    // the line numbers in error messages by an empty line.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    return text.split(lineEnd);
}

ParsedNormcurveCsv NormcurveFile::parseCsv(const QStringList &lines)
{
    ParsedNormcurveCsv csv;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = trimmed(lines.at(index));
        // The 1-based line number in the file, counting blank and comment lines, as quoted in
        // errors.
        const qsizetype number = index + 1;
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('#'))) {
            const QString body = trimmed(line.mid(1));
            const QString lower = body.toLower();
            // The value is the text after the first colon; comment keys other than the three below
            // are ignored, and a repeated key keeps its last value.
            const QString value = trimmed(body.mid(body.indexOf(QLatin1Char(':')) + 1));
            if (lower.startsWith(QLatin1String("version:")))
                csv.version = parseVersion(value);
            else if (lower.startsWith(QLatin1String("variant:")))
                csv.variant = value;
            else if (lower.startsWith(QLatin1String("gas:")))
                csv.gas = value;
            continue;
        }
        const QStringList fields = line.split(QLatin1Char(','));
        // Exactly two comma-separated fields: "1,2,3" or "1" ends the parse with an error.
        if (fields.size() != 2)
            throw Exception(QStringLiteral("Invalid CSV line %1: %2").arg(number).arg(line));
        // Any line whose first field is "vel" (any case) is skipped as a header, wherever it
        // appears.
        if (trimmed(fields.at(0)).toLower() == QLatin1String("vel"))
            continue;
        const std::optional<double> vel = parseNumber(trimmed(fields.at(0)));
        const std::optional<double> pwr = parseNumber(trimmed(fields.at(1)));
        if (!vel || !pwr)
            throw Exception(QStringLiteral("Invalid numeric values in line %1: %2").arg(number).arg(line));
        // The number of points is not limited here; buildNormcurveBinary requires exactly 100.
        csv.points.append({*vel, *pwr});
    }
    return csv;
}

std::uint32_t NormcurveFile::parseVersion(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    // Example: "2.3" gives 0x00020003, an empty or unreadable major gives 1, and parts after the
    // second are ignored. Each part keeps only its low 16 bits, so "-1.0" becomes 0xFFFF0000,
    // shown again as "65535.0".
    const qint64 major = parseInteger(trimmed(parts.value(0))).value_or(1);
    const qint64 minor = parts.size() > 1 ? parseInteger(trimmed(parts.at(1))).value_or(0) : 0;
    return (static_cast<std::uint32_t>(major & 0xFFFF) << 16) | static_cast<std::uint32_t>(minor & 0xFFFF);
}

QByteArray NormcurveFile::buildNormcurveBinary(const ParsedNormcurveCsv &csv)
{
    if (csv.variant.isEmpty())
        throw Exception(QStringLiteral("CSV metadata must contain # variant: NAME"));
    if (csv.points.size() != requiredPoints)
        throw Exception(
            QStringLiteral("CSV must contain exactly %1 points, got %2").arg(requiredPoints).arg(csv.points.size()));

    QByteArray image(imageSize, '\0');
    for (int i = 0; i < requiredPoints; ++i) {
        // The float casts cannot overflow, since parseCsv took only values a 32-bit real holds.
        writeFloat(image, headerSize + 8 * i, static_cast<float>(csv.points.at(i).vel));
        writeFloat(image, headerSize + 8 * i + 4, static_cast<float>(csv.points.at(i).pwr));
    }
    writeU32(image, 0, imageSize);
    // The CRC is computed after the points are in place because it covers exactly bytes 40..839.
    writeU32(image, 4, crc32(QByteArrayView(image).sliced(headerSize)));
    writeU32(image, 8, signature);
    writeU32(image, 12, csv.version);
    // No trimming here, so the blank padding stays: "AB" becomes "AB" plus five blanks plus a zero
    // byte.
    image.replace(16, 8, encodeFixedCString(padTo7(csv.variant), 8, 7, false));
    image.replace(24, 16, encodeFixedCString(csv.gas, 16, 15));
    return image;
}

QString NormcurveFile::padTo7(const QString &text)
{
    // Example: "  LongVariant" gives "LongVar", and "AB" gives "AB" with five trailing blanks.
    return trimmed(text).left(7).leftJustified(7, QLatin1Char(' '));
}

QByteArray NormcurveFile::encodeFixedCString(const QString &text, int size, int maximum, bool trim)
{
    QByteArray field(size, '\0');
    const QString cut = (trim ? trimmed(text) : text).left(maximum);
    // At most size - 1 characters are written, so the last byte of the field always stays zero as
    // the terminator.
    const qsizetype count = std::min<qsizetype>(cut.size(), size - 1);
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t unit = cut.at(i).unicode();
        field[i] = unit < 128 ? static_cast<char>(unit) : '?';
    }
    return field;
}

std::uint32_t NormcurveFile::crc32(QByteArrayView bytes)
{
    const auto &table = crcTable();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ static_cast<std::uint8_t>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

NormcurveBinaryInfo NormcurveFile::inspectBinary(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    // A shorter array always fails. A longer one passes only when its size field reads 840, as for
    // a file with trailing bytes.
    if (size < imageSize)
        throw Exception(QStringLiteral("Invalid binary size: expected at least %1 bytes, got %2").arg(imageSize).arg(size));
    if (size > imageSize && readU32(bytes, 0) != imageSize)
        throw Exception(QStringLiteral("Invalid binary size: expected %1 bytes, got %2").arg(imageSize).arg(size));
    const QByteArray image = bytes.left(imageSize);
    const std::uint32_t headerSizeField = readU32(image, 0);
    if (headerSizeField != imageSize)
        throw Exception(QStringLiteral("Invalid binary header size: expected %1, got %2").arg(imageSize).arg(headerSizeField));
    const std::uint32_t foundSignature = readU32(image, 8);
    if (foundSignature != signature)
        throw Exception(QStringLiteral("Invalid binary signature: expected %1, got %2")
                            .arg(formatHex32(signature), formatHex32(foundSignature)));
    const std::uint32_t stored = readU32(image, 4);
    const std::uint32_t computed = crc32(QByteArrayView(image).sliced(headerSize));
    if (stored != computed)
        throw Exception(
            QStringLiteral("CRC mismatch: expected %1, calculated %2").arg(formatHex32(stored), formatHex32(computed)));
    // A curve point that is no number would reach the sensor's flow computation.
    for (int i = 0; i < requiredPoints; ++i) {
        if (!std::isfinite(readFloat(image, headerSize + 8 * i)) || !std::isfinite(readFloat(image, headerSize + 8 * i + 4)))
            throw Exception(QStringLiteral("Invalid point %1: not a finite number").arg(i + 1));
    }

    NormcurveBinaryInfo info;
    // Always 840, also when the input was longer.
    info.fileSize = imageSize;
    info.crcText = formatHex32(stored);
    info.versionText = formatVersion(readU32(image, 12));
    info.variant = decodeCString(QByteArrayView(image).sliced(16, 8));
    info.gas = decodeCString(QByteArrayView(image).sliced(24, 16));
    info.pointCount = requiredPoints;
    return info;
}

QString NormcurveFile::decodeCString(QByteArrayView bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    // Without a zero byte the whole view is taken; trailing blanks go, so a padded variant "AB"
    // plus five blanks reads back as "AB".
    QString text = QString::fromLatin1(zero < 0 ? bytes : bytes.first(zero));
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

QString NormcurveFile::formatVersion(std::uint32_t version)
{
    return QStringLiteral("%1.%2").arg(version >> 16).arg(version & 0xFFFF);
}

QString NormcurveFile::formatHex32(std::uint32_t value)
{
    // Only the digits are upper-cased, so the prefix stays "0x": 0xCBF43926 gives "0xCBF43926".
    return QStringLiteral("0x") + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

QList<NormcurvePoint> NormcurveFile::parsePointsFromBinary(const QByteArray &bytes)
{
    // Only the size is checked here; signature, CRC and finite values are checked by inspectBinary
    // alone.
    if (bytes.size() < imageSize)
        throw Exception(QStringLiteral("Invalid binary size: expected at least %1 bytes, got %2").arg(imageSize).arg(bytes.size()));
    QList<NormcurvePoint> points;
    points.reserve(requiredPoints);
    for (int i = 0; i < requiredPoints; ++i)
        points.append({readFloat(bytes, headerSize + 8 * i), readFloat(bytes, headerSize + 8 * i + 4)});
    return points;
}

QString NormcurveFile::buildCsvText(const NormcurveBinaryInfo &info, const QList<NormcurvePoint> &points)
{
    const QLatin1String crlf("\r\n");
    QString text;
    // These header lines use the "# key: value" form that parseCsv reads back, and its "vel,pwr"
    // line is skipped there as a header.
    text += QStringLiteral("# variant: ") + info.variant + crlf;
    text += QStringLiteral("# gas: ") + info.gas + crlf;
    text += QStringLiteral("# version: ") + info.versionText + crlf;
    text += QStringLiteral("vel,pwr") + crlf;
    for (const NormcurvePoint &point : points)
        text += formatCsvFloat(static_cast<float>(point.vel)) + QLatin1Char(',') +
                formatCsvFloat(static_cast<float>(point.pwr)) + crlf;
    return text;
}

QString NormcurveFile::formatCsvFloat(float value)
{
    // Fixed-point text stops being useful from 1e21 on; the shortest text serves there.
    if (!std::isfinite(value) || std::fabs(value) >= 1e21f)
        return shortestText(value);
    const QString fixed = fixedFourDecimals(value);
    // Bitwise round-trip test. 0.1f gives "0.1", which reads back to the same float, so it is
    // kept. 1e-05f rounds to "0", which differs, so the shortest text "1e-05" is used instead.
    if (std::bit_cast<std::uint32_t>(static_cast<float>(fixed.toDouble())) == std::bit_cast<std::uint32_t>(value))
        return fixed;
    return shortestText(value);
}

QString NormcurveFile::buildSuggestedCsvFileName(const NormcurveBinaryInfo &info)
{
    const auto part = [](const QString &text, const QString &fallback) {
        const QString safe = sanitizeFileNamePart(text);
        // A part that sanitizes to nothing falls back to a fixed word; the version needs no
        // fallback since formatVersion always yields digits.
        return safe.isEmpty() ? fallback : safe;
    };
    QString version = info.versionText;
    version.replace(QLatin1Char('.'), QLatin1Char('_'));
    // Example: variant "AB 1", gas "N2", version "1.0" give "normcurve_AB_1_N2_v1_0.csv".
    return QStringLiteral("normcurve_") + part(info.variant, QStringLiteral("normcurve")) + QLatin1Char('_') +
           part(info.gas, QStringLiteral("gas")) + QStringLiteral("_v") + sanitizeFileNamePart(version) +
           QStringLiteral(".csv");
}

QString NormcurveFile::sanitizeFileNamePart(const QString &text)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]+"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString part = text;
    part.replace(unsafe, QStringLiteral("_"));
    // Runs of unsafe characters have already become single underscores; collapsing leaves at most
    // one underscore at each end, removed below, so " a..b " gives "a_b".
    part.replace(underscores, QStringLiteral("_"));
    if (part.startsWith(QLatin1Char('_')))
        part.remove(0, 1);
    if (part.endsWith(QLatin1Char('_')))
        part.chop(1);
    return part;
}

QString NormcurveFile::compareImages(const QByteArray &expected, const QByteArray &actual)
{
    // Bytes past 840 are ignored on both sides; shorter inputs are compared as they are.
    const QByteArray a = expected.left(imageSize);
    const QByteArray b = actual.left(imageSize);
    if (a == b)
        return {};
    // The CRC fields are compared first, and only when both images are complete, since differing
    // CRCs already show that the points differ.
    if (a.size() == imageSize && b.size() == imageSize && readU32(a, 4) != readU32(b, 4))
        return QStringLiteral("expected CRC %1, got %2").arg(formatHex32(readU32(a, 4)), formatHex32(readU32(b, 4)));
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a.at(at) == b.at(at))
        ++at;
    const auto byteText = [](const QByteArray &bytes, qsizetype index) {
        return index < bytes.size() ? QStringLiteral("0x") + QStringLiteral("%1").arg(static_cast<quint8>(bytes.at(index)), 2, 16, QLatin1Char('0')).toUpper()
                                    : QStringLiteral("nothing");
    };
    // When one image is a prefix of the other, `at` is the shorter size and that side shows
    // "nothing".
    return QStringLiteral("byte %1 differs (expected %2, got %3)").arg(at).arg(byteText(a, at), byteText(b, at));
}
