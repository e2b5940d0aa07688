// Register access of CommonModbus: by parameter id through the loaded register
// map, by address on the holding registers, and 32-bit values inside blocks.

#include "common_modbus/common_modbus.h"

#include "modbus_client/modbus_element.h"
#include "sensor_interface/register_block_access.h"
#include "qr_utils/errors.h"

#include <QtEndian>

#include <bit>
#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

// Read time-out passed only by getU16; every other read here passes std::nullopt instead.
constexpr std::chrono::milliseconds wordOrderReadTimeout = 2s;

// Modbus addresses are 16 bits, so only 0 to 65535 is accepted. For example, 65535 becomes 0xFFFF,
// while -1 or 65536 throws Exception before any element or request is built.
quint16 registerAddress(qint64 address)
{
    if (address < 0 || address > 0xFFFF)
        throw Exception(QStringLiteral("Invalid register address: %1").arg(address));
    return static_cast<quint16>(address);
}

// Gives the byte count of a block register from its length in registers, at two bytes each: len 4
// gives 8. 125 registers is the most that one Modbus read request can carry, so len 0, a negative
// len or 126 throws Exception naming the register id.
int blockByteCount(const ModbusRegisterConfig &reg)
{
    if (reg.len <= 0 || reg.len > 125)
        throw Exception(QStringLiteral("Invalid register length %1 of %2").arg(reg.len).arg(reg.id));
    return static_cast<int>(reg.len * 2);
}

// Gives four bytes, most significant first, regardless of wordOrder(): 0x01020304 gives 01 02 03
// 04.
QByteArray bigEndian32(std::uint32_t value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

} // namespace

// --- by parameter id ---------------------------------------------------------------------

std::optional<ModbusRegisterConfig> CommonModbus::findRegisterById(const QString &id) const
{
    // Searches the loaded m_registerMap. The two lambdas route findRegister's info and warning
    // lines to this object's logger.
    Logger &log = logger();
    return findRegister(
        m_registerMap, id, QStringLiteral("CommonModbus"), QStringLiteral("Modbus"),
        [&log](const QString &line) { log.info(line); }, [&log](const QString &line) { log.warning(line); });
}

// Maps the numeric register type of a register config to an element type. Both 3 and 16 give
// holding registers, and any other value, such as 5, throws Exception, so an unknown type stops
// the request before it is sent.
ModbusElementType CommonModbus::getModbusElementType(qint64 type)
{
    switch (type) {
    case 1:
        return ModbusElementType::coil;
    case 2:
        return ModbusElementType::discreteInput;
    case 3:
    case 16:
        return ModbusElementType::holdingRegister;
    case 4:
        return ModbusElementType::inputRegister;
    default:
        throw Exception(QStringLiteral("Unknown ModbusRegisterType: %1").arg(type));
    }
}

// Resolves the parameter id through the loaded map and reads the value by its datatype. An id
// missing from the map is logged as severe and yields nullopt without any bus traffic. keep holds
// what self() returns for the whole coroutine, across each co_await.
QCoro::Task<std::optional<ParaValue>> CommonModbus::getPara(Parameter para)
{
    const auto keep = self();
    Logger &log = logger();
    log.info(QStringLiteral("getPara()"));
    log.info(QStringLiteral("para.sId: %1").arg(para.sId));
    log.info(QStringLiteral("para.sDatatype: %1").arg(para.sDatatype));
    const std::optional<ModbusRegisterConfig> reg = findRegisterById(para.sId);
    if (!reg) {
        log.severe(QStringLiteral("Modbusregister for parameter %1 not found!").arg(para.sId));
        co_return std::nullopt;
    }
    co_return co_await _readModbusValue(*reg);
}

// Uses the same lookup as getPara. A missing id returns false without writing; otherwise the
// result of _writeModbusValue is returned.
QCoro::Task<bool> CommonModbus::setPara(Parameter para, ParaValue value)
{
    const auto keep = self();
    Logger &log = logger();
    log.info(QStringLiteral("setPara()"));
    log.info(QStringLiteral("para.sId: %1").arg(para.sId));
    log.info(QStringLiteral("para.sDatatype: %1").arg(para.sDatatype));
    log.info(QStringLiteral("oValue: %1").arg(paraValueText(value)));
    const std::optional<ModbusRegisterConfig> reg = findRegisterById(para.sId);
    if (!reg) {
        log.severe(QStringLiteral("Modbusregister for parameter %1 not found!").arg(para.sId));
        co_return false;
    }
    co_return co_await _writeModbusValue(*reg, std::move(value));
}

