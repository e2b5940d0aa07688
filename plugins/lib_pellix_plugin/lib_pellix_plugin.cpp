#include "lib_pellix_plugin/lib_pellix_plugin.h"

#include "lib_pellix_plugin/lib_pellix_plugin_c_api.h"
#include "lib_pellix_plugin/platform_version.h"

#include <cstdlib>
#include <string>

using plugin_api::ByteArray;
using plugin_api::EncodableMap;
using plugin_api::EncodableValue;
using plugin_api::MethodCall;
using plugin_api::MethodChannel;
using plugin_api::MethodResult;

namespace lib_pellix {

namespace {

constexpr std::chrono::milliseconds kDefaultWaitLimit(5 * 60000);

// The process-wide owner of one channel object. Readers take a counted reference, so a
// channel replaced or freed on the platform thread stays valid for a library thread that
// is sending on it.
class ChannelHolder {
public:
    std::shared_ptr<MethodChannel> get() const
    {
        std::lock_guard lock(m_mutex);
        return m_channel;
    }
    // Replaces the held channel; the previous one is freed outside the lock.
    void reset(std::shared_ptr<MethodChannel> channel)
    {
        std::shared_ptr<MethodChannel> previous;
        {
            std::lock_guard lock(m_mutex);
            previous = std::move(m_channel);
            m_channel = std::move(channel);
        }
    }
    // Frees the held channel only when it is the given one.
    void resetIf(const std::shared_ptr<MethodChannel> &expected)
    {
        std::shared_ptr<MethodChannel> previous;
        {
            std::lock_guard lock(m_mutex);
            if (!expected || m_channel != expected)
                return;
            previous = std::move(m_channel);
        }
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<MethodChannel> m_channel;
};

ChannelHolder commandChannel;
ChannelHolder eventChannel;
std::atomic<LibPellixPluginCApi *> pluginInstance{nullptr};

// The wait for the application's answer to a file question: 5 minutes, shortened by the
// environment variable LIB_PELLIX_PLUGIN_WAIT_MS (tests); it can only shorten the wait.
std::chrono::milliseconds configuredWaitLimit()
{
    if (const char *text = std::getenv("LIB_PELLIX_PLUGIN_WAIT_MS"); text && *text) {
        char *end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end && *end == '\0' && value > 0 && value < kDefaultWaitLimit.count())
            return std::chrono::milliseconds(value);
    }
    return kDefaultWaitLimit;
}

// The argument reader: a value of the map by key, or the default when the map, the key or
// a value of the right kind is missing (a mismatch is logged under the reader's own tag).
template<typename T>
T getValueFromMap(const EncodableMap *map, const char *key, T fallback)
{
    if (!map)
        return fallback;
    auto it = map->find(EncodableValue(key));
    if (it == map->end())
        return fallback;
    if (const T *value = it->second.getIf<T>())
        return *value;
    LoggerLibC &logger = LoggerLibC::instance();
    if (logger.logLevel() >= kLogError)
        logger.addMessage(kLogError, "lib_pellix::getValueFromMap",
                          LoggerLibC::mySprintf("Failed to get value from map for key %s: type mismatch", key));
    return fallback;
}

int32_t intArg(const EncodableMap *map, const char *key)
{
    return getValueFromMap<int32_t>(map, key, 0);
}

std::string textArg(const EncodableMap *map, const char *key)
{
    return getValueFromMap<std::string>(map, key, std::string());
}

ByteArray bytesArg(const EncodableMap *map, const char *key)
{
    return getValueFromMap<ByteArray>(map, key, ByteArray());
}

bool boolArg(const EncodableMap *map, const char *key)
{
    return getValueFromMap<bool>(map, key, false);
}

// A 32-bit unsigned value as a 64-bit integer reply: widened without sign.
EncodableValue unsignedValue(uint32_t value)
{
    return EncodableValue(static_cast<int64_t>(value));
}

void replyText(MethodResult &result, bool ok, const char *success, const char *failure)
{
    if (ok)
        result.success(textValue(success));
    else
        result.error("Error", std::string(failure));
}

std::string platformVersion()
{
    std::string version = "Windows ";
    if (isWindowsVersionOrGreater(10, 0, 0))
        version += "10+";
    else if (isWindowsVersionOrGreater(6, 2, 0))
        version += "8";
    else if (isWindowsVersionOrGreater(6, 1, 0))
        version += "7";
    return version;
}

} // namespace

EncodableValue textValue(const char *text)
{
    return EncodableValue(std::string(text));
}

std::string formatVersion(uint32_t v)
{
    return LoggerLibC::mySprintf("%0d.%0d.%d-%d", int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF),
                                 int(v & 0xFF));
}

