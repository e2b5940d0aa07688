/*
 * Builds the M-Bus and Profibus controls. Each view model reads its settings from a service,
 * copies them into its model and forwards every model change as a notification. Each body widget
 * turns those notifications into field updates through refresh. Reads take a guard before awaiting
 * and stop if it no longer holds, so a view model gone during the read is never touched; writes
 * copy the service pointer and their data before awaiting. A completed settings read starts the
 * values read, so the settings always come first. Both bodies build their sections' contents only
 * when a section's factory runs, and keep QPointer handles to test whether those contents exist.
 */
#include "pages/config_interface/controls/fieldbus_int_001.h"

#include "qr_utils/async.h"
#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Turns each row into a pair of option values (value, unit), using -1 for a side not chosen. For
// example, a row with value option 3 and no unit gives (3, -1). The pairs keep the rows' order.
QList<std::pair<int, int>> busValueChoices(const BusValueList &rows)
{
    QList<std::pair<int, int>> out;
    for (const auto &row : rows.rows())
        out << std::make_pair(row->sSelectedValue ? int(row->sSelectedValue->value) : -1,
                              row->selectedUnit ? int(row->selectedUnit->value) : -1);
    return out;
}

namespace {

// An unknown value gives an empty text, so the field shows blank rather than a number; 42 gives
// "42".
QString optionalText(std::optional<int> value)
{
    return value ? QString::number(*value) : QString();
}

// A note above a control whose values are examples and whose buttons send nothing.
void addNotReadNote(QVBoxLayout *column, QWidget *parent)
{
    auto *note = new QLabel(L("Example values, not read from the sensor; \"Set\" and \"✓\" send nothing."), parent);
    note->setObjectName(QStringLiteral("notReadNote"));
    // Word wrap lets the long note break across lines in a narrow window.
    note->setWordWrap(true);
    column->addWidget(note);
}

// Puts the buttons in one row between two equal stretches, which centres them at any width. Each
// button is reparented to the row, so it is deleted with it.
QWidget *centredButtons(QWidget *parent, std::initializer_list<QWidget *> buttons)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    for (QWidget *b : buttons) {
        b->setParent(row);
        layout->addWidget(b);
    }
    layout->addStretch(1);
    return row;
}

// Builds a button without a parent, which the caller must then give one (centredButtons does). The
// button itself is the connection's context, so the action is dropped when the button is
// destroyed.
ButtonFilledCommon *actionButton(const QString &caption, const QString &accessible, const char *name,
                                 std::function<void()> run)
{
    auto *b = new ButtonFilledCommon(caption);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(accessible);
    QObject::connect(b, &QPushButton::clicked, b, std::move(run));
    return b;
}

} // namespace

// --- M-Bus -------------------------------------------------------------------------------------------

MbusIntVm001::MbusIntVm001(std::shared_ptr<MbusIntService001> service) : m_service(std::move(service))
{
    // The model and its value table report changes separately, so both are forwarded; a table edit
    // alone would otherwise not reach the body.
    connect(&m_model, &ControlModel::changed, this, [this] { notify(); });
    connect(&m_model.busValues, &ControlModel::changed, this, [this] { notify(); });
}

QCoro::Task<> MbusIntVm001::init()
{
    // The lists are read without waiting. A service that offers none leaves an empty list, so the
    // drop-down shows no options.
    m_baudRateList = m_service->getBaudRatesList().value_or(DropDownItems{});
    m_mediumList = m_service->getMediumList().value_or(DropDownItems{});
    // The settings read runs detached, so init finishes before any setting arrives and the fields
    // stay empty until then.
    runDetached(getMbusSettings());
    co_return;
}

