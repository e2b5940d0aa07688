/*
 * Implements the actions and the widget bodies of six small factory settings forms. The
 * controller, Pt R0, software-option and venturi view models answer their buttons only by writing
 * a debug line. The factory-default buttons do nothing, and the lock-state model only flips its
 * own copies and redraws. Each body builder makes a FormBody with a notice and builds fields and
 * buttons from closures that read and write the view model it is given. It then lays them out by
 * window width through gridByWidth, with the view's wideFrom threshold. The view constructors hand
 * their builder and a name to FactoryForm.
 */
#include "pages/factory_forms/settings_forms.h"

#include "shared/texts.h"

#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"

#include <QGridLayout>
#include <QVBoxLayout>

// Sends nothing; it only logs the four stored values in the order P, I, D, deltaT. For example,
// P=5, I=2, D=0 and deltaT=3 give "setControllerSettings called 5 2 0 3".
void FacControllerSettVm001::setControllerSettings()
{
    writeDebugLine(QStringLiteral("setControllerSettings called %1 %2 %3 %4")
                       .arg(m_model.iP)
                       .arg(m_model.iI)
                       .arg(m_model.iD)
                       .arg(m_model.iDt));
}

// Only the exact text "OPEN" counts as open, so an empty text or any other text, "open" included,
// starts the gas lock as locked. A true record flag means locked. The coroutine completes at once,
// with no awaits.
QCoro::Task<> FacLockStatesVm001::init()
{
    m_gas = m_gasLock.sGasLockText == QLatin1String("OPEN") ? GasState::open : GasState::locked;
    m_diameter = m_record.xDiameterLock ? LockStates::locked : LockStates::unlocked;
    m_counter = m_record.xCounterLock ? LockStates::locked : LockStates::unlocked;
    m_refCon = m_record.xRefConLock ? LockStates::locked : LockStates::unlocked;
    notify();
    co_return;
}

// Rewrites the text to match the new state, so a later init() reads back the same gas state.
void FacLockStatesVm001::lockGas()
{
    m_gas = m_gas == GasState::locked ? GasState::open : GasState::locked;
    m_gasLock.sGasLockText = m_gas == GasState::locked ? QStringLiteral("LOCK") : QStringLiteral("OPEN");
    notify();
}

// Keeps the record flag equal to the shown state (true only when locked), so the flag and the
// state never disagree after a change.
void FacLockStatesVm001::toggle(LockStates &state, bool &flag)
{
    state = state == LockStates::locked ? LockStates::unlocked : LockStates::locked;
    flag = state == LockStates::locked;
    notify();
}

void FacLockStatesVm001::lockDiameter()
{
    toggle(m_diameter, m_record.xDiameterLock);
}

void FacLockStatesVm001::lockCounter()
{
    toggle(m_counter, m_record.xCounterLock);
}

void FacLockStatesVm001::lockRef()
{
    toggle(m_refCon, m_record.xRefConLock);
}

// The drop-down texts. The view model stores only a choice's index into its list, and
// setRambHeatPt turns that index back into the number.
const QStringList FacPtr0SelectionVm001::r0AmbientValues{QStringLiteral("45.0"), QStringLiteral("50.0"),
                                                         QStringLiteral("100.0"), QStringLiteral("1000.0"),
                                                         QStringLiteral("1200.0")};
const QStringList FacPtr0SelectionVm001::r0HeatValues{QStringLiteral("45.0")};

// Item values are positions, not the numbers in the texts. For example, {"45.0", "50.0"} gives
// ("45.0", 0) and ("50.0", 1). An empty list gives no items.
DropDownItems FacPtr0SelectionVm001::getDropDownList(const QStringList &texts)
{
    DropDownItems items;
    for (int i = 0; i < texts.size(); ++i)
        items << DropDownItem{texts[i], i};
    return items;
}

