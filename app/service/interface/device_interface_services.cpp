/*
 * Connects the display, RS-485 and Modbus TCP interface controls to the sensor behind the
 * communication service's current interface. Display settings travel as one block through an
 * RQ-family interface. The RS-485 block is read into m_read, and a save writes that block back
 * with five edited fields replaced; it may then ask to restart the sensor, and it drops the
 * connection. Modbus TCP unit id, port and word order go through named parameters via the two
 * local helpers, while the time-out uses its own interface call. Option lists come from parameter
 * drop-downs and need no sensor.
 */
#include "service/interface/device_interface_services.h"

#include "global_logger/global_logger.h"
#include "param_config/para_vm_helpers.h"
#include "sensor_config/parameter_lookup.h"
#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_utils/errors.h"
#include "qr_widgets/common/dialogs.h"
#include "rq_interface/rq_interface.h"
#include "service/require_interface.h"

#include <cmath>

namespace {

std::shared_ptr<RqInterface> requireRq(CommunicationService &comserv)
{
    // Whatever requireInterface gives is cast to the RQ interface. Any other interface type makes
    // dynamic_pointer_cast yield null, which is reported as UnsupportedError, so the returned
    // pointer is never null.
    auto rq = std::dynamic_pointer_cast<RqInterface>(requireInterface(comserv));
    if (!rq)
        throw UnsupportedError(QStringLiteral("The display settings need a sensor of the RQ family."));
    return rq;
}

// Gives nullopt both when the read delivers nothing and when toInt cannot turn the value into a
// number, so callers cannot tell these two cases apart.
QCoro::Task<std::optional<int>> readIntParameter(SensorInterfacePtr iface, QString id)
{
    auto read = para_vm_helpers::getParaValue(std::move(iface), id);
    const std::optional<ParaValue> value = co_await std::move(read);
    const std::optional<qint64> number = para_vm_helpers::toInt(value);
    if (!number)
        co_return std::nullopt;
    co_return int(*number);
}

QCoro::Task<> writeIntParameter(SensorInterfacePtr iface, QString id, int value)
{
    // The id is looked up first, so an id without a parameter definition fails with its own
    // message before anything is sent.
    if (!getParameterById(id))
        throw Exception(QStringLiteral("%1 is not available on this sensor").arg(id));
    auto write = para_vm_helpers::setParaValue(std::move(iface), id, ParaValue(qint64(value)));
    const std::optional<bool> done = co_await std::move(write);
    // Only an explicit false counts as a refusal; a write that returns no answer (nullopt) passes
    // silently.
    if (done && !*done)
        throw Exception(L("The sensor did not accept the value."));
}

} // namespace

// --- display -----------------------------------------------------------------------------------------

QCoro::Task<DisplayIntValues> DisplayIntServiceImpl001::getDisplaySettings()
{
    auto rq = requireRq(m_comserv);
    const std::optional<displaySetting> read = co_await rq->getDisplaySet();
    const displaySetting s = requireRead(read, "The display settings");
    // Brightness is widened to double for the control; the other four fields pass through as read.
    co_return DisplayIntValues{double(s.brightness), s.rotate, s.dim, s.dimTimeout, s.keyLock};
}

QCoro::Task<> DisplayIntServiceImpl001::setDisplaySettings(DisplayIntValues values)
{
    auto rq = requireRq(m_comserv);
    displaySetting s;
    // std::trunc drops the fraction toward zero before the int cast: 7.9 becomes 7 and -2.5
    // becomes -2, never rounded up.
    s.brightness = int(std::trunc(values.dBrightness));
    s.rotate = values.xRotate;
    s.dim = values.xDim;
    s.dimTimeout = values.iDimTimeout;
    s.keyLock = values.xKeyLock;
    co_await rq->setDisplaySet(s);
}

// --- Modbus RTU --------------------------------------------------------------------------------------

