/*
 * Sets up each PluginTest. The simulated library gets a two-gateway configuration with fast timing
 * and its log is cleared. The plug-in's wait is shortened to 200 ms, and the plug-in is loaded
 * into a fresh host with a command channel and an event channel. Every call on the event channel
 * is recorded in arrival order: the event helpers read that list, while the log helpers read the
 * simulation's log entries. The wait helpers poll for up to 10 s as a hang guard.
 */
#include "plugin_fixture.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

using nlohmann::json;

const char *const kGatewayMac = "C0:FF:EE:00:00:01";
const char *const kOpenGatewayMac = "C0:FF:EE:00:00:02";
const char *const kHistoryContent = "0123456789ABCDEFGHIJ";
// Its cfgid 7 matches the first simulated gateway, so connecting to that gateway initializes this
// text.
const char *const kGatewayConfig = R"({"bluetoothData":{"gateway":{"name":"RQ3xx","location":"","version":"1.0.0","cfgid":7,
"connection":{"encrypted":true,"cp":{"minCi":15,"maxCi":30,"slaveLat":0,"conTout":4000}}},
"registers":[{"id":"IdFlow","datatype":0}]}})";

namespace {

std::string simulationConfig()
{
    // The first gateway has a password, two files and sensor registers: the u32 340 at 16 and the
    // float 100.0 at 1000, which the Modbus tests read back.
    json gw1 = {{"macAddress", kGatewayMac},
                {"name", "Compressor room"},
                {"location", "Hall 1"},
                {"rssi", -58},
                {"cfgid", 7},
                {"password", "2468"},
                {"pellixVersion", 16842752},
                {"advValues", json::array({{{"index", 0}, {"name", "Flow"}, {"type", "float"}, {"unit", "m3/h"}, {"value", 1.5}}})},
                {"sensor",
                 {{"unitId", 1},
                  {"factoryCode", 0x12345678},
                  {"auth", {{"masterPinSet", true}, {"userPinSet", false}}},
                  {"registers", json::array({{{"address", 16}, {"u32", 340}}, {{"address", 1000}, {"float", 100.0}}})}}},
                {"files",
                 {{"/loggerData/History.log", {{"text", kHistoryContent}}}, {"/loggerData/D1.log", {{"hex", "0102030405"}}}}}};
    // The second gateway has no password, files or registers, and no configuration text exists for
    // its cfgid 8.
    json gw2 = {{"macAddress", kOpenGatewayMac}, {"name", "Dryer"}, {"rssi", -70}, {"cfgid", 8}};
    // fileChunkSize 8 splits the 20-byte history into 8, 8 and 4; the other short timings keep
    // each test fast.
    return json{{"logLevel", 3},
                {"timing",
                 {{"scanIntervalMs", 5}, {"linkStepMs", 1}, {"answerDelayMs", 1}, {"connectTimeoutMs", 5},
                  {"slowAnswerMs", 5}, {"fileChunkSize", 8}, {"fileChunkDelayMs", 0}}},
                {"gateways", {gw1, gw2}}}
        .dump();
}

} // namespace

void PluginTest::SetUp()
{
    std::string error;
    // The configuration load is asserted first, so a bad configuration stops the test before the
    // plug-in is loaded.
    ASSERT_TRUE(sim().loadConfigJson(simulationConfig(), &error)) << error;
    // Clearing the log means logged and loggedCount see only this test's lines.
    sim().clearLog();
    ::setenv("LIB_PELLIX_PLUGIN_WAIT_MS", "200", 1);
    // Loaded after the wait variable is set; the test that unsets it reloads the plug-in for the
    // change to take effect.
    loadPlugin();
}

void PluginTest::TearDown()
{
    // Unloading first means no plug-in code receives callbacks while the simulation is reset
    // below.
    unloadPlugin();
    // The library goes back to idle for the next test, without callbacks.
    sim().loadConfigJson(simulationConfig());
}

void PluginTest::loadPlugin()
{
    // A new host each time. Both channels get the host as QObject parent, so destroying the host
    // deletes them.
    host = std::make_unique<PluginHost>();
    host->loadPlugin(QStringLiteral(LIB_PELLIX_PLUGIN_PATH));
    commands = new MethodChannel(host->messenger(), QStringLiteral("pellix/command"), host.get());
    eventChannel = new MethodChannel(host->messenger(), QStringLiteral("pellix/event"), host.get());
    // Every event is appended regardless of name, in arrival order.
    QObject::connect(eventChannel, &MethodChannel::methodCallReceived,
                     [this](const QString &name, const QVariant &arguments) { m_events.append({name, arguments}); });
}

void PluginTest::unloadPlugin()
{
    // Destroying the host unloads the plug-in and deletes both channels, so the raw pointers are
    // cleared to avoid dangling.
    host.reset();
    commands = nullptr;
    eventChannel = nullptr;
}

CallOutcome PluginTest::call(const QString &method, const QVariant &arguments)
{
    return callChannel(commands, method, arguments);
}

QVariant PluginTest::ok(const QString &method, const QVariant &arguments)
{
    const CallOutcome outcome = call(method, arguments);
    // A failed call records a failure naming the method and message but still returns the value,
    // so the test goes on.
    EXPECT_EQ(outcome.kind, CallOutcome::Kind::Success)
        << method.toStdString() << ": " << outcome.message.toStdString();
    return outcome.value;
}

QList<QVariantMap> PluginTest::eventMaps(const QString &name) const
{
    QList<QVariantMap> out;
    for (const auto &e : m_events)
        if (e.name == name)
            out.append(e.arguments.toMap());
    return out;
}

QStringList PluginTest::eventNames() const
{
    QStringList out;
    for (const auto &e : m_events)
        out << e.name;
    return out;
}

bool PluginTest::waitForEvent(const QString &name, int count)
{
    // At least count events, so further events of the name also satisfy it; the limit is 10000 ms.
    return waitUntil([&] { return eventMaps(name).size() >= count; }, 10000);
}

bool PluginTest::waitForEvent(const QString &name, const std::function<bool(const QVariantMap &)> &match)
{
    return waitUntil(
        [&] {
            for (const auto &m : eventMaps(name))
                if (match(m))
                    return true;
            return false;
        },
        10000);
}

void PluginTest::connectAuthenticated(const char *mac)
{
    ok("connect", QVariantMap{{"macAddress", QString::fromLatin1(mac)}});
    // Only the default gateway asks for a password; the others go straight to the verdict.
    if (QString::fromLatin1(mac) == kGatewayMac) {
        ASSERT_TRUE(waitForEvent("onPasswordRequest"));
        ok("sendPassword", QVariantMap{{"password", "2468"}});
    }
    // Both paths end waiting for a status 1 verdict; any such verdict already recorded also
    // satisfies it.
    ASSERT_TRUE(waitForEvent("onPasswordResponse", [](const QVariantMap &m) { return m.value("status").toInt() == 1; }));
}

bool PluginTest::logged(const std::string &text, int level) const
{
    for (const auto &entry : PellixSimulation::instance().logEntries())
        if (entry.text.find(text) != std::string::npos && (level < 0 || entry.level == level))
            return true;
    return false;
}

int PluginTest::loggedCount(const std::string &text) const
{
    int count = 0;
    for (const auto &entry : PellixSimulation::instance().logEntries())
        if (entry.text == text)
            ++count;
    return count;
}
