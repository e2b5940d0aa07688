/*
 * Implements the RQ-family operations on a CommonModbus link. Each operation takes the link from
 * requireCm, finds its register block by id in the sensor's map and converts between settings and
 * bytes through the shared rq_blocks functions. Reads check the block length with requireBlockSize
 * before any field is parsed, so a short answer raises Exception instead of reading past the end.
 * Writes build the byte image before looking up the register, so bad settings are refused without
 * touching the sensor. The display record spans two blocks: the flags are written first, then the
 * brightness after a one-second pause.
 */
#include "rq_modbus/rq_modbus.h"

#include "sensor_interface/register_block_access.h"

#include "qr_utils/async.h"
#include "qr_utils/errors.h"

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
    // Example: a 40-byte answer for the analog block raises "IdAnalogSettings: 40 bytes read, 48
    // expected". Longer blocks pass, and their extra bytes are ignored.
    if (bytes.size() < size)
        throw Exception(QStringLiteral("%1: %2 bytes read, %3 expected").arg(id).arg(bytes.size()).arg(size));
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
    // Without an inner link there is nothing to close, so the task ends at once.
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
    // The channel count in the image is taken from settings as it stands, whichever channel fills
    // the second place.
    if (settings.channel2.hasValues())
        second = &settings.channel2;
    else if (!settings.channel2.isEmpty())
        throw Exception(QStringLiteral("set4_20mASettings: channel 2 is only partly set"));

    return rqAnalogBlock(cm, settings, *second);
}

mA4_20 RqModbus::analogFromBlock(const CommonModbus &cm, const QByteArray &bytes)
{
    requireBlockSize(bytes, analogBlockSize, analogId);
    return rqAnalogFromBlock(cm, bytes);
}

QByteArray RqModbus::relaisBlock(const CommonModbus &cm, const SRelaisSettings &settings)
{
    return rqRelaisBlock(cm, settings);
}

void RqModbus::relaisFromBlock(const CommonModbus &cm, const QByteArray &bytes, SRelaisSettings &settings)
{
    requireBlockSize(bytes, relaisBlockSize, relaisId);
    rqRelaisFromBlock(cm, bytes, settings);
}

// --- operations ----------------------------------------------------------------------------------

QCoro::Task<std::optional<mA4_20>> RqModbus::get4_20mASettings()
{
    std::shared_ptr<CommonModbus> cm = requireCm();
    const std::optional<ModbusRegisterConfig> reg = cm->findRegisterById(analogId);
    // A map without the block yields a record with channel count 0 rather than none, so callers
    // see a sensor with no analog outputs.
    if (!reg)
        co_return mA4_20(0);
    const std::optional<QByteArray> bytes = co_await cm->getBytes(*reg);
    // No answer is no record: a block without channels would pass for the sensor's.
    if (!bytes)
        co_return std::nullopt;
    co_return analogFromBlock(*cm, *bytes);
}

QCoro::Task<> RqModbus::set4_20mASettings(mA4_20 settings)
{
    std::shared_ptr<CommonModbus> cm = requireCm();
    // The image is built first, so settings with an empty channel 1 or a half-filled channel 2 are
    // refused before the register lookup or any write.
    const QByteArray bytes = analogBlock(*cm, settings);
    // A sensor without the block is told, not left believing it was written.
    const ModbusRegisterConfig reg = requireRegister(cm->findRegisterById(analogId), analogId);
    co_await cm->setBytes(reg, bytes);
}

QCoro::Task<std::optional<SRelaisSettings>> RqModbus::getRelaisSettings()
{
    std::shared_ptr<CommonModbus> cm = requireCm();
    const std::optional<ModbusRegisterConfig> reg = cm->findRegisterById(relaisId);

    // The defaults name the units of the loaded unit definition.
    SRelaisSettings settings = rqRelaisDefaults();

    // Without the register the defaults are the answer, unlike the analog getter's empty record.
    if (!reg)
        co_return settings;
    const std::optional<QByteArray> bytes = co_await cm->getBytes(*reg);
    // A register that exists but gives no answer raises here, whereas get4_20mASettings answers
    // none in that case.
    if (!bytes)
        throw Exception(QStringLiteral("getRelaisSettings: %1 can not be read").arg(relaisId));
    relaisFromBlock(*cm, *bytes, settings);
    co_return settings;
}

QCoro::Task<> RqModbus::setRelaisSettings(SRelaisSettings settings)
{
    std::shared_ptr<CommonModbus> cm = requireCm();
    const QByteArray bytes = relaisBlock(*cm, settings);
    const ModbusRegisterConfig reg = requireRegister(cm->findRegisterById(relaisId), relaisId);
    co_await cm->setBytes(reg, bytes);
}

QCoro::Task<std::optional<displaySetting>> RqModbus::getDisplaySet()
{
    std::shared_ptr<CommonModbus> cm = requireCm();
    // Both blocks or none: a half-read record would pass defaults off as the sensor's.
    const ModbusRegisterConfig rotate = requireRegister(cm->findRegisterById(rotateLcdId), rotateLcdId);
    const ModbusRegisterConfig backlight = requireRegister(cm->findRegisterById(backlightId), backlightId);
    displaySetting settings;
    // requireRegister has already raised if either id is missing from the map. From here a silent
    // block ends the read with none, and the flags are read before the brightness.
    const std::optional<QByteArray> flags = co_await cm->getBytes(rotate);
    if (!flags)
        co_return std::nullopt;
    requireBlockSize(*flags, displayBlockSize, rotateLcdId);
    rqRotateLcdFromBlock(*flags, settings);
    const std::optional<QByteArray> brightness = co_await cm->getBytes(backlight);
    if (!brightness)
        co_return std::nullopt;
    requireBlockSize(*brightness, displayBlockSize, backlightId);
    settings.brightness = rqBrightnessFromBlock(*brightness);
    co_return settings;
}

QCoro::Task<> RqModbus::setDisplaySet(displaySetting settings)
{
    std::shared_ptr<CommonModbus> cm = requireCm();
    // Both registers are looked up before the first write, so a map lacking the backlight block
    // aborts without changing the flags.
    const ModbusRegisterConfig rotate = requireRegister(cm->findRegisterById(rotateLcdId), rotateLcdId);
    const ModbusRegisterConfig backlight = requireRegister(cm->findRegisterById(backlightId), backlightId);
    co_await cm->setBytes(rotate, rqRotateLcdBlock(settings));
    // The sensor takes its time to apply the display flags before the next write.
    co_await delay(1s);
    co_await cm->setBytes(backlight, rqBacklightBlock(settings));
}

QCoro::Task<std::optional<std::uint32_t>> RqModbus::getErrorcode()
{
    std::shared_ptr<CommonModbus> cm = requireCm();
    // The status word is read from its fixed address rather than through the register map, so it
    // does not depend on the map having an entry for it.
    co_return co_await cm->getU32(statusWordAddress);
}
