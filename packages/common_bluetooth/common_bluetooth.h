#pragma once

#include "connection/connection_params.h"
#include "lib_pellix/pellix_enums.h"
#include "lib_pellix/pellix.h"
#include "qr_utils/errors.h"
#include "qr_utils/one_shot.h"
#include "sensor_config/modbus_config.h"
#include "sensor_interface/bluetooth_hooks.h"
#include "sensor_interface/register_codec.h"
#include "sensor_interface/sensor_interface.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class PellixModbusRequest;

// The sensor reported that a requested file cannot be read: the message and the file's path.
class FileSystemError : public Exception {
public:
    FileSystemError(const QString &message, QString path) : Exception(message), m_path(std::move(path)) {}
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

namespace common_bluetooth_detail {

// The gateway event with the progress of a file transfer, sent or fetched.
inline const QString kFileTransferStatus = QStringLiteral("fileTransferStatus");

// One wait of the authentication (a connect attempt or a PIN change): a one-shot outcome
// and a time limit that does not run while the user is being asked. The limit always
// decides the outcome in the end, so the outcome is awaited without a limit of its own.
class AuthWait : public QObject {
    Q_OBJECT
public:
    explicit AuthWait(std::chrono::milliseconds limit);

    OneShot<bool> outcome;
    bool passwordSent = false;
    std::optional<QString> lastSentPassword;

    bool isCompleted() const { return outcome.isDone(); }
    bool result() const { return outcome.value().value_or(false); }
    // The first call decides; later calls change nothing.
    void complete(bool outcome);
    // Stops the time limit while a dialog is open; the gateway gets a full period again after it.
    void pauseLimit();
    void resumeLimit();
    void forgetPassword();

signals:
    void linkChanged(); // the gateway's device or TLS state moved
    void limitReached();

private:
    QTimer m_limit;
};

} // namespace common_bluetooth_detail

// The device interface of a sensor behind the Bluetooth gateway. Every command, event and
// Modbus request goes through the process-wide gateway client Pellix. The gateway owns the
// authentication; this object answers its password request, watches its verdicts, sets up
// the user PIN when the gateway asks for one and decides when the connection counts as
// established (the gateway's state "authenticated").
//
// Passwords and PINs never reach a log line; they are held in memory only while needed and
// are overwritten and dropped on disconnect, after a failed connect and on destruction.
//
// Create through std::make_shared: every member coroutine holds the object for its whole
// run. Its gateway listeners are registrations of its own that end with it (or with the
// attempt or request that made them), so two interfaces on the one gateway client never
// replace each other's listeners.
class CommonBluetooth : public SensorInterface, public BluetoothAuthHooks {
public:
    CommonBluetooth(QString configPath, ConnectionParamsPtr params);
    ~CommonBluetooth() override;

    // The whole authentication of one connect (from the "connect" command to the gateway's
    // verdict) ends after this time without progress; a dialog showing does not count.
    static std::chrono::milliseconds authenticationTimeLimit();
    static void setAuthenticationTimeLimit(std::chrono::milliseconds limit);
    // How long a requested file may take (120 s).
    static std::chrono::milliseconds fileRequestTimeLimit();
    static void setFileRequestTimeLimit(std::chrono::milliseconds limit);

    // --- Authentication callbacks (BluetoothAuthHooks)
    void setPasswordProvider(BluetoothPasswordProvider provider) override;
    void setPasswordPersistCallback(BluetoothPasswordPersistCallback callback) override;
    void setUserPinProvider(BluetoothUserPinProvider provider) override;
    const BluetoothAuthHooks *authHooks() const override { return this; }