QCoro::Task<> MbusIntVm001::getMbusSettings()
{
    // The guard is taken before the suspension. If it no longer holds when the read completes, the
    // method returns without touching any member.
    const Guard guard = this->guard();
    // A local copy of the shared pointer keeps the service alive across the suspension, even if
    // the view model is destroyed meanwhile.
    auto service = m_service;
    auto read = service->getMbusSettings();
    const MbusIntSettings s = co_await std::move(read);
    if (!guard)
        co_return;
    m_model.setPrimAddr(s.iPrimAddr);
    m_model.setMbusId(s.sMbusId);
    m_model.setManufacturer(s.sManufacturer);
    m_model.setBaudrateIdx(s.iBaudrateIdx);
    m_model.setMediumIdx(s.iMediumIdx);
    m_model.setUnitAsString(s.xUnitAsString);
    // Only a completed settings read starts the values read, so the values always follow the
    // settings.
    runDetached(getMbusValues());
    notify();
}

QCoro::Task<> MbusIntVm001::setMbusSettings()
{
    auto service = m_service;
    // The settings are copied out of the model before the await, so edits made while the write
    // runs are not sent. Nothing after the await touches the view model, so no guard is taken.
    const MbusIntSettings s{m_model.iPrimAddr,    m_model.sMbusId,    m_model.sManufacturer,
                            m_model.iBaudrateIdx, m_model.iMediumIdx, m_model.xUnitAsString};
    auto write = service->setMbusSettings(s);
    co_await std::move(write);
}

QCoro::Task<> MbusIntVm001::getMbusValues()
{
    const Guard guard = this->guard();
    auto service = m_service;
    auto read = service->getMbusValues();
    co_await std::move(read); // the rows take the control's own choices
    if (!guard)
        co_return;
    m_model.busValues.setDefaultRows();
}

QCoro::Task<> MbusIntVm001::setMbusValues()
{
    auto service = m_service;
    // The rows are converted to pairs before the await, so the write sends the table as it was
    // when the save was pressed.
    auto write = service->setMbusValues(busValueChoices(m_model.busValues));
    co_await std::move(write);
}

