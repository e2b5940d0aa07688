#pragma once

#include "shared/page_base.h"

class AppScope;
class ButtonFilledCommon;
class DropDownMenuCommon;
class GasSetVm;
class QLabel;

// The gas selection feature view: "Selected Gas" with the gases of the sensor's table
// and the sub-gases of air, marked while the choice differs from the sensor's, and
// "Set" beside it. A failed load or write is said below the row.
class GasSetView : public PageBase {
    Q_OBJECT
public:
    explicit GasSetView(AppScope &scope, QWidget *parent = nullptr);

    GasSetVm &vm() const { return *m_vm; }
    DropDownMenuCommon *gasField() const { return m_gas; }
    ButtonFilledCommon *setButton() const { return m_set; }
    QLabel *messageLabel() const { return m_message; }

private:
    void refresh();

    GasSetVm *m_vm;
    DropDownMenuCommon *m_gas;
    ButtonFilledCommon *m_set;
    QLabel *m_message;
};