    // --- Connection
    QCoro::Task<> init() override;
    // Loads the register map from the asset; false (logged) when it cannot.
    bool loadBluetoothConfig();
    const std::optional<RegisterMap> &registerMap() const { return m_registerMap; }
    QCoro::Task<bool> connect(bool assumeAbcd) override;
    // Why the authenticated link went down without a disconnect of ours: "The connection to
    // the Bluetooth gateway <MAC> broke off (<the library's reason>)." (without the
    // parentheses when it gave none). Empty until then, and again from the next connect
    // or disconnect on.
    QString connectError() const override { return m_lossCause; }
    QCoro::Task<> disconnect() override;
    QCoro::Task<bool> isConnected() override;
    QCoro::Task<bool> getConnectionStatus() override;
    // The flag of the last connect; none before the first.
    std::optional<bool> isForced() const { return m_isForced; }
    // A gateway link belongs to the gateway client: an interface replacing another gateway
    // interface goes on using the authenticated link.
    bool keepsLinkOf(const SensorInterface &previous) const override;
    QString linkName() const override { return QStringLiteral("the Bluetooth gateway"); }
    // The order of the connection parameters.
    WordOrder wordOrder() const override;

    // --- Register access
    std::optional<ModbusRegisterConfig> findRegisterById(const QString &id) const;
    QCoro::Task<std::optional<ParaValue>> getPara(Parameter para) override;
    QCoro::Task<bool> setPara(Parameter para, ParaValue value) override;
    QCoro::Task<std::optional<std::uint32_t>> getU32(int address) override;
    // 0.0 when the request timed out or could not be sent.
    QCoro::Task<std::optional<double>> getFloat(int address) override;
    // Raises StateError "setU32(<address>, <value>) failed: <outcome>" when the write fails.
    QCoro::Task<> setU32(int address, std::uint32_t value) override;
    QCoro::Task<> setFloat(int address, double value) override;
    QCoro::Task<std::optional<QByteArray>> getBytes(ModbusRegisterConfig reg) override;
    // The request's outcome; never raises (an error on the way gives jsonParseError).
    QCoro::Task<PellixModBusError> setBytes(ModbusRegisterConfig reg, QByteArray bytes);
    // setBytes; a failed write raises StateError.
    QCoro::Task<> writeBytes(ModbusRegisterConfig reg, QByteArray bytes) override;
    QCoro::Task<> writeSecureRegister(int address, std::uint32_t value) override;

    // 32-bit values in a block in the connection's word order (reads: ABCD and CDAB only).
    std::uint32_t rdU32(const QByteArray &bytes, int offset) const;
    double rdFloat(const QByteArray &bytes, int offset) const;
    void wrU32(QByteArray &bytes, int offset, std::uint32_t value) const;
    void wrFloat(QByteArray &bytes, int offset, double value) const;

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


    // --- Files over the gateway
    //
    // The gateway runs one transfer at a time. The reports of a file sent with sendFile go
    // to the listeners of listenFileTransfers; those of a fetched file only to its
    // requester's `progress`, so a fetch never reaches (and never ends) a firmware update.
    QCoro::Task<bool> sendFile(QString fileName, QByteArray data) override;
    // Cancels the transfer under way (the firmware update's Stop).
    QCoro::Task<> sensorUpdateCancel() override;
    FileTransferRegistration listenFileTransfers(FileTransferCallback callback) override;
    // The file's bytes, or none (not connected, the gateway busy with another transfer,
    // nothing within the time limit, empty). Raises FileSystemError when the sensor
    // reports the file missing or unreadable and StateError "requestFile transfer failed:
    // <response>" when the transfer fails. `progress` hears the request's own reports.
    QCoro::Task<std::optional<QByteArray>> requestFile(QString url, FileTransferCallback progress = {});
    // Cancels the transfer of a requestFile of this interface that is still under way, and
    // nothing else: a firmware transfer runs on. A fetch that gives up cancels with this.
    QCoro::Task<> cancelFileRequest();

    QCoro::Task<std::optional<Rs485Setting>> getRs485() override;
    QCoro::Task<> setRs485(Rs485Setting setting) override;
    QCoro::Task<std::optional<int>> getMbTcpTimeout() override;
    QCoro::Task<> setMbTcpTimeout(int seconds) override;

