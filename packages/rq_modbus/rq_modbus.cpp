#include "rq_modbus/rq_modbus.h"

#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "sensor_config/config_manager.h"
#include "sensor_config/unit_config.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QString analogId = QStringLiteral("IdAnalogSettings");
const QString relaisId = QStringLiteral("IdRelaisSettings");
const QString rotateLcdId = QStringLiteral("IdRotateLcd");
const QString backlightId = QStringLiteral("IdBacklightSet");

// The sensor's map decides a block's length; a shorter one cannot hold the layout.
void requireBlockSize(const QByteArray &bytes, int size, const QString &id)
{
    if (bytes.size() < size)
        throw Exception(QStringLiteral("%1: %2 bytes read, %3 expected").arg(id).arg(bytes.size()).arg(size));
}

S4_20mA channelFrom(const CommonModbus &cm, const QByteArray &bytes, int at)
{
    S4_20mA channel;
    channel.value = static_cast<int>(cm.rdU32(bytes, at));
    channel.unit = static_cast<int>(cm.rdU32(bytes, at + 4));
    channel.manRange = static_cast<int>(cm.rdU32(bytes, at + 8));
    channel.scale4mA = cm.rdFloat(bytes, at + 12);
    channel.scale20mA = cm.rdFloat(bytes, at + 16);
    return channel;
}

void writeChannel(const CommonModbus &cm, QByteArray &bytes, int at, const S4_20mA &channel)
{
    cm.wrU32(bytes, at, static_cast<std::uint32_t>(*channel.value));
    cm.wrU32(bytes, at + 4, static_cast<std::uint32_t>(*channel.unit));
    cm.wrU32(bytes, at + 8, static_cast<std::uint32_t>(*channel.manRange));
    cm.wrFloat(bytes, at + 12, *channel.scale4mA);
    cm.wrFloat(bytes, at + 16, *channel.scale20mA);
}

} // namespace

RqModbus::RqModbus(ConnectionParamsPtr params, QString definitionPath, bool useServiceAdapter)
    : FamilyModbus<RqInterface>(std::move(params), std::move(definitionPath), useServiceAdapter)
{
}

RqModbus::~RqModbus() = default;

QString RqModbus::interfaceName() const
{
    return QStringLiteral("RqModbus");
}

QCoro::Task<> RqModbus::disconnect()
{
    std::shared_ptr<CommonModbus> cm = commonModbus();
    if (!cm)
        co_return;
    co_await cm->disconnect();
}

// --- byte images -----------------------------------------------------------------------------

QByteArray RqModbus::analogBlock(const CommonModbus &cm, const mA4_20 &settings)
{
    if (!settings.channel1.hasValues())
        throw Exception(QStringLiteral("set4_20mASettings: channel 1 holds no values"));
    // A one-channel sensor has no second channel: its place repeats the first.
    const S4_20mA *second = &settings.channel1;
    if (settings.channel2.hasValues())
        second = &settings.channel2;
    else if (!settings.channel2.isEmpty())
        throw Exception(QStringLiteral("set4_20mASettings: channel 2 is only partly set"));

    QByteArray bytes(analogBlockSize, '\0');
    writeChannel(cm, bytes, 0, settings.channel1);
    writeChannel(cm, bytes, 20, *second);
    cm.wrU32(bytes, 40, static_cast<std::uint32_t>(settings.errorBehaviour));
    cm.wrU32(bytes, 44, static_cast<std::uint32_t>(settings.channelCount));
    return bytes;
}

mA4_20 RqModbus::analogFromBlock(const CommonModbus &cm, const QByteArray &bytes)
{
    requireBlockSize(bytes, analogBlockSize, analogId);
    mA4_20 settings(static_cast<int>(cm.rdU32(bytes, 44)));
    settings.channel1 = channelFrom(cm, bytes, 0);
    settings.channel2 = channelFrom(cm, bytes, 20);
    settings.errorBehaviour = static_cast<int>(cm.rdU32(bytes, 40));
    return settings;
}

QByteArray RqModbus::relaisBlock(const CommonModbus &cm, const SRelaisSettings &settings)
{
    QByteArray bytes(relaisBlockSize, '\0');
    cm.wrU32(bytes, 0, static_cast<std::uint32_t>(settings.relaisMode));
    cm.wrU32(bytes, 4, static_cast<std::uint32_t>(settings.pulseUnit));
    cm.wrFloat(bytes, 8, settings.pulseValue);
    cm.wrU32(bytes, 12, static_cast<std::uint32_t>(settings.pulsePolarity));
    cm.wrU32(bytes, 16, static_cast<std::uint32_t>(settings.alarmUnit));
    cm.wrFloat(bytes, 20, settings.alarmValue);
    cm.wrFloat(bytes, 24, settings.alarmHysteresis);
    cm.wrU32(bytes, 28, static_cast<std::uint32_t>(settings.alarmLimit));
    return bytes;
}

void RqModbus::relaisFromBlock(const CommonModbus &cm, const QByteArray &bytes, SRelaisSettings &settings)
{
    requireBlockSize(bytes, relaisBlockSize, relaisId);
    settings.relaisMode = static_cast<int>(cm.rdU32(bytes, 0));
    settings.pulseUnit = static_cast<int>(cm.rdU32(bytes, 4));
    settings.pulseValue = cm.rdFloat(bytes, 8);
    settings.pulsePolarity = static_cast<int>(cm.rdU32(bytes, 12));
    settings.alarmUnit = static_cast<int>(cm.rdU32(bytes, 16));
    settings.alarmValue = cm.rdFloat(bytes, 20);
    settings.alarmHysteresis = cm.rdFloat(bytes, 24);
    settings.alarmLimit = static_cast<int>(cm.rdU32(bytes, 28));
}

