// A small native plug-in for the host's tests: answers calls in every way a plug-in can
// and raises events from threads of its own.
#include "plugin_host/plugin_api.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace plugin_api;

namespace {

class EchoPlugin : public Plugin {
public:
    // Both channels use the registrar's messenger: calls come in on "echo/command", and events go
    // out on "echo/event".
    explicit EchoPlugin(PluginRegistrar *registrar)
        : m_commands(registrar->messenger(), "echo/command"), m_events(registrar->messenger(), "echo/event")
    {
        m_commands.setMethodCallHandler(
            [this](const MethodCall &call, std::unique_ptr<MethodResult> result) { handle(call, std::move(result)); });
    }

    // Joining here keeps every worker from outliving the object. The emitting threads capture this
    // and send on m_events, and the late-reply thread holds the call's result.
    ~EchoPlugin() override
    {
        for (auto &t : m_threads)
            t.join();
    }

private:
    void handle(const MethodCall &call, std::unique_ptr<MethodResult> result)
    {
        const std::string &name = call.methodName();
        if (name == "echo") {
            // The received argument value is sent back unchanged as the success value.
            result->success(*call.arguments());
        } else if (name == "fail") {
            result->error("Error", std::string("failed on purpose"));
        } else if (name == "dropReply") {
            // The result goes out of scope unanswered.
        } else if (name == "replyFromThread") {
            // Ownership of the result passes from the handler to the worker thread, which answers
            // about 5 ms after the handler has returned.
            std::shared_ptr<MethodResult> shared(std::move(result));
            m_threads.emplace_back([shared] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                shared->success(EncodableValue("late"));
            });
        } else if (name == "emitFromThreads") {
            // Four threads each send 200 "tick" events, 800 in all. Each event carries its thread
            // index and sequence number, so a receiver can tell the streams apart. The call itself
            // is answered at once, before the events are sent.
            for (int32_t t = 0; t < 4; ++t) {
                m_threads.emplace_back([this, t] {
                    for (int32_t seq = 0; seq < 200; ++seq) {
                        EncodableMap args{{EncodableValue("thread"), EncodableValue(t)},
                                          {EncodableValue("seq"), EncodableValue(seq)}};
                        m_events.invokeMethod("tick", std::make_unique<EncodableValue>(std::move(args)));
                    }
                });
            }
            result->success();
        } else {
            // Any other method name is answered as not implemented.
            result->notImplemented();
        }
    }

    MethodChannel m_commands;
    MethodChannel m_events;
    // Every thread started by a call is kept here until the destructor joins it.
    std::vector<std::thread> m_threads;
};

} // namespace

// The C entry point looks up the host's registrar object for the handle; when none is found,
// nothing is registered.
extern "C" __attribute__((visibility("default"))) void EchoPluginRegisterWithRegistrar(KelvioPluginRegistrar *handle)
{
    PluginRegistrar *registrar = PluginRegistrarManager::instance().getRegistrar(handle);
    if (registrar)
        registrar->addPlugin(std::make_unique<EchoPlugin>(registrar));
}
