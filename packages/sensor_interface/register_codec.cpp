/*
 * Indexes a register map by id, looks entries up with logging, and converts multi-register values
 * to and from bytes. RegisterMap keeps every position of each id, so find can pick the last entry
 * while matches lists them all, and findRegister builds on matches. RegisterCodec places each byte
 * of a 32-bit value through a word-order table for its U32 and float access. decodeBlock and
 * encodeBlock turn whole blocks into ParaValues and back, and the register* helpers demand the
 * value kind each type takes.
 */
#include "sensor_interface/register_codec.h"

#include "qr_utils/errors.h"

#include <QtEndian>

#include <bit>
#include <cmath>

namespace {

// Where byte k (0 = most significant) of a 32-bit value stands inside its four bytes; the
// mapping is its own inverse.
int bytePosition(WordOrder order, int k)
{
    // Example for CDAB: writing 0x11223344 puts byte k=0 (0x11) at position 2, giving bytes 33 44
    // 11 22; reading those bytes through the same row gives 0x11223344 back.
    static constexpr int table[4][4] = {
        {0, 1, 2, 3}, // ABCD: B3 B2 B1 B0
        {2, 3, 0, 1}, // CDAB: B1 B0 B3 B2
        {1, 0, 3, 2}, // BADC: B2 B3 B0 B1
        {3, 2, 1, 0}, // DCBA: B0 B1 B2 B3
    };
    // Uses the WordOrder value directly as the row index, so it relies on the values running 0 to
    // 3 in the order of the rows.
    return table[static_cast<int>(order)][k];
}

void requireRoom(const QByteArray &bytes, int offset, const char *operation)
{
    // Four bytes must follow the offset: in an 8-byte block, offsets 0 to 4 pass and 5 raises.
    if (offset < 0 || offset + 4 > bytes.size())
        throw Exception(QStringLiteral("%1: offset %2 outside a block of %3 bytes")
                            .arg(QLatin1String(operation))
                            .arg(offset)
                            .arg(bytes.size()));
}

QByteArray bigEndian32(std::uint32_t value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QString kindName(const ParaValue &value)
{
    struct Visitor {
        QString operator()(qint64) const { return QStringLiteral("integer"); }
        QString operator()(double) const { return QStringLiteral("real"); }
        QString operator()(const QString &) const { return QStringLiteral("text"); }
        QString operator()(const QByteArray &) const { return QStringLiteral("bytes"); }
        QString operator()(bool) const { return QStringLiteral("boolean"); }
    };
    return std::visit(Visitor{}, value);
}

[[noreturn]] void wrongKind(const ModbusRegisterConfig &reg, const ParaValue &value, const char *expected)
{
    throw Exception(QStringLiteral("A %1 register (%2) takes %3, not %4")
                        .arg(reg.datatyp, reg.id, QLatin1String(expected), kindName(value)));
}

} // namespace

RegisterMap::RegisterMap(ModbusConfig config) : m_config(std::move(config))
{
    // Positions are appended in map order, so the last position kept for an id is that id's last
    // entry in the map.
    for (qsizetype i = 0; i < m_config.registers.size(); ++i)
        m_index[m_config.registers.at(i).id].append(i);
}

const ModbusRegisterConfig *RegisterMap::find(const QString &id) const
{
    const auto it = m_index.constFind(id);
    // The returned pointer points into this map's own register list and is valid only while this
    // RegisterMap exists.
    return it == m_index.cend() ? nullptr : &m_config.registers.at(it->last());
}

QList<const ModbusRegisterConfig *> RegisterMap::matches(const QString &id) const
{
    QList<const ModbusRegisterConfig *> found;
    for (const qsizetype i : m_index.value(id))
        found.append(&m_config.registers.at(i));
    return found;
}

std::optional<ModbusRegisterConfig> findRegister(const std::optional<RegisterMap> &map, const QString &id,
                                                 const QString &link, const QString &what,
                                                 const RegisterLogLine &info, const RegisterLogLine &warn)
{
    if (!map) {
        // This warning is written only for an unloaded map; an id that a loaded map lacks returns
        // none without any warning.
        warn(QStringLiteral("%1: findRegisterById(%2) skipped because %3 config is not loaded yet.").arg(link, id, what));
        return std::nullopt;
    }
    const QList<const ModbusRegisterConfig *> entries = map->matches(id);
    // Every duplicate is logged, so two entries for one id write ten info lines although only the
    // last is returned.
    for (const ModbusRegisterConfig *entry : entries) {
        info(QStringLiteral("mbreg.sId: ") + entry->id);
        info(QStringLiteral("mbreg.sDatatyp: ") + entry->datatyp);
        info(QStringLiteral("mbreg.iAddress: %1").arg(entry->address));
        info(QStringLiteral("mbreg.sDescription: ") + entry->description);
        info(QStringLiteral("mbreg.iLen: %1").arg(entry->len));
    }
    if (entries.isEmpty())
        return std::nullopt;
    return *entries.last(); // the last matching entry wins
}

std::uint32_t RegisterCodec::rdU32(const QByteArray &bytes, int offset) const
{
    // Reads refuse BADC and DCBA even though bytePosition maps them; wrU32 writes in all four
    // orders.
    if (m_order != WordOrder::ABCD && m_order != WordOrder::CDAB)
        throw UnimplementedError(QStringLiteral("rdU32 does not support the word order %1").arg(wordOrderName(m_order)));
    requireRoom(bytes, offset, "rdU32");
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
        value = value << 8 | static_cast<quint8>(bytes[offset + bytePosition(m_order, k)]);
    return value;
}

double RegisterCodec::rdFloat(const QByteArray &bytes, int offset) const
{
    // The 32 bits are reinterpreted as an IEEE single, not converted as a number: 0x3F800000 reads
    // as 1.0.
    return static_cast<double>(std::bit_cast<float>(rdU32(bytes, offset)));
}

void RegisterCodec::wrU32(QByteArray &bytes, int offset, std::uint32_t value) const
{
    requireRoom(bytes, offset, "wrU32");
    for (int k = 0; k < 4; ++k)
        bytes[offset + bytePosition(m_order, k)] = static_cast<char>(value >> (24 - 8 * k));
}

void RegisterCodec::wrFloat(QByteArray &bytes, int offset, double value) const
{
    // The double is narrowed to single precision first, so precision beyond a float is lost.
    wrU32(bytes, offset, std::bit_cast<std::uint32_t>(static_cast<float>(value)));
}

std::optional<ParaValue> RegisterCodec::decodeBlock(ModbusDataType type, const QByteArray &bytes) const
{
    switch (type) {
    case ModbusDataType::boolean:
        // Boolean blocks come back as their raw bytes; the caller interprets them.
        return ParaValue(bytes);
    case ModbusDataType::string:
        return ParaValue(QString::fromUtf8(bytes));
    case ModbusDataType::double_: {
        if (bytes.size() < 8)
            return std::nullopt;
        // Only the first eight bytes count; the same applyWordOrder call that encodeBlock uses
        // undoes the order before the bits are read as a big-endian double.
        const QByteArray big = applyWordOrder(bytes.left(8), m_order);
        return ParaValue(std::bit_cast<double>(qFromBigEndian<quint64>(big.constData())));
    }
    case ModbusDataType::uint32float:
        if (bytes.size() < 8)
            return std::nullopt;
        // The integer from bytes 0-3 is added to the float from bytes 4-7, e.g. 12 and 0.5 give
        // 12.5; under BADC or DCBA, rdU32 makes this case raise UnimplementedError.
        return ParaValue(static_cast<double>(rdU32(bytes, 0)) + rdFloat(bytes, 4));
    default:
        return std::nullopt;
    }
}

QByteArray RegisterCodec::encodeBlock(const ModbusRegisterConfig &reg, ModbusDataType type, const ParaValue &value) const
{
    switch (type) {
    case ModbusDataType::boolean:
    case ModbusDataType::raw:
        return registerBytes(reg, value);
    case ModbusDataType::string: {
        // The field is always 2 * len bytes: with len 4, "AB" gains six blanks and a ten-byte text
        // is cut to eight.
        const qsizetype size = 2 * reg.len;
        QByteArray bytes = registerText(reg, value).toUtf8().left(size);
        bytes.append(QByteArray(size - bytes.size(), ' '));
        return bytes;
    }
    case ModbusDataType::double_: {
        QByteArray big(8, '\0');
        // The bits of the real are laid out big-endian first and then reordered into the link's
        // word order.
        qToBigEndian(std::bit_cast<quint64>(registerReal(reg, value)), big.data());
        return applyWordOrder(big, m_order);
    }
    case ModbusDataType::uint32float: {
        const double number = registerReal(reg, value);
        // The integer part travels as an unsigned 32-bit number; anything outside that
        // range would reach the sensor as a different value.
        if (!std::isfinite(number) || number < 0 || number >= 4294967296.0)
            throw Exception(QStringLiteral("uint32float value out of range: %1").arg(number));
        // For example, 12.75 splits into 12 and the single 0.75, giving the bytes 00 00 00 0C 3F
        // 40 00 00.
        const double whole = std::trunc(number);
        const float fraction = static_cast<float>(number - whole);
        return bigEndian32(static_cast<std::uint32_t>(whole)) + bigEndian32(std::bit_cast<std::uint32_t>(fraction));
    }
    default:
        // Every data type other than the five handled above ends here.
        throw Exception(QStringLiteral("A %1 register (%2) is not written as bytes").arg(reg.datatyp, reg.id));
    }
}

qint64 registerInteger(const ModbusRegisterConfig &reg, const ParaValue &value)
{
    if (const auto *v = std::get_if<qint64>(&value))
        return *v;
    // wrongKind never returns, so no return statement is needed after it.
    wrongKind(reg, value, "an integer");
}

double registerReal(const ModbusRegisterConfig &reg, const ParaValue &value)
{
    if (const auto *v = std::get_if<double>(&value))
        return *v;
    // An integer is also accepted as a real: 5 becomes 5.0.
    if (const auto *v = std::get_if<qint64>(&value))
        return static_cast<double>(*v);
    wrongKind(reg, value, "a real");
}

const QByteArray &registerBytes(const ModbusRegisterConfig &reg, const ParaValue &value)
{
    if (const auto *v = std::get_if<QByteArray>(&value))
        return *v;
    // The returned reference points into `value`, which must outlive its use.
    wrongKind(reg, value, "bytes");
}

const QString &registerText(const ModbusRegisterConfig &reg, const ParaValue &value)
{
    if (const auto *v = std::get_if<QString>(&value))
        return *v;
    wrongKind(reg, value, "a text");
}
