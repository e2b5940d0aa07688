#pragma once

#include "pages/config_interface/controls/control_base.h"

#include "qr_widgets/common/held_choice.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>

// The analog 4-20 mA output configuration: per channel the measured quantity, its unit,
// automatic scaling or the values at 4 mA and 20 mA; for the whole output the behaviour on
// a sensor error. The block is written with one "✓" and read again after 2 s.

// One channel as read or as written (also the channel's baseline).
struct AnaOutChannelValues {
    std::optional<int> iValueType; // 0 none, 1 flow, 2 velocity, 3 temperature
    std::optional<int> iValueUnit; // unit number
    bool xAutoScale = false;
    double dfScale4mA = std::numeric_limits<double>::quiet_NaN();
    double dfScale20mA = std::numeric_limits<double>::quiet_NaN();
};

// The whole configuration as read or as written.
struct AnaOutConfigValues {
    std::optional<int> iErrorBehaviourIdx;
    // The channel count the sensor reported, written back unchanged (absent: not read).
    std::optional<int> iSensorChannelCount;
    QList<AnaOutChannelValues> channels; // channel 1 first, at most two
};

class AnaOutChannelModel001 : public ControlModel {
    Q_OBJECT
public:
    std::optional<int> iValueType;
    std::optional<int> iValueUnit;
    bool xAutoScale = false;
    double dfScale4mA = std::numeric_limits<double>::quiet_NaN();
    double dfScale20mA = std::numeric_limits<double>::quiet_NaN();

    void setValueType(std::optional<int> v) { assign(iValueType, v); }
    void setValueUnit(std::optional<int> v) { assign(iValueUnit, v); }
    void setAutoScale(bool v) { assign(xAutoScale, v); }
    void setScale4mA(double v) { assign(dfScale4mA, v); }
    void setScale20mA(double v) { assign(dfScale20mA, v); }

    AnaOutChannelValues values() const { return {iValueType, iValueUnit, xAutoScale, dfScale4mA, dfScale20mA}; }
    void setValues(const AnaOutChannelValues &v);
};

// The configuration: `iNumOfChannels` channel models, channel 1 first.
class AnaOutConfigModel001 : public ControlModel {
    Q_OBJECT
public:
    explicit AnaOutConfigModel001(const AnaOutConfigValues &values = {});

    std::optional<int> iErrorBehaviourIdx;
    int iNumOfChannels = 0;
    std::optional<int> iSensorChannelCount;
    QList<AnaOutChannelModel001 *> channelsList;

    void setErrorBehaviourIdx(std::optional<int> v) { assign(iErrorBehaviourIdx, v); }
    AnaOutConfigValues values() const;
    // Takes over every field, the channels replaced.
    void setValues(const AnaOutConfigValues &values);
};

class AnaOutConfigService001 {
public:
    virtual ~AnaOutConfigService001() = default;
    virtual std::optional<DropDownItems> getValueTypesList() = 0;
    virtual std::optional<DropDownItems> getAnaOutErrList() = 0;
    // The units of a quantity (no device access); raises for a quantity number that names
    // no quantity.
    virtual std::optional<DropDownItems> getValueUnitsList(int valueType) = 0;
    // The item of `items` whose value is the error behaviour the sensor holds (a device read),
    // "Unknown value (n)" when no item has that value; none when the block gives none.
    virtual QCoro::Task<std::optional<DropDownItem>> getAnaOutErr(DropDownItems items) = 0;
    // Raises when the block could not be read.
    virtual QCoro::Task<AnaOutConfigValues> getAnaOutputSettings() = 0;
    // Leaves factory mode and writes the block; raises, writing nothing, for a
    // configuration without channel 1, with an absent field or without the channel count.
    virtual QCoro::Task<> setAnaOutputSettings(AnaOutConfigValues values) = 0;
};

class AnaOutConfigVm001 : public ControlVm {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds settleAfterSave{2000};

