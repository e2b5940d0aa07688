/*
 * Drives the simulated gateway library through the three plug-in interfaces that an application
 * implements. A Recorder turns each callback into a short text event, such as "state 2" or
 * "verdict 1", and keeps the events in a list guarded by a mutex. Callbacks arrive on other
 * threads, so each test makes its calls and then polls for the events it expects, waiting up to 5
 * s. Before every fixture test the two-gateway configuration is loaded again, the log is cleared
 * and a fresh Recorder is built. Tests without the fixture check how configurations and JsonConfig
 * records reject numbers out of range.
 */
#include "pellix_lib/json_config.h"
#include "pellix_lib/pellix_application_interface.h"
#include "pellix_lib/pellix_file_interface.h"
#include "pellix_lib/pellix_security_interface.h"
#include "pellix_lib/pellix_simulation.h"

#include "test_support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

using nlohmann::json;

namespace {

// The gateway that has a password, a sensor and a file.
const std::string kMac = "C0:FF:EE:00:00:01";
// A gateway with no password, no sensor and mfcId 99, so the mfcId filter 1234 leaves it out of a
// scan.
const std::string kOpenMac = "C0:FF:EE:00:00:02";
// The guard mask given to the sensor; GuardedWritesCheckTheirGuardWords folds it into the check
// words it builds.
constexpr uint32_t kMask = 0x5AA5C33C;

// The timing values are a few milliseconds each, so scans, link steps and answers come quickly.
// With fileChunkSize 8, the 20-byte History.log arrives as chunks of 8, 8 and 4. Register 16 holds
// u32 340 (0x00000154) and register 1000 holds float 100.0 (0x42C80000), which are the byte values
// the Modbus test expects to read.
std::string configJson()
{
    json gw1 = {{"macAddress", kMac},
                {"name", "Compressor room"},
                {"location", "Hall 1"},
                {"rssi", -58},
                {"cfgid", 7},
                {"mfcId", 1234},
                {"password", "2468"},
                {"advValues", json::array({{{"index", 0}, {"name", "Flow"}, {"type", "float"}, {"unit", "m3/h"}, {"value", 1.5}}})},
                {"sensor",
                 {{"unitId", 1},
                  {"factoryCode", 0x12345678},
                  {"guardMask", kMask},
                  {"auth", {{"masterPinSet", true}, {"userPinSet", false}, {"remainingLockSeconds", 3}}},
                  {"registers", json::array({{{"address", 16}, {"u32", 340}}, {{"address", 1000}, {"float", 100.0}}})}}},
                {"files", {{"/loggerData/History.log", {{"text", "0123456789ABCDEFGHIJ"}}}}}};
    json gw2 = {{"macAddress", kOpenMac}, {"name", "Dryer"}, {"rssi", -70}, {"cfgid", 8}, {"mfcId", 99}};
    return json{{"logLevel", 3},
                {"timing",
                 {{"scanIntervalMs", 5}, {"linkStepMs", 1}, {"answerDelayMs", 1}, {"connectTimeoutMs", 5},
                  {"slowAnswerMs", 5}, {"fileChunkSize", 8}, {"fileChunkDelayMs", 0}}},
                {"gateways", {gw1, gw2}}}
        .dump();
}

// Records every callback of the three interfaces, as the plug-in would receive them.
class Recorder : public PellixapplicationInterface, public PellixsecurityInterface, public PellixfileInterface {
public:
    // Detaches from all three interfaces while every member still exists. A callback that is
    // already running is waited for, as DetachWaitsForARunningCallback checks, so no callback
    // touches a Recorder that is being destroyed.
    ~Recorder() override
    {
        PellixapplicationInterface::detachCallbacks();
        PellixsecurityInterface::detachCallbacks();
        PellixfileInterface::detachCallbacks();
    }

