/*
 * Stands in for an RQ-family sensor without any input or output: every task finishes at once with
 * a fixed, random or computed answer. getPara passes the parameter's id and data type with the
 * current local time to simulatedValue. That function tries the three date ids, then the fixed
 * table, then the unused gas slots, and last falls back on the data type. connect and disconnect
 * only flip m_connected, which isConnected reports; no other operation here reads or changes
 * state. The relay record starts from rqRelaisDefaults, so it needs the unit definition loaded
 * just as the Modbus interface does.
 */
#include "rq_sim/rq_sim.h"

#include "rq_interface/rq_blocks.h"

#include "global_logger/global_logger.h"
#include "qr_utils/errors.h"
#include "sensor_config/parameter_config.h"

#include <QDate>
#include <QRandomGenerator>
#include <QTime>

namespace {

qint64 secondsSince1970(const QDateTime &time)
{
    // Seconds since the epoch in UTC, so a local time is converted through its time zone first.
    return time.toSecsSinceEpoch();
}

double randomReal()
{
    // Uniform in [1, 200).
    return QRandomGenerator::global()->generateDouble() * 199.0 + 1.0;
}

qint64 randomInteger()
{
    // 0 to 998876.
    return QRandomGenerator::global()->bounded(998877);
}

} // namespace

RqSim::RqSim() = default;
RqSim::~RqSim() = default;

QDateTime RqSim::fiveYearsLater(const QDateTime &localTime)
{
    const QDate date = localTime.date();
    // Building the date from the first of the month and adding the days lets a
    // missing 29 February run over into March instead of being cut back to the 28th.
    const QDate later = QDate(date.year() + 5, date.month(), 1).addDays(date.day() - 1);
    // The time of day and the time spec are carried over, so a local input stays local.
    return QDateTime(later, localTime.time(), localTime.timeSpec());
}

std::optional<ParaValue> RqSim::simulatedValue(const QString &sId, const QString &sDatatype, const QDateTime &now)
{
    struct Fixed {
        const char *id;
        ParaValue value;
    };
    // The table is built once on the first call. Ids are matched exactly and case-sensitively, and
    // the first hit wins.
    static const Fixed fixed[] = {
        {"IdProdcode", qint64(112233)},
        {"IdPartnr", qint64(6951234)},
        {"IdSwVersion", qint64(262160)},
        {"IdSerial", qint64(12345678)},
        {"IdHwVersion", qint64(65541)},
        {"IdUnitConsumption", qint64(24)},
        {"IdUnitFlow", qint64(14)},
        {"IdUnitLength", qint64(69)},
        {"IdUnitPress", qint64(37)},
        {"IdUnitTemp", qint64(1)},
        {"IdUnitVelocity", qint64(10)},
        {"IdUnitHumidity", qint64(3)},
        {"IdPipeDiameter", 53.1},
        {"IdRefTemp", 0.0},
        {"IdRefPress", 1013.25},
        {"IdSysPress", 5000.0},
        {"IdOptionboard", qint64(32)},
        {"IdRuntime", qint64(111111)},
        {"IdLocation", QStringLiteral("Simulation")},
        {"IdZerPntSet", qint64(0)},
        {"IdZerPnt", 2.34},
        {"IdStatus", qint64(0)},
        {"IdGasIdx0", QStringLiteral("Air")},
        {"IdCalibrGasIdx", qint64(0)},
        {"IdGasSubType", qint64(5)},
        {"IdAnalogSettings", qint64(2)},
    };

    // The three date ids are answered before the table. The calibration date is now, the
    // production date is a fixed local moment, and the next calibration is five years after now.
    if (sId == QLatin1String("IdCaldate"))
        return ParaValue(secondsSince1970(now));
    if (sId == QLatin1String("IdProddate"))
        return ParaValue(secondsSince1970(QDateTime(QDate(2022, 10, 15), QTime(12, 0, 0), Qt::LocalTime)));
    if (sId == QLatin1String("IdNextCalDate"))
        return ParaValue(secondsSince1970(fiveYearsLater(now)));
    // IdGasIdx0 sits in the table, so only the higher slots reach the prefix check below.
    for (const Fixed &entry : fixed) {
        if (sId == QLatin1String(entry.id))
            return entry.value;
    }
    // "IdGasIdx1" to "IdGasIdx14": the unused gas slots.
    if (sId.startsWith(QLatin1String("IdGasIdx"))) {
        bool isNumber = false;
        const int slot = sId.mid(8).toInt(&isNumber);
        // The round-trip comparison rejects spellings that toInt accepts: "IdGasIdx01" parses as
        // 1, but "01" differs from "1", so it falls through to the data-type rules like any
        // unknown id.
        if (isNumber && slot >= 1 && slot <= 14 && sId.mid(8) == QString::number(slot))
            return ParaValue(QString());
    }

    // Data types are compared exactly, so "Double" or "UINT16" end up with the "Default" string.
    if (sDatatype == QLatin1String("datetime"))
        return ParaValue(secondsSince1970(now));
    if (sDatatype == QLatin1String("double") || sDatatype == QLatin1String("float"))
        return ParaValue(randomReal());
    if (sDatatype == QLatin1String("uint16") || sDatatype == QLatin1String("uint32")
        || sDatatype == QLatin1String("int16") || sDatatype == QLatin1String("int32"))
        return ParaValue(randomInteger());
    return ParaValue(QStringLiteral("Default"));
}

