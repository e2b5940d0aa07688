/*
 * Runs the pulse/alarm relay control. The view model fills five option lists, makes the service
 * forget its earlier block read, reads eight values into the model and snapshots them as the
 * baseline of the dirty marks. A save writes the whole model in one call, waits settleAfterSave
 * and then runs init again, so fields and marks show what the sensor holds afterwards. The body
 * passes each edit to the model through its setters. refresh redraws every field from the view
 * model and rearranges the grid only when the relay mode switches between pulse, alarm and
 * neither.
 */
#include "pages/config_output/controls/alarm_out_001.h"

#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

// NaN shows as empty text, and any other value gets two decimals, for example 1.5 as "1.50" and 3
// as "3.00".
QString realFieldText(double value)
{
    return std::isnan(value) ? QString() : QString::number(value, 'f', 2);
}

AlarmOutVm001::AlarmOutVm001(std::shared_ptr<AlarmOutService001> service) : m_service(std::move(service))
{
    // Each model change becomes the view model's own notification.
    connect(&m_model, &ControlModel::changed, this, [this] { notify(); });
}

QCoro::Task<> AlarmOutVm001::init()
{
    const Guard guard = this->guard();
    auto service = m_service;
    // A control that is already disposed makes no reads, including when init runs again after a
    // save.
    if (isDisposed())
        co_return;
    // The lists come back synchronously. A missing list is empty, and an empty unit list also
    // leaves the unit defaults below undone.
    m_modes = service->getRelaisModes().value_or(DropDownItems{});
    m_pulseUnits = service->getPulseUnitsList().value_or(DropDownItems{});
    m_pulsePols = service->getPulsePolList().value_or(DropDownItems{});
    m_alarmUnits = service->getAlarmUnitsList().value_or(DropDownItems{});
    m_alarmLims = service->getAlarmLimList().value_or(DropDownItems{});
    // Each display shows the sensor as it is now, not a block read at an earlier opening.
    service->forgetRead();

    // One block read answers all eight.
    auto mode = service->getRelaisMode();
    // The reads are awaited one at a time. The five indices can come back as none, while the three
    // reals come as plain doubles.
    const std::optional<int> relaisMode = co_await std::move(mode);
    auto pulseUnitRead = service->getPulseUnit();
    const std::optional<int> pulseUnit = co_await std::move(pulseUnitRead);
    auto pulsePolRead = service->getPulsePol();
    const std::optional<int> pulsePol = co_await std::move(pulsePolRead);
    auto alarmUnitRead = service->getAlarmUnit();
    const std::optional<int> alarmUnit = co_await std::move(alarmUnitRead);
    auto alarmLimRead = service->getAlarmLim();
    const std::optional<int> alarmLim = co_await std::move(alarmLimRead);
    auto pulseValueRead = service->getPulseValue();
    const double pulseValue = co_await std::move(pulseValueRead);
    auto alarmValueRead = service->getAlarmValue();
    const double alarmValue = co_await std::move(alarmValueRead);
    auto alarmHystRead = service->getAlarmHystValue();
    const double alarmHyst = co_await std::move(alarmHystRead);
    // Once the control is gone, all eight results are dropped.
    if (!guard)
        co_return;
    m_model.setRelaisModeIdx(relaisMode);
    m_model.setPulseUnitIdx(pulseUnit);
    m_model.setPulsePolIdx(pulsePol);
    m_model.setAlarmUnitIdx(alarmUnit);
    m_model.setAlarmLimIdx(alarmLim);
    m_model.setPulseValue(pulseValue);
    m_model.setAlarmValue(alarmValue);
    m_model.setAlarmHyst(alarmHyst);
    // A unit the sensor did not give defaults to the first option before the snapshot is taken.
    // The default therefore becomes part of the baseline, is not marked dirty, and is written by
    // the next save. For example, with no pulse unit read and a first option of value 3, the index
    // becomes 3.
    if (!m_model.iPulseUnitIdx && !m_pulseUnits.isEmpty())
        m_model.setPulseUnitIdx(int(m_pulseUnits.first().value));
    if (!m_model.iAlarmUnitIdx && !m_alarmUnits.isEmpty())
        m_model.setAlarmUnitIdx(int(m_alarmUnits.first().value));
    // Every completed read, including the one after a save, replaces the whole baseline here.
    m_snapshot = AlarmOutSnapshot::fromModel(m_model);
    notify();
}

