#pragma once

#include "common_modbus/common_modbus_serial_port.h"
#include "common_modbus/modbus_stream_writer.h"
#include "connection/connection_params.h"
#include "global_logger/logger.h"
#include "modbus_client/modbus_async.h"
#include "modbus_client/modbus_client.h"
#include "modbus_client/modbus_request.h"
#include "modbus_client/modbus_response_code.h"
#include "modbus_client/modbus_types.h"
#include "sensor_config/modbus_config.h"
#include "sensor_interface/register_codec.h"
#include "sensor_interface/sensor_interface.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The Modbus implementation of SensorInterface, for Modbus RTU on a serial port
// (directly or through the maker's service adapter) and for Modbus TCP.
//
// It creates its Modbus client (init) or adopts an open one (setModbusClient,
// initWithExistingClient: the family interfaces take over the client of the
// plain object of the first connection; the client is shared). Every request
// goes through _sendWithTimeoutTracking, which records runs of time-outs for
// IsTimeoutDetected. Unit id and word order come from the connection
// parameters at each request; connect writes the order the sensor reports.
//
// Owned by std::shared_ptr; every member coroutine holds the object (and its
// client) for its whole run. Errors: device operations raise the exceptions of
// qr_utils/errors.h with the texts documented at each operation.
class CommonModbus : public SensorInterface {
public:
    // useServiceAdapter: true when the RTU link runs through the service adapter.
    CommonModbus(QString modbusConfigPath, ConnectionParamsPtr params, std::optional<bool> useServiceAdapter = {});
    ~CommonModbus() override;

    // The process-wide logger "CommonModbus".
    static Logger &logger();
    // Sets the "CommonModbus" logger and the Modbus client's logger to level ALL. Called
    // once by the application at start-up, never by a constructor: the levels belong to
    // the process, not to one interface.
    static void initLogger();

    // --- Connection and life cycle

    // Creates the client for the parameters (it does not connect, does not load
    // the register map, and does not close a previous client).
    QCoro::Task<> init() override;
    // A TCP client (connect and response time-out 3 s) or an RTU client over a
    // new serial port (response time-out 3 s); Exception "Connection params not
    // supported!" for any other kind.
    static std::shared_ptr<ModbusClient> initModbusClient(const ConnectionParamsPtr &params);
    // Adopts an existing TCP or RTU client; Exception "Unsupported Client Type" otherwise.
    QCoro::Task<> setModbusClient(std::shared_ptr<ModbusClient> client);
    // The hand-over: adopts the open client and loads the register map (when a
    // path is set); Exception "ModbusConfig can not be loaded!" when that fails.
    // No reconnection takes place.
    QCoro::Task<> initWithExistingClient(std::shared_ptr<ModbusClient> client);
    // Takes the client of a plain CommonModbus (see initWithExistingClient).
    QCoro::Task<bool> takeClientFrom(std::shared_ptr<SensorInterface> previous) override;

    // Loads the register map from modbusConfigPath; false (logged) when the path
    // is empty or the file cannot be read or parsed.
    QCoro::Task<bool> loadModbusConfig();

    // Opens the link (closing an open one first and waiting for that), waits
    // 1 s, runs the service-adapter sequence when asked, and takes the word
    // order the sensor reports (ABCD without asking when assumeAbcd is true).
    QCoro::Task<bool> connect(bool assumeAbcd) override;
    // Closes an open link; a forced word order is reset on the sensor first.
    QCoro::Task<> disconnect() override;
    QCoro::Task<bool> isConnected() override;
    // Modbus TCP: whether a test connection to the host succeeds within 2 s
    // (the client's own connection is not used). RTU: false.
    QCoro::Task<bool> getConnectionStatus() override;

    // true: register 2122 = 0xABCD (the sensor uses ABCD); false: 0.
    QCoro::Task<> forceWordOrder(bool force) override;
    // The order the sensor reports: register 2004 (RTU) or 3226 (TCP).
    QCoro::Task<std::optional<qint64>> getWordOrder();
    QCoro::Task<std::optional<qint64>> getWordOrderTCP();