QCoro::Task<std::optional<ParaValue>> CommonModbus::_readModbusValue(ModbusRegisterConfig reg)
{
    const auto keep = self();
    // A label that modbusDataTypeFromLabel does not know is handled as raw below, and raw is not
    // readable, so both cases end in the severe log and nullopt.
    const std::optional<ModbusDataType> type = modbusDataTypeFromLabel(reg.datatyp);
    // integer and real wrap a numeric result into ParaValue and keep a failed read (nullopt) as
    // nullopt.
    auto integer = [](std::optional<qint64> v) -> std::optional<ParaValue> {
        return v ? std::optional<ParaValue>(*v) : std::nullopt;
    };
    auto real = [](std::optional<double> v) -> std::optional<ParaValue> {
        return v ? std::optional<ParaValue>(*v) : std::nullopt;
    };
    switch (type.value_or(ModbusDataType::raw)) {
    case ModbusDataType::double_:
        co_return real(co_await _getDouble(reg));
    case ModbusDataType::float_:
        co_return real(co_await _getFloat(reg));
    case ModbusDataType::int16:
        co_return integer(co_await _getI16(reg));
    case ModbusDataType::int32:
        co_return integer(co_await _getI32(reg));
    case ModbusDataType::uint16:
        co_return integer(co_await _getU16(reg));
    case ModbusDataType::uint32:
        co_return integer(co_await _getU32(reg));
    case ModbusDataType::boolean:
    case ModbusDataType::string:
    // These types are read as one block of len registers and decoded by the codec. Here type is
    // known to hold a value, since value_or only falls back to raw.
    case ModbusDataType::uint32float: {
        const std::optional<QByteArray> bytes = co_await getBytes(reg);
        if (!bytes && *type == ModbusDataType::string) // an unreadable text is the empty text
            co_return ParaValue(QString());
        if (!bytes)
            co_return std::nullopt;
        // decodeBlock can yield nullopt; the log then reports the received byte count, and the
        // nullopt is returned.
        const std::optional<ParaValue> value = codec().decodeBlock(*type, *bytes);
        if (!value)
            logger().severe(QStringLiteral("%1 register %2 holds %3 bytes, 8 are needed")
                                .arg(reg.datatyp, reg.id)
                                .arg(bytes->size()));
        co_return value;
    }
    case ModbusDataType::raw:
        break;
    }
    logger().severe(QStringLiteral("_readModbusValue do not support datatype %1!").arg(reg.datatyp));
    co_return std::nullopt;
}

QCoro::Task<bool> CommonModbus::_writeModbusValue(ModbusRegisterConfig reg, ParaValue value)
{
    const auto keep = self();
    const std::optional<ModbusDataType> type = modbusDataTypeFromLabel(reg.datatyp);
    // An unknown label fails here, before anything is encoded or sent. Unlike reading, raw is
    // writable as a block below.
    if (!type) {
        logger().severe(QStringLiteral("_writeModbusValue do not support datatype %1!").arg(reg.datatyp));
        co_return false;
    }
    ModbusResponseCode code = ModbusResponseCode::undefinedErrorCode;
    switch (*type) {
    case ModbusDataType::double_:
        // registerReal and registerInteger turn the ParaValue into the number that the typed
        // setter sends.
        code = co_await _setDouble(reg, registerReal(reg, value));
        break;
    case ModbusDataType::float_:
        code = co_await _setFloat(reg, registerReal(reg, value));
        break;
    case ModbusDataType::int16:
        code = co_await _setI16(reg, registerInteger(reg, value));
        break;
    case ModbusDataType::int32:
        code = co_await _setI32(reg, registerInteger(reg, value));
        break;
    case ModbusDataType::uint16:
        code = co_await _setU16(reg, registerInteger(reg, value));
        break;
    case ModbusDataType::uint32:
        code = co_await _setU32(reg, registerInteger(reg, value));
        break;
    case ModbusDataType::boolean:
    case ModbusDataType::raw:
    case ModbusDataType::string:
    case ModbusDataType::uint32float:
        blockByteCount(reg); // a length the protocol cannot carry fails before anything is encoded
        // setBytes throws StateError when the sensor refuses, so for these block types a refused
        // write leaves this coroutine as an exception, not as false.
        code = co_await setBytes(reg, codec().encodeBlock(reg, *type, value));
        break;
    }
    // Only requestSucceed counts; any other code is logged by name with the register id and gives
    // false.
    if (code == ModbusResponseCode::requestSucceed)
        co_return true;
    logger().severe(QStringLiteral("_writeModbusValue(%1) failed: %2").arg(reg.id, modbusResponseCodeName(code)));
    co_return false;
}

