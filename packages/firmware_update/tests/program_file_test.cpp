/*
 * Tests how ProgramFile reads a firmware header and how its results become texts. readFile runs
 * readHeaderOnly on a file written by program_files and returns the result together with the
 * HeaderInformation it filled. That struct starts with a sentinel length, so a failed read can be
 * seen to leave it unchanged. The cases cover the size limit around the header, the byte positions
 * of its little-endian words, access errors, a device that delivers fewer bytes than it claims,
 * the length-word check, translated error texts with English fallback, and version formatting.
 */
#include "firmware_update/program_file.h"

#include "program_files.h"
#include "test_support/test_support.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Pairs the read's outcome with the header fields it filled, so a test can check both.
struct Read {
    ProgFileResult result;
    HeaderInformation info;
};

Read readFile(const QString &path, qint64 offset)
{
    Read read;
    read.info.length = 77; // a failed read must leave this untouched
    // ProgramFile is handed read.info, and the read writes its fields there; every check on
    // read.info after the call depends on this.
    ProgramFile file(read.info);
    read.result = runTask(file.readHeaderOnly(path, offset));
    return read;
}

} // namespace

TEST(ProgramFileTest, SizeLimitsAroundTheHeader)
{
    QTemporaryDir dir;
    struct Case {
        qint64 size;
        qint64 offset;
        ProgFileError error;
    };
    // A header needs more than offset + 116 bytes. With offset 1024, a 1140-byte file fails and a
    // 1141-byte file passes. With size 500 and offset 1024, image writes no header at all, because
    // offset + 20 exceeds the size.
    const Case cases[] = {
        {1024 + 116, 1024, ProgFileError::fileTooSmall}, // exactly offset + 116: no program behind it
        {1024 + 117, 1024, ProgFileError::ok},
        {117, 0, ProgFileError::ok},
        {116, 0, ProgFileError::fileTooSmall},
        {0, 0, ProgFileError::fileTooSmall},
        {500, 1024, ProgFileError::fileTooSmall}, // offset beyond the end
    };
    for (const Case &c : cases) {
        const QString path = program_files::write(dir.path(), QStringLiteral("f%1_%2.bin").arg(c.size).arg(c.offset),
                                                  program_files::image(c.size, c.offset, 0x11111114, 0x10005));
        const Read read = readFile(path, c.offset);
        SCOPED_TRACE(QStringLiteral("size %1 offset %2").arg(c.size).arg(c.offset).toStdString());
        EXPECT_EQ(read.result.error, c.error);
        if (c.error == ProgFileError::ok) {
            EXPECT_FALSE(read.result.message.has_value());
            // These values come from image(): the signature and version given here, a length word
            // equal to the file size (lengthWord defaults to -1), and the fixed time 1700000000 at
            // offset 16.
            EXPECT_EQ(read.info.codeSignature, 0x11111114);
            EXPECT_EQ(read.info.codeVersion, 0x10005);
            EXPECT_EQ(read.info.length, c.size);
            EXPECT_EQ(read.info.buildTime, 1700000000);
        } else {
            EXPECT_EQ(read.result.message, QStringLiteral("file is too small for header"));
            // The sentinel 77 set in readFile survives the failure, and codeSignature keeps its
            // default of 0.
            EXPECT_EQ(read.info.length, 77);
            EXPECT_EQ(read.info.codeSignature, 0);
        }
    }
}

TEST(ProgramFileTest, LittleEndianWordsAtTheirOffsets)
{
    QTemporaryDir dir;
    QByteArray bytes(200, '\0');
    bytes.replace(12, 4, QByteArray::fromHex("05000100")); // version 1.05
    // Read little-endian, the bytes aa bb cc dd at offset 8 give 0xDDCCBBAA. The signature
    // therefore sits at offset 8 and the version at 12. The 200-byte file passes the size check at
    // offset 0.
    bytes.replace(8, 4, QByteArray::fromHex("aabbccdd"));
    const Read read = readFile(program_files::write(dir.path(), QStringLiteral("le.bin"), bytes), 0);
    ASSERT_EQ(read.result.error, ProgFileError::ok);
    EXPECT_EQ(FirmwareUpdate::codeversion2String(read.info.codeVersion), QStringLiteral("1.05"));
    EXPECT_EQ(read.info.codeSignature, 0xDDCCBBAA);
}

