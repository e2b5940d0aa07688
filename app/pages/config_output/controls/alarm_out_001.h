#pragma once

#include "pages/config_interface/controls/control_base.h"

#include "qr_widgets/common/held_choice.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>

// The pulse/alarm relay control: the relay works as a pulse output (a value per pulse in
// a quantity unit, and a polarity), as an alarm output (a limit in a measuring unit, a
// direction and a hysteresis) or is off. The whole relay block is written with one "✓",
// then read again after 2 s.

// Integer fields hold the option's value (not its position); each is absent until read.
// A real the sensor did not deliver is NaN.
class AlarmOutModel001 : public ControlModel {
    Q_OBJECT
public:
    static constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

    std::optional<int> iRelaisModeIdx;
    std::optional<int> iPulseUnitIdx;
    double dfPulseValue = noValue;
    std::optional<int> iPulsePolIdx;
    std::optional<int> iAlarmUnitIdx;
    double dfAlarmValue = noValue;
    double dfAlarmHyst = noValue;
    std::optional<int> iAlarmLimIdx;

    // The real setters notify for NaN over NaN too (NaN equals nothing).
    void setRelaisModeIdx(std::optional<int> v) { assign(iRelaisModeIdx, v); }
    void setPulseUnitIdx(std::optional<int> v) { assign(iPulseUnitIdx, v); }
    void setPulseValue(double v) { assign(dfPulseValue, v); }
    void setPulsePolIdx(std::optional<int> v) { assign(iPulsePolIdx, v); }
    void setAlarmUnitIdx(std::optional<int> v) { assign(iAlarmUnitIdx, v); }
    void setAlarmValue(double v) { assign(dfAlarmValue, v); }
    void setAlarmHyst(double v) { assign(dfAlarmHyst, v); }
    void setAlarmLimIdx(std::optional<int> v) { assign(iAlarmLimIdx, v); }
};

// An unchanging copy of the eight fields.
struct AlarmOutSnapshot {
    std::optional<int> iRelaisModeIdx, iPulseUnitIdx;
    double dfPulseValue = AlarmOutModel001::noValue;
    std::optional<int> iPulsePolIdx, iAlarmUnitIdx;
    double dfAlarmValue = AlarmOutModel001::noValue;
    double dfAlarmHyst = AlarmOutModel001::noValue;
    std::optional<int> iAlarmLimIdx;

    static AlarmOutSnapshot fromModel(const AlarmOutModel001 &m)
    {
        return {m.iRelaisModeIdx, m.iPulseUnitIdx, m.dfPulseValue, m.iPulsePolIdx,
                m.iAlarmUnitIdx,  m.dfAlarmValue,  m.dfAlarmHyst,  m.iAlarmLimIdx};
    }
};

class AlarmOutService001 {
public:
    virtual ~AlarmOutService001() = default;
    virtual std::optional<DropDownItems> getRelaisModes() = 0;
    virtual std::optional<DropDownItems> getPulseUnitsList() = 0;
    virtual std::optional<DropDownItems> getPulsePolList() = 0;
    virtual std::optional<DropDownItems> getAlarmUnitsList() = 0;
    virtual std::optional<DropDownItems> getAlarmLimList() = 0;
    // Forgets the block read before, so the next getter reads the sensor again.
    virtual void forgetRead() = 0;
    // Each answers one field of the relay block, read once and kept until a save or
    // forgetRead; raises when the block could not be read.
    virtual QCoro::Task<std::optional<int>> getRelaisMode() = 0;
    virtual QCoro::Task<std::optional<int>> getPulseUnit() = 0;
    virtual QCoro::Task<std::optional<int>> getPulsePol() = 0;
    virtual QCoro::Task<std::optional<int>> getAlarmUnit() = 0;
    virtual QCoro::Task<std::optional<int>> getAlarmLim() = 0;
    virtual QCoro::Task<double> getPulseValue() = 0;
    virtual QCoro::Task<double> getAlarmValue() = 0;
    virtual QCoro::Task<double> getAlarmHystValue() = 0;
    // Writes all eight fields as one block; raises (writing nothing) when the block was
    // not read, a field is absent, or a field of the chosen mode has no value.
    virtual QCoro::Task<> setRelaisSettings(AlarmOutSnapshot values) = 0;
};

