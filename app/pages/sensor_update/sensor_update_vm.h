#pragma once

#include "pages/sensor_update/sensor_update_model.h"
#include "shared/page_view_model.h"

#include "qr_utils/listeners.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>

class SensorUpdateService001;

// The state and actions of the sensor update page: the sensor and the chosen file,
// Start and Stop, and the update's reports. The update itself lives in the service,
// which outlives the page: a page made again while an update runs shows it. No widgets.
class SensorUpdateVm : public PageViewModel {
    Q_OBJECT
public:
    explicit SensorUpdateVm(SensorUpdateService001 &service, QObject *parent = nullptr);
    ~SensorUpdateVm() override;

    const SensorUpdateModel &model() const { return m_model; }

    // The sensor's file type matches the chosen file's (or the file names none).
    bool typeMatches() const;
    // Not running, a file chosen and read, and nothing that refuses it.
    bool canStart() const;
    bool canStop() const { return m_model.isUpdateStarted && m_model.canCancel; }
    bool canChooseFile() const { return !m_model.isUpdateStarted; }

    // Reads the chosen file's header; of two quick choices the later one wins.
    QCoro::Task<> setFile(QString path);
    QCoro::Task<> startUpdate();
    QCoro::Task<> cancelUpdate();

signals:
    void changed();

protected:
    void onStart() override;
    void onDispose() override;

private:
    QCoro::Task<> init();
    void onProgress(const UpdateProgress &progress);
    void setModel(SensorUpdateModel model);
    // The running flag and Stop from the service and a start still under way.
    void refreshRunning(SensorUpdateModel &model) const;
    void showFailure(SensorUpdateModel &model, const std::exception_ptr &failure) const;

    SensorUpdateService001 &m_service;
    SensorUpdateModel m_model;
    ListenerRegistration m_progress;
    ListenerRegistration m_running;
    Requests m_fileChoices;
    bool m_isStarting = false;
    // Header reads under way, and the report the service gave during the latest of them.
    int m_headerReads = 0;
    std::optional<UpdateProgress> m_headerReport;
};