// The loaded flag is set only after both lists are built, so isLoaded() turns true only once the
// lists exist.
QCoro::Task<> FacPtr0SelectionVm001::init()
{
    m_r0AmbientList = getDropDownList(r0AmbientValues);
    m_r0HeatList = getDropDownList(r0HeatValues);
    m_loaded = true;
    notify();
    co_return;
}

void FacPtr0SelectionVm001::setRambHeatPt()
{
    // An index outside the list gives an empty text instead of a read out of range; this covers a
    // negative index, or any index before init() fills the lists. For example, ambient index 2
    // reads the label "100.0" and formats it with debugReal.
    const auto r0 = [](const DropDownItems &list, qint64 index) {
        return index >= 0 && index < list.size() ? debugReal(list[index].label.toDouble()) : QString();
    };
    writeDebugLine(QStringLiteral("setRambHeatPt called %1 %2")
                       .arg(r0(m_r0AmbientList, m_ir0AmbientIdx), r0(m_r0HeatList, m_iR0HeatIdx)));
}

void FacSoftwareOptionsVm001::setSoftwareOptions()
{
    writeDebugLine(QStringLiteral("setSoftwareOptions called"));
}

// Logs the diameter last stored by the field; nothing goes to the sensor.
void FacVenturiDataVm001::setVenturiDiameter()
{
    writeDebugLine(QStringLiteral("setVenturiDiameter called ") + debugReal(m_diameter));
}

void FacVenturiDataVm001::startLeftRightCalibration()
{
    writeDebugLine(QStringLiteral("startLeftRightCalibration called"));
}

