#include "pellix_lib/sim_engine.h"

#include "qr_utils/json_bounded.h"

#include "pellix_lib/json_number.h"
#include "pellix_lib/logger_lib_c.h"
#include "pellix_lib/pellix_application_interface.h"
#include "pellix_lib/pellix_file_interface.h"
#include "pellix_lib/pellix_security_interface.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

using nlohmann::json;
using nlohmann::ordered_json;

namespace pellix_sim {

namespace {

constexpr const char *kTag = "PellixSim";
constexpr const char *kNoMac = "00:00:00:00:00:00";

thread_local std::vector<const void *> t_runningCalls;

// Stand-ins for the key and certificate that a real gateway library would generate.
const char *const kPlaceholderKeyPem = "-----BEGIN PLACEHOLDER PRIVATE KEY-----\n"
                                       "Simulation only: this is not a key and secures nothing.\n"
                                       "-----END PLACEHOLDER PRIVATE KEY-----\n";
const char *const kPlaceholderKeyDer = "PLACEHOLDER-DER-KEY: simulation only, not a key";
const char *const kPlaceholderCertificate = "-----BEGIN PLACEHOLDER CERTIFICATE-----\n"
                                            "Simulation only: this is not a certificate.\n"
                                            "-----END PLACEHOLDER CERTIFICATE-----\n";

DATA_ARRAY bytesOf(const std::string &text)
{
    return DATA_ARRAY(text.begin(), text.end());
}

std::string hexByte(uint8_t b)
{
    char out[3];
    std::snprintf(out, sizeof out, "%02X", b);
    return out;
}

std::optional<DATA_ARRAY> fromHex(const std::string &text)
{
    if (text.size() % 2)
        return std::nullopt;
    DATA_ARRAY out;
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned value;
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            std::sscanf(text.substr(i, 2).c_str(), "%2x", &value) != 1)
            return std::nullopt;
        out.push_back(static_cast<uint8_t>(value));
    }
    return out;
}

std::string baseName(const std::string &url)
{
    const auto slash = url.find_last_of('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

uint32_t floatBits(double value)
{
    const float f = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

std::chrono::milliseconds ms(int value)
{
    return std::chrono::milliseconds(std::max(0, value));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Worker

Worker::Worker() : m_thread([this] { run(); }) {}

Worker::~Worker()
{
    stop();
}

void Worker::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_tasks.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void Worker::post(std::function<void()> task, std::chrono::milliseconds delay)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_tasks.emplace(std::make_pair(Clock::now() + delay, m_sequence++), std::move(task));
    }
    m_wake.notify_all();
}

void Worker::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_tasks.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const auto due = m_tasks.begin()->first.first;
        if (Clock::now() < due) {
            m_wake.wait_until(lock, due);
            continue;
        }
        auto task = std::move(m_tasks.begin()->second);
        m_tasks.erase(m_tasks.begin());
        lock.unlock();
        task();
        lock.lock();
    }
}

// ---------------------------------------------------------------------------------------
// CallbackHub

void CallbackHub::enter(const void *target)
{
    t_runningCalls.push_back(target);
}

void CallbackHub::leave(const void *target)
{
    t_runningCalls.pop_back();
    {
        std::lock_guard lock(m_mutex);
        if (--m_running[target] == 0)
            m_running.erase(target);
    }
    m_idle.notify_all();
}

void CallbackHub::detach(const void *object)
{
    std::unique_lock lock(m_mutex);
    auto drop = [object](auto &list) {
        list.erase(std::remove_if(list.begin(), list.end(), [object](auto *o) { return o == object; }), list.end());
    };
    drop(m_app);
    drop(m_security);
    drop(m_file);
    // A call into the object on this very thread (a callback that detaches) cannot be waited for.
    const auto own = std::count(t_runningCalls.begin(), t_runningCalls.end(), object);
    m_idle.wait(lock, [&] {
        auto it = m_running.find(object);
        return it == m_running.end() || it->second <= own;
    });
}

// ---------------------------------------------------------------------------------------
// Engine: set-up and configuration

// The simulation named by PELLIX_SIM_CONFIG: its text and its path (both empty when unset).
static std::pair<std::string, std::string> environmentConfig()
{
    const char *path = std::getenv("PELLIX_SIM_CONFIG");
    if (!path || !*path)
        return {};
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return {text.str(), path};
}

Engine &Engine::instance()
{
    static const auto config = environmentConfig();
    static Engine engine(config.first, config.second);
    return engine;
}

Engine::Engine(const std::string &configText, const std::string &configName)
{
    LoggerLibC::instance(); // outlives the engine
    m_linkWorker = std::make_unique<Worker>();
    m_fileWorker = std::make_unique<Worker>();
    if (configText.empty() && configName.empty())
        return;
    std::string error = "cannot read the file";
    if (configText.empty() || !loadConfig(configText, &error))
        log(LoggerLibC::LevelError, "Cannot load simulation " + configName + ": " + error);
    else
        log(LoggerLibC::LevelInfo, "Simulation loaded from " + configName);
}

Engine::~Engine()
{
    // Both threads stop while both workers still exist: a scan report running on the
    // link thread, or a file task, posts to a worker that is stopping, never to a freed one.
    m_linkWorker->stop();
    m_fileWorker->stop();
}

