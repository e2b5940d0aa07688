/*
 * Backs the average values feature. It reads the averaging time once in init, which then starts
 * the base class's polling; each poll reads a fixed list of parameters one after another into
 * m_rows, and the base notifies the view when the poll ends. The averaging-time write and the two
 * resets go through betweenPolls, which pauses polling while they run, and each waits writePause
 * before talking to the sensor.
 */
#include "pages/settings_features/avg_values_set_vm.h"

#include "global_logger/global_logger.h"
#include "param_config/para_vm_helpers.h"
#include "qr_utils/async.h"
#include "sensor_config/parameter_lookup.h"

using namespace para_vm_helpers;

namespace {

// One parameter serves the limits lookup in the constructor, the read in init, and the write and
// read-back in writeAvgTimespan.
const QString timespanId = QStringLiteral("IdAvTime");

// What one poll reads, in order: a value into a field of a row, or a row's unit.
enum class Field { min, max, avg, unit };
struct Read {
    const char *id;
    AvgValuesSetVm::Quantity quantity;
    Field field;
};

// These are read in this order on every poll. Consumption has only an average, so its min and max
// keep their initial NaN.
constexpr Read commonReads[] = {
    {"IdFlowMinDisplay", AvgValuesSetVm::flow, Field::min},
    {"IdFlowMaxDisplay", AvgValuesSetVm::flow, Field::max},
    {"IdFlowAvDisplay", AvgValuesSetVm::flow, Field::avg},
    {"IdUnitFlow", AvgValuesSetVm::flow, Field::unit},
    {"IdVelocityMinDisplay", AvgValuesSetVm::velocity, Field::min},
    {"IdVelocityMaxDisplay", AvgValuesSetVm::velocity, Field::max},
    {"IdVelocityAvDisplay", AvgValuesSetVm::velocity, Field::avg},
    {"IdUnitVelocity", AvgValuesSetVm::velocity, Field::unit},
    {"IdConsumptionAvDisplay", AvgValuesSetVm::consumption, Field::avg},
    {"IdUnitConsumption", AvgValuesSetVm::consumption, Field::unit},
    {"IdGasTempMinDisplay", AvgValuesSetVm::temperature, Field::min},
    {"IdGasTempMaxDisplay", AvgValuesSetVm::temperature, Field::max},
    {"IdGasTempAvDisplay", AvgValuesSetVm::temperature, Field::avg},
    {"IdUnitTemp", AvgValuesSetVm::temperature, Field::unit},
};

// These are read only when the option board has the pressure bit. Pressure has no average entry,
// so its avg stays NaN.
constexpr Read pressureReads[] = {
    {"IdSyspressMinDisplay", AvgValuesSetVm::pressure, Field::min},
    {"IdSyspressMaxDisplay", AvgValuesSetVm::pressure, Field::max},
    {"IdUnitPress", AvgValuesSetVm::pressure, Field::unit},
};

void store(AvgValuesSetVm::Row &row, Field field, const std::optional<ParaValue> &value)
{
    switch (field) {
    case Field::min:
        row.min = toDouble(value);
        break;
    case Field::max:
        row.max = toDouble(value);
        break;
    case Field::avg:
        row.avg = toDouble(value);
        break;
    case Field::unit:
        row.unit = toUnit(value);
        break;
    }
}

} // namespace

AvgValuesSetVm::AvgValuesSetVm(CommunicationService &comserv, QObject *parent) : PollingFeatureVm(comserv, parent)
{
    if (const std::optional<Parameter> parameter = getParameterById(timespanId)) {
        // Limits missing from the definition fall back to 1 and 1440; without any definition,
        // m_range keeps its initial values.
        m_range = {int(parameter->dfMin.value_or(1)), int(parameter->dfMax.value_or(1440))};
    }
}

AvgValuesSetVm::~AvgValuesSetVm() = default;

void AvgValuesSetVm::onStart()
{
    runDetached(init());
}

void AvgValuesSetVm::setAvgTimespan(int minutes)
{
    // notify runs only when assign returns true.
    if (assign(m_timespan, minutes, &AvgValuesSetVm::timespanChanged))
        notify();
}

QCoro::Task<> AvgValuesSetVm::init()
{
    const Guard guard = this->guard();
    try {
        const SensorInterfacePtr iface = currentInterface();
        if (!iface)
            throw std::runtime_error("Sensor is not selected.");
        const std::optional<ParaValue> value = co_await getParaValue(iface, timespanId);
        if (!guard)
            co_return;
        // Setting both the edited and the saved value makes isTimespanDirty false right after
        // loading. An unreadable value leaves m_saved empty, which also reads as not dirty.
        if (const std::optional<qint64> minutes = toInt(value)) {
            m_timespan = int(*minutes);
            m_saved = m_timespan;
        } else {
            setMessage(LocalText("The averaging time could not be read."));
        }
        notify();
        // Polling starts only here, so an exception above leaves the table unpolled.
        startPolling();
    } catch (const std::exception &error) {
        if (!guard)
            co_return;
        GlobalLogger::error(QStringLiteral("Error reading the averaging time"), QString::fromUtf8(error.what()));
        setMessage(LocalText("Reading from the sensor failed: %1", {QString::fromUtf8(error.what())}));
        notify();
    }
}

