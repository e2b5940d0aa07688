/*
 * Builds the gas list from the sensor's table slots, maps between positions in that list and the
 * sensor's slot indexes, and reads and writes the selected gas. load reads every defined slot and
 * then readSelection; setGas writes both registers and then re-reads through readSelection. m_busy
 * is set around both, and messages are kept as English keys plus one argument, translated only
 * when message() is called.
 */
#include "pages/settings_features/gas_set_vm.h"

#include "global_logger/global_logger.h"
#include "param_config/para_vm_helpers.h"
#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "sensor_config/parameter_lookup.h"

using namespace para_vm_helpers;

namespace {

const QString realSuffix = QStringLiteral(" (real)");

// A gas slot's text without NUL characters and surrounding blanks.
QString cleanedName(const std::optional<ParaValue> &value)
{
    QString text = paraText(value).value_or(QString());
    text.remove(QChar(0));
    return text.trimmed();
}

} // namespace

GasSetVm::GasSetVm(CommunicationService &comserv, QObject *parent) : PageViewModel(parent), m_comserv(comserv) {}

DropDownItems GasSetVm::subGases()
{
    // Item values are subGasBase + 1 + i, so CO2 is 101 and CH4 is 107. readSelection and setGas
    // turn them back into sub-gas numbers 1 to 7.
    static const char *const names[] = {"CO2", "N2O", "N2", "O2", "NG", "Ar", "CH4"};
    DropDownItems items;
    for (int i = 0; i < 7; ++i)
        items << DropDownItem{QString::fromLatin1(names[i]), subGasBase + 1 + i};
    return items;
}

void GasSetVm::onStart()
{
    runDetached(load());
}

void GasSetVm::notify()
{
    if (!isDisposed())
        emit changed();
}

void GasSetVm::setMessage(const char *english, QString arg)
{
    m_message = english;
    m_messageArg = std::move(arg);
}

QString GasSetVm::message() const
{
    if (!m_message)
        return {};
    // An argument replaces %1 only when it is non-empty.
    const QString text = L(m_message);
    return m_messageArg.isEmpty() ? text : text.arg(m_messageArg);
}

bool GasSetVm::isDirty() const
{
    return !m_selected || !m_saved || m_selected->value != m_saved->value;
}

std::optional<DropDownItem> GasSetVm::unknownItem() const
{
    if (!m_loaded || m_selected)
        return std::nullopt;
    // The item's value is none of the options' (which are positions, not the sensor's index).
    if (m_selectionUnknown)
        return DropDownItem{unknownValueLabel(*m_selectionUnknown), unknownValue};
    // Reached when loaded with no selection and no unknown index, as after a failed read.
    return notReadItem();
}

std::optional<int> GasSetVm::slotOf(qint64 position) const
{
    if (position < 0 || position >= m_slots.size())
        return std::nullopt;
    return m_slots[int(position)];
}

void GasSetVm::choose(qint64 value)
{
    const auto match =
        std::find_if(m_options.begin(), m_options.end(), [&](const DropDownItem &o) { return o.value == value; });
    // Values not among the options, such as unknownValue, are ignored without a notify.
    if (match == m_options.end())
        return;
    m_selected = *match;
    notify();
}

QCoro::Task<> GasSetVm::load()
{
    const Guard guard = this->guard();
    const SensorInterfacePtr iface = m_comserv.currentInterface();
    if (!iface) {
        setMessage("Sensor is not selected.");
        notify();
        co_return;
    }
    // Busy is set before the first read and cleared below after both success and failure, but not
    // when the guard ends the task.
    m_busy = true;
    notify();
    DropDownItems realGases;
    QList<int> slotIndexes;
    std::optional<int> airSlot;
    try {
        for (int slot = 0; slot < gasSlots; ++slot) {
            const QString id = QStringLiteral("IdGasIdx%1").arg(slot);
            GlobalLogger::info(QStringLiteral("Read gas: %1").arg(id));
            // Slots without a definition are skipped without a read, so they never appear in the
            // list.
            if (!getParameterById(id)) {
                GlobalLogger::warn(QStringLiteral("No definition found for parameter %1").arg(id));
                continue;
            }
            const std::optional<ParaValue> value = co_await getParaValue(iface, id);
            if (!guard)
                co_return;
            GlobalLogger::info(QStringLiteral("Gas: %1").arg(paraText(value).value_or(QString())));
            const QString name = cleanedName(value);
            if (name.isEmpty())
                continue;
            // Only the first slot named Air becomes the air slot. The name is compared before the
            // suffix is added.
            if (!airSlot && name == QLatin1String("Air"))
                airSlot = slot;
            // The value is the position in the list, not the slot: slots Air, empty and Nitrogen
            // give positions 0 and 1, and m_slots holds 0 and 2.
            realGases << DropDownItem{name + realSuffix, realGases.size()};
            slotIndexes << slot;
        }
        m_options = realGases + subGases();
        m_slots = slotIndexes;
        m_airSlot = airSlot;
        co_await readSelection();
        if (!guard)
            co_return;
        // After a load, the saved gas equals the one read, so the field starts out not dirty when
        // a gas was read.
        m_saved = m_selected;
        m_loaded = true;
        setMessage(nullptr);
    } catch (const std::exception &error) {
        if (!guard)
            co_return;
        GlobalLogger::error(QStringLiteral("Error reading the gas table"), QString::fromUtf8(error.what()));
        // A thrown read leaves m_loaded false, so the field stays disabled.
        setMessage("Reading from the sensor failed: %1", QString::fromUtf8(error.what()));
    }
    m_busy = false;
    notify();
}