    // Returns a copy taken under the lock, so callers can go through it while callbacks keep
    // appending.
    std::vector<std::string> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    bool has(const std::string &event) const
    {
        for (const auto &e : events())
            if (e == event)
                return true;
        return false;
    }
    // Polls has() for up to 5000 ms and returns false on timeout. Callers ASSERT on the result, so
    // a missing event ends the test instead of hanging it.
    bool waitFor(const std::string &event) const
    {
        return waitUntil([&] { return has(event); }, 5000);
    }
    std::vector<json> modbusAnswers() const
    {
        std::lock_guard lock(m_mutex);
        return m_modbus;
    }
    DATA_ARRAY received() const
    {
        std::lock_guard lock(m_mutex);
        return m_data;
    }
    std::list<std::string> lastDeviceList() const
    {
        std::lock_guard lock(m_mutex);
        return m_deviceList;
    }

    // Atomic because the test thread sets it while onFileAnnounce reads it on a callback thread.
    std::atomic<int> announceAnswer{FT_RESP_ACCEPTED};

    void onConnected(const std::string &mac) override { add("connected " + mac); }
    void onDisconnected(const std::string &mac) override { add("disconnected " + mac); }
    void onError(int code, const std::string &text) override { add("error " + std::to_string(code) + " " + text); }
    void onDeviceStateChanged(const std::string &, int state, const std::string &) override
    {
        add("state " + std::to_string(state));
    }
    // Stores the list before it adds the event. Once "list N" can be seen, lastDeviceList()
    // already returns that list.
    void onDeviceList(const std::list<std::string> &list) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_deviceList = list;
        }
        add("list " + std::to_string(list.size()));
    }
    // The answer is stored before the event is added, and modbus() waits on the number of stored
    // answers.
    void onModbusResponseJson(const std::string &text) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_modbus.push_back(json::parse(text));
        }
        add("modbus");
    }
    void onConfigRemoteInfoReceived(const pellix_remote_info_t &info) override
    {
        add("remote " + std::to_string(info.PellixVersion));
    }
    void onTlsStatus(int status, const std::string &, int, const std::string &) override
    {
        add("tls " + std::to_string(status));
    }
    void onPasswordRequest() override { add("password?"); }
    void onPasswordResponse(int status, const std::string &) override { add("verdict " + std::to_string(status)); }
    // The key bytes are turned into text so that a test can search them for the placeholder
    // wording.
    void onPrivateKeyGenerated(const DATA_ARRAY &key) override { add("key " + std::string(key.begin(), key.end())); }
    // Answers with whatever announceAnswer holds at that moment; a test sets it to
    // FT_RESP_REJECTED to refuse an offered file.
    ft_response onFileAnnounce(int, const std::string &name, uint64_t size) override
    {
        add("announce " + name + " " + std::to_string(size));
        return ft_response(announceAnswer.load());
    }
    // The bytes and their "data N" event are added under one lock, so received() and the event
    // list always agree about which chunks have arrived.
    ft_response onFileData(int, const DATA_ARRAY &data) override
    {
        std::lock_guard lock(m_mutex);
        m_data.insert(m_data.end(), data.begin(), data.end());
        m_events.push_back("data " + std::to_string(data.size()));
        return FT_RESP_ACCEPTED;
    }
    ft_response onFileTransferEnd(int, int64_t) override
    {
        add("end");
        return FT_RESP_COMPLETE;
    }
    void onFileTransferResponse(int, ft_response response) override { add("response " + std::to_string(response)); }
    void onStatus(uint8_t status, uint16_t) override { add("status " + std::to_string(status)); }
    void onFileTransferProgress(int, unsigned long current, unsigned long total, int) override
    {
        add("progress " + std::to_string(current) + "/" + std::to_string(total));
    }

private:
    // All event writes go through this lock, so events() reads them in the order the callbacks
    // ran.
    void add(const std::string &e)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(e);
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::vector<json> m_modbus;
    DATA_ARRAY m_data;
    std::list<std::string> m_deviceList;
};

