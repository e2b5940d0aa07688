/*
 * Reads the fixed header of a firmware file and turns error kinds into texts for the user.
 * readHeaderOnly opens the file at a path and passes it to readHeaderFrom, which gets the raw
 * bytes from _readHeaderBytes and decodes them with _readHeader only when that read succeeded. The
 * caller's HeaderInformation is therefore written only on success. checkLength is a separate check
 * that callers run afterwards against the file's size. progFileErrorText combines the key table
 * and the English table: it uses the translator's text first and falls back to English.
 */
#include "firmware_update/program_file.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <exception>

namespace {

// Reads four bytes at offset as a little-endian unsigned word; the caller must keep offset + 4
// within the array. For example, bytes 05 00 01 00 give 0x10005.
std::uint32_t wordAt(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(bytes.constData()) + offset);
}

ProgFileResult failure(ProgFileError error, QString message)
{
    return ProgFileResult{error, std::move(message)};
}

} // namespace

// A header needs at least one byte after it. At offset 0, a 116-byte device is refused as
// fileTooSmall and a 117-byte one passes. A negative offset is refused before any seek.
ProgFileValueResult ProgramFile::_readHeaderBytes(QIODevice &device, qint64 deviceLength, qint64 offset)
{
    ProgFileValueResult result;
    // A header that ends exactly at the end of the file leaves no program behind it.
    if (offset < 0 || deviceLength <= offset + headerSize) {
        result.error = ProgFileError::fileTooSmall;
        result.message = QStringLiteral("file is too small for header");
        return result;
    }
    if (!device.seek(offset)) {
        result.error = ProgFileError::ioError;
        result.message = device.errorString();
        return result;
    }
    const QByteArray bytes = device.read(headerSize);
    // The length the caller gave can exceed what the device really holds, so a seek can succeed
    // and the read can still come back short.
    if (bytes.size() < headerSize) {
        result.error = ProgFileError::headerReadFailed;
        result.message = QStringLiteral("could not read full header");
        return result;
    }
    result.bytes = bytes;
    return result;
}

// Uses only the words at offsets 0, 8, 12 and 16; the word at 4 and the text fields are skipped.
// The unsigned words widen into qint64, so none of these fields is ever negative.
void ProgramFile::_readHeader(const QByteArray &bytes, HeaderInformation &info)
{
    info.length = wordAt(bytes, 0);
    info.codeSignature = wordAt(bytes, 8);
    info.codeVersion = wordAt(bytes, 12);
    info.buildTime = wordAt(bytes, 16);
}

ProgFileResult ProgramFile::readHeaderFrom(QIODevice &device, qint64 deviceLength, qint64 offset)
{
    // Any std::exception from the device or from allocation becomes an unknown result carrying its
    // what() text, so callers see only results.
    try {
        const ProgFileValueResult read = _readHeaderBytes(device, deviceLength, offset);
        if (read.isFailure())
            return read;
        // m_info is written only here, after the bytes were read in full.
        _readHeader(*read.bytes, m_info);
        return {};
    } catch (const std::exception &e) {
        return failure(ProgFileError::unknown, QString::fromUtf8(e.what()));
    }
}

QCoro::Task<ProgFileResult> ProgramFile::readHeaderOnly(QString path, qint64 offset)
{
    // A directory gets its own message before any open is tried.
    if (QFileInfo(path).isDir())
        co_return failure(ProgFileError::ioError, QStringLiteral("Is a directory"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return failure(ProgFileError::ioError, file.errorString());
    // QFile closes itself on every path out of here.
    co_return readHeaderFrom(file, file.size(), offset);
}

// The comparison is strict, so a length word equal to the file size passes. A length of 2000 in an
// 1800-byte file gives "header names 2000 bytes, the file holds 1800".
ProgFileResult ProgramFile::checkLength(const HeaderInformation &info, qint64 fileLength)
{
    if (info.length > fileLength)
        return failure(ProgFileError::lengthMismatch,
                       QStringLiteral("header names %1 bytes, the file holds %2").arg(info.length).arg(fileLength));
    return {};
}

QString progFileErrorKey(ProgFileError error)
{
    switch (error) {
    case ProgFileError::ok: return QStringLiteral("prog_file.ok");
    case ProgFileError::fileTooSmall: return QStringLiteral("prog_file.file_too_small");
    case ProgFileError::headerReadFailed: return QStringLiteral("prog_file.header_read_failed");
    case ProgFileError::lengthMismatch: return QStringLiteral("prog_file.length_mismatch");
    case ProgFileError::crcMismatch: return QStringLiteral("prog_file.crc_mismatch");
    case ProgFileError::invalidSignature: return QStringLiteral("prog_file.invalid_signature");
    case ProgFileError::ioError: return QStringLiteral("prog_file.io_error");
    case ProgFileError::unknown: return QStringLiteral("prog_file.unknown");
    }
    // Reached only for a value outside the enumerators. The empty key makes progFileErrorText skip
    // the translator.
    return {};
}

QString progFileErrorEnglish(ProgFileError error)
{
    switch (error) {
    case ProgFileError::ok: return QStringLiteral("OK");
    case ProgFileError::fileTooSmall: return QStringLiteral("File is too small");
    case ProgFileError::headerReadFailed: return QStringLiteral("Could not read header");
    case ProgFileError::lengthMismatch: return QStringLiteral("Header length does not match file length");
    case ProgFileError::crcMismatch: return QStringLiteral("CRC check failed");
    case ProgFileError::invalidSignature: return QStringLiteral("Invalid signature");
    case ProgFileError::ioError: return QStringLiteral("File access error");
    case ProgFileError::unknown: return QStringLiteral("Unknown error");
    }
    return {};
}

// A translator that hands back the key unchanged counts as having no translation. For example, an
// identity function gives "File is too small" for fileTooSmall.
QString progFileErrorText(const ProgFileResult &result, const std::function<QString(QString)> &translate)
{
    const QString key = progFileErrorKey(result.error);
    if (!key.isEmpty() && translate) {
        const QString translated = translate(key);
        if (!translated.isEmpty() && translated != key)
            return translated;
    }
    const QString english = progFileErrorEnglish(result.error);
    // Covers an empty English text, which happens only for an out-of-range kind.
    return english.isEmpty() ? QStringLiteral("Unknown error") : english;
}

QString FirmwareUpdate::codeversion2String(qint64 version)
{
    const auto word = static_cast<quint32>(version);
    // The cast keeps the low 32 bits. The major number is the upper half and the minor the lower
    // half, padded to at least two digits: 0x2000C gives "2.12", and a minor of 100 stays "100".
    return QStringLiteral("%1.%2").arg(word >> 16).arg(word & 0xFFFF, 2, 10, QLatin1Char('0'));
}
