/*
 * Implements the plug-in side of the channel layer over the host's function table. One
 * MessengerLink is shared by the registrar, its channels and every pending result, and forwards to
 * the host only while alive. Channels install the static dispatch function with a heap HandlerSlot
 * as user data, and dispatch hands each call a MethodResult that answers exactly once. The manager
 * creates one registrar per checked host handle and destroys it when the host calls the
 * destruction handler it installed.
 */
#include "plugin_host/plugin_api.h"

namespace plugin_api {

bool MessengerLink::send(const std::string &channel, const ByteArray &message) const
{
    if (!alive())
        return false;
    return m_api->messengerSend(m_messenger, channel.c_str(), message.data(), message.size()) != 0;
}

// A dead link means the host has already destroyed the registrar, so the answer is dropped without
// touching the host.
void MessengerLink::respond(KelvioResponseHandle *response, const ByteArray &message) const
{
    if (alive())
        m_api->messengerSendResponse(m_messenger, response, message.data(), message.size());
}

void MessengerLink::setHandler(const std::string &channel, KelvioMessageHandler handler, void *userData) const
{
    if (alive())
        m_api->messengerSetHandler(m_messenger, channel.c_str(), handler, userData);
}

// A result destroyed while still holding its handle answers NoReply through error. Because answer
// clears m_response first, this runs at most once.
MethodResult::~MethodResult()
{
    if (m_response)
        error("NoReply", std::string("The plug-in dropped the call without an answer"));
}

// The host frees the handle in messengerSendResponse, so clearing m_response before respond makes
// a second answer, or the destructor, a no-op instead of a second use of a freed handle.
void MethodResult::answer(const ByteArray &bytes)
{
    if (!m_response)
        return; // answered already
    KelvioResponseHandle *response = m_response;
    m_response = nullptr;
    m_link->respond(response, bytes);
}

void MethodResult::success(const EncodableValue &value)
{
    answer(StandardMethodCodec::instance().encodeSuccess(value));
}

void MethodResult::error(const std::string &code, const std::optional<std::string> &message,
                         const EncodableValue &details)
{
    answer(StandardMethodCodec::instance().encodeError(code, message, details));
}

void MethodResult::notImplemented()
{
    answer(StandardMethodCodec::instance().encodeNotImplemented());
}

MethodChannel::MethodChannel(const BinaryMessenger *messenger, std::string name, const StandardMethodCodec *codec)
    : m_link(messenger->link()), m_name(std::move(name)), m_codec(codec)
{
}

// Removing the handler here keeps the host from calling dispatch with a slot that is about to be
// freed.
MethodChannel::~MethodChannel()
{
    setMethodCallHandler({});
}

void MethodChannel::setMethodCallHandler(Handler handler)
{
    if (!handler) {
        // The current slot is passed as user data, so the host removes the channel's handler only
        // if this channel still owns it. A newer channel with the same name keeps its own handler.
        if (m_handler)
            m_link->setHandler(m_name, nullptr, m_handler.get());
        m_handler.reset();
        return;
    }
    auto next = std::make_unique<HandlerSlot>(HandlerSlot{std::move(handler), m_link, m_codec});
    // The host replaces the channel's handler in one step; the old slot is freed after.
    m_link->setHandler(m_name, &MethodChannel::dispatch, next.get());
    m_handler = std::move(next);
}

void MethodChannel::dispatch(KelvioMessenger *, const char *, const uint8_t *message, size_t size,
                             KelvioResponseHandle *response, void *userData)
{
    auto *slot = static_cast<HandlerSlot *>(userData);
    // The result exists before decoding, so every path answers. A decode failure answers
    // CodecError, a kept result may answer later, and a dropped result or a throwing handler
    // leaves the destructor to answer.
    auto result = std::make_unique<MethodResult>(slot->link, response);
    MethodCallMessage call;
    try {
        call = slot->codec->decodeMethodCall(message, size);
    } catch (const CodecError &e) {
        result->error("CodecError", std::string(e.what()));
        return;
    }
    try {
        slot->handler(MethodCall(std::move(call.method), std::make_unique<EncodableValue>(std::move(call.arguments))),
                      std::move(result));
    } catch (...) {
        // No exception may cross into the host; a result still held answers "NoReply".
    }
}

bool MethodChannel::invokeMethod(const std::string &method, std::unique_ptr<EncodableValue> arguments) const
{
    // A null arguments pointer is sent as the null value.
    const EncodableValue args = arguments ? std::move(*arguments) : EncodableValue();
    return m_link->send(m_name, m_codec->encodeMethodCall(method, args));
}

PluginRegistrar::PluginRegistrar(KelvioPluginRegistrar *handle)
    : m_messenger(std::make_shared<MessengerLink>(kelvioHostApi(handle),
                                                  kelvioHostApi(handle)->registrarGetMessenger(handle)))
{
}

PluginRegistrar::~PluginRegistrar()
{
    // Plug-in objects go while the link still works, so their channels can remove their handlers.
    // After markDead, any channel or result still held elsewhere calls nothing on the host.
    while (!m_plugins.empty())
        m_plugins.pop_back();
    m_messenger.link()->markDead();
}

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin)
{
    m_plugins.push_back(std::move(plugin));
}

PluginRegistrarManager &PluginRegistrarManager::instance()
{
    static PluginRegistrarManager manager;
    return manager;
}

PluginRegistrarManager::~PluginRegistrarManager()
{
    // Unloading without the host having destroyed its registrars (process exit): the host
    // may be gone already, so the registrars are left as they are.
    for (auto &entry : m_registrars)
        (void)entry.second.release();
}

PluginRegistrar *PluginRegistrarManager::getRegistrar(KelvioPluginRegistrar *handle)
{
    const KelvioHostApi *api = kelvioHostApi(handle);
    // A missing table, another ABI version or a smaller table gets no registrar. A larger
    // structSize is accepted, since only the leading fields are used.
    if (!api || api->abiVersion != KELVIO_PLUGIN_ABI_VERSION || api->structSize < sizeof(KelvioHostApi))
        return nullptr;
    std::lock_guard lock(m_mutex);
    // The first lookup of a handle inserts an empty slot, so a repeated call returns the same
    // registrar and installs the destruction handler only once.
    auto &slot = m_registrars[handle];
    if (!slot) {
        slot = std::make_unique<PluginRegistrar>(handle);
        api->registrarSetDestructionHandler(handle, &PluginRegistrarManager::onRegistrarDestroyed);
    }
    return slot.get();
}

void PluginRegistrarManager::onRegistrarDestroyed(KelvioPluginRegistrar *handle)
{
    // The registrar is moved out under the lock and destroyed after it is released, so a plug-in
    // destructor that reaches getRegistrar does not deadlock on the non-recursive mutex.
    std::unique_ptr<PluginRegistrar> registrar;
    {
        std::lock_guard lock(instance().m_mutex);
        auto it = instance().m_registrars.find(handle);
        if (it == instance().m_registrars.end())
            return;
        registrar = std::move(it->second);
        instance().m_registrars.erase(it);
    }
    registrar.reset(); // plug-in objects are destroyed outside the lock
}

} // namespace plugin_api
