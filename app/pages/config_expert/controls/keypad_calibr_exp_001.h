#pragma once

#include "pages/config_interface/controls/control_base.h"

#include <QCoro/QCoroTask>

#include <memory>

// The keypad calibration control: raw and difference readings of the left and right key
// with their minimum and maximum, and an "Up" and "Down" value per side. The sensors' register
// maps hold no keypad block, so the readings are example values and "Set Cal" sends nothing
// (and says so).

struct KeyPadValues {
    int rawLeft = 0;
    int rawRight = 0;
    int difLeft = 0;
    int difRight = 0;
};

class KeypadCalibrExpModel001 : public ControlModel {
    Q_OBJECT
public:
    int iRawLeft = 0, iRawLeftMin = 0, iRawLeftMax = 0;
    int iRawRight = 0, iRawRightMin = 0, iRawRightMax = 0;
    int iDifLeft = 0, iDifLeftMin = 0, iDifLeftMax = 0;
    int iDifRight = 0, iDifRightMin = 0, iDifRightMax = 0;
    int iLh = 0, iLd = 0, iRh = 0, iRd = 0;

    void set(int KeypadCalibrExpModel001::*field, int value) { assign(this->*field, value); }
};

class KeypadCalibrExpService001 {
public:
    virtual ~KeypadCalibrExpService001() = default;
    virtual QCoro::Task<KeyPadValues> getKeyPadValues() = 0;
    // Whether the calibration reached the sensor (false: nothing was sent).
    virtual QCoro::Task<bool> setCalibration() = 0;
    // False when the readings are example values, not read from the sensor.
    virtual bool readsSensor() const = 0;
};

class KeypadCalibrExpVm001 : public ControlVm {
    Q_OBJECT
public:
    explicit KeypadCalibrExpVm001(std::shared_ptr<KeypadCalibrExpService001> service);
    KeypadCalibrExpModel001 &model() { return m_model; }

    QCoro::Task<> init();
    QCoro::Task<> initMinMax();
    QCoro::Task<> resetMinMax();
    QCoro::Task<> setCalibration();
    bool readsSensor() const { return m_service->readsSensor(); }
    // What the last "Set Cal" did, for the line under the buttons.
    QString calibrationNotice() const { return m_notice; }

private:
    std::shared_ptr<KeypadCalibrExpService001> m_service;
    KeypadCalibrExpModel001 m_model;
    QString m_notice;
};

// The "Left" and "Right" panels side by side from 900 px of window width, else stacked.
class KeypadCalibrExpView001 : public QWidget {
    Q_OBJECT
public:
    static constexpr int sideBySideWidth = 900;
    explicit KeypadCalibrExpView001(std::shared_ptr<KeypadCalibrExpService001> service, QWidget *parent = nullptr);
    KeypadCalibrExpVm001 *viewModel() const;

private:
    std::shared_ptr<KeypadCalibrExpService001> m_service;
    ViewModelBuilder<KeypadCalibrExpVm001> *m_binding;
};