void Engine::log(int level, const std::string &text)
{
    LoggerLibC::instance().addMessage(level, kTag, text);
}

bool Engine::loadConfig(const std::string &text, std::string *error)
{
    auto fail = [error](const std::string &why) {
        if (error)
            *error = why;
        return false;
    };
    const json root = parseJsonWithinOrDiscarded<json>(text);
    if (root.is_discarded() || !root.is_object())
        return fail("not a JSON object");
    Timing timing;
    Faults faults;
    std::vector<SimGateway> gateways;
    int level = LoggerLibC::LevelInfo;
    try {
        level = checkedNumberOr<int>(root, "logLevel", LoggerLibC::LevelInfo);
        const json t = root.value("timing", json::object());
        timing.scanIntervalMs = checkedNumberOr(t, "scanIntervalMs", timing.scanIntervalMs);
        timing.linkStepMs = checkedNumberOr(t, "linkStepMs", timing.linkStepMs);
        timing.answerDelayMs = checkedNumberOr(t, "answerDelayMs", timing.answerDelayMs);
        timing.connectTimeoutMs = checkedNumberOr(t, "connectTimeoutMs", timing.connectTimeoutMs);
        timing.slowAnswerMs = checkedNumberOr(t, "slowAnswerMs", timing.slowAnswerMs);
        timing.fileChunkSize = std::max(1, checkedNumberOr(t, "fileChunkSize", timing.fileChunkSize));
        timing.fileChunkDelayMs = checkedNumberOr(t, "fileChunkDelayMs", timing.fileChunkDelayMs);
        const json f = root.value("faults", json::object());
        faults.noAnswer = f.value("noAnswer", false);
        faults.wrongPassword = f.value("wrongPassword", false);
        faults.tlsFailure = f.value("tlsFailure", false);
        faults.slowAnswers = f.value("slowAnswers", false);
        faults.interruptedTransfer = f.value("interruptedTransfer", false);

        const json gatewayList = root.value("gateways", json::array());
        for (const json &g : gatewayList) {
            SimGateway gw;
            gw.mac = g.at("macAddress").get<std::string>();
            gw.name = g.value("name", std::string("Gateway"));
            gw.location = g.value("location", std::string());
            gw.rssi = checkedNumberOr(g, "rssi", -60);
            gw.cfgid = checkedNumberOr(g, "cfgid", 0u);
            if (g.contains("mfcId") && !g["mfcId"].is_null())
                gw.mfcId = checkedNumber<uint16_t>(g["mfcId"], "mfcId");
            if (g.contains("password") && !g["password"].is_null())
                gw.password = g["password"].get<std::string>();
            gw.pellixVersion = checkedNumberOr(g, "pellixVersion", 0x01010000u);
            gw.deviceVersion = checkedNumberOr(g, "deviceVersion", 0u);
            gw.modbusVersion = checkedNumberOr(g, "modbusVersion", 0u);
            gw.advValuesJson = g.value("advValues", json::array()).dump();

            const json s = g.value("sensor", json::object());
            SimSensor &sensor = gw.sensor;
            sensor.unitId = checkedNumberOr(s, "unitId", uint8_t(1));
            if (s.contains("guardMask") && !s["guardMask"].is_null())
                sensor.guardMask = checkedNumber<uint32_t>(s["guardMask"], "guardMask");
            if (s.contains("factoryCode"))
                sensor.setU32(0, checkedNumber<uint32_t>(s["factoryCode"], "factoryCode"));
            const json auth = s.value("auth", json::object());
            sensor.masterPinSet = auth.value("masterPinSet", false);
            sensor.userPinSet = auth.value("userPinSet", false);
            sensor.authLocked = auth.value("authLocked", false);
            sensor.remainingLockSeconds = checkedNumberOr(auth, "remainingLockSeconds", uint16_t(0));
            const json registers = s.value("registers", json::array());
            for (const json &r : registers) {
                const auto address = checkedNumber<uint16_t>(r.at("address"), "address");
                if (r.contains("u16"))
                    sensor.registers[address] = checkedNumber<uint16_t>(r["u16"], "u16");
                else if (r.contains("u32"))
                    sensor.setU32(address, checkedNumber<uint32_t>(r["u32"], "u32"));
                else if (r.contains("float"))
                    sensor.setU32(address, floatBits(checkedNumber<float>(r["float"], "float")));
                else if (r.contains("words")) {
                    uint16_t a = address;
                    for (const json &w : r["words"])
                        sensor.registers[a++] = checkedNumber<uint16_t>(w, "words");
                } else
                    return fail("register " + std::to_string(address) + " has no value");
            }
            sensor.initialRegisters = sensor.registers;

            const json files = g.value("files", json::object());
            for (const auto &[path, content] : files.items()) {
                if (content.contains("text")) {
                    gw.files[path] = bytesOf(content["text"].get<std::string>());
                } else if (content.contains("hex")) {
                    auto bytes = fromHex(content["hex"].get<std::string>());
                    if (!bytes)
                        return fail("file " + path + " has malformed hex content");
                    gw.files[path] = *bytes;
                } else {
                    return fail("file " + path + " has neither text nor hex content");
                }
            }
            gateways.push_back(std::move(gw));
        }
    } catch (const json::exception &e) {
        return fail(e.what());
    } catch (const std::out_of_range &e) {
        return fail(e.what());
    }

    LoggerLibC::instance().setLogLevel(level);
    std::lock_guard lock(m_mutex);
    m_timing = timing;
    m_faults = faults;
    m_gateways = std::move(gateways);
    m_link = Link::Idle;
    m_current = -1;
    ++m_session;
    ++m_scanGeneration;
    m_tlsDone = m_authenticated = false;
    m_endpointRegistered = false;
    m_privateKeySet = false;
    m_transfer = Transfer();
    m_fcbs.clear();
    m_nextHandle = 1;
    mfcFilter = 0;
    initializeTexts.clear();
    addedConfigIds.clear();
    m_configs.clear();
    privateKeys.clear();
    configsSent.clear();
    return true;
}

