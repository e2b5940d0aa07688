/*
 * Builds the Modbus control. The view model loads four option lists and the interface settings
 * from its service, copies the settings into its model and records a snapshot of them. Each field
 * is marked dirty while the model differs from that snapshot. Saving sends a snapshot of the model
 * and turns a failure text into a save error; on success it takes a new snapshot, which clears the
 * dirty marks. The body lays out one ID field, four drop-downs and a Set button in one of three
 * grids chosen by window width, and refresh copies every value, dirty flag and error into them.
 */
#include "pages/config_interface/controls/modbus_int_001.h"

#include "qr_utils/async.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/qr_controls/config/view_model_builder.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

ModbusIntVm001::ModbusIntVm001(std::shared_ptr<ModbusIntService001> service) : m_service(std::move(service))
{
    connect(&m_model, &ControlModel::changed, this, [this] { notify(); });
}

QCoro::Task<> ModbusIntVm001::init()
{
    // The guard is taken before the await. If it no longer holds once the settings arrive, the
    // method returns before touching the model.
    const Guard guard = this->guard();
    // The lists are read without waiting; a missing list becomes empty.
    m_baudRateList = m_service->getBaudRatesList().value_or(DropDownItems{});
    m_stopBitsList = m_service->getStopBitsList().value_or(DropDownItems{});
    m_parityList = m_service->getParitiesList().value_or(DropDownItems{});
    m_wordOrderList = m_service->getWordOrdersList().value_or(DropDownItems{});
    auto service = m_service;
    auto read = service->getModbusIntSettings();
    std::unique_ptr<ModbusIntModel001> settings = co_await std::move(read);
    if (!guard)
        co_return;
    m_model.setModbusId(settings->iModbusId);
    m_model.setBaudRateIdx(settings->iBaudRateIdx);
    m_model.setStopBitsIdx(settings->iStopBitsIdx);
    m_model.setParityIdx(settings->iParityIdx);
    m_model.setWordOrderIdx(settings->iWordOrderIdx);
    // The snapshot is taken after all five setters and is the baseline for the dirty checks.
    // Before the first read completes there is no snapshot, so nothing counts as dirty.
    m_snapshot = ModbusIntSnapshot::fromModel(m_model);
    notify();
}

QCoro::Task<> ModbusIntVm001::setModbusSettings()
{
    const Guard guard = this->guard();
    auto service = m_service;
    // m_saving marks a save in progress, and the previous error is cleared before sending.
    m_saving = true;
    setSaveError({});
    // failureOf turns the write into a text, which the code below treats as success when it is
    // empty.
    auto save = failureOf(service->setModbusIntSettings(ModbusIntSnapshot::fromModel(m_model)));
    const QString failure = co_await std::move(save);
    if (!guard)
        co_return;
    m_saving = false;
    // On failure the snapshot is kept, so the edited fields stay marked dirty.
    if (!failure.isEmpty()) {
        setSaveError(L("Saving failed: %1").arg(failure));
        co_return;
    }
    // On success the model becomes the new baseline, which clears every dirty mark.
    m_snapshot = ModbusIntSnapshot::fromModel(m_model);
    notify();
}

// A field is dirty only once a snapshot exists and the model's value differs from it. With
// snapshot ID 5 and model ID 7 it is dirty; an empty model value against a stored one also counts.
bool ModbusIntVm001::isModbusIdDirty() const
{
    return m_snapshot && m_snapshot->iModbusId != m_model.iModbusId;
}
bool ModbusIntVm001::isBaudRateDirty() const
{
    return m_snapshot && m_snapshot->iBaudRateIdx != m_model.iBaudRateIdx;
}
bool ModbusIntVm001::isStopBitsDirty() const
{
    return m_snapshot && m_snapshot->iStopBitsIdx != m_model.iStopBitsIdx;
}
bool ModbusIntVm001::isParityDirty() const
{
    return m_snapshot && m_snapshot->iParityIdx != m_model.iParityIdx;
}
bool ModbusIntVm001::isWordOrderDirty() const
{
    return m_snapshot && m_snapshot->iWordOrderIdx != m_model.iWordOrderIdx;
}