class Simulation : public ::testing::Test {
protected:
    // Loading configJson before every test restores the passwords, files and registers that an
    // earlier test may have changed. An ASSERT here stops the test before it runs.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(PellixSimulation::instance().loadConfigJson(configJson(), &error)) << error;
        PellixSimulation::instance().clearLog();
        recorder = std::make_unique<Recorder>();
    }
    // Disconnects while the recorder is still attached, then destroys it, which detaches its
    // callbacks.
    void TearDown() override
    {
        recorder->disconnectFromDevice();
        recorder.reset();
    }

    // Connects to the gateway with its password, up to the authenticated state.
    void connectAuthenticated()
    {
        // A password request, the right password and "verdict 1" lead to the authenticated state.
        // File operations also need the registered endpoint: without it requestFile returns
        // FT_RESP_NOT_SUPPORTED.
        recorder->connectToDevice(kMac);
        ASSERT_TRUE(recorder->waitFor("password?"));
        ASSERT_TRUE(recorder->sendPassword("2468"));
        ASSERT_TRUE(recorder->waitFor("verdict 1"));
        recorder->registerFileEndpoint(recorder->getFileEndpoint());
    }

    // Counts the answers already stored, sends the request, waits for the count to grow and
    // returns the newest answer. This works only while a single request is outstanding.
    json modbus(const json &request)
    {
        const size_t before = recorder->modbusAnswers().size();
        recorder->sendModbusRequestJson(request.dump());
        EXPECT_TRUE(waitUntil([&] { return recorder->modbusAnswers().size() > before; }, 5000));
        return recorder->modbusAnswers().back();
    }

    std::unique_ptr<Recorder> recorder;
};

// rfind(prefix, 0) == 0 is a starts-with test. For example, "state" keeps "state 3" and drops "tls
// 1". The order of the events is kept.
std::vector<std::string> withPrefix(const std::vector<std::string> &events, const std::string &prefix)
{
    std::vector<std::string> out;
    for (const auto &e : events)
        if (e.rfind(prefix, 0) == 0)
            out.push_back(e);
    return out;
}

} // namespace

// With the filter at 1234 only kMac is reported ("list 1"). Setting the filter to 0 while the scan
// runs reports both gateways ("list 2"). The first state reported is 3, and stopScan ends in state
// 2.
TEST_F(Simulation, ScanReportsTheGatewaysThatPassTheFilter)
{
    recorder->setMfcIdFilter(1234);
    recorder->scan(0);
    ASSERT_TRUE(recorder->waitFor("list 1"));
    const json entry = json::parse(recorder->lastDeviceList().front());
    EXPECT_EQ(entry["macAddress"], kMac);
    EXPECT_EQ(entry["gatewayname"], "Compressor room");
    EXPECT_EQ(entry["rssi"], -58);
    EXPECT_EQ(entry["cfgid"], 7);
    EXPECT_EQ(entry["advValues"][0]["name"], "Flow");
    EXPECT_EQ(recorder->getConfigId(kMac), 7u);

    recorder->setMfcIdFilter(0);
    ASSERT_TRUE(recorder->waitFor("list 2"));
    recorder->stopScan();
    ASSERT_TRUE(recorder->waitFor("state 2"));
    EXPECT_EQ(withPrefix(recorder->events(), "state").front(), "state 3");
}

TEST_F(Simulation, ConnectRunsTlsThenThePasswordExchange)
{
    recorder->connectToDevice(kMac);
    ASSERT_TRUE(recorder->waitFor("password?"));
    EXPECT_FALSE(PellixSimulation::instance().isAuthenticated());
    EXPECT_EQ(recorder->passwordStatus(), REMOTE_PW_SET);
    EXPECT_TRUE(recorder->isSecureConnection());

    ASSERT_TRUE(recorder->sendPassword("wrong"));
    ASSERT_TRUE(recorder->waitFor("verdict 2"));
    ASSERT_TRUE(recorder->sendPassword("2468"));
    ASSERT_TRUE(recorder->waitFor("verdict 1"));
    EXPECT_TRUE(PellixSimulation::instance().isAuthenticated());

    // The events expected from a connection, in order: state changes, the remote info, four TLS
    // steps, then the password exchange.
    const std::vector<std::string> expected = {"state 4", "connected " + kMac, "state 5", "remote 16842752", "tls 1",
                                               "tls 2", "tls 3", "tls 4", "password?", "verdict 2", "verdict 1"};
    // Only events named in expected are kept, so events not in that list do not disturb the order
    // comparison.
    std::vector<std::string> seen;
    for (const auto &e : recorder->events())
        if (std::find(expected.begin(), expected.end(), e) != expected.end())
            seen.push_back(e);
    EXPECT_EQ(seen, expected);

    recorder->disconnectFromDevice();
    ASSERT_TRUE(recorder->waitFor("disconnected " + kMac));
    ASSERT_TRUE(recorder->waitFor("state 2"));
    EXPECT_EQ(PellixSimulation::instance().connectedMac(), "");
}

