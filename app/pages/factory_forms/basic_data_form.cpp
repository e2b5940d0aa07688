/*
 * Defines the basic-data view model's actions and builds its form from a table of seventeen rows.
 * Each row pairs a label, a field kind, a model member with its setter and an action. makeField
 * turns a row into an editor bound to the model and the view model. basicDataBody adds a Set
 * button beside each field and lays the cells out in one, two or three columns by window width.
 * The actions send nothing: each writes a debug line naming the operation and the current value,
 * then notifies.
 */
#include "pages/factory_forms/basic_data_form.h"

#include "qr_widgets/common/date_picker_common.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"

#include <QGridLayout>
#include <QVBoxLayout>

// A label's index in this list is its drop-down value and the stored iThreadTypeIdx, so 0 means
// none.
const QStringList FacBasicDataVm001::threadTypeLabels{QStringLiteral("none"), QStringLiteral("G 1/2\""),
                                                      QStringLiteral("NPT 1/2\""), QStringLiteral("UNF 5/8\"")};

QCoro::Task<> FacBasicDataVm001::init()
{
    // Notifies twice: first with the list filled but not yet marked loaded, then again with the
    // loaded flag set.
    m_threadTypesList = getThreadTypes();
    notify();
    m_loaded = true;
    notify();
    co_return;
}

DropDownItems FacBasicDataVm001::getThreadTypes() const
{
    DropDownItems items;
    // Each item's value is its index; for example, "NPT 1/2\"" gets 2.
    for (int i = 0; i < threadTypeLabels.size(); ++i)
        items << DropDownItem{threadTypeLabels[i], i};
    return items;
}

void FacBasicDataVm001::say(const QString &line)
{
    writeDebugLine(line);
    notify();
}

void FacBasicDataVm001::setProdNumber() { say(QStringLiteral("setProdNumber called -> ") + m_model.sProductionNumber); }
void FacBasicDataVm001::setSerial() { say(QStringLiteral("setSerial called -> ") + m_model.sSerial); }
void FacBasicDataVm001::setHwVersion() { say(QStringLiteral("setHwVersion called -> ") + m_model.sHwVersion); }
// Dates go through debugDateTime rather than being appended raw.
void FacBasicDataVm001::setProdDate() { say(QStringLiteral("setProdDate called -> ") + debugDateTime(m_model.dtProdDate)); }
void FacBasicDataVm001::setCalDate() { say(QStringLiteral("setCalDate called -> ") + debugDateTime(m_model.dtCalDate)); }
void FacBasicDataVm001::setPartNum() { say(QStringLiteral("setPartNum called -> ") + m_model.sPartNum); }
void FacBasicDataVm001::setVariant() { say(QStringLiteral("setVariant called -> ") + m_model.sVariant); }
void FacBasicDataVm001::setPartIndex() { say(QStringLiteral("setPartIndex called -> %1").arg(m_model.iPartIndex)); }
void FacBasicDataVm001::setRunTime() { say(QStringLiteral("setRunTime called -> %1").arg(m_model.iRT)); }
void FacBasicDataVm001::setOptionBoardHWV() { say(QStringLiteral("setOptionBoardHWV called -> ") + m_model.sOptionBoardHWV); }
void FacBasicDataVm001::setMac() { say(QStringLiteral("setMac called -> ") + m_model.sMACADR); }
void FacBasicDataVm001::setPassword() { say(QStringLiteral("setPassword called")); }
void FacBasicDataVm001::setPCBSerial() { say(QStringLiteral("setPCBSerial called -> ") + m_model.sPCBSerial); }
void FacBasicDataVm001::setShaftLength() { say(QStringLiteral("setShaftLength called -> ") + debugReal(m_model.dShaftLength)); }
// The chosen index is not part of the line; only the operation is named.
void FacBasicDataVm001::setThreadType() { say(QStringLiteral("setThreadType called")); }
void FacBasicDataVm001::setSerialOEM() { say(QStringLiteral("setSerialOEM called -> ") + m_model.sSerialNoOEM); }