SimGateway *Engine::gateway(const std::string &mac)
{
    for (auto &gw : m_gateways)
        if (gw.mac == mac)
            return &gw;
    return nullptr;
}

std::string Engine::connectedMacLocked() const
{
    return m_link == Link::Connected && m_current >= 0 ? m_gateways[size_t(m_current)].mac : std::string();
}

std::chrono::milliseconds Engine::answerDelayLocked() const
{
    return ms(m_faults.slowAnswers ? m_timing.slowAnswerMs : m_timing.answerDelayMs);
}

bool Engine::sessionAlive(uint64_t session)
{
    std::lock_guard lock(m_mutex);
    return session == m_session;
}

// ---------------------------------------------------------------------------------------
// Application interface

void Engine::initialize(const std::string &config)
{
    {
        std::lock_guard lock(m_mutex);
        initializeTexts.push_back(config);
    }
    log(LoggerLibC::LevelInfo, "initialize: configuration of " + std::to_string(config.size()) + " bytes");
}

void Engine::addConfig(uint32_t id, JsonConfig *config)
{
    std::lock_guard lock(m_mutex);
    m_configs.emplace_back(config);
    addedConfigIds.push_back(id);
}

uint32_t Engine::configId(const std::string &mac)
{
    std::lock_guard lock(m_mutex);
    const SimGateway *gw = gateway(mac);
    return gw ? gw->cfgid : 0;
}

std::shared_ptr<FileEndpoint> Engine::fileEndpoint()
{
    std::lock_guard lock(m_mutex);
    if (!m_endpoint)
        m_endpoint = std::make_shared<FileEndpoint>(1);
    return m_endpoint;
}

void Engine::setMfcIdFilter(uint16_t mfcId)
{
    std::lock_guard lock(m_mutex);
    mfcFilter = mfcId;
}

std::string Engine::gatewayJsonLocked(const SimGateway &gw) const
{
    ordered_json entry;
    entry["macAddress"] = gw.mac;
    entry["bluetoothId"] = gw.mac;
    entry["gatewayname"] = gw.name;
    entry["location"] = gw.location;
    entry["rssi"] = gw.rssi;
    entry["cfgid"] = gw.cfgid;
    entry["pellixversion"] = gw.pellixVersion;
    entry["legAdvVersion"] = 1;
    entry["flags"] = 0;
    entry["error"] = 0;
    entry["isConnected"] = m_link == Link::Connected && m_current >= 0 && &m_gateways[size_t(m_current)] == &gw;
    entry["advValues"] = ordered_json::parse(gw.advValuesJson);
    return entry.dump();
}

void Engine::scan()
{
    uint64_t generation;
    int interval;
    {
        std::lock_guard lock(m_mutex);
        if (m_link == Link::Connecting || m_link == Link::Connected) {
            generation = 0;
        } else if (m_link == Link::Scanning) {
            return;
        } else {
            m_link = Link::Scanning;
            generation = ++m_scanGeneration;
        }
        interval = m_timing.linkStepMs;
    }
    if (!generation) {
        log(LoggerLibC::LevelError, "scan: not possible while a gateway is connected");
        return;
    }
    log(LoggerLibC::LevelInfo, "Scan started");
    m_linkWorker->post([this] {
        m_hub.app([](PellixapplicationInterface *a) { a->onDeviceStateChanged(kNoMac, PELLIX_STATE_SCANNING, "scanning"); });
    });
    m_linkWorker->post([this, generation] { scanReport(generation); }, ms(interval));
}

void Engine::scanReport(uint64_t generation)
{
    std::list<std::string> texts;
    int interval;
    {
        std::lock_guard lock(m_mutex);
        if (m_link != Link::Scanning || generation != m_scanGeneration)
            return;
        for (const auto &gw : m_gateways)
            if (!mfcFilter || !gw.mfcId || *gw.mfcId == mfcFilter)
                texts.push_back(gatewayJsonLocked(gw));
        interval = m_timing.scanIntervalMs;
    }
    m_hub.app([&](PellixapplicationInterface *a) { a->onDeviceList(texts); });
    m_linkWorker->post([this, generation] { scanReport(generation); }, ms(interval));
}

void Engine::stopScan()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_link != Link::Scanning)
            return;
        m_link = Link::Idle;
        ++m_scanGeneration;
    }
    log(LoggerLibC::LevelInfo, "Scan stopped");
    m_linkWorker->post([this] {
        m_hub.app([](PellixapplicationInterface *a) { a->onDeviceStateChanged(kNoMac, PELLIX_STATE_IDLE, "idle"); });
    });
}

