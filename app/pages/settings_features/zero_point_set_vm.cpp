/*
 * Reads the zero point mode once at the start, then polls the flow unit, the zero point and the
 * status word, and derives a calibration status from them. The set, calibrate and reset writes go
 * through betweenPolls, so none of them overlaps a poll. Every coroutine checks its guard after
 * each await, so a view model disposed in the meantime changes no state. Each write sends the mode
 * index first and the value second. Before writing, "Set" also checks the mode, the unit, the
 * parameter's minimum and the measuring range read from the sensor; a value at or above that range
 * only raises a notice.
 */
#include "pages/settings_features/zero_point_set_vm.h"

#include "global_logger/global_logger.h"
#include "param_config/para_vm_helpers.h"
#include "qr_utils/async.h"
#include "sensor_config/parameter_lookup.h"

#include <QLocale>

using namespace para_vm_helpers;

namespace {

const QString zeroPointId = QStringLiteral("IdZerPnt");
const QString modeId = QStringLiteral("IdZerPntSet");

// The shortest decimal form that reads back as the same number, ".0" for a whole one.
QString shortestText(double value)
{
    // Shortest text that reads back as the same double. For example, 5 gives "5" and then "5.0",
    // while 0.25 stays "0.25"; NaN and infinities get no ".0".
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

ZeroPointSetVm::ZeroPointSetVm(CommunicationService &comserv, QObject *parent) : PollingFeatureVm(comserv, parent) {}

ZeroPointSetVm::~ZeroPointSetVm() = default;

QString ZeroPointSetVm::statusText(ZPointCalibrStatusEnum status)
{
    switch (status) {
    case ZPointCalibrStatusEnum::undef:
        // An unknown status has no text, so the status label shows nothing.
        return {};
    case ZPointCalibrStatusEnum::notCalibrated:
        return QStringLiteral("Not Calibrated!");
    case ZPointCalibrStatusEnum::running:
        return QStringLiteral("Calibration Running...");
    case ZPointCalibrStatusEnum::calibrated:
        return QStringLiteral("Calibrated");
    case ZPointCalibrStatusEnum::error:
        return QStringLiteral("Zero Point is not stable");
    case ZPointCalibrStatusEnum::reset:
        return QStringLiteral("Reset ...");
    case ZPointCalibrStatusEnum::set:
        return QStringLiteral("Set zero point manual ...");
    }
    // Reached only by a value outside the listed enumerators.
    return {};
}

// The two failure states share one colour, the three transient states (running, reset, set) share
// another, and calibrated has its own. Unknown falls through to white.
QColor ZeroPointSetVm::statusColor(ZPointCalibrStatusEnum status)
{
    switch (status) {
    case ZPointCalibrStatusEnum::notCalibrated:
    case ZPointCalibrStatusEnum::error:
        return QColor(0xd3, 0x2f, 0x2f);
    case ZPointCalibrStatusEnum::running:
    case ZPointCalibrStatusEnum::reset:
    case ZPointCalibrStatusEnum::set:
        return QColor(0xf5, 0x7c, 0x00);
    case ZPointCalibrStatusEnum::calibrated:
        return QColor(0x38, 0x8e, 0x3c);
    case ZPointCalibrStatusEnum::undef:
        break;
    }
    return QColor(Qt::white);
}

// The checks run in order, so the unstable bit wins over everything else. For example, status word
// 0x2000 with zero point 0.3 gives error, while word 0 with 0.3 gives calibrated.
ZPointCalibrStatusEnum ZeroPointSetVm::deriveStatus(std::optional<qint64> statusWord, double zeroPoint,
                                                    ZPointCalibrStatusEnum before)
{
    if (!statusWord)
        return ZPointCalibrStatusEnum::undef;
    if (*statusWord & unstableBit)
        return ZPointCalibrStatusEnum::error;
    // A zero point that could not be read says nothing about the calibration.
    if (std::isnan(zeroPoint))
        return ZPointCalibrStatusEnum::undef;
    if (zeroPoint != 0.0)
        return ZPointCalibrStatusEnum::calibrated;
    // A zero point of 0 keeps a running calibration running. After any other state, 0 means not
    // calibrated, so a reset (which writes 0) reads back as not calibrated.
    return before == ZPointCalibrStatusEnum::running ? before : ZPointCalibrStatusEnum::notCalibrated;
}

void ZeroPointSetVm::setMode(ZeroPointMode mode)
{
    // The user's choice replaces a mode that could not be read, and the note about it.
    if (!m_mode)
        setMessage({});
    assign(m_mode, std::optional<ZeroPointMode>(mode), &ZeroPointSetVm::changed);
}

void ZeroPointSetVm::onStart()
{
    // Not awaited: the start does not wait for the mode read.
    runDetached(init());
}

QCoro::Task<> ZeroPointSetVm::init()
{
    // The guard reads false once the view model is disposed; each await is followed by a check of
    // it.
    const Guard guard = this->guard();
    // The unit list comes from the parameter definitions; if there is none, the list is empty.
    m_flowUnits = getDropDownItems(QStringLiteral("IdUnitFlow")).value_or(DropDownItems{});
    try {
        const SensorInterfacePtr iface = currentInterface();
        // This throw lands in the catch below, which sets the message and starts no polling.
        if (!iface)
            throw std::runtime_error("Sensor is not selected.");
        const std::optional<ParaValue> mode = co_await getParaValue(iface, modeId);
        if (!guard)
            co_return;
        // A mode that could not be read stays unknown: "Set" would otherwise write the
        // zero-point mode over a sensor set to cut off low flow.
        if (const std::optional<qint64> index = toInt(mode))
            m_mode = *index == 1 ? ZeroPointMode::lowFlowCutOff : ZeroPointMode::zeroPoint;
        else
            setMessage(LocalText("The mode could not be read. Choose Zero Point or Low Flow Cut Off."));
        // A read integer of 1 has become low flow cut-off and any other integer zero point; a mode
        // that was not read leaves m_mode empty.
        notify();
        startPolling();
    } catch (const std::exception &error) {
        if (!guard)
            co_return;
        GlobalLogger::error(QStringLiteral("Error reading the zero point mode"), QString::fromUtf8(error.what()));
        setMessage(LocalText("Reading from the sensor failed: %1", {QString::fromUtf8(error.what())}));
        notify();
    }
}

QCoro::Task<> ZeroPointSetVm::poll(SensorInterfacePtr iface)
{
    const Guard guard = this->guard();
    // The three reads run one after another on the same interface.
    const std::optional<DropDownItem> unit = co_await getSelectedItem(iface, QStringLiteral("IdUnitFlow"));
    if (!guard)
        co_return;
    const std::optional<ParaValue> value = co_await getParaValue(iface, zeroPointId);
    if (!guard)
        co_return;
    const std::optional<ParaValue> status = co_await getParaValue(iface, QStringLiteral("IdStatus"));
    if (!guard)
        co_return;
    // State changes only after all three reads have returned with the guard intact. A poll cut
    // short by disposal or by an exception keeps the previous unit, value and status.
    m_unit = unit;
    m_polled = true;
    m_zeroPoint = toDouble(value);
    // The previous status is passed as "before", so a running calibration survives a poll that
    // still reads 0.
    m_status = deriveStatus(toInt(status), m_zeroPoint, m_status);
}

QCoro::Task<bool> ZeroPointSetVm::writeModeAndValue(SensorInterfacePtr iface, qint64 mode, double value)
{
    const Guard guard = this->guard();
    // The mode is written first and stays written even if the value is then refused.
    const std::optional<bool> modeWritten = co_await setParaValue(iface, modeId, ParaValue(mode));
    if (!guard)
        co_return false;
    // No result at all means the parameter is unknown; the exception goes to betweenPolls, which
    // logs it after its failure text.
    if (!modeWritten)
        throw std::runtime_error("IdZerPntSet is not defined.");
    const std::optional<bool> valueWritten = co_await setParaValue(iface, zeroPointId, ParaValue(value));
    if (!guard)
        co_return false;
    if (!valueWritten)
        throw std::runtime_error("IdZerPnt is not defined.");
    // The sensor answered but refused one of the writes; this gives a shown message, not an
    // exception.
    if (!*modeWritten || !*valueWritten) {
        GlobalLogger::error(QStringLiteral("setParaValue return with false"));
        setMessage(LocalText("The sensor did not accept the value."));
        co_return false;
    }
    co_return true;
}

QCoro::Task<> ZeroPointSetVm::setZeroPoint(double value)
{
    const Guard guard = this->guard();
    // Cleared on each "Set", so maxValueNotice() only ever reflects the last one.
    m_notice.clear();
    // Made before the co_await: GCC 12 destroys temporaries of an awaited call twice.
    std::function<QCoro::Task<>()> write = [this, value, guard]() -> QCoro::Task<> {
        // The interface is taken when the write runs, which may be after a running poll has ended.
        const SensorInterfacePtr iface = currentInterface();
        if (!iface)
            throw std::runtime_error("Sensor is not selected.");
        // Nothing the sensor's state could not confirm is written: the mode and the unit
        // the value is given in must be known.
        if (!m_mode) {
            setMessage(LocalText("Nothing written: the mode could not be read. Choose Zero Point or Low Flow Cut Off."));
            co_return;
        }
        if (!m_unit) {
            setMessage(LocalText("Nothing written: the flow unit could not be read."));
            co_return;
        }
        const qint64 mode = qint64(*m_mode);
        // Below the definition's minimum lies the calibration trigger (-1).
        const std::optional<Parameter> parameter = getParameterById(zeroPointId);
        // Without a definition, or without a minimum in it, only NaN is refused here. For example,
        // with a minimum of 0, the value -1 is refused.
        const std::optional<double> minimum = parameter ? parameter->dfMin : std::nullopt;
        if (std::isnan(value) || (minimum && value < *minimum)) {
            setMessage(LocalText("Value must be ≥ ", {}, minimum ? shortestText(*minimum) : QString()));
            co_return;
        }
        const std::optional<ParaValue> maximumRead = co_await getParaValue(iface, QStringLiteral("IdMaxFlowDisplay"));
        if (!guard)
            co_return;
        const double maximum = toDouble(maximumRead);
        if (std::isnan(maximum)) {
            setMessage(LocalText("Nothing written: the maximum flow could not be read."));
            co_return;
        }
        // A value equal to the maximum is refused too. For example, with maximum 100, "Set" of 100
        // gives "Max Val = 100.0" followed by the unit's label, and nothing is written.
        if (!(value < maximum)) {
            m_notice = QStringLiteral("Max Val = %1 %2").arg(shortestText(maximum), m_unit->label);
            // The operation (and with it the polling) waits until the information is closed.
            if (m_noticeHandler) {
                // A copy of the handler is called, so replacing the handler while the notice is
                // open does not affect the one awaited here.
                NoticeHandler show = m_noticeHandler;
                auto shown = show(QStringLiteral("Information"), m_notice);
                co_await std::move(shown);
            } else {
                // With no handler set, the information leaves through fail().
                fail(QStringLiteral("Information"), m_notice);
            }
            co_return;
        }
        const bool written = co_await writeModeAndValue(iface, mode, value);
        if (!written || !guard)
            co_return;
        // The local state is set at once, so the view shows the new value and status before the
        // next poll.
        m_zeroPoint = value;
        m_status = ZPointCalibrStatusEnum::set;
        notify();
        // The write counts as running for 2000 ms more; polling resumes only after this wait plus
        // resumeDelay.
        co_await delay(settleTime);
    };
    co_await betweenPolls(std::move(write), QStringLiteral("Error setting ZeroPoint: "));
}

QCoro::Task<> ZeroPointSetVm::calibrateZeroPoint()
{
    // Made before the co_await: GCC 12 destroys temporaries of an awaited call twice.
    std::function<QCoro::Task<>()> write = [this, guard = this->guard()]() -> QCoro::Task<> {
        const SensorInterfacePtr iface = currentInterface();
        if (!iface)
            throw std::runtime_error("Sensor is not selected.");
        // -1 starts the sensor's own calibration.
        const bool written = co_await writeModeAndValue(iface, qint64(ZeroPointMode::zeroPoint), -1.0);
        if (!written || !guard)
            co_return;
        m_zeroPoint = -1.0;
        m_status = ZPointCalibrStatusEnum::running;
        notify();
        co_await delay(settleTime);
    };
    co_await betweenPolls(std::move(write), QStringLiteral("Error calibrate ZeroPoint: "));
}

QCoro::Task<> ZeroPointSetVm::resetZeroPoint()
{
    // Made before the co_await: GCC 12 destroys temporaries of an awaited call twice.
    std::function<QCoro::Task<>()> write = [this, guard = this->guard()]() -> QCoro::Task<> {
        const SensorInterfacePtr iface = currentInterface();
        if (!iface)
            throw std::runtime_error("Sensor is not selected.");
        const bool written = co_await writeModeAndValue(iface, qint64(ZeroPointMode::zeroPoint), 0.0);
        if (!written || !guard)
            co_return;
        // Zero point mode and 0 are written; unless the unstable bit is set, the next poll then
        // derives not calibrated.
        m_zeroPoint = 0.0;
        m_status = ZPointCalibrStatusEnum::reset;
        notify();
        co_await delay(settleTime);
    };
    co_await betweenPolls(std::move(write), QStringLiteral("Error resetting ZeroPoint: "));
}
