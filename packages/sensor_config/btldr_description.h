#pragma once

#include "sensor_config/json_read.h"

#include <QString>

// Boot-loader kinds; they carry no label, only their names.
enum class BtldrTypeEnum {
    undef,
    Bootloader01,
    Bootloader02,
    Bootloader03,
    Bootloader04,
};

// The value whose name equals the text exactly (case-sensitive); undef otherwise.
BtldrTypeEnum btldrTypeEnumFromString(const QString &text);
QString btldrTypeEnumToString(BtldrTypeEnum type);

// A size with its unit, e.g. 256 "bytes".
struct SizeWithUnit {
    qint64 value = 0;
    QString unit = QStringLiteral("bytes");

    static SizeWithUnit fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const SizeWithUnit &) const = default;
};

// The boot-loader definition of a sensor type: the flash-programming properties the
// firmware update uses. The file nests it in "bootloader" and "externalFlash".
// The defaults are the loader's failure default.
struct BtldrDescription {
    BtldrTypeEnum type = BtldrTypeEnum::undef;
    qint64 baudrate = 0;
    QString wordOrder = QStringLiteral("ABCD");
    SizeWithUnit pageSize;
    qint64 startPage = 0;
    SizeWithUnit headerOffset;
    SizeWithUnit blockSize;

    static BtldrDescription fromJson(const Json &object);
    Json toJson() const;
    bool operator==(const BtldrDescription &) const = default;
};
