/*
 * Implements the display control's view model and its body widget. The view model reads all five
 * settings once in init, copies them into its model and writes them back together as one value set
 * on save. It forwards each model change as its own notification. The body puts each edit straight
 * into the model, and on every notification it reloads all its widgets from the model and the save
 * error. The view binds the body to a new view model, created from the stored service, through
 * bindControl.
 */
#include "pages/config_interface/controls/display_int_001.h"

#include "qr_utils/async.h"
#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/qr_controls/config/view_model_builder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

DisplayIntVm001::DisplayIntVm001(std::shared_ptr<DisplayIntService001> service) : m_service(std::move(service))
{
    // Each setter that really changes a field emits changed, so every edit in the body reaches the
    // binding as one notification and so triggers refresh.
    connect(&m_model, &ControlModel::changed, this, [this] { notify(); });
}

QCoro::Task<> DisplayIntVm001::init()
{
    // If the guard reports false after the read has finished, the model is left untouched.
    const Guard guard = this->guard();
    auto service = m_service;
    // The local copy of the shared pointer keeps the service alive for the whole read, even if the
    // view model goes away meanwhile.
    auto read = service->getDisplaySettings();
    const DisplayIntValues values = co_await std::move(read);
    if (!guard)
        co_return;
    m_model.setBrightness(values.dBrightness);
    m_model.setRotate(values.xRotate);
    m_model.setDim(values.xDim);
    m_model.setDimTimeout(values.iDimTimeout);
    m_model.setKeyLock(values.xKeyLock);
    // The setters notify only for fields that changed, so this call makes the body refresh even
    // when every value read equals the model's defaults.
    notify();
}

QCoro::Task<> DisplayIntVm001::setDisplaySettings()
{
    const Guard guard = this->guard();
    auto service = m_service;
    // A snapshot of the model at the moment of saving; edits made while the write runs are not
    // part of it.
    const DisplayIntValues values{m_model.dBrightness, m_model.xRotate, m_model.xDim, m_model.iDimTimeout,
                                  m_model.xKeyLock};
    // Clearing first removes an old failure while the new write runs; an empty failure text counts
    // as success and leaves the error empty.
    setSaveError({});
    auto save = failureOf(service->setDisplaySettings(values));
    const QString failure = co_await std::move(save);
    if (guard && !failure.isEmpty())
        setSaveError(L("Saving failed: %1").arg(failure));
}

namespace {

class DisplayIntBody : public QWidget {
public:
    explicit DisplayIntBody(DisplayIntVm001 &vm) : m_vm(vm)
    {
        setObjectName(QStringLiteral("DisplayIntView001"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_slider = new SliderCommon(0.0);
        m_slider->setObjectName(QStringLiteral("brightness"));
        m_slider->slider()->setAccessibleName(L("Brightness"));
        // The label shows the rounded value, e.g. 42.6 is shown as 43.
        m_slider->setLabelFunction([](double v) { return QString::number(std::lround(v)); });
        // Only whole numbers are stored, so 42.6 from the slider becomes 43.0 in the model.
        connect(m_slider, &SliderCommon::changed, this, [this](double v) { m_vm.model().setBrightness(std::round(v)); });
        column->addWidget(new GroupBoxCommon(L("Brightness"), m_slider, this));

        auto *rows = new QHBoxLayout;
        auto *flags = new QVBoxLayout;
        m_rotate = checkRow(flags, "Rotate:", &DisplayIntModel001::setRotate);
        auto *dimRow = new QHBoxLayout;
        m_dim = new CheckboxCommon({}, false, this);
        m_dim->box()->setAccessibleName(L("Autodim:"));
        connect(m_dim, &CheckboxCommon::changed, this, [this](bool v) { m_vm.model().setDim(v); });
        dimRow->addWidget(m_dim);
        dimRow->addWidget(new QLabel(L("Autodim:"), this));
        dimRow->addWidget(new QLabel(L("after:"), this));
        m_delay = new TextFieldNum(L("minutes"), {}, NumberInputType::intType, this);
        m_delay->setObjectName(QStringLiteral("dimTimeout"));
        // The delay in minutes, limited to 1 to 60.
        m_delay->setRange(1, 60);
        m_delay->setMaximumWidth(140);
        connect(m_delay, &NumberFieldBase::intChanged, this, [this](qint64 v) { m_vm.model().setDimTimeout(int(v)); });
        dimRow->addWidget(m_delay);
        dimRow->addStretch(1);
        flags->addLayout(dimRow);
        m_keyLock = checkRow(flags, "KeyLock:", &DisplayIntModel001::setKeyLock);
        rows->addLayout(flags, 1);
        auto *set = new ButtonFilledCommon(QStringLiteral("✓"), this);
        set->setObjectName(QStringLiteral("setButton"));
        set->setAccessibleName(L("Save the display settings"));
        connect(set, &QPushButton::clicked, this, [this] {
            // The delay field must accept its input first; when acceptForSave returns false,
            // nothing is sent.
            if (m_delay->acceptForSave())
                runDetached(m_vm.setDisplaySettings());
        });
        rows->addWidget(set, 0, Qt::AlignRight | Qt::AlignVCenter);
        column->addLayout(rows);
        m_error = makeSaveErrorLabel(this);
        column->addWidget(m_error);
        // The widgets are filled from the model at once, because the body is built only after init
        // has ended.
        refresh();
    }

    // Called by the binding after each notification: it pushes every model field and the current
    // save error into the widgets.
    void refresh()
    {
        const DisplayIntModel001 &m = m_vm.model();
        m_slider->setValue(m.dBrightness);
        m_rotate->setValue(m.xRotate);
        m_dim->setValue(m.xDim);
        m_delay->setValueText(QString::number(m.iDimTimeout));
        // The delay only means something with automatic dimming.
        m_delay->setEnabled(m.xDim);
        m_keyLock->setValue(m.xKeyLock);
        showSaveError(m_error, m_vm.saveError());
    }

private:
    // Builds one checkbox row with its label and wires the box to the given model setter through a
    // member-function pointer, so Rotate and KeyLock share this code.
    CheckboxCommon *checkRow(QVBoxLayout *column, const char *text, void (DisplayIntModel001::*setter)(bool))
    {
        auto *row = new QHBoxLayout;
        auto *box = new CheckboxCommon({}, false, this);
        box->box()->setAccessibleName(L(text));
        connect(box, &CheckboxCommon::changed, this, [this, setter](bool v) { (m_vm.model().*setter)(v); });
        row->addWidget(box);
        row->addWidget(new QLabel(L(text), this));
        row->addStretch(1);
        column->addLayout(row);
        return box;
    }

    DisplayIntVm001 &m_vm;
    SliderCommon *m_slider;
    CheckboxCommon *m_rotate, *m_dim, *m_keyLock;
    TextFieldNum *m_delay;
    QLabel *m_error;
};

} // namespace

DisplayIntView001::DisplayIntView001(std::shared_ptr<DisplayIntService001> service, QWidget *parent)
    : QWidget(parent), m_service(std::move(service))
{
    // The binding creates the view model from m_service, and viewModel() returns whatever the
    // binding holds.
    m_binding = bindControl<DisplayIntVm001, DisplayIntBody>(this, [this] { return std::make_shared<DisplayIntVm001>(m_service); });
}

DisplayIntVm001 *DisplayIntView001::viewModel() const
{
    return m_binding->viewModel();
}
