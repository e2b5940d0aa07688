/*
 * Sets up the shared state for the gateway interface tests: a JSON configuration for three
 * simulated gateways, a register map written into a temporary asset folder, scripted
 * authentication callbacks, and capture of log records. GatewayTest::SetUp loads the simulation
 * config, writes the map, roots AssetBundle at it, loads the plug-in and attaches the client
 * singleton's messenger. TearDown undoes these steps and clears the simulation faults. prepared()
 * and connected() build a CommonBluetooth for one test, and its callbacks answer from an
 * AuthScript that also records every question. A global gtest environment points LOCALAPPDATA at a
 * temporary folder before the tests, so TeeLog and runLogText work on the log files written there.
 */
#include "gateway_fixture.h"

#include "global_logger/global_logger.h"
#include "global_logger/log_queue.h"
#include "sensor_config/asset_bundle.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <cstdlib>

using nlohmann::json;

const char *const kGatewayMac = "C0:FF:EE:00:00:01";
const char *const kPinGatewayMac = "C0:FF:EE:00:00:03";
const char *const kOpenGatewayMac = "C0:FF:EE:00:00:02";
const char *const kStoredPassword = "Kx7-stored-24681357";
const char *const kPinPassword = "Kx7-master-13572468";
const char *const kWrongPassword = "Kx7-wrong-99990000";
const char *const kNewUserPin = "Kx7-pin-97531864";
const char *const kRegisterMapPath = "assets/data/interfacedef/bt_test_map.json";

namespace {

// Each value is masked to 16 bits, so a negative number becomes its two's-complement word: -1234 &
// 0xFFFF gives 64302.
json words(std::initializer_list<int> values)
{
    json list = json::array();
    for (int v : values)
        list.push_back(v & 0xFFFF);
    return list;
}

// Fills the register blocks that start cleared. For example, zeros(4) covers the four words of a
// double.
json zeros(int count)
{
    json list = json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(0);
    return list;
}

// Start contents of the simulated sensor. Each entry gives a start address and a value as a 32-bit
// "u32", a "float" or raw 16-bit "words". Addresses 100 to 260 line up with testRegisterMap, so
// every mapped data type has data behind it. The one exception is IdMissing at 999, which has no
// entry here.
json sensorRegisters()
{
    return json::array({
        {{"address", 14}, {"u32", 90061}}, // 1 d 1 h 1 min 1 s
        {{"address", 16}, {"u32", 340}},
        {{"address", 54}, {"u32", 77}},
        {{"address", 100}, {"words", words({-1234})}},
        {{"address", 101}, {"words", words({4321})}},
        {{"address", 102}, {"words", words({0xFFFE, 0xEE90})}}, // -70000
        {{"address", 104}, {"words", words({0xB2D0, 0x5E00})}}, // 3000000000
        {{"address", 106}, {"float", 12.5}},
        {{"address", 108}, {"words", zeros(4)}},
        {{"address", 112}, {"words", words({1})}},
        {{"address", 113}, {"words", words({0x4142, 0x2020, 0x2020, 0x2020})}},
        {{"address", 117}, {"words", zeros(4)}},
        {{"address", 121}, {"words", zeros(2)}},
        {{"address", 130}, {"words", words({1, 4, 2, 0, 0xABCD, 0})}},
        {{"address", 140}, {"words", words({0x3C00})}},
        {{"address", 200}, {"words", zeros(24)}},
        {{"address", 230}, {"words", zeros(16)}},
        {{"address", 250}, {"words", words({0x0A03, 0x01F4})}},
        {{"address", 260}, {"words", zeros(2)}},
        {{"address", 1018}, {"u32", 5}},
        {{"address", 2122}, {"words", zeros(2)}},
    });
}

// masterPinSet is always true here, and callers overwrite the auth block afterwards when they need
// otherwise (gw2 does). The "password" key is left out completely when no password is given,
// rather than set to an empty value.
json gateway(const char *mac, const char *name, std::optional<const char *> password, bool userPinSet)
{
    json gw = {{"macAddress", mac},
               {"name", name},
               {"location", "Hall 1"},
               {"rssi", -58},
               {"cfgid", 3100},
               {"advValues", json::array({{{"index", 0}, {"name", "Flow"}, {"type", "float"}, {"unit", "m3/h"},
                                           {"value", 12.5}}})},
               {"sensor",
                {{"unitId", 1},
                 {"factoryCode", 0x12345678},
                 {"auth", {{"masterPinSet", true}, {"userPinSet", userPinSet}}},
                 {"registers", sensorRegisters()}}}};
    if (password)
        gw["password"] = *password;
    return gw;
}

} // namespace