void Engine::connect(const std::string &mac)
{
    uint64_t session;
    bool reachable;
    int step;
    int timeout;
    {
        std::lock_guard lock(m_mutex);
        if (m_link == Link::Connecting || m_link == Link::Connected) {
            session = 0;
        } else {
            if (m_link == Link::Scanning)
                ++m_scanGeneration;
            m_link = Link::Connecting;
            session = ++m_session;
            m_current = -1;
            for (size_t i = 0; i < m_gateways.size(); ++i)
                if (m_gateways[i].mac == mac)
                    m_current = int(i);
            m_tlsDone = m_authenticated = false;
            reachable = m_current >= 0 && !m_faults.noAnswer;
        }
        step = m_timing.linkStepMs;
        timeout = m_timing.connectTimeoutMs;
    }
    if (!session) {
        log(LoggerLibC::LevelWarning, "connectToDevice(" + mac + "): a connection exists already");
        return;
    }
    log(LoggerLibC::LevelInfo, "Connecting to " + mac);
    m_linkWorker->post([this, mac, session] {
        if (sessionAlive(session))
            m_hub.app([&](PellixapplicationInterface *a) { a->onDeviceStateChanged(mac, PELLIX_STATE_CONNECTING, "connecting"); });
    });
    if (!reachable) {
        m_linkWorker->post(
            [this, mac, session] {
                {
                    std::lock_guard lock(m_mutex);
                    if (session != m_session)
                        return;
                    m_link = Link::Idle;
                    m_current = -1;
                }
                log(LoggerLibC::LevelError, "Connection to " + mac + " timed out");
                m_hub.app([&](PellixapplicationInterface *a) { a->onError(-110, "Connection to " + mac + " timed out"); });
                m_hub.app([&](PellixapplicationInterface *a) { a->onDeviceStateChanged(mac, PELLIX_STATE_IDLE, "idle"); });
            },
            ms(timeout));
        return;
    }
    m_linkWorker->post([this, session] { connectPhaseConnected(session); }, ms(step));
}

void Engine::connectPhaseConnected(uint64_t session)
{
    std::string mac;
    pellix_remote_info_t info{};
    int step;
    {
        std::lock_guard lock(m_mutex);
        if (session != m_session)
            return;
        m_link = Link::Connected;
        const SimGateway &gw = m_gateways[size_t(m_current)];
        mac = gw.mac;
        info.StructVersion = 1;
        info.AdvVersion = 1;
        info.ExtAdvVersion = 1;
        info.PellixVersion = gw.pellixVersion;
        info.DeviceVersion = gw.deviceVersion;
        info.ModbusVersion = gw.modbusVersion;
        info.Flags = gw.password ? 1 : 0;
        step = m_timing.linkStepMs;
    }
    log(LoggerLibC::LevelInfo, "Connected to " + mac);
    m_hub.app([&](PellixapplicationInterface *a) { a->onConnected(mac); });
    m_hub.app([&](PellixapplicationInterface *a) { a->onDeviceStateChanged(mac, PELLIX_STATE_CONNECTED, "connected"); });
    m_hub.app([](PellixapplicationInterface *a) { a->onMtuSizeChanged(); });
    m_hub.app([](PellixapplicationInterface *a) { a->onConnectionUpdated(); });
    m_hub.app([&](PellixapplicationInterface *a) { a->onConfigRemoteInfoReceived(info); });
    m_linkWorker->post([this, session] { connectPhaseTls(session); }, ms(step));
}

void Engine::connectPhaseTls(uint64_t session)
{
    bool failure;
    int step;
    {
        std::lock_guard lock(m_mutex);
        if (session != m_session)
            return;
        failure = m_faults.tlsFailure;
        step = m_timing.linkStepMs;
    }
    auto tls = [this, session](int status, const char *text, int error, const char *errorText) {
        if (sessionAlive(session))
            m_hub.security([&](PellixsecurityInterface *s) { s->onTlsStatus(status, text, error, errorText); });
    };
    tls(PELLIX_TLS_WAIT4CERT, "wait4cert", 0, "");
    tls(PELLIX_TLS_WAIT4HELLO, "wait4hello", 0, "");
    if (failure) {
        log(LoggerLibC::LevelError, "TLS handshake failed (simulated)");
        tls(PELLIX_TLS_ERROR, "error", -9984, "X509 - Certificate verification failed (simulated)");
        return;
    }
    tls(PELLIX_TLS_WAIT4HASH, "wait4hash", 0, "");
    {
        std::lock_guard lock(m_mutex);
        if (session != m_session)
            return;
        m_tlsDone = true;
    }
    tls(PELLIX_TLS_HANDSHAKE_COMPLETE, "handshakeComplete", 0, "");
    m_linkWorker->post([this, session] { connectPhasePassword(session); }, ms(step));
}

void Engine::connectPhasePassword(uint64_t session)
{
    bool hasPassword;
    {
        std::lock_guard lock(m_mutex);
        if (session != m_session)
            return;
        hasPassword = m_gateways[size_t(m_current)].password.has_value();
        if (!hasPassword)
            m_authenticated = true;
    }
    if (hasPassword)
        m_hub.security([](PellixsecurityInterface *s) { s->onPasswordRequest(); });
    else
        m_hub.security([](PellixsecurityInterface *s) { s->onPasswordResponse(PELLIX_PW_ACCEPTED, "No password set"); });
}

