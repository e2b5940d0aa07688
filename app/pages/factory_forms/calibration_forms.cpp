/*
 * Builds the five calibration forms and the view-model actions behind their buttons. Each action
 * formats the values its view model holds into one console line through writeDebugLine, and
 * nothing more. Each body function creates a FormBody with the sends-nothing notice, binds fields
 * to the view model through getter and setter lambdas that capture it by reference, and wires
 * buttons to the actions. Each view constructor hands its body function and an object name to
 * FactoryForm. The 4-20 mA and sensor-temperature forms place one grid again whenever the window
 * width crosses their breakpoint.
 */
#include "pages/factory_forms/calibration_forms.h"

#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"

#include <QGridLayout>
#include <QVBoxLayout>

void Fac420mACalibrVm001::set4_20mAPwm4()
{
    // Both set points are logged, low first and then high, whichever PWM button was pressed;
    // set4_20mAPwm20 writes the same pair under its own name.
    writeDebugLine(QStringLiteral("set4_20mAPwm4 called %1 %2").arg(debugReal(m_low), debugReal(m_high)));
}

void Fac420mACalibrVm001::set4_20mAPwm20()
{
    writeDebugLine(QStringLiteral("set4_20mAPwm20 called %1 %2").arg(debugReal(m_low), debugReal(m_high)));
}

void Fac420mACalibrVm001::set4_20mACalVal()
{
    // The four values follow the order of the form's fields: 4 mA then 20 mA for CH1, then the
    // same for CH2.
    writeDebugLine(QStringLiteral("set4_20mACalVal called %1 %2 %3 %4")
                       .arg(debugReal(m_cal4ch1), debugReal(m_cal20ch1), debugReal(m_cal4ch2), debugReal(m_cal20ch2)));
}

void Fac420mACalibrVm001::set4_20mAVal()
{
    writeDebugLine(QStringLiteral("set4_20mAVal called ") + debugReal(m_current));
}

void FacDirectionCalibrVm001::startDirectionCalibr()
{
    writeDebugLine(QStringLiteral("startDirectionCalibr called ") + debugReal(m_adc));
}

void FacDirectionCalibrVm001::changeDirection()
{
    // The flag is written as the literal word true or false, not as a number.
    writeDebugLine(QStringLiteral("changeDirection called ") + (m_lrrl ? QStringLiteral("true") : QStringLiteral("false")));
}

void FacPressCalibrVm001::setFactoryPressOffset()
{
    writeDebugLine(QStringLiteral("setFactoryPressOffset called ") + debugReal(m_offset));
}

void FacSensTempCalibrVm001::setAmbCalVal()
{
    writeDebugLine(QStringLiteral("setAmbCalVal called ") + debugReal(m_values.dAmbCalVal));
}

void FacSensTempCalibrVm001::startHeaterCal()
{
    // sHeatCurrent is inserted as stored (by default the text HeatCurrent!), followed by the
    // heater set value.
    writeDebugLine(QStringLiteral("startHeaterCal called %1 %2")
                       .arg(m_values.sHeatCurrent, debugReal(m_values.dHeatCalValSet)));
}

void FacSensTempCalibrVm001::setHeatCalVal()
{
    // This logs the same two values as startHeaterCal; only the operation word at the front
    // differs.
    writeDebugLine(QStringLiteral("setheatCalVal called %1 %2")
                       .arg(m_values.sHeatCurrent, debugReal(m_values.dHeatCalValSet)));
}

void FacZeroPointCalibrVm001::setZeroPointCalibr()
{
    writeDebugLine(QStringLiteral("setZeroPointCalibr called ") + debugReal(m_power));
}