// gw1 also serves two files: a text history line and a 1500-byte binary file. The binary file is
// sent hex-encoded because JSON strings cannot carry arbitrary bytes.
std::string gatewaySimulationConfig()
{
    json gw1 = gateway(kGatewayMac, "Compressor room", kStoredPassword, true);
    json history = json::object();
    std::string big;
    // Because 37 is odd, it is coprime with 256. So any 256 consecutive values of i produce every
    // byte value exactly once, and 1500 bytes contain all of them. For example, i = 0 gives 11 and
    // i = 7 gives 270 % 256 = 14.
    for (int i = 0; i < 1500; ++i)
        big.push_back(static_cast<char>((i * 37 + 11) % 256));
    std::string hex;
    static const char digits[] = "0123456789ABCDEF";
    // High nibble first, in uppercase. Byte 11 becomes "0B", so the 1500 bytes become 3000
    // characters.
    for (unsigned char c : big) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    gw1["files"] = {{"/loggerData/History.log", {{"text", "D1.log|SN:1,SW:65541|Flow:F32:4:0\r\n"}}},
                    {"/loggerData/D1.log", {{"hex", hex}}}};
    json gw2 = gateway(kOpenGatewayMac, "Dryer", std::nullopt, false);
    // Clears both PINs, overriding the masterPinSet = true that gateway() always writes.
    gw2["sensor"]["auth"] = {{"masterPinSet", false}, {"userPinSet", false}};
    json gw3 = gateway(kPinGatewayMac, "Receiver", kPinPassword, false);
    // The result is serialised because sim().loadConfigJson takes text. The same string is loaded
    // again in TearDown to reset the simulation between tests.
    return json{{"logLevel", 3},
                {"timing",
                 {{"scanIntervalMs", 20}, {"linkStepMs", 2}, {"answerDelayMs", 1}, {"connectTimeoutMs", 60000},
                  {"slowAnswerMs", 60000}, {"fileChunkSize", 64}, {"fileChunkDelayMs", 0}}},
                {"gateways", {gw1, gw2, gw3}}}
        .dump();
}

QByteArray testRegisterMap()
{
    // Every entry has type 3 and uses its id as its description. "len" counts 16-bit registers, so
    // int32 and float take 2 and double takes 4. This matches the spacing 102, 104, 106, 108, 112
    // in sensorRegisters.
    auto reg = [](const char *id, int address, const char *type, int len) {
        return json{{"id", id}, {"address", address}, {"type", 3}, {"datatyp", type}, {"len", len}, {"description", id}};
    };
    json map = {{"Version", "1.0.0"},
                {"Date", "2026-03-02"},
                {"Description", "Register map of the gateway tests"},
                {"Modbus Registers",
                 json::array({reg("IdI16", 100, "int16", 1), reg("IdU16", 101, "uint16", 1),
                              reg("IdI32", 102, "int32", 2), reg("IdU32", 104, "uint32", 2),
                              reg("IdFloat", 106, "float", 2), reg("IdDouble", 108, "double", 4),
                              reg("IdBool", 112, "bool", 1), reg("IdString", 113, "string", 4),
                              reg("IdU32F", 117, "uint32float", 4), reg("IdRaw", 121, "raw", 2),
                              reg("IdModbusId", 130, "raw", 6), reg("IdMbTcpTOut", 140, "raw", 1),
                              reg("IdAnalogSettings", 200, "raw", 24), reg("IdRelaisSettings", 230, "raw", 16),
                              reg("IdRotateLcd", 250, "raw", 1), reg("IdBacklightSet", 251, "raw", 1),
                              reg("Id4_20mA_I", 260, "float", 2),
                              reg("IdMissing", 999, "uint16", 1)})}};
    // Written with a two-space indent. AssetBundle later reads these bytes from the file that
    // SetUp creates.
    return QByteArray::fromStdString(map.dump(2));
}

// Only the id, the data type and read-write access are set. Every other Parameter field keeps its
// default.
Parameter parameter(const QString &id, const QString &dataType)
{
    Parameter p;
    p.sId = id;
    p.sDatatype = dataType;
    p.sAccess = QStringLiteral("rw");
    return p;
}