// --- typed elements -------------------------------------------------------------------------

QCoro::Task<ModbusRequest> CommonModbus::readNumber(ModbusRegisterConfig reg, ModbusNumberType type, QString operation,
                                                    std::optional<std::chrono::milliseconds> timeout)
{
    // Builds a number element from the register config, with wordOrder() taken at this call, so a
    // changed word order applies from the next request on. A failed request is logged by operation
    // and id but still returned; the typed getters read its value.
    const auto keep = self();
    logger().info(operation);
    const ModbusNumberElement element(reg.id, reg.description, getModbusElementType(reg.type),
                                      registerAddress(reg.address), type, wordOrder());
    ModbusRequest request = element.getReadRequest(unitId(), timeout);
    const ModbusResponseCode code = co_await _sendWithTimeoutTracking(request);
    if (code != ModbusResponseCode::requestSucceed)
        ModbusClient::logger().severe(QStringLiteral("%1(%2) failed: %3").arg(operation, reg.id, modbusResponseCodeName(code)));
    co_return request;
}

QCoro::Task<ModbusResponseCode> CommonModbus::writeNumber(ModbusRegisterConfig reg, ModbusNumberType type,
                                                          ModbusValue value, QString operation)
{
    // Unlike readNumber, this does not log a failure; the code goes back to the caller, which for
    // the parameter path is _writeModbusValue.
    const auto keep = self();
    logger().info(operation);
    const ModbusNumberElement element(reg.id, reg.description, getModbusElementType(reg.type),
                                      registerAddress(reg.address), type, wordOrder());
    ModbusRequest request = element.getWriteRequest(value, unitId());
    co_return co_await _sendWithTimeoutTracking(request);
}

QCoro::Task<std::optional<qint64>> CommonModbus::_getU16(ModbusRegisterConfig reg)
{
    // The six typed getters differ only in number type and log name. All pass std::nullopt as the
    // time-out and read intValue or doubleValue from the returned request.
    co_return (co_await readNumber(std::move(reg), ModbusNumberType::uint16, QStringLiteral("_getU16"), std::nullopt))
        .intValue();
}

QCoro::Task<std::optional<qint64>> CommonModbus::_getI16(ModbusRegisterConfig reg)
{
    co_return (co_await readNumber(std::move(reg), ModbusNumberType::int16, QStringLiteral("_getI16"), std::nullopt))
        .intValue();
}

QCoro::Task<std::optional<qint64>> CommonModbus::_getU32(ModbusRegisterConfig reg)
{
    co_return (co_await readNumber(std::move(reg), ModbusNumberType::uint32, QStringLiteral("_getU32"), std::nullopt))
        .intValue();
}

QCoro::Task<std::optional<qint64>> CommonModbus::_getI32(ModbusRegisterConfig reg)
{
    co_return (co_await readNumber(std::move(reg), ModbusNumberType::int32, QStringLiteral("_getI32"), std::nullopt))
        .intValue();
}

QCoro::Task<std::optional<double>> CommonModbus::_getFloat(ModbusRegisterConfig reg)
{
    co_return (co_await readNumber(std::move(reg), ModbusNumberType::float32, QStringLiteral("_getFloat"), std::nullopt))
        .doubleValue();
}

QCoro::Task<std::optional<double>> CommonModbus::_getDouble(ModbusRegisterConfig reg)
{
    co_return (co_await readNumber(std::move(reg), ModbusNumberType::float64, QStringLiteral("_getDouble"), std::nullopt))
        .doubleValue();
}

