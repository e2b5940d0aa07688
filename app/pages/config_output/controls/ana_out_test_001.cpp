/*
 * Implements the analog output test control. At init the view model reads the current limits and
 * the sensor's test value, and keeps the edited current against a baseline: the last value read or
 * successfully sent. "✓" sends the current, and disposal ends the test in the background. The body
 * widget binds one number field with a unit and a button to the view model, and `refresh` redraws
 * value, unit, dirty mark and save error from the view model's state.
 */
#include "pages/config_output/controls/ana_out_test_001.h"

#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_widgets/common/number_input.h"
#include "qr_widgets/common/text_fields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The service lives until the test has ended, even when its page is gone.
QCoro::Task<> endTestOf(std::shared_ptr<AnaOutTestService001> service)
{
    auto end = service->endTest();
    co_await std::move(end);
}

} // namespace

AnaOutTestVm001::AnaOutTestVm001(std::shared_ptr<AnaOutTestService001> service) : m_service(std::move(service)) {}

QCoro::Task<> AnaOutTestVm001::init()
{
    const Guard guard = this->guard();
    // A local copy of the shared pointer keeps the service alive across the suspension,
    // independent of the view model.
    auto service = m_service;
    m_limits = service->getTestCurrentLimits();
    auto read = service->getTest4_20mAValue();
    const double value = co_await std::move(read);
    // Checked after the await: when the guard reports false, the view model is left untouched.
    if (!guard)
        co_return;
    m_dfTest4_20mA = value;
    m_baseline = value;
    // The unit is fixed: a single "mA" entry with value 0 is also the whole unit list.
    m_unit = DropDownItem{QStringLiteral("mA"), 0};
    m_unitList = {*m_unit};
    notify();
}

void AnaOutTestVm001::setDfTest4_20mA(double value)
{
    m_dfTest4_20mA = value;
    notify();
}

bool AnaOutTestVm001::isCurrentDirty() const
{
    // False until a baseline exists. For example, baseline 4.0 and edited 12.0 give true.
    return m_baseline && !(m_dfTest4_20mA == *m_baseline);
}

QCoro::Task<> AnaOutTestVm001::setTest4_20maValue()
{
    const Guard guard = this->guard();
    auto service = m_service;
    // Captured before the await, so an edit typed during the send does not become the baseline.
    const double sent = m_dfTest4_20mA;
    setSaveError({});
    // The send is awaited as a message, and an empty message means it succeeded.
    auto send = failureOf(service->setTest4_20maValue(sent));
    const QString failure = co_await std::move(send);
    if (!guard)
        co_return;
    if (!failure.isEmpty()) {
        setSaveError(L("Sending the test current failed: %1").arg(failure));
        co_return;
    }
    // The baseline is the value actually sent, so an edit made during the send stays dirty.
    m_baseline = sent;
    notify();
}

AnaOutTestVm001::~AnaOutTestVm001()
{
    dispose();
}

void AnaOutTestVm001::onDispose()
{
    // The sensor outputs the test current only while the test is shown.
    runDetached(endTestOf(m_service));
}

namespace {

class AnaOutTestBody : public QWidget {
public:
    explicit AnaOutTestBody(AnaOutTestVm001 &vm) : m_vm(vm)
    {
        setObjectName(QStringLiteral("AnaOutTestView001"));
        m_row = new TextFieldNumWithUnit2AndButtonCommon(L("Current"), {}, QStringLiteral("✓"), this);
        m_row->setObjectName(QStringLiteral("testCurrent"));
        m_row->button()->setObjectName(QStringLiteral("setButton"));
        m_row->button()->setAccessibleName(L("Send the test current"));
        m_row->setButtonEnabled(true);
        TextFieldNumWithUnit2 *field = m_row->field();
        field->setObjectName(QStringLiteral("currentField"));
        // The field accepts only the range the service reported.
        field->setRange(NumberBound(m_vm.limits().minimum), NumberBound(m_vm.limits().maximum));
        connect(field, &NumberFieldBase::numberChanged, this, [this](double v) { m_vm.setDfTest4_20mA(v); });
        // The send runs detached, and its outcome reaches the widget through `saveError` on the
        // next refresh.
        connect(m_row, &FieldButtonRow::buttonPressed, this, [this] { runDetached(m_vm.setTest4_20maValue()); });
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_row);
        m_error = makeSaveErrorLabel(this);
        column->addWidget(m_error);
        // Called once here so the field shows the view model's state as soon as it is built.
        refresh();
    }

    void refresh()
    {
        TextFieldNumWithUnit2 *field = m_row->field();
        field->setUnits(m_vm.unitList());
        field->setSelectedUnit(m_vm.unit());
        field->setValueText(realNumberText(m_vm.dfTest4_20mA()));
        field->setDirty(m_vm.isCurrentDirty());
        showSaveError(m_error, m_vm.saveError());
    }

private:
    AnaOutTestVm001 &m_vm;
    TextFieldNumWithUnit2AndButtonCommon *m_row;
    QLabel *m_error;
};

} // namespace

AnaOutTestView001::AnaOutTestView001(std::shared_ptr<AnaOutTestService001> service, QWidget *parent)
    : QWidget(parent), m_service(std::move(service))
{
    m_binding = bindControl<AnaOutTestVm001, AnaOutTestBody>(this, [this] { return std::make_shared<AnaOutTestVm001>(m_service); });
}

AnaOutTestVm001 *AnaOutTestView001::viewModel() const
{
    return m_binding->viewModel();
}