namespace {

QString intText(std::optional<int> value)
{
    return value ? QString::number(*value) : QString();
}

// The widgets of one shown control, updated in place on every notification.
class ModbusIntBody : public QWidget {
public:
    explicit ModbusIntBody(ModbusIntVm001 &vm) : m_vm(vm)
    {
        setObjectName(QStringLiteral("ModbusIntView001"));
        m_id = new TextFieldNum(L("ID"), {}, NumberInputType::intType, this);
        // The ID field accepts 1 through 246.
        m_id->setRange(1, 246);
        m_id->setObjectName(QStringLiteral("modbusId"));
        connect(m_id, &NumberFieldBase::intChanged, this, [this](qint64 v) { m_vm.model().setModbusId(int(v)); });
        // Each drop-down writes its item's value through the given model setter, so one helper
        // serves all four index fields.
        const auto dropDown = [this](const char *label, const char *name, void (ModbusIntModel001::*setter)(std::optional<int>)) {
            auto *field = new DropDownMenuCommon(L(label), this);
            field->setObjectName(QString::fromLatin1(name));
            connect(field, &DropDownMenuCommon::changed, this,
                    [this, setter](const DropDownItem &item) { (m_vm.model().*setter)(int(item.value)); });
            return field;
        };
        m_baud = dropDown("Baud Rate", "baudRate", &ModbusIntModel001::setBaudRateIdx);
        m_stop = dropDown("Stop Bits", "stopBits", &ModbusIntModel001::setStopBitsIdx);
        m_parity = dropDown("Parity", "parity", &ModbusIntModel001::setParityIdx);
        m_order = dropDown("Word Order", "wordOrder", &ModbusIntModel001::setWordOrderIdx);
        m_set = new ButtonFilledCommon(L("Set"), this);
        m_set->setObjectName(QStringLiteral("setButton"));
        m_set->setAccessibleName(L("Set"));
        // Set sends only if the ID field accepts its text for saving.
        connect(m_set, &QPushButton::clicked, this, [this] {
            if (m_id->acceptForSave())
                runDetached(m_vm.setModbusSettings());
        });
        m_error = makeSaveErrorLabel(this);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // The grid is a child layout, so the error label sits below it whatever arrangement is
        // chosen.
        m_grid = new QGridLayout;
        column->addLayout(m_grid);
        column->addWidget(m_error);
        followWindowWidth(this, [this] { arrange(); });
        // arrange and then refresh fill the grid and show the current model values as soon as the
        // body is built.
        arrange();
        refresh();
    }

    // Updates every field in place, setting its value and then its dirty flag, and finally passes
    // the save error to showSaveError.
    void refresh()
    {
        m_id->setValueText(intText(m_vm.model().iModbusId));
        m_id->setDirty(m_vm.isModbusIdDirty());
        m_baud->setChoice(m_vm.baudRateChoice());
        m_baud->setDirty(m_vm.isBaudRateDirty());
        m_stop->setChoice(m_vm.stopBitsChoice());
        m_stop->setDirty(m_vm.isStopBitsDirty());
        m_parity->setChoice(m_vm.parityChoice());
        m_parity->setDirty(m_vm.isParityDirty());
        m_order->setChoice(m_vm.wordOrderChoice());
        m_order->setDirty(m_vm.isWordOrderDirty());
        showSaveError(m_error, m_vm.saveError());
    }

private:
    void arrange()
    {
        // Items are taken out while the widgets stay alive, and all six column stretches are
        // reset, so no stretch survives from a wider arrangement.
        while (m_grid->count() > 0)
            m_grid->takeAt(0);
        for (int c = 0; c < 6; ++c)
            m_grid->setColumnStretch(c, 0);
        const int width = appWindowWidth(this);
        QWidget *fields[] = {m_id, m_baud, m_stop, m_parity, m_order};
        // Above 950 px all five fields share one row, with Set in column 5. At exactly 950 px the
        // two-row grid is used.
        if (width > 950) {
            for (int i = 0; i < 5; ++i) {
                m_grid->addWidget(fields[i], 0, i);
                m_grid->setColumnStretch(i, 1);
            }
            m_grid->addWidget(m_set, 0, 5, Qt::AlignVCenter);
        } else if (width >= 500) {
            for (int i = 0; i < 5; ++i)
                m_grid->addWidget(fields[i], i / 3, i % 3);
            m_grid->addWidget(m_set, 1, 2, Qt::AlignCenter);
            for (int c = 0; c < 3; ++c)
                m_grid->setColumnStretch(c, 1);
        } else {
            // Below 500 px each field gets its own row, and Set takes row 5.
            for (int i = 0; i < 5; ++i)
                m_grid->addWidget(fields[i], i, 0);
            m_grid->addWidget(m_set, 5, 0, Qt::AlignHCenter);
            m_grid->setColumnStretch(0, 1);
        }
    }

    ModbusIntVm001 &m_vm;
    TextFieldNum *m_id;
    DropDownMenuCommon *m_baud, *m_stop, *m_parity, *m_order;
    ButtonFilledCommon *m_set;
    QLabel *m_error;
    QGridLayout *m_grid;
};

} // namespace

ModbusIntView001::ModbusIntView001(std::shared_ptr<ModbusIntService001> service, QWidget *parent)
    : QWidget(parent), m_service(std::move(service))
{
    m_binding = bindControl<ModbusIntVm001, ModbusIntBody>(this, [this] { return std::make_shared<ModbusIntVm001>(m_service); });
}

ModbusIntVm001 *ModbusIntView001::viewModel() const
{
    return m_binding->viewModel();
}
