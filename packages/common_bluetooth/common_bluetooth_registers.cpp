// Register access over the gateway: parameters by id through the register map, 32-bit and
// float registers by address, raw blocks, the guarded write and the device commands.
#include "common_bluetooth/common_bluetooth.h"

#include "common_modbus/modbus_settings.h"
#include "global_logger/global_logger.h"
#include "lib_pellix/pellix.h"
#include "modbus_client/modbus_types.h"
#include "qr_utils/variant_utils.h"
#include "sensor_interface/register_block_access.h"

#include <cmath>
#include <cstring>


// ---------------------------------------------------------------------------------------
// Requests

int CommonBluetooth::unitId() const
{
    // RTU parameters supply their own unit id, and any other parameter type addresses unit 1.
    if (const auto *rtu = dynamic_cast<const ModbusRTUParams *>(m_params.get()))
        return rtu->unitId;
    return 1;
}

WordOrder CommonBluetooth::wordOrder() const
{
    // The parameters' word order decides the endianness name that makeRequest puts into every
    // request.
    return m_params->endian();
}

QString CommonBluetooth::endiannessName() const
{
    return wordOrderName(wordOrder());
}

// The function code fc follows Modbus, where 3 reads holding registers and 16 writes several
// registers. Count is in 16-bit registers. The request is shared because the client writes the
// answer into request->reg.data, where the caller reads it after the exchange.
std::shared_ptr<PellixModbusRequest> CommonBluetooth::makeRequest(int fc, QString name, int address, int count,
                                                                  PellixDataType dataType, QVariant data) const
{
    PellixModbusRegister reg;
    reg.name = std::move(name);
    reg.regAddr = address;
    reg.numRegs = count;
    reg.endianness = endiannessName();
    reg.dataType = dataType;
    reg.data = std::move(data);
    return std::make_shared<PellixModbusRequest>(unitId(), fc, std::move(reg));
}

// A refusal by the sensor becomes an exception through raiseIfRefused. Every other result,
// including a time-out, comes back as the code.
QCoro::Task<PellixModBusError> CommonBluetooth::exchange(std::shared_ptr<PellixModbusRequest> request)
{
    const PellixModbusResult result = co_await m_gatewayClient.sendModbusRequest(std::move(request));
    // The sensor's refusal travels up as an error; a time-out or a failed send is an outcome.
    result.raiseIfRefused();
    co_return result.code;
}

std::optional<ModbusRegisterConfig> CommonBluetooth::findRegisterById(const QString &id) const
{
    return findRegister(
        m_registerMap, id, QStringLiteral("CommonBluetooth"), QStringLiteral("Bluetooth"),
        [](const QString &line) { GlobalLogger::info(line); }, [](const QString &line) { GlobalLogger::warn(line); });
}

// Reads count registers with function 3 and returns the answer's data. The log prefix and the
// RetCode wording are chosen only for the "_getU32" label with uint32. Any code other than noError
// gives an invalid QVariant.
QCoro::Task<QVariant> CommonBluetooth::typedRead(QString label, ModbusRegisterConfig entry, int count,
                                                 PellixDataType dataType)
{
    const auto keep = self();
    const bool isU32 = dataType == PellixDataType::uint32 && label == QLatin1String("_getU32");
    const QString prefix = isU32 ? QStringLiteral("CommonBluetooth: ") : QString();
    GlobalLogger::info(isU32 ? QStringLiteral("CommonBluetooth: _getU32 called") : label);
    GlobalLogger::info(prefix + QStringLiteral("Read ModbusRegister %1 of type %2 from address %3")
                                    .arg(entry.id, pellixDataTypeName(dataType))
                                    .arg(entry.address));
    // The qint64 0 is only the placeholder that a successful answer overwrites.
    auto request = makeRequest(3, entry.id, static_cast<int>(entry.address), count, dataType, qint64(0));
    const PellixModBusError outcome = co_await exchange(request);
    if (outcome == PellixModBusError::noError)
        GlobalLogger::info(QStringLiteral("Value: ") + request->reg.valueToString());
    else if (isU32)
        GlobalLogger::info(QStringLiteral("CommonBluetooth: _getU32 - sendModbusRequest RetCode: ") + pellixText(outcome));
    else
        GlobalLogger::info(QStringLiteral("Request RetCode: ") + pellixText(outcome));
    // A request that timed out or was not sent carries the request's default (0), not a
    // value of the sensor: it reads as no value.
    if (outcome != PellixModBusError::noError)
        co_return QVariant();
    co_return request->reg.data;
}

