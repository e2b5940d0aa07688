#pragma once

#include "pellix_lib/json_config.h"
#include "pellix_lib/pellix_types.h"

#include <list>
#include <memory>
#include <string>

// The gateway library's application interface: scanning, connecting, Modbus requests,
// configurations and versions. Derive from it and override the callbacks you need; they
// run on the library's own threads. An object receives callbacks from its construction
// until detachCallbacks() or its destruction.
class PELLIX_API PellixapplicationInterface {
public:
    PellixapplicationInterface();
    virtual ~PellixapplicationInterface();
    PellixapplicationInterface(const PellixapplicationInterface &) = delete;
    PellixapplicationInterface &operator=(const PellixapplicationInterface &) = delete;

    void initialize(const std::string &config);
    void connectToDevice(const std::string &macAddress);
    void disconnectFromDevice();
    void scan(int mode);
    void stopScan();
    void setMfcIdFilter(uint16_t mfcId);
    void sendModbusRequest(int id, int fc, int regAddr, int numRegs);
    void sendModbusRequestJson(const std::string &request);
    // Non-zero when the configuration was sent to the connected gateway.
    int sendConfig(const std::string &config);
    // The library takes ownership of the record.
    void addConfig(uint32_t configId, JsonConfig *config);
    // The configuration id of a scanned gateway; 0 when unknown.
    uint32_t getConfigId(const std::string &macAddress);
    std::shared_ptr<FileEndpoint> getFileEndpoint();

    static std::string version();
    static uint32_t versionUint();
    static std::string coreVersion();
    static uint32_t coreVersionUint();
    std::string bluetoothInterfaceVersion();
    uint32_t bluetoothInterfaceVersionUint();
    std::string modbusClientVersion();
    uint32_t modbusClientVersionUint();

    // Stops the callbacks to this object: when it returns, none runs (except one on the
    // calling thread itself) and none will be made.
    void detachCallbacks();

    // Callbacks (slots 0 to 12).
    virtual void onConnected(const std::string &macAddress);
    virtual void onDisconnected(const std::string &macAddress);
    virtual void onConnectionUpdated();
    virtual void onMtuSizeChanged();
    virtual void onError(int code, const std::string &text);
    virtual void onDeviceStateChanged(const std::string &macAddress, int state, const std::string &stateText);
    virtual void onDeviceList(const std::list<std::string> &gateways);
    virtual void onDeviceList(std::list<ble_scan_data_t> &records);
    virtual void onModbusResponse(int id, int fc, int regAddr, DATA_ARRAY &data);
    virtual void onModbusResponseJson(const std::string &response);
    virtual void onConfigReceived(const std::string &config);
    virtual void onConfigRemoteInfoReceived(const pellix_remote_info_t &info);
    virtual void onModbusData(const DATA_ARRAY &data);
};
