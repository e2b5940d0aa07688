// Messages on the gateway plug-in's command channel, as the host hands them over: the
// bytes of a method call in the standard codec, decoded and dispatched by the loaded
// plug-in, whose commands act on the simulated gateway library (one gateway, fast timing,
// the plug-in's waits cut to 5 ms). Property: every message is answered exactly once
// (a reply, an error or "not implemented").
//
// A Modbus request ("sendModbusRequest", "sendModbusRequestJson") goes to a connected,
// authenticated gateway (the target connects it again when an earlier message ended the
// link or changed the password), and the target waits for the gateway's answer, so that
// the plug-in relays it as an event. fuzz/plugin_commands/plugin_commands.dict holds the
// command and argument names.

#include "../fuzz_support.h"

#include "pellix_lib/pellix_simulation.h"
#include "plugin_host/plugin_host.h"
#include "plugin_host/standard_codec.h"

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

constexpr const char *kGatewayMac = "C0:FF:EE:00:00:01";

// Names of the events the plug-in raised on "pellix/event", in order.
QStringList &raisedEvents()
{
    static QStringList events;
    return events;
}

PluginHost &host();

// Sends one command and waits for its reply (or the hang guard).
void command(const std::string &method, const plugin_api::EncodableMap &arguments)
{
    const plugin_api::ByteArray call = plugin_api::StandardMethodCodec::instance().encodeMethodCall(method, arguments);
    const auto answered = std::make_shared<bool>(false);
    host().messenger()->sendToPlatform(QStringLiteral("pellix/command"),
                                       QByteArray(reinterpret_cast<const char *>(call.data()), qsizetype(call.size())),
                                       [answered](const HostMessenger::CallOutcome &) { *answered = true; });
    const QDeadlineTimer limit(5000);
    while (!*answered && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

bool eventSince(qsizetype from, const QString &name)
{
    return raisedEvents().indexOf(name, from) >= 0;
}

// Connects the gateway and gives its password (the one it holds now) unless it is
// connected and authenticated already.
void authenticateGateway()
{
    PellixSimulation &sim = PellixSimulation::instance();
    if (sim.isAuthenticated())
        return;
    const qsizetype from = raisedEvents().size();
    if (sim.connectedMac().empty())
        command("connect", {{"macAddress", kGatewayMac}});
    const QDeadlineTimer limit(5000);
    bool passwordGiven = false;
    while (!sim.isAuthenticated() && !limit.hasExpired()) {
        if (!passwordGiven && (eventSince(from, QStringLiteral("onPasswordRequest")) || !sim.connectedMac().empty())) {
            command("sendPassword", {{"password", sim.gatewayPassword(kGatewayMac).value_or(std::string())}});
            passwordGiven = true;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

// Whether the plug-in logged an error the gateway library reported (the plug-in raises no
// event for it), such as a Modbus request the library cannot read.
bool gatewayErrorLogged()
{
    for (const LoggerLibC::Entry &entry : PellixSimulation::instance().logEntries())
        if (entry.text.rfind("onError:", 0) == 0)
            return true;
    return false;
}

// Whether the message is a Modbus request the plug-in hands to the gateway library.
bool isModbusRequest(const uint8_t *data, size_t size)
{
    try {
        const std::string method = plugin_api::StandardMethodCodec::instance().decodeMethodCall(data, size).method;
        return method == "sendModbusRequest" || method == "sendModbusRequestJson";
    } catch (const std::exception &) {
        return false;
    }
}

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
        made->messenger()->setAppHandler(QStringLiteral("pellix/event"), [](const QByteArray &message) {
            try {
                raisedEvents().append(QString::fromStdString(
                    plugin_api::StandardMethodCodec::instance()
                        .decodeMethodCall(reinterpret_cast<const uint8_t *>(message.constData()), size_t(message.size()))
                        .method));
            } catch (const std::exception &) {
                raisedEvents().append(QString());
            }
        });
        return made;
    }();
    return *loaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (fuzzSetUp(), true);
    (void)ready;
    const bool modbus = isModbusRequest(data, size);
    if (modbus)
        authenticateGateway();
    raisedEvents().clear();
    PellixSimulation::instance().clearLog();
    const auto answers = std::make_shared<int>(0);
    const auto sent = std::make_shared<bool>(false);
    host().messenger()->sendToPlatform(QStringLiteral("pellix/command"),
                                       QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)),
                                       [answers, sent](const HostMessenger::CallOutcome &outcome) {
                                           ++*answers;
                                           // A success envelope starts with 0.
                                           *sent = outcome.reply && !outcome.reply->isEmpty() && outcome.reply->at(0) == 0;
                                       });
    // A hang guard: the handlers answer at once or after the plug-in's own short waits.
    const QDeadlineTimer limit(5000);
    while (*answers == 0 && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    FUZZ_CHECK(*answers == 1);
    // The gateway answers a request it took after its answer delay: an answer, or an error
    // for a request it cannot read.
    if (modbus && *sent) {
        const QDeadlineTimer answerLimit(2000);
        while (!eventSince(0, QStringLiteral("onModbusResponse")) && !eventSince(0, QStringLiteral("onModbusResponseJson"))
               && !gatewayErrorLogged() && !answerLimit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
    }
    return 0;
}