// Writes count registers with function 16 and returns the outcome code. A refusal by the sensor
// arrives as an exception from exchange instead.
QCoro::Task<PellixModBusError> CommonBluetooth::typedWrite(QString label, ModbusRegisterConfig entry, int count,
                                                           PellixDataType dataType, QVariant data)
{
    const auto keep = self();
    GlobalLogger::info(label);
    GlobalLogger::info(QStringLiteral("Write ModbusRegister %1 of type %2 from address %3")
                           .arg(entry.id, pellixDataTypeName(dataType))
                           .arg(entry.address));
    auto request = makeRequest(16, entry.id, static_cast<int>(entry.address), count, dataType, std::move(data));
    const PellixModBusError outcome = co_await exchange(request);
    if (outcome != PellixModBusError::noError)
        GlobalLogger::info(QStringLiteral("Request RetCode: ") + pellixText(outcome));
    co_return outcome;
}

// ---------------------------------------------------------------------------------------
// Parameters

QCoro::Task<std::optional<ParaValue>> CommonBluetooth::getPara(Parameter para)
{
    // It goes through four steps: finding the register entry, checking that m_isForced has been
    // set (it is unset before connect, and that throws), returning nullopt when it is forced, and
    // reading by the entry's datatype label.
    const auto keep = self();
    GlobalLogger::info(QStringLiteral("getPara()"));
    GlobalLogger::info(QStringLiteral("para.sId: ") + para.sId);
    GlobalLogger::info(QStringLiteral("para.sDatatype: ") + para.sDatatype);
    const std::optional<ModbusRegisterConfig> entry = findRegisterById(para.sId);
    if (!entry) {
        GlobalLogger::error(QStringLiteral("Modbusregister for parameter %1 not found!").arg(para.sId));
        co_return std::nullopt;
    }
    if (!m_isForced)
        throw StateError(QStringLiteral("getPara(%1) before connect").arg(para.sId));
    if (*m_isForced) {
        GlobalLogger::warn(QStringLiteral("_readBluetoothValue is forced for ") + entry->id);
        co_return std::nullopt;
    }
    // A label that is not recognized becomes raw, which this read does not support, and ends at
    // the error after the switch.
    const ModbusDataType type = modbusDataTypeFromLabel(entry->datatyp).value_or(ModbusDataType::raw);
    auto integer = [](const QVariant &v) -> std::optional<ParaValue> {
        if (!v.isValid())
            return std::nullopt;
        return ParaValue(v.toLongLong());
    };
    switch (type) {
    case ModbusDataType::int16:
        co_return integer(co_await typedRead(QStringLiteral("_getI16"), *entry, 1, PellixDataType::int16));
    case ModbusDataType::uint16:
        co_return integer(co_await typedRead(QStringLiteral("_getU16"), *entry, 1, PellixDataType::uint16));
    case ModbusDataType::int32: {
        // The gateway library reads 32-bit integers as "uint32" only; the answer's bit
        // pattern is taken back as signed.
        const QVariant v = co_await typedRead(QStringLiteral("_getI32"), *entry, 2, PellixDataType::uint32);
        if (!v.isValid())
            co_return std::nullopt;
        // The uint32 answer's bit pattern is taken as signed. For example, 4294967294 (0xFFFFFFFE)
        // becomes -2.
        co_return ParaValue(qint64(static_cast<qint32>(static_cast<quint32>(v.toLongLong()))));
    }
    case ModbusDataType::uint32:
        co_return integer(co_await typedRead(QStringLiteral("_getU32"), *entry, 2, PellixDataType::uint32));
    case ModbusDataType::float_: {
        const QVariant v = co_await typedRead(QStringLiteral("_getFloat"), *entry, 2, PellixDataType::float_);
        if (!v.isValid())
            co_return std::nullopt;
        co_return ParaValue(v.toDouble());
    }
    case ModbusDataType::double_:
    case ModbusDataType::boolean:
    case ModbusDataType::string:
    case ModbusDataType::uint32float: {
        // Block-valued registers travel as their raw bytes (the gateway's "float" carries
        // singles only) and are decoded here like on the Modbus links.
        if (type == ModbusDataType::double_)
            GlobalLogger::info(QStringLiteral("_getDouble"));
        const std::optional<QByteArray> bytes = co_await getBytes(*entry);
        if (!bytes) { // an unreadable text is the empty text, an unreadable double 0
            if (type == ModbusDataType::string)
                co_return ParaValue(QString());
            if (type == ModbusDataType::double_)
                co_return ParaValue(0.0);
            co_return std::nullopt;
        }
        // When decodeBlock returns nullopt, the size error is logged. A double then falls back to
        // 0.0, and the other types return nullopt.
        const std::optional<ParaValue> value = codec().decodeBlock(type, *bytes);
        if (!value) {
            GlobalLogger::error(QStringLiteral("%1 register %2 holds %3 bytes, 8 are needed")
                                    .arg(entry->datatyp, entry->id)
                                    .arg(bytes->size()));
            if (type == ModbusDataType::double_)
                co_return ParaValue(0.0);
        }
        co_return value;
    }
    case ModbusDataType::raw:
        break;
    }
    GlobalLogger::error(QStringLiteral("_readBluetoothValue do not support datatype %1!").arg(entry->datatyp));
    co_return std::nullopt;
}

