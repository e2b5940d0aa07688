/*
 * Builds two factory form bodies whose data come as rows of values: the specific sensor data (a
 * serial number, a supply current and three coefficient sections) and the delta-pressure lifetime
 * values. Rows are described as TableRow and Cell, which hold closures that read from and write to
 * the view model. addRowsSection creates a collapsible section and returns a function that each
 * body's breakpoint callback calls on every tier change. That function discards the section's
 * content and installs a factory that builds either a bordered table or a column of titled boxes
 * from freshly made rows. Section fields are therefore rebuilt, not moved, when the window crosses
 * the breakpoint.
 */
#include "pages/factory_forms/sensor_data_forms.h"

#include "shared/texts.h"

#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/helpers/observable_bool.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

// Rows a to d get four zeros each for temperature and pressure; the line section has only row "a",
// with two zeros.
Zkt310SpecificDataModel::Zkt310SpecificDataModel()
{
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}) {
        temperatureCoefficients << CoefficientRow{name, QList<double>(4, 0.0)};
        pressureCoefficients << CoefficientRow{name, QList<double>(4, 0.0)};
    }
    lineCoefficients << CoefficientRow{QStringLiteral("a"), QList<double>(2, 0.0)};
}

// Writes through the row pointer into the model and notifies; `coefficientRows` passes only
// indices 0 to `coefficients.size() - 1`.
void FacSpecificSensorDataVm001::setCoefficient(CoefficientRow *row, int index, double value)
{
    store(row->coefficients[index], value);
}

void FacSpecificSensorDataVm001::loadSpecificSensorData()
{
    writeDebugLine(QStringLiteral("loadSpecificSensorData called"));
}

void FacSpecificSensorDataVm001::setSpecificSensorData()
{
    writeDebugLine(QStringLiteral("setSpecificSensorData called"));
}

