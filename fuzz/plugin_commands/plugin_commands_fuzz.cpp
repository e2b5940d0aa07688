// Messages on the gateway plug-in's command channel, as the host hands them over: the
// bytes of a method call in the standard codec, decoded and dispatched by the loaded
// plug-in, whose commands act on the simulated gateway library (one gateway, fast timing,
// the plug-in's waits cut to 5 ms). Property: every message is answered exactly once
// (a reply, an error or "not implemented").

#include "../fuzz_support.h"

#include "pellix_lib/pellix_simulation.h"
#include "plugin_host/plugin_host.h"

#include <QDeadlineTimer>
#include <QEventLoop>

#include <cstdlib>
#include <memory>

// The host is made once and kept for the whole run, as the application keeps it: what it
// and the plug-in allocate then is no leak of the input that happened to come first.
#if defined(__SANITIZE_ADDRESS__)
#define KELVIO_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVIO_LSAN 1
#endif
#endif
#ifdef KELVIO_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

PluginHost &host()
{
    static PluginHost *const loaded = [] {
#ifdef KELVIO_LSAN
        const __lsan::ScopedDisabler keptForTheRun;
#endif
        ::setenv("LIB_PELLIX_PLUGIN_WAIT_MS", "5", 1);
        PellixSimulation::instance().loadConfigJson(
            R"({"logLevel":0,"timing":{"scanIntervalMs":5,"linkStepMs":1,"answerDelayMs":1,"connectTimeoutMs":5,)"
            R"("slowAnswerMs":5,"fileChunkSize":8,"fileChunkDelayMs":0},)"
            R"("gateways":[{"macAddress":"C0:FF:EE:00:00:01","password":"2468","cfgid":7,)"
            R"("sensor":{"unitId":1,"registers":[{"address":16,"u32":340}]}}]})");
        auto *made = new PluginHost;
        made->loadPlugin(QStringLiteral(LIB_PELLIX_PLUGIN_PATH));
        return made;
    }();
    return *loaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (fuzzSetUp(), true);
    (void)ready;
    const auto answers = std::make_shared<int>(0);
    host().messenger()->sendToPlatform(QStringLiteral("pellix/command"),
                                       QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)),
                                       [answers](const HostMessenger::CallOutcome &) { ++*answers; });
    // A hang guard: the handlers answer at once or after the plug-in's own short waits.
    const QDeadlineTimer limit(5000);
    while (*answers == 0 && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    FUZZ_CHECK(*answers == 1);
    return 0;
}