// Returns true only when the write ends with noError. Unlike getPara, it rejects an unrecognized
// datatype label before writing, writes raw registers as bytes, and does not look at m_isForced.
QCoro::Task<bool> CommonBluetooth::setPara(Parameter para, ParaValue value)
{
    const auto keep = self();
    GlobalLogger::info(QStringLiteral("setPara()"));
    GlobalLogger::info(QStringLiteral("para.sId: ") + para.sId);
    GlobalLogger::info(QStringLiteral("para.sDatatype: ") + para.sDatatype);
    GlobalLogger::info(QStringLiteral("oValue: ") + paraValueText(value));
    const std::optional<ModbusRegisterConfig> entry = findRegisterById(para.sId);
    if (!entry) {
        GlobalLogger::error(QStringLiteral("Modbusregister for parameter %1 not found!").arg(para.sId));
        co_return false;
    }
    const std::optional<ModbusDataType> type = modbusDataTypeFromLabel(entry->datatyp);
    if (!type) {
        GlobalLogger::error(QStringLiteral("_writeModbusValue do not support datatype %1!").arg(entry->datatyp));
        co_return false;
    }
    // This code remains only if the switch matches none of its cases.
    PellixModBusError outcome = PellixModBusError::unknownError;
    switch (*type) {
    case ModbusDataType::int16:
        outcome = co_await typedWrite(QStringLiteral("_setI16"), *entry, 1, PellixDataType::int16, registerInteger(*entry, value));
        break;
    case ModbusDataType::uint16:
        outcome = co_await typedWrite(QStringLiteral("_setU16"), *entry, 1, PellixDataType::uint16, registerInteger(*entry, value));
        break;
    case ModbusDataType::int32:
        outcome = co_await typedWrite(QStringLiteral("_setI32"), *entry, 2, PellixDataType::int32, registerInteger(*entry, value));
        break;
    case ModbusDataType::uint32:
        outcome = co_await typedWrite(QStringLiteral("_setU32"), *entry, 2, PellixDataType::uint32, registerInteger(*entry, value));
        break;
    case ModbusDataType::float_:
        outcome = co_await typedWrite(QStringLiteral("_setFloat"), *entry, 2, PellixDataType::float_, registerReal(*entry, value));
        break;
    case ModbusDataType::double_:
    case ModbusDataType::boolean:
    case ModbusDataType::raw:
    case ModbusDataType::string:
    case ModbusDataType::uint32float:
        if (*type == ModbusDataType::double_)
            GlobalLogger::info(QStringLiteral("_setDouble"));
        // The encoded block goes out through setBytes, which turns exceptions, refusals included,
        // into an outcome code.
        outcome = co_await setBytes(*entry, codec().encodeBlock(*entry, *type, value));
        break;
    }
    if (outcome == PellixModBusError::noError)
        co_return true;
    GlobalLogger::error(pellixText(outcome));
    co_return false;
}

// ---------------------------------------------------------------------------------------
// Registers by address and blocks

QCoro::Task<std::optional<std::uint32_t>> CommonBluetooth::getU32(int address)
{
    const auto keep = self();
    ModbusRegisterConfig entry;
    entry.id = QStringLiteral("getU32(%1)").arg(address);
    entry.address = address;
    GlobalLogger::info(QStringLiteral("CommonBluetooth: _getU32 called"));
    GlobalLogger::info(QStringLiteral("CommonBluetooth: Read ModbusRegister %1 of type uint32 from address %2")
                           .arg(entry.id)
                           .arg(address));
    auto request = makeRequest(3, entry.id, address, 2, PellixDataType::uint32, qint64(0));
    const PellixModBusError outcome = co_await exchange(request);
    if (outcome != PellixModBusError::noError) {
        GlobalLogger::info(QStringLiteral("CommonBluetooth: _getU32 - sendModbusRequest RetCode: ") + pellixText(outcome));
        co_return std::nullopt;
    }
    GlobalLogger::info(QStringLiteral("Value: ") + request->reg.valueToString());
    if (!isIntegerVariant(request->reg.data))
        co_return std::nullopt;
    co_return static_cast<std::uint32_t>(request->reg.data.toLongLong());
}