    // `sensorModel` is the page's record of what the sensor holds: the view model edits a
    // copy of it and brings it up to date after a save.
    AnaOutConfigVm001(std::shared_ptr<AnaOutConfigModel001> sensorModel, std::shared_ptr<AnaOutConfigService001> service);

    QCoro::Task<> init();
    // The "✓". A failure is shown, not raised.
    QCoro::Task<> setConfiguration();
    bool isSaving() const { return m_saving; }

    AnaOutConfigModel001 &model() { return m_model; }
    const QList<AnaOutChannelModel001 *> &channels() const { return m_model.channelsList; }
    const DropDownItems &valueTypeList() const { return m_valueTypes; }
    const DropDownItems &errorBehaviourList() const { return m_errorBehaviours; }
    // What the drop-downs offer and show: a value none of the options carries shows as
    // "Unknown value (n)" and stays in the model, so "✓" writes it back.
    HeldChoice errorBehaviourChoice() const { return heldChoice(m_errorBehaviours, m_shownError); }
    std::optional<DropDownItem> selectedErrorBehaviour() const { return errorBehaviourChoice().shown; }

    bool isValueTypeDirty(int position) const;
    bool isUnitDirty(int position) const;
    bool isAutoScaleDirty(int position) const;
    bool isScale4mADirty(int position) const;
    bool isScale20mADirty(int position) const;
    bool hasPendingScaleRefresh(int position) const;
    bool isErrorBehaviorDirty() const;

    // The units of the channel's quantity; empty for none, and for a quantity number that
    // names no quantity.
    DropDownItems loadUnits(const AnaOutChannelModel001 &channel);
    HeldChoice valueChoice(const AnaOutChannelModel001 &channel) const;
    HeldChoice unitChoice(const AnaOutChannelModel001 &channel, const DropDownItems &units) const;
    std::optional<DropDownItem> getSelectedValueItem(const AnaOutChannelModel001 &channel) const;
    // An item with the empty label and the value 0 while the channel has no unit.
    DropDownItem getSelectedUnitItem(const AnaOutChannelModel001 &channel, const DropDownItems &units) const;

    void onValueChanged(int position, const DropDownItem &item);
    void onUnitChanged(int position, const DropDownItem &item);
    void onAutoScaleChanged(int position, bool on);
    void onScale4mAChanged(int position, double value);
    void onScale20mAChanged(int position, double value);
    void onErrorBehaviorChanged(const DropDownItem &item);

private:
    AnaOutChannelModel001 *channelAt(int position) const;
    const AnaOutChannelValues *baselineAt(int position) const;
    void takeBaselines();
    void edited();

    std::shared_ptr<AnaOutConfigModel001> m_sensorModel;
    std::shared_ptr<AnaOutConfigService001> m_service;
    AnaOutConfigModel001 m_model;
    DropDownItems m_valueTypes, m_errorBehaviours;
    // The error behaviour shown: the sensor's at loading, else the model's.
    std::optional<qint64> m_shownError;
    QList<AnaOutChannelValues> m_baselines;
    std::optional<int> m_errorBaseline;
    bool m_loaded = false;
    bool m_saving = false;
};

// The view: a section per channel (open on every build), "Error Behavior" and "✓". Above
// 700 px of window width "Value" and "Unit" stand side by side, and so do the two scales.
class AnaOutConfigView001 : public QWidget {
    Q_OBJECT
public:
    AnaOutConfigView001(std::shared_ptr<AnaOutConfigService001> service, std::shared_ptr<AnaOutConfigModel001> model,
                        QWidget *parent = nullptr);
    AnaOutConfigVm001 *viewModel() const;

private:
    std::shared_ptr<AnaOutConfigService001> m_service;
    std::shared_ptr<AnaOutConfigModel001> m_model;
    ViewModelBuilder<AnaOutConfigVm001> *m_binding;
};
