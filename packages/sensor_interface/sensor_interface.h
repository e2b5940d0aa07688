#pragma once

#include "modbus_client/modbus_types.h"
#include "sensor_config/modbus_config.h"
#include "sensor_config/parameter_config.h"
#include "sensor_interface/file_transfer_listeners.h"
#include "sensor_interface/para_value.h"
#include "sensor_interface/register_blocks.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class BluetoothAuthHooks;
class RqInterface;

// Size, position and state of a file opened on the sensor, by key.
using FileStatusMap = QMap<QString, qint64>;

// The one device interface that every link implements (Modbus, the Bluetooth
// gateway, the simulator). Every operation is asynchronous; a failure is reported
// through the result (none, false, an empty text) or by raising an error derived
// from Exception, as the implementation documents.
//
// Interfaces are owned by std::shared_ptr (CommunicationFactory creates them so);
// a member coroutine keeps `auto self = shared_from_this();` across its waits so
// that a replaced interface lives until its running operations end.
class SensorInterface : public std::enable_shared_from_this<SensorInterface> {
public:
    virtual ~SensorInterface();

    SensorInterface(const SensorInterface &) = delete;
    SensorInterface &operator=(const SensorInterface &) = delete;

    // --- Connection and life cycle
    // Prepares the link from the connection parameters; raises when it cannot.
    virtual QCoro::Task<> init() = 0;
    // Opens the link and establishes the word order (ABCD without asking the sensor
    // when assumeAbcd is true); true when the sensor can be used.
    virtual QCoro::Task<bool> connect(bool assumeAbcd) = 0;
    // Why the last connect() failed, in words for the user; empty when it did not fail
    // or the link gave no reason.
    virtual QString connectError() const { return {}; }
    virtual QCoro::Task<> disconnect() = 0;
    virtual QCoro::Task<bool> isConnected() = 0;
    // Whether the device can be reached at all.
    virtual QCoro::Task<bool> getConnectionStatus() = 0;

    // --- Parameters, through the loaded register map
    virtual QCoro::Task<std::optional<ParaValue>> getPara(Parameter para) = 0;
    virtual QCoro::Task<bool> setPara(Parameter para, ParaValue value) = 0;

    // --- Registers by address and raw blocks
    virtual QCoro::Task<std::optional<std::uint32_t>> getU32(int address) = 0;
    virtual QCoro::Task<std::optional<double>> getFloat(int address) = 0;
    virtual QCoro::Task<> setU32(int address, std::uint32_t value) = 0;
    virtual QCoro::Task<> setFloat(int address, double value) = 0;
    virtual QCoro::Task<std::optional<QByteArray>> getBytes(ModbusRegisterConfig reg) = 0;
    virtual QCoro::Task<> writeBytes(ModbusRegisterConfig reg, QByteArray bytes) = 0;
    // The guarded 32-bit write of the device commands.
    virtual QCoro::Task<> writeSecureRegister(int address, std::uint32_t value) = 0;

    // --- Word order, identity and run time
    // ABCD (true) or the sensor's own order again (false).
    virtual QCoro::Task<> forceWordOrder(bool force) = 0;
    virtual QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureApp() = 0;
    virtual QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureSensorModule() = 0;
    virtual QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureBtldr() = 0;
    // "<d>d <h>h <m>m <s>s"; the empty text when unreadable.
    virtual QCoro::Task<QString> getRTCount() = 0;

    // --- Modes and device commands
    virtual QCoro::Task<> setGatewayMode(int mode) = 0;
    virtual QCoro::Task<> setFactoryMode() = 0;
    virtual QCoro::Task<> quitFactoryMode() = 0;
    virtual QCoro::Task<> setFactoryDefaults() = 0;
    virtual QCoro::Task<> resetDevice() = 0;

    // --- Operations that only some links have (boot loader, flash programming, the
    // Modbus file protocol, whole-file transfers). A link without one keeps the default
    // body, which fails with UnimplementedError "<operation> is not available over <link>".

