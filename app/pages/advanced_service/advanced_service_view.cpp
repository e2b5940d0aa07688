/*
 * Builds the advanced service screen for gas calibration: AdvancedServiceView hands a
 * ViewModelBuilder the recipe that creates an AdvancedServiceVm and an AdvancedServiceBody and
 * refreshes the body on each ControlVm::changed. The body holds the gas selection and three
 * expanding sections whose content (PointsBox, FieldsBox) comes from factories; each box edits the
 * shared view model directly and refreshes itself when it changes. Every layout is chosen by the
 * app window's width and redone when that width changes. A point row's Calibrate entry opens a
 * CalibratePointView, whose own CalibratePointVm runs a calibration until the dialog finishes.
 */
#include "pages/advanced_service/advanced_service_view.h"

#include "pages/log_viewer/sub_page_bar.h"

#include "qr_utils/async.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/progress_controls.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/helpers/dialog_awaiter.h"
#include "qr_widgets/helpers/notice.h"
#include "qr_widgets/helpers/observable_bool.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

QString fixed2(double value)
{
    // Always two decimals: 3.14159 becomes "3.14" and 12 becomes "12.00".
    return QString::number(value, 'f', 2);
}

void notice(QWidget *context, const QString &text)
{
    // A box that is not visible shows no notice, so the text from a click on a closed section or a
    // left page goes nowhere.
    if (context && context->isVisible())
        NoticeWidget::show(context, text, NoticeWidget::Kind::info, 4s);
}

ButtonFilledCommon *button(const QString &caption, QWidget *parent)
{
    // The caption doubles as accessible name and object name, so a button is found by its visible
    // text.
    auto *b = new ButtonFilledCommon(caption, parent);
    b->setAccessibleName(caption);
    b->setObjectName(caption);
    return b;
}

// A real field bound to a value of the view model: edits store at once, without notice.
TextFieldNum3 *realField(const QString &label, double value, std::function<void(double)> store, QWidget *parent)
{
    // The text is set only here; after that the field is rewritten only by code that calls
    // setValueText on it.
    auto *field = new TextFieldNum3(label, fixed2(value), {}, parent);
    field->setObjectName(label);
    field->lineEdit()->setAccessibleName(label);
    // The connection's context is the parent, so the store function is dropped when the parent is
    // destroyed.
    QObject::connect(field, &NumberFieldBase::numberChanged, parent, [store = std::move(store)](double v) { store(v); });
    return field;
}

// Lays the widgets out in one column in their order, or, when `wide`, in two columns: the
// widgets at the positions `left` in the first, the others in the second.
void twoColumns(QGridLayout *grid, const QList<QWidget *> &widgets, const QList<int> &left, bool wide)
{
    // takeAt removes the layout items without deleting the widgets, so the same widgets are placed
    // again below.
    while (grid->count() > 0)
        grid->takeAt(0);
    // Each column counts its own rows. Example: five widgets, left = {0, 1, 3}, wide: column 0
    // gets widgets 0, 1, 3 in rows 0–2, column 1 gets 2 and 4 in rows 0–1; not wide, all five fill
    // column 0, rows 0–4.
    int rows[2] = {0, 0};
    for (int i = 0; i < widgets.size(); ++i) {
        const int column = wide && !left.contains(i) ? 1 : 0;
        grid->addWidget(widgets[i], rows[column]++, column);
    }
}

// Opened from the table the dialog stays until it is closed, and the row's menu waits for
// it; opened from the narrow list a tap beside it closes it.
QCoro::Task<> openCalibration(QPointer<QWidget> context, QPointer<AdvancedServiceVm> vm, int row, bool fromTable)
{
    // The box or the view model may be gone by the time this runs.
    if (!context || !vm)
        co_return;
    QPointer<CalibratePointView> dialog =
        new CalibratePointView(*vm, row, context->window(),
                               fromTable ? CalibratePointView::Closing::byItsControls : CalibratePointView::Closing::byTapOutside);
    // The dialog deletes itself on close, which turns the QPointer null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // Only the table case waits here, so its caller's task stays open until the dialog finishes.
    if (fromTable)
        co_await DialogFinished(dialog);
}

