#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// Callbacks of the connect page that the gateway interfaces use while they
// authenticate. An absent or blank answer means the user cancelled.

// (gateway MAC, message or none) -> password or none
using BluetoothPasswordProvider = std::function<QCoro::Task<std::optional<QString>>(QString mac, std::optional<QString> message)>;
// (gateway MAC, password): asks the owner to remember the accepted password.
using BluetoothPasswordPersistCallback = std::function<QCoro::Task<>(QString mac, QString password)>;
// (gateway MAC) -> new user PIN or none
using BluetoothUserPinProvider = std::function<QCoro::Task<std::optional<QString>>(QString mac)>;
// (gateway MAC) -> whether to set up a user PIN; accepted by the service, used by no interface.
using BluetoothUserPinSetupConfirmProvider = std::function<QCoro::Task<bool>(QString mac)>;

// Implemented by the gateway interfaces (CommonBluetooth stores the callbacks,
// RqBluetooth hands them to its inner CommonBluetooth, which exists after init).
// CommunicationService asks the current interface for them (SensorInterface::authHooks);
// the other interfaces have none.
class BluetoothAuthHooks {
public:
    virtual ~BluetoothAuthHooks() = default;
    virtual void setPasswordProvider(BluetoothPasswordProvider provider) = 0;
    virtual void setPasswordPersistCallback(BluetoothPasswordPersistCallback callback) = 0;
    virtual void setUserPinProvider(BluetoothUserPinProvider provider) = 0;
};