QCoro::Task<> RqSim::init()
{
    co_return;
}

QCoro::Task<bool> RqSim::connect(bool assumeAbcd)
{
    // The word-order hint has no meaning without a link, and connecting always succeeds.
    Q_UNUSED(assumeAbcd);
    GlobalLogger::info(QStringLiteral("Connect"));
    m_connected = true;
    co_return true;
}

QCoro::Task<> RqSim::disconnect()
{
    GlobalLogger::info(QStringLiteral("disconnect"));
    m_connected = false;
    co_return;
}

QCoro::Task<bool> RqSim::isConnected()
{
    co_return m_connected;
}

QCoro::Task<bool> RqSim::getConnectionStatus()
{
    // Answers true whether or not connect was called.
    co_return true;
}

QCoro::Task<std::optional<ParaValue>> RqSim::getPara(Parameter para)
{
    // The current local time feeds the date ids, so calibration dates move with the clock.
    co_return simulatedValue(para.sId, para.sDatatype, QDateTime::currentDateTime());
}

QCoro::Task<bool> RqSim::setPara(Parameter para, ParaValue value)
{
    Q_UNUSED(para);
    Q_UNUSED(value);
    co_return true;
}

QCoro::Task<std::optional<std::uint32_t>> RqSim::getU32(int address)
{
    Q_UNUSED(address);
    co_return 10u;
}

QCoro::Task<std::optional<double>> RqSim::getFloat(int address)
{
    Q_UNUSED(address);
    co_return randomReal();
}

QCoro::Task<> RqSim::setU32(int, std::uint32_t)
{
    co_return;
}

QCoro::Task<> RqSim::setFloat(int, double)
{
    co_return;
}

QCoro::Task<std::optional<QByteArray>> RqSim::getBytes(ModbusRegisterConfig reg)
{
    // A block of zeros, two bytes per register.
    co_return QByteArray(static_cast<qsizetype>(qMax<qint64>(reg.len, 0) * 2), '\0');
}

// A sensor reached this way could not take these writes: they fail, so that no page
// reports a write that nothing received.
QCoro::Task<> RqSim::writeBytes(ModbusRegisterConfig, QByteArray)
{
    throw UnsupportedError(QStringLiteral("Byte writes are not supported by RqSim."));
    // The co_return makes this a coroutine, so the exception is delivered through the task when it
    // is awaited.
    co_return;
}

QCoro::Task<> RqSim::writeSecureRegister(int, std::uint32_t)
{
    throw UnsupportedError(QStringLiteral("Secure register writes are not supported by RqSim."));
    co_return;
}

QCoro::Task<> RqSim::forceWordOrder(bool)
{
    co_return;
}

QCoro::Task<std::optional<std::uint32_t>> RqSim::getCodeSignatureApp()
{
    // The same number as the bootloader signature below.
    co_return simulatedCodeSignature;
}

QCoro::Task<std::optional<std::uint32_t>> RqSim::getCodeSignatureSensorModule()
{
    co_return 33333336u;
}

QCoro::Task<std::optional<std::uint32_t>> RqSim::getCodeSignatureBtldr()
{
    co_return 11111114u;
}

QCoro::Task<QString> RqSim::getRTCount()
{
    co_return QStringLiteral("100d 4h 22m 3s");
}

QCoro::Task<> RqSim::setGatewayMode(int)
{
    co_return;
}

QCoro::Task<> RqSim::setFactoryMode()
{
    GlobalLogger::info(QStringLiteral("setFactoryMode"));
    co_return;
}