// This is the root listener that TeeLog's destructor puts back. It formats the line with
// GlobalLogger::buildLine and queues it rather than writing at once, so readers must flush the
// queue first.
void writeToLogFiles(const LogRecord &record)
{
    GlobalLogger::instance().queue().addLog(GlobalLogger::buildLine(record.level, record.message));
}

TeeLog::TeeLog()
{
    // Replaces the process-wide root listener. The destructor restores writeToLogFiles, not
    // whatever listener was installed before, so TeeLogs should not be nested. The message is
    // copied under the lock, and the file write happens after the lock is released.
    Logger::setRootListener([this](const LogRecord &record) {
        {
            QMutexLocker lock(&m_mutex);
            m_messages.append(record.message);
        }
        writeToLogFiles(record);
    });
}

TeeLog::~TeeLog()
{
    Logger::setRootListener(&writeToLogFiles);
}

// Returns a copy taken under the lock, so callers can iterate without holding the mutex while new
// records arrive.
QStringList TeeLog::messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

// Case-sensitive substring search over a snapshot of the messages. It returns true on the first
// message that contains the text.
bool TeeLog::contains(const QString &text) const
{
    for (const QString &m : messages())
        if (m.contains(text))
            return true;
    return false;
}

namespace {

// SetUp must set LOCALAPPDATA before GlobalLogger::init runs, so the logger creates its folder
// inside the temporary directory. TearDown flushes queued lines so that lines logged at the end of
// the run reach the files. The QTemporaryDir deletes the folder when the environment is destroyed.
class RunLogEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        qputenv("LOCALAPPDATA", folder.path().toLocal8Bit());
        runTask(GlobalLogger::instance().init());
    }
    void TearDown() override { GlobalLogger::instance().queue().flush(); }

    QTemporaryDir folder;
};

// Registered during static initialisation of every program that links this file. gtest owns the
// environment, and the pointer is kept only to read its folder path.
RunLogEnvironment *const g_runLog =
    static_cast<RunLogEnvironment *>(::testing::AddGlobalTestEnvironment(new RunLogEnvironment));

} // namespace

QString runLogFolder()
{
    // The subfolder the logger writes into below LOCALAPPDATA. Reading logs depends on this path
    // matching what GlobalLogger::init creates.
    return g_runLog->folder.path() + QStringLiteral("/Halvenit/Kelvio/logs");
}

