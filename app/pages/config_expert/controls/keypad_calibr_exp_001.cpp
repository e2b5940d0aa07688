/*
 * Shows the keypad readings and lets the user edit the Up and Down values, sending a calibration
 * through the service. The view model fills a model of int fields from one service read, setting
 * each minimum, maximum and current value to the same reading, and keeps a notice about the last
 * send. The body builds a Left and a Right panel from pointers to those fields and writes edits
 * back through the same pointers. On refresh it copies every field's value into its text box.
 * Panels and buttons are rearranged by window width each time it changes.
 */
#include "pages/config_expert/controls/keypad_calibr_exp_001.h"

#include "qr_utils/async.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

KeypadCalibrExpVm001::KeypadCalibrExpVm001(std::shared_ptr<KeypadCalibrExpService001> service)
    : m_service(std::move(service))
{
}

QCoro::Task<> KeypadCalibrExpVm001::init()
{
    QPointer<KeypadCalibrExpVm001> self(this);
    // initMinMax only fills the model, so the notify is left to init and resetMinMax, and it is
    // sent only if the view model still exists.
    auto task = initMinMax();
    co_await std::move(task);
    if (self)
        notify();
}

QCoro::Task<> KeypadCalibrExpVm001::initMinMax()
{
    QPointer<KeypadCalibrExpVm001> self(this);
    // The local copy of the shared service keeps it alive across the await.
    auto service = m_service;
    auto read = service->getKeyPadValues();
    const KeyPadValues v = co_await std::move(read);
    if (!self || isDisposed())
        co_return;
    using M = KeypadCalibrExpModel001;
    // Each minimum and maximum starts at its reading.
    const auto take = [this](int M::*max, int M::*min, int M::*value, int reading) {
        m_model.set(max, reading);
        m_model.set(min, reading);
        m_model.set(value, reading);
    };
    take(&M::iRawLeftMax, &M::iRawLeftMin, &M::iRawLeft, v.rawLeft);
    take(&M::iRawRightMax, &M::iRawRightMin, &M::iRawRight, v.rawRight);
    take(&M::iDifLeftMax, &M::iDifLeftMin, &M::iDifLeft, v.difLeft);
    take(&M::iDifRightMax, &M::iDifRightMin, &M::iDifRight, v.difRight);
}

// Re-reads the sensor values with the same steps as init, so a reset is the same as opening the
// control afresh.
QCoro::Task<> KeypadCalibrExpVm001::resetMinMax()
{
    QPointer<KeypadCalibrExpVm001> self(this);
    auto task = initMinMax();
    co_await std::move(task);
    if (self)
        notify();
}

QCoro::Task<> KeypadCalibrExpVm001::setCalibration()
{
    QPointer<KeypadCalibrExpVm001> self(this);
    auto service = m_service;
    auto task = service->setCalibration();
    // False means the service sent nothing; the notice set below tells the user which of the two
    // cases happened.
    const bool sent = co_await std::move(task);
    if (!self || isDisposed())
        co_return;
    m_notice = sent ? L("Calibration sent to the sensor.")
                    : L("Nothing was sent: this sensor's keypad calibration cannot be set from here.");
    notify();
}