QCoro::Task<> RqSim::quitFactoryMode()
{
    GlobalLogger::info(QStringLiteral("quitFactoryMode"));
    co_return;
}

QCoro::Task<> RqSim::setFactoryDefaults()
{
    co_return;
}

QCoro::Task<> RqSim::resetDevice()
{
    co_return;
}

QCoro::Task<> RqSim::resetDeviceToBoot()
{
    co_return;
}

QCoro::Task<> RqSim::connectBtldrSerial(bool, int, QString)
{
    co_return;
}

QCoro::Task<> RqSim::erasePrgMem(int)
{
    co_return;
}

QCoro::Task<> RqSim::erasePages(int, int, int)
{
    co_return;
}

QCoro::Task<> RqSim::setFlashPage(int)
{
    co_return;
}

QCoro::Task<> RqSim::writeFlashPageData(QList<quint16>)
{
    co_return;
}

QCoro::Task<> RqSim::cmdFlashPage(int)
{
    co_return;
}

QCoro::Task<> RqSim::eraseExtFlash(std::uint32_t, int)
{
    co_return;
}

QCoro::Task<> RqSim::writeExtFlash(std::uint32_t, QList<quint16>)
{
    co_return;
}

QCoro::Task<int> RqSim::modbusFileOpen(QString, QString)
{
    co_return 1;
}

QCoro::Task<QByteArray> RqSim::modbusFileRead(int, std::uint32_t, int length)
{
    // As many zero bytes as asked for; a negative length gives none.
    co_return QByteArray(qMax(length, 0), '\0');
}

QCoro::Task<int> RqSim::modbusFileWrite(int, std::uint32_t, QByteArray data)
{
    // Reports every byte as written.
    co_return static_cast<int>(data.size());
}

QCoro::Task<> RqSim::modbusFileClose(int)
{
    co_return;
}

QCoro::Task<FileStatusMap> RqSim::modbusFileReadStatus(int)
{
    // The size travels under the same key as in the Modbus answer, so that the
    // firmware updater's size check works against the simulator too.
    co_return FileStatusMap{{QStringLiteral("size"), 1024},
                            {QStringLiteral("position"), 512},
                            {QStringLiteral("status"), 0}};
}

QCoro::Task<bool> RqSim::sendFile(QString, QByteArray)
{
    co_return true;
}

QCoro::Task<> RqSim::sensorUpdateCancel()
{
    co_return;
}

QCoro::Task<std::optional<Rs485Setting>> RqSim::getRs485()
{
    co_return Rs485Setting{1, 4, 0, 2, 1, 0xABCD};
}

QCoro::Task<> RqSim::setRs485(Rs485Setting)
{
    co_return;
}

QCoro::Task<std::optional<int>> RqSim::getMbTcpTimeout()
{
    co_return 10;
}

QCoro::Task<> RqSim::setMbTcpTimeout(int)
{
    co_return;
}

QCoro::Task<std::optional<mA4_20>> RqSim::get4_20mASettings()
{
    // Channel count 2 with both channels filled, so pages that show the second channel have data.
    mA4_20 settings(2);
    settings.errorBehaviour = 0;
    settings.channel1 = S4_20mA{1, 14, 0, 0.0, 500.0};
    settings.channel2 = S4_20mA{3, 1, 0, -20.0, 100.0};
    co_return settings;
}

QCoro::Task<> RqSim::set4_20mASettings(mA4_20)
{
    co_return;
}

QCoro::Task<std::optional<SRelaisSettings>> RqSim::getRelaisSettings()
{
    // The units of the loaded unit definition, as the Modbus interface takes them.
    SRelaisSettings settings = rqRelaisDefaults();
    // Only the mode and values are overridden. The units stay as rqRelaisDefaults found them, and
    // its Exception for a missing unit passes through.
    settings.relaisMode = 2;
    settings.pulseValue = 34.5;
    settings.pulsePolarity = 0;
    settings.alarmValue = 23.4;
    settings.alarmHysteresis = 1.234;
    settings.alarmLimit = 0;
    co_return settings;
}

QCoro::Task<> RqSim::setRelaisSettings(SRelaisSettings)
{
    co_return;
}

QCoro::Task<std::optional<displaySetting>> RqSim::getDisplaySet()
{
    co_return displaySetting{50, true, true, 11, false};
}

QCoro::Task<> RqSim::setDisplaySet(displaySetting)
{
    co_return;
}

QCoro::Task<std::optional<std::uint32_t>> RqSim::getErrorcode()
{
    // No bit is set, so no status message is active.
    co_return 0u;
}