// Reads through typedRead under a throwaway entry, so a failed request gives nullopt.
QCoro::Task<std::optional<double>> CommonBluetooth::getFloat(int address)
{
    const auto keep = self();
    ModbusRegisterConfig entry;
    entry.id = QStringLiteral("getFloat(%1)").arg(address);
    entry.address = address;
    const QVariant value = co_await typedRead(QStringLiteral("_getFloat"), entry, 2, PellixDataType::float_);
    if (!value.isValid())
        co_return std::nullopt;
    co_return value.toDouble();
}

// Any code other than noError is logged and thrown as a StateError, so the caller either gets
// completion or an exception.
QCoro::Task<> CommonBluetooth::setU32(int address, std::uint32_t value)
{
    const auto keep = self();
    GlobalLogger::info(QStringLiteral("Write value %1 to modbusRegister %2").arg(value).arg(address));
    auto request = makeRequest(16, QString::number(address), address, 2, PellixDataType::uint32, qint64(value));
    const PellixModBusError outcome = co_await exchange(request);
    if (outcome == PellixModBusError::noError) {
        GlobalLogger::info(QStringLiteral("setU32 successful"));
        co_return;
    }
    GlobalLogger::error(QStringLiteral("setU32 failed with RetCode: ") + pellixText(outcome));
    throw StateError(QStringLiteral("setU32(%1, %2) failed: %3").arg(address).arg(value).arg(pellixText(outcome)));
}

// The co_return, though never reached, makes this a coroutine, so the UnimplementedError reaches
// the caller through the task.
QCoro::Task<> CommonBluetooth::setFloat(int, double)
{
    throw UnimplementedError(QString());
    co_return;
}

// Reads reg.len registers as raw bytes. It gives nullopt when the request fails or the answer's
// data is not a QByteArray.
QCoro::Task<std::optional<QByteArray>> CommonBluetooth::getBytes(ModbusRegisterConfig reg)
{
    const auto keep = self();
    GlobalLogger::info(QStringLiteral("getBytes"));
    GlobalLogger::info(QStringLiteral("Read ModbusRegister %1 of type raw from address %2").arg(reg.id).arg(reg.address));
    auto request = makeRequest(3, reg.id, static_cast<int>(reg.address), static_cast<int>(reg.len),
                               PellixDataType::raw, qint64(0));
    const PellixModBusError outcome = co_await exchange(request);
    if (outcome != PellixModBusError::noError) {
        GlobalLogger::info(QStringLiteral("Request RetCode: ") + pellixText(outcome));
        co_return std::nullopt;
    }
    if (request->reg.data.typeId() != QMetaType::QByteArray)
        co_return std::nullopt;
    co_return request->reg.data.toByteArray();
}

// Exceptions, including a refusal raised by exchange, are logged and returned as jsonParseError,
// so callers of setBytes always get a code.
QCoro::Task<PellixModBusError> CommonBluetooth::setBytes(ModbusRegisterConfig reg, QByteArray bytes)
{
    const auto keep = self();
    try {
        GlobalLogger::info(QStringLiteral("CommonBluetooth: setBytes called"));
        GlobalLogger::info(QStringLiteral("CommonBluetooth: setBytes - Write ModbusRegister %1 of type raw from address %2")
                               .arg(reg.id)
                               .arg(reg.address));
        auto request = makeRequest(16, reg.id, static_cast<int>(reg.address), static_cast<int>(reg.len),
                                   PellixDataType::raw, bytes);
        const PellixModBusError outcome = co_await exchange(request);
        if (outcome == PellixModBusError::noError)
            GlobalLogger::info(QStringLiteral("CommonBluetooth: setBytes - sendModbusRequest succeeded"));
        else
            GlobalLogger::info(QStringLiteral("CommonBluetooth: setBytes - sendModbusRequest RetCode: ") +
                               pellixText(outcome));
        co_return outcome;
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("CommonBluetooth: setBytes - Exception: ") + errorText(e));
    }
    co_return PellixModBusError::jsonParseError;
}