    virtual QCoro::Task<> resetDeviceToBoot();
    // enter: reconnect the serial link with the boot loader's settings (wordOrder
    // "ABCD" or "CDAB"); !enter: back to the saved settings.
    virtual QCoro::Task<> connectBtldrSerial(bool enter, int baudRate, QString wordOrder);
    virtual QCoro::Task<> erasePrgMem(int command);
    virtual QCoro::Task<> erasePages(int startPage, int pageSize, int pageCount);
    virtual QCoro::Task<> setFlashPage(int page);
    virtual QCoro::Task<> writeFlashPageData(QList<quint16> words);
    virtual QCoro::Task<> cmdFlashPage(int command);
    virtual QCoro::Task<> eraseExtFlash(std::uint32_t address, int pageCount);
    virtual QCoro::Task<> writeExtFlash(std::uint32_t address, QList<quint16> words);
    // mode "read" or "write"; answers the handle.
    virtual QCoro::Task<int> modbusFileOpen(QString fileName, QString mode);
    virtual QCoro::Task<QByteArray> modbusFileRead(int handle, std::uint32_t offset, int length);
    // Answers the count written.
    virtual QCoro::Task<int> modbusFileWrite(int handle, std::uint32_t offset, QByteArray data);
    virtual QCoro::Task<> modbusFileClose(int handle);
    // Keys "size", "position", "flags", "error".
    virtual QCoro::Task<FileStatusMap> modbusFileReadStatus(int handle);
    // A whole file in one operation (gateway links only).
    virtual QCoro::Task<bool> sendFile(QString fileName, QByteArray data);
    // Ends a whole-file transfer; links without them have nothing to cancel (default).
    virtual QCoro::Task<> sensorUpdateCancel();
    // Hears the progress and the end of the files sent with sendFile until the returned
    // registration goes; any number of listeners hear the same reports. Links without
    // such transfers register nothing (default: an empty registration).
    virtual FileTransferRegistration listenFileTransfers(FileTransferCallback callback);

    // The link's name in messages ("Modbus", "the Bluetooth gateway", "the simulator").
    virtual QString linkName() const;

    // The order of the words of multi-register values on this link: the block images of
    // getBytes and writeBytes hold 32- and 64-bit values in it. ABCD for links without
    // registers of their own (the simulator).
    virtual WordOrder wordOrder() const;

    // --- Interface settings of the sensor
    // None when the block could not be read; a block missing from the sensor's register
    // map raises "IdModbusId is not available on this sensor" (reads and writes alike).
    virtual QCoro::Task<std::optional<Rs485Setting>> getRs485() = 0;
    virtual QCoro::Task<> setRs485(Rs485Setting setting) = 0;
    virtual QCoro::Task<std::optional<int>> getMbTcpTimeout() = 0;
    virtual QCoro::Task<> setMbTcpTimeout(int seconds) = 0;

    // --- Replacing an interface by the one of the identified family
    //
    // CommunicationService replaces the family-less interface of the first
    // connection by the family's interface. Unless the new interface goes on using
    // the old one's link, the old interface is disconnected.

    // Adopts the open client of `previous` (the Modbus family interfaces take the
    // shared client of a plain CommonModbus and load their register map on it).
    // True when the client was taken: the link is open and the caller runs neither
    // init nor connect. False when nothing was taken. An error after the client was
    // taken (the register map cannot be loaded) is raised to the caller.
    virtual QCoro::Task<bool> takeClientFrom(std::shared_ptr<SensorInterface> previous);

    // True when this interface will go on using the link that `previous` holds
    // without a handover (a gateway connection that belongs to the gateway client
    // rather than to the interface), so replacing `previous` must not close it.
    virtual bool keepsLinkOf(const SensorInterface &previous) const;

    // --- Questions answered at once, without device traffic

    // Whether requests have kept timing out for more than 2 s. The Modbus interfaces track
    // it; links without such a state answer false.
    virtual bool isTimeoutDetected() const;
    // The RQ-family view of this interface (analog outputs, relay, display, status word),
    // or null for the other families and the family-less interfaces.
    virtual RqInterface *rqFamily();
    // The gateway authentication hooks of this interface (where the connect page's password
    // and PIN callbacks go), or null for the links that do not authenticate at a gateway.
    virtual const BluetoothAuthHooks *authHooks() const;
    BluetoothAuthHooks *authHooks()
    {
        return const_cast<BluetoothAuthHooks *>(static_cast<const SensorInterface *>(this)->authHooks());
    }

protected:
    SensorInterface() = default;
};

using SensorInterfacePtr = std::shared_ptr<SensorInterface>;
