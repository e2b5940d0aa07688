/*
 * Reads and writes the boot-loader definition: a "bootloader" object with type name, baud rate,
 * word order, page size, start page and header offset, and an "externalFlash" object with the
 * block size. Each nested read runs inside a try block that hands failures to rethrowWithContext
 * with the object or key name, so an error inside pageSize is reported under both "pageSize" and
 * "bootloader". The type enum maps to and from its exact name, with undef for unknown text.
 */
#include "sensor_config/btldr_description.h"

#include "qr_utils/enum_label.h"

#include <array>

using namespace json_read;

namespace {

// The values enumFromLabel searches, with btldrTypeEnumToString serving as their label.
constexpr std::array kBtldrTypes = {
    BtldrTypeEnum::undef, BtldrTypeEnum::Bootloader01, BtldrTypeEnum::Bootloader02,
    BtldrTypeEnum::Bootloader03, BtldrTypeEnum::Bootloader04,
};

SizeWithUnit sizeAt(const Json &object, const char *key)
{
    // The reqObject lookup stays outside the try, so a missing key is not wrapped with its own
    // name; only a bad size object is.
    const Json &o = reqObject(object, key);
    try {
        return SizeWithUnit::fromJson(o);
    } catch (...) {
        rethrowWithContext(QString::fromUtf8(key));
    }
}

} // namespace

BtldrTypeEnum btldrTypeEnumFromString(const QString &text)
{
    // Text that matches no name falls back to undef instead of failing the read.
    return enumFromLabel(std::span<const BtldrTypeEnum>(kBtldrTypes), text, btldrTypeEnumToString)
        .value_or(BtldrTypeEnum::undef);
}

QString btldrTypeEnumToString(BtldrTypeEnum type)
{
    switch (type) {
    case BtldrTypeEnum::undef: return QStringLiteral("undef");
    case BtldrTypeEnum::Bootloader01: return QStringLiteral("Bootloader01");
    case BtldrTypeEnum::Bootloader02: return QStringLiteral("Bootloader02");
    case BtldrTypeEnum::Bootloader03: return QStringLiteral("Bootloader03");
    case BtldrTypeEnum::Bootloader04: return QStringLiteral("Bootloader04");
    }
    // Reached only for a value outside the listed enumerators, which gets an empty name.
    return {};
}

SizeWithUnit SizeWithUnit::fromJson(const Json &object)
{
    SizeWithUnit s;
    s.value = reqInt(object, "value");
    s.unit = reqText(object, "unit");
    return s;
}

Json SizeWithUnit::toJson() const
{
    Json o = Json::object();
    o["value"] = value;
    o["unit"] = text(unit);
    return o;
}

BtldrDescription BtldrDescription::fromJson(const Json &object)
{
    BtldrDescription d;
    // A missing "bootloader" object is reported without extra context because its lookup is
    // outside the try.
    const Json &bootloader = reqObject(object, "bootloader");
    try {
        // An unknown name is not an error here; it becomes undef.
        d.type = btldrTypeEnumFromString(reqText(bootloader, "name"));
        d.baudrate = reqInt(bootloader, "baudrate");
        d.wordOrder = reqText(bootloader, "wordOrder");
        d.pageSize = sizeAt(bootloader, "pageSize");
        d.startPage = reqInt(bootloader, "startPage");
        d.headerOffset = sizeAt(bootloader, "headerOffset");
    } catch (...) {
        rethrowWithContext(QStringLiteral("bootloader"));
    }
    const Json &flash = reqObject(object, "externalFlash");
    try {
        d.blockSize = sizeAt(flash, "blockSize");
    } catch (...) {
        rethrowWithContext(QStringLiteral("externalFlash"));
    }
    return d;
}

// Writes the same nesting fromJson reads, with sizes through SizeWithUnit::toJson, so the output
// can be read back.
Json BtldrDescription::toJson() const
{
    Json bootloader = Json::object();
    bootloader["name"] = text(btldrTypeEnumToString(type));
    bootloader["baudrate"] = baudrate;
    bootloader["wordOrder"] = text(wordOrder);
    bootloader["pageSize"] = pageSize.toJson();
    bootloader["startPage"] = startPage;
    bootloader["headerOffset"] = headerOffset.toJson();
    Json flash = Json::object();
    flash["blockSize"] = blockSize.toJson();
    Json o = Json::object();
    o["bootloader"] = bootloader;
    o["externalFlash"] = flash;
    return o;
}