// This is the throwing form of setBytes: any code other than noError becomes a StateError.
QCoro::Task<> CommonBluetooth::writeBytes(ModbusRegisterConfig reg, QByteArray bytes)
{
    const auto keep = self();
    const PellixModBusError outcome = co_await setBytes(reg, std::move(bytes));
    if (outcome != PellixModBusError::noError)
        throw StateError(QStringLiteral("writeBytes(%1) failed: %2").arg(reg.id, pellixText(outcome)));
}

// These four byte helpers pass straight through to the codec, so they follow whatever order the
// codec uses.
std::uint32_t CommonBluetooth::rdU32(const QByteArray &bytes, int offset) const
{
    return codec().rdU32(bytes, offset);
}

double CommonBluetooth::rdFloat(const QByteArray &bytes, int offset) const
{
    return codec().rdFloat(bytes, offset);
}

void CommonBluetooth::wrU32(QByteArray &bytes, int offset, std::uint32_t value) const
{
    codec().wrU32(bytes, offset, value);
}

void CommonBluetooth::wrFloat(QByteArray &bytes, int offset, double value) const
{
    codec().wrFloat(bytes, offset, value);
}

// Writes four registers: the value's low and high words, then those of a check word. The check
// word is the 16-bit address repeated in both halves, XORed with the value and with
// modbus_settings::secureWriteGuardMask(). For address 64444 (0xFBBC) the repeated part is
// 0xFBBCFBBC. The words always go low word first.
QCoro::Task<> CommonBluetooth::writeSecureRegister(int address, std::uint32_t value)
{
    const auto keep = self();
    const std::uint32_t r = static_cast<std::uint32_t>(address) & 0xFFFFu;
    const std::uint32_t check = (r << 16 | r) ^ value ^ modbus_settings::secureWriteGuardMask();
    const quint16 words[4] = {quint16(value), quint16(value >> 16), quint16(check), quint16(check >> 16)};
    // Within each word, ABCD puts the high byte first and every other order the low byte. For
    // example, the value 0x00010002 gives the bytes 00 02 00 01 under ABCD.
    const bool highFirst = wordOrder() == WordOrder::ABCD;
    QByteArray bytes;
    for (quint16 w : words) {
        const char high = static_cast<char>(w >> 8);
        const char low = static_cast<char>(w);
        bytes.append(highFirst ? high : low);
        bytes.append(highFirst ? low : high);
    }
    GlobalLogger::info(QStringLiteral("Write ModbusRegister writeSecureRegister of type raw from address %1").arg(address));
    auto request = makeRequest(16, QStringLiteral("writeSecureRegister"), address, 4, PellixDataType::raw, bytes);
    const PellixModBusError outcome = co_await exchange(request);
    if (outcome != PellixModBusError::noError) {
        GlobalLogger::info(QStringLiteral("Request RetCode: ") + pellixText(outcome));
        throw StateError(QStringLiteral("writeSecureRegister failed: ") + pellixText(outcome));
    }
}

// ---------------------------------------------------------------------------------------
// Device commands

QCoro::Task<> CommonBluetooth::setFactoryMode()
{
    const auto keep = self();
    const std::optional<std::uint32_t> serial = co_await getU32(0);
    if (!serial) {
        // Going on silently would let the caller write factory parameters to a sensor
        // that is not in factory mode.
        GlobalLogger::error(QStringLiteral("setFactoryMode: register 0 gave no value; nothing written"));
        throw StateError(QStringLiteral("setFactoryMode failed: register 0 gave no value"));
    }
    co_await writeSecureRegister(64444, *serial);
}

// Writes the bitwise complement of the register 0 value to register 64444. When register 0 gives
// no value, it returns without writing and without an error, unlike setFactoryMode.
QCoro::Task<> CommonBluetooth::quitFactoryMode()
{
    const auto keep = self();
    GlobalLogger::debug(QStringLiteral("CommonBluetooth: quitFactoryMode called"));
    GlobalLogger::debug(QStringLiteral("CommonBluetooth: quitFactoryMode getting serial..."));
    const std::optional<std::uint32_t> serial = co_await getU32(0);
    if (serial) {
        GlobalLogger::debug(QStringLiteral("CommonBluetooth: quitFactoryMode writing secure register..."));
        co_await writeSecureRegister(64444, ~*serial);
    }
}