TEST(ProgramFileTest, MissingFileAndFolderAreAccessErrors)
{
    QTemporaryDir dir;
    // Both a file that does not exist and a path that names a folder give ioError. Each carries a
    // non-empty detail message, and neither touches the sentinel length.
    for (const QString &path : {dir.filePath(QStringLiteral("missing.bin")), dir.path()}) {
        const Read read = readFile(path, 0);
        EXPECT_EQ(read.result.error, ProgFileError::ioError) << path.toStdString();
        ASSERT_TRUE(read.result.message.has_value());
        EXPECT_FALSE(read.result.message->isEmpty());
        // The echoing translator returns the key itself, yet the text is the English one. The
        // detail in message does not appear in the error text.
        EXPECT_EQ(progFileErrorText(read.result, [](QString s) { return s; }), QStringLiteral("File access error"));
        EXPECT_EQ(read.info.length, 77);
    }
}

TEST(ProgramFileTest, ShortReadOfADeviceThatClaimsMore)
{
    // A device whose length claims more than it delivers (a file that shrank while read).
    QByteArray bytes(150, 'x');
    // The buffer holds 150 bytes, but readHeaderFrom is told the size is 400 and the offset 100.
    // The size check passes because 400 > 100 + 116, and then only 50 bytes remain to read.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    HeaderInformation info;
    ProgramFile file(info);
    const ProgFileResult result = file.readHeaderFrom(buffer, 400, 100);
    EXPECT_EQ(result.error, ProgFileError::headerReadFailed);
    EXPECT_EQ(result.message, QStringLiteral("could not read full header"));
    // The failed read leaves info's length at 0, as the struct was created.
    EXPECT_EQ(info.length, 0);
}

TEST(ProgramFileTest, LengthWordLargerThanTheFileIsAMismatch)
{
    HeaderInformation info;
    info.length = 2000;
    // checkLength passes when the file is at least as long as the header's length word. A length
    // word of 2000 suits files of 2000 or 2048 bytes; 1999 bytes is a mismatch.
    EXPECT_FALSE(ProgramFile::checkLength(info, 2000).isFailure());
    EXPECT_FALSE(ProgramFile::checkLength(info, 2048).isFailure());
    const ProgFileResult truncated = ProgramFile::checkLength(info, 1999);
    EXPECT_EQ(truncated.error, ProgFileError::lengthMismatch);
    // An empty translator still yields the English text.
    EXPECT_EQ(progFileErrorText(truncated, {}), QStringLiteral("Header length does not match file length"));
}

TEST(ProgramFileTest, ErrorTextsFallBackToEnglish)
{
    // For every key except prog_file.file_too_small this translator returns an empty string. The
    // next two checks show that an empty translation falls back to English.
    const auto german = [](QString key) {
        return key == QLatin1String("prog_file.file_too_small") ? QStringLiteral("Datei ist zu klein") : QString();
    };
    const auto echo = [](QString key) { return key; };
    EXPECT_EQ(progFileErrorText({ProgFileError::fileTooSmall, {}}, german), QStringLiteral("Datei ist zu klein"));
    EXPECT_EQ(progFileErrorText({ProgFileError::headerReadFailed, {}}, german), QStringLiteral("Could not read header"));
    EXPECT_EQ(progFileErrorText({ProgFileError::crcMismatch, {}}, echo), QStringLiteral("CRC check failed"));
    // For ok the text is "OK"; the message is ignored.
    EXPECT_EQ(progFileErrorText({ProgFileError::ok, QStringLiteral("ignored")}, echo), QStringLiteral("OK"));
    const std::pair<ProgFileError, const char *> texts[] = {
        {ProgFileError::lengthMismatch, "Header length does not match file length"},
        {ProgFileError::invalidSignature, "Invalid signature"},
        {ProgFileError::ioError, "File access error"},
        {ProgFileError::unknown, "Unknown error"},
    };
    for (const auto &[error, text] : texts)
        EXPECT_EQ(progFileErrorText({error, QStringLiteral("detail")}, echo), QString::fromLatin1(text));
}

TEST(ProgramFileTest, VersionTexts)
{
    // The high 16 bits print as the major number and the low 16 bits as the minor, padded to two
    // digits. So 0x1000A gives 1.10, 0x2007B gives 2.123, and 0xFFFFFFFF gives 65535.65535.
    const std::pair<qint64, const char *> cases[] = {
        {0x10005, "1.05"}, {0x1000A, "1.10"}, {0x2007B, "2.123"}, {0, "0.00"}, {0xFFFFFFFF, "65535.65535"},
    };
    for (const auto &[version, text] : cases)
        EXPECT_EQ(FirmwareUpdate::codeversion2String(version), QString::fromLatin1(text));
}
