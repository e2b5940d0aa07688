#pragma once

#include "th_interface/th_interface.h"
#include "common_modbus/family_modbus.h"

#include <QCoro/QCoroTask>

// The device interface of the TH and LW families over Modbus RTU or TCP: the
// operations of SensorInterface on an inner CommonModbus that carries the
// register map of the identified sensor type (see FamilyModbus).
class ThModbus : public FamilyModbus<ThInterface> {
public:
    ThModbus(ConnectionParamsPtr params, QString definitionPath, bool useServiceAdapter);
    ~ThModbus() override;

    // Starts closing the link and completes at once; the inner object lives until
    // the close has ended.
    QCoro::Task<> disconnect() override;

protected:
    QString interfaceName() const override;
};
