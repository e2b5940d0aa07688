#pragma once

#include "common_bluetooth/common_bluetooth.h"
#include "connection/connection_params.h"
#include "rq_interface/rq_interface.h"
#include "sensor_interface/bluetooth_hooks.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The RQ, RW and RK families behind the Bluetooth gateway. Every device operation goes to
// the inner CommonBluetooth created by init; the family's own work is its register blocks
// (analog outputs, relay, display) and the status word, in the layouts of the Modbus form.
// Operations that need the inner object raise StateError before init. Authentication
// callbacks given before init are kept and handed to the inner object when it is created.
class RqBluetooth : public RqInterface, public BluetoothAuthHooks {
public:
    RqBluetooth(QString configPath, ConnectionParamsPtr params);
    ~RqBluetooth() override;

    // Creates the inner interface and loads the register map; raises Exception
    // "BluetoothConfig can not be loaded!" when the map cannot be loaded.
    QCoro::Task<> init() override;
    std::shared_ptr<CommonBluetooth> inner() const { return m_cb; }

    void setPasswordProvider(BluetoothPasswordProvider provider) override;
    void setPasswordPersistCallback(BluetoothPasswordPersistCallback callback) override;
    void setUserPinProvider(BluetoothUserPinProvider provider) override;
    const BluetoothAuthHooks *authHooks() const override { return this; }
    // Accepted for the connect page; no confirmation takes part in the user-PIN step.
    void setUserPinSetupConfirmProvider(BluetoothUserPinSetupConfirmProvider provider);

    QCoro::Task<bool> connect(bool assumeAbcd) override;
    // The inner interface's reason; empty before init.
    QString connectError() const override { return m_cb ? m_cb->connectError() : QString(); }
    QCoro::Task<> disconnect() override;
    QCoro::Task<bool> isConnected() override;
    QCoro::Task<bool> getConnectionStatus() override;
    bool keepsLinkOf(const SensorInterface &previous) const override;
    QString linkName() const override { return QStringLiteral("the Bluetooth gateway"); }

    QCoro::Task<std::optional<ParaValue>> getPara(Parameter para) override;
    QCoro::Task<bool> setPara(Parameter para, ParaValue value) override;
    QCoro::Task<std::optional<std::uint32_t>> getU32(int address) override;
    QCoro::Task<std::optional<double>> getFloat(int address) override;
    QCoro::Task<> setU32(int address, std::uint32_t value) override;
    QCoro::Task<> setFloat(int address, double value) override;
    QCoro::Task<std::optional<QByteArray>> getBytes(ModbusRegisterConfig reg) override;
    QCoro::Task<> writeBytes(ModbusRegisterConfig reg, QByteArray bytes) override;
    QCoro::Task<> writeSecureRegister(int address, std::uint32_t value) override;

    QCoro::Task<> forceWordOrder(bool force) override;
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureApp() override;
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureSensorModule() override;
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureBtldr() override;
    QCoro::Task<QString> getRTCount() override;
    QCoro::Task<> setGatewayMode(int mode) override;
    QCoro::Task<> setFactoryMode() override;
    QCoro::Task<> quitFactoryMode() override;
    QCoro::Task<> setFactoryDefaults() override;
    QCoro::Task<> resetDevice() override;

    QCoro::Task<> erasePrgMem(int command) override;
    QCoro::Task<> setFlashPage(int page) override;
    QCoro::Task<> writeFlashPageData(QList<quint16> words) override;
    QCoro::Task<> cmdFlashPage(int command) override;


    QCoro::Task<bool> sendFile(QString fileName, QByteArray data) override;
    QCoro::Task<> sensorUpdateCancel() override;
    // Listeners registered before init() hear the inner interface's reports too.
    FileTransferRegistration listenFileTransfers(FileTransferCallback callback) override;
    QCoro::Task<std::optional<QByteArray>> requestFile(QString url, FileTransferCallback progress = {});
    QCoro::Task<> cancelFileRequest();

    QCoro::Task<std::optional<Rs485Setting>> getRs485() override;
    QCoro::Task<> setRs485(Rs485Setting setting) override;
    QCoro::Task<std::optional<int>> getMbTcpTimeout() override;
    QCoro::Task<> setMbTcpTimeout(int seconds) override;

    // --- The family's blocks. A block whose register-map entry is missing is neither read
    // nor written; a failed block write raises StateError.
    QCoro::Task<std::optional<mA4_20>> get4_20mASettings() override;
    QCoro::Task<> set4_20mASettings(mA4_20 settings) override;
    QCoro::Task<std::optional<SRelaisSettings>> getRelaisSettings() override;
    QCoro::Task<> setRelaisSettings(SRelaisSettings settings) override;
    QCoro::Task<std::optional<displaySetting>> getDisplaySet() override;
    QCoro::Task<> setDisplaySet(displaySetting settings) override;
    QCoro::Task<std::optional<std::uint32_t>> getErrorcode() override;

private:
    std::shared_ptr<CommonBluetooth> cb() const;

    QString m_configPath;
    ConnectionParamsPtr m_params;
    std::shared_ptr<CommonBluetooth> m_cb;
    BluetoothPasswordProvider m_passwordProvider;
    BluetoothPasswordPersistCallback m_passwordPersistCallback;
    BluetoothUserPinProvider m_userPinProvider;
    // Shared with the forwarding listener on the inner interface, which may outlive this object.
    std::shared_ptr<FileTransferListeners> m_fileTransferListeners = std::make_shared<FileTransferListeners>();
    FileTransferRegistration m_innerFileTransfers;
};