QCoro::Task<> AlarmOutVm001::setAlarmOutSettings()
{
    const Guard guard = this->guard();
    auto service = m_service;
    // m_saving stays true through the write, the pause and the re-read, and is cleared on every
    // exit that still has the control.
    m_saving = true;
    setSaveError({});
    // The whole model is written as one snapshot; failureOf turns an error of the write into text
    // and gives empty text on success.
    auto save = failureOf(service->setRelaisSettings(AlarmOutSnapshot::fromModel(m_model)));
    const QString failure = co_await std::move(save);
    if (!guard)
        co_return;
    if (!failure.isEmpty()) {
        // The edits stay on screen, still marked.
        m_saving = false;
        setSaveError(L("Saving failed: %1").arg(failure));
        co_return;
    }
    // Pauses before reading back; the guard is checked again because the control can be gone by
    // then.
    co_await delay(settleAfterSave);
    if (!guard)
        co_return;
    QString readFailure;
    try {
        // The re-read runs init in full, replacing model and snapshot. init raises before it
        // touches the model, so after a failure the model still holds what was written, and the
        // failure is caught here instead of failing the save.
        auto reread = init();
        co_await std::move(reread);
    } catch (const std::exception &error) {
        readFailure = errorText(error);
    }
    if (!guard)
        co_return;
    m_saving = false;
    if (!readFailure.isEmpty()) {
        // Written, not read back: what was written becomes the baseline.
        m_snapshot = AlarmOutSnapshot::fromModel(m_model);
        setSaveError(L("Saved, but reading the settings back failed: %1").arg(readFailure));
    }
    notify();
}

bool AlarmOutVm001::isModeDirty() const
{
    // Each mark is false until a read has completed, then compares the baseline with the model;
    // the three real values use realDiffers instead of !=.
    return m_snapshot && m_snapshot->iRelaisModeIdx != m_model.iRelaisModeIdx;
}
bool AlarmOutVm001::isPulseUnitDirty() const
{
    return m_snapshot && m_snapshot->iPulseUnitIdx != m_model.iPulseUnitIdx;
}
bool AlarmOutVm001::isPulseValueDirty() const
{
    return m_snapshot && realDiffers(m_snapshot->dfPulseValue, m_model.dfPulseValue);
}
bool AlarmOutVm001::isPulsePolarityDirty() const
{
    return m_snapshot && m_snapshot->iPulsePolIdx != m_model.iPulsePolIdx;
}
bool AlarmOutVm001::isAlarmUnitDirty() const
{
    return m_snapshot && m_snapshot->iAlarmUnitIdx != m_model.iAlarmUnitIdx;
}
bool AlarmOutVm001::isAlarmValueDirty() const
{
    return m_snapshot && realDiffers(m_snapshot->dfAlarmValue, m_model.dfAlarmValue);
}
bool AlarmOutVm001::isAlarmDirectionDirty() const
{
    return m_snapshot && m_snapshot->iAlarmLimIdx != m_model.iAlarmLimIdx;
}
bool AlarmOutVm001::isAlarmHysteresisDirty() const
{
    return m_snapshot && realDiffers(m_snapshot->dfAlarmHyst, m_model.dfAlarmHyst);
}

