#pragma once

#include "shared/page_base.h"

class AppScope;
class BusySpinner;
class ButtonFilledCommon;
class GroupBoxCommon;
class OpenFileDialogCtrl;
class ProgressBarCommon;
class QBoxLayout;
class QLabel;
class SensorUpdateService001;
class SensorUpdateVm;

// The main window's "Sensor Update" page: the program file and its header, the
// connected sensor, Start and Stop, and the update's progress and outcome.
class SensorUpdateView : public PageBase {
    Q_OBJECT
public:
    SensorUpdateView(AppScope &scope, QWidget *parent = nullptr);
    SensorUpdateView(SensorUpdateService001 &service, QWidget *parent = nullptr);

    SensorUpdateVm &vm() const { return *m_vm; }
    OpenFileDialogCtrl *filePicker() const { return m_file; }
    ButtonFilledCommon *startButton() const { return m_start; }
    ButtonFilledCommon *stopButton() const { return m_stop; }
    ProgressBarCommon *progress() const { return m_progress; }

    // Below this window width the info boxes stand one above the other.
    static constexpr int narrowBelow = 600;

    // While an update runs, asks whether to leave (the update goes on).
    QCoro::Task<bool> confirmLeave() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void relayout();
    void retranslate();

    SensorUpdateVm *m_vm;
    OpenFileDialogCtrl *m_file;
    GroupBoxCommon *m_fileBox;
    GroupBoxCommon *m_sensorBox;
    GroupBoxCommon *m_firmwareBox;
    GroupBoxCommon *m_updateBox;
    QLabel *m_sensorLines;
    QLabel *m_firmwareLines;
    BusySpinner *m_reading;
    QLabel *m_stopNote;
    ProgressBarCommon *m_progress;
    ButtonFilledCommon *m_start;
    ButtonFilledCommon *m_stop;
    QBoxLayout *m_infoRow;
    QWidget *m_window = nullptr;
    bool m_narrow = false;
};
