/*
 * Connects to a picked gateway over Bluetooth. The gateway's MAC and location are written into the
 * settings, and the sensor is selected on the communication service with Bluetooth parameters
 * built from the MAC. The password callbacks are installed, then init and connect are awaited in
 * that order. The connect's result is returned.
 */
#include "pages/ble_scan/gateway_connect.h"

#include "models/set/settings_model.h"
#include "service/bluetooth_auth/bluetooth_auth_callbacks.h"
#include "shared/app_scope.h"

#include "connection/connection_params.h"
#include "global_logger/global_logger.h"
#include "qr_com_service/communication_service.h"
#include "qr_utils/async.h"

#include <QPointer>
#include <QWidget>

QCoro::Task<bool> pickAndConnectGateway(AppScope &scope, QWidget *page, GateWay gateway)
{
    SettingsModel &settings = scope.settingsModel();
    settings.setProtocol(InterfaceProtoEnum::bluetooth);
    settings.setMacAddress(gateway.macAddress);
    settings.setBluetoothLocation(gateway.location);
    // The save runs detached, so the connect goes on without waiting for the settings to be
    // written.
    runDetached(settings.saveSettings());

    CommunicationService &service = scope.communicationService();
    QPointer<QWidget> guard(page);
    auto params = std::make_shared<BluetoothParams>(gateway.macAddress);
    service.selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Bluetooth, params, QString(),
                         settings.xUseServiceAdapter());
    // The callbacks are installed before init and connect, so they are already in place for both
    // calls.
    BluetoothAuthCallbacks::install(service, page, settings);
    GlobalLogger::info(QStringLiteral("Communication Server: Init ..."));
    co_await service.init();
    GlobalLogger::info(QStringLiteral("Communication Server: Connect ..."));
    const bool ok = co_await service.connect(false);
    // A failed connect is only logged here; the caller gets false and decides what follows.
    if (!ok)
        GlobalLogger::info(QStringLiteral("Sensor can not be connected."));
    co_return ok;
}
