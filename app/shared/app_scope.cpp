/*
 * Holds the application's long-lived objects and hands out the process-wide services. Start-up
 * passes each object once through its setter. The getters throw StateError until that has
 * happened, and a second set throws too. Objects passed as raw pointers are reparented to the
 * scope, so Qt deletes them with it. CommunicationService and the update service are held by
 * unique_ptr. The constructor records itself in a guarded pointer that instance() returns.
 */
#include "shared/app_scope.h"

#include "firmware_update/sensor_update_service.h"

#include "models/chart/chart_model.h"
#include "models/set/settings_model.h"
#include "bluetooth_passwords/bluetooth_password_manager.h"
#include "lib_pellix/pellix.h"
#include "qr_com_service/communication_service.h"
#include "qr_platform/bluetooth_service.h"
#include "qr_platform/desktop_opener.h"
#include "qr_platform/process_launcher.h"
#include "qr_sensor/com_service_manager.h"
#include "sensor_config/config_manager.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_theme_package/theme_notifier.h"
#include "qr_utils/errors.h"

namespace {
// QPointer turns null when the scope is destroyed, so instance() then returns nullptr and not a
// dangling pointer.
QPointer<AppScope> g_scope;
}

AppScope::AppScope(LogTarget logTarget, QObject *parent) : QObject(parent), m_logTarget(logTarget)
{
    // The scope constructed last is the one instance() returns.
    g_scope = this;
}

// Members are destroyed in reverse order before QObject deletes the children. So the update
// service goes first, while the communication service and QrSensor it was built over still exist.
AppScope::~AppScope() = default;

SensorUpdateService001 &AppScope::sensorUpdateService() const
{
    // Made at the first call; the member is mutable so the const getter can store it. Before
    // start-up has set the communication service and the sensor, their getters throw here and
    // nothing is stored.
    if (!m_sensorUpdateService)
        m_sensorUpdateService = std::make_unique<SensorUpdateServiceImpl001>(communicationService(), qrSensor());
    return *m_sensorUpdateService;
}

AppScope *AppScope::instance()
{
    return g_scope.data();
}

SettingsModel &AppScope::settingsModel() const
{
    if (!m_settingsModel)
        throw StateError(QStringLiteral("SettingsModel is used before start-up has created it"));
    return *m_settingsModel;
}

ThemeNotifier &AppScope::themeNotifier() const
{
    if (!m_themeNotifier)
        throw StateError(QStringLiteral("ThemeNotifier is used before start-up has created it"));
    return *m_themeNotifier;
}

void AppScope::setSettingsModel(SettingsModel *model)
{
    // When this throws, the model is not reparented and stays the caller's to delete.
    if (m_settingsModel)
        throw StateError(QStringLiteral("SettingsModel is created once"));
    m_settingsModel = model;
    // `model` must not be null, since setParent is called on it; the scope then deletes it when it
    // is destroyed.
    model->setParent(this);
}

void AppScope::setThemeNotifier(ThemeNotifier *notifier)
{
    if (m_themeNotifier)
        throw StateError(QStringLiteral("ThemeNotifier is created once"));
    m_themeNotifier = notifier;
    notifier->setParent(this);
}

CommunicationService &AppScope::communicationService() const
{
    if (!m_communicationService)
        throw StateError(QStringLiteral("CommunicationService is used before start-up has created it"));
    return *m_communicationService;
}

QrSensor &AppScope::qrSensor() const
{
    if (!m_qrSensor)
        throw StateError(QStringLiteral("QrSensor is used before start-up has created it"));
    return *m_qrSensor;
}

void AppScope::setCommunicationService(std::unique_ptr<CommunicationService> service)
{
    if (m_communicationService)
        throw StateError(QStringLiteral("CommunicationService is created once"));
    // Owned by unique_ptr, not as a QObject child, so it is destroyed with the scope's members.
    m_communicationService = std::move(service);
}

void AppScope::setQrSensor(QrSensor *sensor)
{
    if (m_qrSensor)
        throw StateError(QStringLiteral("QrSensor is created once"));
    m_qrSensor = sensor;
    sensor->setParent(this);
}

ChartModel &AppScope::chartModel() const
{
    if (!m_chartModel)
        throw StateError(QStringLiteral("ChartModel is used before start-up has created it"));
    return *m_chartModel;
}

void AppScope::setChartModel(ChartModel *model)
{
    if (m_chartModel)
        throw StateError(QStringLiteral("ChartModel is created once"));
    m_chartModel = model;
    model->setParent(this);
}

ConfigManager &AppScope::configManager() const
{
    // Not stored: each call returns the process-wide instance.
    return ConfigManager::instance();
}

ComServiceManager &AppScope::comServiceManager() const
{
    return ComServiceManager::instance();
}

BluetoothPasswordManager &AppScope::passwordManager() const
{
    return BluetoothPasswordManager::instance();
}

Pellix &AppScope::gatewayClient() const
{
    return Pellix::instance();
}

std::shared_ptr<BluetoothService> AppScope::bluetoothService() const
{
    // Falls back to the process-wide service while none is set. Setting a null pointer restores
    // that fallback.
    return m_bluetoothService ? m_bluetoothService : BluetoothService::instance();
}

void AppScope::setBluetoothService(std::shared_ptr<BluetoothService> service)
{
    m_bluetoothService = std::move(service);
}

DesktopOpener &AppScope::desktopOpener() const
{
    return DesktopOpener::instance();
}

ProcessLauncher &AppScope::processLauncher() const
{
    return ProcessLauncher::instance();
}
