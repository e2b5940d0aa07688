/*
 * Connects the lib_pellix library to the application through two method channels: "pellix/command"
 * for the application's calls and "pellix/event" for events raised back. RegisterWithRegistrar
 * creates both channels, publishes them in process-wide holders, and publishes the plug-in in
 * pluginInstance. Every command then goes through handleMethodCall into a static table of handlers
 * built once from three reply shapes. Library threads reach the application through raiseEvent,
 * which takes a counted reference to the current event channel. The destructor stops log
 * forwarding, releases waiting threads, cancels an active transfer, detaches library callbacks,
 * and drops only the channels it created.
 */
#include "lib_pellix_plugin/lib_pellix_plugin.h"

#include "lib_pellix_plugin/lib_pellix_plugin_c_api.h"
#include "lib_pellix_plugin/platform_version.h"

#include <cstdlib>
#include <string>
#include <string_view>

using plugin_api::ByteArray;
using plugin_api::EncodableMap;
using plugin_api::EncodableValue;
using plugin_api::MethodCall;
using plugin_api::MethodChannel;
using plugin_api::MethodResult;

namespace lib_pellix {

namespace {

// 5 * 60000 ms is 300000 ms, or five minutes.
constexpr std::chrono::milliseconds kDefaultWaitLimit(5 * 60000);

// The process-wide owner of one channel object. Readers take a counted reference, so a
// channel replaced or freed on the platform thread stays valid for a library thread that
// is sending on it.
class ChannelHolder {
public:
    std::shared_ptr<MethodChannel> get() const
    {
        // The copy is taken under the lock, and the returned reference keeps the channel alive for
        // the caller.
        std::lock_guard lock(m_mutex);
        return m_channel;
    }
    // Replaces the held channel; the previous one is freed outside the lock.
    void reset(std::shared_ptr<MethodChannel> channel)
    {
        // previous keeps the old channel until the scope ends, after the lock is released, so its
        // destructor never runs under m_mutex.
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
            // A null expected never matches, and a holder already holding a newer channel is left
            // as it is.
            if (!expected || m_channel != expected)
                return;
            previous = std::move(m_channel);
        }
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<MethodChannel> m_channel;
};

// Process-wide holders shared by registration, raiseEvent and the destructor.
ChannelHolder commandChannel;
ChannelHolder eventChannel;
// The current plug-in. forwardLibraryLog forwards only while it is set, and a destructor clears it
// only when it still points to that object.
std::atomic<LibPellixPluginCApi *> pluginInstance{nullptr};

// The wait for the application's answer to a file question: 5 minutes, shortened by the
// environment variable LIB_PELLIX_PLUGIN_WAIT_MS (tests); it can only shorten the wait.
std::chrono::milliseconds configuredWaitLimit()
{
    if (const char *text = std::getenv("LIB_PELLIX_PLUGIN_WAIT_MS"); text && *text) {
        char *end = nullptr;
        const long value = std::strtol(text, &end, 10);
        // Accepted only when the whole text is a decimal number strictly between 0 and 300000. For
        // example, "250" gives 250 ms, while "250ms", "0" or "400000" fall back to five minutes.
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
    // Keys are looked up as text values.
    auto it = map->find(EncodableValue(key));
    if (it == map->end())
        return fallback;
    // A value of another kind falls through to the log and the fallback; no conversion between
    // kinds is tried.
    if (const T *value = it->second.getIf<T>())
        return *value;
    LoggerLibC &logger = LoggerLibC::instance();
    if (logger.logLevel() >= kLogError)
        logger.addMessage(kLogError, "lib_pellix::getValueFromMap",
                          LoggerLibC::mySprintf("Failed to get value from map for key %s: type mismatch", key));
    return fallback;
}

// The typed readers fall back to 0, empty text, empty bytes and false, so a missing argument
// reaches the library as that default.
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
    // For example, 0xFFFFFFFF becomes 4294967295 rather than the -1 an int32 would give.
    return EncodableValue(static_cast<int64_t>(value));
}

void replyText(MethodResult &result, bool ok, const char *success, const char *failure)
{
    // A failure is reported as error code "Error" with the failure text as its message.
    if (ok)
        result.success(textValue(success));
    else
        result.error("Error", std::string(failure));
}

// The three shapes of command handler: each takes a function of the plug-in and the
// call's argument map (null when the arguments are no map).

// Runs the action and answers with a fixed text.
template<typename Action>
auto replyAfter(const char *reply, Action action)
{
    return [reply, action](LibPellixPluginCApi &self, const EncodableMap *args, MethodResult &result) {
        // Whatever the action returns is discarded; the fixed text is always the reply.
        action(self, args);
        result.success(textValue(reply));
    };
}

// Answers with the success text when the check holds, else with an "Error" of the failure text.
template<typename Check>
auto replyOutcome(const char *success, const char *failure, Check check)
{
    return [success, failure, check](LibPellixPluginCApi &self, const EncodableMap *args, MethodResult &result) {
        // The check's result is read as a bool to choose between the two texts.
        replyText(result, check(self, args), success, failure);
    };
}

// Answers with the value the getter gives.
template<typename Getter>
auto replyValue(Getter getter)
{
    return [getter](LibPellixPluginCApi &self, const EncodableMap *args, MethodResult &result) {
        // The getter's result is wrapped in an EncodableValue.
        result.success(EncodableValue(getter(self, args)));
    };
}

std::string platformVersion()
{
    // The text gets "10+", "8" or "7" from the first version check that passes; when none passes,
    // it stays "Windows " with its trailing space.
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
    // Unpacks four bytes, highest first; for example, 0x01020304 gives "1.2.3-4".
    return LoggerLibC::mySprintf("%0d.%0d.%d-%d", int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF),
                                 int(v & 0xFF));
}

void raiseEvent(const std::string &name, std::optional<EncodableMap> fields)
{
    // With no event channel registered, the event is dropped without a log line.
    const std::shared_ptr<MethodChannel> channel = eventChannel.get();
    if (!channel)
        return;
    // Without fields, a null value is sent as the argument.
    auto argument = fields ? std::make_unique<EncodableValue>(std::move(*fields)) : std::make_unique<EncodableValue>();
    channel->invokeMethod(name, std::move(argument));
}

void forwardLibraryLog(const std::string &line)
{
    // No line is forwarded once the destructor has cleared pluginInstance.
    if (pluginInstance.load())
        raiseEvent("onMessageCallback", EncodableMap{{EncodableValue("message"), EncodableValue(line)}});
}

// ---------------------------------------------------------------------------------------
// Registration and lifetime

void LibPellixPluginCApi::RegisterWithRegistrar(plugin_api::PluginRegistrar *registrar)
{
    // Each registration replaces the global channels; the previous channels are freed once no
    // reader still holds them.
    auto command = std::make_shared<MethodChannel>(registrar->messenger(), "pellix/command");
    commandChannel.reset(command);
    auto event = std::make_shared<MethodChannel>(registrar->messenger(), "pellix/event");
    eventChannel.reset(event);

    auto plugin = std::make_unique<LibPellixPluginCApi>();
    // Weak references let the destructor tell its own channels from those of a later registration.
    plugin->m_ownCommandChannel = command;
    plugin->m_ownEventChannel = event;
    pluginInstance.store(plugin.get());

    // The handler captures a raw pointer, and the destructor removes this handler before the
    // object is gone.
    command->setMethodCallHandler([plugin = plugin.get()](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        plugin->handleMethodCall(call, std::move(result));
    });
    registrar->addPlugin(std::move(plugin));
}

// The wait limit is read from the environment once per object.
LibPellixPluginCApi::LibPellixPluginCApi() : m_waitLimit(configuredWaitLimit()) {}

LibPellixPluginCApi::~LibPellixPluginCApi()
{
    // 1. No further library line is forwarded (returns when no forward runs any more).
    LibPellixPluginCApi *self = this;
    // Only the current instance turns log forwarding off. An older instance destroyed after a
    // newer registration leaves the newer one's forwarding in place.
    if (pluginInstance.load() == this) {
        LoggerLibC::instance().setOnNewMessageCB({});
        // 2. Only this object's own registration is undone; a newer plug-in stays registered.
        pluginInstance.compare_exchange_strong(self, nullptr);
    }

    // Library threads waiting for an answer of the application are released at once, a
    // transfer still under way is cancelled, and the library stops calling this object:
    // detaching returns when none of its callbacks runs any more.
    announceSignal.close();
    // Closing makes any waitFor in onFileAnnounce or awaitFileStatus return Closed. A library
    // thread blocked there returns its default answer at once instead of waiting out the limit.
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
        // Clearing the handler stops calls from reaching this object through a channel a reader
        // may still hold.
        command->setMethodCallHandler({});
        commandChannel.resetIf(command);
    }
    if (auto event = m_ownEventChannel.lock())
        eventChannel.resetIf(event);
}

