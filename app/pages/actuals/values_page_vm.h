#pragma once

#include "pages/actuals/value_tab_vm.h"

// The view model of the values tab: the sensor's display values. A visibility rule
// on a parameter the definition lacks compares the configuration's device family
// when it is a device-type rule; the unit choice is matched against the unit numbers
// of the loaded unit definition.
class ValuesPageVm : public ValueTabVm {
    Q_OBJECT
public:
    explicit ValuesPageVm(LiveValueServices services, QObject *parent = nullptr);
    ~ValuesPageVm() override;

protected:
    QCoro::Task<bool> readVisibility(SensorInterfacePtr iface, SensorValueModelPtr model) override;
    QCoro::Task<> preselectUnit(SensorInterfacePtr iface, SensorValueModelPtr model) override;
};