QCoro::Task<ModbusResponseCode> CommonModbus::_setU16(ModbusRegisterConfig reg, qint64 value)
{
    // The six typed setters likewise only pick the number type and log name; the value is
    // converted to ModbusValue and passed on.
    co_return co_await writeNumber(std::move(reg), ModbusNumberType::uint16, value, QStringLiteral("_setU16"));
}

QCoro::Task<ModbusResponseCode> CommonModbus::_setI16(ModbusRegisterConfig reg, qint64 value)
{
    co_return co_await writeNumber(std::move(reg), ModbusNumberType::int16, value, QStringLiteral("_setI16"));
}

QCoro::Task<ModbusResponseCode> CommonModbus::_setU32(ModbusRegisterConfig reg, qint64 value)
{
    co_return co_await writeNumber(std::move(reg), ModbusNumberType::uint32, value, QStringLiteral("_setU32"));
}

QCoro::Task<ModbusResponseCode> CommonModbus::_setI32(ModbusRegisterConfig reg, qint64 value)
{
    co_return co_await writeNumber(std::move(reg), ModbusNumberType::int32, value, QStringLiteral("_setI32"));
}

QCoro::Task<ModbusResponseCode> CommonModbus::_setFloat(ModbusRegisterConfig reg, double value)
{
    co_return co_await writeNumber(std::move(reg), ModbusNumberType::float32, value, QStringLiteral("_setFloat"));
}

QCoro::Task<ModbusResponseCode> CommonModbus::_setDouble(ModbusRegisterConfig reg, double value)
{
    co_return co_await writeNumber(std::move(reg), ModbusNumberType::float64, value, QStringLiteral("_setDouble"));
}

// --- byte blocks ------------------------------------------------------------------------------

QCoro::Task<std::optional<QByteArray>> CommonModbus::getBytes(ModbusRegisterConfig reg)
{
    const auto keep = self();
    logger().info(QStringLiteral("getBytes"));
    // Reads len registers as raw bytes. blockByteCount fixes the size, so a bad length throws
    // before the request is sent. A refused read is logged and gives nullopt.
    const ModbusBytesElement element(reg.id, reg.description, getModbusElementType(reg.type),
                                     registerAddress(reg.address), blockByteCount(reg));
    ModbusRequest request = element.getReadRequest(unitId());
    const ModbusResponseCode code = co_await _sendWithTimeoutTracking(request);
    if (code != ModbusResponseCode::requestSucceed) {
        ModbusClient::logger().severe(QStringLiteral("getBytes(%1) failed: %2").arg(reg.id, modbusResponseCodeName(code)));
        co_return std::nullopt;
    }
    co_return request.bytesValue();
}

QCoro::Task<ModbusResponseCode> CommonModbus::setBytes(ModbusRegisterConfig reg, QByteArray bytes)
{
    const auto keep = self();
    logger().info(QStringLiteral("setBytes"));
    // The element is sized from reg.len, not from bytes.size().
    const ModbusBytesElement element(reg.id, reg.description, getModbusElementType(reg.type),
                                     registerAddress(reg.address), blockByteCount(reg));
    ModbusRequest request = element.getWriteRequest(bytes, unitId());
    const ModbusResponseCode code = co_await _sendWithTimeoutTracking(request);
    // Throws StateError on any code but requestSucceed, so a normal return always carries
    // requestSucceed. The message names the address, not the id.
    _ensureWriteSucceeded(code, QStringLiteral("setBytes(%1)").arg(reg.address));
    co_return code;
}

QCoro::Task<> CommonModbus::writeBytes(ModbusRegisterConfig reg, QByteArray bytes)
{
    // The response code is dropped; a failure reaches the caller only as the StateError from
    // setBytes.
    co_await setBytes(std::move(reg), std::move(bytes));
}

void CommonModbus::_ensureWriteSucceeded(ModbusResponseCode code, const QString &operation)
{
    // Turns a refused write into StateError "<operation> failed: <code name>"; setBytes and
    // writeHoldingBytes use it.
    if (code != ModbusResponseCode::requestSucceed)
        throw StateError(QStringLiteral("%1 failed: %2").arg(operation, modbusResponseCodeName(code)));
}

