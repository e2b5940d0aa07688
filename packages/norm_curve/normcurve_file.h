#pragma once

// Norm curves: 100 points relating a flow velocity (m/s) to a power (W) for one
// sensor variant and gas. They come as CSV text and go into the sensor as the
// 840-byte image of its file "normcurve" (all numbers little-endian):
//
//   0  u32 total size, always 840      16  variant: 7 characters, blank-padded, then 0
//   4  u32 CRC-32 of bytes 40..839     24  gas: at most 15 characters, zero-filled
//   8  u32 signature 0x7E1D1D7E        40  100 x (float vel, float pwr)
//  12  u32 version (major << 16 | minor)
//
// Everything here is pure: no files, no device. Failures raise Exception with the
// text the user is shown.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

struct NormcurvePoint {
    double vel = 0; // m/s
    double pwr = 0; // W
    bool operator==(const NormcurvePoint &) const = default;
};

struct ParsedNormcurveCsv {
    QString variant;
    QString gas;
    std::uint32_t version = 0x00010000; // "1.0"
    QList<NormcurvePoint> points;       // in file order
};

struct NormcurveCsvMetadata {
    QString variant;
    QString gas;
    QString versionText; // "<major>.<minor>"
    int pointCount = 0;
    bool operator==(const NormcurveCsvMetadata &) const = default;
};

// What the image check found in a valid image.
struct NormcurveBinaryInfo {
    int fileSize = 0;
    QString crcText; // "0x" and 8 upper-case hexadecimal digits, as stored
    QString versionText;
    QString variant;
    QString gas;
    int pointCount = 0;
    bool operator==(const NormcurveBinaryInfo &) const = default;
};

class NormcurveFile {
public:
    static constexpr int imageSize = 840;
    static constexpr int headerSize = 40;
    static constexpr int requiredPoints = 100;
    static constexpr std::uint32_t signature = 0x7E1D1D7E;

    // The lines of a text: a line ends at CR LF, LF or CR.
    static QStringList splitLines(const QString &text);
    // Reads the CSV lines (comments "# variant:", "# gas:", "# version:", data lines
    // "vel,pwr", a header line starting with "vel"). Only finite numbers that a 32-bit
    // real can hold are taken; the first bad line ends the parse.
    static ParsedNormcurveCsv parseCsv(const QStringList &lines);
    // "major.minor" (decimal or 0x-hexadecimal parts); a bad major counts as 1, a
    // missing or bad minor as 0.
    static std::uint32_t parseVersion(const QString &text);

    // The 840-byte image; fails without a variant or with a point count other than 100.
    static QByteArray buildNormcurveBinary(const ParsedNormcurveCsv &csv);
    static QString padTo7(const QString &text);
    // One byte per UTF-16 code unit ("?" for those from 128 up), at most `maximum`
    // of them and at most size - 1, in a zero-filled field of `size` bytes.
    static QByteArray encodeFixedCString(const QString &text, int size, int maximum, bool trim = true);
    // CRC-32 of ISO-HDLC (zlib, PNG): "123456789" gives 0xCBF43926.
    static std::uint32_t crc32(QByteArrayView bytes);

    // Checks an image (size, header size, signature, CRC, finite points) and decodes its
    // header. Bytes beyond 840 are ignored when the size field reads 840.
    static NormcurveBinaryInfo inspectBinary(const QByteArray &bytes);
    // The bytes before the first zero, one character per byte, trailing white space removed.
    static QString decodeCString(QByteArrayView bytes);
    static QString formatVersion(std::uint32_t version);
    static QString formatHex32(std::uint32_t value);
    // The 100 points of an image of at least 840 bytes.
    static QList<NormcurvePoint> parsePointsFromBinary(const QByteArray &bytes);

    // The CSV text of an image (CR LF line ends), which parseCsv reads back to the
    // same 32-bit reals.
    static QString buildCsvText(const NormcurveBinaryInfo &info, const QList<NormcurvePoint> &points);
    // A 32-bit real with at most 4 decimals, trailing zeros dropped (3.0 gives "3").
    // Where those decimals would not read back as the same 32-bit real, the shortest
    // text that does (such as "1e-05").
    static QString formatCsvFloat(float value);
    // "normcurve_<variant>_<gas>_v<major>_<minor>.csv" with safe parts.
    static QString buildSuggestedCsvFileName(const NormcurveBinaryInfo &info);
    static QString sanitizeFileNamePart(const QString &text);

    // Compares an image with the one read back from the sensor, all 840 bytes (the
    // header lies outside the CRC). Empty when they are equal, else why not:
    // "expected CRC <a>, got <b>" or "byte <n> differs (expected 0x<a>, got 0x<b>)".
    static QString compareImages(const QByteArray &expected, const QByteArray &actual);

    // The text trimmed of white space and byte-order marks.
    static QString trimmed(const QString &text);
};
