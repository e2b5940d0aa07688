#pragma once

// Control of the simulated gateway library, for tests and demonstrations.
//
// The library simulates gateways and the sensor behind each of them. At first use it
// reads the JSON file named by the environment variable PELLIX_SIM_CONFIG (without it the
// simulation has no gateways); tests may load another configuration or change it in
// process. The format (every key optional but "gateways"[i]."macAddress"):
//
// {
//   "logLevel": 2,
//   "timing": {"scanIntervalMs": 1000, "linkStepMs": 20, "answerDelayMs": 10,
//              "connectTimeoutMs": 3000, "slowAnswerMs": 5000,
//              "fileChunkSize": 512, "fileChunkDelayMs": 2},
//   "faults": {"noAnswer": false, "wrongPassword": false, "tlsFailure": false,
//              "slowAnswers": false, "interruptedTransfer": false},
//   "gateways": [{
//     "macAddress": "C0:FF:EE:00:00:01", "name": "...", "location": "...", "rssi": -60,
//     "cfgid": 1, "mfcId": 1234,              (no "mfcId": the gateway passes every filter)
//     "password": "...",                      (absent or null: no password set)
//     "pellixVersion": 16842752, "deviceVersion": 0, "modbusVersion": 0,
//     "advValues": [{"index": 0, "name": "Flow", "type": "float", "unit": "m3/h", "value": 1.5}],
//     "sensor": {"unitId": 1, "factoryCode": 305419896,
//                "guardMask": 0,             (absent: check words of guarded writes not verified)
//                "auth": {"masterPinSet": true, "userPinSet": false, "authLocked": false,
//                         "remainingLockSeconds": 0},
//                "registers": [{"address": 16, "u32": 340}, {"address": 1000, "float": 1.5},
//                              {"address": 2004, "u16": 43981}, {"address": 20, "words": [1, 2]}]},
//     "files": {"/loggerData/History.log": {"text": "..."}, "/loggerData/D1.log": {"hex": "0A0B"}}
//   }]
// }
//
// Faults: noAnswer (connects time out; Modbus requests, passwords and files get no answer),
// wrongPassword (every password is declined), tlsFailure (the handshake fails),
// slowAnswers (answers come after slowAnswerMs), interruptedTransfer (file transfers stop
// half-way with a size error).
//
// Keys and certificates produced by the simulation are placeholders and say so; there is
// no cryptography in it.

#include "pellix_lib/logger_lib_c.h"
#include "pellix_lib/pellix_types.h"

#include <chrono>
#include <future>
#include <list>
#include <optional>
#include <string>
#include <vector>

class PELLIX_API PellixSimulation {
public:
    enum class Fault { NoAnswer, WrongPassword, TlsFailure, SlowAnswers, InterruptedTransfer };

    static PellixSimulation &instance();

    // Replaces gateways, timing and faults, and forgets what the library was given (records,
    // keys, filter, transfer handles). The link goes back to idle without callbacks.
    bool loadConfigFile(const std::string &path, std::string *error = nullptr);
    bool loadConfigJson(const std::string &json, std::string *error = nullptr);

    void setFault(Fault fault, bool on);
    bool fault(Fault fault) const;

    // What the library has been given.
    std::vector<std::string> initializeTexts() const;
    std::vector<uint32_t> addedConfigIds() const;
    uint16_t mfcIdFilter() const;
    std::vector<DATA_ARRAY> privateKeysSet() const;
    std::vector<std::string> configsSent() const;

    // The link.
    std::string connectedMac() const;
    bool isAuthenticated() const;
    bool isFileEndpointRegistered() const;

    // Gateways and their sensors.
    std::optional<std::string> gatewayPassword(const std::string &mac) const;
    std::optional<DATA_ARRAY> gatewayFile(const std::string &mac, const std::string &path) const;
    void setGatewayFile(const std::string &mac, const std::string &path, const DATA_ARRAY &content);
    std::optional<DATA_ARRAY> receivedFile(const std::string &mac, const std::string &name) const;
    std::optional<uint16_t> sensorRegister(const std::string &mac, uint16_t address) const;
    void setSensorRegister(const std::string &mac, uint16_t address, uint16_t value);
    bool sensorFactoryMode(const std::string &mac) const;
    int sensorRestarts(const std::string &mac) const;
    void setAuthStatus(const std::string &mac, bool masterPinSet, bool userPinSet, bool authLocked,
                       uint16_t remainingLockSeconds);

    // Events the gateway raises by itself. Each runs on a library thread; the futures
    // give what the application side answered.
    std::shared_future<int> gatewayRequestsFile(const std::string &url);
    std::shared_future<int> gatewayDeletesFile(const std::string &url);
    void reportRemoteInfo(const pellix_remote_info_t &info);
    void reportDeviceList(const std::list<std::string> &gatewayTexts);
    void reportConfig(const std::string &config);
    void reportError(int code, const std::string &text);
    // The gateway drops the connected link by itself: the library reports the error with
    // its reason, then the disconnection and the idle state. Nothing happens without a link.
    void dropLink(int code, const std::string &reason);

    // Lines of the library's logger (see LoggerLibC::recentEntries).
    std::vector<LoggerLibC::Entry> logEntries() const;
    void clearLog();

private:
    PellixSimulation() = default;
};
