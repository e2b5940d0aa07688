// Register access over the gateway: parameters by id through the register map, 32-bit and
// float registers by address, raw blocks, the guarded write and the device commands.
#include "common_bluetooth/common_bluetooth.h"

#include "common_modbus/modbus_settings.h"
#include "global_logger/global_logger.h"
#include "lib_pellix/pellix.h"
#include "modbus_client/modbus_types.h"
#include "qr_utils/variant_utils.h"

#include <cmath>
#include <cstring>

namespace {

// The place of byte k (0 = most significant) of a 32-bit value inside 4 bytes of a block.
int bytePosition(WordOrder order, int k)
{
    static const int table[4][4] = {
        {0, 1, 2, 3}, // ABCD: B3 B2 B1 B0
        {2, 3, 0, 1}, // CDAB: B1 B0 B3 B2
        {1, 0, 3, 2}, // BADC: B2 B3 B0 B1
        {3, 2, 1, 0}, // DCBA: B0 B1 B2 B3
    };
    return table[static_cast<int>(order)][k];
}

quint32 floatBits(double value)
{
    const float single = static_cast<float>(value);
    quint32 bits;
    std::memcpy(&bits, &single, sizeof bits);
    return bits;
}

double floatOfBits(quint32 bits)
{
    float single;
    std::memcpy(&single, &bits, sizeof single);
    return single;
}

void putBigEndian32(QByteArray &bytes, int offset, quint32 value)
{
    for (int k = 0; k < 4; ++k)
        bytes[offset + k] = static_cast<char>(value >> (24 - 8 * k));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Requests

int CommonBluetooth::unitId() const
{
    if (const auto *rtu = dynamic_cast<const ModbusRTUParams *>(m_params.get()))
        return rtu->unitId;
    return 1;
}

WordOrder CommonBluetooth::wordOrder() const
{
    return m_params->endian();
}

QString CommonBluetooth::endiannessName() const
{
    return wordOrderName(wordOrder());
}

std::shared_ptr<PellixModbusRequest> CommonBluetooth::makeRequest(int fc, QString name, int address, int count,
                                                                  QString dataType, QVariant data) const
{
    PellixModbusRegister reg;
    reg.name = std::move(name);
    reg.regAddr = address;
    reg.numRegs = count;
    reg.endianness = endiannessName();
    reg.dataType = std::move(dataType);
    reg.data = std::move(data);
    return std::make_shared<PellixModbusRequest>(unitId(), fc, std::move(reg));
}

std::optional<ModbusRegisterConfig> CommonBluetooth::findRegisterById(const QString &id) const
{
    if (!m_config) {
        GlobalLogger::warn(
            QStringLiteral("CommonBluetooth: findRegisterById(%1) skipped because Bluetooth config is not loaded yet.")
                .arg(id));
        return std::nullopt;
    }
    std::optional<ModbusRegisterConfig> found;
    for (const ModbusRegisterConfig &entry : m_config->registers) {
        if (entry.id != id)
            continue;
        found = entry; // the last matching entry wins
        GlobalLogger::info(QStringLiteral("mbreg.sId: ") + entry.id);
        GlobalLogger::info(QStringLiteral("mbreg.sDatatyp: ") + entry.datatyp);
        GlobalLogger::info(QStringLiteral("mbreg.iAddress: %1").arg(entry.address));
        GlobalLogger::info(QStringLiteral("mbreg.sDescription: ") + entry.description);
        GlobalLogger::info(QStringLiteral("mbreg.iLen: %1").arg(entry.len));
    }
    return found;
}

QCoro::Task<QVariant> CommonBluetooth::typedRead(QString label, ModbusRegisterConfig entry, int count, QString dataType)
{
    const auto keep = self();
    const bool isU32 = dataType == QLatin1String("uint32") && label == QLatin1String("_getU32");
    const QString prefix = isU32 ? QStringLiteral("CommonBluetooth: ") : QString();
    GlobalLogger::info(isU32 ? QStringLiteral("CommonBluetooth: _getU32 called") : label);
    GlobalLogger::info(prefix + QStringLiteral("Read ModbusRegister %1 of type %2 from address %3")
                                    .arg(entry.id, dataType)
                                    .arg(entry.address));
    auto request = makeRequest(3, entry.id, static_cast<int>(entry.address), count, dataType, qint64(0));
    const PellixModBusError outcome = co_await m_gatewayClient.sendModbusRequest(request);
    if (outcome == PellixModBusError::noError)
        GlobalLogger::info(QStringLiteral("Value: ") + request->reg.valueToString());
    else if (isU32)
        GlobalLogger::info(QStringLiteral("CommonBluetooth: _getU32 - sendModbusRequest RetCode: ") + pellixText(outcome));
    else
        GlobalLogger::info(QStringLiteral("Request RetCode: ") + pellixText(outcome));
    co_return request->reg.data;
}

QCoro::Task<PellixModBusError> CommonBluetooth::typedWrite(QString label, ModbusRegisterConfig entry, int count,
                                                           QString dataType, QVariant data)
{
    const auto keep = self();
    GlobalLogger::info(label);
    GlobalLogger::info(QStringLiteral("Write ModbusRegister %1 of type %2 from address %3")
                           .arg(entry.id, dataType)
                           .arg(entry.address));
    auto request = makeRequest(16, entry.id, static_cast<int>(entry.address), count, dataType, std::move(data));
    const PellixModBusError outcome = co_await m_gatewayClient.sendModbusRequest(request);
    if (outcome != PellixModBusError::noError)
        GlobalLogger::info(QStringLiteral("Request RetCode: ") + pellixText(outcome));
    co_return outcome;
}

// ---------------------------------------------------------------------------------------
// Parameters

QCoro::Task<std::optional<ParaValue>> CommonBluetooth::getPara(Parameter para)
{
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
    const std::optional<ModbusDataType> type = modbusDataTypeFromLabel(entry->datatyp);
    auto integer = [](const QVariant &v) -> std::optional<ParaValue> { return ParaValue(v.toLongLong()); };
    switch (type.value_or(ModbusDataType::raw)) {
    case ModbusDataType::int16:
        co_return integer(co_await typedRead(QStringLiteral("_getI16"), *entry, 1, QStringLiteral("int16")));
    case ModbusDataType::uint16:
        co_return integer(co_await typedRead(QStringLiteral("_getU16"), *entry, 1, QStringLiteral("uint16")));
    case ModbusDataType::int32: {
        // The gateway library reads 32-bit integers as "uint32" only; the answer's bit
        // pattern is taken back as signed.
        const QVariant v = co_await typedRead(QStringLiteral("_getI32"), *entry, 2, QStringLiteral("uint32"));
        co_return ParaValue(qint64(static_cast<qint32>(static_cast<quint32>(v.toLongLong()))));
    }
    case ModbusDataType::uint32:
        co_return integer(co_await typedRead(QStringLiteral("_getU32"), *entry, 2, QStringLiteral("uint32")));
    case ModbusDataType::float_: {
        const QVariant v = co_await typedRead(QStringLiteral("_getFloat"), *entry, 2, QStringLiteral("float"));
        co_return ParaValue(v.toDouble());
    }
    case ModbusDataType::double_: {
        // A 64-bit real travels as its 8 raw bytes: the gateway's "float" carries singles only.
        GlobalLogger::info(QStringLiteral("_getDouble"));
        const std::optional<QByteArray> bytes = co_await getBytes(*entry);
        if (!bytes || bytes->size() < 8)
            co_return ParaValue(0.0);
        const QByteArray big = applyWordOrder(bytes->left(8), wordOrder());
        quint64 bits = 0;
        for (char b : big)
            bits = bits << 8 | static_cast<quint8>(b);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        co_return ParaValue(value);
    }
    case ModbusDataType::boolean: {
        const std::optional<QByteArray> bytes = co_await getBytes(*entry);
        if (!bytes)
            co_return std::nullopt;
        co_return ParaValue(*bytes);
    }
    case ModbusDataType::string: {
        const std::optional<QByteArray> bytes = co_await getBytes(*entry);
        co_return ParaValue(bytes ? QString::fromUtf8(*bytes) : QString());
    }
    case ModbusDataType::uint32float: {
        const std::optional<QByteArray> bytes = co_await getBytes(*entry);
        if (!bytes)
            co_return std::nullopt;
        co_return ParaValue(static_cast<double>(rdU32(*bytes, 0)) + rdFloat(*bytes, 4));
    }
    case ModbusDataType::raw:
        break;
    }
    GlobalLogger::error(QStringLiteral("_readBluetoothValue do not support datatype %1!").arg(entry->datatyp));
    co_return std::nullopt;
}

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
    auto wrongKind = [&para]() {
        return Exception(QStringLiteral("setPara(%1): the value does not fit the register's data type").arg(para.sId));
    };
    auto integerValue = [&]() -> qint64 {
        if (const auto *v = std::get_if<qint64>(&value))
            return *v;
        throw wrongKind();
    };
    auto realValue = [&]() -> double {
        if (const auto *v = std::get_if<double>(&value))
            return *v;
        if (const auto *v = std::get_if<qint64>(&value))
            return static_cast<double>(*v);
        throw wrongKind();
    };
    auto bytesValue = [&]() -> QByteArray {
        if (const auto *v = std::get_if<QByteArray>(&value))
            return *v;
        throw wrongKind();
    };

    PellixModBusError outcome = PellixModBusError::unknownError;
    switch (*type) {
    case ModbusDataType::int16:
        outcome = co_await typedWrite(QStringLiteral("_setI16"), *entry, 1, QStringLiteral("int16"), integerValue());
        break;
    case ModbusDataType::uint16:
        outcome = co_await typedWrite(QStringLiteral("_setU16"), *entry, 1, QStringLiteral("uint16"), integerValue());
        break;
    case ModbusDataType::int32:
        outcome = co_await typedWrite(QStringLiteral("_setI32"), *entry, 2, QStringLiteral("int32"), integerValue());
        break;
    case ModbusDataType::uint32:
        outcome = co_await typedWrite(QStringLiteral("_setU32"), *entry, 2, QStringLiteral("uint32"), integerValue());
        break;
    case ModbusDataType::float_:
        outcome = co_await typedWrite(QStringLiteral("_setFloat"), *entry, 2, QStringLiteral("float"), realValue());
        break;
    case ModbusDataType::double_: {
        GlobalLogger::info(QStringLiteral("_setDouble"));
        const double real = realValue();
        quint64 bits;
        std::memcpy(&bits, &real, sizeof bits);
        QByteArray big(8, '\0');
        for (int k = 0; k < 8; ++k)
            big[k] = static_cast<char>(bits >> (56 - 8 * k));
        outcome = co_await setBytes(*entry, applyWordOrder(big, wordOrder()));
        break;
    }
    case ModbusDataType::boolean:
    case ModbusDataType::raw:
        outcome = co_await setBytes(*entry, bytesValue());
        break;
    case ModbusDataType::string: {
        const auto *text = std::get_if<QString>(&value);
        if (!text)
            throw wrongKind();
        const qsizetype size = 2 * entry->len;
        QByteArray bytes = text->toUtf8().left(size);
        bytes.append(QByteArray(size - bytes.size(), ' '));
        outcome = co_await setBytes(*entry, bytes);
        break;
    }
    case ModbusDataType::uint32float: {
        const double real = realValue();
        const double whole = std::trunc(real);
        QByteArray bytes(8, '\0');
        putBigEndian32(bytes, 0, static_cast<quint32>(static_cast<qint64>(whole)));
        putBigEndian32(bytes, 4, floatBits(real - whole));
        outcome = co_await setBytes(*entry, bytes);
        break;
    }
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
    auto request = makeRequest(3, entry.id, address, 2, QStringLiteral("uint32"), qint64(0));
    const PellixModBusError outcome = co_await m_gatewayClient.sendModbusRequest(request);
    if (outcome != PellixModBusError::noError) {
        GlobalLogger::info(QStringLiteral("CommonBluetooth: _getU32 - sendModbusRequest RetCode: ") + pellixText(outcome));
        co_return std::nullopt;
    }
    GlobalLogger::info(QStringLiteral("Value: ") + request->reg.valueToString());
    if (!isIntegerVariant(request->reg.data))
        co_return std::nullopt;
    co_return static_cast<std::uint32_t>(request->reg.data.toLongLong());
}

QCoro::Task<std::optional<double>> CommonBluetooth::getFloat(int address)
{
    const auto keep = self();
    ModbusRegisterConfig entry;
    entry.id = QStringLiteral("getFloat(%1)").arg(address);
    entry.address = address;
    const QVariant value = co_await typedRead(QStringLiteral("_getFloat"), entry, 2, QStringLiteral("float"));
    co_return value.toDouble();
}

QCoro::Task<> CommonBluetooth::setU32(int address, std::uint32_t value)
{
    const auto keep = self();
    GlobalLogger::info(QStringLiteral("Write value %1 to modbusRegister %2").arg(value).arg(address));
    auto request = makeRequest(16, QString::number(address), address, 2, QStringLiteral("uint32"), qint64(value));
    const PellixModBusError outcome = co_await m_gatewayClient.sendModbusRequest(request);
    if (outcome == PellixModBusError::noError) {
        GlobalLogger::info(QStringLiteral("setU32 successful"));
        co_return;
    }
    GlobalLogger::error(QStringLiteral("setU32 failed with RetCode: ") + pellixText(outcome));
    throw StateError(QStringLiteral("setU32(%1, %2) failed: %3").arg(address).arg(value).arg(pellixText(outcome)));
}

QCoro::Task<> CommonBluetooth::setFloat(int, double)
{
    throw UnimplementedError(QString());
    co_return;
}

QCoro::Task<std::optional<QByteArray>> CommonBluetooth::getBytes(ModbusRegisterConfig reg)
{
    const auto keep = self();
    GlobalLogger::info(QStringLiteral("getBytes"));
    GlobalLogger::info(QStringLiteral("Read ModbusRegister %1 of type raw from address %2").arg(reg.id).arg(reg.address));
    auto request = makeRequest(3, reg.id, static_cast<int>(reg.address), static_cast<int>(reg.len),
                               QStringLiteral("raw"), qint64(0));
    const PellixModBusError outcome = co_await m_gatewayClient.sendModbusRequest(request);
    if (outcome != PellixModBusError::noError) {
        GlobalLogger::info(QStringLiteral("Request RetCode: ") + pellixText(outcome));
        co_return std::nullopt;
    }
    if (request->reg.data.typeId() != QMetaType::QByteArray)
        co_return std::nullopt;
    co_return request->reg.data.toByteArray();
}

QCoro::Task<PellixModBusError> CommonBluetooth::setBytes(ModbusRegisterConfig reg, QByteArray bytes)
{
    const auto keep = self();
    try {
        GlobalLogger::info(QStringLiteral("CommonBluetooth: setBytes called"));
        GlobalLogger::info(QStringLiteral("CommonBluetooth: setBytes - Write ModbusRegister %1 of type raw from address %2")
                               .arg(reg.id)
                               .arg(reg.address));
        auto request = makeRequest(16, reg.id, static_cast<int>(reg.address), static_cast<int>(reg.len),
                                   QStringLiteral("raw"), bytes);
        const PellixModBusError outcome = co_await m_gatewayClient.sendModbusRequest(request);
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

QCoro::Task<> CommonBluetooth::writeBlockOrRaise(QString operation, ModbusRegisterConfig entry, QByteArray bytes)
{
    const auto keep = self();
    const PellixModBusError outcome = co_await setBytes(entry, std::move(bytes));
    if (outcome != PellixModBusError::noError)
        throw StateError(QStringLiteral("%1(%2) failed: %3").arg(operation, entry.id, pellixText(outcome)));
}

QCoro::Task<> CommonBluetooth::writeBytes(ModbusRegisterConfig reg, QByteArray bytes)
{
    co_await writeBlockOrRaise(QStringLiteral("writeBytes"), std::move(reg), std::move(bytes));
}

std::uint32_t CommonBluetooth::rdU32(const QByteArray &bytes, int offset) const
{
    const WordOrder order = wordOrder();
    if (order != WordOrder::ABCD && order != WordOrder::CDAB)
        throw UnimplementedError(QStringLiteral("rdU32 does not support the word order %1").arg(wordOrderName(order)));
    if (offset < 0 || bytes.size() < offset + 4)
        throw Exception(QStringLiteral("rdU32: %1 bytes hold no value at offset %2").arg(bytes.size()).arg(offset));
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
        value = value << 8 | static_cast<quint8>(bytes[offset + bytePosition(order, k)]);
    return value;
}

double CommonBluetooth::rdFloat(const QByteArray &bytes, int offset) const
{
    return floatOfBits(rdU32(bytes, offset));
}

void CommonBluetooth::wrU32(QByteArray &bytes, int offset, std::uint32_t value) const
{
    if (offset < 0 || bytes.size() < offset + 4)
        throw Exception(QStringLiteral("wrU32: %1 bytes hold no value at offset %2").arg(bytes.size()).arg(offset));
    const WordOrder order = wordOrder();
    for (int k = 0; k < 4; ++k)
        bytes[offset + bytePosition(order, k)] = static_cast<char>(value >> (24 - 8 * k));
}

void CommonBluetooth::wrFloat(QByteArray &bytes, int offset, double value) const
{
    wrU32(bytes, offset, floatBits(value));
}

QCoro::Task<> CommonBluetooth::writeSecureRegister(int address, std::uint32_t value)
{
    const auto keep = self();
    const std::uint32_t r = static_cast<std::uint32_t>(address) & 0xFFFFu;
    const std::uint32_t check = (r << 16 | r) ^ value ^ modbus_settings::secureWriteGuardMask();
    const quint16 words[4] = {quint16(value), quint16(value >> 16), quint16(check), quint16(check >> 16)};
    const bool highFirst = wordOrder() == WordOrder::ABCD;
    QByteArray bytes;
    for (quint16 w : words) {
        const char high = static_cast<char>(w >> 8);
        const char low = static_cast<char>(w);
        bytes.append(highFirst ? high : low);
        bytes.append(highFirst ? low : high);
    }
    GlobalLogger::info(QStringLiteral("Write ModbusRegister writeSecureRegister of type raw from address %1").arg(address));
    auto request = makeRequest(16, QStringLiteral("writeSecureRegister"), address, 4, QStringLiteral("raw"), bytes);
    const PellixModBusError outcome = co_await m_gatewayClient.sendModbusRequest(request);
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

QCoro::Task<> CommonBluetooth::resetDevice()
{
    co_await writeSecureRegister(64448, 1);
}

QCoro::Task<> CommonBluetooth::setFactoryDefaults()
{
    const auto keep = self();
    const std::optional<std::uint32_t> serial = co_await getU32(0);
    if (serial)
        co_await setU32(2112, *serial);
}

QCoro::Task<> CommonBluetooth::forceWordOrder(bool)
{
    GlobalLogger::info(QStringLiteral("Force WordOrder to 0xABCD"));
    co_await setU32(2122, 0xABCD);
}

QCoro::Task<> CommonBluetooth::setGatewayMode(int mode)
{
    co_await setU32(65500, static_cast<std::uint32_t>(mode));
}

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

QCoro::Task<std::optional<std::uint32_t>> CommonBluetooth::getCodeSignatureBtldr()
{
    co_return std::nullopt;
}

QCoro::Task<Rs485Setting> CommonBluetooth::getRs485()
{
    const auto keep = self();
    Rs485Setting setting;
    const std::optional<ModbusRegisterConfig> entry = findRegisterById(QStringLiteral("IdModbusId"));
    if (!entry)
        co_return setting;
    const std::optional<QByteArray> bytes = co_await getBytes(*entry);
    if (!bytes)
        co_return setting;
    if (bytes->size() < kRs485BlockSize)
        throw Exception(QStringLiteral("getRs485: IdModbusId holds %1 bytes, 12 expected").arg(bytes->size()));
    co_return rs485FromBlock(*bytes);
}

QCoro::Task<> CommonBluetooth::setRs485(Rs485Setting setting)
{
    const auto keep = self();
    const QByteArray bytes = rs485Block(setting);
    const std::optional<ModbusRegisterConfig> entry = findRegisterById(QStringLiteral("IdModbusId"));
    if (entry)
        co_await writeBlockOrRaise(QStringLiteral("setRs485"), *entry, bytes);
}

QCoro::Task<std::optional<int>> CommonBluetooth::getMbTcpTimeout()
{
    const auto keep = self();
    const std::optional<ModbusRegisterConfig> entry = findRegisterById(QStringLiteral("IdMbTcpTOut"));
    if (!entry)
        co_return std::nullopt;
    const std::optional<QByteArray> bytes = co_await getBytes(*entry);
    if (!bytes || bytes->size() < 2)
        co_return std::nullopt;
    co_return mbTcpTimeoutFromBlock(*bytes);
}

QCoro::Task<> CommonBluetooth::setMbTcpTimeout(int seconds)
{
    const auto keep = self();
    const QByteArray bytes = mbTcpTimeoutBlock(seconds);
    const std::optional<ModbusRegisterConfig> entry = findRegisterById(QStringLiteral("IdMbTcpTOut"));
    if (entry)
        co_await writeBlockOrRaise(QStringLiteral("setMbTcpTimeout"), *entry, bytes);
}

// ---------------------------------------------------------------------------------------
// Operations without a form over the gateway

QCoro::Task<> CommonBluetooth::resetDeviceToBoot()
{
    throw UnimplementedError(QString());
    co_return;
}

QCoro::Task<> CommonBluetooth::connectBtldrSerial(bool, int, QString)
{
    throw UnimplementedError(QString());
    co_return;
}

QCoro::Task<> CommonBluetooth::erasePages(int, int, int)
{
    throw UnimplementedError(QString());
    co_return;
}

QCoro::Task<> CommonBluetooth::erasePrgMem(int)
{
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

namespace {

[[noreturn]] void noGatewayForm(const char *operation)
{
    throw UnimplementedError(QStringLiteral("%1 is not available over the Bluetooth gateway").arg(QLatin1String(operation)));
}

} // namespace

QCoro::Task<> CommonBluetooth::eraseExtFlash(std::uint32_t, int)
{
    noGatewayForm("eraseExtFlash");
    co_return;
}

QCoro::Task<> CommonBluetooth::writeExtFlash(std::uint32_t, QList<quint16>)
{
    noGatewayForm("writeExtFlash");
    co_return;
}

QCoro::Task<int> CommonBluetooth::modbusFileOpen(QString, QString)
{
    noGatewayForm("modbusFileOpen");
    co_return 0;
}

QCoro::Task<QByteArray> CommonBluetooth::modbusFileRead(int, std::uint32_t, int)
{
    noGatewayForm("modbusFileRead");
    co_return QByteArray();
}

QCoro::Task<int> CommonBluetooth::modbusFileWrite(int, std::uint32_t, QByteArray)
{
    noGatewayForm("modbusFileWrite");
    co_return 0;
}

QCoro::Task<> CommonBluetooth::modbusFileClose(int)
{
    noGatewayForm("modbusFileClose");
    co_return;
}

QCoro::Task<FileStatusMap> CommonBluetooth::modbusFileReadStatus(int)
{
    noGatewayForm("modbusFileReadStatus");
    co_return FileStatusMap();
}
