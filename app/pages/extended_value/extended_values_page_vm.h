#pragma once

#include "pages/actuals/value_tab_vm.h"

// The view model of the extended values tab: the sensor's actual values. Visibility
// follows the rule alone (a parameter the definition lacks leaves the value visible);
// the unit choice is matched against the position of the unit's label in the fixed
// unit table.
class ExtendedValuesPageVm : public ValueTabVm {
    Q_OBJECT
public:
    explicit ExtendedValuesPageVm(LiveValueServices services, QObject *parent = nullptr);
    ~ExtendedValuesPageVm() override;

protected:
    QCoro::Task<bool> readVisibility(SensorInterfacePtr iface, SensorValueModelPtr model) override;
    QCoro::Task<> preselectUnit(SensorInterfacePtr iface, SensorValueModelPtr model) override;
};
