// The register codec shared by the Modbus links and the gateway: 32-bit values in blocks
// by word order, block-valued registers both ways, and the indexed register map.
#include "sensor_interface/register_codec.h"

#include "qr_utils/errors.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Each int is cast to char so that values such as 0xD2 go in as raw bytes.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// Every test register gets type 3 and a default description, which the lookup later logs as an
// empty text.
ModbusRegisterConfig entry(const char *id, const char *datatyp, qint64 address, qint64 len)
{
    ModbusRegisterConfig reg;
    reg.id = QLatin1String(id);
    reg.datatyp = QLatin1String(datatyp);
    reg.address = address;
    reg.len = len;
    reg.type = 3;
    return reg;
}

} // namespace

TEST(RegisterCodec, U32InBlocksFollowsTheWordOrder)
{
    struct Case {
        WordOrder order;
        // Writing at offset 1 also checks that byte 0 stays untouched.
        QByteArray image; // 0x11223344 at offset 1
    };
    const QList<Case> cases = {
        {WordOrder::ABCD, bytes({0, 0x11, 0x22, 0x33, 0x44})},
        {WordOrder::CDAB, bytes({0, 0x33, 0x44, 0x11, 0x22})},
        {WordOrder::BADC, bytes({0, 0x22, 0x11, 0x44, 0x33})},
        {WordOrder::DCBA, bytes({0, 0x44, 0x33, 0x22, 0x11})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(wordOrderName(c.order).toStdString());
        const RegisterCodec codec(c.order);
        QByteArray written(5, '\0');
        codec.wrU32(written, 1, 0x11223344u);
        EXPECT_EQ(written, c.image);
        // Writes work in all four orders, but reads are only implemented for ABCD and CDAB; the
        // other two throw UnimplementedError.
        if (c.order == WordOrder::ABCD || c.order == WordOrder::CDAB)
            EXPECT_EQ(codec.rdU32(c.image, 1), 0x11223344u);
        else
            EXPECT_THROW(codec.rdU32(c.image, 1), UnimplementedError);
    }
    const RegisterCodec cdab(WordOrder::CDAB);
    QByteArray real(4, '\0');
    // 12.5 as a single is 0x41480000, and CDAB puts the low word 0x0000 ahead of the high word
    // 0x4148.
    cdab.wrFloat(real, 0, 12.5);
    EXPECT_EQ(real, bytes({0x00, 0x00, 0x41, 0x48}));
    EXPECT_EQ(cdab.rdFloat(real, 0), 12.5);
    // No room for four bytes at the offset.
    EXPECT_THROW(cdab.rdU32(real, 1), Exception);
    // Offset 1 leaves three of the four bytes, and a negative offset is refused as well.
    EXPECT_THROW(cdab.wrU32(real, -1, 1), Exception);
}

TEST(RegisterCodec, BlockRegistersDecodeAndEncodeByType)
{
    const RegisterCodec abcd(WordOrder::ABCD);
    const RegisterCodec cdab(WordOrder::CDAB);
    // Length 3 means three words, which is six bytes: shorter text is padded with spaces and
    // longer text is cut, so Nitrogen becomes Nitrog.
    const ModbusRegisterConfig text = entry("IdGas", "string", 10, 3);
    EXPECT_EQ(abcd.encodeBlock(text, ModbusDataType::string, ParaValue(QStringLiteral("Air"))), QByteArray("Air   "));
    EXPECT_EQ(abcd.encodeBlock(text, ModbusDataType::string, ParaValue(QStringLiteral("Nitrogen"))), QByteArray("Nitrog"));
    // Decoding keeps the padding spaces.
    EXPECT_EQ(abcd.decodeBlock(ModbusDataType::string, QByteArray("Air   ")), ParaValue(QStringLiteral("Air   ")));
    // A boolean block decodes to its raw bytes, not to a bool.
    EXPECT_EQ(abcd.decodeBlock(ModbusDataType::boolean, bytes({0, 1})), ParaValue(bytes({0, 1})));

    // 1234.75: 1234 as big-endian u32, then 0.75 as a big-endian single, whatever the order;
    // the decode reads both halves in the word order (ABCD here).
    const ModbusRegisterConfig mixed = entry("IdCounter", "uint32float", 20, 4);
    const QByteArray image = abcd.encodeBlock(mixed, ModbusDataType::uint32float, ParaValue(1234.75));
    EXPECT_EQ(image, bytes({0x00, 0x00, 0x04, 0xD2, 0x3F, 0x40, 0x00, 0x00}));
    EXPECT_EQ(cdab.encodeBlock(mixed, ModbusDataType::uint32float, ParaValue(1234.75)), image);
    EXPECT_EQ(abcd.decodeBlock(ModbusDataType::uint32float, image), ParaValue(1234.75));
    // A negative value, 2^32 and NaN all fall outside the unsigned 32-bit integer part, so each
    // one throws.
    for (double outside : {-1.0, 4294967296.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(abcd.encodeBlock(mixed, ModbusDataType::uint32float, ParaValue(outside)), Exception) << outside;

    // A double in the word order: CDAB reverses the four words.
    const ModbusRegisterConfig wide = entry("IdTotal", "double", 30, 4);
    // 1.5 as a double is 0x3FF8000000000000, written high word first under ABCD.
    const QByteArray big = abcd.encodeBlock(wide, ModbusDataType::double_, ParaValue(1.5));
    EXPECT_EQ(big, bytes({0x3F, 0xF8, 0, 0, 0, 0, 0, 0}));
    // An integer is accepted for a double register and decodes back as the real 3.0, while the
    // CDAB image differs from the ABCD one.
    const QByteArray swapped = cdab.encodeBlock(wide, ModbusDataType::double_, ParaValue(qint64(3)));
    EXPECT_EQ(cdab.decodeBlock(ModbusDataType::double_, swapped), ParaValue(3.0));
    EXPECT_NE(swapped, abcd.encodeBlock(wide, ModbusDataType::double_, ParaValue(3.0)));

    // Short blocks give nothing; values of the wrong kind and non-block types are refused.
    EXPECT_EQ(abcd.decodeBlock(ModbusDataType::uint32float, image.left(7)), std::nullopt);
    EXPECT_EQ(abcd.decodeBlock(ModbusDataType::double_, big.left(4)), std::nullopt);
    // Text registers refuse integers, and raw or int16 registers are not block types, so
    // encodeBlock throws for them.
    EXPECT_THROW(abcd.encodeBlock(text, ModbusDataType::string, ParaValue(qint64(5))), Exception);
    EXPECT_THROW(abcd.encodeBlock(entry("IdRaw", "raw", 1, 1), ModbusDataType::raw, ParaValue(QStringLiteral("x"))),
                 Exception);
    EXPECT_THROW(abcd.encodeBlock(entry("IdI16", "int16", 1, 1), ModbusDataType::int16, ParaValue(qint64(1))), Exception);
    // registerReal widens an integer to a double, but registerInteger refuses a real.
    EXPECT_EQ(registerReal(entry("IdF", "float", 1, 2), ParaValue(qint64(2))), 2.0);
    EXPECT_THROW(registerInteger(entry("IdI", "int16", 1, 1), ParaValue(2.5)), Exception);
}

TEST(RegisterMap, TheLastEntryOfAnIdWinsAndTheLookupLogsIt)
{
    ModbusConfig config;
    // IdA appears twice, first at address 1 and last at address 7.
    config.registers = {entry("IdA", "int16", 1, 1), entry("IdB", "uint16", 2, 1), entry("IdA", "uint32", 7, 2)};
    const std::optional<RegisterMap> map = RegisterMap(config);
    QStringList infos, warnings;
    auto info = [&infos](const QString &line) { infos << line; };
    auto warn = [&warnings](const QString &line) { warnings << line; };

    // Each field of every matching entry goes through info, and the last match is returned.
    const std::optional<ModbusRegisterConfig> found =
        findRegister(map, QStringLiteral("IdA"), QStringLiteral("CommonModbus"), QStringLiteral("Modbus"), info, warn);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->address, 7);
    // Every entry of the id is logged, in map order; the last one is the answer.
    EXPECT_EQ(infos, (QStringList{"mbreg.sId: IdA", "mbreg.sDatatyp: int16", "mbreg.iAddress: 1", "mbreg.sDescription: ",
                                  "mbreg.iLen: 1", "mbreg.sId: IdA", "mbreg.sDatatyp: uint32", "mbreg.iAddress: 7",
                                  "mbreg.sDescription: ", "mbreg.iLen: 2"}));
    EXPECT_EQ(map->find(QStringLiteral("IdA"))->address, 7);
    // An unknown id yields nothing and does not warn.
    EXPECT_FALSE(findRegister(map, QStringLiteral("IdZ"), QStringLiteral("CommonModbus"), QStringLiteral("Modbus"), info,
                              warn));
    EXPECT_TRUE(warnings.isEmpty());

    // Without a map, the lookup only warns, naming the caller and the kind of config that is not
    // loaded.
    EXPECT_FALSE(findRegister(std::nullopt, QStringLiteral("IdA"), QStringLiteral("CommonBluetooth"),
                              QStringLiteral("Bluetooth"), info, warn));
    EXPECT_EQ(warnings, QStringList{"CommonBluetooth: findRegisterById(IdA) skipped because Bluetooth config is not "
                                    "loaded yet."});
}
