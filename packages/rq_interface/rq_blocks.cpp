/*
 * Packs display settings into the two-byte "IdRotateLcd" and "IdBacklightSet" images and reads
 * them back. No word-order codec is involved, because each field is a single byte or a fixed
 * high-then-low pair. It also builds the starting relay settings from the loaded unit definition.
 */
#include "rq_interface/rq_blocks.h"

#include "qr_utils/errors.h"
#include "sensor_config/config_manager.h"
#include "sensor_config/unit_config.h"

QByteArray rqRotateLcdBlock(const displaySetting &settings)
{
    QByteArray bytes(kRqDisplayBlockSize, '\0');
    // Only the low byte survives: a dim time-out of 300 is sent as 44.
    bytes[0] = static_cast<char>(settings.dimTimeout & 0xFF);
    bytes[1] = static_cast<char>((settings.rotate ? 1 : 0) | (settings.dim ? 2 : 0) | (settings.keyLock ? 4 : 0));
    return bytes;
}

void rqRotateLcdFromBlock(const QByteArray &bytes, displaySetting &settings)
{
    const auto flags = static_cast<quint8>(bytes.at(1));
    settings.rotate = (flags & 1) != 0;
    settings.dim = (flags & 2) != 0;
    settings.keyLock = (flags & 4) != 0;
    settings.dimTimeout = static_cast<quint8>(bytes.at(0));
}

QByteArray rqBacklightBlock(const displaySetting &settings)
{
    QByteArray bytes(kRqDisplayBlockSize, '\0');
    bytes[0] = static_cast<char>((settings.brightness >> 8) & 0xFF);
    bytes[1] = static_cast<char>(settings.brightness & 0xFF);
    return bytes;
}

int rqBrightnessFromBlock(const QByteArray &bytes)
{
    // High byte first: bytes 0x01 and 0x2C give 1 * 256 + 44 = 300. Both reads need two bytes, and
    // callers check the size beforehand.
    return static_cast<quint8>(bytes.at(0)) * 256 + static_cast<quint8>(bytes.at(1));
}

SRelaisSettings rqRelaisDefaults()
{
    const std::shared_ptr<const UnitConfig> units = ConfigManager::instance().units();
    const std::optional<Unit> volume = units->findByLabel(QStringLiteral("m³"));
    const std::optional<Unit> volumeFlow = units->findByLabel(QStringLiteral("m³/h"));
    // When both labels are missing, the message names "m³" only.
    if (!volume || !volumeFlow)
        throw Exception(QStringLiteral("Unit %1 is not defined in the unit definition")
                            .arg(volume ? QStringLiteral("m³/h") : QStringLiteral("m³")));
    SRelaisSettings settings;
    settings.pulseUnit = static_cast<int>(volume->value);
    settings.alarmUnit = static_cast<int>(volumeFlow->value);
    return settings;
}