void Engine::disconnect()
{
    endLink({});
}

void Engine::dropLink(int code, const std::string &reason)
{
    endLink(Drop{code, reason});
}

void Engine::endLink(std::optional<Drop> drop)
{
    std::string mac;
    uint64_t session;
    int step;
    {
        std::lock_guard lock(m_mutex);
        if (m_link != Link::Connecting && m_link != Link::Connected)
            return;
        mac = m_current >= 0 ? m_gateways[size_t(m_current)].mac : std::string(kNoMac);
        m_link = Link::Idle;
        m_current = -1;
        session = ++m_session;
        m_tlsDone = m_authenticated = false;
        m_endpointRegistered = false; // each connection registers its own
        if (m_transfer.active)
            m_transfer.cancelled = true;
        step = m_timing.linkStepMs;
    }
    if (drop)
        log(LoggerLibC::LevelError, "Connection to " + mac + " lost: " + drop->reason);
    else
        log(LoggerLibC::LevelInfo, "Disconnecting from " + mac);
    m_linkWorker->post(
        [this, mac, session, drop] {
            if (!sessionAlive(session))
                return;
            // A gateway that went away says why before the link ends.
            if (drop)
                m_hub.app([&](PellixapplicationInterface *a) { a->onError(drop->code, drop->reason); });
            m_hub.app([&](PellixapplicationInterface *a) { a->onDisconnected(mac); });
            m_hub.security([](PellixsecurityInterface *s) { s->onCloseSession(); });
            m_hub.file([](PellixfileInterface *f) { f->onDisconnected(); });
            m_hub.app([&](PellixapplicationInterface *a) { a->onDeviceStateChanged(mac, PELLIX_STATE_IDLE, "idle"); });
        },
        ms(step));
}

// A request of the application's Modbus JSON:
//   {"reqId":"1","id":1,"fc":3,"regAddr":14,"numRegs":2,"dataType":"uint32","endianness":"ABCD",
//    "data":"00000000","timeout":3000}
// answered as {"reqId":"1","id":1,"fc":3,"data":["00","01","51","80"]}, or for an exception
// {"reqId":"1","id":1,"fc":131,"error":2}.
std::string Engine::modbusAnswerLocked(const std::string &request, std::string *error)
{
    const json req = parseJsonWithinOrDiscarded<json>(request);
    if (req.is_discarded() || !req.is_object()) {
        *error = "Modbus request is not a JSON object";
        return {};
    }
    ordered_json answer;
    try {
        const json &reqId = req.at("reqId");
        // Text or a number; a foreign structure is never serialised back.
        if (!reqId.is_string() && !reqId.is_number()) {
            *error = "Modbus request incomplete: reqId is neither text nor a number";
            return {};
        }
        answer["reqId"] = reqId.is_string() ? reqId.get<std::string>() : reqId.dump();
        const int unit = checkedNumber<int>(req.at("id"), "id");
        const int fc = checkedNumber<int>(req.at("fc"), "fc");
        const int address = checkedNumber<int>(req.at("regAddr"), "regAddr");
        const int count = checkedNumberOr(req, "numRegs", 1);
        answer["id"] = unit;
        DATA_ARRAY data;
        if (fc == 6 || fc == 16) {
            auto bytes = fromHex(req.value("data", std::string()));
            if (!bytes) {
                answer["fc"] = fc | 0x80;
                answer["error"] = SimSensor::kIllegalDataValue;
                return answer.dump();
            }
            data = *bytes;
        }
        SimSensor &sensor = m_gateways[size_t(m_current)].sensor;
        if (unit != sensor.unitId) {
            answer["fc"] = fc | 0x80;
            answer["error"] = 11; // gateway target did not respond
            return answer.dump();
        }
        if (address < 0 || address > 0xFFFF || count < 0 || count > 0xFFFF) {
            answer["fc"] = fc | 0x80;
            answer["error"] = SimSensor::kIllegalDataAddress;
            return answer.dump();
        }
        const SimSensor::Answer result = sensor.handle(fc, uint16_t(address), uint16_t(count), data);
        if (result.exception) {
            answer["fc"] = fc | 0x80;
            answer["error"] = result.exception;
        } else {
            answer["fc"] = fc;
            ordered_json list = ordered_json::array();
            for (uint8_t b : result.data)
                list.push_back(hexByte(b));
            answer["data"] = list;
        }
    } catch (const json::exception &e) {
        *error = std::string("Modbus request incomplete: ") + e.what();
        return {};
    } catch (const std::out_of_range &e) {
        *error = std::string("Modbus request out of range: ") + e.what();
        return {};
    }
    return answer.dump();
}

void Engine::modbusRequestJson(const std::string &request)
{
    std::string refusal;
    uint64_t session = 0;
    std::chrono::milliseconds delay{};
    {
        std::lock_guard lock(m_mutex);
        if (m_link != Link::Connected)
            refusal = "Modbus request refused: no gateway connected";
        else if (!m_authenticated)
            refusal = "Modbus request refused: not authenticated";
        else if (!m_faults.noAnswer) {
            session = m_session;
            delay = answerDelayLocked();
        }
    }
    if (!refusal.empty()) {
        log(LoggerLibC::LevelError, refusal);
        m_linkWorker->post([this, refusal] { m_hub.app([&](PellixapplicationInterface *a) { a->onError(-1, refusal); }); });
        return;
    }
    if (!session) {
        log(LoggerLibC::LevelDebug, "Modbus request dropped (no answer)");
        return;
    }
    m_linkWorker->post(
        [this, request, session] {
            std::string answer;
            std::string error;
            {
                std::lock_guard lock(m_mutex);
                if (session != m_session)
                    return;
                answer = modbusAnswerLocked(request, &error);
            }
            if (answer.empty()) {
                log(LoggerLibC::LevelError, error);
                m_hub.app([&](PellixapplicationInterface *a) { a->onError(50, error); });
                return;
            }
            m_hub.app([&](PellixapplicationInterface *a) { a->onModbusResponseJson(answer); });
        },
        delay);
}

