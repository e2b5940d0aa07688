#include "firmware_update/program_file.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    // A header offset up to 64 KiB, then the file's bytes.
    const qint64 offset = (static_cast<qint64>(data[0]) << 8 | data[1]) - 16;
    QByteArray file(reinterpret_cast<const char *>(data + 2), static_cast<qsizetype>(size - 2));
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);

    HeaderInformation info;
    ProgramFile reader(info);
    // The device may claim more bytes than it holds (a file that shrinks while read).
    const qint64 claimed = file.size() + (data[0] & 1 ? 64 : 0);
    const ProgFileResult result = reader.readHeaderFrom(buffer, claimed, offset);
    if (!result.isFailure()) {
        ProgramFile::checkLength(info, file.size());
        FirmwareUpdate::codeversion2String(info.codeVersion);
    }
    progFileErrorText(result, {});
    return 0;
}
