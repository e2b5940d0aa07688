#pragma once

#include "plugin_host/encodable_value.h"
#include "plugin_host/plugin_abi.h"
#include "plugin_host/standard_codec.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The plug-in side of the channel layer: what a native plug-in library compiles in to
// talk to the host through the registrar handle it is given (see plugin_abi.h).
// Plain C++; no Qt.
namespace plugin_api {

// The link to the host's messenger of one registrar. It goes dead when the host
// destroys the registrar; a dead link sends nothing and touches no host function.
class MessengerLink {
public:
    MessengerLink(const KelvioHostApi *api, KelvioMessenger *messenger) : m_api(api), m_messenger(messenger) {}

    bool send(const std::string &channel, const ByteArray &message) const;
    void respond(KelvioResponseHandle *response, const ByteArray &message) const;
    void setHandler(const std::string &channel, KelvioMessageHandler handler, void *userData) const;

    bool alive() const { return m_alive.load(); }
    void markDead() { m_alive.store(false); }

private:
    const KelvioHostApi *m_api;
    KelvioMessenger *m_messenger;
    std::atomic<bool> m_alive{true};
};

class BinaryMessenger {
public:
    explicit BinaryMessenger(std::shared_ptr<MessengerLink> link) : m_link(std::move(link)) {}
    const std::shared_ptr<MessengerLink> &link() const { return m_link; }

private:
    std::shared_ptr<MessengerLink> m_link;
};

class MethodCall {
public:
    MethodCall(std::string method, std::unique_ptr<EncodableValue> arguments)
        : m_method(std::move(method)), m_arguments(std::move(arguments))
    {
    }
    const std::string &methodName() const { return m_method; }
    // The argument value; never null (a missing argument is a null value).
    const EncodableValue *arguments() const { return m_arguments.get(); }

private:
    std::string m_method;
    std::unique_ptr<EncodableValue> m_arguments;
};

// The answer to one incoming call: exactly one of success, error or notImplemented.
// Dropping it unanswered answers with the error "NoReply", so no caller waits forever.
class MethodResult {
public:
    MethodResult(std::shared_ptr<MessengerLink> link, KelvioResponseHandle *response)
        : m_link(std::move(link)), m_response(response)
    {
    }
    ~MethodResult();
    MethodResult(const MethodResult &) = delete;
    MethodResult &operator=(const MethodResult &) = delete;

    void success(const EncodableValue &value = EncodableValue());
    void error(const std::string &code, const std::optional<std::string> &message = std::nullopt,
               const EncodableValue &details = EncodableValue());
    void notImplemented();

private:
    void answer(const ByteArray &bytes);
    std::shared_ptr<MessengerLink> m_link;
    KelvioResponseHandle *m_response;
};

// A named method channel on the plug-in side. Calls from the application reach the
// handler on the host's platform thread; invokeMethod sends a call to the application
// without waiting for a reply and may be used from any thread.
class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall &, std::unique_ptr<MethodResult>)>;

    MethodChannel(const BinaryMessenger *messenger, std::string name,
                  const StandardMethodCodec *codec = &StandardMethodCodec::instance());
    ~MethodChannel();
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    const std::string &name() const { return m_name; }

    // Installs the handler of incoming calls; an empty handler removes it.
    void setMethodCallHandler(Handler handler);
    // Returns false when the host did not take the message.
    bool invokeMethod(const std::string &method, std::unique_ptr<EncodableValue> arguments) const;

private:
    static void dispatch(KelvioMessenger *, const char *channel, const uint8_t *message, size_t size,
                         KelvioResponseHandle *response, void *userData);

    // What the host's dispatch reaches through its user pointer.
    struct HandlerSlot {
        Handler handler;
        std::shared_ptr<MessengerLink> link;
        const StandardMethodCodec *codec;
    };

    std::shared_ptr<MessengerLink> m_link;
    std::string m_name;
    const StandardMethodCodec *m_codec;
    std::unique_ptr<HandlerSlot> m_handler;
};

// Base of every plug-in object; the registrar owns the objects added to it.
class Plugin {
public:
    virtual ~Plugin() = default;
};

class PluginRegistrar {
public:
    explicit PluginRegistrar(KelvioPluginRegistrar *handle);
    // Destroys the plug-in objects (last added first), then marks the messenger dead.
    ~PluginRegistrar();

    BinaryMessenger *messenger() { return &m_messenger; }
    void addPlugin(std::unique_ptr<Plugin> plugin);

private:
    BinaryMessenger m_messenger;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

// Maps the host's registrar handles to registrar objects; a registrar object lives until
// the host destroys its handle.
class PluginRegistrarManager {
public:
    static PluginRegistrarManager &instance();
    PluginRegistrar *getRegistrar(KelvioPluginRegistrar *handle);

private:
    PluginRegistrarManager() = default;
    ~PluginRegistrarManager();
    static void onRegistrarDestroyed(KelvioPluginRegistrar *handle);

    std::mutex m_mutex;
    std::map<KelvioPluginRegistrar *, std::unique_ptr<PluginRegistrar>> m_registrars;
};

} // namespace plugin_api
