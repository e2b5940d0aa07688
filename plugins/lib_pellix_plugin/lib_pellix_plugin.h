#pragma once

#include "lib_pellix_plugin/one_shot_signal.h"

#include "pellix_lib/logger_lib_c.h"
#include "pellix_lib/pellix_application_interface.h"
#include "pellix_lib/pellix_file_interface.h"
#include "pellix_lib/pellix_security_interface.h"

#include "plugin_host/plugin_api.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lib_pellix {

constexpr uint32_t kPluginVersion = 16842752; // 1.1.0-0
constexpr const char *kLogTag = "PellixLibPlugin";

// Writes a diagnostic into the gateway library's logger when its level lets it through.
// Levels: 0 error, 2 information, 3 debug. Never call it while holding the plug-in's lock:
// the logger hands each line to its callback at once.
#define PELLIX_PLUGIN_LOG(level, ...)                                                                                 \
    do {                                                                                                              \
        LoggerLibC &pluginLogger_ = LoggerLibC::instance();                                                           \
        if (pluginLogger_.logLevel() >= (level))                                                                      \
            pluginLogger_.addMessage((level), ::lib_pellix::kLogTag, LoggerLibC::mySprintf(__VA_ARGS__));             \
    } while (0)

constexpr int kLogError = 0;
constexpr int kLogInfo = 2;
constexpr int kLogDebug = 3;

// "a.b.c-d" of the four bytes of a version number, highest first.
std::string formatVersion(uint32_t version);

// A text as a channel value: a map key of an event or a reply.
plugin_api::EncodableValue textValue(const char *text);

// Passes every library line to the application as "onMessageCallback" while a plug-in lives.
void forwardLibraryLog(const std::string &line);

// The plug-in object: handler of "pellix/command" and receiver of the gateway library's
// callbacks, which it raises as events on "pellix/event".
//
// Threads: commands arrive on the host's platform thread; callbacks on the library's
// threads. Shared state is guarded by one lock that is never held across a wait, a call
// into the library or a logger line.
class LibPellixPluginCApi : public plugin_api::Plugin,
                            public PellixapplicationInterface,
                            public PellixsecurityInterface,
                            public PellixfileInterface {
public:
    static void RegisterWithRegistrar(plugin_api::PluginRegistrar *registrar);

    LibPellixPluginCApi();
    ~LibPellixPluginCApi() override;

    void handleMethodCall(const plugin_api::MethodCall &call, std::unique_ptr<plugin_api::MethodResult> result);

    // Application interface callbacks.
    void onConnected(const std::string &macAddress) override;
    void onDisconnected(const std::string &macAddress) override;
    void onConnectionUpdated() override;
    void onMtuSizeChanged() override;
    void onError(int code, const std::string &text) override;
    void onDeviceStateChanged(const std::string &macAddress, int state, const std::string &stateText) override;
    void onDeviceList(const std::list<std::string> &gateways) override;
    void onDeviceList(std::list<ble_scan_data_t> &records) override;
    void onModbusResponse(int id, int fc, int regAddr, DATA_ARRAY &data) override;
    void onModbusResponseJson(const std::string &response) override;
    void onConfigReceived(const std::string &config) override;
    void onConfigRemoteInfoReceived(const pellix_remote_info_t &info) override;

    // Security interface callbacks.
    void onPrivateKeyGenerated(const DATA_ARRAY &key) override;
    void onCertificateGenerated(const DATA_ARRAY &certificate) override;
    void onTlsStatus(int status, const std::string &statusText, int errorCode, const std::string &errorText) override;
    void onPasswordRequest() override;
    void onPasswordResponse(int status, const std::string &message) override;

    // File interface callbacks.
    ft_response onFileAnnounce(int handle, const std::string &name, uint64_t size) override;
    ft_status_code onFileRequest(const std::string &url) override;
    ft_status_code onFileDelete(const std::string &url) override;
    ft_response onFileData(int handle, const DATA_ARRAY &data) override;
    ft_response onFileTransferEnd(int handle, int64_t time) override;
    void onFileTransferResponse(int handle, ft_response response) override;
    void onStatus(uint8_t status, uint16_t error) override;
    void onFileTransferProgress(int handle, unsigned long current, unsigned long total, int percent) override;

    using PellixfileInterface::onDisconnected;

    // File-transfer relay.
    uint8_t sendFile_(const std::string &name, const std::vector<uint8_t> &data);
    void setFileTransferResponseAsync(int32_t code);
    void setFileStatusAsync(int32_t code);
    void setFileTransferResponse(uint8_t code);
    bool cancelFileTransfer();

    // Gateway configurations.
    bool addConfigJsonString(const std::string &json);

private:
    struct TransferSnapshot {
        uint8_t ftResponse;
        int64_t transferTime;
        int32_t currentSize;
        int32_t totalSize;
        int32_t percent;
    };
    enum class HandleCheck { Matches, Mismatch };

    void resetTransferStateLocked();
    HandleCheck takeActiveHandleLocked(int handle);
    TransferSnapshot snapshotLocked() const;
    void raiseTransferStatus(const TransferSnapshot &snapshot);
    int64_t elapsedSinceStart(int handle);
    ft_status_code awaitFileStatus(const char *timeoutMessage);
    std::chrono::milliseconds waitLimit() const { return m_waitLimit; }

    static bool isValidTransferResponse(uint8_t code) { return code == 255 || code <= 6; }

    // The commands of "pellix/command" by method name, built on first use. A handler reads its
    // arguments from the call's map (null when the arguments are no map) and answers the call.
    using CommandHandler = std::function<void(LibPellixPluginCApi &self, const plugin_api::EncodableMap *args,
                                              plugin_api::MethodResult &result)>;
    using CommandTable = std::unordered_map<std::string_view, CommandHandler>;
    static const CommandTable &commandTable();

    // Gateway configuration texts by configuration id.
    std::map<uint32_t, std::string> configJsonById;
    std::atomic<uint32_t> remoteCoreVersion{0};

    // File-transfer state; every member below is guarded by m_mutex.
    std::vector<uint8_t> transferData;
    std::string transferFileName;
    int32_t totalSize = 0;
    int32_t currentSize = 0;
    int64_t transferTime = 0;
    int32_t percent = 0;
    uint8_t ftResponse = 255;
    int32_t fileHandle = -1;
    uint8_t ftStatusCode = 255;

    OneShotSignal announceSignal;
    OneShotSignal fileStatusSignal;

    mutable std::mutex m_mutex;
    std::chrono::milliseconds m_waitLimit;
    // The channels created with this object: its destructor frees only these.
    std::weak_ptr<plugin_api::MethodChannel> m_ownCommandChannel;
    std::weak_ptr<plugin_api::MethodChannel> m_ownEventChannel;
};

// Sends an event on "pellix/event"; a null argument when there is no map.
void raiseEvent(const std::string &name, std::optional<plugin_api::EncodableMap> fields);

} // namespace lib_pellix