// --- by address --------------------------------------------------------------------------------

QCoro::Task<std::optional<ModbusValue>> CommonModbus::readHolding(int address, ModbusNumberType type, QString operation,
                                                                  std::optional<std::chrono::milliseconds> timeout)
{
    const auto keep = self();
    // Address-based reads always target holding registers and use the operation text as both
    // element id and description. A refused request is logged and gives nullopt; otherwise the
    // decoded variant value is returned.
    const ModbusNumberElement element(operation, operation, ModbusElementType::holdingRegister,
                                      registerAddress(address), type, wordOrder());
    ModbusRequest request = element.getReadRequest(unitId(), timeout);
    const ModbusResponseCode code = co_await _sendWithTimeoutTracking(request);
    if (code != ModbusResponseCode::requestSucceed) {
        ModbusClient::logger().severe(QStringLiteral("%1(%2) failed: %3").arg(operation).arg(address).arg(modbusResponseCodeName(code)));
        co_return std::nullopt;
    }
    co_return request.value();
}

QCoro::Task<> CommonModbus::writeHoldingBytes(int address, QByteArray bytes, QString operation,
                                              std::optional<std::chrono::milliseconds> timeout)
{
    const auto keep = self();
    // The element size is bytes.size(): setU16 passes 2 bytes, while setU32 and setFloat pass 4. A
    // refused write throws StateError with the operation text.
    const ModbusBytesElement element(operation, operation, ModbusElementType::holdingRegister, registerAddress(address),
                                     static_cast<int>(bytes.size()));
    ModbusRequest request = element.getWriteRequest(bytes, unitId(), timeout);
    const ModbusResponseCode code = co_await _sendWithTimeoutTracking(request);
    _ensureWriteSucceeded(code, operation);
}

QCoro::Task<std::optional<qint64>> CommonModbus::getU16(int address)
{
    // Only getU16 passes wordOrderReadTimeout. A failed read, or a value that is not the qint64
    // alternative, gives nullopt.
    const std::optional<ModbusValue> value = co_await readHolding(address, ModbusNumberType::uint16,
                                                                  QStringLiteral("getU16"), wordOrderReadTimeout);
    if (const auto *v = value ? std::get_if<qint64>(&*value) : nullptr)
        co_return *v;
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::uint32_t>> CommonModbus::getU32(int address)
{
    const std::optional<ModbusValue> value = co_await readHolding(address, ModbusNumberType::uint32,
                                                                  QStringLiteral("getU32"), std::nullopt);
    if (const auto *v = value ? std::get_if<qint64>(&*value) : nullptr)
        co_return static_cast<std::uint32_t>(*v);
    co_return std::nullopt;
}

QCoro::Task<std::optional<double>> CommonModbus::getFloat(int address)
{
    const std::optional<ModbusValue> value = co_await readHolding(address, ModbusNumberType::float32,
                                                                  QStringLiteral("getFloat"), std::nullopt);
    // Only the double alternative is accepted; anything else gives nullopt.
    if (const auto *v = value ? std::get_if<double>(&*value) : nullptr)
        co_return *v;
    co_return std::nullopt;
}

QCoro::Task<> CommonModbus::setU16(int address, quint16 value)
{
    // A single register needs no word order, so 0x1234 is sent as 12 34.
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    co_await writeHoldingBytes(address, bytes, QStringLiteral("setU16(%1, %2)").arg(address).arg(value));
}

QCoro::Task<> CommonModbus::setU32(int address, std::uint32_t value)
{
    // Always sent as ABCD through bigEndian32, whatever wordOrder() reports; setFloat, by
    // contrast, follows the word order.
    co_await writeHoldingBytes(address, bigEndian32(value), QStringLiteral("setU32(%1, %2)").arg(address).arg(value));
}

QCoro::Task<> CommonModbus::setFloat(int address, double value)
{
    const WordOrder order = wordOrder();
    // BADC and DCBA throw UnsupportedError before any bytes are sent.
    if (order == WordOrder::BADC || order == WordOrder::DCBA)
        throw UnsupportedError(QStringLiteral("setFloat does not support the word order %1").arg(wordOrderName(order)));
    // CDAB swaps the words, as the float reads and the block functions do, so
    // a value written here reads back unchanged.
    QByteArray bytes(4, '\0');
    codec().wrFloat(bytes, 0, value);
    co_await writeHoldingBytes(address, bytes, QStringLiteral("setFloat(%1, %2)").arg(address).arg(value));
}

// --- 32-bit values inside blocks ----------------------------------------------------------------

std::uint32_t CommonModbus::rdU32(const QByteArray &bytes, int offset) const
{
    // The four block helpers hand over to codec(), the same object that encodes and decodes the
    // block types above. Values inside a block therefore use the same conversion as those block
    // types.
    return codec().rdU32(bytes, offset);
}

double CommonModbus::rdFloat(const QByteArray &bytes, int offset) const
{
    return codec().rdFloat(bytes, offset);
}

void CommonModbus::wrU32(QByteArray &bytes, int offset, std::uint32_t value) const
{
    codec().wrU32(bytes, offset, value);
}

void CommonModbus::wrFloat(QByteArray &bytes, int offset, double value) const
{
    codec().wrFloat(bytes, offset, value);
}

// --- fixed reads and blocks -----------------------------------------------------------------------

QCoro::Task<std::optional<std::uint32_t>> CommonModbus::getCodeSignatureApp()
{
    const auto keep = self();
    // The register comes from modbus_common::modbusRegisterMap(), not from the loaded map that
    // findRegisterById searches. The qint64 read is narrowed to 32 bits, and a failed read stays
    // nullopt.
    const ModbusRegisterConfig reg = modbus_common::modbusRegisterMap().value(QStringLiteral("IdCodesig"));
    const std::optional<qint64> value = co_await _getU32(reg);
    co_return value ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*value)) : std::nullopt;
}