// Writes 1 to register 64448 through the guarded write. Any failure comes back as the StateError
// from writeSecureRegister.
QCoro::Task<> CommonBluetooth::resetDevice()
{
    co_await writeSecureRegister(64448, 1);
}

// Copies the register 0 value into register 2112 with setU32, and writes nothing when the read
// gives no value.
QCoro::Task<> CommonBluetooth::setFactoryDefaults()
{
    const auto keep = self();
    const std::optional<std::uint32_t> serial = co_await getU32(0);
    if (serial)
        co_await setU32(2112, *serial);
}

// The flag is ignored, and 0xABCD is always written to register 2122.
QCoro::Task<> CommonBluetooth::forceWordOrder(bool)
{
    GlobalLogger::info(QStringLiteral("Force WordOrder to 0xABCD"));
    co_await setU32(2122, 0xABCD);
}

// The mode is converted to unsigned, so a negative mode arrives as its two's-complement bit
// pattern.
QCoro::Task<> CommonBluetooth::setGatewayMode(int mode)
{
    co_await setU32(65500, static_cast<std::uint32_t>(mode));
}

// Splits the register 14 count of seconds into days, hours, minutes and seconds. For example,
// 90061 gives "1d 1h 1m 1s". When there is no value, the result is the empty string.
QCoro::Task<QString> CommonBluetooth::getRTCount()
{
    const auto keep = self();
    const std::optional<std::uint32_t> seconds = co_await getU32(14);
    if (!seconds)
        co_return QString();
    const std::uint32_t s = *seconds;
    co_return QStringLiteral("%1d %2h %3m %4s").arg(s / 86400).arg((s / 3600) % 24).arg((s / 60) % 60).arg(s % 60);
}

QCoro::Task<std::optional<std::uint32_t>> CommonBluetooth::getCodeSignatureApp()
{
    co_return co_await getU32(16);
}

QCoro::Task<std::optional<std::uint32_t>> CommonBluetooth::getCodeSignatureSensorModule()
{
    co_return co_await getU32(54);
}

// Always gives no value and sends no request.
QCoro::Task<std::optional<std::uint32_t>> CommonBluetooth::getCodeSignatureBtldr()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<Rs485Setting>> CommonBluetooth::getRs485()
{
    const auto keep = self();
    // Arguments are locals: GCC 12 may destroy a temporary of a co_await expression twice.
    const std::optional<ModbusRegisterConfig> entry = findRegisterById(QStringLiteral("IdModbusId"));
    const RegisterLogLine warn = [](const QString &line) { GlobalLogger::warn(line); };
    // The entry is passed on even when the lookup found nothing; readRs485Block receives it as an
    // optional.
    co_return co_await readRs485Block(*this, entry, warn);
}

QCoro::Task<> CommonBluetooth::setRs485(Rs485Setting setting)
{
    const auto keep = self();
    const std::optional<ModbusRegisterConfig> entry = findRegisterById(QStringLiteral("IdModbusId"));
    // As in getRs485, the register is looked up by the IdModbusId id and passed on as an optional.
    co_await writeRs485Block(*this, entry, setting);
}

QCoro::Task<std::optional<int>> CommonBluetooth::getMbTcpTimeout()
{
    const auto keep = self();
    const std::optional<ModbusRegisterConfig> entry = findRegisterById(QStringLiteral("IdMbTcpTOut"));
    // The register is looked up by the IdMbTcpTOut id, and readMbTcpTimeoutBlock gets it as an
    // optional.
    co_return co_await readMbTcpTimeoutBlock(*this, entry);
}

QCoro::Task<> CommonBluetooth::setMbTcpTimeout(int seconds)
{
    const auto keep = self();
    const std::optional<ModbusRegisterConfig> entry = findRegisterById(QStringLiteral("IdMbTcpTOut"));
    co_await writeMbTcpTimeoutBlock(*this, entry, seconds);
}

// ---------------------------------------------------------------------------------------
// Flash steps without a form over the gateway complete at once and send nothing (the
// other operations without a gateway form fail through SensorInterface's defaults).

QCoro::Task<> CommonBluetooth::erasePrgMem(int)
{
    // This step completes at once and sends nothing, like the three flash steps that follow.
    co_return;
}

QCoro::Task<> CommonBluetooth::setFlashPage(int)
{
    co_return;
}

QCoro::Task<> CommonBluetooth::writeFlashPageData(QList<quint16>)
{
    co_return;
}

QCoro::Task<> CommonBluetooth::cmdFlashPage(int)
{
    co_return;
}
