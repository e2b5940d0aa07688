// Fuzzes the program-file header reader. Input: two bytes (big-endian) that give the
// header offset minus 16 (so negative offsets occur), then the file's bytes; an odd
// first byte makes the device claim 64 bytes more than it holds (a file that shrinks
// while read). Besides crashes and sanitizer reports it checks properties: a header is
// read exactly when 116 bytes at a non-negative offset lie before the claimed end and
// the device holds them; a read header holds the little-endian words of the input; a
// failed read leaves the record untouched; every result has a user text.

#include "../fuzz_support.h"

#include "firmware_update/program_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QtEndian>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzzSetUp();
    if (size < 2)
        return 0;
    const qint64 offset = (static_cast<qint64>(data[0]) << 8 | data[1]) - 16;
    QByteArray file(reinterpret_cast<const char *>(data + 2), static_cast<qsizetype>(size - 2));
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    const qint64 claimed = file.size() + (data[0] & 1 ? 64 : 0);

    HeaderInformation info;
    info.length = -1;
    ProgramFile reader(info);
    const ProgFileResult result = reader.readHeaderFrom(buffer, claimed, offset);

    const bool fitsClaim = offset >= 0 && claimed > offset + ProgramFile::headerSize;
    const bool held = offset >= 0 && file.size() >= offset + ProgramFile::headerSize;
    FUZZ_CHECK(!result.isFailure() == (fitsClaim && held));
    if (!result.isFailure()) {
        const auto *at = reinterpret_cast<const uchar *>(file.constData()) + offset;
        FUZZ_CHECK(info.length == qFromLittleEndian<quint32>(at));
        FUZZ_CHECK(info.codeSignature == qFromLittleEndian<quint32>(at + 8));
        FUZZ_CHECK(info.codeVersion == qFromLittleEndian<quint32>(at + 12));
        FUZZ_CHECK(info.buildTime == qFromLittleEndian<quint32>(at + 16));
        const bool fits = !ProgramFile::checkLength(info, file.size()).isFailure();
        FUZZ_CHECK(fits == (info.length <= file.size()));
        FUZZ_CHECK(FirmwareUpdate::codeversion2String(info.codeVersion).contains(QLatin1Char('.')));
    } else {
        FUZZ_CHECK(info.length == -1 && info.codeSignature == 0 && info.codeVersion == 0);
        FUZZ_CHECK(result.message.has_value());
    }
    FUZZ_CHECK(!progFileErrorText(result, {}).isEmpty());
    return 0;
}
