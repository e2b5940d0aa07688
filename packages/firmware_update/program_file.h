#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The 116-byte header that firmware files of the boot loaders 01 to 03 carry at
// the boot-loader definition's header offset. All words little-endian, unsigned:
//   0 length, 4 (not interpreted), 8 code signature, 12 code version
//   (major << 16 | minor), 16 build time (s since 1970, local time), then four
//   Latin-1 text fields (16, 16, 16, 48 bytes) that are not interpreted.
struct HeaderInformation {
    qint64 length = 0;
    qint64 codeSignature = 0;
    qint64 codeVersion = 0;
    qint64 buildTime = 0;
};

enum class ProgFileError {
    ok,
    fileTooSmall,
    headerReadFailed,
    lengthMismatch,
    crcMismatch,
    invalidSignature,
    ioError,
    unknown,
};

struct ProgFileResult {
    ProgFileError error = ProgFileError::ok;
    std::optional<QString> message;

    bool isFailure() const { return error != ProgFileError::ok; }
};

// A result that carries the header bytes on success.
struct ProgFileValueResult : ProgFileResult {
    std::optional<QByteArray> bytes;
};

// Reads the header of a program file into the HeaderInformation it was given.
// A failed read leaves that record as it was.
class ProgramFile {
public:
    static constexpr int headerSize = 116;

    explicit ProgramFile(HeaderInformation &info) : m_info(info) {}

    // Reads and decodes the header whose first byte is at `offset` of the file.
    // Never raises: every failure comes back as the result.
    QCoro::Task<ProgFileResult> readHeaderOnly(QString path, qint64 offset);
    // The same on an open device of the given total length (the file, or a
    // buffer in the fuzz target).
    ProgFileResult readHeaderFrom(QIODevice &device, qint64 deviceLength, qint64 offset);

    // The header bytes alone (the first step of readHeaderOnly).
    static ProgFileValueResult _readHeaderBytes(QIODevice &device, qint64 deviceLength, qint64 offset);
    // Decodes 116 header bytes into `info`.
    static void _readHeader(const QByteArray &bytes, HeaderInformation &info);

    // Whether the header fits the file it came from: its length word must not
    // name more bytes than the file holds (a truncated file). lengthMismatch
    // otherwise, ok when it fits.
    static ProgFileResult checkLength(const HeaderInformation &info, qint64 fileLength);

private:
    HeaderInformation &m_info;
};

// The translation key of each error kind ("prog_file.ok" ...).
QString progFileErrorKey(ProgFileError error);
// The English text of each error kind ("OK", "File is too small" ...).
QString progFileErrorEnglish(ProgFileError error);

// The user text of the result's error kind: the translator's text for the kind's
// key when it gives a non-empty text other than the key, else the English text.
// The result's message is not part of it.
QString progFileErrorText(const ProgFileResult &result, const std::function<QString(QString)> &translate);

namespace FirmwareUpdate {
// "<major>.<minor>", the minor number at least two digits: 0x10005 gives "1.05".
QString codeversion2String(qint64 version);
} // namespace FirmwareUpdate