QCoro::Task<std::unique_ptr<ModbusIntModel001>> ModbusIntServiceImpl001::getModbusIntSettings()
{
    SensorInterfacePtr iface = requireInterface(m_comserv);
    const std::optional<Rs485Setting> read = co_await iface->getRs485();
    const Rs485Setting setting = requireRead(read, "The RS-485 setting");
    // Kept whole so a later save can write back the fields the model does not hold.
    m_read = setting;
    auto model = std::make_unique<ModbusIntModel001>();
    model->setModbusId(setting.unitId);
    model->setBaudRateIdx(setting.baudRateIdx);
    model->setStopBitsIdx(setting.stopBitsIdx);
    model->setParityIdx(setting.parityIdx);
    model->setWordOrderIdx(setting.wordOrder);
    co_return model;
}

QString ModbusIntServiceImpl001::restartQuestion()
{
    return L("Please repower the sensor to activate the new settings. To connect, check your interface settings "
             "at the top. Do you want to restart the sensor?");
}

// False when no widget was given, when the QPointer has gone null because the widget was
// destroyed, or when the widget is hidden; in each case the save skips every dialog.
bool ModbusIntServiceImpl001::contextShown() const
{
    return m_context && m_context->isVisible();
}

QCoro::Task<> ModbusIntServiceImpl001::setModbusIntSettings(ModbusIntSnapshot model)
{
    // Nothing unread is written: the block as read, with the five shown fields replaced.
    if (!m_read || !model.iModbusId || !model.iBaudRateIdx || !model.iStopBitsIdx || !model.iParityIdx ||
        !model.iWordOrderIdx)
        throw Exception(L("Nothing written: the RS-485 setting was not read from the sensor."));
    Rs485Setting setting = *m_read;
    setting.unitId = *model.iModbusId;
    setting.baudRateIdx = *model.iBaudRateIdx;
    setting.stopBitsIdx = *model.iStopBitsIdx;
    setting.parityIdx = *model.iParityIdx;
    setting.wordOrder = *model.iWordOrderIdx;
    SensorInterfacePtr iface = requireInterface(m_comserv);
    co_await iface->setRs485(setting);
    // Updated only after setRs485 returns, so a failed write keeps the old block, and a second
    // save without a re-read starts from what was just written.
    m_read = setting;

    // A local copy of the guarded pointer is used from here on; it goes null if the widget is
    // destroyed during the awaits that follow.
    QPointer<QWidget> context = m_context;
    if (!contextShown())
        co_return;
    // Arguments are locals: GCC 12 may destroy a temporary of a co_await expression twice.
    auto ask = AlertConfirm::show(context, L("Information"), restartQuestion(), L("Yes"), L("No"));
    const std::optional<bool> restart = co_await std::move(ask);
    QString unconfirmed;
    // An answer of No, or a dialog that gives no answer, skips the restart but still falls through
    // to the notice and the disconnect.
    if (restart.value_or(false)) {
        bool inFactoryMode = false;
        try {
            co_await iface->setFactoryMode();
            // Set only once factory mode was entered, so the cleanup below leaves factory mode
            // only when the sensor is in it.
            inFactoryMode = true;
            co_await iface->resetDevice();
        } catch (const std::exception &error) {
            // A failure of either step is kept as text instead of propagating, so the save still
            // counts as done and the connection is still dropped.
            unconfirmed = errorText(error);
        }
        if (!unconfirmed.isEmpty()) {
            GlobalLogger::warn(QStringLiteral("Restart of the sensor not confirmed: %1").arg(unconfirmed));
            // The sensor may still be running: it is not left in factory mode.
            if (inFactoryMode) {
                try {
                    co_await iface->quitFactoryMode();
                } catch (const std::exception &error) {
                    GlobalLogger::warn(QStringLiteral("Leaving factory mode failed: %1").arg(errorText(error)));
                }
            }
        }
    }
    // Checked again because the dialog and the restart were awaited; if the widget was closed or
    // destroyed meanwhile, neither the notice nor the disconnect and page switch happen.
    if (!context || !context->isVisible())
        co_return;
    const QString text = unconfirmed.isEmpty()
                             ? L("Restarting the sensor connection...")
                             : L("Restart sent, not confirmed by the sensor (%1).").arg(unconfirmed) + QStringLiteral("\n") +
                                   L("Restarting the sensor connection...");
    auto tell = AlertInfo::show(context, text, L("Information"));
    co_await std::move(tell);
    try {
        // A failed disconnect is only logged, so the page switch below still runs.
        co_await m_comserv.disconnect();
    } catch (const std::exception &error) {
        GlobalLogger::warn(QStringLiteral("Disconnect after the RS-485 change failed: %1").arg(errorText(error)));
    }
    // The callback may be empty, hence the test.
    if (m_switchToConnectPage)
        m_switchToConnectPage();
}