namespace {

// The getters read through a reference to vm's own model, and the setters go through vm so that
// each write notifies. Because the closures capture vm and m by reference, vm must outlive the
// body.
FormBody *controllerBody(FacControllerSettVm001 &vm)
{
    auto *body = new FormBody(QStringLiteral("FacControllerSettView001"));
    body->addNotice(sendsNothingNotice());
    const SCtrSettingsModel001 &m = vm.model();
    QWidget *p = body->intField(QStringLiteral("P"), [&m] { return m.iP; }, [&vm](qint64 v) { vm.iP(v); });
    QWidget *i = body->intField(QStringLiteral("I"), [&m] { return m.iI; }, [&vm](qint64 v) { vm.iI(v); });
    QWidget *d = body->intField(QStringLiteral("D"), [&m] { return m.iD; }, [&vm](qint64 v) { vm.iD(v); });
    QWidget *dt = body->intField(QStringLiteral("deltaT [K]"), [&m] { return m.iDt; }, [&vm](qint64 v) { vm.iDt(v); });
    QWidget *set = body->button(QStringLiteral("Set"), "setControllerSettings", QStringLiteral("Set controller settings"),
                                [&vm] { vm.setControllerSettings(); });
    QWidget *centredSet = body->centred({set});
    body->gridByWidth(FacControllerSettView001::wideFrom, [=](QGridLayout *grid, bool wide) {
        if (wide)
            placeColumns(grid, {{{p, i}}, {{d, dt}}, {{centredSet}, 0}});
        else
            placeColumns(grid, {{{p, i, d, dt, centredSet}}});
    });
    return body;
}

FormBody *factoryDefaultsBody(FacFactoryDefaultsVm001 &vm)
{
    auto *body = new FormBody(QStringLiteral("FacFactoryDefaultsView001"));
    body->addNotice(L("These buttons do nothing: nothing is saved or cleared, on the sensor or in this program."));
    QWidget *save = body->button(QStringLiteral("Save Factory Reset Defaults"), "saveFactoryResetDefaults",
                                 QStringLiteral("Save Factory Reset Defaults"), [&vm] { vm.saveFactoryResetDefaults(); });
    QWidget *clear = body->button(QStringLiteral("Clear EEProm"), "clearEEProm", QStringLiteral("Clear EEProm"),
                                  [&vm] { vm.clearEEProm(); });
    // Wide windows put both buttons in one centred row; narrow windows give each button its own
    // row.
    body->gridByWidth(FacFactoryDefaultsView001::wideFrom, [=](QGridLayout *grid, bool wide) {
        if (wide)
            placeCentredRows(grid, {{save, clear}});
        else
            placeCentredRows(grid, {{save}, {clear}});
    });
    return body;
}

QString lockText(LockStates state)
{
    return state == LockStates::locked ? QStringLiteral("locked") : QStringLiteral("unlocked");
}

// One loop builds all four rows. Each row pairs a text, recomputed through its closure, with a
// "Chg." button that calls the lock's member function through a pointer-to-member.
FormBody *lockStateBody(FacLockStatesVm001 &vm)
{
    auto *body = new FormBody(QStringLiteral("FacLockStateView001"));
    body->addNotice(L("\"Chg.\" only changes what this form shows: nothing is sent to the sensor."));
    struct Lock {
        const char *label;
        const char *operation;
        std::function<QString()> text;
        void (FacLockStatesVm001::*change)();
    };
    const Lock locks[] = {
        {"Gas Lock", "lockGas",
         [&vm] { return vm.eGasState() == GasState::locked ? QStringLiteral("LOCK") : QStringLiteral("OPEN"); },
         &FacLockStatesVm001::lockGas},
        {"Diameter Lock", "lockDiameter", [&vm] { return lockText(vm.eDiameterLock()); },
         &FacLockStatesVm001::lockDiameter},
        {"Counter Lock", "lockCounter", [&vm] { return lockText(vm.eCounterLock()); }, &FacLockStatesVm001::lockCounter},
        {"RefCon Lock", "lockRef", [&vm] { return lockText(vm.eRefConLock()); }, &FacLockStatesVm001::lockRef},
    };
    QList<QWidget *> rows;
    for (const Lock &lock : locks) {
        const QString label = QLatin1String(lock.label);
        // The member pointer is copied out because locks is a local array that ends with this
        // function, while the button's closure lives on.
        const auto change = lock.change;
        rows << body->beside(body->shownText(label, lock.text),
                             body->button(QStringLiteral("Chg."), lock.operation, QStringLiteral("Change %1").arg(label),
                                          [&vm, change] { (vm.*change)(); }));
    }
    // Wide windows show gas and diameter in the first column and counter and RefCon in the second.
    // Narrow windows show all four in one column.
    body->gridByWidth(FacLockStateView001::wideFrom, [=](QGridLayout *grid, bool wide) {
        if (wide)
            placeColumns(grid, {{rows.mid(0, 2)}, {rows.mid(2)}});
        else
            placeColumns(grid, {{rows}});
    });
    return body;
}

FormBody *ptr0Body(FacPtr0SelectionVm001 &vm)
{
    auto *body = new FormBody(QStringLiteral("FacPtr0SelectionView001"));
    body->addNotice(sendsNothingNotice());
    // The drop-down gets getter closures rather than the lists themselves, so the lists are read
    // from the view model when they are asked for. Before init() runs, they are empty.
    QWidget *ambient = body->dropDown(
        QStringLiteral("RAmb:  Pt"), [&vm] { return vm.r0AmbientList(); }, [&vm] { return vm.ir0AmbientIdx(); },
        [&vm](qint64 v) { vm.ir0AmbientIdx(v); });
    QWidget *heat = body->dropDown(
        QStringLiteral("RHeat:  Pt"), [&vm] { return vm.r0HeatList(); }, [&vm] { return vm.iR0HeatIdx(); },
        [&vm](qint64 v) { vm.iR0HeatIdx(v); });
    QWidget *set = body->centred({body->button(QStringLiteral("Set"), "setRambHeatPt", QStringLiteral("Set Pt R0"),
                                               [&vm] { vm.setRambHeatPt(); })});
    body->gridByWidth(FacPtr0SelectionView001::wideFrom, [=](QGridLayout *grid, bool wide) {
        if (wide)
            placeColumns(grid, {{{ambient}}, {{heat}}, {{set}, 0}});
        else
            placeColumns(grid, {{{ambient, heat, set}}});
    });
    return body;
}

FormBody *softwareOptionsBody(FacSoftwareOptionsVm001 &vm)
{
    auto *body = new FormBody(QStringLiteral("FacSoftwareOptionsView001"));
    body->addNotice(sendsNothingNotice());
    QWidget *sensorLock = body->checkBox(QStringLiteral("Sensor Lock"), [&vm] { return vm.xSwOptSensorlockChecked(); },
                                         [&vm](bool v) { vm.xSwOptSensorlockChecked(v); });
    QWidget *direction = body->checkBox(QStringLiteral("Direction (RW3xx)"), [&vm] { return vm.xSwOptDirectionChecked(); },
                                        [&vm](bool v) { vm.xSwOptDirectionChecked(v); });
    QWidget *set = body->centred({body->button(QStringLiteral("Set"), "setSoftwareOptions",
                                               QStringLiteral("Set software options"),
                                               [&vm] { vm.setSoftwareOptions(); })});
    // Wide windows place the two check boxes and Set side by side, followed by an empty column.
    // Narrow windows stack them.
    body->gridByWidth(FacSoftwareOptionsView001::wideFrom, [=](QGridLayout *grid, bool wide) {
        if (wide)
            placeColumns(grid, {{{sensorLock}, 0}, {{direction}, 0}, {{set}, 0}, {{}, 1}});
        else
            placeColumns(grid, {{{sensorLock, direction, set}}});
    });
    return body;
}

FormBody *venturiBody(FacVenturiDataVm001 &vm)
{
    auto *body = new FormBody(QStringLiteral("FacVenturiDataView001"));
    body->addNotice(sendsNothingNotice());
    QWidget *diameter = body->beside(
        body->realField(QStringLiteral("Venturi Diameter"), [&vm] { return vm.dVenturiDiameter(); },
                        [&vm](double v) { vm.dVenturiDiameter(v); }),
        body->button(QStringLiteral("Set"), "setVenturiDiameter", QStringLiteral("Set Venturi Diameter"),
                     [&vm] { vm.setVenturiDiameter(); }));
    // The L/R factor is display-only: its write closure drops the value, the field is disabled,
    // and the view model has no setter for it.
    QWidget *factorField = body->realField(QStringLiteral("L/R Factor"), [&vm] { return vm.dLRFactor(); }, [](double) {});
    factorField->setEnabled(false);
    QWidget *factor = body->beside(factorField, body->button(QStringLiteral("Calibrate"), "startLeftRightCalibration",
                                                             QStringLiteral("Calibrate L/R Factor"),
                                                             [&vm] { vm.startLeftRightCalibration(); }));
    body->gridByWidth(FacVenturiDataView001::wideFrom, [=](QGridLayout *grid, bool wide) {
        if (wide)
            placeColumns(grid, {{{diameter}}, {{factor}}});
        else
            placeColumns(grid, {{{diameter, factor}}});
    });
    return body;
}

} // namespace

FacControllerSettView001::FacControllerSettView001(QWidget *parent)
    : FactoryForm(QStringLiteral("FacControllerSettView"), &controllerBody, parent)
{
}

FacFactoryDefaultsView001::FacFactoryDefaultsView001(QWidget *parent)
    : FactoryForm(QStringLiteral("FacFactoryDefaultsView"), &factoryDefaultsBody, parent)
{
}

FacLockStateView001::FacLockStateView001(QWidget *parent)
    : FactoryForm(QStringLiteral("FacLockStateView"), &lockStateBody, parent)
{
}

FacPtr0SelectionView001::FacPtr0SelectionView001(QWidget *parent)
    : FactoryForm(QStringLiteral("FacPtr0SelectionView"), &ptr0Body, parent)
{
}

FacSoftwareOptionsView001::FacSoftwareOptionsView001(QWidget *parent)
    : FactoryForm(QStringLiteral("FacSoftwareOptionsView"), &softwareOptionsBody, parent)
{
}

FacVenturiDataView001::FacVenturiDataView001(QWidget *parent)
    : FactoryForm(QStringLiteral("FacVenturiDataView"), &venturiBody, parent)
{
}