    // Sends the vendor request (function 100) that switches the service
    // adapter into its connection mode, once; answers its response code.
    QCoro::Task<ModbusResponseCode> setConnectionMode();
    // RTS of the RTU client's serial port; false with a TCP client.
    QCoro::Task<bool> setRts(bool on);

    // A new parameters object of the same kind and contents (unit id 1 for
    // TCP and the gateway); Exception "Unsupported ConnectionParams type: <type>".
    static ConnectionParamsPtr copyConnectionParams(const ConnectionParamsPtr &params);

    // Whether requests have kept timing out for more than 2 s.
    bool IsTimeoutDetected() const;
    bool isTimeoutDetected() const override { return IsTimeoutDetected(); }
    QString linkName() const override { return QStringLiteral("Modbus"); }

    // --- The connection's client, parameters and send path (also used by the
    //     file protocol and flash programming, and by the family interfaces)

    // The client, or null before init / setModbusClient.
    std::shared_ptr<ModbusClient> modbusClient() const { return m_client; }
    // The client; StateError "ModbusClient is not initialized" without one.
    std::shared_ptr<ModbusClient> requireClient() const;
    const ConnectionParamsPtr &params() const { return m_params; }
    void setParams(ConnectionParamsPtr params) { m_params = std::move(params); }
    // Unit id and word order of the connection (errors of the parameters kind).
    quint8 unitId() const;
    WordOrder wordOrder() const override;
    const QString &modbusConfigPath() const { return m_modbusConfigPath; }
    std::optional<bool> useServiceAdapter() const { return m_useServiceAdapter; }
    const std::optional<RegisterMap> &registerMap() const { return m_registerMap; }
    bool isWordOrderForced() const { return m_isWordOrderForced; }
    QString connectError() const override { return m_connectError; }

    // The one send path: sends, records the outcome for the time-out tracking,
    // answers the response code.
    QCoro::Task<ModbusResponseCode> _sendWithTimeoutTracking(ModbusRequest request);
    void _updateTimeoutState(ModbusResponseCode code);

    // The lock of file-protocol transactions on the current client: one
    // transaction (a write and a read of the window) at a time per connection,
    // in order of arrival. Shared by every CommonModbus on the same client.
    //   auto lock = fileTransactionLock();
    //   co_await lock->acquire();
    //   ModbusLineHold hold(*lock);
    std::shared_ptr<ModbusLineLock> fileTransactionLock() const;

    // --- Registers by parameter id (through the loaded register map)

    QCoro::Task<std::optional<ParaValue>> getPara(Parameter para) override;
    QCoro::Task<bool> setPara(Parameter para, ParaValue value) override;
    // The last register of the map with that id; none (logged) without a map.
    std::optional<ModbusRegisterConfig> findRegisterById(const QString &id) const;
    // Exception "Unknown ModbusRegisterType: <type>" for a type other than 1, 2, 3, 16, 4.
    static ModbusElementType getModbusElementType(qint64 type);

    QCoro::Task<std::optional<ParaValue>> _readModbusValue(ModbusRegisterConfig reg);
    QCoro::Task<bool> _writeModbusValue(ModbusRegisterConfig reg, ParaValue value);

    QCoro::Task<std::optional<qint64>> _getU16(ModbusRegisterConfig reg);
    QCoro::Task<std::optional<qint64>> _getI16(ModbusRegisterConfig reg);
    QCoro::Task<std::optional<qint64>> _getU32(ModbusRegisterConfig reg);
    QCoro::Task<std::optional<qint64>> _getI32(ModbusRegisterConfig reg);
    QCoro::Task<std::optional<double>> _getFloat(ModbusRegisterConfig reg);
    QCoro::Task<std::optional<double>> _getDouble(ModbusRegisterConfig reg);
    QCoro::Task<ModbusResponseCode> _setU16(ModbusRegisterConfig reg, qint64 value);
    QCoro::Task<ModbusResponseCode> _setI16(ModbusRegisterConfig reg, qint64 value);
    QCoro::Task<ModbusResponseCode> _setU32(ModbusRegisterConfig reg, qint64 value);
    QCoro::Task<ModbusResponseCode> _setI32(ModbusRegisterConfig reg, qint64 value);
    QCoro::Task<ModbusResponseCode> _setFloat(ModbusRegisterConfig reg, double value);
    QCoro::Task<ModbusResponseCode> _setDouble(ModbusRegisterConfig reg, double value);