// ---------------------------------------------------------------------------------------
// Command channel

const LibPellixPluginCApi::CommandTable &LibPellixPluginCApi::commandTable()
{
    using Self = LibPellixPluginCApi;
    using Args = const EncodableMap *;
    // The table is built once, on first use, by this lambda; C++ makes that static initialization
    // thread-safe.
    static const CommandTable table = [] {
        CommandTable commands = {
            {"getPlatformVersion", replyValue([](Self &, Args) { return platformVersion(); })},
            {"addConfig",
             replyOutcome("Config added", "Config not added",
                          [](Self &self, Args args) { return self.addConfigJsonString(textArg(args, "config")); })},
            {"setMfcIdFilter",
             replyAfter("Filter set",
                        [](Self &self, Args args) {
                            // Only the low 16 bits are kept; for example, 65537 becomes 1.
                            self.setMfcIdFilter(static_cast<uint16_t>(intArg(args, "mfcId") & 0xFFFF));
                        })},
            {"startScan",
             replyAfter("Scan started",
                        [](Self &self, Args) {
                            PELLIX_PLUGIN_LOG(kLogDebug, "startScan()");
                            self.scan(0);
                        })},
            {"stopScan", replyAfter("Scan stopped", [](Self &self, Args) { self.stopScan(); })},
            {"connect",
             replyAfter("Try to connect...",
                        [](Self &self, Args args) { self.connectToDevice(textArg(args, "macAddress")); })},
            {"disconnect",
             replyAfter("Disconnect from device...", [](Self &self, Args) { self.disconnectFromDevice(); })},
            {"sendModbusRequest",
             replyAfter("Request sent",
                        [](Self &self, Args args) {
                            self.sendModbusRequest(intArg(args, "id"), intArg(args, "fc"), intArg(args, "regAddr"),
                                                   intArg(args, "numRegs"));
                        })},
            {"sendModbusRequestJson",
             replyAfter("Request sent",
                        [](Self &self, Args args) { self.sendModbusRequestJson(textArg(args, "req")); })},
            {"sendFile",
             replyOutcome("Sending file...", "File not sent",
                          [](Self &self, Args args) {
                              // sendFile_ blocks until the library answers, so this command's
                              // reply comes only after the send has finished.
                              const uint8_t response = self.sendFile_(textArg(args, "fileName"),
                                                                      bytesArg(args, "fileData"));
                              // Only FT_RESP_ACCEPTED counts as sent; every other response answers
                              // with "File not sent".
                              return response == FT_RESP_ACCEPTED;
                          })},
            {"requestFile",
             replyOutcome("Requesting file...", "Cant request file. ",
                          [](Self &self, Args args) {
                              return self.requestFile(textArg(args, "fileUrl")) == FT_RESP_ACCEPTED;
                          })},
            {"deleteFile",
             replyOutcome("Deleting file...", "Cant delete file. ",
                          [](Self &self, Args args) {
                              return self.deleteFile(textArg(args, "fileUrl")) == FT_RESP_ACCEPTED;
                          })},
            {"setFileStatusCode",
             replyAfter("Setting status...",
                        [](Self &self, Args args) { self.setFileStatusAsync(intArg(args, "ftStatusCode")); })},
            {"setFileTransferResponse",
             replyAfter("Setting response...",
                        [](Self &self, Args args) { self.setFileTransferResponseAsync(intArg(args, "ftResponse")); })},
            {"cancelFileTransfer",
             replyOutcome("File transfer cancelled", "File transfer not cancelled",
                          [](Self &self, Args) { return self.cancelFileTransfer(); })},
            {"sendConfig",
             replyOutcome("Config sent", "Config not sent",
                          [](Self &self, Args args) { return self.sendConfig(textArg(args, "config")) != 0; })},
            {"setPassword",
             replyOutcome("Setting password...", "Password not set",
                          [](Self &self, Args args) {
                              return self.setPassword(textArg(args, "oldPassword"), textArg(args, "newPassword"));
                          })},
            {"clearPassword",
             replyOutcome("Clearing password...", "Password not cleared",
                          [](Self &self, Args args) { return self.clearPassword(textArg(args, "oldPassword")); })},
            {"sendPassword",
             replyOutcome("Sending password...", "Password not sent",
                          [](Self &self, Args args) { return self.sendPassword(textArg(args, "password")); })},
            {"generatePrivateKey",
             replyOutcome("Generating private key...", "Private key generation failed",
                          [](Self &self, Args) { return self.requestPrivateKey(SSL_FMT_DER); })},
            {"generateCertificate",
             replyOutcome("Generating certificate...", "Certificate generation failed",
                          [](Self &self, Args) { return self.genCertificate(); })},
            {"passwordStatus",
             replyValue([](Self &self, Args) { return static_cast<int32_t>(self.passwordStatus()); })},
            {"isPasswordValid",
             replyValue([](Self &self, Args args) { return self.isPasswordValid(textArg(args, "password")); })},
            {"switchLibLogger",
             replyAfter("Library logger switched",
                        [](Self &, Args args) {
                            // A missing or non-bool turnOn reads as false, which turns forwarding
                            // off.
                            if (boolArg(args, "turnOn"))
                                LoggerLibC::instance().setOnNewMessageCB(&forwardLibraryLog);
                            else
                                LoggerLibC::instance().setOnNewMessageCB({});
                        })},
            {"isSecureConnectionEstablished", replyValue([](Self &self, Args) { return self.isSecureConnection(); })},
        };

        // Every version comes in two commands: as text, and as its number widened to 64 bits.
        struct VersionCommands {
            std::string_view textName;
            std::string_view numberName;
            std::string (*text)(Self &);
            uint32_t (*number)(Self &);
        };
        // Each entry adds two commands, so the six entries give twelve names.
        const VersionCommands versions[] = {
            {"getPluginVersion", "getPluginVersionUint", [](Self &) { return formatVersion(kPluginVersion); },
             [](Self &) { return kPluginVersion; }},
            {"getCentralVersion", "getCentralVersionUint", [](Self &) { return version(); },
             [](Self &) { return versionUint(); }},
            {"getCoreVersion", "getCoreVersionUint", [](Self &) { return coreVersion(); },
             [](Self &) { return coreVersionUint(); }},
            {"getBluetoothVersion", "getBluetoothVersionUint",
             [](Self &self) { return self.bluetoothInterfaceVersion(); },
             [](Self &self) { return self.bluetoothInterfaceVersionUint(); }},
            {"getModbusVersion", "getModbusVersionUint", [](Self &self) { return self.modbusClientVersion(); },
             [](Self &self) { return self.modbusClientVersionUint(); }},
            {"getRemoteCoreVersion", "getRemoteCoreVersionUint",
             [](Self &self) { return formatVersion(self.remoteCoreVersion.load()); },
             [](Self &self) { return self.remoteCoreVersion.load(); }},
        };
        // emplace leaves an existing entry in place, so a name already in the table keeps its
        // first handler.
        for (const VersionCommands &v : versions) {
            commands.emplace(v.textName, replyValue([text = v.text](Self &self, Args) { return text(self); }));
            commands.emplace(v.numberName,
                             replyValue([number = v.number](Self &self, Args) { return unsignedValue(number(self)); }));
        }
        return commands;
    }();
    return table;
}

void LibPellixPluginCApi::handleMethodCall(const MethodCall &call, std::unique_ptr<MethodResult> result)
{
    // A name missing from the table is answered as not implemented.
    const auto command = commandTable().find(call.methodName());
    if (command == commandTable().end()) {
        result->notImplemented();
        return;
    }
    // args is null when the call has no arguments or they are not a map; every argument reader
    // then returns its default.
    const EncodableMap *args = call.arguments() ? call.arguments()->getIf<EncodableMap>() : nullptr;
    command->second(*this, args, *result);
}

} // namespace lib_pellix

void LibPellixPluginCApiRegisterWithRegistrar(KelvioPluginRegistrar *registrar)
{
    // When no registrar object exists for the handle, nothing is registered.
    plugin_api::PluginRegistrar *object = plugin_api::PluginRegistrarManager::instance().getRegistrar(registrar);
    if (object)
        lib_pellix::LibPellixPluginCApi::RegisterWithRegistrar(object);
}
