/*
 * Declares the display control's model, the value set its service reads and writes, the service
 * interface, the view model and the view. The model's fields match DisplayIntValues one to one:
 * the view model copies the read values into the model in init and copies the model back out on
 * save. The view owns the binding, which creates the view model from the service.
 */
#pragma once

#include "pages/config_interface/controls/control_base.h"

#include <QCoro/QCoroTask>

#include <memory>

// The display control: brightness, rotation, automatic dimming with its delay and the key
// lock, read once and written together with one "✓".

class DisplayIntModel001 : public ControlModel {
    Q_OBJECT
public:
    double dBrightness = 0.0;
    bool xRotate = false;
    bool xDim = false;
    // In minutes; the body limits the input to 1 to 60.
    int iDimTimeout = 0;
    bool xKeyLock = false;

    void setBrightness(double v) { assign(dBrightness, v); }
    void setRotate(bool v) { assign(xRotate, v); }
    void setDim(bool v) { assign(xDim, v); }
    void setDimTimeout(int v) { assign(iDimTimeout, v); }
    void setKeyLock(bool v) { assign(xKeyLock, v); }
};

struct DisplayIntValues {
    double dBrightness = 0.0;
    bool xRotate = false;
    bool xDim = false;
    int iDimTimeout = 0;
    bool xKeyLock = false;
};

class DisplayIntService001 {
public:
    virtual ~DisplayIntService001() = default;
    // Raises when the display settings could not be read.
    virtual QCoro::Task<DisplayIntValues> getDisplaySettings() = 0;
    // Receives all five values at once; no setting is written on its own.
    virtual QCoro::Task<> setDisplaySettings(DisplayIntValues values) = 0;
};

class DisplayIntVm001 : public ControlVm {
    Q_OBJECT
public:
    explicit DisplayIntVm001(std::shared_ptr<DisplayIntService001> service);
    DisplayIntModel001 &model() { return m_model; }
    QCoro::Task<> init();
    QCoro::Task<> setDisplaySettings();

private:
    std::shared_ptr<DisplayIntService001> m_service;
    DisplayIntModel001 m_model;
};

class DisplayIntView001 : public QWidget {
    Q_OBJECT
public:
    explicit DisplayIntView001(std::shared_ptr<DisplayIntService001> service, QWidget *parent = nullptr);
    DisplayIntVm001 *viewModel() const;

private:
    std::shared_ptr<DisplayIntService001> m_service;
    ViewModelBuilder<DisplayIntVm001> *m_binding;
};
