#pragma once

#include "pages/advanced_service/advanced_service_vm.h"

#include <QDialog>
#include <QWidget>

#include <memory>

class ObservableBool;

// The advanced service menu's screen (all texts English in both languages).
class AdvancedServiceView : public QWidget {
    Q_OBJECT
public:
    explicit AdvancedServiceView(QWidget *parent = nullptr);
    AdvancedServiceVm *viewModel() const;
    // The expand flags of "Calibration", "Calibration Conditions" and the gas parameters.
    ObservableBool *sectionFlag(int index) const { return m_flags[index]; }

private:
    ViewModelBuilder<AdvancedServiceVm> *m_binding;
    ObservableBool *m_flags[3];
};

// "Flow Calibration": the calibration of one point over the menu. Opened from the points
// table it is modal and closes only by its back arrow or Escape; opened from the narrow list
// a tap outside it closes it as well.
class CalibratePointView : public QDialog {
    Q_OBJECT
public:
    enum class Closing { byItsControls, byTapOutside };
    CalibratePointView(AdvancedServiceVm &menu, int row, QWidget *parent = nullptr,
                       Closing closing = Closing::byItsControls);
    CalibratePointVm &viewModel() const { return *m_vm; }

private:
    void refresh();

    CalibratePointVm *m_vm;
    class TextFieldNum *m_time;
    class TextFieldNum *m_index;
    class TextFieldNum3 *m_ref;
    class TextFieldNum3 *m_raw;
    class ProgressBarCommon *m_progress;
};