namespace {

using Vm = FacBasicDataVm001;
using Model = BasicDataModel001;

// password is a text field with hidden echo. codeSignature is a disabled integer field with no
// action. threadType is a drop-down over the integer index.
enum class Kind { text, password, integer, real, date, threadType, codeSignature };

// Only the pointer pair that matches kind is set, and the others stay null. A real row carries no
// pointers at all, because makeField binds dShaftLength by name.
struct Row {
    const char *label;
    Kind kind;
    const char *operation;
    void (Vm::*action)();
    QString Model::*text = nullptr;
    void (Vm::*setText)(const QString &) = nullptr;
    qint64 Model::*integer = nullptr;
    void (Vm::*setInteger)(qint64) = nullptr;
    QDateTime Model::*date = nullptr;
    void (Vm::*setDate)(const QDateTime &) = nullptr;
};

// Aggregate initialisation fills label, kind, operation and action. Each helper then sets the one
// pointer pair that its kind reads.
Row textRow(const char *label, const char *operation, void (Vm::*action)(), QString Model::*field,
            void (Vm::*set)(const QString &), Kind kind = Kind::text)
{
    Row row{label, kind, operation, action};
    row.text = field;
    row.setText = set;
    return row;
}

Row intRow(const char *label, const char *operation, void (Vm::*action)(), qint64 Model::*field,
           void (Vm::*set)(qint64), Kind kind = Kind::integer)
{
    Row row{label, kind, operation, action};
    row.integer = field;
    row.setInteger = set;
    return row;
}

Row dateRow(const char *label, const char *operation, void (Vm::*action)(), QDateTime Model::*field,
            void (Vm::*set)(const QDateTime &))
{
    Row row{label, Kind::date, operation, action};
    row.date = field;
    row.setDate = set;
    return row;
}

// The rows in the order of the single column: groups of 6, 6 and 5.
const QList<Row> &rows()
{
    // The table is built once, on the first call. Its order is the order of the cells, which
    // basicDataBody slices by index. The Code Signature row has an empty operation and a null
    // action and setter, so its button is hidden and its edits are dropped.
    static const QList<Row> table{
        textRow("Production Number", "setProdNumber", &Vm::setProdNumber, &Model::sProductionNumber, &Vm::sProductionNumber),
        textRow("Serial", "setSerial", &Vm::setSerial, &Model::sSerial, &Vm::sSerial),
        textRow("HW Version", "setHwVersion", &Vm::setHwVersion, &Model::sHwVersion, &Vm::sHwVersion),
        dateRow("Production Date", "setProdDate", &Vm::setProdDate, &Model::dtProdDate, &Vm::dtProdDate),
        dateRow("Calibration Date", "setCalDate", &Vm::setCalDate, &Model::dtCalDate, &Vm::dtCalDate),
        textRow("Part Number", "setPartNum", &Vm::setPartNum, &Model::sPartNum, &Vm::sPartNum),
        textRow("Variant Number", "setVariant", &Vm::setVariant, &Model::sVariant, &Vm::sVariant),
        intRow("Part Index", "setPartIndex", &Vm::setPartIndex, &Model::iPartIndex, &Vm::iPartIndex),
        intRow("Runtime", "setRunTime", &Vm::setRunTime, &Model::iRT, &Vm::iRT),
        textRow("Option Board HWV", "setOptionBoardHWV", &Vm::setOptionBoardHWV, &Model::sOptionBoardHWV,
                &Vm::sOptionBoardHWV),
        textRow("MAC Address", "setMac", &Vm::setMac, &Model::sMACADR, &Vm::sMACADR),
        textRow("Password", "setPassword", &Vm::setPassword, &Model::sPassword, &Vm::sPassword, Kind::password),
        intRow("Code Signature", "", nullptr, &Model::iCodeSignature, nullptr, Kind::codeSignature),
        textRow("PCB Serial Nr.", "setPCBSerial", &Vm::setPCBSerial, &Model::sPCBSerial, &Vm::sPCBSerial),
        Row{"Shaft Length [mm]", Kind::real, "setShaftLength", &Vm::setShaftLength},
        intRow("Thread Type", "setThreadType", &Vm::setThreadType, &Model::iThreadTypeIdx, &Vm::iThreadTypeIdx,
               Kind::threadType),
        textRow("Serial No OEM", "setSerialOEM", &Vm::setSerialOEM, &Model::sSerialNoOEM, &Vm::sSerialNoOEM),
    };
    return table;
}

// The lambdas hold the model and the view model by reference, so both must outlive the widgets
// made here. The getters read the member through its pointer each time they are called.
QWidget *makeField(FormBody *body, Vm &vm, const Row &row)
{
    const QString label = QLatin1String(row.label);
    const Model &model = vm.model();
    switch (row.kind) {
    case Kind::text:
    case Kind::password: {
        const auto field = row.text;
        const auto set = row.setText;
        TextFieldCommon *edit = body->textField(label, [&model, field] { return model.*field; },
                                                [&vm, set](const QString &v) { (vm.*set)(v); });
        // A password is never shown in the clear.
        if (row.kind == Kind::password)
            edit->lineEdit()->setEchoMode(QLineEdit::Password);
        return edit;
    }
    case Kind::integer:
    case Kind::codeSignature: {
        const auto field = row.integer;
        const auto set = row.setInteger;
        TextFieldNum *edit = body->intField(label, [&model, field] { return model.*field; }, [&vm, set](qint64 v) {
            // The setter is null only for the code signature row.
            if (set)
                (vm.*set)(v);
        });
        // The code signature field is shown but cannot be edited.
        edit->setEnabled(row.kind == Kind::integer);
        return edit;
    }
    case Kind::real:
        return body->realField(label, [&model] { return model.dShaftLength; }, [&vm](double v) { vm.dShaftLength(v); },
                               &debugReal);
    case Kind::date: {
        const auto field = row.date;
        const auto set = row.setDate;
        return body->datePicker(label, [&model, field] { return model.*field; },
                                [&vm, set](const QDateTime &v) { (vm.*set)(v); });
    }
    case Kind::threadType:
        return body->dropDown(label, [&vm] { return vm.threadTypes(); }, [&model] { return model.iThreadTypeIdx; },
                              [&vm](qint64 v) { vm.iThreadTypeIdx(v); });
    }
    // Reached only for a value outside the Kind enum.
    return nullptr;
}

FormBody *basicDataBody(Vm &vm)
{
    auto *body = new FormBody(QStringLiteral("FacBasicDataView001"));
    body->addNotice(sendsNothingNotice());
    QList<QWidget *> cells;
    for (const Row &row : rows()) {
        QWidget *field = makeField(body, vm, row);
        const QString label = QLatin1String(row.label);
        const auto action = row.action;
        // The button is tagged with the row's operation string. When the action is null, clicking
        // it does nothing.
        ButtonFilledCommon *set = body->button(QStringLiteral("Set"), row.operation, QStringLiteral("Set %1").arg(label),
                                               [&vm, action] {
                                                   if (action)
                                                       (vm.*action)();
                                               });
        if (!action) {
            // Keeps the field as wide as the others; not a control.
            QSizePolicy policy = set->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            set->setSizePolicy(policy);
            set->hide();
        }
        cells << body->beside(field, set, 8);
    }
    // body->grid fills this pointer. The breakpoint lambda then captures the pointer and the cell
    // list by value.
    QGridLayout *grid = nullptr;
    body->column()->addWidget(body->grid(&grid));
    // The three tiers follow the two widths: tier 0 below 701 px, tier 1 from 701 and tier 2 from
    // 1001.
    body->setBreakpoints({FacBasicDataView001::twoColumnsFrom, FacBasicDataView001::threeColumnsFrom},
                         [=](int tier) {
                             // Three columns take 6, 6 and 5 cells. The third column starts at
                             // index 12, which is Code Signature.
                             if (tier == 2)
                                 placeColumns(grid, {{cells.mid(0, 6)}, {cells.mid(6, 6)}, {cells.mid(12)}});
                             else if (tier == 1)
                                 placeColumns(grid, {{cells.mid(0, 9)}, {cells.mid(9)}});
                             else
                                 placeColumns(grid, {{cells}});
                         });
    return body;
}

} // namespace

// calDataBody's counterpart: basicDataBody is handed to FactoryForm as the builder of this form's
// body.
FacBasicDataView001::FacBasicDataView001(QWidget *parent)
    : FactoryForm(QStringLiteral("FacBasicDataView"), &basicDataBody, parent)
{
}
