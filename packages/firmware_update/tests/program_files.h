#pragma once

// Program files for the tests, in a temporary folder.

#include "sensor_config/btldr_description.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtEndian>

namespace program_files {

// A boot loader 03 definition: 115200 baud, CDAB, 512-byte pages from page 16,
// 4,096-byte external-flash blocks.
inline BtldrDescription pagedLoader(qint64 headerOffset)
{
    BtldrDescription d;
    d.type = BtldrTypeEnum::Bootloader03;
    d.baudrate = 115200;
    d.wordOrder = QStringLiteral("CDAB");
    d.pageSize.value = 512;
    d.startPage = 16;
    d.headerOffset.value = headerOffset;
    d.blockSize.value = 4096;
    return d;
}

// `size` bytes of a running pattern with a header at `offset` (when it fits):
// length word = `lengthWord` (the file size when negative), signature, version.
inline QByteArray image(qint64 size, qint64 offset, quint32 signature, quint32 version, qint64 lengthWord = -1)
{
    QByteArray bytes(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    if (offset + 20 <= size) {
        auto *at = reinterpret_cast<uchar *>(bytes.data()) + offset;
        qToLittleEndian<quint32>(static_cast<quint32>(lengthWord < 0 ? size : lengthWord), at);
        qToLittleEndian<quint32>(0xDEADBEEF, at + 4);
        qToLittleEndian<quint32>(signature, at + 8);
        qToLittleEndian<quint32>(version, at + 12);
        qToLittleEndian<quint32>(1700000000, at + 16);
    }
    return bytes;
}

inline QString write(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(folder).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace program_files
