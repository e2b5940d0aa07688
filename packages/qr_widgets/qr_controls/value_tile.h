#pragma once

#include "qr_sensor/sensor_value_model.h"
#include "qr_widgets/common/text_fields.h"

// The tile of one live value: the read-only value display with its unit choice,
// bound to a SensorValueModel. It follows its model (value text, selected unit,
// visible flag) and passes a chosen unit back to it. A new value only replaces the
// tile's own text: nothing else is laid out again.
class ValueTile : public TextFieldWithUnit {
    Q_OBJECT
public:
    explicit ValueTile(SensorValueModelPtr model, QWidget *parent = nullptr);

    const SensorValueModelPtr &model() const { return m_model; }

protected:
    // A value without a unit (counts, ratios) shows its name without empty brackets.
    QString frameLabel() const override;

private:
    void follow();

    SensorValueModelPtr m_model;
};