QCoro::Task<> GasSetVm::readSelection()
{
    const Guard guard = this->guard();
    const SensorInterfacePtr iface = m_comserv.currentInterface();
    if (!iface || !getParameterById(QStringLiteral("IdCalibrGasIdx")))
        co_return;
    const std::optional<ParaValue> index = co_await getParaValue(iface, QStringLiteral("IdCalibrGasIdx"));
    if (!guard)
        co_return;
    GlobalLogger::info(QStringLiteral("Gasindex: %1").arg(paraText(index).value_or(QString())));
    // All three outcomes are reset before deciding, so only one of them holds after the read.
    m_selected.reset();
    m_selectionNotRead = false;
    m_selectionUnknown.reset();
    // A gas that could not be read is no gas: not the first entry of the table.
    if (!index) {
        m_selectionNotRead = true;
        setMessage("The gas could not be read.");
        co_return;
    }
    // Example: with m_slots holding 0 and 2, index 2 gives position 1. Index 1 (an empty slot) is
    // not found and becomes the unknown value.
    const qint64 slot = paraInt(index).value_or(0);
    const qsizetype position = m_slots.indexOf(int(slot));
    if (position < 0) {
        GlobalLogger::warn(QStringLiteral("Received invalid gas index: %1").arg(slot));
        m_selectionUnknown = slot;
        co_return;
    }
    // A real gas other than air is selected by its position; only the air slot needs the sub-type.
    if (!m_airSlot || slot != *m_airSlot) {
        m_selected = m_options.value(position);
        co_return;
    }
    const std::optional<ParaValue> sub = co_await getParaValue(iface, QStringLiteral("IdGasSubType"));
    if (!guard)
        co_return;
    GlobalLogger::info(QStringLiteral("Subgasindex: %1").arg(paraText(sub).value_or(QString())));
    const qint64 number = paraInt(sub).value_or(0);
    // Sub-type 0 means plain air. Example with two real gases: sub-type 3 selects option 2 + 3 - 1
    // = 4, the third sub-gas, N2, while sub-type 9 is out of range and shows as 109.
    if (number < 1) {
        m_selected = m_options.value(position);
    } else if (number <= subGases().size()) {
        m_selected = m_options.value(m_slots.size() + number - 1);
    } else {
        GlobalLogger::warn(QStringLiteral("Received invalid sub-gas number: %1").arg(number));
        m_selectionUnknown = subGasBase + number;
    }
}

QCoro::Task<bool> GasSetVm::setGas()
{
    const Guard guard = this->guard();
    if (!m_selected || m_busy)
        co_return false;
    const SensorInterfacePtr iface = m_comserv.currentInterface();
    if (!iface)
        co_return false;
    qint64 slot = 0;
    qint64 sub = 0;
    // Values above subGasBase are sub-gases: 103 writes the air slot with sub-type 3. A real gas
    // writes its own slot with sub-type 0.
    if (m_selected->value > subGasBase) {
        // A sub-gas is a kind of air: the air slot with the sub-gas number.
        if (!m_airSlot) {
            setMessage("The sensor's gas table has no entry \"Air\" for this gas.");
            notify();
            co_return false;
        }
        slot = *m_airSlot;
        sub = m_selected->value - subGasBase;
    } else {
        const std::optional<int> known = slotOf(m_selected->value);
        if (!known)
            co_return false;
        slot = *known;
    }
    m_busy = true;
    setMessage(nullptr);
    notify();
    bool confirmed = false;
    try {
        // The slot is written before the sub-type, so a throw between the two leaves the first
        // write in place, which the re-read below shows.
        const std::optional<bool> first = co_await setParaValue(iface, QStringLiteral("IdCalibrGasIdx"), ParaValue(slot));
        if (!guard)
            co_return false;
        const std::optional<bool> second =
            co_await setParaValue(iface, QStringLiteral("IdGasSubType"), ParaValue(sub));
        if (!guard)
            co_return false;
        confirmed = first.value_or(false) && second.value_or(false);
        if (!confirmed)
            setMessage("The sensor did not accept the gas.");
    } catch (const std::exception &error) {
        if (!guard)
            co_return false;
        GlobalLogger::error(QStringLiteral("Error select gas: %1").arg(QString::fromUtf8(error.what())));
        setMessage("Saving failed: %1", QString::fromUtf8(error.what()));
    }
    // What the sensor holds now, also after a write that failed half-way.
    try {
        const std::optional<DropDownItem> wanted = m_selected;
        co_await readSelection();
        if (!guard)
            co_return false;
        // The re-read decides the saved gas, so after a refused write the saved gas stays the
        // sensor's old one and the restored choice is dirty.
        m_saved = m_selected;
        // A refused choice stays chosen (and marked) so it can be set again.
        if (!confirmed)
            m_selected = wanted;
    } catch (const std::exception &error) {
        if (!guard)
            co_return false;
        GlobalLogger::error(QStringLiteral("Error reading the gas"), QString::fromUtf8(error.what()));
    }
    m_busy = false;
    notify();
    // True only when both writes reported success; the outcome of the re-read does not change it.
    co_return confirmed;
}
