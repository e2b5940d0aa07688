#pragma once

#include "pages/actuals/live_value_services.h"
#include "shared/page_view_model.h"

#include "qr_sensor/com_service_worker.h"
#include "qr_sensor/sensor_info_model.h"
#include "qr_sensor/sensor_value_model.h"
#include "sensor_interface/para_value.h"

#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class CommunicationService;
class QrSensor;

// The view model of a value tab (values, extended values, raw values): it reads the
// location, each value's visibility and preselected unit when the tab is first shown,
// then runs the one live-value worker with the tab's value list and turns the
// worker's callbacks into texts on the models and into its own state. No widgets.
//
// The three tabs differ only in the list and in how visibility and the unit are
// read; subclasses give those steps. Disposing (or destroying) it stops the worker;
// after that it changes nothing and emits nothing.
class ValueTabVm : public PageViewModel {
    Q_OBJECT
public:
    ValueTabVm(LiveValueServices services, std::shared_ptr<SensorValueModelList> values, QObject *parent = nullptr);
    ~ValueTabVm() override;

    const ConfigManager &catalogue() const { return m_services.catalogue; }

    const std::shared_ptr<SensorValueModelList> &values() const { return m_values; }
    // The models whose visible flag is set, in list order: the tiles of the grid.
    SensorValueModelList visibleValues() const;
    const std::shared_ptr<SensorInfoModelList> &deviceInfos() const { return m_deviceInfos; }

    const QString &referenceText() const { return m_referenceText; }
    const QString &locationText() const { return m_locationText; }
    const SensorStatusUpdate &status() const { return m_status; }
    // Set until the first-show sequence has ended well.
    bool isFirstShow() const { return m_firstShow; }
    bool isRunning() const { return m_running; }
    // Why the last first-show sequence ended early; empty when it did not.
    const QString &firstShowError() const { return m_firstShowError; }
    bool isTimeoutPending() const { return m_timeoutPending; }

    // The initial reads, then the worker start. An error ends the sequence: no worker
    // runs, the first-show flag stays set and firstShowFailed tells the page, which
    // offers to run it again. Nothing happens while a run is under way or after dispose.
    QCoro::Task<> showFirstTime();

    // The worker's callbacks (public so that a test or benchmark can feed them).
    void onValues(const QList<ValueUpdate> &updates);
    void onReferenceText(const QString &text);
    void onStatus(const SensorStatusUpdate &status);
    void onTimeout();

    // The user's answer to the time-out question. Yes: stop the worker, disconnect and
    // ask for the Connect page. No: start the worker again. Clears the pending mark.
    QCoro::Task<> answerTimeout(bool disconnect);
    // The dialog went away without an answer (its page was left): only clears the mark.
    void dropTimeout();

    // The text of one reading as the value tabs show it: none gives "", a real
    // formatDouble, an integer formatInt with the parameter's data type, a text as it
    // is, anything else "". A format the number cannot take gives "".
    static QString formatUpdate(const std::optional<ParaValue> &value, const QString &datatype, const QString &format);

signals:
    void referenceTextChanged();
    void locationTextChanged();
    void statusChanged();
    // A value's visible flag was written: the grid shows other tiles.
    void visibilityChanged();
    void firstShowFailed(const QString &error);
    void runningChanged();
    // The link timed out: the page asks whether to disconnect.
    void timeoutRaised();
    // The user chose to disconnect: the main window shows the Connect page.
    void connectPageRequested();

protected:
    // The steps that differ between the tabs. Each may read the sensor; a step runs
    // only while the view model lives, and must check that after its own waits.
    virtual QCoro::Task<bool> readVisibility(SensorInterfacePtr iface, SensorValueModelPtr model) = 0;
    virtual QCoro::Task<> preselectUnit(SensorInterfacePtr iface, SensorValueModelPtr model) = 0;
    // Runs after the location read, before the values are read (the raw tab's factory mode).
    virtual QCoro::Task<> beforeValueReads(SensorInterfacePtr iface);
    // Runs once at dispose, before the worker is told to stop.
    virtual void onTabDisposed() {}
    // Stops the worker (without waiting) and ends everything this tab started.
    void onDispose() final;

    // The read of the unit-selection parameter U, with the missing-parameter log; none
    // when U is empty, not defined or gave no value.
    static QCoro::Task<std::optional<ParaValue>> readUnitSelection(SensorInterfacePtr iface, QString id);
    // Selects the last entry whose unit, looked up in the loaded unit definition, has
    // the number `selected`.
    void selectByUnitDefinition(SensorValueModel &model, qint64 selected) const;
    // The unit of the model whose number the unit-selection parameter holds, when it
    // has one (the values and the raw tab).
    QCoro::Task<> preselectByUnitDefinition(SensorInterfacePtr iface, SensorValueModelPtr model);

    LiveValueServices m_services;
    CommunicationService &m_comserv;
    QrSensor &m_sensor;

private:
    QCoro::Task<> readInitialValues(SensorInterfacePtr iface);
    QCoro::Task<> startWorker();

    std::shared_ptr<SensorValueModelList> m_values;
    std::shared_ptr<SensorInfoModelList> m_deviceInfos;
    QString m_referenceText;
    QString m_locationText;
    SensorStatusUpdate m_status;
    QString m_firstShowError;
    bool m_firstShow = true;
    bool m_running = false;
    bool m_timeoutPending = false;
};
