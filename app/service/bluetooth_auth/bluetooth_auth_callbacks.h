#pragma once

#include "sensor_interface/bluetooth_hooks.h"

class CommunicationService;
class QWidget;
class SettingsModel;

// The callbacks that connect a gateway's authentication with the user: the password
// provider (stored password first; after a refusal "Warning", then the prompt), the
// password-persist callback ("Save Password"), the user-PIN set-up confirmation and the
// user-PIN provider. Every dialog opens over `page` and only while it is shown; a page
// that went away or is hidden answers none / false and shows nothing.
//
// The connect procedure installs them in one line before a Bluetooth connect:
//     BluetoothAuthCallbacks::install(scope.communicationService(), this, scope.settingsModel());
class BluetoothAuthCallbacks {
public:
    // On the communication service, which carries them into the gateway interface.
    static void install(CommunicationService &service, QWidget *page, SettingsModel &settings);
    // On one gateway interface directly (CommonBluetooth, RqBluetooth).
    static void install(BluetoothAuthHooks &hooks, QWidget *page, SettingsModel &settings);

    static BluetoothPasswordProvider passwordProvider(QWidget *page, SettingsModel &settings);
    static BluetoothPasswordPersistCallback passwordPersistCallback(QWidget *page);
    static BluetoothUserPinSetupConfirmProvider userPinSetupConfirmProvider(QWidget *page, SettingsModel &settings);
    static BluetoothUserPinProvider userPinProvider(QWidget *page);
};
