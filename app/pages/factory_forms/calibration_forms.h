#pragma once

#include "pages/factory_forms/form_kit.h"

// The calibration forms: 4-20 mA, direction, pressure offset, sensor temperature and
// zero point. Every number field shows two decimals; every button writes its line.

class Fac420mACalibrVm001 : public FormVm {
    Q_OBJECT
public:
    double dISetPointLow() const { return m_low; }
    double dISetPointHigh() const { return m_high; }
    double dCal4mACH1() const { return m_cal4ch1; }
    double dCal20mACH1() const { return m_cal20ch1; }
    double dCal4mACH2() const { return m_cal4ch2; }
    double dCal20mACH2() const { return m_cal20ch2; }
    double dISet() const { return m_current; }
    void dISetPointLow(double v) { store(m_low, v); }
    void dISetPointHigh(double v) { store(m_high, v); }
    void dCal4mACH1(double v) { store(m_cal4ch1, v); }
    void dCal20mACH1(double v) { store(m_cal20ch1, v); }
    void dCal4mACH2(double v) { store(m_cal4ch2, v); }
    void dCal20mACH2(double v) { store(m_cal20ch2, v); }
    void dISet(double v) { store(m_current, v); }

    // "set4_20mAPwm4 called <low> <high>"
    void set4_20mAPwm4();
    // "set4_20mAPwm20 called <low> <high>"
    void set4_20mAPwm20();
    // "set4_20mACalVal called <cal4 CH1> <cal20 CH1> <cal4 CH2> <cal20 CH2>"
    void set4_20mACalVal();
    // "set4_20mAVal called <current>"
    void set4_20mAVal();

private:
    double m_low = 0.0, m_high = 0.0, m_cal4ch1 = 0.0, m_cal20ch1 = 0.0, m_cal4ch2 = 0.0, m_cal20ch2 = 0.0,
           m_current = 0.0;
};

// "PWM", the calibration values (two columns from a window width of 700 px) and "Current [mA]".
class Fac420mACalibrView001 : public FactoryForm<Fac420mACalibrVm001> {
public:
    static constexpr int wideFrom = 700;
    explicit Fac420mACalibrView001(QWidget *parent = nullptr);
};

class FacDirectionCalibrVm001 : public FormVm {
    Q_OBJECT
public:
    double adc() const { return m_adc; }
    bool xLRRL() const { return m_lrrl; }
    void adc(double v) { store(m_adc, v); }
    void xLRRL(bool v) { store(m_lrrl, v); }
    // "startDirectionCalibr called <ADC>"
    void startDirectionCalibr();
    // "changeDirection called true|false"
    void changeDirection();

private:
    double m_adc = 0.0;
    bool m_lrrl = false;
};

class FacDirectionCalibrView001 : public FactoryForm<FacDirectionCalibrVm001> {
public:
    explicit FacDirectionCalibrView001(QWidget *parent = nullptr);
};

class FacPressCalibrVm001 : public FormVm {
    Q_OBJECT
public:
    double pressOffset() const { return m_offset; }
    void pressOffset(double v) { store(m_offset, v); }
    // "setFactoryPressOffset called <offset>"
    void setFactoryPressOffset();

private:
    double m_offset = 0.0; // bar
};

class FacPressCalibrView001 : public FactoryForm<FacPressCalibrVm001> {
public:
    explicit FacPressCalibrView001(QWidget *parent = nullptr);
};

// The sensor-temperature calibration values (not the one-field record of the expert
// parameters, which shares the name where the two are documented).
struct SensTempProdValues {
    double dAmbCalVal = 0.0;
    QString sHeatCurrent = QStringLiteral("HeatCurrent!");
    double dHeatCalValSet = 0.0;
};

class FacSensTempCalibrVm001 : public FormVm {
    Q_OBJECT
public:
    const SensTempProdValues &values() const { return m_values; }
    void dAmbCalVal(double v) { store(m_values.dAmbCalVal, v); }
    void dHeatCalValSet(double v) { store(m_values.dHeatCalValSet, v); }
    // "setAmbCalVal called <ambient>"
    void setAmbCalVal();
    // "startHeaterCal called HeatCurrent! <heater>"
    void startHeaterCal();
    // "setheatCalVal called HeatCurrent! <heater>"
    void setHeatCalVal();

private:
    SensTempProdValues m_values;
};

// "AmbCalVal [K]" and "HeatCalVal [K]"; the heater box side by side from 701 px.
class FacSensTempCalibrView001 : public FactoryForm<FacSensTempCalibrVm001> {
public:
    static constexpr int wideFrom = 701;
    explicit FacSensTempCalibrView001(QWidget *parent = nullptr);
};

class FacZeroPointCalibrVm001 : public FormVm {
    Q_OBJECT
public:
    double pwrZP() const { return m_power; }
    void pwrZP(double v) { store(m_power, v); }
    // "setZeroPointCalibr called <power>"
    void setZeroPointCalibr();

private:
    double m_power = 0.0; // mW
};

class FacZeroPointCalibrView001 : public FactoryForm<FacZeroPointCalibrVm001> {
public:
    explicit FacZeroPointCalibrView001(QWidget *parent = nullptr);
};