QByteArray RqModbus::rotateLcdBlock(const displaySetting &settings)
{
    QByteArray bytes(displayBlockSize, '\0');
    bytes[0] = static_cast<char>(settings.dimTimeout & 0xFF);
    bytes[1] = static_cast<char>((settings.rotate ? 1 : 0) | (settings.dim ? 2 : 0) | (settings.keyLock ? 4 : 0));
    return bytes;
}

QByteArray RqModbus::backlightBlock(const displaySetting &settings)
{
    QByteArray bytes(displayBlockSize, '\0');
    bytes[0] = static_cast<char>((settings.brightness >> 8) & 0xFF);
    bytes[1] = static_cast<char>(settings.brightness & 0xFF);
    return bytes;
}

// --- operations ----------------------------------------------------------------------------------

QCoro::Task<std::optional<mA4_20>> RqModbus::get4_20mASettings()
{
    std::shared_ptr<CommonModbus> cm = requireCm();
    const std::optional<ModbusRegisterConfig> reg = cm->findRegisterById(analogId);
    if (!reg)
        co_return mA4_20(0);
    const std::optional<QByteArray> bytes = co_await cm->getBytes(*reg);
    if (!bytes)
        co_return mA4_20(0);
    co_return analogFromBlock(*cm, *bytes);
}

QCoro::Task<> RqModbus::set4_20mASettings(mA4_20 settings)
{
    std::shared_ptr<CommonModbus> cm = requireCm();
    const QByteArray bytes = analogBlock(*cm, settings);
    const std::optional<ModbusRegisterConfig> reg = cm->findRegisterById(analogId);
    if (!reg)
        co_return;
    co_await cm->setBytes(*reg, bytes);
}

QCoro::Task<std::optional<SRelaisSettings>> RqModbus::getRelaisSettings()
{
    std::shared_ptr<CommonModbus> cm = requireCm();
    const std::optional<ModbusRegisterConfig> reg = cm->findRegisterById(relaisId);

    // The defaults name the units of the loaded unit definition.
    const std::shared_ptr<const UnitConfig> units = ConfigManager::instance().units();
    const std::optional<Unit> volume = units->findByLabel(QStringLiteral("m³"));
    const std::optional<Unit> volumeFlow = units->findByLabel(QStringLiteral("m³/h"));
    if (!volume || !volumeFlow)
        throw Exception(QStringLiteral("Unit %1 is not defined in the unit definition")
                            .arg(volume ? QStringLiteral("m³/h") : QStringLiteral("m³")));
    SRelaisSettings settings;
    settings.pulseUnit = static_cast<int>(volume->value);
    settings.alarmUnit = static_cast<int>(volumeFlow->value);

    if (!reg)
        co_return settings;
    const std::optional<QByteArray> bytes = co_await cm->getBytes(*reg);
    if (!bytes)
        throw Exception(QStringLiteral("getRelaisSettings: %1 can not be read").arg(relaisId));
    relaisFromBlock(*cm, *bytes, settings);
    co_return settings;
}

QCoro::Task<> RqModbus::setRelaisSettings(SRelaisSettings settings)
{
    std::shared_ptr<CommonModbus> cm = requireCm();
    const QByteArray bytes = relaisBlock(*cm, settings);
    const std::optional<ModbusRegisterConfig> reg = cm->findRegisterById(relaisId);
    if (!reg)
        co_return;
    co_await cm->setBytes(*reg, bytes);
}

QCoro::Task<std::optional<displaySetting>> RqModbus::getDisplaySet()
{
    std::shared_ptr<CommonModbus> cm = requireCm();
    displaySetting settings;
    if (const std::optional<ModbusRegisterConfig> reg = cm->findRegisterById(rotateLcdId)) {
        if (const std::optional<QByteArray> bytes = co_await cm->getBytes(*reg)) {
            requireBlockSize(*bytes, displayBlockSize, rotateLcdId);
            const auto flags = static_cast<quint8>(bytes->at(1));
            settings.rotate = (flags & 1) != 0;
            settings.dim = (flags & 2) != 0;
            settings.keyLock = (flags & 4) != 0;
            settings.dimTimeout = static_cast<quint8>(bytes->at(0));
        }
    }
    if (const std::optional<ModbusRegisterConfig> reg = cm->findRegisterById(backlightId)) {
        if (const std::optional<QByteArray> bytes = co_await cm->getBytes(*reg)) {
            requireBlockSize(*bytes, displayBlockSize, backlightId);
            settings.brightness = static_cast<quint8>(bytes->at(0)) * 256 + static_cast<quint8>(bytes->at(1));
        }
    }
    co_return settings;
}

QCoro::Task<> RqModbus::setDisplaySet(displaySetting settings)
{
    std::shared_ptr<CommonModbus> cm = requireCm();
    if (const std::optional<ModbusRegisterConfig> reg = cm->findRegisterById(rotateLcdId))
        co_await cm->setBytes(*reg, rotateLcdBlock(settings));
    // The sensor takes its time to apply the display flags before the next write.
    co_await delay(1s);
    if (const std::optional<ModbusRegisterConfig> reg = cm->findRegisterById(backlightId))
        co_await cm->setBytes(*reg, backlightBlock(settings));
}

QCoro::Task<std::optional<std::uint32_t>> RqModbus::getErrorcode()
{
    std::shared_ptr<CommonModbus> cm = requireCm();
    co_return co_await cm->getU32(statusWordAddress);
}