std::optional<DropDownItems> ModbusIntServiceImpl001::getBaudRatesList()
{
    return para_vm_helpers::getDropDownItems(QStringLiteral("IdBaudrate"));
}
std::optional<DropDownItems> ModbusIntServiceImpl001::getStopBitsList()
{
    return para_vm_helpers::getDropDownItems(QStringLiteral("IdStopbits"));
}
std::optional<DropDownItems> ModbusIntServiceImpl001::getParitiesList()
{
    return para_vm_helpers::getDropDownItems(QStringLiteral("IdParity"));
}
std::optional<DropDownItems> ModbusIntServiceImpl001::getWordOrdersList()
{
    return para_vm_helpers::getDropDownItems(QStringLiteral("IdWordOrder"));
}

// --- Modbus TCP --------------------------------------------------------------------------------------

QCoro::Task<std::optional<int>> ModbusTcpIntServiceImpl001::getUid()
{
    auto task = readIntParameter(requireInterface(m_comserv), QStringLiteral("IdMbTcpUi"));
    co_return co_await std::move(task);
}
QCoro::Task<std::optional<int>> ModbusTcpIntServiceImpl001::getPort()
{
    auto task = readIntParameter(requireInterface(m_comserv), QStringLiteral("IdMbTcpPort"));
    co_return co_await std::move(task);
}
QCoro::Task<std::optional<ParaValue>> ModbusTcpIntServiceImpl001::getWordOrder()
{
    // The word order comes back as the raw ParaValue, without the integer narrowing used for unit
    // id and port.
    auto read = para_vm_helpers::getParaValue(requireInterface(m_comserv), QStringLiteral("IdMbTcpByteOrder"));
    co_return co_await std::move(read);
}
QCoro::Task<std::optional<int>> ModbusTcpIntServiceImpl001::getTimeout()
{
    SensorInterfacePtr iface = requireInterface(m_comserv);
    co_return co_await iface->getMbTcpTimeout();
}
std::optional<DropDownItems> ModbusTcpIntServiceImpl001::getWordOrdersList()
{
    return para_vm_helpers::getDropDownItems(QStringLiteral("IdMbTcpByteOrder"));
}
QCoro::Task<> ModbusTcpIntServiceImpl001::setUid(int uid)
{
    auto task = writeIntParameter(requireInterface(m_comserv), QStringLiteral("IdMbTcpUi"), uid);
    co_await std::move(task);
}
QCoro::Task<> ModbusTcpIntServiceImpl001::setPort(int port)
{
    auto task = writeIntParameter(requireInterface(m_comserv), QStringLiteral("IdMbTcpPort"), port);
    co_await std::move(task);
}
QCoro::Task<> ModbusTcpIntServiceImpl001::setWordOrder(int order)
{
    // A missing option list becomes an empty one, so with no list every order is refused and
    // nothing is written.
    const DropDownItems options = getWordOrdersList().value_or(DropDownItems{});
    if (!options.contains(DropDownItem{{}, order}))
        throw Exception(L("Nothing written: %1 is not a word order of this sensor.").arg(order));
    auto task = writeIntParameter(requireInterface(m_comserv), QStringLiteral("IdMbTcpByteOrder"), order);
    co_await std::move(task);
}
QCoro::Task<> ModbusTcpIntServiceImpl001::setTimeout(int seconds)
{
    SensorInterfacePtr iface = requireInterface(m_comserv);
    // The time-out goes through its own interface call rather than a parameter, so it skips the
    // availability check that writeIntParameter makes.
    co_await iface->setMbTcpTimeout(seconds);
}
