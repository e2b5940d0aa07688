#pragma once

#include "pages/actuals/value_tab_vm.h"

#include <chrono>

// The view model of the raw values tab: the sensor's raw values, read with the
// sensor in factory mode. The tab enters factory mode after the location read and
// leaves it when it goes, also when the program ends while it is shown.
class RawValuesPageVm : public ValueTabVm {
    Q_OBJECT
public:
    explicit RawValuesPageVm(LiveValueServices services, QObject *parent = nullptr);
    ~RawValuesPageVm() override;

    // Whether the factory-mode command was sent and no quit command yet.
    bool isInFactoryMode() const { return m_inFactoryMode; }
    // Sends the quit command and waits for it (bounded): the program is ending.
    void leaveFactoryModeBeforeExit();

    static constexpr std::chrono::milliseconds exitWaitLimit{3000};

protected:
    QCoro::Task<bool> readVisibility(SensorInterfacePtr iface, SensorValueModelPtr model) override;
    QCoro::Task<> preselectUnit(SensorInterfacePtr iface, SensorValueModelPtr model) override;
    QCoro::Task<> beforeValueReads(SensorInterfacePtr iface) override;
    void onTabDisposed() override;

private:
    SensorInterfacePtr m_factoryInterface;
    bool m_inFactoryMode = false;
};