namespace {

// One value of a row: a real, or free text where `setText` is given.
struct Cell {
    QString header;
    std::function<double()> get;
    std::function<void(double)> set;
    // A text cell fills `text` and `setText` and leaves `get` and `set` empty; a real cell does
    // the reverse.
    std::function<QString()> text;
    std::function<void(const QString &)> setText;
};

struct TableRow {
    QString name;
    QList<Cell> cells;
};

// How a section's rows look in a wide window: a table with a name column headed
// `nameHeader`, value fields `cellWidth` px wide, scrolling down from `maxHeight` px
// (0: never) or sideways.
struct TableLook {
    QString nameHeader;
    int cellWidth;
    // Above 0 the table scrolls down past this height with no sideways scrolling; at 0 it never
    // scrolls down and scrolls sideways instead.
    int maxHeight;
};

// The kind of field depends only on whether `setText` is set. For example, a lifetime row's
// "Runtime" cell gets a text field, while its "Min" cell gets a real field shown with `debugReal`.
OutlinedField *cellField(FormBody *body, const Cell &cell, const QString &label, QWidget *parent)
{
    if (cell.setText)
        return body->textField(label, cell.text, cell.setText, parent);
    return body->realField(label, cell.get, cell.set, &debugReal, parent);
}

// The rows as a table in a bordered box.
QWidget *rowsTable(FormBody *body, const QList<TableRow> &rows, const TableLook &look)
{
    auto *table = new QWidget;
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(8, 8, 8, 8);
    // The headers come from the first row's cells; for an empty row list `value(0)` yields an
    // empty row, leaving only the name header.
    QStringList headers{look.nameHeader};
    for (const Cell &cell : rows.value(0).cells)
        headers << cell.header;
    for (int c = 0; c < headers.size(); ++c)
        grid->addWidget(new QLabel(headers[c], table), 0, c, Qt::AlignCenter);
    for (int r = 0; r < rows.size(); ++r) {
        grid->addWidget(new QLabel(rows[r].name, table), r + 1, 0, Qt::AlignVCenter);
        for (int c = 0; c < rows[r].cells.size(); ++c) {
            // Table fields carry no label; the column header says what they are. `nameUnlabelled`
            // gives them names such as "b C2" instead.
            OutlinedField *field = cellField(body, rows[r].cells[c], QString(), table);
            FormBody::nameUnlabelled(field, QStringLiteral("%1 %2").arg(rows[r].name, rows[r].cells[c].header));
            field->setFixedWidth(look.cellWidth);
            grid->addWidget(field, r + 1, c + 1);
        }
    }
    // Stretching the empty column after the last one gives spare width to it, so the fixed-width
    // fields stay packed at the left.
    grid->setColumnStretch(headers.size(), 1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(table);
    scroll->setWidgetResizable(true);
    if (look.maxHeight > 0) {
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setMaximumHeight(look.maxHeight);
        // The minimum height is the smaller of the limit and the table's own height, e.g. min(300,
        // 250) = 250 for a shorter table.
        scroll->setMinimumHeight(std::min(look.maxHeight, table->sizeHint().height()));
    } else {
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The minimum height also leaves room for the horizontal scroll bar, so the whole table
        // fits without scrolling down.
        scroll->setMinimumHeight(table->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
    }
    return new DecoratedBoxCommon(scroll);
}

// The rows as boxes titled with their names, the fields labelled one below the other.
QWidget *rowsBoxes(FormBody *body, const QList<TableRow> &rows)
{
    auto *boxes = new QWidget;
    auto *column = new QVBoxLayout(boxes);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(FormBody::gap);
    for (const TableRow &row : rows) {
        QGridLayout *grid = nullptr;
        // Each row becomes a box titled with its name. Its fields are labelled with the headers
        // and stacked in one column, named like the table fields ("a C0").
        GroupBoxCommon *box = body->box(row.name, &grid, boxes);
        QList<QWidget *> fields;
        for (const Cell &cell : row.cells) {
            OutlinedField *field = cellField(body, cell, cell.header, box);
            field->setObjectName(QStringLiteral("%1 %2").arg(row.name, cell.header));
            fields << field;
        }
        placeColumns(grid, {{fields}});
        column->addWidget(box);
    }
    return boxes;
}

// A collapsible section of rows: a table in wide windows, boxes in narrow ones. Call the
// returned function with the arrangement on every change of it.
std::function<void(bool wide)> addRowsSection(FormBody *body, QVBoxLayout *column, const QString &title,
                                              std::function<QList<TableRow>()> rows, const TableLook &look)
{
    // The section is handed this flag, which starts false, and is parented to the body.
    auto *flag = new ObservableBool(false, body);
    auto *section = new ValueListenExpandSection(title, flag, body);
    section->setObjectName(title);
    column->addWidget(section);
    // Content is dropped first and only a factory is installed. `rows()` runs inside the factory,
    // so the fields are built from the model as it is when the content is created.
    return [body, section, rows, look](bool wide) {
        section->setContent(nullptr);
        section->setContentFactory([=] { return wide ? rowsTable(body, rows(), look) : rowsBoxes(body, rows()); });
    };
}

// Each cell closure captures the row pointer and its index. For example, pressure row "b" yields
// cells C0 to C3, whose setters go through `setCoefficient`.
QList<TableRow> coefficientRows(FacSpecificSensorDataVm001 &vm, const QList<CoefficientRow *> &rows)
{
    QList<TableRow> table;
    for (CoefficientRow *row : rows) {
        TableRow shown{row->name, {}};
        for (int i = 0; i < row->coefficients.size(); ++i)
            shown.cells << Cell{QStringLiteral("C%1").arg(i), [row, i] { return row->coefficients[i]; },
                                [&vm, row, i](double v) { vm.setCoefficient(row, i, v); }};
        table << shown;
    }
    return table;
}

FormBody *specificSensorDataBody(FacSpecificSensorDataVm001 &vm)
{
    auto *body = new FormBody(QStringLiteral("FacSpecificSensorDataView001"));
    body->addNotice(sendsNothingNotice());
    // The number grid, the three sections and the buttons are all stacked in this inner column,
    // inside the "Pressure Sensor" box.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(FormBody::gap);
    auto *box = new GroupBoxCommon(QStringLiteral("Pressure Sensor"), content, body);
    body->column()->addWidget(box);
    const Zkt310SpecificDataModel &model = vm.model();
    QGridLayout *numbers = nullptr;
    column->addWidget(body->grid(&numbers, content));
    QWidget *serial = body->intField(QStringLiteral("Serial Number"), [&model] { return model.serialNumber; },
                                     [&vm](qint64 v) { vm.serialNumber(v); }, content);
    QWidget *supply = body->realField(QStringLiteral("Electric Supply [mA]"), [&model] { return model.electricSupply; },
                                      [&vm](double v) { vm.dfElectricSupply(v); }, &debugReal, content);
    // A "Name" column, 90 px value fields, and downward scrolling past 300 px.
    const TableLook look{QStringLiteral("Name"), 90, 300};
    const QList<std::function<void(bool)>> sections{
        addRowsSection(body, column, QStringLiteral("Line Pressure Coefficients"),
                       [&vm] { return coefficientRows(vm, vm.linePressureCoefficients()); }, look),
        addRowsSection(body, column, QStringLiteral("Pressure Coefficients"),
                       [&vm] { return coefficientRows(vm, vm.pressureCoefficients()); }, look),
        addRowsSection(body, column, QStringLiteral("Temperature Coefficients"),
                       [&vm] { return coefficientRows(vm, vm.temperatureCoefficients()); }, look)};
    QWidget *load = body->button(QStringLiteral("Load"), "loadSpecificSensorData", QStringLiteral("Load"),
                                 [&vm] { vm.loadSpecificSensorData(); });
    QWidget *set = body->button(QStringLiteral("Set"), "setSpecificSensorData", QStringLiteral("Set"),
                                [&vm] { vm.setSpecificSensorData(); });
    column->addWidget(body->centred({load, set}));
    // Wide: Serial Number and Electric Supply side by side; narrow: stacked. Every section is then
    // rebuilt with the same wide flag.
    body->setBreakpoints({FacSpecificSensorDataView001::wideFrom}, [=](int tier) {
        const bool wide = tier > 0;
        if (wide)
            placeColumns(numbers, {{{serial}}, {{supply}}});
        else
            placeColumns(numbers, {{{serial, supply}}});
        for (const auto &arrange : sections)
            arrange(wide);
    });
    return body;
}

QList<TableRow> lifetimeRows(FacDeltaPressLifetimeValuesVm001 &vm, const QList<LifeTimeDataItemDP *> &rows,
                             const QString &longName)
{
    QList<TableRow> table;
    for (int i = 0; i < rows.size(); ++i) {
        LifeTimeDataItemDP *row = rows[i];
        // A given `longName` names every row; otherwise rows are named by index, ZP0, ZP1 and so
        // on.
        table << TableRow{longName.isEmpty() ? QStringLiteral("ZP%1").arg(i) : longName,
                          {Cell{QStringLiteral("Runtime"), {}, {}, [row] { return row->runtime; },
                                [&vm, row](const QString &v) { vm.edit(row->runtime, v); }},
                           Cell{QStringLiteral("Min"), [row] { return row->min; },
                                [&vm, row](double v) { vm.edit(row->min, v); }},
                           Cell{QStringLiteral("Max"), [row] { return row->max; },
                                [&vm, row](double v) { vm.edit(row->max, v); }}}};
    }
    return table;
}

FormBody *lifetimeValuesBody(FacDeltaPressLifetimeValuesVm001 &vm)
{
    auto *body = new FormBody(QStringLiteral("FacDeltaPressLifetimeValuesView001"));
    body->addNotice(L("This form reads nothing from the sensor and sends nothing to it; \"Clear\" clears nothing "
                      "on the sensor, it only redraws the form."));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // The sections touch with no gap; only the 10 px added below separates them from the Clear
    // button.
    column->setSpacing(0);
    body->column()->addWidget(new GroupBoxCommon(QStringLiteral("dp MinMax [mbar]"), content, body));
    // An empty name header, 100 px value fields, and a limit of 0, so these tables scroll sideways
    // and never downward.
    const TableLook look{QString(), 100, 0};
    const QList<std::function<void(bool)>> sections{
        addRowsSection(body, column, QStringLiteral("Long Time Data"),
                       [&vm] { return lifetimeRows(vm, vm.longTimeData(), QStringLiteral("Long Time")); }, look),
        addRowsSection(body, column, QStringLiteral("LifeTime Data ZP"),
                       [&vm] { return lifetimeRows(vm, vm.zpData(), QString()); }, look)};
    column->addSpacing(10);
    column->addWidget(body->centred({body->button(QStringLiteral("Clear"), "clearLifeTimeData",
                                                  QStringLiteral("Clear"), [&vm] { vm.clearLifeTimeData(); })}));
    body->setBreakpoints({FacDeltaPressLifetimeValuesView001::wideFrom}, [=](int tier) {
        for (const auto &arrange : sections)
            arrange(tier > 0);
    });
    return body;
}

} // namespace

FacSpecificSensorDataView001::FacSpecificSensorDataView001(QWidget *parent)
    : FactoryForm(QStringLiteral("FacSpecificSensorDataView"), &specificSensorDataBody, parent)
{
}

FacDeltaPressLifetimeValuesView001::FacDeltaPressLifetimeValuesView001(QWidget *parent)
    : FactoryForm(QStringLiteral("FacDeltaPressLifetimeValuesView"), &lifetimeValuesBody, parent)
{
}