    // The register's len × 2 bytes as they come; none when the read failed.
    QCoro::Task<std::optional<QByteArray>> getBytes(ModbusRegisterConfig reg) override;
    // Write-many of exactly len × 2 bytes; StateError "setBytes(<address>) failed: <code>".
    QCoro::Task<ModbusResponseCode> setBytes(ModbusRegisterConfig reg, QByteArray bytes);
    QCoro::Task<> writeBytes(ModbusRegisterConfig reg, QByteArray bytes) override;
    // StateError "<operation> failed: <code>" unless the code is success.
    static void _ensureWriteSucceeded(ModbusResponseCode code, const QString &operation);

    // --- Registers by address (holding registers)

    QCoro::Task<std::optional<qint64>> getU16(int address);
    QCoro::Task<std::optional<std::uint32_t>> getU32(int address) override;
    QCoro::Task<std::optional<double>> getFloat(int address) override;
    // Raise StateError "setU16(<address>, <value>) failed: <code>" and likewise.
    QCoro::Task<> setU16(int address, quint16 value);
    // Four bytes big-endian whatever the word order (the sensor's command
    // registers take them so).
    QCoro::Task<> setU32(int address, std::uint32_t value) override;
    // ABCD big-endian, CDAB words swapped; UnsupportedError for BADC and DCBA.
    QCoro::Task<> setFloat(int address, double value) override;

    // --- 32-bit values inside byte blocks, in the connection's word order
    //     (reads: ABCD and CDAB only, UnimplementedError otherwise)

    std::uint32_t rdU32(const QByteArray &bytes, int offset) const;
    double rdFloat(const QByteArray &bytes, int offset) const;
    void wrU32(QByteArray &bytes, int offset, std::uint32_t value) const;
    void wrFloat(QByteArray &bytes, int offset, double value) const;

    // --- Fixed reads and blocks

    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureApp() override;
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureSensorModule() override;
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureBtldr() override;
    QCoro::Task<QString> getRTCount() override;
    QCoro::Task<std::optional<Rs485Setting>> getRs485() override;
    QCoro::Task<> setRs485(Rs485Setting setting) override;
    QCoro::Task<std::optional<int>> getMbTcpTimeout() override;
    QCoro::Task<> setMbTcpTimeout(int seconds) override;

    // --- Guarded write and device commands

    // The 8-byte image: value low word, value high word, check low, check high
    // (each word high byte first); check = R XOR value XOR guard mask, R the
    // register's low 16 bits in both halves.
    static QByteArray secureRegisterImage(int address, std::uint32_t value, std::uint32_t guardMask);
    // Write-many of 4 registers; StateError "writeSecureRegister failed: <code>".
    QCoro::Task<> writeSecureRegister(int address, std::uint32_t value) override;
    QCoro::Task<> writeSecureRegister(int address, std::uint32_t value,
                                      std::optional<std::chrono::milliseconds> responseTimeout);
    // Guarded write of the code from registers 0-1 to 64444. Without an answer
    // from register 0 nothing is written and StateError "setFactoryMode failed:
    // register 0 gave no value" tells the caller that factory mode is not on.
    QCoro::Task<> setFactoryMode() override;
    QCoro::Task<> quitFactoryMode() override;
    QCoro::Task<> setFactoryDefaults() override;
    QCoro::Task<> resetDevice() override;
    // Exception "resetDeviceToBoot failed: <error>" on any error.
    QCoro::Task<> resetDeviceToBoot() override;
    QCoro::Task<> setGatewayMode(int mode) override;

    // --- Flash programming (defined in modbus_flash.cpp)