void raiseEvent(const std::string &name, std::optional<EncodableMap> fields)
{
    const std::shared_ptr<MethodChannel> channel = eventChannel.get();
    if (!channel)
        return;
    auto argument = fields ? std::make_unique<EncodableValue>(std::move(*fields)) : std::make_unique<EncodableValue>();
    channel->invokeMethod(name, std::move(argument));
}

void forwardLibraryLog(const std::string &line)
{
    if (pluginInstance.load())
        raiseEvent("onMessageCallback", EncodableMap{{EncodableValue("message"), EncodableValue(line)}});
}

// ---------------------------------------------------------------------------------------
// Registration and lifetime

void LibPellixPluginCApi::RegisterWithRegistrar(plugin_api::PluginRegistrar *registrar)
{
    auto command = std::make_shared<MethodChannel>(registrar->messenger(), "pellix/command");
    commandChannel.reset(command);
    auto event = std::make_shared<MethodChannel>(registrar->messenger(), "pellix/event");
    eventChannel.reset(event);

    auto plugin = std::make_unique<LibPellixPluginCApi>();
    plugin->m_ownCommandChannel = command;
    plugin->m_ownEventChannel = event;
    pluginInstance.store(plugin.get());

    command->setMethodCallHandler([plugin = plugin.get()](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        plugin->handleMethodCall(call, std::move(result));
    });
    registrar->addPlugin(std::move(plugin));
}

LibPellixPluginCApi::LibPellixPluginCApi() : m_waitLimit(configuredWaitLimit()) {}

LibPellixPluginCApi::~LibPellixPluginCApi()
{
    // 1. No further library line is forwarded (returns when no forward runs any more).
    LibPellixPluginCApi *self = this;
    if (pluginInstance.load() == this) {
        LoggerLibC::instance().setOnNewMessageCB({});
        // 2. Only this object's own registration is undone; a newer plug-in stays registered.
        pluginInstance.compare_exchange_strong(self, nullptr);
    }

    // Library threads waiting for an answer of the application are released at once, a
    // transfer still under way is cancelled, and the library stops calling this object:
    // detaching returns when none of its callbacks runs any more.
    announceSignal.close();
    fileStatusSignal.close();
    int32_t activeHandle;
    {
        std::lock_guard lock(m_mutex);
        activeHandle = fileHandle;
    }
    if (activeHandle > 0)
        cancelTransfer(activeHandle);
    PellixapplicationInterface::detachCallbacks();
    PellixsecurityInterface::detachCallbacks();
    PellixfileInterface::detachCallbacks();

    // 3. The channels created with this object (not those of a later registration).
    if (auto command = m_ownCommandChannel.lock()) {
        command->setMethodCallHandler({});
        commandChannel.resetIf(command);
    }
    if (auto event = m_ownEventChannel.lock())
        eventChannel.resetIf(event);
}

// ---------------------------------------------------------------------------------------
// Command channel