namespace {

using M = KeypadCalibrExpModel001;

class KeypadCalibrExpBody : public QWidget {
public:
    explicit KeypadCalibrExpBody(KeypadCalibrExpVm001 &vm) : m_vm(vm)
    {
        setObjectName(QStringLiteral("KeypadCalibrExpView001"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // readsSensor is asked only here, so the note is built once, at construction, and never
        // added or removed later.
        if (!vm.readsSensor()) {
            auto *note = new QLabel(L("Example values, not read from the sensor; \"Set Cal\" sends nothing."), this);
            note->setObjectName(QStringLiteral("notReadNote"));
            note->setWordWrap(true);
            column->addWidget(note);
        }
        // The direction set here is replaced by arrange as soon as the window width is known.
        m_panels = new QBoxLayout(QBoxLayout::LeftToRight);
        column->addLayout(m_panels);
        m_left = panel("Left", {&M::iRawLeft, &M::iRawLeftMin, &M::iRawLeftMax},
                       {&M::iDifLeft, &M::iDifLeftMin, &M::iDifLeftMax}, &M::iLh, &M::iLd, false);
        // Only the right panel passes true, which makes panel create m_buttonBox, m_reset and
        // m_setCal; arrange relies on them existing.
        m_right = panel("Right", {&M::iRawRight, &M::iRawRightMin, &M::iRawRightMax},
                        {&M::iDifRight, &M::iDifRightMin, &M::iDifRightMax}, &M::iRh, &M::iRd, true);
        m_panels->addWidget(m_left, 1);
        m_panels->addWidget(m_right, 1);
        m_notice = new QLabel(this);
        m_notice->setObjectName(QStringLiteral("calibrationNotice"));
        m_notice->setWordWrap(true);
        m_notice->setAlignment(Qt::AlignRight);
        column->addWidget(m_notice);
        // arrange runs again on each change of the window width and once now, before refresh fills
        // in the values.
        followWindowWidth(this, [this] { arrange(); });
        arrange();
        refresh();
    }

    void refresh()
    {
        const M &m = m_vm.model();
        // Every field, read-only or editable, shows its model value through its stored member
        // pointer.
        for (const auto &[field, member] : m_fields)
            field->setValueText(QString::number(m.*member));
        m_notice->setText(m_vm.calibrationNotice());
        m_notice->setAccessibleName(m_vm.calibrationNotice());
        m_notice->setVisible(!m_vm.calibrationNotice().isEmpty());
    }

private:
    struct Line {
        int M::*value;
        int M::*min;
        int M::*max;
    };

    // Records the field with its member in m_fields. Only editable fields write back, and they cut
    // the qint64 from intChanged to int.
    TextFieldNum *field(const char *label, int M::*member, bool editable, QWidget *parent, const QString &side)
    {
        auto *f = new TextFieldNum(L(label), {}, NumberInputType::intType, parent);
        // Example: side "Left" and label "Min" give the object name "Left_Min", and the accessible
        // name joins the translated side and label.
        f->setObjectName(side + QLatin1Char('_') + QString::fromLatin1(label));
        f->lineEdit()->setAccessibleName(L(side.toUtf8().constData()) + QLatin1Char(' ') + L(label));
        f->lineEdit()->setReadOnly(!editable);
        if (editable)
            connect(f, &NumberFieldBase::intChanged, this, [this, member](qint64 v) { m_vm.model().set(member, int(v)); });
        m_fields.push_back({f, member});
        return f;
    }

    QWidget *row(QWidget *parent, QList<QWidget *> fields)
    {
        auto *line = new QWidget(parent);
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(16);
        for (QWidget *w : fields)
            layout->addWidget(w, 1);
        return line;
    }

    // Builds one side: a bold heading, a raw row and a dif row of value, Min and Max (all
    // read-only), and the editable Up and Down row. With withButtons it also creates the button
    // layout, which arrange fills.
    QWidget *panel(const char *name, Line raw, Line dif, int M::*up, int M::*down, bool withButtons)
    {
        const QString side = QString::fromLatin1(name);
        auto *box = new QWidget(this);
        box->setObjectName(side.toLower() + QStringLiteral("Panel"));
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        auto *heading = new QLabel(L(name), box);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        column->addWidget(heading);
        column->addSpacing(20);
        column->addWidget(row(box, {field("Raw", raw.value, false, box, side), field("Min", raw.min, false, box, side),
                                    field("Max", raw.max, false, box, side)}));
        column->addWidget(row(box, {field("Dif", dif.value, false, box, side), field("Min", dif.min, false, box, side),
                                    field("Max", dif.max, false, box, side)}));
        column->addWidget(row(box, {field("Up", up, true, box, side), field("Down", down, true, box, side)}));
        if (withButtons) {
            column->addSpacing(25);
            m_buttonBox = new QBoxLayout(QBoxLayout::LeftToRight);
            m_reset = new ButtonFilledCommon(L("Reset Min/Max"), box);
            m_reset->setObjectName(QStringLiteral("resetMinMaxButton"));
            m_reset->setAccessibleName(L("Reset Min/Max"));
            connect(m_reset, &QPushButton::clicked, this, [this] { runDetached(m_vm.resetMinMax()); });
            m_setCal = new ButtonFilledCommon(L("Set Cal"), box);
            m_setCal->setObjectName(QStringLiteral("setCalButton"));
            m_setCal->setAccessibleName(L("Set Cal"));
            connect(m_setCal, &QPushButton::clicked, this, [this] {
                // Only the editable fields are checked before sending. acceptForSave decides
                // whether their typed text may be saved, and nothing is sent when it refuses.
                QList<NumberFieldBase *> typed;
                for (const auto &[f, member] : m_fields) {
                    if (!f->lineEdit()->isReadOnly())
                        typed << f;
                }
                if (NumberFieldBase::acceptForSave(typed))
                    runDetached(m_vm.setCalibration());
            });
            column->addLayout(m_buttonBox);
        }
        column->addStretch(1);
        return box;
    }

    // Example: a 1000 px window is wide, so each panel gets (1000 - 40) / 2 = 480 px and the
    // buttons sit in a row at the right. A 340 px window stacks the panels and, because 340 is
    // under 360, stacks the buttons 20 px apart.
    void arrange()
    {
        const bool wide = appWindowWidth(this) >= KeypadCalibrExpView001::sideBySideWidth;
        m_panels->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        m_panels->setSpacing(wide ? 40 : 30);
        // The buttons side by side at the right end while the panel is at least 360 px wide.
        const int panelWidth = wide ? (appWindowWidth(this) - 40) / 2 : appWindowWidth(this);
        // Emptying the box first lets both branches rebuild it from scratch. Deleting a taken
        // layout item frees that item and the stretch, but not the button widgets, which stay
        // children of the panel.
        while (m_buttonBox->count() > 0)
            delete m_buttonBox->takeAt(0);
        if (panelWidth >= 360) {
            m_buttonBox->setDirection(QBoxLayout::LeftToRight);
            m_buttonBox->setSpacing(8);
            m_buttonBox->addStretch(1);
            m_buttonBox->addWidget(m_reset);
            m_buttonBox->addWidget(m_setCal);
        } else {
            m_buttonBox->setDirection(QBoxLayout::TopToBottom);
            m_buttonBox->setSpacing(20);
            m_buttonBox->addWidget(m_reset);
            m_buttonBox->addWidget(m_setCal);
        }
    }

    KeypadCalibrExpVm001 &m_vm;
    QBoxLayout *m_panels;
    QBoxLayout *m_buttonBox = nullptr;
    QWidget *m_left;
    QWidget *m_right;
    ButtonFilledCommon *m_reset = nullptr;
    ButtonFilledCommon *m_setCal = nullptr;
    QLabel *m_notice;
    // Pairs each text box with its model field; refresh and the Set Cal check both walk this list.
    std::vector<std::pair<TextFieldNum *, int M::*>> m_fields;
};

} // namespace

KeypadCalibrExpView001::KeypadCalibrExpView001(std::shared_ptr<KeypadCalibrExpService001> service, QWidget *parent)
    : QWidget(parent), m_service(std::move(service))
{
    // The factory builds the view model from m_service whenever the binding asks for one.
    m_binding = bindControl<KeypadCalibrExpVm001, KeypadCalibrExpBody>(
        this, [this] { return std::make_shared<KeypadCalibrExpVm001>(m_service); });
}

KeypadCalibrExpVm001 *KeypadCalibrExpView001::viewModel() const
{
    return m_binding->viewModel();
}
