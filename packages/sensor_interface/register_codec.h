#pragma once

#include "modbus_client/modbus_types.h"
#include "sensor_config/modbus_config.h"
#include "sensor_interface/para_value.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// The register map of a link, indexed by parameter id. Where a map names an id more
// than once, the last entry wins.
class RegisterMap {
public:
    explicit RegisterMap(ModbusConfig config);

    const ModbusConfig &config() const { return m_config; }
    // The entry for `id` (the last one of the map), or null.
    const ModbusRegisterConfig *find(const QString &id) const;
    // Every entry for `id`, in map order.
    QList<const ModbusRegisterConfig *> matches(const QString &id) const;

private:
    ModbusConfig m_config;
    QHash<QString, QList<qsizetype>> m_index; // positions in map order
};

// The lookup of both register links: the entry for `id` from `map` (the last one), with
// the five "mbreg.*" info lines of every entry of that id written through `info`; none when the map is
// not loaded (the warning "<link>: findRegisterById(<id>) skipped because <what> config is
// not loaded yet." through `warn`) or names no such id.
using RegisterLogLine = std::function<void(const QString &line)>;
std::optional<ModbusRegisterConfig> findRegister(const std::optional<RegisterMap> &map, const QString &id,
                                                 const QString &link, const QString &what,
                                                 const RegisterLogLine &info, const RegisterLogLine &warn);

// Register values as bytes, by data type and the connection's word order. One codec for
// every link: the Modbus links and the gateway read and write the same block images.
class RegisterCodec {
public:
    explicit RegisterCodec(WordOrder order) : m_order(order) {}
    WordOrder order() const { return m_order; }

    // 32-bit values inside a block. Reads know ABCD and CDAB only (UnimplementedError for
    // the others); writes know all four orders. An offset without four bytes raises Exception.
    std::uint32_t rdU32(const QByteArray &bytes, int offset) const;
    double rdFloat(const QByteArray &bytes, int offset) const;
    void wrU32(QByteArray &bytes, int offset, std::uint32_t value) const;
    void wrFloat(QByteArray &bytes, int offset, double value) const;

    // The value of a register read as a block of bytes:
    //   bool   -> the bytes                 string -> their UTF-8 text (malformed sequences replaced)
    //   double -> 8 bytes in the word order uint32float -> rdU32(0) + rdFloat(4) as a real
    // none for the other types and for a block shorter than the type needs (double and
    // uint32float: 8 bytes).
    std::optional<ParaValue> decodeBlock(ModbusDataType type, const QByteArray &bytes) const;

    // The block image of `value` for a register written as bytes:
    //   bool, raw -> the bytes as they are
    //   string    -> UTF-8 cut or filled with blanks to 2 x len bytes
    //   double    -> the IEEE-754 double in the word order
    //   uint32float -> integer part as a big-endian unsigned 32-bit value, the fraction as a
    //                big-endian single (whatever the word order); a value outside 0 .. 2^32
    //                raises Exception (it would reach the sensor as another number)
    // A value of another kind than the type takes raises Exception; so does a type that is
    // not written as a block.
    QByteArray encodeBlock(const ModbusRegisterConfig &reg, ModbusDataType type, const ParaValue &value) const;

private:
    WordOrder m_order;
};

// The value a register of `reg`'s type takes; a value of another kind raises Exception
// "A <datatyp> register (<id>) takes <kind>, not <value's kind>". An integer is a real too.
qint64 registerInteger(const ModbusRegisterConfig &reg, const ParaValue &value);
double registerReal(const ModbusRegisterConfig &reg, const ParaValue &value);
const QByteArray &registerBytes(const ModbusRegisterConfig &reg, const ParaValue &value);
const QString &registerText(const ModbusRegisterConfig &reg, const ParaValue &value);