QByteArray runLogText()
{
    // Flushes first so that lines still waiting in the queue are on disk before the files are
    // read.
    GlobalLogger::instance().queue().flush();
    const QDir folder(runLogFolder());
    QByteArray all;
    // Concatenates every matching file in the order QDir lists them. A file that cannot be opened
    // is skipped without an error.
    for (const QString &name : folder.entryList({QStringLiteral("*_app_logs.txt")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

namespace {

QCoro::Task<std::optional<QString>> answerPassword(std::shared_ptr<AuthScript> script, QString mac,
                                                  std::optional<QString> message)
{
    // The question is recorded before the answer list is checked, so tests see every request even
    // when it goes unanswered. Answers are consumed front to back. Once the list is used up the
    // result is nullopt, just as for an answer that was scripted as nullopt.
    script->passwordQuestions.append({mac, message});
    if (script->passwordAnswers.isEmpty())
        co_return std::nullopt;
    co_return script->passwordAnswers.takeFirst();
}

QCoro::Task<std::optional<QString>> answerPin(std::shared_ptr<AuthScript> script, QString mac)
{
    // Follows the same rule as answerPassword: record the MAC, then hand out the next scripted
    // PIN, or nullopt when none are left.
    script->pinQuestions.append(mac);
    if (script->pinAnswers.isEmpty())
        co_return std::nullopt;
    co_return script->pinAnswers.takeFirst();
}

QCoro::Task<> persist(std::shared_ptr<AuthScript> script, QString mac, QString password)
{
    script->persisted.append({mac, password});
    co_return;
}

} // namespace

BluetoothPasswordProvider passwordProviderFor(const std::shared_ptr<AuthScript> &script)
{
    // The lambda captures the shared_ptr by value, so the script stays alive as long as the
    // interface holds the callback. The test keeps its own pointer to read the recorded questions.
    return [script](QString mac, std::optional<QString> message) { return answerPassword(script, mac, message); };
}

BluetoothUserPinProvider pinProviderFor(const std::shared_ptr<AuthScript> &script)
{
    return [script](QString mac) { return answerPin(script, mac); };
}

BluetoothPasswordPersistCallback persistCallbackFor(const std::shared_ptr<AuthScript> &script)
{
    return [script](QString mac, QString password) { return persist(script, mac, password); };
}

// Installs all three hooks on the same script, so one AuthScript records the whole authentication
// exchange with a gateway.
void installCallbacks(BluetoothAuthHooks &hooks, const std::shared_ptr<AuthScript> &script)
{
    hooks.setPasswordProvider(passwordProviderFor(script));
    hooks.setUserPinProvider(pinProviderFor(script));
    hooks.setPasswordPersistCallback(persistCallbackFor(script));
}

void GatewayTest::SetUp()
{
    std::string error;
    // Loads the simulation before the plug-in is loaded. clearLog then drops anything the load
    // itself logged in the simulation. A failed ASSERT here aborts the test before any interface
    // is built.
    ASSERT_TRUE(sim().loadConfigJson(gatewaySimulationConfig(), &error)) << error;
    sim().clearLog();
    ::setenv("LIB_PELLIX_PLUGIN_WAIT_MS", "2000", 1);

    // The map is written at the asset-relative kRegisterMapPath under a fresh temporary root, so
    // AssetBundle::setRoot makes the default configPath of prepared() resolve to it.
    assets = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(QDir(assets->path()).mkpath(QStringLiteral("assets/data/interfacedef")));
    QFile map(assets->path() + QLatin1Char('/') + QLatin1String(kRegisterMapPath));
    ASSERT_TRUE(map.open(QIODevice::WriteOnly));
    map.write(testRegisterMap());
    map.close();
    AssetBundle::setRoot(assets->path());

    host = std::make_unique<PluginHost>();
    host->loadPlugin(QStringLiteral(LIB_PELLIX_PLUGIN_PATH));
    client().attachMessenger(host->messenger());
    // Sets the CommonBluetooth authentication and file-request time limits to 10 and 20 seconds.
    CommonBluetooth::setAuthenticationTimeLimit(std::chrono::seconds(10));
    CommonBluetooth::setFileRequestTimeLimit(std::chrono::seconds(20));
}

void GatewayTest::TearDown()
{
    // The transport is detached before the host is destroyed, so the client singleton holds no
    // transport across tests. Then the faults are cleared and the config reloaded, so the next
    // test starts from the same simulated state.
    client().useTransport(nullptr);
    host.reset();
    AssetBundle::setRoot(QString());
    sim().setFault(PellixSimulation::Fault::TlsFailure, false);
    sim().setFault(PellixSimulation::Fault::NoAnswer, false);
    sim().setFault(PellixSimulation::Fault::WrongPassword, false);
    sim().loadConfigJson(gatewaySimulationConfig());
}

std::shared_ptr<CommonBluetooth> GatewayTest::makeInterface(const QString &mac, const QString &configPath)
{
    auto params = std::make_shared<BluetoothParams>(mac);
    return std::make_shared<CommonBluetooth>(configPath, params);
}

std::shared_ptr<CommonBluetooth> GatewayTest::connected(const QString &mac, const QString &configPath)
{
    auto bt = prepared(mac, configPath);
    // EXPECT rather than ASSERT, because this is a helper returning a value. A failed connect is
    // reported, but the interface is still returned to the test.
    EXPECT_TRUE(runTask(bt->connect(false)));
    return bt;
}

std::shared_ptr<CommonBluetooth> GatewayTest::prepared(const QString &mac, const QString &configPath)
{
    auto bt = makeInterface(mac, configPath);
    auto script = std::make_shared<AuthScript>();
    // Only kPinGatewayMac gets kPinPassword; every other MAC gets kStoredPassword. There is
    // exactly one password and one PIN answer, so a second request of either kind receives
    // nullopt.
    script->passwordAnswers = {QString::fromLatin1(mac == QLatin1String(kPinGatewayMac) ? kPinPassword : kStoredPassword)};
    script->pinAnswers = {QString::fromLatin1(kNewUserPin)};
    installCallbacks(*bt, script);
    runTask(bt->init());
    return bt;
}

void GatewayTest::waitIdle()
{
    // Blocks until the client reports the idle device state, using the waitUntil helper from
    // test_support.
    waitUntil([this] { return client().deviceStatus() == PellixDeviceState::idle; });
}
