#pragma once

#include "pages/actuals/status_chip.h"
#include "pages/actuals/value_tab_vm.h"
#include "shared/page_base.h"
#include "qr_widgets/common/dialogs.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class AppScope;
class ButtonFilledCommon;
class DeviceBasicInfo;
class DeviceInfo;
class DeviceValuesGrid;
class QLabel;
class QScrollArea;

// A value tab of the actuals page: the header (device name, references, location,
// status chip), the grid of value tiles and the device information, in one scrolling
// column. It owns its view model and starts its first-show sequence right after it
// was created; destroying the page disposes the view model (the worker stops).
//
// A failed first-show sequence shows its error with a "Retry" button. A time-out of
// the link asks "It is not possible to read data from sensor. Disconnect ?".
class ValueTabPage : public PageBase {
    Q_OBJECT
public:
    ValueTabPage(std::unique_ptr<ValueTabVm> vm, QWidget *parent = nullptr);

    ValueTabVm &vm() const { return *m_vm; }
    DeviceBasicInfo *header() const { return m_header; }
    StatusChip *statusChip() const { return m_statusChip; }
    DeviceValuesGrid *grid() const { return m_grid; }
    DeviceInfo *deviceInfo() const { return m_deviceInfo; }
    ButtonFilledCommon *retryButton() const { return m_retry; }
    QLabel *errorLabel() const { return m_error; }
    // The open time-out question or status dialog, if any.
    AlertConfirmDialog *timeoutDialog() const { return m_timeoutDialog; }
    SensorStatusDialog *statusDialog() const { return m_statusDialog; }

    static QString timeoutQuestion() { return TimeoutQuestion::text(); }

private:
    void rebuildGrid();
    void updateHeader();
    void updateDeviceInfo();
    void updateError();
    void scheduleDeviceInfo();
    QCoro::Task<> askTimeout();
    QCoro::Task<> openStatusDialog();

    ValueTabVm *m_vm; // a child of the page
    QScrollArea *m_scroll = nullptr;
    DeviceBasicInfo *m_header = nullptr;
    StatusChip *m_statusChip = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_error = nullptr;
    ButtonFilledCommon *m_retry = nullptr;
    DeviceValuesGrid *m_grid = nullptr;
    DeviceInfo *m_deviceInfo = nullptr;
    SensorValueModelList m_shownModels;
    bool m_deviceInfoScheduled = false;
    QPointer<AlertConfirmDialog> m_timeoutDialog;
    QPointer<SensorStatusDialog> m_statusDialog;
};