    // enter: closes the link, saves the parameters, and reopens the serial link
    // with the boot loader's baud rate and word order; !enter: back to the saved
    // parameters. Neither runs the connection procedure. A TCP link raises
    // UnsupportedError after the link was closed and the parameters were saved;
    // leaving without having entered raises StateError.
    QCoro::Task<> connectBtldrSerial(bool enter, int baudRate, QString wordOrder) override;
    QCoro::Task<> erasePrgMem(int command) override;
    QCoro::Task<> erasePages(int startPage, int pageSize, int pageCount) override;
    QCoro::Task<> setFlashPage(int page) override;
    QCoro::Task<> writeFlashPageData(QList<quint16> words) override;
    QCoro::Task<> cmdFlashPage(int command) override;
    QCoro::Task<> eraseExtFlash(std::uint32_t address, int pageCount) override;
    QCoro::Task<> writeExtFlash(std::uint32_t address, QList<quint16> words) override;

    // --- File protocol over the window at 40800 (defined in modbus_file_protocol.cpp)

    QCoro::Task<int> modbusFileOpen(QString fileName, QString mode) override;
    QCoro::Task<QByteArray> modbusFileRead(int handle, std::uint32_t offset, int length) override;
    QCoro::Task<int> modbusFileWrite(int handle, std::uint32_t offset, QByteArray data) override;
    QCoro::Task<> modbusFileClose(int handle) override;
    QCoro::Task<FileStatusMap> modbusFileReadStatus(int handle) override;
    // One transaction: the request written to the window, the answer read back,
    // under fileTransactionLock().
    QCoro::Task<QByteArray> _transact(QByteArray request, int answerLength);
    // Not available over Modbus: UnimplementedError at once.

    // Gateway file transfers only; nothing happens here (common_modbus.cpp).

    // --- Seams

    // Makes the serial port of an RTU client built by initModbusClient; the
    // default is a CommonModbusSerialPort (libserialport). Tests put a port over
    // a pseudo-terminal or a scripted port here. An empty function restores the
    // default.
    using SerialPortFactory = std::function<std::shared_ptr<ModbusSerialPort>(const ModbusRTUParams &params)>;
    static void setSerialPortFactory(SerialPortFactory factory);

    // The monotonic clock of the time-out tracking (tests step it by hand).
    using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;
    void setClock(SteadyNow now);

private:
    // Held by every member coroutine for its whole run.
    std::shared_ptr<CommonModbus> self();

    QCoro::Task<bool> runServiceAdapterSequence();
    // One typed read of the register; the settled request (its value is none when the
    // read failed, which is logged).
    QCoro::Task<ModbusRequest> readNumber(ModbusRegisterConfig reg, ModbusNumberType type, QString operation,
                                          std::optional<std::chrono::milliseconds> timeout);
    RegisterCodec codec() const { return RegisterCodec(wordOrder()); }
    QCoro::Task<ModbusResponseCode> writeNumber(ModbusRegisterConfig reg, ModbusNumberType type, ModbusValue value,
                                                QString operation);
    QCoro::Task<std::optional<ModbusValue>> readHolding(int address, ModbusNumberType type, QString operation,
                                                        std::optional<std::chrono::milliseconds> timeout);
    QCoro::Task<> writeHoldingBytes(int address, QByteArray bytes, QString operation,
                                    std::optional<std::chrono::milliseconds> timeout = {});
    QCoro::Task<std::optional<std::uint32_t>> readFactoryModeCode();
    void setEndian(WordOrder order);
    std::chrono::steady_clock::time_point now() const;

    QString m_modbusConfigPath;
    ConnectionParamsPtr m_params;
    std::optional<bool> m_useServiceAdapter;
    std::shared_ptr<ModbusClient> m_client;
    std::optional<RegisterMap> m_registerMap;
    bool m_isWordOrderForced = false;
    QString m_connectError;
    bool m_isTimeout = false;
    std::optional<std::chrono::steady_clock::time_point> m_firstTimeoutTime;
    SteadyNow m_clock;
    // The parameters of the application link, saved while the boot loader's
    // link is in use (connectBtldrSerial), and kept afterwards.
    ConnectionParamsPtr m_paramsBackup;
};