class AlarmOutVm001 : public ControlVm {
    Q_OBJECT
public:
    // The pause between a save and the read that follows it.
    static constexpr std::chrono::milliseconds settleAfterSave{2000};

    explicit AlarmOutVm001(std::shared_ptr<AlarmOutService001> service);

    AlarmOutModel001 &model() { return m_model; }
    const DropDownItems &modeList() const { return m_modes; }
    const DropDownItems &pulseUnitList() const { return m_pulseUnits; }
    const DropDownItems &pulsePolList() const { return m_pulsePols; }
    const DropDownItems &alarmUnitList() const { return m_alarmUnits; }
    const DropDownItems &alarmLimList() const { return m_alarmLims; }

    QCoro::Task<> init();
    // The "✓": writes the block, waits, reads it again. A failure is shown, not raised.
    QCoro::Task<> setAlarmOutSettings();
    bool isSaving() const { return m_saving; }

    // What each drop-down and unit choice offers and shows: a value none of the options
    // carries shows as "Unknown value (n)" and stays in the model, so "✓" writes it back.
    HeldChoice modeChoice() const { return heldChoice(m_modes, m_model.iRelaisModeIdx); }
    HeldChoice pulseUnitChoice() const { return heldChoice(m_pulseUnits, m_model.iPulseUnitIdx); }
    HeldChoice pulsePolChoice() const { return heldChoice(m_pulsePols, m_model.iPulsePolIdx); }
    HeldChoice alarmUnitChoice() const { return heldChoice(m_alarmUnits, m_model.iAlarmUnitIdx); }
    HeldChoice alarmLimChoice() const { return heldChoice(m_alarmLims, m_model.iAlarmLimIdx); }
    std::optional<DropDownItem> selectedRelaisMode() const { return modeChoice().shown; }
    std::optional<DropDownItem> selectedPulseUnit() const { return pulseUnitChoice().shown; }
    std::optional<DropDownItem> selectedPulsePol() const { return pulsePolChoice().shown; }
    std::optional<DropDownItem> selectedAlarmUnit() const { return alarmUnitChoice().shown; }
    std::optional<DropDownItem> selectedAlarmLim() const { return alarmLimChoice().shown; }

    bool isModeDirty() const;
    bool isPulseUnitDirty() const;
    bool isPulseValueDirty() const;
    bool isPulsePolarityDirty() const;
    bool isAlarmUnitDirty() const;
    bool isAlarmValueDirty() const;
    bool isAlarmDirectionDirty() const;
    bool isAlarmHysteresisDirty() const;
    bool isPulseEnabled() const { return m_model.iRelaisModeIdx == 1; }
    bool isAlarmEnabled() const { return m_model.iRelaisModeIdx == 2; }

private:
    std::shared_ptr<AlarmOutService001> m_service;
    AlarmOutModel001 m_model;
    DropDownItems m_modes, m_pulseUnits, m_pulsePols, m_alarmUnits, m_alarmLims;
    std::optional<AlarmOutSnapshot> m_snapshot;
    bool m_saving = false;
};

// The view: "Mode", the fields of the chosen mode and "✓". Pulse: "Value" and "Polarity"
// side by side above 500 px of window width. Alarm: "Value", "Direction" and "Hysteresis"
// on one line above 700 px, "Value" over the other two above 500 px, else one column.
class AlarmOutView001 : public QWidget {
    Q_OBJECT
public:
    explicit AlarmOutView001(std::shared_ptr<AlarmOutService001> service, QWidget *parent = nullptr);
    AlarmOutVm001 *viewModel() const;

private:
    std::shared_ptr<AlarmOutService001> m_service;
    ViewModelBuilder<AlarmOutVm001> *m_binding;
};

// A real as the value fields show it: two decimals, empty for NaN.
QString realFieldText(double value);
// Two reals as the dirty marks compare them: NaN equals nothing.
inline bool realDiffers(double a, double b)
{
    return !(a == b);
}