// The "Calibration" section: the type and unit of the reference value, the points table
// (a list of boxes below 600 px), copy and paste, and the fixed fields.
class PointsBox : public QWidget {
public:
    // Builds the widgets once; refresh keeps them in step with the view model and rebuild remakes
    // the point rows.
    explicit PointsBox(AdvancedServiceVm &vm) : m_vm(vm)
    {
        setObjectName(QStringLiteral("calibrationPoints"));
        auto *column = new QVBoxLayout(this);
        m_type = new DropDownMenuCommon(QStringLiteral("Type of Ref Value"), this);
        m_type->setObjectName(QStringLiteral("refValueType"));
        m_unit = new DropDownMenuCommon(QStringLiteral("Unit of Ref Value"), this);
        m_unit->setObjectName(QStringLiteral("refValueUnit"));
        // A type choice goes to onValueChanged and a unit choice to setSelectedUnit; either can
        // make the view model send changed, which refreshes this box.
        connect(m_type, &DropDownMenuCommon::changed, this, [this](const DropDownItem &item) { m_vm.onValueChanged(item); });
        connect(m_unit, &DropDownMenuCommon::changed, this, [this](const DropDownItem &item) { m_vm.setSelectedUnit(item); });
        m_selectors = new QBoxLayout(QBoxLayout::LeftToRight);
        m_selectors->addWidget(m_type);
        m_selectors->addWidget(m_unit);
        column->addLayout(m_selectors);
        m_rowsHost = new QWidget(this);
        m_rows = new QGridLayout(m_rowsHost);
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("pointsScroll"));
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidget(m_rowsHost);
        // The scroll area keeps at least 160 px even with few points; rebuild sets the upper
        // limit.
        m_scroll->setMinimumHeight(160);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_rowsHost->setAutoFillBackground(false);
        column->addWidget(m_scroll);
        auto *clip = new QHBoxLayout;
        clip->setSpacing(10);
        clip->addStretch(1);
        auto *copy = button(QStringLiteral("Copy Table"), this);
        auto *paste = button(QStringLiteral("Paste Table"), this);
        // Copy and paste show as a notice whatever text the view model returns.
        connect(copy, &QPushButton::clicked, this, [this] { notice(this, m_vm.copyTableToClipboard()); });
        connect(paste, &QPushButton::clicked, this, [this] { notice(this, m_vm.pasteTable()); });
        clip->addWidget(copy);
        clip->addWidget(paste);
        clip->addStretch(1);
        column->addLayout(clip);
        m_fixed = new QBoxLayout(QBoxLayout::LeftToRight);
        // The point count is display only; refresh writes it from the calibration conditions.
        m_count = new TextFieldNum(QStringLiteral("Nr of Datapoints"), {}, NumberInputType::intType, this);
        m_count->setObjectName(QStringLiteral("pointCount"));
        m_count->lineEdit()->setReadOnly(true);
        m_count->lineEdit()->setAccessibleName(QStringLiteral("Nr of Datapoints"));
        // Shown read-only at "0.0"; this box never rewrites it.
        auto *pwr = new TextFieldNum(QStringLiteral("Sensor Raw Value"), QStringLiteral("0.0"), NumberInputType::doubleType, this);
        pwr->setObjectName(QStringLiteral("sensorRawValue"));
        pwr->lineEdit()->setReadOnly(true);
        pwr->lineEdit()->setAccessibleName(QStringLiteral("Sensor Raw Value"));
        m_fixed->addWidget(m_count);
        m_fixed->addWidget(pwr);
        column->addLayout(m_fixed);
        auto *save = button(QStringLiteral("Save Cal Points"), this);
        connect(save, &QPushButton::clicked, this, [this] {
            // Every number field in the box must accept its text before anything is saved.
            if (NumberFieldBase::acceptForSave(findChildren<NumberFieldBase *>()))
                notice(this, m_vm.save());
        });
        column->addWidget(save, 0, Qt::AlignHCenter);
        // Any change of the view model refreshes the box, including changes this box made itself.
        connect(&m_vm, &ControlVm::changed, this, &PointsBox::refresh);
        followWindowWidth(this, [this] {
            // −1 never equals a computed shape (it is at least 0), so the next refresh always
            // rebuilds for the new width.
            m_shape = -1;
            refresh();
        });
        refresh();
    }

    void refresh()
    {
        const int w = appWindowWidth(this);
        // The type and unit menus sit side by side from 900 px, the fixed fields from above 700
        // px.
        m_selectors->setDirection(w >= 900 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        m_fixed->setDirection(w > 700 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        // The menus' items and picks are reset at each refresh from the view model's lists.
        m_type->setItems(m_vm.typeList());
        m_type->setInitialItem(m_vm.selectedType());
        m_unit->setItems(m_vm.unitList());
        m_unit->setInitialItem(m_vm.selectedUnit());
        m_count->setValueText(QString::number(m_vm.calConditions().numberOfPoints));
        const bool wide = w >= 600;
        // Encodes point count and layout in one number: 4 points wide gives 9, 4 points narrow 8,
        // 5 points narrow 10, so each pair differs.
        const int shape = int(m_vm.calPoints().size()) * 2 + (wide ? 1 : 0);
        const QString unit = m_vm.selectedUnit().label;
        // A rebuild happens only when the point count, the layout or the unit label changed; any
        // other change just rewrites the field texts below.
        if (shape != m_shape || unit != m_unitLabel)
            rebuild(wide);
        // Bounded by both sizes, so a mismatch between fields and points cannot index past either
        // list.
        for (int i = 0; i < m_fields.size() && i < m_vm.calPoints().size(); ++i) {
            m_fields[i].first->setValueText(fixed2(m_vm.calPoints()[i].dfRef));
            m_fields[i].second->setValueText(fixed2(m_vm.calPoints()[i].dfRaw));
        }
    }

private:
    void rebuild(bool wide)
    {
        // Recorded before the rows are made, so the refresh that follows sees no change and does
        // not rebuild again.
        m_shape = int(m_vm.calPoints().size()) * 2 + (wide ? 1 : 0);
        m_wide = wide;
        m_unitLabel = m_vm.selectedUnit().label;
        // The old field pointers are dropped before their widgets are scheduled for deletion.
        m_fields.clear();
        // A row's menu may be what asked for this rebuild (its choice selects the point,
        // which refreshes the box): the old rows leave the box now and are deleted once
        // control is back in the event loop, not while the menu is still sending.
        while (QLayoutItem *item = m_rows->takeAt(0)) {
            if (QWidget *row = item->widget()) {
                row->hide();
                row->setParent(nullptr);
                row->deleteLater();
            }
            // Deletes only the layout item; the widget it held was handled above.
            delete item;
        }
        // Wider column gaps from 900 px.
        m_rows->setHorizontalSpacing(appWindowWidth(this) >= 900 ? 150 : 45);
        // The table scrolls within 300 px, the list of boxes within 350 px.
        m_scroll->setMaximumHeight(wide ? 300 : 350);
        // The reference and raw columns share the width in the table; in the list column 0 holds
        // the boxes.
        m_rows->setColumnStretch(1, wide ? 1 : 0);
        m_rows->setColumnStretch(2, wide ? 1 : 0);
        m_rows->setColumnStretch(0, 0);
        // Only the table has a header row, so its points start at row 1; the list starts at row 0.
        if (wide) {
            m_rows->addWidget(new QLabel(QStringLiteral("Nr"), m_rowsHost), 0, 0);
            m_rows->addWidget(new QLabel(m_unitLabel, m_rowsHost), 0, 1);
            m_rows->addWidget(new QLabel(QStringLiteral("RAW"), m_rowsHost), 0, 2);
        }
        for (int i = 0; i < m_vm.calPoints().size(); ++i) {
            const CalPoint &p = m_vm.calPoints()[i];
            const QString title = QStringLiteral("Cal Point #%1").arg(p.iNr);
            // In the table the column headers name the fields, so the fields get no label; the
            // captured index matches the row because any insert or delete changes the count and
            // rebuilds the rows.
            auto *ref = realField(wide ? QString() : m_unitLabel, p.dfRef, [this, i](double v) { m_vm.setPointRef(i, v); }, m_rowsHost);
            ref->lineEdit()->setAccessibleName(QStringLiteral("%1 %2").arg(title, m_unitLabel));
            auto *raw = realField(wide ? QString() : QStringLiteral("RAW"), p.dfRaw, [this, i](double v) { m_vm.setPointRaw(i, v); }, m_rowsHost);
            raw->lineEdit()->setAccessibleName(QStringLiteral("%1 RAW").arg(title));
            auto *menu = new ContextMenuCommon({{QStringLiteral("Insert"), QStringLiteral("insert")},
                                                {QStringLiteral("Delete"), QStringLiteral("delete")},
                                                {QStringLiteral("Calibrate"), QStringLiteral("calibrate")}},
                                               m_rowsHost);
            menu->setObjectName(QStringLiteral("pointMenu_%1").arg(i));
            menu->setAccessibleName(QStringLiteral("%1 menu").arg(title));
            // The row index goes with the choice, so the right point is selected before the
            // action.
            connect(menu, &ContextMenuCommon::selected, this, [this, i](const QString &value) { choose(i, value); });
            m_fields.push_back({ref, raw});
            if (wide) {
                m_rows->addWidget(new QLabel(QString::number(p.iNr), m_rowsHost), i + 1, 0);
                m_rows->addWidget(ref, i + 1, 1);
                m_rows->addWidget(raw, i + 1, 2);
                m_rows->addWidget(menu, i + 1, 3);
            } else {
                // In the list each point is a group box titled by its number, holding the two
                // fields and the menu on one line.
                auto *inner = new QWidget(m_rowsHost);
                auto *line = new QHBoxLayout(inner);
                line->setContentsMargins(0, 0, 0, 0);
                ref->setParent(inner);
                raw->setParent(inner);
                menu->setParent(inner);
                line->addWidget(ref, 1);
                line->addWidget(raw, 1);
                line->addWidget(menu);
                m_rows->addWidget(new GroupBoxCommon(title, inner, m_rowsHost), i, 0);
            }
        }
    }

    void choose(int row, QString entry)
    {
        // Insert and delete act on the selected point, so the row is selected first.
        m_vm.selectCalPoint(row);
        if (entry == QLatin1String("insert"))
            m_vm.addCalPointUnderSelected();
        else if (entry == QLatin1String("delete"))
            m_vm.deleteSelectedCalPoint();
        else
            runDetached(openCalibration(this, &m_vm, row, m_wide));
    }

    AdvancedServiceVm &m_vm;
    DropDownMenuCommon *m_type;
    DropDownMenuCommon *m_unit;
    QBoxLayout *m_selectors;
    QBoxLayout *m_fixed;
    QScrollArea *m_scroll;
    QWidget *m_rowsHost;
    QGridLayout *m_rows;
    TextFieldNum *m_count;
    // One reference field and one raw field per point, in the order of calPoints.
    QList<std::pair<TextFieldNum3 *, TextFieldNum3 *>> m_fields;
    // The shape the current rows were built for; −1 means none built yet.
    int m_shape = -1;
    bool m_wide = false;
    // The unit label the current rows were built with; a new unit also rebuilds.
    QString m_unitLabel;
};

// "Calibration Conditions" and "Parameter @ 0°C/1013.25mBar": number fields in one or
// two columns, their save button below.
class FieldsBox : public QWidget {
public:
    // `conditions` picks the calibration-conditions form or the gas-parameters form; the two share
    // the grid layout, the save button and the refresh.
    FieldsBox(AdvancedServiceVm &vm, bool conditions) : m_vm(vm), m_conditions(conditions)
    {
        setObjectName(conditions ? QStringLiteral("calibrationConditions") : QStringLiteral("gasParameters"));
        auto *column = new QVBoxLayout(this);
        m_grid = new QGridLayout;
        column->addLayout(m_grid);
        if (conditions) {
            // The lambdas write straight into the view model's struct, with no change signal, so a
            // field edit does not refresh anything.
            CalConditions &c = vm.calConditions();
            m_widgets << realField(QStringLiteral("Reff Pressure [mbar]"), c.refPressure, [&c](double v) { c.refPressure = v; }, this)
                      << realField(QStringLiteral("Reff Temperature [°C]"), c.refTemperature, [&c](double v) { c.refTemperature = v; }, this)
                      << realField(QStringLiteral("Diameter [mm]"), c.diameter, [&c](double v) { c.diameter = v; }, this)
                      << realField(QStringLiteral("Pressure [mbar]"), c.pressure, [&c](double v) { c.pressure = v; }, this);
            m_widgets << realField(QStringLiteral("Temperature [°C]"), c.temperature, [&c](double v) { c.temperature = v; }, this);
            // The PCB temperature field and its Get button share one grid cell.
            auto *pcbRow = new QWidget(this);
            auto *pcb = new QHBoxLayout(pcbRow);
            pcb->setContentsMargins(0, 0, 0, 0);
            pcb->addWidget(realField(QStringLiteral("PCB-Temperature [ADCraw]"), c.pcbTemperature, [&c](double v) { c.pcbTemperature = v; }, pcbRow), 1);
            pcb->addWidget(button(QStringLiteral("Get"), pcbRow));
            m_widgets << pcbRow;
            // Created without a label; refresh gives it one with the selected unit.
            m_endRange = realField({}, c.endRange, [&c](double v) { c.endRange = v; }, this);
            m_widgets << m_endRange;
            auto *version = new TextFieldCommon(QStringLiteral("CalMethodVersion"), c.methodVersion, this);
            version->setObjectName(QStringLiteral("CalMethodVersion"));
            version->lineEdit()->setAccessibleName(QStringLiteral("CalMethodVersion"));
            connect(version, &TextFieldCommon::textChanged, this, [&c](const QString &t) { c.methodVersion = t; });
            m_widgets << version;
            // The correction factor goes through the view model's setter, unlike the struct
            // fields.
            m_factor = realField(QStringLiteral("dP CorrectionFactor"), vm.sensorSpecificValue1(),
                                 [this](double v) { m_vm.setSensorSpecificValue1(v); }, this);
            m_widgets << new GroupBoxCommon(QStringLiteral("dP Calibration"), m_factor, this);
            auto *polynom = new QWidget(this);
            auto *pl = new QHBoxLayout(polynom);
            // Polynomial factors a and b are display only; refresh fills them from the view model.
            m_a = new TextFieldNum3(QStringLiteral("Polynom Factor.a"), {}, {}, polynom);
            m_b = new TextFieldNum3(QStringLiteral("Polynom Factor.b"), {}, {}, polynom);
            for (TextFieldNum3 *f : {m_a, m_b}) {
                f->lineEdit()->setReadOnly(true);
                f->lineEdit()->setAccessibleName(f->objectName().isEmpty() ? QStringLiteral("Polynom factor") : f->objectName());
                pl->addWidget(f);
            }
            m_a->lineEdit()->setAccessibleName(QStringLiteral("Polynom Factor.a"));
            m_b->lineEdit()->setAccessibleName(QStringLiteral("Polynom Factor.b"));
            m_widgets << new GroupBoxCommon(QStringLiteral("Calibration Polynom ax^2+bx+c"), polynom, this);
            // Wide: the reference values, diameter, pressure and "dP Calibration" on the left.
            m_left = {0, 1, 2, 3, 8};
        } else {
            GasParameters &p = vm.gasParameters();
            auto *name = new TextFieldCommon(QStringLiteral("Name"), vm.gasName(), this);
            name->lineEdit()->setAccessibleName(QStringLiteral("Gas name"));
            connect(name, &TextFieldCommon::textChanged, this, [this](const QString &t) { m_vm.setGasName(t); });
            m_name = name;
            m_medium = new DropDownMenuCommon(QStringLiteral("Medium Type"), this);
            connect(m_medium, &DropDownMenuCommon::changed, this, [this](const DropDownItem &item) { m_vm.setSelectedMedium(item); });
            m_widgets << name << m_medium
                      << realField(QStringLiteral("Spec. Heat Cap [J/kg*k]"), p.heatCapacity, [&p](double v) { p.heatCapacity = v; }, this)
                      << realField(QStringLiteral("Rho [kg/m3]"), p.density, [&p](double v) { p.density = v; }, this)
                      << realField(QStringLiteral("Nusselt"), p.nusselt, [&p](double v) { p.nusselt = v; }, this)
                      << realField(QStringLiteral("Factor"), p.factor, [&p](double v) { p.factor = v; }, this)
                      << realField(QStringLiteral("Offset"), p.offset, [&p](double v) { p.offset = v; }, this)
                      << realField(QStringLiteral("Heat Rating"), p.heatRating, [&p](double v) { p.heatRating = v; }, this);
            // Wide: name, medium, heat capacity and density on the left, the other four on the
            // right.
            m_left = {0, 1, 2, 3};
        }
        auto *save = button(conditions ? QStringLiteral("Save Cal Conditions") : QStringLiteral("Save Gas Parameters"), this);
        connect(save, &QPushButton::clicked, this, [this] {
            // Same rule as the points box: no save unless every number field here accepts its
            // text.
            if (NumberFieldBase::acceptForSave(findChildren<NumberFieldBase *>()))
                notice(this, m_vm.save());
        });
        column->addWidget(save, 0, Qt::AlignHCenter);
        connect(&m_vm, &ControlVm::changed, this, &FieldsBox::refresh);
        // Re-laid out on each width change, two columns above 700 px.
        followWindowWidth(this, [this] { twoColumns(m_grid, m_widgets, m_left, appWindowWidth(this) > 700); });
        twoColumns(m_grid, m_widgets, m_left, appWindowWidth(this) > 700);
        refresh();
    }

    void refresh()
    {
        // Only fields shown from view-model getters are rewritten; fields bound to the struct keep
        // whatever was typed.
        if (m_conditions) {
            // The end-range label follows the selected unit, so a unit change made elsewhere shows
            // here.
            m_endRange->setLabel(QStringLiteral("End Range [%1]").arg(m_vm.selectedUnit().label));
            m_endRange->lineEdit()->setAccessibleName(QStringLiteral("End Range"));
            m_factor->setValueText(fixed2(m_vm.sensorSpecificValue1()));
            m_a->setValueText(shortestReal(m_vm.sensorSpecificValue1()));
            m_b->setValueText(shortestReal(m_vm.sensorSpecificValue2()));
        } else {
            m_name->setValueText(m_vm.gasName());
            m_medium->setItems(m_vm.mediumTypes());
            m_medium->setInitialItem(m_vm.selectedMedium());
        }
    }

private:
    AdvancedServiceVm &m_vm;
    bool m_conditions;
    QGridLayout *m_grid;
    QList<QWidget *> m_widgets;
    QList<int> m_left;
    TextFieldNum3 *m_endRange = nullptr, *m_factor = nullptr, *m_a = nullptr, *m_b = nullptr;
    TextFieldCommon *m_name = nullptr;
    DropDownMenuCommon *m_medium = nullptr;
};

class AdvancedServiceBody : public QWidget {
public:
    // `flags` points to three flags that keep each section's open state; they belong to the view,
    // not to this body.
    AdvancedServiceBody(AdvancedServiceVm &vm, ObservableBool *const *flags) : m_vm(vm)
    {
        setObjectName(QStringLiteral("AdvancedServiceView"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);

        auto *gasBox = new QWidget(this);
        m_gasLayout = new QBoxLayout(QBoxLayout::LeftToRight, gasBox);
        m_gas = new DropDownMenuCommon(QStringLiteral("Gas"), gasBox);
        m_gas->setObjectName(QStringLiteral("gas"));
        m_target = new DropDownMenuCommon(QStringLiteral("Copy target"), gasBox);
        m_target->setObjectName(QStringLiteral("copyTarget"));
        m_delete = button(QStringLiteral("Delete"), gasBox);
        m_copy = button(QStringLiteral("Copy to"), gasBox);
        // An item's value is the gas number, set in refresh from iNr.
        connect(m_gas, &DropDownMenuCommon::changed, this, [this](const DropDownItem &item) { m_vm.setGasIndex(int(item.value)); });
        connect(m_target, &DropDownMenuCommon::changed, this, [this](const DropDownItem &item) { m_vm.setGasCopyIndex(int(item.value)); });
        connect(m_delete, &QPushButton::clicked, this, [this] { m_vm.deleteGas(); });
        connect(m_copy, &QPushButton::clicked, this, [this] { m_vm.copyGas(); });
        column->addWidget(new GroupBoxCommon(QStringLiteral("Selected Gas"), gasBox, this));

        auto *data = new QWidget(this);
        auto *dataColumn = new QVBoxLayout(data);
        auto *nameBox = new QWidget(data);
        m_nameLayout = new QBoxLayout(QBoxLayout::LeftToRight, nameBox);
        m_number = new TextFieldNum(QStringLiteral("Nr of Gas"), {}, NumberInputType::intType, nameBox);
        m_number->lineEdit()->setReadOnly(true);
        m_number->lineEdit()->setAccessibleName(QStringLiteral("Nr of Gas"));
        m_name = new TextFieldCommon(QStringLiteral("Name"), vm.gasName(), nameBox);
        m_name->lineEdit()->setAccessibleName(QStringLiteral("Name"));
        connect(m_name, &TextFieldCommon::textChanged, this, [this](const QString &t) { m_vm.setGasName(t); });
        auto *saveName = button(QStringLiteral("Save Gas Name"), nameBox);
        // Checks every number field in the body, including those of the open sections.
        connect(saveName, &QPushButton::clicked, this, [this] {
            if (NumberFieldBase::acceptForSave(findChildren<NumberFieldBase *>()))
                notice(this, m_vm.save());
        });
        m_nameLayout->addWidget(m_number);
        m_nameLayout->addWidget(m_name, 1);
        m_nameLayout->addWidget(saveName);
        dataColumn->addWidget(new GroupBoxCommon({}, nameBox, data));
        // Each section's content comes from its factory; the flag passed in keeps its open state.
        const auto section = [&](const QString &title, ObservableBool *flag, std::function<QWidget *()> make) {
            auto *s = new ValueListenExpandSection(title, flag, data);
            s->setContentFactory(std::move(make));
            dataColumn->addWidget(s);
        };
        // flags[0] to flags[2] belong to Calibration, Calibration Conditions and the gas
        // parameters, in this order.
        section(QStringLiteral("Calibration"), flags[0], [this]() -> QWidget * { return new PointsBox(m_vm); });
        section(QStringLiteral("Calibration Conditions"), flags[1], [this]() -> QWidget * { return new FieldsBox(m_vm, true); });
        section(QStringLiteral("Parameter @ 0°C/1013.25mBar"), flags[2], [this]() -> QWidget * { return new FieldsBox(m_vm, false); });
        auto *update = button(QStringLiteral("Update Sensor"), data);
        // The sensor update has to pass the same check as a save.
        connect(update, &QPushButton::clicked, this, [this] {
            if (NumberFieldBase::acceptForSave(findChildren<NumberFieldBase *>()))
                notice(this, m_vm.updateSensor());
        });
        dataColumn->addWidget(update, 0, Qt::AlignHCenter);
        column->addWidget(new GroupBoxCommon(QStringLiteral("Calibration Data"), data, this));
        followWindowWidth(this, [this] { arrange(); });
        arrange();
        refresh();
    }

    void refresh()
    {
        // One item per gas, labelled "number - name" and valued by the number: gas 3 "Air" gives
        // "3 - Air" with value 3.
        DropDownItems items;
        for (const GasAdv &gas : m_vm.gases())
            items << DropDownItem{QStringLiteral("%1 - %2").arg(gas.iNr).arg(gas.sName), gas.iNr};
        m_gas->setItems(items);
        m_target->setItems(items);
        // The item with that number, else the first, else none for an empty list. Example:
        // gasIndex 7 with gases 1 and 2 picks gas 1.
        const auto pick = [&items](int number) -> std::optional<DropDownItem> {
            for (const DropDownItem &item : items)
                if (item.value == number)
                    return item;
            return items.isEmpty() ? std::nullopt : std::optional<DropDownItem>(items.first());
        };
        m_gas->setInitialItem(pick(m_vm.gasIndex()));
        m_target->setInitialItem(pick(m_vm.gasCopyIndex()));
        // With every gas deleted there is nothing to delete or copy.
        m_delete->setEnabled(!items.isEmpty());
        m_copy->setEnabled(!items.isEmpty());
        // Shows the view model's gas index as it is, even when no gas has that number.
        m_number->setValueText(QString::number(m_vm.gasIndex()));
        m_name->setValueText(m_vm.gasName());
    }

private:
    void arrange()
    {
        const int w = appWindowWidth(this);
        // Deleting the taken items also deletes the inner button layout a narrow pass added; the
        // widgets stay children of the gas box and are placed again.
        while (m_gasLayout->count() > 0)
            delete m_gasLayout->takeAt(0);
        // From 650 px one row with gas and target stretching; below that a column, its buttons
        // side by side from 350 px and stacked below.
        if (w >= 650) {
            m_gasLayout->setDirection(QBoxLayout::LeftToRight);
            m_gasLayout->addWidget(m_gas, 1);
            m_gasLayout->addWidget(m_delete);
            m_gasLayout->addWidget(m_copy);
            m_gasLayout->addWidget(m_target, 1);
        } else {
            m_gasLayout->setDirection(QBoxLayout::TopToBottom);
            m_gasLayout->addWidget(m_gas);
            auto *buttons = new QBoxLayout(w >= 350 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
            buttons->addWidget(m_copy);
            buttons->addWidget(m_delete);
            m_gasLayout->addLayout(buttons);
            m_gasLayout->addWidget(m_target);
        }
        // Number, name and save button in one row above 700 px.
        m_nameLayout->setDirection(w > 700 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }

    AdvancedServiceVm &m_vm;
    QBoxLayout *m_gasLayout;
    QBoxLayout *m_nameLayout;
    DropDownMenuCommon *m_gas, *m_target;
    ButtonFilledCommon *m_delete, *m_copy;
    TextFieldNum *m_number;
    TextFieldCommon *m_name;
};

} // namespace

AdvancedServiceView::AdvancedServiceView(QWidget *parent) : QWidget(parent)
{
    // Made once with the view as parent and starting false, so they outlive any body the builder
    // makes.
    for (ObservableBool *&flag : m_flags)
        flag = new ObservableBool(false, this);
    ViewModelBuilder<AdvancedServiceVm>::Spec spec;
    // The builder creates the view model, builds the body for it and calls refresh on each changed
    // signal.
    spec.createViewModel = [] { return std::make_shared<AdvancedServiceVm>(); };
    spec.buildView = [this](AdvancedServiceVm &vm) -> QWidget * { return new AdvancedServiceBody(vm, m_flags); };
    spec.updateView = [](QWidget *view, AdvancedServiceVm &) { static_cast<AdvancedServiceBody *>(view)->refresh(); };
    spec.notify = &ControlVm::changed;
    m_binding = new ViewModelBuilder<AdvancedServiceVm>(spec, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_binding);
}

AdvancedServiceVm *AdvancedServiceView::viewModel() const
{
    return m_binding->viewModel();
}

// --- point calibration ----------------------------------------------------------------------

CalibratePointView::CalibratePointView(AdvancedServiceVm &menu, int row, QWidget *parent, Closing closing)
    : QDialog(parent, closing == Closing::byTapOutside ? Qt::Popup | Qt::FramelessWindowHint : Qt::WindowFlags()),
      m_vm(new CalibratePointVm(menu, row, this))
{
    // The dialog works on one row through its own CalibratePointVm, a child of the dialog.
    setObjectName(QStringLiteral("CalibratePointView"));
    setWindowTitle(QStringLiteral("Flow Calibration"));
    if (closing == Closing::byTapOutside) {
        // A tap beside the dialog closes it and does nothing else.
        setAttribute(Qt::WA_NoMouseReplay);
    } else {
        // Opened from the table it blocks the rest of the window until it closes.
        setModal(true);
    }
    auto *outer = new QVBoxLayout(this);
    // The title bar's back arrow closes the dialog, as Escape does.
    auto *bar = new SubPageBar(QStringLiteral("Flow Calibration"), this);
    connect(bar, &SubPageBar::backRequested, this, &QDialog::reject);
    outer->addWidget(bar);
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setSpacing(20);
    m_time = new TextFieldNum(QStringLiteral("Calibration Time [sec]"), {}, NumberInputType::intType, content);
    m_time->lineEdit()->setAccessibleName(QStringLiteral("Calibration Time [sec]"));
    // Each accepted integer goes to the view model as the calibration time.
    connect(m_time, &NumberFieldBase::intChanged, this, [this](qint64 v) { m_vm->updateTimeout(int(v)); });
    column->addWidget(m_time);
    auto *pointBox = new QWidget(content);
    auto *pointColumn = new QVBoxLayout(pointBox);
    m_index = new TextFieldNum(QStringLiteral("Index"), {}, NumberInputType::intType, pointBox);
    m_index->lineEdit()->setReadOnly(true);
    m_index->lineEdit()->setAccessibleName(QStringLiteral("Index"));
    // Its label comes from the view model and is set again at each refresh.
    m_ref = new TextFieldNum3(m_vm->sRefValueLabel(), {}, {}, pointBox);
    m_ref->setObjectName(QStringLiteral("refValue"));
    m_ref->lineEdit()->setAccessibleName(m_vm->sRefValueLabel());
    connect(m_ref, &NumberFieldBase::numberChanged, this, [this](double v) { m_vm->updateRefValue(v); });
    m_raw = new TextFieldNum3(QStringLiteral("Raw Value [mW]"), {}, {}, pointBox);
    m_raw->setObjectName(QStringLiteral("rawValue"));
    m_raw->lineEdit()->setAccessibleName(QStringLiteral("Raw Value [mW]"));
    connect(m_raw, &NumberFieldBase::numberChanged, this, [this](double v) { m_vm->updateRawValue(v); });
    pointColumn->addWidget(m_index);
    pointColumn->addWidget(m_ref);
    pointColumn->addWidget(m_raw);
    column->addWidget(new GroupBoxCommon(QStringLiteral("Calibration Point"), pointBox, content));
    m_progress = new ProgressBarCommon(content);
    column->addWidget(new GroupBoxCommon(QStringLiteral("Status"), m_progress, content));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto *start = button(QStringLiteral("Start"), content);
    auto *cancel = button(QStringLiteral("Cancel"), content);
    connect(start, &QPushButton::clicked, this, [this] {
        // Only these three fields must accept their text before a run starts.
        if (NumberFieldBase::acceptForSave({m_time, m_ref, m_raw}))
            m_vm->startCalibration();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { m_vm->cancelCalibration(); });
    buttons->addWidget(start);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);
    outer->addWidget(new DecoratedBoxCommon(content, this));
    // 500 px wide, and no wider than the window it opens over.
    constexpr int kWidth = 500;
    // The height follows the content's size hint.
    resize(parent ? std::min(kWidth, parent->window()->width()) : kWidth, sizeHint().height());
    // The run stops with the dialog: its timer is the view model's.
    connect(this, &QDialog::finished, m_vm, &CalibratePointVm::dispose);
    // Every change of the view model redraws all fields and the progress.
    connect(m_vm, &CalibratePointVm::changed, this, &CalibratePointView::refresh);
    // init runs detached; the refresh below shows the state before it ends.
    runDetached(m_vm->init());
    refresh();
}

void CalibratePointView::refresh()
{
    m_time->setValueText(QString::number(m_vm->calibrationTime()));
    const std::optional<CalPoint> point = m_vm->point();
    // Without a point the index, reference and raw fields show empty.
    m_index->setValueText(point ? QString::number(point->iNr) : QString());
    m_ref->setLabel(m_vm->sRefValueLabel());
    m_ref->setValueText(point ? shortestReal(point->dfRef) : QString());
    m_raw->setValueText(point ? shortestReal(point->dfRaw) : QString());
    m_progress->setPercent(m_vm->progress());
    m_progress->setStatusText(m_vm->status());
    // The bar blinks while a calibration runs.
    m_progress->setBlinking(m_vm->isRunning());
    // Any result other than ok or nok shows as unknown.
    m_progress->setResult(m_vm->result() == CalibResult::ok    ? ProgressResultState::ok
                          : m_vm->result() == CalibResult::nok ? ProgressResultState::nok
                                                               : ProgressResultState::unknown);
}
