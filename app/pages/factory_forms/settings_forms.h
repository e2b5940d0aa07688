#pragma once

#include "pages/factory_forms/basic_data_form.h"

// The small factory settings forms: controller settings, factory defaults, lock states,
// Pt R0 selection, software options and venturi data.

struct SCtrSettingsModel001 {
    qint64 iP = 0;
    qint64 iI = 0;
    qint64 iD = 0;
    qint64 iDt = 0; // K
};

class FacControllerSettVm001 : public FormVm {
    Q_OBJECT
public:
    const SCtrSettingsModel001 &model() const { return m_model; }
    void iP(qint64 v) { store(m_model.iP, v); }
    void iI(qint64 v) { store(m_model.iI, v); }
    void iD(qint64 v) { store(m_model.iD, v); }
    void iDt(qint64 v) { store(m_model.iDt, v); }
    // "setControllerSettings called <P> <I> <D> <deltaT>"
    void setControllerSettings();

private:
    SCtrSettingsModel001 m_model;
};

class FacControllerSettView001 : public FactoryForm<FacControllerSettVm001> {
public:
    static constexpr int wideFrom = 651;
    explicit FacControllerSettView001(QWidget *parent = nullptr);
};

// Two buttons that do nothing at all (no line, no notification); the form says so.
class FacFactoryDefaultsVm001 : public FormVm {
    Q_OBJECT
public:
    void saveFactoryResetDefaults() {}
    void clearEEProm() {}
};

class FacFactoryDefaultsView001 : public FactoryForm<FacFactoryDefaultsVm001> {
public:
    static constexpr int wideFrom = 501;
    explicit FacFactoryDefaultsView001(QWidget *parent = nullptr);
};

// The gas-lock text of the lock-state form: "OPEN" or "LOCK".
struct SensorProdValues {
    QString sGasLockText;
};

enum class GasState { open, locked };
enum class LockStates { locked, unlocked };

// Four locks the form toggles for itself ("Chg."); its record is its own, not the
// basic-data form's.
class FacLockStatesVm001 : public FormVm {
    Q_OBJECT
public:
    const BasicDataModel001 &record() const { return m_record; }
    const SensorProdValues &gasLock() const { return m_gasLock; }
    GasState eGasState() const { return m_gas; }
    LockStates eDiameterLock() const { return m_diameter; }
    LockStates eCounterLock() const { return m_counter; }
    LockStates eRefConLock() const { return m_refCon; }

    // The states from the record and the gas-lock text.
    QCoro::Task<> init();
    void lockGas();
    void lockDiameter();
    void lockCounter();
    void lockRef();

private:
    void toggle(LockStates &state, bool &flag);

    BasicDataModel001 m_record;
    SensorProdValues m_gasLock;
    GasState m_gas = GasState::locked;
    LockStates m_diameter = LockStates::unlocked;
    LockStates m_counter = LockStates::unlocked;
    LockStates m_refCon = LockStates::unlocked;
};

class FacLockStateView001 : public FactoryForm<FacLockStatesVm001> {
public:
    static constexpr int wideFrom = 501;
    explicit FacLockStateView001(QWidget *parent = nullptr);
};

class FacPtr0SelectionVm001 : public FormVm {
    Q_OBJECT
public:
    static const QStringList r0AmbientValues;
    static const QStringList r0HeatValues;
    // One item per text, labelled with it, valued by its position.
    static DropDownItems getDropDownList(const QStringList &texts);

    bool isLoaded() const { return m_loaded; }
    const DropDownItems &r0AmbientList() const { return m_r0AmbientList; }
    const DropDownItems &r0HeatList() const { return m_r0HeatList; }
    qint64 ir0AmbientIdx() const { return m_ir0AmbientIdx; }
    qint64 iR0HeatIdx() const { return m_iR0HeatIdx; }
    void ir0AmbientIdx(qint64 v) { store(m_ir0AmbientIdx, v); }
    void iR0HeatIdx(qint64 v) { store(m_iR0HeatIdx, v); }

    QCoro::Task<> init();
    // "setRambHeatPt called <ambient R0> <heater R0>"
    void setRambHeatPt();

private:
    bool m_loaded = false;
    DropDownItems m_r0AmbientList;
    qint64 m_ir0AmbientIdx = 0;
    DropDownItems m_r0HeatList;
    qint64 m_iR0HeatIdx = 0;
};

class FacPtr0SelectionView001 : public FactoryForm<FacPtr0SelectionVm001> {
public:
    static constexpr int wideFrom = 501;
    explicit FacPtr0SelectionView001(QWidget *parent = nullptr);
};

class FacSoftwareOptionsVm001 : public FormVm {
    Q_OBJECT
public:
    bool xSwOptSensorlockChecked() const { return m_sensorLock; }
    bool xSwOptDirectionChecked() const { return m_direction; }
    void xSwOptSensorlockChecked(bool v) { store(m_sensorLock, v); }
    void xSwOptDirectionChecked(bool v) { store(m_direction, v); }
    // "setSoftwareOptions called", whatever the options are.
    void setSoftwareOptions();

private:
    bool m_sensorLock = false;
    bool m_direction = false;
};

class FacSoftwareOptionsView001 : public FactoryForm<FacSoftwareOptionsVm001> {
public:
    static constexpr int wideFrom = 501;
    explicit FacSoftwareOptionsView001(QWidget *parent = nullptr);
};

class FacVenturiDataVm001 : public FormVm {
    Q_OBJECT
public:
    double dVenturiDiameter() const { return m_diameter; }
    double dLRFactor() const { return m_lrFactor; }
    void dVenturiDiameter(double v) { store(m_diameter, v); }
    // "setVenturiDiameter called <diameter>"
    void setVenturiDiameter();
    // "startLeftRightCalibration called"
    void startLeftRightCalibration();

private:
    double m_diameter = 0.0;
    double m_lrFactor = 0.0;
};

class FacVenturiDataView001 : public FactoryForm<FacVenturiDataVm001> {
public:
    static constexpr int wideFrom = 651;
    explicit FacVenturiDataView001(QWidget *parent = nullptr);
};