void LibPellixPluginCApi::handleMethodCall(const MethodCall &call, std::unique_ptr<MethodResult> result)
{
    const std::string &method = call.methodName();
    const EncodableMap *args = call.arguments() ? call.arguments()->getIf<EncodableMap>() : nullptr;

    if (method == "getPlatformVersion") {
        result->success(EncodableValue(platformVersion()));
    } else if (method == "addConfig") {
        replyText(*result, addConfigJsonString(textArg(args, "config")), "Config added", "Config not added");
    } else if (method == "setMfcIdFilter") {
        setMfcIdFilter(static_cast<uint16_t>(intArg(args, "mfcId") & 0xFFFF));
        result->success(textValue("Filter set"));
    } else if (method == "startScan") {
        PELLIX_PLUGIN_LOG(kLogDebug, "startScan()");
        scan(0);
        result->success(textValue("Scan started"));
    } else if (method == "stopScan") {
        stopScan();
        result->success(textValue("Scan stopped"));
    } else if (method == "connect") {
        connectToDevice(textArg(args, "macAddress"));
        result->success(textValue("Try to connect..."));
    } else if (method == "disconnect") {
        disconnectFromDevice();
        result->success(textValue("Disconnect from device..."));
    } else if (method == "sendModbusRequest") {
        sendModbusRequest(intArg(args, "id"), intArg(args, "fc"), intArg(args, "regAddr"), intArg(args, "numRegs"));
        result->success(textValue("Request sent"));
    } else if (method == "sendModbusRequestJson") {
        sendModbusRequestJson(textArg(args, "req"));
        result->success(textValue("Request sent"));
    } else if (method == "sendFile") {
        const uint8_t response = sendFile_(textArg(args, "fileName"), bytesArg(args, "fileData"));
        replyText(*result, response == FT_RESP_ACCEPTED, "Sending file...", "File not sent");
    } else if (method == "requestFile") {
        replyText(*result, requestFile(textArg(args, "fileUrl")) == FT_RESP_ACCEPTED, "Requesting file...",
                  "Cant request file. ");
    } else if (method == "deleteFile") {
        replyText(*result, deleteFile(textArg(args, "fileUrl")) == FT_RESP_ACCEPTED, "Deleting file...",
                  "Cant delete file. ");
    } else if (method == "setFileStatusCode") {
        setFileStatusAsync(intArg(args, "ftStatusCode"));
        result->success(textValue("Setting status..."));
    } else if (method == "setFileTransferResponse") {
        setFileTransferResponseAsync(intArg(args, "ftResponse"));
        result->success(textValue("Setting response..."));
    } else if (method == "cancelFileTransfer") {
        replyText(*result, cancelFileTransfer(), "File transfer cancelled", "File transfer not cancelled");
    } else if (method == "sendConfig") {
        replyText(*result, sendConfig(textArg(args, "config")) != 0, "Config sent", "Config not sent");
    } else if (method == "setPassword") {
        replyText(*result, setPassword(textArg(args, "oldPassword"), textArg(args, "newPassword")),
                  "Setting password...", "Password not set");
    } else if (method == "clearPassword") {
        replyText(*result, clearPassword(textArg(args, "oldPassword")), "Clearing password...",
                  "Password not cleared");
    } else if (method == "sendPassword") {
        replyText(*result, sendPassword(textArg(args, "password")), "Sending password...", "Password not sent");
    } else if (method == "generatePrivateKey") {
        replyText(*result, requestPrivateKey(SSL_FMT_DER), "Generating private key...",
                  "Private key generation failed");
    } else if (method == "generateCertificate") {
        replyText(*result, genCertificate(), "Generating certificate...", "Certificate generation failed");
    } else if (method == "passwordStatus") {
        result->success(EncodableValue(static_cast<int32_t>(passwordStatus())));
    } else if (method == "isPasswordValid") {
        result->success(EncodableValue(isPasswordValid(textArg(args, "password"))));
    } else if (method == "switchLibLogger") {
        if (boolArg(args, "turnOn"))
            LoggerLibC::instance().setOnNewMessageCB(&forwardLibraryLog);
        else
            LoggerLibC::instance().setOnNewMessageCB({});
        result->success(textValue("Library logger switched"));
    } else if (method == "isSecureConnectionEstablished") {
        result->success(EncodableValue(isSecureConnection()));
    } else if (method == "getPluginVersion") {
        result->success(EncodableValue(formatVersion(kPluginVersion)));
    } else if (method == "getPluginVersionUint") {
        result->success(unsignedValue(kPluginVersion));
    } else if (method == "getCentralVersion") {
        result->success(EncodableValue(version()));
    } else if (method == "getCentralVersionUint") {
        result->success(unsignedValue(versionUint()));
    } else if (method == "getCoreVersion") {
        result->success(EncodableValue(coreVersion()));
    } else if (method == "getCoreVersionUint") {
        result->success(unsignedValue(coreVersionUint()));
    } else if (method == "getBluetoothVersion") {
        result->success(EncodableValue(bluetoothInterfaceVersion()));
    } else if (method == "getBluetoothVersionUint") {
        result->success(unsignedValue(bluetoothInterfaceVersionUint()));
    } else if (method == "getModbusVersion") {
        result->success(EncodableValue(modbusClientVersion()));
    } else if (method == "getModbusVersionUint") {
        result->success(unsignedValue(modbusClientVersionUint()));
    } else if (method == "getRemoteCoreVersion") {
        result->success(EncodableValue(formatVersion(remoteCoreVersion.load())));
    } else if (method == "getRemoteCoreVersionUint") {
        result->success(unsignedValue(remoteCoreVersion.load()));
    } else {
        result->notImplemented();
    }
}

} // namespace lib_pellix

void LibPellixPluginCApiRegisterWithRegistrar(KelvioPluginRegistrar *registrar)
{
    plugin_api::PluginRegistrar *object = plugin_api::PluginRegistrarManager::instance().getRegistrar(registrar);
    if (object)
        lib_pellix::LibPellixPluginCApi::RegisterWithRegistrar(object);
}
