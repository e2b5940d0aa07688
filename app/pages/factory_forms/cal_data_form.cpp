/*
 * Defines the calibration view model's range-type logic and debug actions, and builds its form.
 * The range type is not stored: it is read from four boolean flags in the model and written
 * through their four setters. setFlag stores a flag and, through applyFlag, sets or clears its bit
 * in iCalType. The form shows the speed limits, a range drop-down with a note while no range flag
 * is set, two flag check boxes, and FCA and K-Factor fields. From a breakpoint width these sit
 * side by side; below it they are stacked.
 */
#include "pages/factory_forms/cal_data_form.h"

#include "shared/texts.h"

#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

DropDownItems FacCalDataVm001::rangeTypes()
{
    // The values are the view model's constants, the same ones iRangeType returns.
    return {{QStringLiteral("Standard (92.7 m/s)"), standard},
            {QStringLiteral("Max (185 m/s)"), max},
            {QStringLiteral("Highspeed (185 m/s)"), highSpeed},
            {QStringLiteral("LowFlow (50 m/s)"), lowFlow}};
}

QCoro::Task<> FacCalDataVm001::init()
{
    // The record is marked modified at start; the form's check box for this flag is disabled.
    bTypModified(true);
    notify();
    co_return;
}

void FacCalDataVm001::applyFlag(bool value, qint64 bit)
{
    // Only the given bits change. For example, with bit 4 and iCalType 1, setting gives 5 and
    // clearing gives 1 again.
    if (value)
        m_model.iCalType |= bit;
    else
        m_model.iCalType &= ~bit;
}

void FacCalDataVm001::setFlag(bool &flag, bool value, qint64 bit)
{
    // The flag and its bit change together before the single notification.
    flag = value;
    applyFlag(value, bit);
    notify();
}

qint64 FacCalDataVm001::iRangeType() const
{
    // The flags are checked in a fixed order, so when several are set the first one wins. 0 means
    // none is set.
    if (m_model.bTypStandard)
        return standard;
    if (m_model.bTypMax)
        return max;
    if (m_model.bTypHighSpeed)
        return highSpeed;
    if (m_model.bTypLowFlow)
        return lowFlow;
    return 0;
}

void FacCalDataVm001::setIRangeType(qint64 value)
{
    // Passes true only to the setter of the matching flag and false to the other three, so 0 or
    // any unknown value passes false to all four.
    bTypStandard(value == standard);
    bTypMax(value == max);
    bTypHighSpeed(value == highSpeed);
    bTypLowFlow(value == lowFlow);
}

void FacCalDataVm001::setSpeed()
{
    // Two arg calls are needed for the mixed types. The first fills %1 and %2 with the formatted
    // speeds; the second fills %3 with the integer calibration type.
    writeDebugLine(QStringLiteral("Set Min/Max Speed → Min: %1 Max: %2 CalType: %3")
                       .arg(debugReal(m_model.fMinSpeed), debugReal(m_model.fMaxSpeed))
                       .arg(m_model.iCalType));
    notify();
}

void FacCalDataVm001::setFCA()
{
    writeDebugLine(QStringLiteral("Set FCA → ") + debugReal(m_model.fFCA));
    notify();
}

void FacCalDataVm001::setKFactor()
{
    writeDebugLine(QStringLiteral("Set KFactor → ") + debugReal(m_model.fKFactor));
    notify();
}