QCoro::Task<> AvgValuesSetVm::poll(SensorInterfacePtr iface)
{
    const Guard guard = this->guard();
    for (const Read &read : commonReads) {
        const std::optional<ParaValue> value = co_await getParaValue(iface, QString::fromLatin1(read.id));
        if (!guard)
            co_return;
        store(m_rows[read.quantity], read.field, value);
    }
    const std::optional<ParaValue> board = co_await getParaValue(iface, QStringLiteral("IdOptionboard"));
    if (!guard)
        co_return;
    const std::optional<qint64> bits = toInt(board);
    // Example: an option board value of 0x21 has bit 0x20 set, so pressure is read. An unreadable
    // board value counts as no board.
    m_pressure = bits && (*bits & pressureBoardBit);
    // Without the board, the pressure row keeps whatever an earlier poll stored in it.
    if (!m_pressure)
        co_return;
    for (const Read &read : pressureReads) {
        const std::optional<ParaValue> value = co_await getParaValue(iface, QString::fromLatin1(read.id));
        if (!guard)
            co_return;
        store(m_rows[read.quantity], read.field, value);
    }
}

QCoro::Task<> AvgValuesSetVm::writeAvgTimespan()
{
    // Taken now, because the write may start only after a running poll ends, and later edits must
    // not change what is sent.
    const int wanted = m_timespan;
    // The range is inclusive: with 1 to 1440, both 1 and 1440 are written, while 0 or 1441 only
    // produce the message.
    if (wanted < m_range.first || wanted > m_range.second) {
        setMessage(LocalText("Value must be between %1 and %2.",
                             {QString::number(m_range.first), QString::number(m_range.second)}));
        notify();
        co_return;
    }
    // Made before the co_await: GCC 12 destroys temporaries of an awaited call twice.
    std::function<QCoro::Task<>()> write = [this, wanted, guard = this->guard()]() -> QCoro::Task<> {
        const SensorInterfacePtr iface = currentInterface();
        if (!iface)
            throw std::runtime_error("Sensor is not selected.");
        co_await delay(writePause);
        if (!guard)
            co_return;
        // A refusal is reported, but the read-back below still runs.
        const std::optional<bool> written = co_await setParaValue(iface, timespanId, ParaValue(qint64(wanted)));
        if (!guard)
            co_return;
        if (!written.value_or(false))
            setMessage(LocalText("The sensor did not accept the value."));
        co_await delay(writePause);
        if (!guard)
            co_return;
        // What the sensor holds now, whether it took the value or not.
        const std::optional<ParaValue> readBack = co_await getParaValue(iface, timespanId);
        if (!guard)
            co_return;
        const std::optional<qint64> now = toInt(readBack);
        if (now) {
            // The read-back becomes both the saved and the shown value, so the field is not dirty
            // after a Set even when the sensor kept another value. If it cannot be read, both stay
            // as they were.
            m_saved = int(*now);
            setAvgTimespan(int(*now));
        }
    };
    co_await betweenPolls(std::move(write), QStringLiteral("Error setting Average Timespan: "));
}

QCoro::Task<> AvgValuesSetVm::writeReset(QString id, QString failureLog)
{
    // Made before the co_await: GCC 12 destroys temporaries of an awaited call twice.
    std::function<QCoro::Task<>()> write = [this, id, guard = this->guard()]() -> QCoro::Task<> {
        const SensorInterfacePtr iface = currentInterface();
        if (!iface)
            throw std::runtime_error("Sensor is not selected.");
        co_await delay(writePause);
        if (!guard)
            co_return;
        // A reset is a write of two zero bytes to its parameter. Its result is checked only while
        // the view model is alive.
        const std::optional<bool> written =
            co_await setParaValue(iface, id, ParaValue(QByteArray(2, '\0')));
        if (guard && !written.value_or(false))
            setMessage(LocalText("The sensor did not accept the value."));
    };
    co_await betweenPolls(std::move(write), std::move(failureLog));
}

// Both clears share writeReset and differ only in parameter and log prefix.
QCoro::Task<> AvgValuesSetVm::clearAv()
{
    co_await writeReset(QStringLiteral("IdResetAv"), QStringLiteral("Error clearing AV: "));
}

QCoro::Task<> AvgValuesSetVm::clearMinMax()
{
    co_await writeReset(QStringLiteral("IdResetMinMax"), QStringLiteral("Error clearing Min/Max: "));
}