namespace {

// Upper bound of the three real fields; their lower bound is 0.
constexpr qint64 valueMaximum = 999999999;

// Makes a double field with a unit choice, limited to 0..valueMaximum.
TextFieldNumWithUnit2 *realField(QWidget *parent, const char *label, const char *name)
{
    auto *field = new TextFieldNumWithUnit2(L(label), {}, NumberInputType2::doubleType, parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setRange(NumberBound(qint64(0)), NumberBound(valueMaximum));
    return field;
}

// The widgets of one shown control, updated in place on every notification.
class AlarmOutBody : public QWidget {
public:
    // The lambdas hold the model by reference; it belongs to the view model that the body already
    // holds by reference.
    explicit AlarmOutBody(AlarmOutVm001 &vm) : m_vm(vm)
    {
        setObjectName(QStringLiteral("AlarmOutView001"));
        AlarmOutModel001 &model = m_vm.model();
        m_mode = new DropDownMenuCommon(L("Mode"), this);
        m_mode->setObjectName(QStringLiteral("relaisMode"));
        connect(m_mode, &DropDownMenuCommon::changed, this,
                [&model](const DropDownItem &item) { model.setRelaisModeIdx(int(item.value)); });

        m_pulseHeading = new QLabel(this);
        m_pulseValue = realField(this, "Value", "pulseValue");
        // Only a value that realDiffers from the model's reaches the setter, so a field reporting
        // the number it already shows changes nothing.
        connect(m_pulseValue, &NumberFieldBase::numberChanged, this, [&model](double v) {
            if (realDiffers(v, model.dfPulseValue))
                model.setPulseValue(v);
        });
        // The chosen unit is stored as the option's value.
        connect(m_pulseValue, &TextFieldNumWithUnit2::unitChanged, this,
                [&model](const DropDownItem &unit) { model.setPulseUnitIdx(int(unit.value)); });
        m_polarity = new DropDownMenuCommon(L("Polarity"), this);
        m_polarity->setObjectName(QStringLiteral("pulsePolarity"));
        connect(m_polarity, &DropDownMenuCommon::changed, this,
                [&model](const DropDownItem &item) { model.setPulsePolIdx(int(item.value)); });

        m_alarmHeading = new QLabel(this);
        m_alarmValue = realField(this, "Value", "alarmValue");
        connect(m_alarmValue, &NumberFieldBase::numberChanged, this, [&model](double v) {
            if (realDiffers(v, model.dfAlarmValue))
                model.setAlarmValue(v);
        });
        connect(m_alarmValue, &TextFieldNumWithUnit2::unitChanged, this,
                [&model](const DropDownItem &unit) { model.setAlarmUnitIdx(int(unit.value)); });
        m_direction = new DropDownMenuCommon(L("Direction"), this);
        m_direction->setObjectName(QStringLiteral("alarmDirection"));
        connect(m_direction, &DropDownMenuCommon::changed, this,
                [&model](const DropDownItem &item) { model.setAlarmLimIdx(int(item.value)); });
        m_hysteresis = realField(this, "Hysteresis", "alarmHysteresis");
        connect(m_hysteresis, &NumberFieldBase::numberChanged, this, [&model](double v) {
            if (realDiffers(v, model.dfAlarmHyst))
                model.setAlarmHyst(v);
        });
        for (QLabel *heading : {m_pulseHeading, m_alarmHeading}) {
            QFont font = heading->font();
            font.setBold(true);
            heading->setFont(font);
        }

        // This single ✓ saves all the relay settings together.
        m_set = new ButtonFilledCommon(QStringLiteral("✓"), this);
        m_set->setObjectName(QStringLiteral("setButton"));
        m_set->setAccessibleName(L("Save the relay settings"));
        connect(m_set, &QPushButton::clicked, this, [this] {
            // Every number field of the body, hidden ones included, must accept its text before
            // the write starts.
            if (NumberFieldBase::acceptForSave(findChildren<NumberFieldBase *>()))
                runDetached(m_vm.setAlarmOutSettings());
        });
        m_error = makeSaveErrorLabel(this);

        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_mode);
        column->addSpacing(8);
        m_grid = new QGridLayout;
        column->addLayout(m_grid);
        column->addSpacing(8);
        column->addWidget(m_set, 0, Qt::AlignHCenter);
        column->addWidget(m_error);
        // A width change re-runs arrange. No call is needed here, because the first refresh finds
        // m_shownMode at -1 and arranges.
        followWindowWidth(this, [this] { arrange(); });
        refresh();
    }

    void refresh()
    {
        // The heading texts are set on every refresh, not once.
        m_pulseHeading->setText(L("Pulse Settings"));
        m_alarmHeading->setText(L("Alarm Settings"));
        m_mode->setChoice(m_vm.modeChoice());
        m_mode->setDirty(m_vm.isModeDirty());

        const AlarmOutModel001 &m = m_vm.model();
        const HeldChoice pulseUnit = m_vm.pulseUnitChoice();
        m_pulseValue->setUnits(pulseUnit.items);
        m_pulseValue->setSelectedUnit(pulseUnit.shown);
        m_pulseValue->setValueText(realFieldText(m.dfPulseValue));
        // The value and its unit share one field, so a change in either marks it.
        m_pulseValue->setDirty(m_vm.isPulseValueDirty() || m_vm.isPulseUnitDirty());
        m_polarity->setChoice(m_vm.pulsePolChoice());
        m_polarity->setDirty(m_vm.isPulsePolarityDirty());

        const HeldChoice alarmUnit = m_vm.alarmUnitChoice();
        m_alarmValue->setUnits(alarmUnit.items);
        m_alarmValue->setSelectedUnit(alarmUnit.shown);
        m_alarmValue->setValueText(realFieldText(m.dfAlarmValue));
        m_alarmValue->setDirty(m_vm.isAlarmValueDirty() || m_vm.isAlarmUnitDirty());
        m_direction->setChoice(m_vm.alarmLimChoice());
        m_direction->setDirty(m_vm.isAlarmDirectionDirty());
        // The hysteresis is in the alarm unit and offers no choice of its own.
        m_hysteresis->setUnits(alarmUnit.shown ? DropDownItems{*alarmUnit.shown} : DropDownItems{});
        m_hysteresis->setSelectedUnit(alarmUnit.shown);
        m_hysteresis->setValueText(realFieldText(m.dfAlarmHyst));
        m_hysteresis->setDirty(m_vm.isAlarmHysteresisDirty());
        showSaveError(m_error, m_vm.saveError());
        // When both report enabled, the pulse settings are shown; when neither does, mode 0 hides
        // both groups.
        const int mode = m_vm.isPulseEnabled() ? 1 : m_vm.isAlarmEnabled() ? 2 : 0;
        // The grid is only rebuilt when the mode changes here or the width changes, so ordinary
        // edits just update values.
        if (mode != m_shownMode) {
            m_shownMode = mode;
            arrange();
        }
    }

private:
    void arrange()
    {
        // The grid is emptied and its stretches reset so nothing of the previous mode remains; the
        // widgets stay children of the body.
        while (m_grid->count() > 0)
            m_grid->takeAt(0);
        for (int c = 0; c < 3; ++c)
            m_grid->setColumnStretch(c, 0);
        QWidget *pulse[] = {m_pulseHeading, m_pulseValue, m_polarity};
        QWidget *alarm[] = {m_alarmHeading, m_alarmValue, m_direction, m_hysteresis};
        // The other mode's group is hidden, and mode 0 hides both and leaves the grid empty.
        for (QWidget *w : pulse)
            w->setVisible(m_shownMode == 1);
        for (QWidget *w : alarm)
            w->setVisible(m_shownMode == 2);
        const int width = appWindowWidth(this);
        if (m_shownMode == 1) {
            m_grid->addWidget(m_pulseHeading, 0, 0, 1, 2);
            // Above 500 px the pulse value and polarity sit side by side. Alarm uses three columns
            // above 700, and from 501 to 700 the value spans two columns over the direction and
            // hysteresis. At 600 px in alarm mode, for example, the direction and hysteresis share
            // row 2.
            if (width > 500) {
                m_grid->addWidget(m_pulseValue, 1, 0);
                m_grid->addWidget(m_polarity, 1, 1);
                m_grid->setColumnStretch(0, 1);
                m_grid->setColumnStretch(1, 1);
            } else {
                m_grid->addWidget(m_pulseValue, 1, 0);
                m_grid->addWidget(m_polarity, 2, 0);
                m_grid->setColumnStretch(0, 1);
            }
        } else if (m_shownMode == 2) {
            if (width > 700) {
                m_grid->addWidget(m_alarmHeading, 0, 0, 1, 3);
                m_grid->addWidget(m_alarmValue, 1, 0);
                m_grid->addWidget(m_direction, 1, 1);
                m_grid->addWidget(m_hysteresis, 1, 2);
                for (int c = 0; c < 3; ++c)
                    m_grid->setColumnStretch(c, 1);
            } else if (width > 500) {
                m_grid->addWidget(m_alarmHeading, 0, 0, 1, 2);
                m_grid->addWidget(m_alarmValue, 1, 0, 1, 2);
                m_grid->addWidget(m_direction, 2, 0);
                m_grid->addWidget(m_hysteresis, 2, 1);
                m_grid->setColumnStretch(0, 1);
                m_grid->setColumnStretch(1, 1);
            } else {
                m_grid->addWidget(m_alarmHeading, 0, 0);
                m_grid->addWidget(m_alarmValue, 1, 0);
                m_grid->addWidget(m_direction, 2, 0);
                m_grid->addWidget(m_hysteresis, 3, 0);
                m_grid->setColumnStretch(0, 1);
            }
        }
    }

    AlarmOutVm001 &m_vm;
    DropDownMenuCommon *m_mode, *m_polarity, *m_direction;
    TextFieldNumWithUnit2 *m_pulseValue, *m_alarmValue, *m_hysteresis;
    QLabel *m_pulseHeading, *m_alarmHeading;
    ButtonFilledCommon *m_set;
    QLabel *m_error;
    QGridLayout *m_grid;
    // -1 matches no mode, so the first refresh always arranges.
    int m_shownMode = -1;
};

} // namespace

AlarmOutView001::AlarmOutView001(std::shared_ptr<AlarmOutService001> service, QWidget *parent)
    : QWidget(parent), m_service(std::move(service))
{
    // The factory reads m_service when the binding calls it.
    m_binding = bindControl<AlarmOutVm001, AlarmOutBody>(this, [this] { return std::make_shared<AlarmOutVm001>(m_service); });
}

AlarmOutVm001 *AlarmOutView001::viewModel() const
{
    // Returns the view model the binding currently holds.
    return m_binding->viewModel();
}