namespace {

// Each table action captures rows by reference, so rows must outlive the returned view; here they
// are the view model's own table.
BusValueTableView *makeValuesView(BusValueList &rows, const QString &saveCaption, std::function<void()> get,
                                  std::function<void()> save)
{
    BusValueTableView::Actions actions;
    actions.insert = [&rows] { rows.insert(); };
    actions.clear = [&rows] { rows.clear(); };
    actions.remove = [&rows](int row) { rows.remove(row); };
    actions.chooseValue = [&rows](int row, const DropDownItem &item) { rows.chooseValue(row, item); };
    actions.chooseUnit = [&rows](int row, const DropDownItem &item) { rows.chooseUnit(row, item); };
    actions.get = std::move(get);
    actions.save = std::move(save);
    return new BusValueTableView(rows, saveCaption, std::move(actions));
}

// The M-Bus control's widgets: a note when the values are examples, then an expandable Interface
// section and an expandable Values section. Each section's open state is kept in its
// ObservableBool field.
class MbusIntBody : public QWidget {
public:
    explicit MbusIntBody(MbusIntVm001 &vm) : m_vm(vm)
    {
        setObjectName(QStringLiteral("MbusIntView001"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        if (!vm.readsSensor())
            addNotReadNote(column, this);
        auto *interfaceSection = new ValueListenExpandSection(L("Interface"), &m_interfaceOpen, this);
        interfaceSection->setObjectName(QStringLiteral("mbusInterfaceSection"));
        // The interface widgets are built by the factory only when the section needs its content.
        // Until then m_fields is null, and refresh and arrange do nothing.
        interfaceSection->setContentFactory([this] { return makeInterface(); });
        auto *valuesSection = new ValueListenExpandSection(L("Values"), &m_valuesOpen, this);
        valuesSection->setObjectName(QStringLiteral("mbusValuesSection"));
        valuesSection->setContentFactory([this]() -> QWidget * {
            // The table is held in a QPointer, which becomes null when the table is destroyed, so
            // refresh can test for it.
            m_values = makeValuesView(
                m_vm.model().busValues, L("Set"), [this] { runDetached(m_vm.getMbusValues()); },
                [this] { runDetached(m_vm.setMbusValues()); });
            // The table is available only when Unit As String is known and true; an unknown
            // setting counts as false.
            m_values->setAvailable(m_vm.model().xUnitAsString.value_or(false));
            return m_values;
        });
        column->addWidget(interfaceSection);
        column->addWidget(valuesSection);
        // Each change of window width re-runs arrange, switching between the wide and the narrow
        // grid.
        followWindowWidth(this, [this] { arrange(); });
    }

    // Pushes the model into whichever widgets exist. It can run before either section has been
    // built.
    void refresh()
    {
        const MbusIntModel001 &m = m_vm.model();
        if (m_values)
            m_values->setAvailable(m.xUnitAsString.value_or(false));
        // m_fields is the interface box, so null means the interface fields are not built yet. The
        // raw field pointers below are used only while it is set.
        if (!m_fields)
            return;
        m_unitAsString->setValue(m.xUnitAsString.value_or(false));
        m_primAddr->setValueText(optionalText(m.iPrimAddr));
        m_id->setValueText(m.sMbusId.value_or(QString()));
        m_manufacturer->setValueText(m.sManufacturer.value_or(QString()));
        // The drop-downs get a held choice, which also covers an index that none of the listed
        // options carries.
        m_medium->setChoice(m_vm.mediumChoice());
        m_baud->setChoice(m_vm.baudRateChoice());
    }

private:
    QWidget *makeInterface()
    {
        auto *box = new QWidget;
        // m_fields is set first so that the arrange and refresh calls at the end of this method do
        // not return early.
        m_fields = box;
        m_unitAsString = new CheckboxCommon(L("Unit As String"), false, box);
        m_unitAsString->setObjectName(QStringLiteral("unitAsString"));
        connect(m_unitAsString, &CheckboxCommon::changed, this, [this](bool v) { m_vm.model().setUnitAsString(v); });
        m_primAddr = new TextFieldNum(L("Primary Address"), {}, NumberInputType::intType, box);
        m_primAddr->setObjectName(QStringLiteral("primaryAddress"));
        connect(m_primAddr, &NumberFieldBase::intChanged, this, [this](qint64 v) { m_vm.model().setPrimAddr(int(v)); });
        m_id = new TextFieldCommon(L("ID"), {}, box);
        m_id->setObjectName(QStringLiteral("mbusId"));
        connect(m_id, &TextFieldCommon::textChanged, this, [this](const QString &t) { m_vm.model().setMbusId(t); });
        m_manufacturer = new TextFieldCommon(L("Manufacturer"), {}, box);
        m_manufacturer->setObjectName(QStringLiteral("manufacturer"));
        connect(m_manufacturer, &TextFieldCommon::textChanged, this,
                [this](const QString &t) { m_vm.model().setManufacturer(t); });
        m_medium = new DropDownMenuCommon(L("Medium"), box);
        m_medium->setObjectName(QStringLiteral("medium"));
        connect(m_medium, &DropDownMenuCommon::changed, this,
                [this](const DropDownItem &item) { m_vm.model().setMediumIdx(int(item.value)); });
        m_baud = new DropDownMenuCommon(L("Baud Rate"), box);
        m_baud->setObjectName(QStringLiteral("baudRate"));
        connect(m_baud, &DropDownMenuCommon::changed, this,
                [this](const DropDownItem &item) { m_vm.model().setBaudrateIdx(int(item.value)); });
        m_buttons = centredButtons(
            box, {actionButton(L("Get"), L("Get the M-Bus settings"), "getButton", [this] { runDetached(m_vm.getMbusSettings()); }),
                  actionButton(L("Set"), L("Set the M-Bus settings"), "setButton", [this] {
                      // Set sends only if the primary address field accepts its text for saving;
                      // otherwise nothing is written.
                      if (m_primAddr->acceptForSave())
                          runDetached(m_vm.setMbusSettings());
                  })});
        // The grid must exist before arrange fills it. Then refresh shows the current model values
        // in the new fields.
        m_grid = new QGridLayout(box);
        m_grid->setContentsMargins(0, 0, 0, 0);
        arrange();
        refresh();
        return box;
    }

    void arrange()
    {
        if (!m_fields)
            return;
        // Taking every item out leaves the widgets alive in the box, so they can be placed again
        // in the new arrangement.
        while (m_grid->count() > 0)
            m_grid->takeAt(0);
        // All stretches are reset first, since the narrow layout uses only column 0 and must not
        // keep the wide layout's stretch in columns 1 and 2.
        for (int c = 0; c < 3; ++c)
            m_grid->setColumnStretch(c, 0);
        // At a window width of 650 px or more, the fields take three columns, with the checkbox
        // and the buttons spanning all three. At 649 px everything is stacked in one column.
        if (appWindowWidth(this) >= 650) {
            m_grid->addWidget(m_unitAsString, 0, 0, 1, 3, Qt::AlignLeft);
            m_grid->addWidget(m_primAddr, 1, 0);
            m_grid->addWidget(m_id, 1, 1);
            m_grid->addWidget(m_manufacturer, 1, 2);
            m_grid->addWidget(m_medium, 2, 0);
            m_grid->addWidget(m_baud, 2, 1);
            m_grid->addWidget(m_buttons, 3, 0, 1, 3);
            for (int c = 0; c < 3; ++c)
                m_grid->setColumnStretch(c, 1);
        } else {
            // Seven widgets, one per row. Only the checkbox in row 0 is left-aligned; the others
            // take the column's default alignment.
            QWidget *order[] = {m_unitAsString, m_primAddr, m_id, m_manufacturer, m_medium, m_baud, m_buttons};
            for (int i = 0; i < 7; ++i)
                m_grid->addWidget(order[i], i, 0, i == 0 ? Qt::AlignLeft : Qt::Alignment());
            m_grid->setColumnStretch(0, 1);
        }
    }

    MbusIntVm001 &m_vm;
    ObservableBool m_interfaceOpen{false};
    ObservableBool m_valuesOpen{false};
    QPointer<QWidget> m_fields;
    QPointer<BusValueTableView> m_values;
    CheckboxCommon *m_unitAsString = nullptr;
    TextFieldNum *m_primAddr = nullptr;
    TextFieldCommon *m_id = nullptr, *m_manufacturer = nullptr;
    DropDownMenuCommon *m_medium = nullptr, *m_baud = nullptr;
    QWidget *m_buttons = nullptr;
    QGridLayout *m_grid = nullptr;
};

} // namespace

MbusIntView001::MbusIntView001(std::shared_ptr<MbusIntService001> service, QWidget *parent)
    : QWidget(parent), m_service(std::move(service))
{
    // bindControl gets a factory that makes the view model from the held service, and pairs it
    // with an MbusIntBody. m_binding then answers viewModel().
    m_binding = bindControl<MbusIntVm001, MbusIntBody>(this, [this] { return std::make_shared<MbusIntVm001>(m_service); });
}

// --- Profibus ----------------------------------------------------------------------------------------

ProfibusIntVm001::ProfibusIntVm001(std::shared_ptr<ProfibusIntService001> service) : m_service(std::move(service))
{
    // As for M-Bus, both the model and its table forward their changes.
    connect(&m_model, &ControlModel::changed, this, [this] { notify(); });
    connect(&m_model.busValues, &ControlModel::changed, this, [this] { notify(); });
}

// There are no option lists to load here, so init only starts the detached settings read.
QCoro::Task<> ProfibusIntVm001::init()
{
    runDetached(getProfibusSettings());
    co_return;
}

QCoro::Task<> ProfibusIntVm001::getProfibusSettings()
{
    // Same guard and service copy as the M-Bus read: a view model gone during the read is left
    // untouched.
    const Guard guard = this->guard();
    auto service = m_service;
    auto read = service->getProfibusSettings();
    const std::optional<int> address = co_await std::move(read);
    if (!guard)
        co_return;
    m_model.setStationAddress(address);
    // The values read starts only after the station address is stored.
    runDetached(getProfiValues());
    notify();
}

QCoro::Task<> ProfibusIntVm001::setProfibusSettings()
{
    auto service = m_service;
    // The station address is read from the model before the await, so an edit made during the
    // write is not sent by it.
    auto write = service->setProfibusSettings(m_model.iStationAddress);
    co_await std::move(write);
}

QCoro::Task<> ProfibusIntVm001::getProfiValues()
{
    const Guard guard = this->guard();
    auto service = m_service;
    auto read = service->getProfiValues();
    co_await std::move(read);
    if (!guard)
        co_return;
    m_model.busValues.setDefaultRows();
}

QCoro::Task<> ProfibusIntVm001::setProfiValues()
{
    auto service = m_service;
    auto write = service->setProfiValues(busValueChoices(m_model.busValues));
    co_await std::move(write);
}

namespace {

// The Profibus control's widgets: the same note and two expandable sections as the M-Bus body,
// with a single address field in the Interface section.
class ProfibusIntBody : public QWidget {
public:
    explicit ProfibusIntBody(ProfibusIntVm001 &vm) : m_vm(vm)
    {
        setObjectName(QStringLiteral("ProfibusIntView001"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        if (!vm.readsSensor())
            addNotReadNote(column, this);
        auto *interfaceSection = new ValueListenExpandSection(L("Interface"), &m_interfaceOpen, this);
        interfaceSection->setObjectName(QStringLiteral("profibusInterfaceSection"));
        interfaceSection->setContentFactory([this]() -> QWidget * {
            auto *box = new QWidget;
            auto *layout = new QVBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            m_address = new TextFieldNum(L("Station Address"), {}, NumberInputType::intType, box);
            m_address->setObjectName(QStringLiteral("stationAddress"));
            // The field limits the station address to 0 through 255.
            m_address->setRange(0, 255);
            connect(m_address, &NumberFieldBase::intChanged, this,
                    [this](qint64 v) { m_vm.model().setStationAddress(int(v)); });
            layout->addWidget(m_address);
            layout->addWidget(centredButtons(
                box, {actionButton(L("Get"), L("Get the station address"), "getButton",
                                   [this] { runDetached(m_vm.getProfibusSettings()); }),
                      actionButton(QStringLiteral("✓"), L("Save the station address"), "setButton",
                                   [this] {
                                       // The ✓ button writes only if the address field accepts its
                                       // text for saving.
                                       if (m_address->acceptForSave())
                                           runDetached(m_vm.setProfibusSettings());
                                   })}));
            // refresh runs after m_address is set, so the new field shows the current address at
            // once.
            refresh();
            return box;
        });
        auto *valuesSection = new ValueListenExpandSection(L("Values"), &m_valuesOpen, this);
        valuesSection->setObjectName(QStringLiteral("profibusValuesSection"));
        valuesSection->setContentFactory([this]() -> QWidget * {
            // The table view is returned without being stored, so refresh never touches it.
            return makeValuesView(
                m_vm.model().busValues, QStringLiteral("✓"), [this] { runDetached(m_vm.getProfiValues()); },
                [this] { runDetached(m_vm.setProfiValues()); });
        });
        column->addWidget(interfaceSection);
        column->addWidget(valuesSection);
    }

    void refresh()
    {
        // m_address is a QPointer: it is null until the Interface section is built and becomes
        // null again once its box is destroyed.
        if (m_address)
            m_address->setValueText(optionalText(m_vm.model().iStationAddress));
    }

private:
    ProfibusIntVm001 &m_vm;
    ObservableBool m_interfaceOpen{false};
    ObservableBool m_valuesOpen{false};
    QPointer<TextFieldNum> m_address;
};

} // namespace

ProfibusIntView001::ProfibusIntView001(std::shared_ptr<ProfibusIntService001> service, QWidget *parent)
    : QWidget(parent), m_service(std::move(service))
{
    m_binding = bindControl<ProfibusIntVm001, ProfibusIntBody>(this, [this] { return std::make_shared<ProfibusIntVm001>(m_service); });
}