    // Whether a password or PIN is still held (false after disconnect).
    bool holdsSecret() const { return m_effectivePassword.has_value(); }

private:
    using AuthWait = common_bluetooth_detail::AuthWait;

    std::shared_ptr<CommonBluetooth> self();

    // Authentication
    void registerAttemptListeners(const std::shared_ptr<AuthWait> &attempt);
    void endAttempt(const std::shared_ptr<AuthWait> &attempt);
    void onDeviceStatus();
    void onTlsStatus(const std::shared_ptr<AuthWait> &attempt);
    void onPasswordResponse(const std::shared_ptr<AuthWait> &attempt);
    QString gatewayMac() const;
    QCoro::Task<std::optional<QString>> askPassword(std::shared_ptr<AuthWait> attempt, std::optional<QString> message);
    // Asks the provider (with `message` on a retry) and sends a non-empty answer once the
    // link is secure. False only when the user cancelled (an empty answer); true when the
    // password went out or the attempt is over.
    QCoro::Task<bool> askAndSendPassword(std::shared_ptr<AuthWait> attempt, std::optional<QString> message);
    QCoro::Task<> answerPasswordRequest(std::shared_ptr<AuthWait> attempt);
    QCoro::Task<> retryPassword(std::shared_ptr<AuthWait> attempt);
    QCoro::Task<> sendPasswordWhenSecure(std::shared_ptr<AuthWait> attempt, QString password);
    QCoro::Task<> disconnectAndWaitIdle();
    // True once the gateway is idle, false when it has not reported idle within 5 s.
    QCoro::Task<bool> waitForIdle();
    QCoro::Task<bool> _checkAndSetupUserPinIfNeeded();
    QCoro::Task<bool> changeGatewayPassword(QString oldPassword, QString newPassword);
    QCoro::Task<> _persistEffectivePasswordIfAvailable(QString mac);
    void forgetSecrets();

    // Register access
    int unitId() const;
    QString endiannessName() const;
    RegisterCodec codec() const { return RegisterCodec(wordOrder()); }
    std::shared_ptr<PellixModbusRequest> makeRequest(int fc, QString name, int address, int count,
                                                     PellixDataType dataType, QVariant data) const;
    // Sends a request: its outcome, or PellixModbusException when the sensor refused it.
    QCoro::Task<PellixModBusError> exchange(std::shared_ptr<PellixModbusRequest> request);
    // A typed read: the answer's data, or the request's 0 after a time-out or a failed send.
    QCoro::Task<QVariant> typedRead(QString label, ModbusRegisterConfig entry, int count, PellixDataType dataType);
    QCoro::Task<PellixModBusError> typedWrite(QString label, ModbusRegisterConfig entry, int count,
                                              PellixDataType dataType, QVariant data);

    // Files
    void onFileTransferProgress();

    Pellix &m_gatewayClient;
    ConnectionParamsPtr m_params;
    QString m_configPath;
    std::optional<RegisterMap> m_registerMap;
    std::optional<bool> m_isForced;
    std::shared_ptr<AuthWait> m_attempt; // present while a connect waits for authentication
    std::optional<QString> m_effectivePassword;
    BluetoothPasswordProvider m_passwordProvider;
    BluetoothPasswordPersistCallback m_passwordPersistCallback;
    BluetoothUserPinProvider m_userPinProvider;
    FileTransferListeners m_fileTransferListeners;
    // The gateway of the link, from a connect that went through until the link goes.
    std::optional<QString> m_linkedGateway;
    QString m_lossCause; // see connectError
    bool m_isSending = false;    // from sendFile until the gateway's verdict on the file
    bool m_isRequesting = false; // while a started requestFile waits for its file
    PellixListener m_deviceStatusListener;
    PellixListener m_progressListener;
    std::vector<PellixListener> m_attemptListeners; // while m_attempt waits
};

// Overwrites the characters of a secret before dropping it.
void wipeSecret(QString &secret);
void wipeSecret(std::optional<QString> &secret);
