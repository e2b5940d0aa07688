/*
 * Runs the Modbus TCP control. The view model reads the unit id, port, word order and time-out
 * from the service into its model, then takes a snapshot of them as the baseline for the dirty
 * marks. It writes one field at a time. The body widget passes each edit to the model through its
 * setters, and every model change is forwarded as notify; refresh then redraws all fields and
 * marks from the view model. A save needs a completed init, because the snapshot is only taken
 * there, and afterwards moves only the saved field's baseline.
 */
#include "pages/config_interface/controls/modbus_tcp_int_001.h"

#include "param_config/para_vm_helpers.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/qr_controls/config/view_model_builder.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ModbusTcpIntVm001::ModbusTcpIntVm001(std::shared_ptr<ModbusTcpIntService001> service) : m_service(std::move(service))
{
    // Forwards every model change as the view model's own notification, so an edit reaches the
    // view without a call per setter.
    connect(&m_model, &ControlModel::changed, this, [this] { notify(); });
}

QCoro::Task<> ModbusTcpIntVm001::init()
{
    // The guard is taken before the first await; once it reports the control gone, the results are
    // dropped and the model stays untouched. The local copy of the service pointer keeps the
    // service alive across the awaits.
    const Guard guard = this->guard();
    auto service = m_service;
    // The options come back synchronously; a service without a list leaves it empty instead of
    // failing the read.
    m_wordOrderList = service->getWordOrdersList().value_or(DropDownItems{});
    auto uidRead = service->getUid();
    // The four reads run one after another, each finished before the next starts; a missing value
    // is carried as none and only judged after the guard check.
    const std::optional<int> uid = co_await std::move(uidRead);
    auto portRead = service->getPort();
    const std::optional<int> port = co_await std::move(portRead);
    auto orderRead = service->getWordOrder();
    const std::optional<ParaValue> order = co_await std::move(orderRead);
    auto timeoutRead = service->getTimeout();
    const std::optional<int> timeout = co_await std::move(timeoutRead);
    if (!guard)
        co_return;
    // Each value goes through requireRead with a name for its message; the snapshot is only taken
    // after all four have passed, so no field can be saved unread.
    m_model.setUid(requireRead(uid, "The Modbus TCP unit id"));
    m_model.setPort(requireRead(port, "The Modbus TCP port"));
    // A text is the sensor's own entry of the enumeration (shown as it came, never
    // written back as a number); a value that is neither fails the read.
    const auto *orderText = order ? std::get_if<QString>(&*order) : nullptr;
    if (orderText && !orderText->trimmed().isEmpty()) {
        m_sensorWordOrder = orderText->trimmed();
        m_model.setWordOrderIdx(sensorOwnWordOrder);
    } else {
        // A blank text is not tried as a number, so it ends as none. A number 2 gives index 2,
        // while 70000 or -1 falls outside 0..0xFFFF and also ends as none, which keeps -1 free for
        // sensorOwnWordOrder.
        const std::optional<qint64> number = orderText ? std::nullopt : para_vm_helpers::toInt(order);
        const std::optional<int> value =
            number && *number >= 0 && *number <= 0xFFFF ? std::optional<int>(int(*number)) : std::nullopt;
        m_model.setWordOrderIdx(requireRead(value, "The Modbus TCP word order"));
    }
    m_model.setTimeout(requireRead(timeout, "The Modbus TCP time-out"));
    // Marks the read as complete: the snapshot is the baseline of all four dirty marks, and save
    // refuses to write before it exists.
    m_snapshot = ModbusTcpIntSnapshot::fromModel(m_model);
    notify();
}

