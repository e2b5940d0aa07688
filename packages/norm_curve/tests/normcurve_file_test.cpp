// Norm-curve CSV text and the 840-byte image: reading, building, checking, the CSV
// export and the files the writer's service makes.

#include "norm_curve/fac_normcurve_writer_service001.h"
#include "norm_curve/normcurve_file.h"

#include "normcurve_samples.h"
#include "qr_utils/errors.h"
#include "test_support/test_support.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

using normcurve_samples::csv;

// Tests the norm-curve file code from both ends: CSV text is split into lines and parsed into
// variant, gas, packed version and points, a parsed curve is built into the fixed 840-byte image,
// and an image is checked, decoded and written back as CSV text. Failures are compared by their
// exact Exception message, which failureOf returns, or "(no failure)" when the action runs
// through. The fixture tests at the end go through the writer service instead: they write sample
// files into a temporary directory and check which image files appear, are kept or are replaced.
QString failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Exception &e) {
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

// Splits before parsing, so line numbers in messages and line-ending handling are judged on the
// same line list that parseCsv receives.
ParsedNormcurveCsv parse(const QString &text)
{
    return NormcurveFile::parseCsv(NormcurveFile::splitLines(text));
}

// Reads a little-endian 32-bit word at a byte offset; the caller keeps offset + 4 within the
// bytes.
quint32 u32At(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// The image with its CRC made right again after a change of the point block.
QByteArray withFreshCrc(QByteArray image)
{
    // The CRC covers only bytes 40 to the end, the points, and is stored at offset 4. A changed
    // point with a fresh CRC therefore passes the CRC check and reaches the later checks, while a
    // header change needs no new CRC.
    qToLittleEndian<quint32>(NormcurveFile::crc32(QByteArrayView(image).sliced(40)), image.data() + 4);
    return image;
}

TEST(NormcurveFileTest, CrcIsTheIsoHdlcCrc32)
{
    // 0xCBF43926 is the standard CRC-32 check value for these nine digits; empty input gives 0
    // because the initial and final inversions cancel.
    EXPECT_EQ(NormcurveFile::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(NormcurveFile::crc32(""), 0u);
}

TEST(NormcurveFileTest, LineEndingsByteOrderMarkAndBlanksReadAlike)
{
    const ParsedNormcurveCsv reference = parse(csv(100));
    ASSERT_EQ(reference.points.size(), 100);
    EXPECT_EQ(reference.points.at(7), normcurve_samples::point(7));
    for (const QString &eol : {QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\n\n")}) {
        // A leading byte order mark, and each line ending given to csv with spaces before it and a
        // tab after it, must all give the same 100 points and metadata as the plain text. Version
        // "2.3" packs major 2 into the high half and minor 3 into the low half.
        const ParsedNormcurveCsv read = parse(QChar(0xFEFF) + csv(100, "DN50", "Air", "2.3", "  " + eol + "\t"));
        EXPECT_EQ(read.points, reference.points) << eol.toStdString();
        EXPECT_EQ(read.variant, QStringLiteral("DN50"));
        EXPECT_EQ(read.version, 0x00020003u);
    }
}

TEST(NormcurveFileTest, CommentsSetTheKeysByTheirFirstColon)
{
    struct Case {
        const char *lines;
        const char *variant;
        const char *gas;
        quint32 version;
    };
    // Keys match case-insensitively and end at the first colon, so "Dn: 50" keeps its inner colon,
    // and values are trimmed. A later key wins, and unknown keys such as "some note" or "gasflow"
    // are ignored. A space before the colon, or no colon at all, leaves the key unset. Without a
    // version comment the version is 1.0 (0x00010000).
    const Case cases[] = {
        {"#Version:2.3", "", "", 0x00020003},
        {"# version: 7", "", "", 0x00070000},
        {"# version: abc.4", "", "", 0x00010004},
        {"# VARIANT:  Dn: 50 \n# Gas: N2", "Dn: 50", "N2", 0x00010000},
        {"# variant: A\n# variant: B\n# some note: x\n# gasflow: y", "B", "", 0x00010000},
        {"# version : 3\n#variant", "", "", 0x00010000},
    };
    for (const Case &c : cases) {
        const ParsedNormcurveCsv read = parse(QString::fromUtf8(c.lines));
        EXPECT_EQ(read.variant, QString::fromUtf8(c.variant)) << c.lines;
        EXPECT_EQ(read.gas, QString::fromUtf8(c.gas)) << c.lines;
        EXPECT_EQ(read.version, c.version) << c.lines;
        EXPECT_TRUE(read.points.isEmpty());
    }
}

TEST(NormcurveFileTest, VersionTexts)
{
    // Major goes in the high 16 bits and minor in the low 16: "x.5" has a major that is no number,
    // which falls back to 1, giving 1 << 16 | 5 = 65541. A hex prefix is taken in either case, a
    // third part is dropped and spaces around parts are trimmed. -1 keeps only its low 16 bits
    // (0xFFFF), 70000 (0x11170) shifted by 16 loses its top bits to 0x11700000, and a major too
    // large to read falls back to 1.
    const std::pair<const char *, quint32> cases[] = {
        {"1.0", 65536},      {"2", 131072},       {"x.5", 65541},     {"0x10.0X2", 0x00100002},
        {"-1.0", 0xFFFF0000}, {"1.2.3", 0x00010002}, {"", 0x00010000},  {" 4 . 9 ", 0x00040009},
        {"70000.1", 0x11700001}, {"99999999999999999999.3", 0x00010003},
    };
    for (const auto &[text, packed] : cases)
        EXPECT_EQ(NormcurveFile::parseVersion(QString::fromLatin1(text)), packed) << text;
}

TEST(NormcurveFileTest, DataLinesAndHeaders)
{
    // Spaces around fields, a leading plus, a trailing dot and exponents in either case are all
    // read. Both lines whose first field is vel, in any case, are skipped as headers, leaving
    // three points.
    const ParsedNormcurveCsv read = parse("1, 2\nVEL , speed\n+.5,-3.\n 1e2 , 2.5E-3 \nvel,pwr");
    ASSERT_EQ(read.points.size(), 3);
    EXPECT_EQ(read.points.at(1), (NormcurvePoint{0.5, -3.0}));
    EXPECT_EQ(read.points.at(2), (NormcurvePoint{100.0, 0.0025}));
}

TEST(NormcurveFileTest, BadLinesNameTheirNumberAndText)
{
    const std::pair<const char *, const char *> cases[] = {
        {"# variant: X\n\n1.5;2.5", "Invalid CSV line 3: 1.5;2.5"},
        {"1.5,2.5,3", "Invalid CSV line 1: 1.5,2.5,3"},
        {"1,2\n 1.5,abc ", "Invalid numeric values in line 2: 1.5,abc"},
        {"1,", "Invalid numeric values in line 1: 1,"},
        {"0x10,1", "Invalid numeric values in line 1: 0x10,1"},
        // Points that are no numbers, or that a 32-bit real cannot hold, are refused.
        {"NaN,1", "Invalid numeric values in line 1: NaN,1"},
        {"1,Infinity", "Invalid numeric values in line 1: 1,Infinity"},
        {"-Infinity,1", "Invalid numeric values in line 1: -Infinity,1"},
        {"1e39,1", "Invalid numeric values in line 1: 1e39,1"},
        {"1,1e400", "Invalid numeric values in line 1: 1,1e400"},
    };
    for (const auto &[text, message] : cases)
        EXPECT_EQ(failureOf([&] { parse(QString::fromLatin1(text)); }), QString::fromLatin1(message)) << text;
}

TEST(NormcurveFileTest, BuildingNeedsAVariantAndExactlyHundredPoints)
{
    // A blank or whitespace-only variant is reported before the point count, as the 99-point case
    // without a variant shows; otherwise 99 and 101 points both fail with the count found.
    const std::pair<QString, const char *> cases[] = {
        {csv(99, ""), "CSV metadata must contain # variant: NAME"},
        {csv(100, "  "), "CSV metadata must contain # variant: NAME"},
        {csv(99), "CSV must contain exactly 100 points, got 99"},
        {csv(101), "CSV must contain exactly 100 points, got 101"},
    };
    for (const auto &[text, message] : cases)
        EXPECT_EQ(failureOf([&] { NormcurveFile::buildNormcurveBinary(parse(text)); }), QString::fromLatin1(message));
}

TEST(NormcurveFileTest, ImageLayout)
{
    // Header words: size at 0, CRC of bytes 40 onwards at 4, signature at 8, packed version at 12.
    // Then come an 8-byte variant field and a 16-byte gas field, then 100 little-endian float
    // pairs (vel, pwr) of 8 bytes each: 40 + 100 * 8 = 840.
    const QByteArray image = normcurve_samples::image(QStringLiteral("AB"), QStringLiteral("Luft gemischtöä"));
    ASSERT_EQ(image.size(), 840);
    EXPECT_EQ(u32At(image, 0), 840u);
    EXPECT_EQ(u32At(image, 4), NormcurveFile::crc32(image.mid(40)));
    EXPECT_EQ(u32At(image, 8), 0x7E1D1D7Eu);
    EXPECT_EQ(u32At(image, 12), 0x00020003u);
    // The variant is space-padded to seven characters before its closing NUL.
    EXPECT_EQ(image.mid(16, 8), QByteArray("AB     \0", 8));
    // The gas text has exactly 15 characters, so it fills the field up to the NUL; ö and ä are
    // written as '?'.
    EXPECT_EQ(image.mid(24, 16), QByteArray("Luft gemischt??\0", 16));
    for (int i : {0, 57, 99}) {
        EXPECT_EQ(std::bit_cast<float>(u32At(image, 40 + 8 * i)), static_cast<float>(normcurve_samples::point(i).vel));
        EXPECT_EQ(std::bit_cast<float>(u32At(image, 44 + 8 * i)), static_cast<float>(normcurve_samples::point(i).pwr));
    }
}

TEST(NormcurveFileTest, TextFieldsAreCutAndMapped)
{
    // The result keeps neither the surrounding spaces nor more than seven characters, so the
    // eighth byte stays NUL.
    EXPECT_EQ(NormcurveFile::encodeFixedCString(NormcurveFile::padTo7(" ABCDEFGHIJ "), 8, 7, false),
              QByteArray("ABCDEFG\0", 8));
    // Leading spaces go, and the cut keeps 15 characters so the 16-byte field still ends in NUL.
    EXPECT_EQ(NormcurveFile::encodeFixedCString(QStringLiteral("  0123456789abcdefgh"), 16, 15),
              QByteArray("0123456789abcde\0", 16));
    // Cutting counts UTF-16 code units; each becomes one byte.
    EXPECT_EQ(NormcurveFile::encodeFixedCString(QStringLiteral("a\U0001F600b"), 8, 3), QByteArray("a??\0\0\0\0\0", 8));
    // The emoji above is two UTF-16 units, so a cut at three keeps 'a' and two '?'. Here the field
    // size wins over the character limit: four bytes hold three characters and the NUL.
    EXPECT_EQ(NormcurveFile::encodeFixedCString(QStringLiteral("abcdef"), 4, 10), QByteArray("abc\0", 4));

    // Decoding stops at the first NUL and drops trailing padding spaces but keeps inner ones. Byte
    // 0xE4 is read as Latin-1 'ä', so decoding is not the reverse of the '?' mapping used when
    // encoding.
    EXPECT_EQ(NormcurveFile::decodeCString(QByteArray("AB     \0", 8)), QStringLiteral("AB"));
    EXPECT_EQ(NormcurveFile::decodeCString(QByteArray("A B\0xyz", 7)), QStringLiteral("A B"));
    EXPECT_EQ(NormcurveFile::decodeCString(QByteArray("\xe4" "bc", 3)), QStringLiteral("äbc"));
}

TEST(NormcurveFileTest, ImageChecks)
{
    const QByteArray good = normcurve_samples::image();
    const quint32 crc = u32At(good, 4);
    const QString crcText = NormcurveFile::formatHex32(crc);
    auto patched = [&](int offset, quint32 value) {
        QByteArray bytes = good;
        qToLittleEndian<quint32>(value, bytes.data() + offset);
        return bytes;
    };
    QByteArray changedPoint = good;
    // Flipping one bit inside the points changes the computed CRC but not the stored one.
    changedPoint[500] = static_cast<char>(changedPoint[500] ^ 0x01);
    const QString computed = NormcurveFile::formatHex32(NormcurveFile::crc32(changedPoint.mid(40)));
    // Checks run in this order. First, at least 840 bytes. Next, the header size word against the
    // data: a longer input whose header claims its own length reports the byte size, while an
    // 840-byte input claiming 841 reports the header. Then the signature, then the CRC with the
    // stored value as expected, and finally each point must be finite. Points are numbered from 1,
    // so pwr of index 4 is point 5.
    const std::pair<QByteArray, QString> cases[] = {
        {good.left(839), "Invalid binary size: expected at least 840 bytes, got 839"},
        {QByteArray(), "Invalid binary size: expected at least 840 bytes, got 0"},
        {patched(0, 841) + "x", "Invalid binary size: expected 840 bytes, got 841"},
        {patched(0, 841), "Invalid binary header size: expected 840, got 841"},
        {patched(8, 0x12AB), "Invalid binary signature: expected 0x7E1D1D7E, got 0x000012AB"},
        {changedPoint, "CRC mismatch: expected " + crcText + ", calculated " + computed},
        {withFreshCrc(patched(44 + 8 * 4, 0x7FC00000)), "Invalid point 5: not a finite number"},
        {withFreshCrc(patched(40 + 8 * 99, 0xFF800000)), "Invalid point 100: not a finite number"},
    };
    for (const auto &[bytes, message] : cases)
        EXPECT_EQ(failureOf([&] { NormcurveFile::inspectBinary(bytes); }), message);

    const NormcurveBinaryInfo expected{840, crcText, "2.3", "DN50", "Air", 100};
    EXPECT_EQ(NormcurveFile::inspectBinary(good), expected);
    // Bytes after a valid image whose header says 840 are ignored and leave the info unchanged.
    EXPECT_EQ(NormcurveFile::inspectBinary(good + "extra bytes"), expected);
    // formatHex32 pads to eight digits after 0x and writes them in upper case.
    EXPECT_EQ(crcText.size(), 10);
    EXPECT_TRUE(crcText.startsWith("0x") && crcText.mid(2) == crcText.mid(2).toUpper());
}

TEST(NormcurveFileTest, CsvNumbers)
{
    // Plain decimals come out without trailing zeros or a dot, negative zero keeps its sign, and
    // small magnitudes switch to exponent form such as 4e-05. Where a short text would read back
    // as another float, the shortest text that reads back as the same float is used, as 3.0001235
    // for 3.0001234f.
    const std::pair<float, const char *> cases[] = {
        {12.5f, "12.5"},   {3.0f, "3"},       {0.1f, "0.1"},       {-2.75f, "-2.75"},     {0.0f, "0"},
        {-0.0f, "-0"},     {1234.5f, "1234.5"}, {0.00004f, "4e-05"}, {-0.00001f, "-1e-05"},
        // Four decimals would change these 32-bit reals: the shortest exact text instead.
        {0.123456f, "0.123456"}, {3.0001234f, "3.0001235"}, {3e25f, "3e+25"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(NormcurveFile::formatCsvFloat(value), QString::fromLatin1(text)) << value;
}

TEST(NormcurveFileTest, CsvToImageToCsvKeepsEveryReal)
{
    // Awkward values: tiny, negative zero, large, many digits.
    ParsedNormcurveCsv parsed = parse(csv(100, "V1", "", "1.0"));
    // The eight values replace pwr at indices 1, 12, 23 … 78 (i * 11 + 1); -1.17549435e-38 is the
    // smallest normal float, negated.
    const float awkward[] = {1e-5f, -0.0f, 123456.789f, 3.4e38f, -1.17549435e-38f, 0.33333334f, 7.0f, 1e21f};
    for (int i = 0; i < 8; ++i)
        parsed.points[i * 11 + 1].pwr = awkward[i];
    const QByteArray image = NormcurveFile::buildNormcurveBinary(parsed);

    const NormcurveBinaryInfo info = NormcurveFile::inspectBinary(image);
    // The text is built from the inspected header and the points decoded from the image, not from
    // the parsed input, so the whole round trip is covered.
    const QString text = NormcurveFile::buildCsvText(info, NormcurveFile::parsePointsFromBinary(image));
    // Lines end in CRLF, the three comment lines and the vel,pwr header come first, and an empty
    // gas still gets its line.
    EXPECT_TRUE(text.startsWith("# variant: V1\r\n# gas: \r\n# version: 1.0\r\nvel,pwr\r\n0.1,3\r\n"))
        << text.left(80).toStdString();
    EXPECT_TRUE(text.endsWith("\r\n"));
    // 3 comments + 1 header + 100 points make 104 lines; the final CRLF leaves one empty piece,
    // making 105.
    EXPECT_EQ(NormcurveFile::splitLines(text).size(), 105);

    const ParsedNormcurveCsv again = parse(text);
    EXPECT_EQ(again.variant, QStringLiteral("V1"));
    // Byte equality means every float, -0 and 3.4e38 included, survives formatCsvFloat and
    // parsing.
    EXPECT_EQ(NormcurveFile::buildNormcurveBinary(again), image);
}

TEST(NormcurveFileTest, SuggestedFileNames)
{
    const auto name = [](const char *variant, const char *gas, const char *version) {
        // Only variant, gas and version shape the name; the other fields are filler.
        return NormcurveFile::buildSuggestedCsvFileName({840, "0x0", version, variant, gas, 100});
    };
    // Each part is sanitized: "Air (real)" becomes Air_real and the version's dot becomes an
    // underscore. An empty variant falls back to normcurve and an empty gas to gas, as does "*",
    // which has nothing left after sanitizing; "../x" keeps only x.
    EXPECT_EQ(name("DN50", "Air (real)", "1.0"), QStringLiteral("normcurve_DN50_Air_real_v1_0.csv"));
    EXPECT_EQ(name("", "", "2.15"), QStringLiteral("normcurve_normcurve_gas_v2_15.csv"));
    EXPECT_EQ(name("../x", "*", "1.0"), QStringLiteral("normcurve_x_gas_v1_0.csv"));
    // Runs of characters other than letters, digits and '-' collapse to one underscore, and
    // underscores at the ends are removed.
    EXPECT_EQ(NormcurveFile::sanitizeFileNamePart("__a b..c-d__"), QStringLiteral("a_b_c-d"));
}

TEST(NormcurveFileTest, VerifyComparesTheWholeImage)
{
    const QByteArray image = normcurve_samples::image();
    QByteArray otherPoint = image;
    // Flipping bit 6 of a point byte and refreshing the CRC gives a valid image that also differs
    // in the CRC word.
    otherPoint[600] = static_cast<char>(otherPoint[600] ^ 0x40);
    otherPoint = withFreshCrc(otherPoint);
    QByteArray otherVersion = image; // the header lies outside the CRC
    // Byte 12 is the low byte of the packed version 0x00020003, so 0x03 becomes 0x04.
    otherVersion[12] = 0x04;
    // compareImages gives an empty text when the read bytes start with the expected image, even
    // with a tail after it. Otherwise a CRC difference is named by both CRCs, a header difference
    // by the first differing byte index, and a short read by the first missing byte.
    const std::pair<QByteArray, QString> cases[] = {
        {image, ""},
        {image + "tail", ""},
        {otherPoint, "expected CRC " + NormcurveFile::formatHex32(u32At(image, 4)) + ", got " +
                         NormcurveFile::formatHex32(u32At(otherPoint, 4))},
        {otherVersion, "byte 12 differs (expected 0x03, got 0x04)"},
        {image.left(839), "byte 839 differs (expected 0x" + QString::number(quint8(image[839]), 16).rightJustified(2, '0').toUpper() + ", got nothing)"},
    };
    for (const auto &[read, summary] : cases)
        EXPECT_EQ(NormcurveFile::compareImages(image, read), summary);
}

// --- Files of the writer's service

class NormcurveServiceFileTest : public ::testing::Test {
protected:
    // Writes the bytes below the temporary directory through the sample helper and returns the
    // path it gives back; the directory and its files go away with the fixture.
    QString file(const QString &name, const QByteArray &bytes) { return normcurve_samples::write(dir.path(), name, bytes); }
    QTemporaryDir dir;
};

TEST_F(NormcurveServiceFileTest, CsvBecomesAnImageBesideIt)
{
    // The image goes beside the CSV with only the last suffix replaced, so sub/curve.v2.csv yields
    // sub/curve.v2.bin. No callback is passed because no image exists yet.
    const QString path = file("sub/curve.v2.csv", csv(100, "DN80", "CO2").toUtf8());
    const auto prepared = runTask(FacNormcurveWriterService001::prepareBinaryFromCsv(path, {}));
    ASSERT_TRUE(prepared.has_value());
    EXPECT_EQ(prepared->binaryPath, dir.filePath("sub/curve.v2.bin"));
    // The metadata carries the version as text and the point count.
    EXPECT_EQ(prepared->metadata, (NormcurveCsvMetadata{"DN80", "CO2", "2.3", 100}));
    QFile written(prepared->binaryPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), normcurve_samples::image("DN80", "CO2"));
    EXPECT_EQ(runTask(FacNormcurveWriterService001::inspectBinaryFile(prepared->binaryPath)).variant, QStringLiteral("DN80"));

    const QString bare = file("curve", csv(100).toUtf8());
    // A name without a suffix gets .bin appended.
    EXPECT_EQ(runTask(FacNormcurveWriterService001::prepareBinaryFromCsv(bare, {}))->binaryPath, dir.filePath("curve.bin"));
}

// Records each path the service asks about and answers with the fixed choice; the shared list
// outlives the coroutine frames that append to it.
QCoro::Task<bool> answer(std::shared_ptr<QStringList> asked, bool replace, QString path)
{
    asked->append(path);
    co_return replace;
}

TEST_F(NormcurveServiceFileTest, AnExistingImageIsReplacedOnlyWhenTheUserAgrees)
{
    const QString csvPath = file("fw.csv", csv(100).toUtf8());
    const QString binPath = file("fw.bin", "firmware");
    auto asked = std::make_shared<QStringList>();
    const auto keep = [asked](QString p) { return answer(asked, false, p); };
    const auto replace = [asked](QString p) { return answer(asked, true, p); };

    // Declining and giving no callback both leave the existing file untouched and give no result.
    // Without a callback nobody is asked, so asked holds only the paths from the two calls that
    // pass one.
    EXPECT_FALSE(runTask(FacNormcurveWriterService001::prepareBinaryFromCsv(csvPath, keep)).has_value());
    EXPECT_FALSE(runTask(FacNormcurveWriterService001::prepareBinaryFromCsv(csvPath, {})).has_value());
    QFile bin(binPath);
    ASSERT_TRUE(bin.open(QIODevice::ReadOnly));
    EXPECT_EQ(bin.readAll(), QByteArray("firmware"));
    bin.close();

    // Only an agreed replacement overwrites the file with the built image.
    EXPECT_TRUE(runTask(FacNormcurveWriterService001::prepareBinaryFromCsv(csvPath, replace)).has_value());
    ASSERT_TRUE(bin.open(QIODevice::ReadOnly));
    EXPECT_EQ(bin.readAll(), normcurve_samples::image());
    EXPECT_EQ(*asked, QStringList({binPath, binPath}));
}

TEST_F(NormcurveServiceFileTest, FailuresWriteNothing)
{
    const auto prepareFails = [](const QString &path) {
        return failureOf([&] { runTask(FacNormcurveWriterService001::prepareBinaryFromCsv(path, {})); });
    };
    EXPECT_EQ(prepareFails({}), QStringLiteral("No CSV file selected"));
    EXPECT_EQ(prepareFails(dir.filePath("none.csv")), QStringLiteral("CSV file does not exist"));
    EXPECT_EQ(prepareFails(file("bad.csv", "# variant: X\n1;2\n")), QStringLiteral("Invalid CSV line 2: 1;2"));
    // A lone 0xE4 byte is no valid UTF-8, so the text is refused before parsing.
    EXPECT_EQ(prepareFails(file("latin.csv", "# variant: \xe4\n")), QStringLiteral("CSV file is not valid UTF-8 text"));
    EXPECT_EQ(prepareFails(file("short.csv", csv(3).toUtf8())), QStringLiteral("CSV must contain exactly 100 points, got 3"));
    // None of the failures above leaves a .bin file in the directory.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.bin"}), QStringList());

    const auto inspectFails = [](const QString &path) {
        return failureOf([&] { runTask(FacNormcurveWriterService001::inspectBinaryFile(path)); });
    };
    EXPECT_EQ(inspectFails({}), QStringLiteral("No binary file selected"));
    EXPECT_EQ(inspectFails(dir.filePath("none.bin")), QStringLiteral("Binary file does not exist"));
    // The file's bytes go through the binary check, so a 3-byte file fails the 840-byte minimum.
    EXPECT_EQ(inspectFails(file("small.bin", "abc")), QStringLiteral("Invalid binary size: expected at least 840 bytes, got 3"));
}

} // namespace