namespace {

// A field without a label of its own (its box names it) and the box around `content`.
TextFieldNum *unlabelled(FormBody *body, const QString &name, std::function<double()> get,
                         std::function<void(double)> set)
{
    // The empty label makes makeField build an Unlabelled field, whose frame draws no label.
    // nameUnlabelled then gives it the box's name as its object name and label, so it can still be
    // found and read by that name.
    TextFieldNum *field = body->realField(QString(), std::move(get), std::move(set));
    FormBody::nameUnlabelled(field, name);
    return field;
}

GroupBoxCommon *boxAround(FormBody *body, const QString &title, QWidget *content)
{
    QGridLayout *grid = nullptr;
    // box fills `grid` through the out-parameter, so it is non-null here; the content goes in the
    // grid's only cell.
    GroupBoxCommon *box = body->box(title, &grid);
    grid->addWidget(content, 0, 0);
    return box;
}

FormBody *calibr420Body(Fac420mACalibrVm001 &vm)
{
    using Vm = Fac420mACalibrVm001;
    // The body's object name is the view class name including the 001 suffix; the view itself is
    // named without it in its constructor below.
    auto *body = new FormBody(QStringLiteral("Fac420mACalibrView001"));
    body->addNotice(sendsNothingNotice());
    // Turns a pair of member-function pointers into the getter and setter lambdas realField
    // expects. Each overloaded name such as &Vm::dISetPointLow resolves to the const getter or to
    // the double setter by the parameter type it is passed to.
    const auto field = [&](const char *label, double (Vm::*get)() const, void (Vm::*set)(double)) -> QWidget * {
        return body->realField(QLatin1String(label), [&vm, get] { return (vm.*get)(); },
                               [&vm, set](double v) { (vm.*set)(v); });
    };

    // The PWM grid is placed once: two single-field columns, with the centred lower and upper
    // buttons below them, spanning both.
    QGridLayout *pwm = nullptr;
    body->column()->addWidget(body->box(QStringLiteral("PWM"), &pwm));
    // Neither operation name starts with get, load or read, so a click runs the action only when
    // every number field in the form is accepted.
    QWidget *lower = body->button(QStringLiteral("lower"), "set4_20mAPwm4", QStringLiteral("Set lower PWM set point"),
                                  [&vm] { vm.set4_20mAPwm4(); });
    QWidget *upper = body->button(QStringLiteral("upper"), "set4_20mAPwm20", QStringLiteral("Set upper PWM set point"),
                                  [&vm] { vm.set4_20mAPwm20(); });
    placeColumns(pwm, {{{field("4 [SP]", &Vm::dISetPointLow, &Vm::dISetPointLow)}},
                       {{field("20 [SP]", &Vm::dISetPointHigh, &Vm::dISetPointHigh)}}},
                 {body->centred({lower, upper})});

    // This box has no title and stays empty until the breakpoint callback places the calibration
    // fields in it.
    QGridLayout *cal = nullptr;
    body->column()->addWidget(body->box(QString(), &cal));
    const QList<QWidget *> calFields{field("Cal 4mA CH1 [mA]", &Vm::dCal4mACH1, &Vm::dCal4mACH1),
                                     field("Cal 20mA CH1 [mA]", &Vm::dCal20mACH1, &Vm::dCal20mACH1),
                                     field("Cal 4mA CH2 [mA]", &Vm::dCal4mACH2, &Vm::dCal4mACH2),
                                     field("Cal 20mA CH2 [mA]", &Vm::dCal20mACH2, &Vm::dCal20mACH2)};
    QWidget *setCal = body->centred({body->button(QStringLiteral("Set"), "set4_20mACalVal",
                                                  QStringLiteral("Set calibration values"),
                                                  [&vm] { vm.set4_20mACalVal(); })});

    // The current field has no label of its own; the surrounding box carries the "Current [mA]"
    // title.
    QWidget *current = body->beside(
        unlabelled(body, QStringLiteral("Current [mA]"), [&vm] { return vm.dISet(); }, [&vm](double v) { vm.dISet(v); }),
        body->button(QStringLiteral("Set"), "set4_20mAVal", QStringLiteral("Set current"), [&vm] { vm.set4_20mAVal(); }));
    body->column()->addWidget(boxAround(body, QStringLiteral("Current [mA]"), current));
    // The lambda copies the grid, field and button pointers, because it outlives this function's
    // locals. From 700 px (tier 1) the fields form two columns, CH1 and CH2. Below that, all four
    // stack in one column. The Set row stays below in both cases.
    body->setBreakpoints({Fac420mACalibrView001::wideFrom}, [=](int tier) {
        if (tier > 0)
            placeColumns(cal, {{calFields.mid(0, 2)}, {calFields.mid(2)}}, {setCal});
        else
            placeColumns(cal, {{calFields}}, {setCal});
    });
    return body;
}

FormBody *directionBody(FacDirectionCalibrVm001 &vm)
{
    auto *body = new FormBody(QStringLiteral("FacDirectionCalibrView001"));
    body->addNotice(sendsNothingNotice());
    QGridLayout *grid = nullptr;
    body->column()->addWidget(body->box(QStringLiteral("Direction"), &grid));
    QWidget *adc = body->beside(
        body->realField(QStringLiteral("ADC"), [&vm] { return vm.adc(); }, [&vm](double v) { vm.adc(v); }),
        body->button(QStringLiteral("Cal."), "startDirectionCalibr", QStringLiteral("Calibrate direction"),
                     [&vm] { vm.startDirectionCalibr(); }));
    QWidget *lrrl = body->beside(
        body->checkBox(QStringLiteral("L/R <-> R/L"), [&vm] { return vm.xLRRL(); }, [&vm](bool v) { vm.xLRRL(v); }),
        body->button(QStringLiteral("Chg."), "changeDirection", QStringLiteral("Change direction"),
                     [&vm] { vm.changeDirection(); }));
    // One column stacks the two rows: ADC with its calibrate button, then the direction checkbox
    // with its change button.
    placeColumns(grid, {{{adc, lrrl}}});
    return body;
}

// One field with its "Set" and the notice (pressure offset, zero point).
template<typename VM>
FormBody *oneValueBody(VM &vm, const QString &objectName, const QString &label, const char *operation,
                       double (VM::*get)() const, void (VM::*set)(double), void (VM::*action)())
{
    // The button's accessible name is "Set " followed by the label, e.g. "Set PwrZP [mW]".
    auto *body = new FormBody(objectName);
    body->addNotice(sendsNothingNotice());
    body->column()->addWidget(body->beside(
        body->realField(label, [&vm, get] { return (vm.*get)(); }, [&vm, set](double v) { (vm.*set)(v); }),
        body->button(QStringLiteral("Set"), operation, QStringLiteral("Set %1").arg(label),
                     [&vm, action] { (vm.*action)(); })));
    return body;
}

FormBody *pressBody(FacPressCalibrVm001 &vm)
{
    // pressOffset is passed twice; the overload chosen for each parameter type supplies the getter
    // and then the setter.
    return oneValueBody(vm, QStringLiteral("FacPressCalibrView001"), QStringLiteral("Pressure Offset +/- [bar]"),
                        "setFactoryPressOffset", &FacPressCalibrVm001::pressOffset, &FacPressCalibrVm001::pressOffset,
                        &FacPressCalibrVm001::setFactoryPressOffset);
}

FormBody *zeroPointBody(FacZeroPointCalibrVm001 &vm)
{
    return oneValueBody(vm, QStringLiteral("FacZeroPointCalibrView001"), QStringLiteral("PwrZP [mW]"),
                        "setZeroPointCalibr", &FacZeroPointCalibrVm001::pwrZP, &FacZeroPointCalibrVm001::pwrZP,
                        &FacZeroPointCalibrVm001::setZeroPointCalibr);
}

FormBody *sensTempBody(FacSensTempCalibrVm001 &vm)
{
    auto *body = new FormBody(QStringLiteral("FacSensTempCalibrView001"));
    body->addNotice(sendsNothingNotice());
    // Getters read through this reference to the view model's stored values, so every refresh
    // shows the latest values; the reference is valid for as long as `vm` is.
    const SensTempProdValues &values = vm.values();
    QWidget *ambient = body->beside(
        unlabelled(body, QStringLiteral("AmbCalVal [K]"), [&values] { return values.dAmbCalVal; },
                   [&vm](double v) { vm.dAmbCalVal(v); }),
        body->button(QStringLiteral("Set"), "setAmbCalVal", QStringLiteral("Set AmbCalVal"), [&vm] { vm.setAmbCalVal(); }));
    body->column()->addWidget(boxAround(body, QStringLiteral("AmbCalVal [K]"), ambient));

    QGridLayout *heat = nullptr;
    body->column()->addWidget(body->box(QStringLiteral("HeatCalVal [K]"), &heat));
    // This read-only field has no setter; it shows sHeatCurrent, which the form never changes.
    QWidget *current = body->shownText(QString(), [&values] { return values.sHeatCurrent; });
    QWidget *heater = unlabelled(body, QStringLiteral("HeatCalVal [K]"), [&values] { return values.dHeatCalValSet; },
                                 [&vm](double v) { vm.dHeatCalValSet(v); });
    QWidget *cal = body->button(QStringLiteral("Cal."), "startHeaterCal", QStringLiteral("Calibrate heater"),
                                [&vm] { vm.startHeaterCal(); });
    QWidget *set = body->button(QStringLiteral("Set"), "setHeatCalVal", QStringLiteral("Set HeatCalVal"),
                                [&vm] { vm.setHeatCalVal(); });
    // Each call clears the grid first, because it lays out the same widgets again. From 701 px
    // (tier 1), the current text and the heater field sit side by side with equal stretch, and
    // both buttons are centred beneath them. Below 701 px, each button sits to the right of its
    // field.
    body->setBreakpoints({FacSensTempCalibrView001::wideFrom}, [=](int tier) {
        clearGrid(heat);
        heat->setColumnStretch(0, 1);
        if (tier > 0) {
            heat->setColumnStretch(1, 1);
            heat->addWidget(current, 0, 0);
            heat->addWidget(heater, 0, 1);
            heat->addLayout(centredRow({cal, set}), 1, 0, 1, 2);
        } else {
            // This stretch is reset explicitly, because clearGrid keeps column stretches and a
            // previous wide layout set column 1 to 1. The spacing of 10 overrides the gap that
            // clearGrid just restored.
            heat->setColumnStretch(1, 0);
            heat->setHorizontalSpacing(10);
            heat->addWidget(current, 0, 0);
            heat->addWidget(cal, 0, 1, Qt::AlignVCenter);
            heat->addWidget(heater, 1, 0);
            heat->addWidget(set, 1, 1, Qt::AlignVCenter);
        }
    });
    return body;
}

} // namespace

// The view's object name leaves out the 001 suffix that its body's name carries.
Fac420mACalibrView001::Fac420mACalibrView001(QWidget *parent)
    : FactoryForm(QStringLiteral("Fac420mACalibrView"), &calibr420Body, parent)
{
}

FacDirectionCalibrView001::FacDirectionCalibrView001(QWidget *parent)
    : FactoryForm(QStringLiteral("FacDirectionCalibrView"), &directionBody, parent)
{
}

FacPressCalibrView001::FacPressCalibrView001(QWidget *parent)
    : FactoryForm(QStringLiteral("FacPressCalibrView"), &pressBody, parent)
{
}

FacSensTempCalibrView001::FacSensTempCalibrView001(QWidget *parent)
    : FactoryForm(QStringLiteral("FacSensTempCalibrView"), &sensTempBody, parent)
{
}

FacZeroPointCalibrView001::FacZeroPointCalibrView001(QWidget *parent)
    : FactoryForm(QStringLiteral("FacZeroPointCalibrView"), &zeroPointBody, parent)
{
}