QCoro::Task<> ModbusTcpIntVm001::save(Field field)
{
    const Guard guard = this->guard();
    auto service = m_service;
    // Clears the previous message before the attempt, so a later success leaves no stale error.
    setSaveError({});
    // The values are taken before the write starts, and the baseline later takes these, so an edit
    // made while the write runs stays marked.
    const ModbusTcpIntSnapshot values = ModbusTcpIntSnapshot::fromModel(m_model);
    QString failure;
    try {
        if (!m_snapshot)
            throw Exception(L("Nothing written: the values were not read from the sensor."));
        // -1 stands for the sensor's own text entry, which has no number to write; the user has to
        // pick a listed option first.
        if (field == Field::wordOrder && values.iWordOrderIdx == sensorOwnWordOrder)
            throw Exception(L("Nothing written: choose a word order from the list."));
        // Only the chosen field's setter is called; the last branch covers the time-out.
        QCoro::Task<> write = field == Field::uid         ? service->setUid(values.iUid)
                              : field == Field::port      ? service->setPort(values.iPort)
                              : field == Field::wordOrder ? service->setWordOrder(values.iWordOrderIdx)
                                                          : service->setTimeout(values.iTimeout);
        co_await std::move(write);
    } catch (const std::exception &error) {
        // Failures are kept as text instead of propagating, so the message can be shown once the
        // guard has been checked.
        failure = errorText(error);
    }
    if (!guard)
        co_return;
    // On failure the snapshot is left as it was, so the field keeps its dirty mark beside the
    // error.
    if (!failure.isEmpty()) {
        setSaveError(L("Saving failed: %1").arg(failure));
        co_return;
    }
    // Only the saved field takes its new baseline; the others keep their marks.
    switch (field) {
    case Field::uid:
        m_snapshot->iUid = values.iUid;
        break;
    case Field::port:
        m_snapshot->iPort = values.iPort;
        break;
    case Field::wordOrder:
        m_snapshot->iWordOrderIdx = values.iWordOrderIdx;
        break;
    case Field::timeout:
        m_snapshot->iTimeout = values.iTimeout;
        break;
    }
    notify();
}