TEST_F(Simulation, PasswordChangesNeedTheCurrentPassword)
{
    connectAuthenticated();
    auto password = [] { return PellixSimulation::instance().gatewayPassword(kMac); };

    // One password operation: the call, the verdict it must produce and the password the gateway
    // should hold afterwards (nullopt when none).
    struct Step {
        const char *what;
        std::function<bool()> call;
        std::string verdict;
        std::optional<std::string> after;
    };
    // The steps depend on their order, because each one starts from the password the step before
    // left. After the password is cleared, a further clear is refused and the gateway still has no
    // password.
    const std::vector<Step> steps = {
        {"set with a wrong old one", [&] { return recorder->setPassword("1111", "1357"); }, "verdict 2", "2468"},
        {"set", [&] { return recorder->setPassword("2468", "1357"); }, "verdict 1", "1357"},
        {"clear with a wrong old one", [&] { return recorder->clearPassword("2468"); }, "verdict 2", "1357"},
        {"clear", [&] { return recorder->clearPassword("1357"); }, "verdict 1", std::nullopt},
        {"clear without one", [&] { return recorder->clearPassword("1357"); }, "verdict 2", std::nullopt},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // The number of verdicts before the call, so the wait below sees only the verdict this
        // step produces.
        const size_t before = withPrefix(recorder->events(), "verdict").size();
        ASSERT_TRUE(step.call());
        ASSERT_TRUE(waitUntil([&] { return withPrefix(recorder->events(), "verdict").size() > before; }, 5000));
        EXPECT_EQ(withPrefix(recorder->events(), "verdict").back(), step.verdict);
        EXPECT_EQ(password(), step.after);
    }
}

// With no password set, the link goes from TLS straight to "verdict 1" and no password is
// requested.
TEST_F(Simulation, AGatewayWithoutPasswordAuthenticatesAfterTls)
{
    recorder->connectToDevice(kOpenMac);
    ASSERT_TRUE(recorder->waitFor("verdict 1"));
    EXPECT_FALSE(recorder->has("password?"));
    EXPECT_EQ(recorder->passwordStatus(), REMOTE_PW_NONE);
}

// Each fault is switched on, checked, and switched off before the next one. With NoAnswer the
// connection times out with error -110 and ends in state 2 without "connected". With TlsFailure
// the link stops at tls 7, so sendPassword has no link to use. With WrongPassword the right
// password still gets "verdict 2".
TEST_F(Simulation, FaultSwitches)
{
    auto &sim = PellixSimulation::instance();
    sim.setFault(PellixSimulation::Fault::NoAnswer, true);
    recorder->connectToDevice(kMac);
    ASSERT_TRUE(recorder->waitFor("state 2"));
    EXPECT_TRUE(recorder->has("error -110 Connection to " + kMac + " timed out"));
    EXPECT_FALSE(recorder->has("connected " + kMac));
    sim.setFault(PellixSimulation::Fault::NoAnswer, false);

    sim.setFault(PellixSimulation::Fault::TlsFailure, true);
    recorder->connectToDevice(kMac);
    ASSERT_TRUE(recorder->waitFor("tls 7"));
    EXPECT_FALSE(recorder->has("tls 4"));
    EXPECT_FALSE(recorder->sendPassword("2468")); // no secure link, nothing begun
    recorder->disconnectFromDevice();
    ASSERT_TRUE(recorder->waitFor("disconnected " + kMac));
    sim.setFault(PellixSimulation::Fault::TlsFailure, false);

    sim.setFault(PellixSimulation::Fault::WrongPassword, true);
    recorder->connectToDevice(kMac);
    ASSERT_TRUE(recorder->waitFor("password?"));
    recorder->sendPassword("2468");
    ASSERT_TRUE(recorder->waitFor("verdict 2"));
    EXPECT_FALSE(sim.isAuthenticated());
}

