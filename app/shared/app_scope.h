#pragma once

#include "global_logger/global_logger.h"

#include <QObject>
#include <QPointer>

#include <memory>

class SettingsModel;
class ThemeNotifier;

class CommunicationService;
class QrSensor;
class ChartModel;
class ConfigManager;
class ComServiceManager;
class BluetoothPasswordManager;
class Pellix;
class BluetoothService;
class DesktopOpener;
class ProcessLauncher;
class SensorUpdateService001;

// The application-wide objects, created once at start-up in this order and living
// until the program ends: SettingsModel, CommunicationService, QrSensor,
// ThemeNotifier, ChartModel. Beside them the scope hands out the process-wide services
// the pages use: the definition catalogue, the live-value worker's manager, the
// gateway password store, the gateway client, the Bluetooth service and the desktop's
// opener and process launcher (the running ones unless a test or tool put in others).
// Pages are handed the scope and take what they need from it; they never create their
// own and never look a service up themselves. makeScope() (shared/make_scope.h) builds
// one for tests and tools.
class AppScope : public QObject {
    Q_OBJECT
public:
    explicit AppScope(LogTarget logTarget, QObject *parent = nullptr);
    ~AppScope() override;

    // The scope of the running application; nullptr before start-up has built it.
    static AppScope *instance();

    SettingsModel &settingsModel() const;
    ThemeNotifier &themeNotifier() const;
    const LogTarget &logTarget() const { return m_logTarget; }

    // Created by start-up right after SettingsModel, with no sensor selected.
    CommunicationService &communicationService() const;
    // Created after the settings are loaded (family RQ until a sensor connects).
    QrSensor &qrSensor() const;
    // Created after ThemeNotifier with its default chart settings.
    ChartModel &chartModel() const;

    // The process-wide services, the running ones until another was put in.
    ConfigManager &configManager() const;
    ComServiceManager &comServiceManager() const;
    BluetoothPasswordManager &passwordManager() const;
    Pellix &gatewayClient() const;
    std::shared_ptr<BluetoothService> bluetoothService() const;
    DesktopOpener &desktopOpener() const;
    ProcessLauncher &processLauncher() const;
    // The firmware update's service, made at the first call over the communication
    // service and the sensor. It outlives the update page: an update goes on, and is
    // shown again, when the page is left and made anew.
    SensorUpdateService001 &sensorUpdateService() const;
    // Puts in another Bluetooth service (a tool's simulated radio, a test's double).
    void setBluetoothService(std::shared_ptr<BluetoothService> service);

    // Used by start-up only: the objects are set once, in the order above.
    void setSettingsModel(SettingsModel *model);
    void setThemeNotifier(ThemeNotifier *notifier);
    void setCommunicationService(std::unique_ptr<CommunicationService> service);
    void setQrSensor(QrSensor *sensor);
    void setChartModel(ChartModel *model);

private:
    LogTarget m_logTarget;
    SettingsModel *m_settingsModel = nullptr; // child of the scope
    std::unique_ptr<CommunicationService> m_communicationService;
    QrSensor *m_qrSensor = nullptr; // child of the scope
    ThemeNotifier *m_themeNotifier = nullptr; // child of the scope
    ChartModel *m_chartModel = nullptr; // child of the scope
    std::shared_ptr<BluetoothService> m_bluetoothService;
    mutable std::unique_ptr<SensorUpdateService001> m_sensorUpdateService;
};