void Engine::modbusRequest(int id, int fc, int regAddr, int numRegs)
{
    uint64_t session = 0;
    std::chrono::milliseconds delay{};
    {
        std::lock_guard lock(m_mutex);
        if (m_link == Link::Connected && m_authenticated && !m_faults.noAnswer) {
            session = m_session;
            delay = answerDelayLocked();
        }
    }
    if (!session) {
        log(LoggerLibC::LevelError, "Modbus request refused or dropped");
        return;
    }
    m_linkWorker->post(
        [this, id, fc, regAddr, numRegs, session] {
            SimSensor::Answer answer;
            int answerFc = fc;
            {
                std::lock_guard lock(m_mutex);
                if (session != m_session)
                    return;
                SimSensor &sensor = m_gateways[size_t(m_current)].sensor;
                if (id != sensor.unitId || fc == 6 || fc == 16)
                    answer.exception = id != sensor.unitId ? 11 : SimSensor::kIllegalFunction;
                else
                    answer = sensor.handle(fc, uint16_t(regAddr), uint16_t(numRegs), {});
                if (answer.exception) {
                    answerFc = fc | 0x80;
                    answer.data = {answer.exception};
                }
            }
            m_hub.app([&](PellixapplicationInterface *a) { a->onModbusResponse(id, answerFc, regAddr, answer.data); });
        },
        delay);
}

int Engine::sendConfig(const std::string &config)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_link != Link::Connected || !m_authenticated)
            return 0;
        configsSent.push_back(config);
    }
    // The gateway confirms by sending the configuration it now holds.
    m_linkWorker->post([this, config] { m_hub.app([&](PellixapplicationInterface *a) { a->onConfigReceived(config); }); });
    return 1;
}

// ---------------------------------------------------------------------------------------
// Security interface

bool Engine::requestPrivateKey(ssl_fmt_type_t format)
{
    const DATA_ARRAY key = bytesOf(format == SSL_FMT_DER ? kPlaceholderKeyDer : kPlaceholderKeyPem);
    m_linkWorker->post([this, key] { m_hub.security([&](PellixsecurityInterface *s) { s->onPrivateKeyGenerated(key); }); });
    return true;
}

bool Engine::setPrivateKey(const DATA_ARRAY &key)
{
    if (key.empty())
        return false;
    std::lock_guard lock(m_mutex);
    m_privateKeySet = true;
    privateKeys.push_back(key);
    return true;
}

bool Engine::genCertificate()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_privateKeySet)
            return false;
    }
    const DATA_ARRAY certificate = bytesOf(kPlaceholderCertificate);
    m_linkWorker->post(
        [this, certificate] { m_hub.security([&](PellixsecurityInterface *s) { s->onCertificateGenerated(certificate); }); });
    return true;
}

bool Engine::isPasswordValid(const std::string &password)
{
    if (password.size() < 4 || password.size() > 16)
        return false;
    return std::all_of(password.begin(), password.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

bool Engine::sendPassword(const std::string &password)
{
    uint64_t session;
    bool accepted;
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(m_mutex);
        if (m_link != Link::Connected || !m_tlsDone)
            return false;
        if (m_faults.noAnswer)
            return true;
        const SimGateway &gw = m_gateways[size_t(m_current)];
        accepted = !m_faults.wrongPassword && (!gw.password || *gw.password == password);
        session = m_session;
        delay = answerDelayLocked();
    }
    m_linkWorker->post(
        [this, session, accepted] {
            {
                std::lock_guard lock(m_mutex);
                if (session != m_session)
                    return;
                if (accepted)
                    m_authenticated = true;
            }
            m_hub.security([&](PellixsecurityInterface *s) {
                s->onPasswordResponse(accepted ? PELLIX_PW_ACCEPTED : PELLIX_PW_DECLINED,
                                      accepted ? "Password accepted" : "Password declined");
            });
        },
        delay);
    return true;
}

bool Engine::postPasswordChange(std::function<bool(SimGateway &)> change, const char *done, const char *notDone)
{
    uint64_t session;
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(m_mutex);
        if (m_link != Link::Connected || !m_tlsDone)
            return false;
        if (m_faults.noAnswer)
            return true;
        session = m_session;
        delay = answerDelayLocked();
    }
    m_linkWorker->post(
        [this, session, change = std::move(change), done, notDone] {
            bool changed = false;
            {
                std::lock_guard lock(m_mutex);
                if (session != m_session)
                    return;
                changed = change(m_gateways[size_t(m_current)]);
            }
            m_hub.security([&](PellixsecurityInterface *s) {
                s->onPasswordResponse(changed ? PELLIX_PW_ACCEPTED : PELLIX_PW_DECLINED, changed ? done : notDone);
            });
        },
        delay);
    return true;
}