TEST_F(Simulation, ModbusRequestsReachTheSensorRegisters)
{
    connectAuthenticated();
    const json read = modbus({{"reqId", "1"}, {"id", 1}, {"fc", 3}, {"regAddr", 16}, {"numRegs", 2}, {"dataType", "uint32"},
                              {"endianness", "ABCD"}, {"data", "00000000"}, {"timeout", 3000}});
    // 340 is 0x154, so the uint32 in ABCD order reads as bytes 00 00 01 54.
    EXPECT_EQ(read, json::parse(R"({"reqId":"1","id":1,"fc":3,"data":["00","00","01","54"]})"));

    const json flt = modbus({{"reqId", "2"}, {"id", 1}, {"fc", 3}, {"regAddr", 1000}, {"numRegs", 2}});
    EXPECT_EQ(flt["data"], json::parse(R"(["42","C8","00","00"])"));

    // Authentication state: master PIN set, no user PIN, 3 s lock time.
    const json auth = modbus({{"reqId", "3"}, {"id", 1}, {"fc", 3}, {"regAddr", 4502}, {"numRegs", 2}});
    EXPECT_EQ(auth["data"], json::parse(R"(["00","03","00","01"])"));

    const json missing = modbus({{"reqId", "4"}, {"id", 1}, {"fc", 3}, {"regAddr", 3}, {"numRegs", 1}});
    // 131 is function code 3 with the Modbus exception bit (0x80) set; error 2 is an illegal data
    // address, because register 3 is not configured.
    EXPECT_EQ(missing["fc"], 131);
    EXPECT_EQ(missing["error"], 2);

    const json otherUnit = modbus({{"reqId", "5"}, {"id", 2}, {"fc", 3}, {"regAddr", 16}, {"numRegs", 2}});
    // The sensor answers unit 1 only, so a request for unit 2 gets error 11 instead of a register
    // exception.
    EXPECT_EQ(otherUnit["error"], 11);

    const json write = modbus({{"reqId", "6"}, {"id", 1}, {"fc", 16}, {"regAddr", 1000}, {"numRegs", 2}, {"data", "3F800000"}});
    EXPECT_EQ(write["fc"], 16);
    // The first of the two written words, 0x3F80, is the high word of float 1.0.
    EXPECT_EQ(PellixSimulation::instance().sensorRegister(kMac, 1000), 0x3F80);
}

TEST_F(Simulation, ModbusRequestsWithNumbersOutOfRangeAreRefused)
{
    connectAuthenticated();
    // Puts 1e300 into one numeric field at a time. No answer comes; an error event mentioning "out
    // of range" does.
    for (const char *field : {"id", "fc", "regAddr", "numRegs"}) {
        SCOPED_TRACE(field);
        json request = {{"reqId", "9"}, {"id", 1}, {"fc", 3}, {"regAddr", 16}, {"numRegs", 2}};
        request[field] = 1e300;
        const size_t before = withPrefix(recorder->events(), "error").size();
        recorder->sendModbusRequestJson(request.dump());
        ASSERT_TRUE(waitUntil([&] { return withPrefix(recorder->events(), "error").size() > before; }, 5000));
        EXPECT_NE(withPrefix(recorder->events(), "error").back().find("out of range"), std::string::npos);
    }
    // A structured request id is not echoed back.
    const size_t before = withPrefix(recorder->events(), "error").size();
    // reqId is an array here, so the error is reported without echoing the id.
    recorder->sendModbusRequestJson(R"({"reqId":[[[1]]],"id":1,"fc":3,"regAddr":16,"numRegs":2})");
    ASSERT_TRUE(waitUntil([&] { return withPrefix(recorder->events(), "error").size() > before; }, 5000));
}