QCoro::Task<std::optional<std::uint32_t>> CommonModbus::getCodeSignatureSensorModule()
{
    // Reads a fixed holding-register address through getU32, with no map lookup.
    co_return co_await getU32(54);
}

QCoro::Task<std::optional<std::uint32_t>> CommonModbus::getCodeSignatureBtldr()
{
    co_return co_await getU32(65000);
}

QCoro::Task<QString> CommonModbus::getRTCount()
{
    // A failed read gives an empty string. Otherwise the counter is split into days, hours,
    // minutes and seconds: 90061 gives "1d 1h 1m 1s".
    const std::optional<std::uint32_t> seconds = co_await getU32(14);
    if (!seconds)
        co_return QString();
    const std::uint32_t s = *seconds;
    co_return QStringLiteral("%1d %2h %3m %4s").arg(s / 86400).arg((s / 3600) % 24).arg((s / 60) % 60).arg(s % 60);
}

QCoro::Task<std::optional<Rs485Setting>> CommonModbus::getRs485()
{
    const auto keep = self();
    // Arguments are locals: GCC 12 may destroy a temporary of a co_await expression twice.
    const std::optional<ModbusRegisterConfig> entry = findRegisterById(QStringLiteral("IdModbusId"));
    // The block reader gets a warning sink that writes to logger(). entry is passed on even when
    // the id is missing from the map.
    const RegisterLogLine warn = [](const QString &line) { logger().warning(line); };
    co_return co_await readRs485Block(*this, entry, warn);
}

QCoro::Task<> CommonModbus::setRs485(Rs485Setting setting)
{
    const auto keep = self();
    // setRs485, getMbTcpTimeout and setMbTcpTimeout look up their id anew on each call, so they
    // follow the map loaded at that time.
    const std::optional<ModbusRegisterConfig> entry = findRegisterById(QStringLiteral("IdModbusId"));
    co_await writeRs485Block(*this, entry, setting);
}

QCoro::Task<std::optional<int>> CommonModbus::getMbTcpTimeout()
{
    const auto keep = self();
    const std::optional<ModbusRegisterConfig> entry = findRegisterById(QStringLiteral("IdMbTcpTOut"));
    co_return co_await readMbTcpTimeoutBlock(*this, entry);
}

QCoro::Task<> CommonModbus::setMbTcpTimeout(int seconds)
{
    const auto keep = self();
    const std::optional<ModbusRegisterConfig> entry = findRegisterById(QStringLiteral("IdMbTcpTOut"));
    co_await writeMbTcpTimeoutBlock(*this, entry, seconds);
}
