#pragma once

#include "connection/connection_params.h"
#include "connection/protocol_type.h"
#include "sensor_config/sensor_type.h"
#include "sensor_interface/bluetooth_hooks.h"
#include "sensor_interface/sensor_interface.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>

class RetiringLinks;

// The one object through which the application reaches the connected sensor. It
// holds the current device interface, replaces it when the connect procedure
// selects another link or learns the sensor's family, and forwards the operations
// the connect procedure needs. Pages call every other device operation directly on
// currentInterface(). Created once at start-up, lives until exit, UI thread only.
class CommunicationService {
public:
    CommunicationService();
    ~CommunicationService();

    CommunicationService(const CommunicationService &) = delete;
    CommunicationService &operator=(const CommunicationService &) = delete;

    // The selected interface; null until the first selectSensor.
    SensorInterfacePtr currentInterface() const { return m_current; }
    // True while the selected link is the Bluetooth gateway, false for Modbus and
    // the simulator; none until the first selectSensor (counts as false).
    std::optional<bool> isBluetooth() const { return m_isBluetooth; }
    // True for Modbus TCP parameters, false for Modbus RTU, none otherwise.
    std::optional<bool> isModbusTcp() const { return m_isModbusTcp; }

    // Makes the factory's interface for family and protocol the current one. A
    // failure of the factory leaves everything unchanged and reaches the caller.
    // The replaced interface is disconnected unless the new one goes on using its
    // link (a replaced RTU port or gateway connection would otherwise stay open).
    void selectSensor(DeviceFamilyEnum family, ProtocolType protocol, ConnectionParamsPtr params,
                      QString definitionPath, bool useServiceAdapter);

    // Selects the identified family's interface and hands it the open client of
    // the current one. True: the new interface works on the open connection and the
    // caller runs neither init nor connect. False: nothing was handed over (the
    // replaced interface is disconnected) and the caller runs init and connect.
    // An error of the handover reaches the caller; the new interface is then current.
    QCoro::Task<bool> switchSensor(DeviceFamilyEnum family, ProtocolType protocol, ConnectionParamsPtr params,
                                   QString definitionPath, bool useServiceAdapter);

    // Forwarded to the current interface; Exception "Sensor is not selected." without one.
    // init waits until a replaced interface has let go of its link.
    QCoro::Task<> init();
    QCoro::Task<bool> connect(bool assumeAbcd);
    // Why the current link last failed (see SensorInterface::connectError). For a link
    // that went down while meant to be up, why it went, also after connects that tried
    // to bring it back.
    QString connectError() const;
    // False while a link that connected is meant to be up: from a connect that went
    // through until disconnect() or another sensor is selected (a failed attempt to
    // connect a lost link again changes nothing). A link found down while this is false
    // was lost, not closed.
    bool isDisconnectExpected() const { return m_link->disconnectExpected; }
    QCoro::Task<> disconnect();
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureApp();
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureSensorModule();
    // Switches the current interface to the word order ABCD.
    QCoro::Task<> forceWordOrder();
    QCoro::Task<> setGatewayMode(int mode);

    // False when no interface is selected, else the interface's answer.
    QCoro::Task<bool> isConnected();

    // Whether the current Modbus interface's requests have kept timing out for more
    // than 2 s; false for every other interface and without one. No device traffic.
    bool isTimeoutDetected() const;

    // Carried into the current gateway interface; ignored by every other interface.
    void setBluetoothPasswordProvider(BluetoothPasswordProvider provider);
    void setBluetoothPasswordPersistCallback(BluetoothPasswordPersistCallback callback);
    // Only the PIN provider is handed on; the confirmation provider takes no part.
    void setBluetoothUserPinSetupProviders(BluetoothUserPinSetupConfirmProvider confirmProvider,
                                           BluetoothUserPinProvider pinProvider);

private:
    SensorInterfacePtr requireInterface() const;
    void install(SensorInterfacePtr next, ProtocolType protocol, const ConnectionParamsPtr &params);

    SensorInterfacePtr m_current;
    // Shared with the coroutines, which may outlive the service: the interface
    // changes (a new interface or a disconnect) and whether a link found down was meant
    // to be down.
    struct LinkState {
        quint64 generation = 0;
        bool disconnectExpected = true;
        // Why a link meant to be up went down, taken when something connects it again.
        QString lossCause;
    };
    std::shared_ptr<LinkState> m_link = std::make_shared<LinkState>();
    std::optional<bool> m_isBluetooth;
    std::optional<bool> m_isModbusTcp;
    std::shared_ptr<RetiringLinks> m_retiring;
};