TEST(SimulationConfig, NumbersOutOfRangeFailTheConfiguration)
{
    const std::string gateway = R"({"macAddress":"C0:FF:EE:00:00:07","name":"gw")";
    // Each tail adds one field with a value outside its range to an otherwise valid gateway, for
    // example mfcId 70000 or register value 65536, which are above 65535.
    const char *cases[] = {
        R"(,"rssi":1e300})", R"(,"cfgid":-1})", R"(,"mfcId":70000})", R"(,"pellixVersion":4294967296})",
        R"(,"sensor":{"unitId":256}})", R"(,"sensor":{"guardMask":-5}})",
        R"(,"sensor":{"registers":[{"address":70000,"u16":1}]}})", R"(,"sensor":{"registers":[{"address":1,"u16":65536}]}})",
        R"(,"sensor":{"registers":[{"address":1,"float":1e300}]}})", R"(,"sensor":{"registers":[{"address":1,"words":[1,-1]}]}})",
        R"(,"sensor":{"auth":{"remainingLockSeconds":1e10}}})",
    };
    for (const char *tail : cases) {
        SCOPED_TRACE(tail);
        std::string error;
        EXPECT_FALSE(PellixSimulation::instance().loadConfigJson(R"({"gateways":[)" + gateway + tail + "]}", &error));
        EXPECT_NE(error.find("out of range"), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(PellixSimulation::instance().loadConfigJson(R"({"timing":{"scanIntervalMs":1e300},"gateways":[]})", &error));
    // A whole-numbered float such as -70.0 is accepted where an integer is expected.
    EXPECT_TRUE(PellixSimulation::instance().loadConfigJson(R"({"gateways":[)" + gateway + R"(,"rssi":-70.0}]})", &error)) << error;
}

TEST_F(Simulation, GuardedWritesCheckTheirGuardWords)
{
    connectAuthenticated();
    // Builds a four-word write: the value's low word, its high word, then the check's low and high
    // words. The check is the register number repeated in both halves, XOR the value, XOR the
    // mask. For register 64444 (0xFBBC) that is 0xFBBCFBBC ^ value ^ mask.
    auto guarded = [](uint16_t reg, uint32_t value, uint32_t mask) {
        const uint32_t check = (uint32_t(reg) << 16 | reg) ^ value ^ mask;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%04X%04X%04X%04X", value & 0xFFFF, value >> 16, check & 0xFFFF, check >> 16);
        return json{{"reqId", "9"}, {"id", 1}, {"fc", 16}, {"regAddr", reg}, {"numRegs", 4}, {"data", hex}};
    };
    auto &sim = PellixSimulation::instance();
    // A check built with the wrong mask is refused with error 3 (illegal data value), and factory
    // mode stays off.
    EXPECT_EQ(modbus(guarded(64444, 0x12345678, kMask ^ 1))["error"], 3);
    EXPECT_FALSE(sim.sensorFactoryMode(kMac));
    // The value equals the configured factoryCode 0x12345678, so the write succeeds and factory
    // mode goes on; writing its complement turns it off again.
    EXPECT_EQ(modbus(guarded(64444, 0x12345678, kMask))["fc"], 16);
    EXPECT_TRUE(sim.sensorFactoryMode(kMac));
    EXPECT_EQ(modbus(guarded(64444, ~0x12345678u, kMask))["fc"], 16);
    EXPECT_FALSE(sim.sensorFactoryMode(kMac));
    // A correctly guarded write to the restart register counts one restart.
    EXPECT_EQ(modbus(guarded(64448, 0, kMask))["fc"], 16);
    EXPECT_EQ(sim.sensorRestarts(kMac), 1);
}

TEST_F(Simulation, ARequestedFileComesInChunks)
{
    connectAuthenticated();
    EXPECT_EQ(recorder->requestFile("/loggerData/History.log"), FT_RESP_ACCEPTED);
    ASSERT_TRUE(recorder->waitFor("end"));
    const DATA_ARRAY data = recorder->received();
    EXPECT_EQ(std::string(data.begin(), data.end()), "0123456789ABCDEFGHIJ");
    // 20 bytes at fileChunkSize 8 arrive as 8 + 8 + 4.
    EXPECT_EQ(withPrefix(recorder->events(), "data"), (std::vector<std::string>{"data 8", "data 8", "data 4"}));
    EXPECT_TRUE(recorder->has("status 0"));
    EXPECT_TRUE(recorder->has("announce History.log 20"));
    EXPECT_TRUE(recorder->has("progress 20/20"));

    // A request for a missing file is still accepted at first; the gateway's answer arrives later
    // as "status 1".
    EXPECT_EQ(recorder->requestFile("/loggerData/D9.log"), FT_RESP_ACCEPTED);
    ASSERT_TRUE(recorder->waitFor("status 1"));

    // Refusing the announce makes the transfer end with response 1.
    recorder->announceAnswer = FT_RESP_REJECTED;
    recorder->requestFile("/loggerData/History.log");
    ASSERT_TRUE(recorder->waitFor("response 1"));
}

TEST_F(Simulation, ASentFileArrivesOrIsInterrupted)
{
    connectAuthenticated();
    const DATA_ARRAY firmware(30, 0xAB);
    // An empty file is refused at once with FT_RESP_SIZE_ERROR, before anything is sent.
    EXPECT_EQ(recorder->sendFile("fw.upk", DATA_ARRAY{}), FT_RESP_SIZE_ERROR);
    EXPECT_EQ(recorder->sendFile("fw.upk", firmware), FT_RESP_ACCEPTED);
    ASSERT_TRUE(recorder->waitFor("response 4"));
    EXPECT_EQ(PellixSimulation::instance().receivedFile(kMac, "fw.upk"), firmware);
    EXPECT_EQ(withPrefix(recorder->events(), "progress").back(), "progress 30/30");

    // With InterruptedTransfer on, the send ends with response 3 and the gateway stores nothing
    // under that name.
    PellixSimulation::instance().setFault(PellixSimulation::Fault::InterruptedTransfer, true);
    EXPECT_EQ(recorder->sendFile("fw2.upk", firmware), FT_RESP_ACCEPTED);
    ASSERT_TRUE(recorder->waitFor("response 3"));
    EXPECT_FALSE(PellixSimulation::instance().receivedFile(kMac, "fw2.upk"));
}

TEST_F(Simulation, FileOperationsNeedTheEndpointAndAuthentication)
{
    // A request with no connection is rejected; once authenticated but without a file endpoint it
    // is not supported.
    EXPECT_EQ(recorder->requestFile("/loggerData/History.log"), FT_RESP_REJECTED);
    recorder->connectToDevice(kMac);
    ASSERT_TRUE(recorder->waitFor("password?"));
    recorder->sendPassword("2468");
    ASSERT_TRUE(recorder->waitFor("verdict 1"));
    EXPECT_EQ(recorder->requestFile("/loggerData/History.log"), FT_RESP_NOT_SUPPORTED);
    recorder->registerFileEndpoint(recorder->getFileEndpoint());
    EXPECT_EQ(recorder->deleteFile("/loggerData/History.log"), FT_RESP_ACCEPTED);
    ASSERT_TRUE(recorder->waitFor("status 0"));
    EXPECT_FALSE(PellixSimulation::instance().gatewayFile(kMac, "/loggerData/History.log"));
}

TEST_F(Simulation, PlaceholderKeysSayWhatTheyAre)
{
    EXPECT_TRUE(recorder->requestPrivateKey(SSL_FMT_DER));
    ASSERT_TRUE(waitUntil([&] { return !withPrefix(recorder->events(), "key").empty(); }, 5000));
    EXPECT_NE(withPrefix(recorder->events(), "key").front().find("not a key"), std::string::npos);
    EXPECT_FALSE(recorder->setPrivateRsaKey({}));
}

TEST_F(Simulation, DetachWaitsForARunningCallback)
{
    // An announce that blocks until released; detaching must wait for it to return.
    struct Blocking : public PellixfileInterface {
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
        std::atomic<bool> returned{false};
        ft_status_code onFileRequest(const std::string &) override
        {
            entered = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            returned = true;
            return FT_STATUS_FOUND;
        }
    };
    auto blocking = std::make_unique<Blocking>();
    // The gateway's request goes to the Blocking object just made; get() below yields the
    // callback's answer.
    auto answer = PellixSimulation::instance().gatewayRequestsFile("/x");
    ASSERT_TRUE(waitUntil([&] { return blocking->entered.load(); }, 5000));
    // Releases the callback 20 ms later from another thread, while the test thread is blocked in
    // detachCallbacks.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        blocking->release = true;
    });
    blocking->detachCallbacks();
    EXPECT_TRUE(blocking->returned);
    releaser.join();
    EXPECT_EQ(answer.get(), FT_STATUS_FOUND);
}

