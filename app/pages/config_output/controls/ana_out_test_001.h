#pragma once

#include "pages/config_interface/controls/control_base.h"

#include "qr_widgets/common/drop_down_item.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The analog output test: the sensor outputs a fixed current while the technician
// measures the wiring. The sensor stays in factory mode (and outputs the current) until
// the test ends: the section is closed, the page is left, or a send fails.

struct AnaOutTestLimits {
    double minimum = 0.0;
    double maximum = 0.0;
};

class AnaOutTestService001 {
public:
    virtual ~AnaOutTestService001() = default;
    virtual QCoro::Task<double> getTest4_20mAValue() = 0;
    // The currents the sensor takes, in mA.
    virtual AnaOutTestLimits getTestCurrentLimits() = 0;
    // Puts the sensor into factory mode and outputs the current; raises (writing nothing)
    // for a current outside the limits, and raises after leaving factory mode again when
    // the sensor did not take the current.
    virtual QCoro::Task<> setTest4_20maValue(double milliampere) = 0;
    // Leaves factory mode when a send entered it.
    virtual QCoro::Task<> endTest() = 0;
};

class AnaOutTestVm001 : public ControlVm {
    Q_OBJECT
public:
    explicit AnaOutTestVm001(std::shared_ptr<AnaOutTestService001> service);
    ~AnaOutTestVm001() override;

    QCoro::Task<> init();
    // The "✓". A failure is shown, not raised.
    QCoro::Task<> setTest4_20maValue();

    double dfTest4_20mA() const { return m_dfTest4_20mA; }
    // Stores and always notifies.
    void setDfTest4_20mA(double value);
    bool isCurrentDirty() const;
    std::optional<DropDownItem> unit() const { return m_unit; }
    const DropDownItems &unitList() const { return m_unitList; }
    AnaOutTestLimits limits() const { return m_limits; }

protected:
    // Ends the test: factory mode is left.
    void onDispose() override;

private:
    std::shared_ptr<AnaOutTestService001> m_service;
    double m_dfTest4_20mA = 0.0;
    std::optional<double> m_baseline;
    std::optional<DropDownItem> m_unit;
    DropDownItems m_unitList;
    AnaOutTestLimits m_limits;
};

// The view: the field "Current [mA]" and "✓" on one line.
class AnaOutTestView001 : public QWidget {
    Q_OBJECT
public:
    explicit AnaOutTestView001(std::shared_ptr<AnaOutTestService001> service, QWidget *parent = nullptr);
    AnaOutTestVm001 *viewModel() const;

private:
    std::shared_ptr<AnaOutTestService001> m_service;
    ViewModelBuilder<AnaOutTestVm001> *m_binding;
};