bool Engine::setPassword(const std::string &oldPassword, const std::string &newPassword)
{
    return postPasswordChange(
        [this, oldPassword, newPassword](SimGateway &gw) {
            if (m_faults.wrongPassword || (gw.password && *gw.password != oldPassword) ||
                !isPasswordValid(newPassword))
                return false;
            gw.password = newPassword;
            gw.sensor.userPinSet = true;
            return true;
        },
        "Password changed", "Password not changed");
}

bool Engine::clearPassword(const std::string &oldPassword)
{
    return postPasswordChange(
        [this, oldPassword](SimGateway &gw) {
            if (m_faults.wrongPassword || !gw.password || *gw.password != oldPassword)
                return false;
            gw.password.reset();
            gw.sensor.userPinSet = false;
            return true;
        },
        "Password cleared", "Password not cleared");
}

bool Engine::isSecure()
{
    std::lock_guard lock(m_mutex);
    return m_link == Link::Connected && m_tlsDone;
}

remote_pw_status Engine::passwordStatus()
{
    std::lock_guard lock(m_mutex);
    if (m_link != Link::Connected)
        return REMOTE_PW_UNDETERMINED;
    return m_gateways[size_t(m_current)].password ? REMOTE_PW_SET : REMOTE_PW_NONE;
}

// ---------------------------------------------------------------------------------------
// File interface

struct Engine::Chunks {
    bool outgoing = false; // true: a file sent to the gateway
    int handle = 0;
    uint64_t session = 0;
    std::string name;
    DATA_ARRAY data;
    size_t offset = 0;
    int64_t start = 0;
};

int64_t Engine::tsc() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_start).count();
}

void Engine::registerEndpoint(std::shared_ptr<FileEndpoint> endpoint)
{
    std::lock_guard lock(m_mutex);
    m_endpointRegistered = endpoint != nullptr;
}

void Engine::unregisterEndpoint()
{
    std::lock_guard lock(m_mutex);
    m_endpointRegistered = false;
}

ft_response Engine::sendFile(const std::string &name, const DATA_ARRAY &data)
{
    auto job = std::make_shared<Chunks>();
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(m_mutex);
        if (name.empty() || data.empty())
            return FT_RESP_SIZE_ERROR;
        if (m_link != Link::Connected || !m_authenticated || m_transfer.active)
            return FT_RESP_REJECTED;
        if (!m_endpointRegistered)
            return FT_RESP_NOT_SUPPORTED;
        if (m_faults.noAnswer)
            return FT_RESP_ACCEPTED;
        job->outgoing = true;
        job->handle = m_nextHandle++;
        job->session = m_session;
        job->name = name;
        job->data = data;
        job->start = tsc();
        m_transfer = Transfer{true, job->handle, false, m_session};
        m_fcbs[job->handle] = file_ctrl_blk{job->handle, name, data.size(), job->start};
        delay = answerDelayLocked();
    }
    log(LoggerLibC::LevelInfo, "sendFile: " + name + ", " + std::to_string(data.size()) + " bytes");
    m_fileWorker->post(
        [this, job] {
            m_hub.file([&](PellixfileInterface *f) { f->onFileTransferResponse(job->handle, FT_RESP_ACCEPTED); });
            runChunk(job);
        },
        delay);
    return FT_RESP_ACCEPTED;
}

ft_response Engine::requestFile(const std::string &url)
{
    uint64_t session;
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(m_mutex);
        if (url.empty())
            return FT_RESP_REJECTED;
        if (m_link != Link::Connected || !m_authenticated || m_transfer.active)
            return FT_RESP_REJECTED;
        if (!m_endpointRegistered)
            return FT_RESP_NOT_SUPPORTED;
        if (m_faults.noAnswer)
            return FT_RESP_ACCEPTED;
        session = m_session;
        m_transfer = Transfer{true, 0, false, session};
        delay = answerDelayLocked();
    }
    log(LoggerLibC::LevelInfo, "requestFile: " + url);
    m_fileWorker->post([this, url, session] { runRequest(url, session); }, delay);
    return FT_RESP_ACCEPTED;
}

void Engine::runRequest(std::string url, uint64_t session)
{
    auto job = std::make_shared<Chunks>();
    {
        std::lock_guard lock(m_mutex);
        if (session != m_session) {
            m_transfer = Transfer();
            return;
        }
        SimGateway &gw = m_gateways[size_t(m_current)];
        auto it = gw.files.find(url);
        if (it == gw.files.end()) {
            m_transfer = Transfer();
            job.reset();
        } else {
            job->handle = m_nextHandle++;
            job->session = session;
            job->name = baseName(url);
            job->data = it->second;
            job->start = tsc();
            m_transfer.handle = job->handle;
            m_fcbs[job->handle] = file_ctrl_blk{job->handle, job->name, job->data.size(), job->start};
        }
    }
    if (!job) {
        log(LoggerLibC::LevelWarning, "requestFile: " + url + " not found");
        m_hub.file([](PellixfileInterface *f) { f->onStatus(FT_STATUS_NOT_FOUND, 0); });
        return;
    }
    m_hub.file([](PellixfileInterface *f) { f->onStatus(FT_STATUS_FOUND, 0); });
    // The application decides whether the file may come; this thread waits for it.
    ft_response answer = FT_RESP_NOT_SUPPORTED;
    m_hub.file([&](PellixfileInterface *f) { answer = f->onFileAnnounce(job->handle, job->name, job->data.size()); });
    if (answer != FT_RESP_ACCEPTED) {
        log(LoggerLibC::LevelWarning, "File " + job->name + " refused with " + std::to_string(int(answer)));
        finishTransfer(job->handle);
        m_hub.file([&](PellixfileInterface *f) { f->onFileTransferResponse(job->handle, FT_RESP_REJECTED); });
        return;
    }
    runChunk(job);
}

