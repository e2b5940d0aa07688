/*
 * Builds the bodies of two factory forms: the IO-Link identification texts, editable, and the
 * attached pressure sensor's fixed values, shown only. Each body function is handed to
 * FactoryForm, which calls it with the view model whenever it builds the view. The fields and
 * buttons are made once; the breakpoint callback only moves them between grids, so crossing 651 px
 * of window width rearranges the same widgets and keeps their contents. The three IO-Link buttons
 * write one debug line and change nothing.
 */
#include "pages/factory_forms/identification_forms.h"

#include "shared/texts.h"

#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"

#include <QGridLayout>
#include <QVBoxLayout>

// Like the two methods below, it only reports its call on standard output: the model is untouched
// and nothing is notified.
void FacIoLinkVm001::getIoLinkSettings()
{
    writeDebugLine(QStringLiteral("getIoLinkSettings called"));
}

void FacIoLinkVm001::setIoLinkSettings()
{
    writeDebugLine(QStringLiteral("setIoLinkSettings called"));
}

void FacIoLinkVm001::setDefaultIoLinkSettings()
{
    writeDebugLine(QStringLiteral("setDefaultIoLinkSettings called"));
}

namespace {

// One row of the table below: the label, a pointer to the IoLinkModel string the field shows, and
// a pointer to the setter that stores it, so one loop can bind all eight fields.
struct IoLinkText {
    const char *label;
    QString IoLinkModel::*field;
    void (FacIoLinkVm001::*set)(const QString &);
};

// In the order of the narrow column: "Identification" holds the first two.
const IoLinkText ioLinkTexts[] = {
    {"Vendor ID", &IoLinkModel::sVendorId, &FacIoLinkVm001::sVendorId},
    {"Device ID", &IoLinkModel::sDeviceId, &FacIoLinkVm001::sDeviceId},
    {"Vendor Name", &IoLinkModel::sVendorName, &FacIoLinkVm001::sVendorName},
    {"Vendor Text", &IoLinkModel::sVendorText, &FacIoLinkVm001::sVendorText},
    {"Product Name", &IoLinkModel::sProductName, &FacIoLinkVm001::sProductName},
    {"Product ID", &IoLinkModel::sProductId, &FacIoLinkVm001::sProductId},
    {"Product Text", &IoLinkModel::sProductText, &FacIoLinkVm001::sProductText},
    {"Product URI", &IoLinkModel::sProductUri, &FacIoLinkVm001::sProductUri},
};

FormBody *ioLinkBody(FacIoLinkVm001 &vm)
{
    auto *body = new FormBody(QStringLiteral("FacIoLinkView001"));
    body->addNotice(sendsNothingNotice());
    QList<QWidget *> fields;
    for (const IoLinkText &text : ioLinkTexts) {
        // The lambdas capture the member pointers themselves, copied out of the table entry.
        const auto field = text.field;
        const auto set = text.set;
        fields << body->textField(
            QLatin1String(text.label), [&vm, field] { return vm.model().*field; },
            [&vm, set](const QString &value) { (vm.*set)(value); });
    }
    // The grids are null until `box` hands them back through these out-pointers.
    QGridLayout *identification = nullptr;
    QGridLayout *info = nullptr;
    body->column()->addWidget(body->box(QStringLiteral("Identification"), &identification));
    body->column()->addWidget(body->box(QStringLiteral("Info"), &info));
    auto *get = body->button(QStringLiteral("Get"), "getIoLinkSettings", QStringLiteral("Get"),
                             [&vm] { vm.getIoLinkSettings(); });
    auto *set = body->button(QStringLiteral("Set"), "setIoLinkSettings", QStringLiteral("Set"),
                             [&vm] { vm.setIoLinkSettings(); });
    auto *reset = body->button(QStringLiteral("Default"), "setDefaultIoLinkSettings", QStringLiteral("Default"),
                               [&vm] { vm.setDefaultIoLinkSettings(); });
    QGridLayout *buttons = nullptr;
    body->column()->addWidget(body->grid(&buttons));
    // The lambda copies `fields`, the grid pointers and the buttons, so it can rearrange them
    // whenever the tier changes. From 651 px, tier 1: Vendor ID and Device ID side by side;
    // `mid(2, 3)` (indices 2 to 4: Vendor Name, Vendor Text, Product Name) beside `mid(5, 3)` (5
    // to 7: Product ID, Product Text, Product URI). Below 651 px the boxes hold 0 and 1, then 2 to
    // 7, as single columns.
    body->setBreakpoints({FacIoLinkView001::wideFrom}, [=](int tier) {
        if (tier > 0) {
            placeColumns(identification, {{{fields[0]}}, {{fields[1]}}});
            placeColumns(info, {{fields.mid(2, 3)}, {fields.mid(5, 3)}});
            placeCentredRows(buttons, {{get, set, reset}});
        } else {
            placeColumns(identification, {{fields.mid(0, 2)}});
            placeColumns(info, {{fields.mid(2)}});
            // In the narrow arrangement Get and Set share a row and Default sits alone beneath
            // them.
            placeCentredRows(buttons, {{get, set}, {reset}});
        }
    });
    return body;
}

FormBody *thirdPartySensorBody(FacThirdPartySensorVm001 &vm)
{
    auto *body = new FormBody(QStringLiteral("FacThirdPartySensorView001"));
    body->addNotice(L("Nothing is read from the attached sensor: the form shows fixed values."));
    QGridLayout *grid = nullptr;
    body->column()->addWidget(body->box(QStringLiteral("Pressure Sensor"), &grid));
    // The getters read through this reference, but the view model has no setters, so every refresh
    // shows the same values.
    const ThirdPartySensorDataModel &model = vm.model();
    QWidget *serial = body->shownText(QStringLiteral("Serial"), [&model] { return model.sSerialNumber; });
    QWidget *type = body->shownText(QStringLiteral("Type"), [&model] { return model.sType; });
    // The no-op setter discards edits; `debugReal` shows the default 0.0 as "0.0" instead of the
    // usual "0.00".
    QWidget *min = body->realField(QStringLiteral("Min"), [&model] { return model.dMin; }, [](double) {}, &debugReal);
    QWidget *max = body->realField(QStringLiteral("Max"), [&model] { return model.dMax; }, [](double) {}, &debugReal);
    // Bound controls are made enabled, so Min and Max are disabled here to keep them read-only.
    min->setEnabled(false);
    max->setEnabled(false);
    // Wide: Serial and Type in one column, Min and Max in the other; narrow: Serial, Min, Max,
    // Type in a single column.
    body->setBreakpoints({FacThirdPartySensorView001::wideFrom}, [=](int tier) {
        if (tier > 0)
            placeColumns(grid, {{{serial, type}}, {{min, max}}});
        else
            placeColumns(grid, {{{serial, min, max, type}}});
    });
    return body;
}

} // namespace

// The view's object name lacks the "001" that the body's object name carries.
FacIoLinkView001::FacIoLinkView001(QWidget *parent)
    : FactoryForm(QStringLiteral("FacIoLinkView"), &ioLinkBody, parent)
{
}

FacThirdPartySensorView001::FacThirdPartySensorView001(QWidget *parent)
    : FactoryForm(QStringLiteral("FacThirdPartySensorView"), &thirdPartySensorBody, parent)
{
}