namespace {

FormBody *calDataBody(FacCalDataVm001 &vm)
{
    auto *body = new FormBody(QStringLiteral("FacCalDataView001"));
    body->addNotice(sendsNothingNotice());
    const CalDataModel001 &model = vm.model();
    QGridLayout *range = nullptr;
    body->column()->addWidget(body->box(QString(), &range));
    QWidget *min = body->realField(QStringLiteral("Min Speed [m/s]"), [&model] { return model.fMinSpeed; },
                                   [&vm](double v) { vm.fMinSpeed(v); });
    QWidget *max = body->realField(QStringLiteral("Max Speed [m/s]"), [&model] { return model.fMaxSpeed; },
                                   [&vm](double v) { vm.fMaxSpeed(v); });
    // While no range flag is set the list says so instead of showing "Standard".
    DropDownMenuCommon *type = body->dropDown(
        QString(),
        [&vm] {
            // The list is rebuilt on every call, so "none set" with value 0 appears only while no
            // range flag is set and disappears once one is chosen.
            DropDownItems items = FacCalDataVm001::rangeTypes();
            if (vm.iRangeType() == 0)
                items.prepend({L("none set"), 0});
            return items;
        },
        [&vm] { return vm.iRangeType(); }, [&vm](qint64 v) { vm.setIRangeType(v); });
    FormBody::nameUnlabelled(type, QStringLiteral("Range type"));
    type->setObjectName(QStringLiteral("rangeType"));
    auto *note = new QLabel(body);
    note->setObjectName(QStringLiteral("noRangeNote"));
    note->setWordWrap(true);
    // The note hides whenever its text is empty, which is whenever a range flag is set.
    body->onRefresh(note, [note, &vm, &model] {
        const QString text = vm.iRangeType() == 0
                                 ? L("No range type is set: the calibration type is %1.").arg(model.iCalType)
                                 : QString();
        note->setText(text);
        note->setAccessibleName(text);
        note->setVisible(!text.isEmpty());
    });
    auto *typeColumn = new QWidget(body);
    auto *typeLayout = new QVBoxLayout(typeColumn);
    typeLayout->setContentsMargins(0, 0, 0, 0);
    typeLayout->addWidget(type);
    typeLayout->addWidget(note);
    CheckboxCommon *modified = body->checkBox(QStringLiteral("modified"), [&model] { return model.bTypModified; },
                                              [&vm](bool v) { vm.bTypModified(v); });
    modified->setEnabled(false);
    CheckboxCommon *userDefined = body->checkBox(
        QStringLiteral("userdefined range"), [&model] { return model.bTypUserDefined; },
        [&vm](bool v) { vm.bTypUserDefined(v); });
    auto *flags = new QWidget(body);
    auto *flagLayout = new QVBoxLayout(flags);
    flagLayout->setContentsMargins(0, 0, 0, 0);
    flagLayout->setSpacing(0);
    flagLayout->addWidget(modified);
    flagLayout->addWidget(userDefined);
    QWidget *setSpeed = body->centred({body->button(QStringLiteral("Set"), "setSpeed", QStringLiteral("Set speed range"),
                                                    [&vm] { vm.setSpeed(); })});

    QWidget *fca = body->beside(
        body->realField(QStringLiteral("FCA"), [&model] { return model.fFCA; }, [&vm](double v) { vm.fFCA(v); }),
        body->button(QStringLiteral("Set"), "setFCA", QStringLiteral("Set FCA"), [&vm] { vm.setFCA(); }));
    QWidget *kFactor = body->beside(
        body->realField(QStringLiteral("K-Factor"), [&model] { return model.fKFactor; },
                        [&vm](double v) { vm.fKFactor(v); }),
        body->button(QStringLiteral("Set"), "setKFactor", QStringLiteral("Set K-Factor"), [&vm] { vm.setKFactor(); }));
    QGridLayout *factors = nullptr;
    body->column()->addWidget(body->grid(&factors));
    // In the wide tier the speeds, range type and flags form three columns and the two factors
    // share a row. The narrow tier stacks everything in one column, with the flags above the range
    // type. Both tiers put the speed Set button after the range fields.
    body->setBreakpoints({FacCalDataView001::wideFrom}, [=](int tier) {
        if (tier > 0) {
            placeColumns(range, {{{min, max}}, {{typeColumn}}, {{flags}}}, {setSpeed});
            placeColumns(factors, {{{fca}}, {{kFactor}}});
        } else {
            placeColumns(range, {{{min, max, flags, typeColumn}}}, {setSpeed});
            placeColumns(factors, {{{fca, kFactor}}});
        }
    });
    return body;
}

} // namespace

FacCalDataView001::FacCalDataView001(QWidget *parent)
    : FactoryForm(QStringLiteral("FacCalDataView"), &calDataBody, parent)
{
}