void Engine::finishTransfer(int handle)
{
    std::lock_guard lock(m_mutex);
    if (m_transfer.handle == handle)
        m_transfer = Transfer();
}

void Engine::runChunk(std::shared_ptr<Chunks> job)
{
    bool stop;
    bool interrupt;
    size_t chunkSize;
    int chunkDelay;
    {
        std::lock_guard lock(m_mutex);
        stop = job->session != m_session || m_transfer.cancelled;
        interrupt = m_faults.interruptedTransfer && job->offset >= job->data.size() / 2 && job->offset > 0;
        chunkSize = size_t(m_timing.fileChunkSize);
        chunkDelay = m_timing.fileChunkDelayMs;
    }
    if (stop) {
        log(LoggerLibC::LevelInfo, "Transfer " + std::to_string(job->handle) + " canceled");
        finishTransfer(job->handle);
        m_hub.file([&](PellixfileInterface *f) { f->onFileTransferResponse(job->handle, FT_RESP_CANCELED); });
        return;
    }
    if (interrupt) {
        log(LoggerLibC::LevelError, "Transfer " + std::to_string(job->handle) + " interrupted (simulated)");
        finishTransfer(job->handle);
        m_hub.file([&](PellixfileInterface *f) { f->onFileTransferResponse(job->handle, FT_RESP_SIZE_ERROR); });
        return;
    }
    const size_t end = std::min(job->data.size(), job->offset + chunkSize);
    const DATA_ARRAY chunk(job->data.begin() + long(job->offset), job->data.begin() + long(end));
    if (!job->outgoing) {
        ft_response answer = FT_RESP_ACCEPTED;
        m_hub.file([&](PellixfileInterface *f) { answer = f->onFileData(job->handle, chunk); });
        if (answer != FT_RESP_ACCEPTED) {
            finishTransfer(job->handle);
            m_hub.file([&](PellixfileInterface *f) { f->onFileTransferResponse(job->handle, answer); });
            return;
        }
    }
    job->offset = end;
    const unsigned long total = job->data.size();
    const int percent = int(job->offset * 100 / total);
    m_hub.file([&](PellixfileInterface *f) { f->onFileTransferProgress(job->handle, job->offset, total, percent); });
    if (job->offset < job->data.size()) {
        m_fileWorker->post([this, job] { runChunk(job); }, ms(chunkDelay));
        return;
    }
    const int64_t elapsed = tsc() - job->start;
    if (job->outgoing) {
        {
            std::lock_guard lock(m_mutex);
            if (job->session == m_session && m_current >= 0)
                m_gateways[size_t(m_current)].received[job->name] = job->data;
        }
        finishTransfer(job->handle);
        log(LoggerLibC::LevelInfo, "File " + job->name + " received by the gateway");
        m_hub.file([&](PellixfileInterface *f) { f->onFileTransferResponse(job->handle, FT_RESP_COMPLETE); });
    } else {
        finishTransfer(job->handle);
        m_hub.file([&](PellixfileInterface *f) { f->onFileTransferEnd(job->handle, elapsed); });
    }
}

ft_response Engine::deleteFile(const std::string &url)
{
    uint64_t session;
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(m_mutex);
        if (url.empty() || m_link != Link::Connected || !m_authenticated)
            return FT_RESP_REJECTED;
        if (!m_endpointRegistered)
            return FT_RESP_NOT_SUPPORTED;
        if (m_faults.noAnswer)
            return FT_RESP_ACCEPTED;
        session = m_session;
        delay = answerDelayLocked();
    }
    m_fileWorker->post(
        [this, url, session] {
            bool deleted;
            {
                std::lock_guard lock(m_mutex);
                if (session != m_session)
                    return;
                deleted = m_gateways[size_t(m_current)].files.erase(url) > 0;
            }
            log(LoggerLibC::LevelInfo, "deleteFile: " + url + (deleted ? " deleted" : " not found"));
            m_hub.file([&](PellixfileInterface *f) { f->onStatus(deleted ? FT_STATUS_FOUND : FT_STATUS_NOT_FOUND, 0); });
        },
        delay);
    return FT_RESP_ACCEPTED;
}

bool Engine::cancelTransfer(int handle)
{
    std::lock_guard lock(m_mutex);
    if (!m_transfer.active || m_transfer.handle != handle || handle <= 0 || m_transfer.cancelled)
        return false;
    m_transfer.cancelled = true;
    return true;
}

file_ctrl_blk Engine::fcb(int handle)
{
    std::lock_guard lock(m_mutex);
    auto it = m_fcbs.find(handle);
    return it == m_fcbs.end() ? file_ctrl_blk{} : it->second;
}

} // namespace pellix_sim