// Reads a full bluetoothData record. For example, version "1.2.3" packs one byte per part, high
// byte first, into 0x01020300. The copy keeps the register map. Text that is not JSON, a record
// without a gateway, and keys of the wrong JSON type each set lastError.
TEST(JsonConfigRecord, ReadsTheKeysAndReportsUnusableTexts)
{
    const JsonConfig config(R"({"bluetoothData":{"gateway":{"name":"RQ","location":"L","version":"1.2.3","cfgid":7,
        "advertising":{"interval":100,"encrypted":true,"srtype":2,"update":5},
        "connection":{"encrypted":true,"cp":{"minCi":15,"maxCi":30,"slaveLat":1,"conTout":400}}},
        "advValues":[{"index":0,"name":"Flow","valueId":"IdFlow","unitId":14,"enabled":true}],
        "registers":[{"id":"IdFlow","datatype":1}],"datatypes":[{"type":1,"options":[{"value":0,"label":"off"},{"value":1,"label":"on","format":"%.1f"}],"format":"%.2f"}]}})");
    EXPECT_EQ(config.lastError(), 0);
    EXPECT_EQ(config.configId(), 7u);
    EXPECT_STREQ(config.gatewayNameId(), "RQ");
    EXPECT_EQ(config.cfgVersionUint(), 0x01020300u);
    EXPECT_EQ(config.cpMaxInterval_ms(), 30);
    EXPECT_EQ(config.deviceRegisters().at("IdFlow").datatype, 1);
    EXPECT_EQ(config.dataTypeMap().at(1).options.at(0).label, "off");
    ASSERT_EQ(config.advValues().size(), 1u);
    EXPECT_EQ(config.advValues().at(0).valueId, "IdFlow"); // an advertised value names its register
    EXPECT_EQ(config.dataTypeMap().at(1).format, "%.2f");
    EXPECT_EQ(config.dataTypeMap().at(1).options.at(1).format, "%.1f");
    const JsonConfig copy = config;
    EXPECT_EQ(copy.deviceRegisters().size(), 1u);

    EXPECT_NE(JsonConfig("not json").lastError(), 0);
    EXPECT_NE(JsonConfig(R"({"bluetoothData":{}})").lastError(), 0);
    EXPECT_NE(JsonConfig(R"({"bluetoothData":{"gateway":{"cfgid":"7"}}})").lastError(), 0);
    EXPECT_NE(JsonConfig(R"({"bluetoothData":{"gateway":{"cfgid":7,"name":5}}})").lastError(), 0);

    // Numbers the record's fields cannot hold are bad values, not truncated or cast.
    const char *outOfRange[] = {
        R"("advertising":{"srtype":300})", R"("advertising":{"interval":1e300})", R"("advertising":{"update":-1e300})",
        R"("connection":{"cp":{"minCi":70000}})", R"("connection":{"cp":{"conTout":-1}})",
    };
    for (const char *part : outOfRange) {
        SCOPED_TRACE(part);
        const JsonConfig bad(std::string(R"({"bluetoothData":{"gateway":{"cfgid":7,)") + part + "}}}");
        EXPECT_EQ(bad.lastError(), JsonConfig::ErrBadValue);
    }
    EXPECT_NE(JsonConfig(R"({"bluetoothData":{"gateway":{"cfgid":7},"advValues":[{"index":3e9}]}})").lastError(), 0);
}