bool ModbusTcpIntVm001::isDirty(Field field) const
{
    // Nothing counts as dirty before a completed read.
    if (!m_snapshot)
        return false;
    switch (field) {
    case Field::uid:
        return m_model.iUid != m_snapshot->iUid;
    case Field::port:
        return m_model.iPort != m_snapshot->iPort;
    case Field::wordOrder:
        return m_model.iWordOrderIdx != m_snapshot->iWordOrderIdx;
    case Field::timeout:
        return m_model.iTimeout != m_snapshot->iTimeout;
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

DropDownItems ModbusTcpIntVm001::wordOrderList() const
{
    // The sensor's text entry is appended with value -1 only when one was read, so it comes last;
    // after a numeric read only the listed options are offered.
    DropDownItems list = m_wordOrderList;
    if (!m_sensorWordOrder.isEmpty())
        list << DropDownItem{m_sensorWordOrder, sensorOwnWordOrder};
    return list;
}

HeldChoice ModbusTcpIntVm001::wordOrderChoice() const
{
    // Uses the extended list, so -1 shows as the sensor's own entry and not as an unknown value.
    return heldChoice(wordOrderList(), m_model.iWordOrderIdx);
}

namespace {

using Field = ModbusTcpIntVm001::Field;

// Holds the widgets of one shown control: four fields, each in a row with its own ✓, a grid that
// is rebuilt when the window width changes, and a save error label below.
class ModbusTcpIntBody : public QWidget {
public:
    explicit ModbusTcpIntBody(ModbusTcpIntVm001 &vm) : m_vm(vm)
    {
        setObjectName(QStringLiteral("ModbusTcpIntView001"));
        // The ranges set on the fields are 1..246 for the unit id, 1..65535 for the port and 1..60
        // seconds for the time-out.
        m_uid = numberField("Uid", "uid", 1, 246, &ModbusTcpIntModel001::setUid);
        m_port = numberField("Port", "port", 1, 65535, &ModbusTcpIntModel001::setPort);
        m_timeout = numberField("Timeout [s]", "timeout", 1, 60, &ModbusTcpIntModel001::setTimeout);
        m_order = new DropDownMenuCommon(L("Word Order"), this);
        m_order->setObjectName(QStringLiteral("wordOrder"));
        connect(m_order, &DropDownMenuCommon::changed, this,
                [this](const DropDownItem &item) { m_vm.model().setWordOrderIdx(int(item.value)); });
        m_rows[0] = withButton(m_uid, Field::uid, "Uid");
        m_rows[1] = withButton(m_port, Field::port, "Port");
        m_rows[2] = withButton(m_order, Field::wordOrder, "Word Order");
        m_rows[3] = withButton(m_timeout, Field::timeout, "Timeout [s]");
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_grid = new QGridLayout;
        column->addLayout(m_grid);
        m_error = makeSaveErrorLabel(this);
        column->addWidget(m_error);
        followWindowWidth(this, [this] { arrange(); });
        arrange();
        // The rows are placed first, then filled with the model's values and marks.
        refresh();
    }

    void refresh()
    {
        const ModbusTcpIntModel001 &m = m_vm.model();
        // Every refresh writes all values and dirty marks back from the view model, whichever
        // field changed.
        m_uid->setValueText(QString::number(m.iUid));
        m_uid->setDirty(m_vm.isUidDirty());
        m_port->setValueText(QString::number(m.iPort));
        m_port->setDirty(m_vm.isPortDirty());
        m_timeout->setValueText(QString::number(m.iTimeout));
        m_timeout->setDirty(m_vm.isTimeoutDirty());
        m_order->setChoice(m_vm.wordOrderChoice());
        m_order->setDirty(m_vm.isWordOrderDirty());
        showSaveError(m_error, m_vm.saveError());
    }

private:
    // Makes an integer field whose intChanged calls the given model setter through the member
    // pointer; entering 502 in the port field calls setPort(502).
    TextFieldNum *numberField(const char *label, const char *name, int min, int max, void (ModbusTcpIntModel001::*setter)(int))
    {
        auto *field = new TextFieldNum(L(label), {}, NumberInputType::intType, this);
        field->setObjectName(QString::fromLatin1(name));
        field->setRange(min, max);
        connect(field, &NumberFieldBase::intChanged, this, [this, setter](qint64 v) { (m_vm.model().*setter)(int(v)); });
        return field;
    }

    // Reparents the field into a row where it takes all the stretch, with a ✓ at its natural
    // width. The button's object name carries the field's enumerator number, for example save_1
    // for the port.
    QWidget *withButton(QWidget *field, Field which, const char *label)
    {
        auto *row = new QWidget(this);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        field->setParent(row);
        layout->addWidget(field, 1);
        auto *save = new ButtonFilledCommon(QStringLiteral("✓"), row);
        save->setObjectName(QStringLiteral("save_%1").arg(int(which)));
        save->setAccessibleName(L("Save %1").arg(L(label)));
        connect(save, &QPushButton::clicked, this, [this, which, field] {
            // A number field whose text acceptForSave rejects stops the save here; the drop-down
            // has no such check and is judged in save.
            if (auto *number = qobject_cast<NumberFieldBase *>(field); number && !number->acceptForSave())
                return;
            // The click handler cannot await, so the save runs detached; its outcome shows through
            // the save error and the dirty marks.
            runDetached(m_vm.save(which));
        });
        layout->addWidget(save, 0, Qt::AlignVCenter);
        return row;
    }

    void arrange()
    {
        // takeAt only removes the items from the grid; the row widgets stay children of the body
        // and are placed again below.
        while (m_grid->count() > 0)
            m_grid->takeAt(0);
        const bool wide = appWindowWidth(this) > 750;
        // When wide, i / 2 and i % 2 put the unit id and port on row 0 and the word order and
        // time-out on row 1; when narrow, each row sits alone in column 0.
        for (int i = 0; i < 4; ++i)
            m_grid->addWidget(m_rows[i], wide ? i / 2 : i, wide ? i % 2 : 0);
        m_grid->setColumnStretch(0, 1);
        // The narrow layout leaves column 1 empty, so its stretch is dropped.
        m_grid->setColumnStretch(1, wide ? 1 : 0);
    }

    ModbusTcpIntVm001 &m_vm;
    TextFieldNum *m_uid, *m_port, *m_timeout;
    DropDownMenuCommon *m_order;
    QWidget *m_rows[4];
    QGridLayout *m_grid;
    QLabel *m_error;
};

} // namespace

ModbusTcpIntView001::ModbusTcpIntView001(std::shared_ptr<ModbusTcpIntService001> service, QWidget *parent)
    : QWidget(parent), m_service(std::move(service))
{
    // The factory reads m_service when the binding calls it, not at construction.
    m_binding = bindControl<ModbusTcpIntVm001, ModbusTcpIntBody>(this, [this] { return std::make_shared<ModbusTcpIntVm001>(m_service); });
}

ModbusTcpIntVm001 *ModbusTcpIntView001::viewModel() const
{
    // Returns the view model the binding currently holds, the one made by the factory above.
    return m_binding->viewModel();
}
