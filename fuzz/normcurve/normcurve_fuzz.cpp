// Fuzzes the norm-curve CSV reader and the image decoder. Input: one byte whose lowest
// bit chooses the decoder (0: the rest is CSV text, read as UTF-8; 1: the rest is an
// image), then the data. Besides crashes and sanitizer reports it checks properties:
// failures are Exception only; a CSV that builds gives an image the decoder accepts; an
// accepted image holds the stored CRC of its point block, and its CSV export reads back
// to the same 32-bit reals and the same version.

#include "../fuzz_support.h"

#include "norm_curve/normcurve_file.h"
#include "qr_utils/errors.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

bool samePoints(const QList<NormcurvePoint> &a, const QList<NormcurvePoint> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (std::bit_cast<std::uint32_t>(static_cast<float>(a[i].vel)) != std::bit_cast<std::uint32_t>(static_cast<float>(b[i].vel)) ||
            std::bit_cast<std::uint32_t>(static_cast<float>(a[i].pwr)) != std::bit_cast<std::uint32_t>(static_cast<float>(b[i].pwr)))
            return false;
    }
    return true;
}

// The decoded image's export read back (texts with line breaks cannot survive a CSV line).
void checkExport(const QByteArray &image)
{
    const NormcurveBinaryInfo info = NormcurveFile::inspectBinary(image);
    FUZZ_CHECK(info.fileSize == 840 && info.pointCount == 100);
    FUZZ_CHECK(qFromLittleEndian<quint32>(image.constData() + 4) == NormcurveFile::crc32(QByteArrayView(image).sliced(40, 800)));
    const QList<NormcurvePoint> points = NormcurveFile::parsePointsFromBinary(image);
    const QString text = NormcurveFile::buildCsvText(info, points);
    FUZZ_CHECK(!NormcurveFile::buildSuggestedCsvFileName(info).contains(QLatin1Char('/')));
    if (info.variant.contains(QLatin1Char('\n')) || info.variant.contains(QLatin1Char('\r')) ||
        info.gas.contains(QLatin1Char('\n')) || info.gas.contains(QLatin1Char('\r')))
        return;
    const ParsedNormcurveCsv again = NormcurveFile::parseCsv(NormcurveFile::splitLines(text));
    FUZZ_CHECK(samePoints(again.points, points));
    FUZZ_CHECK(again.version == qFromLittleEndian<quint32>(image.constData() + 12));
}

void fuzzCsv(const QByteArray &data)
{
    ParsedNormcurveCsv csv;
    try {
        csv = NormcurveFile::parseCsv(NormcurveFile::splitLines(QString::fromUtf8(data)));
    } catch (const Exception &) {
        return;
    }
    for (const NormcurvePoint &p : csv.points)
        FUZZ_CHECK(std::isfinite(static_cast<float>(p.vel)) && std::isfinite(static_cast<float>(p.pwr)));
    QByteArray image;
    try {
        image = NormcurveFile::buildNormcurveBinary(csv);
    } catch (const Exception &) {
        FUZZ_CHECK(csv.variant.isEmpty() || csv.points.size() != 100);
        return;
    }
    FUZZ_CHECK(image.size() == 840);
    checkExport(image);
}

void fuzzImage(const QByteArray &data)
{
    try {
        NormcurveFile::inspectBinary(data);
    } catch (const Exception &) {
        return; // refused images are fine
    }
    checkExport(data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzzSetUp();
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    if (data[0] & 1)
        fuzzImage(rest);
    else
        fuzzCsv(rest);
    return 0;
}
