// CommonBluetooth and Pellix against the real gateway plug-in and the simulated gateway
// library: scan, authentication, register access, files, failures, and the log files.
#include "gateway_fixture.h"

#include "global_logger/global_logger.h"
#include "global_logger/log_queue.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cmath>

namespace {

// The gateway's address as a QString, for comparing with the client-side values. The simulation is
// queried with kGatewayMac itself.
const QString kMac = QString::fromLatin1(kGatewayMac);

// Builds a byte array from integer literals, cutting each to one char. Raw and bool register
// contents can then be written as their exact bytes, e.g. {0x12, 0x34} gives the two bytes 0x12
// and 0x34.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

} // namespace

TEST_F(GatewayTest, ScanFindsTheGatewaysAndTheShippedGatewayDefinitionIsAccepted)
{
    QFile definition(QStringLiteral(":/assets/data/bledef/RQ3xx.json"));
    ASSERT_TRUE(definition.open(QIODevice::ReadOnly));
    runTask(client().addConfig(QString::fromUtf8(definition.readAll())));
    // The configuration reaches the simulated library asynchronously, so the test polls until an
    // id appears before comparing the whole list.
    EXPECT_TRUE(waitUntil([this] { return !sim().addedConfigIds().empty(); }));
    EXPECT_EQ(sim().addedConfigIds(), std::vector<uint32_t>{3100});

    int changes = 0;
    // Counts change notifications during the scan. Three gateways must appear, so at least three
    // signals are expected.
    QObject::connect(&client(), &Pellix::gatewaysChanged, [&changes] { ++changes; });
    runTask(client().setMfcIdFilter());
    runTask(client().startScan());
    ASSERT_TRUE(waitUntil([this] { return client().gateways().size() == 3; }));
    EXPECT_EQ(client().deviceStatus(), PellixDeviceState::scanning);
    // gateways() is keyed by MAC address, so value(kMac) picks out this one gateway from the three
    // found.
    const GateWay gw = client().gateways().value(kMac);
    EXPECT_EQ(gw.macAddress, kMac);
    EXPECT_EQ(gw.gatewayname, QStringLiteral("Compressor room"));
    EXPECT_EQ(gw.location, QStringLiteral("Hall 1"));
    EXPECT_EQ(gw.rssi, -58);
    ASSERT_NE(gw.advValue(0), nullptr);
    EXPECT_EQ(gw.advValue(0)->name, QStringLiteral("Flow"));
    EXPECT_EQ(gw.advValue(0)->value.toDouble(), 12.5);
    EXPECT_GE(changes, 3);
    EXPECT_EQ(client().gatewayOrder().first(), kMac);

    runTask(client().stopScan());
    // Stopping the scan is not immediate; waitIdle lets the client's state settle before idle is
    // checked.
    waitIdle();
    EXPECT_EQ(client().deviceStatus(), PellixDeviceState::idle);
}

TEST_F(GatewayTest, ConnectsWithTheStoredPasswordAndDisconnectsBackToIdle)
{
    TeeLog log;
    // The interface gets the register map, which the code signature reads below need.
    auto bt = makeInterface(kMac, QString::fromLatin1(kRegisterMapPath));
    auto script = std::make_shared<AuthScript>();
    // The script hands out these answers one per password question, in order.
    script->passwordAnswers = {QString::fromLatin1(kStoredPassword)};
    installCallbacks(*bt, script);
    runTask(bt->init());

    ASSERT_TRUE(runTask(bt->connect(false)));
    EXPECT_TRUE(runTask(bt->isConnected()));
    EXPECT_EQ(client().deviceStatus(), PellixDeviceState::authenticated);
    EXPECT_EQ(client().connectedMac(), kMac);
    ASSERT_EQ(script->passwordQuestions.size(), 1);
    EXPECT_EQ(script->passwordQuestions[0].first, kMac);
    // The first question carries no retry message. Only a repeated question after a wrong answer
    // has one, as the next test shows.
    EXPECT_FALSE(script->passwordQuestions[0].second.has_value());
    ASSERT_EQ(script->persisted.size(), 1);
    // Only the accepted password is stored, once, paired with the gateway it opens.
    EXPECT_EQ(script->persisted[0], std::make_pair(kMac, QString::fromLatin1(kStoredPassword)));
    EXPECT_TRUE(script->pinQuestions.isEmpty()); // master and user PIN are both set
    EXPECT_TRUE(log.contains(QStringLiteral("Bluetooth: Connected and authenticated.")));
    EXPECT_EQ(runTask(bt->getCodeSignatureApp()), 340u);
    EXPECT_EQ(runTask(bt->getCodeSignatureSensorModule()), 77u);
    EXPECT_TRUE(bt->holdsSecret());

    // A second interface for the identified family finds the link authenticated.
    auto family = makeInterface(kMac, QString::fromLatin1(kRegisterMapPath));
    // A second interface on the same gateway shares the live link. Its connect therefore succeeds
    // without a new password question, and the count stays at 1.
    EXPECT_TRUE(family->keepsLinkOf(*bt));
    EXPECT_TRUE(runTask(family->connect(false)));
    EXPECT_EQ(script->passwordQuestions.size(), 1);

    // Disconnecting through the family interface takes the shared gateway client back to idle. The
    // first interface keeps its secret until its own disconnect below.
    runTask(family->disconnect());
    EXPECT_EQ(client().deviceStatus(), PellixDeviceState::idle);
    EXPECT_FALSE(runTask(family->isConnected()));
    EXPECT_TRUE(log.contains(QStringLiteral("Bluetooth: Successfully disconnected and idle")));
    runTask(bt->disconnect());
    EXPECT_FALSE(bt->holdsSecret());
    EXPECT_TRUE(client().connectedMac().isEmpty());
}

TEST_F(GatewayTest, WrongPasswordAsksAgainWithTheRetryMessageAndTheRightOneConnects)
{
    auto bt = makeInterface(kMac, QString::fromLatin1(kRegisterMapPath));
    auto script = std::make_shared<AuthScript>();
    // The wrong password comes first; the right one follows with leading blanks. The persisted
    // value checked below shows the accepted password is trimmed before it is stored.
    script->passwordAnswers = {QString::fromLatin1(kWrongPassword), QStringLiteral("  ") + kStoredPassword};
    installCallbacks(*bt, script);
    runTask(bt->init());

    ASSERT_TRUE(runTask(bt->connect(false)));
    ASSERT_EQ(script->passwordQuestions.size(), 2);
    EXPECT_FALSE(script->passwordQuestions[0].second.has_value());
    // The second question carries the gateway's rejection as its message, so the prompt can tell
    // the user why it is asked again.
    EXPECT_EQ(script->passwordQuestions[1].second, QStringLiteral("Invalid password - please try again"));
    ASSERT_EQ(script->persisted.size(), 1);
    EXPECT_EQ(script->persisted[0].second, QString::fromLatin1(kStoredPassword)); // trimmed
    runTask(bt->disconnect());
}

TEST_F(GatewayTest, CancelledPasswordOrRetryEndsDisconnectedAndIdle)
{
    // Each case lists the answers to give and how many questions must be asked before the attempt
    // ends.
    struct Case {
        const char *name;
        QList<std::optional<QString>> answers;
        int questions;
    };
    const QList<Case> cases = {
        {"first prompt blank", {QStringLiteral("   ")}, 1},
        {"retry cancelled", {QString::fromLatin1(kWrongPassword), std::nullopt}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto bt = makeInterface(kMac);
        auto script = std::make_shared<AuthScript>();
        script->passwordAnswers = c.answers;
        installCallbacks(*bt, script);
        EXPECT_FALSE(runTask(bt->connect(false)));
        EXPECT_EQ(script->passwordQuestions.size(), c.questions);
        EXPECT_EQ(client().deviceStatus(), PellixDeviceState::idle);
        // After a failed attempt the interface must not keep any secret from it.
        EXPECT_FALSE(bt->holdsSecret());
    }
}

TEST_F(GatewayTest, UserPinIsSetUpWhenTheGatewayHasOnlyTheMasterPin)
{
    const QString mac = QString::fromLatin1(kPinGatewayMac);
    auto bt = makeInterface(mac, QString::fromLatin1(kRegisterMapPath));
    auto script = std::make_shared<AuthScript>();
    script->passwordAnswers = {QString::fromLatin1(kPinPassword)};
    // This gateway has only its master PIN, so after the password the user is asked for a new user
    // PIN, given here.
    script->pinAnswers = {QString::fromLatin1(kNewUserPin)};
    installCallbacks(*bt, script);

    ASSERT_TRUE(runTask(bt->connect(false)));
    EXPECT_EQ(script->pinQuestions, QStringList{mac});
    ASSERT_EQ(script->persisted.size(), 1);
    // The stored secret is the new user PIN, not the master password used to get in. The
    // simulation confirms that the gateway itself now holds it.
    EXPECT_EQ(script->persisted[0], std::make_pair(mac, QString::fromLatin1(kNewUserPin)));
    EXPECT_EQ(sim().gatewayPassword(mac.toStdString()), std::optional<std::string>(kNewUserPin));
    runTask(bt->disconnect());
    EXPECT_EQ(client().deviceStatus(), PellixDeviceState::idle);

    // The next connect uses the new PIN and needs no set-up.
    auto again = std::make_shared<AuthScript>();
    again->passwordAnswers = {QString::fromLatin1(kNewUserPin)};
    // Installing fresh callbacks replaces the first script, so the second connect's questions are
    // counted on their own.
    installCallbacks(*bt, again);
    ASSERT_TRUE(runTask(bt->connect(false)));
    EXPECT_TRUE(again->pinQuestions.isEmpty());
    runTask(bt->disconnect());
}

TEST_F(GatewayTest, CancelledOrRefusedUserPinAbortsTheConnect)
{
    const QString mac = QString::fromLatin1(kPinGatewayMac);
    struct Case {
        const char *name;
        std::optional<QString> pin;
    };
    // "x" is refused by the gateway (too short): the change is not reported as done.
    for (const Case &c : {Case{"cancelled", std::nullopt}, Case{"refused", QStringLiteral("x")}}) {
        SCOPED_TRACE(c.name);
        TeeLog log;
        auto bt = makeInterface(mac);
        auto script = std::make_shared<AuthScript>();
        script->passwordAnswers = {QString::fromLatin1(kPinPassword)};
        script->pinAnswers = {c.pin};
        installCallbacks(*bt, script);
        EXPECT_FALSE(runTask(bt->connect(false)));
        EXPECT_TRUE(script->persisted.isEmpty());
        EXPECT_EQ(client().deviceStatus(), PellixDeviceState::idle);
        EXPECT_EQ(sim().gatewayPassword(mac.toStdString()), std::optional<std::string>(kPinPassword));
        EXPECT_TRUE(log.contains(QStringLiteral("Bluetooth: Connect aborted because UserPin setup was not completed.")));
    }
}

TEST_F(GatewayTest, ParametersOfEveryDataTypeRoundTrip)
{
    auto bt = connected();
    // get and set wrap a map entry built from id and type; get returns an optional value, and set
    // returns whether the write was accepted.
    auto get = [&bt](const char *id, const char *type) {
        return runTask(bt->getPara(parameter(QLatin1String(id), QLatin1String(type))));
    };
    auto set = [&bt](const char *id, const char *type, ParaValue value) {
        return runTask(bt->setPara(parameter(QLatin1String(id), QLatin1String(type)), std::move(value)));
    };

    // Initial values: signed registers come back with their sign.
    EXPECT_EQ(paraInt(get("IdI16", "int16")), -1234);
    EXPECT_EQ(paraInt(get("IdU16", "uint16")), 4321);
    {
        // A signed 32-bit register is asked for as "uint32", the type the gateway library
        // reads, and its bit pattern taken back as signed.
        TeeLog log;
        // -70000 travels as the unsigned pattern 4294967296 - 70000 = 4294897296 and is turned
        // back into a signed value on return.
        EXPECT_EQ(paraInt(get("IdI32", "int32")), -70000);
        EXPECT_FALSE(log.messages().filter(QStringLiteral("Read ModbusRegister IdI32 of type uint32 from address")).isEmpty());
    }
    // 3000000000 exceeds the signed 32-bit maximum of 2147483647, so it only fits the qint64 that
    // paraInt compares with.
    EXPECT_EQ(paraInt(get("IdU32", "uint32")), 3000000000LL);
    EXPECT_EQ(paraReal(get("IdFloat", "float")), 12.5);
    // The string register is eight characters wide; the read returns "AB" padded with six blanks.
    EXPECT_EQ(paraText(get("IdString", "string")), QStringLiteral("AB      "));

    struct RoundTrip {
        const char *id;
        const char *type;
        ParaValue written;
        ParaValue read;
    };
    // Each row writes a value and reads it back. The int16 and uint16 rows use the range limits
    // -32768 and 65535. The string rows show that shorter text comes back blank-padded to eight
    // characters and longer text cut to eight, so "LongerThan8" reads as "LongerTh".
    const QList<RoundTrip> table = {
        {"IdI16", "int16", qint64(-32768), qint64(-32768)},
        {"IdU16", "uint16", qint64(65535), qint64(65535)},
        {"IdI32", "int32", qint64(-2000000000), qint64(-2000000000)},
        {"IdU32", "uint32", qint64(4000000000LL), qint64(4000000000LL)},
        {"IdFloat", "float", 3.25, 3.25},
        {"IdDouble", "double", 1234.5678901234, 1234.5678901234},
        {"IdBool", "bool", bytes({0, 1}), bytes({0, 1})},
        {"IdString", "string", QStringLiteral("Hi"), QStringLiteral("Hi      ")},
        {"IdString", "string", QStringLiteral("LongerThan8"), QStringLiteral("LongerTh")},
        {"IdU32F", "uint32float", 1234.75, 1234.75},
    };
    for (const RoundTrip &row : table) {
        SCOPED_TRACE(row.id);
        EXPECT_TRUE(set(row.id, row.type, row.written));
        const std::optional<ParaValue> back = get(row.id, row.type);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, row.read) << paraValueText(*back).toStdString();
    }

    // A raw register is written, not read.
    EXPECT_TRUE(set("IdRaw", "raw", bytes({0x12, 0x34, 0x56, 0x78})));
    // The four raw bytes land big-endian in two consecutive registers: 0x12 0x34 in 121 gives
    // 0x1234, and 0x56 0x78 in 122 gives 0x5678.
    EXPECT_EQ(sim().sensorRegister(kGatewayMac, 121), 0x1234);
    EXPECT_EQ(sim().sensorRegister(kGatewayMac, 122), 0x5678);
    EXPECT_FALSE(get("IdRaw", "raw").has_value());

    // Not in the map: none / false. In the map but not on the sensor: the exception answer fails.
    EXPECT_FALSE(get("IdNothing", "uint16").has_value());
    EXPECT_FALSE(set("IdNothing", "uint16", qint64(1)));
    EXPECT_THROW(get("IdMissing", "uint16"), PellixModbusException);
    // A try/catch is used instead of EXPECT_THROW so that the exception's Modbus code can be
    // checked.
    try {
        set("IdMissing", "uint16", qint64(1));
        ADD_FAILURE() << "the write of a register the sensor lacks did not fail";
    } catch (const PellixModbusException &e) {
        EXPECT_EQ(e.code(), PellixModBusError::illegalDataAddress);
    }
    runTask(bt->disconnect());
}

TEST_F(GatewayTest, AddressAccessCommandsAndRunTime)
{
    auto bt = connected();
    EXPECT_EQ(runTask(bt->getRTCount()), QStringLiteral("1d 1h 1m 1s"));
    EXPECT_EQ(runTask(bt->getFloat(106)), 12.5);
    EXPECT_EQ(runTask(bt->getU32(16)), 340u);

    // Factory mode is verified on the simulated sensor both after entering and after leaving it.
    // The reset is verified by the restart count rising to 1.
    runTask(bt->setGatewayMode(1));
    runTask(bt->setFactoryMode());
    EXPECT_TRUE(sim().sensorFactoryMode(kGatewayMac));
    runTask(bt->quitFactoryMode());
    EXPECT_FALSE(sim().sensorFactoryMode(kGatewayMac));
    runTask(bt->resetDevice());
    EXPECT_EQ(sim().sensorRestarts(kGatewayMac), 1);
    runTask(bt->forceWordOrder(false));
    EXPECT_EQ(runTask(bt->getU32(2122)), 0xABCDu);

    // A write that the sensor refuses is reported as failed, not as done.
    EXPECT_THROW(runTask(bt->setU32(999, 1)), PellixModbusException);

    // A fresh gateway answers the default RS-485 setting. The write of unit id 7 and baud index 3
    // must then read back equal.
    EXPECT_EQ(runTask(bt->getRs485()), std::optional<Rs485Setting>(Rs485Setting{}));
    Rs485Setting changed;
    changed.unitId = 7;
    changed.baudRateIdx = 3;
    runTask(bt->setRs485(changed));
    EXPECT_EQ(runTask(bt->getRs485()), changed);
    EXPECT_EQ(runTask(bt->getMbTcpTimeout()), 60);
    runTask(bt->setMbTcpTimeout(300));
    EXPECT_EQ(runTask(bt->getMbTcpTimeout()), 300);
    runTask(bt->disconnect());
}

// A read whose request timed out carries no value of the sensor: none, never the
// request's default 0 (which a later save could write back).
TEST_F(GatewayTest, ReadsWithoutAnAnswerGiveNoValue)
{
    auto bt = connected();
    // The request time limit is a class-wide setting, so the previous value is saved and restored
    // before the last read. That read returning a value again shows the earlier misses came from
    // the injected silence.
    const std::chrono::milliseconds limit = Pellix::requestTimeLimit();
    Pellix::setRequestTimeLimit(std::chrono::milliseconds(100));
    sim().setFault(PellixSimulation::Fault::NoAnswer, true);
    EXPECT_FALSE(runTask(bt->getPara(parameter(QStringLiteral("IdU16"), QStringLiteral("uint16")))));
    EXPECT_FALSE(runTask(bt->getPara(parameter(QStringLiteral("IdFloat"), QStringLiteral("float")))));
    EXPECT_FALSE(runTask(bt->getFloat(106)));
    sim().setFault(PellixSimulation::Fault::NoAnswer, false);
    Pellix::setRequestTimeLimit(limit);
    EXPECT_EQ(runTask(bt->getFloat(106)), 12.5);
    runTask(bt->disconnect());
}

TEST_F(GatewayTest, FactoryModeWithoutAnAnswerFromRegisterZeroWritesNothingAndFails)
{
    auto bt = connected();
    TeeLog log;
    const std::chrono::milliseconds limit = Pellix::requestTimeLimit();
    Pellix::setRequestTimeLimit(std::chrono::milliseconds(100));
    sim().setFault(PellixSimulation::Fault::NoAnswer, true);
    // setFactoryMode reads register 0 first. With no answer it throws StateError, and the check
    // after it shows the sensor never entered factory mode.
    EXPECT_TRUE(failsWith<StateError>(bt->setFactoryMode()));
    sim().setFault(PellixSimulation::Fault::NoAnswer, false);
    Pellix::setRequestTimeLimit(limit);
    EXPECT_TRUE(log.contains(QStringLiteral("setFactoryMode: register 0 gave no value; nothing written")));
    EXPECT_FALSE(sim().sensorFactoryMode(kGatewayMac));
    runTask(bt->disconnect());
}

TEST_F(GatewayTest, TwoInterfacesOnTheOneGatewayClientKeepTheirOwnDeviceStatusListeners)
{
    TeeLog log;
    // The plain interface is created first. A family interface then lives briefly inside the block
    // and is destroyed before the connect.
    auto plain = prepared();
    {
        // A second interface comes and goes (the family interface that replaced the plain
        // one, dropped again): the plain one still hears the gateway's device state.
        auto family = makeInterface(kMac, QString::fromLatin1(kRegisterMapPath));
        runTask(family->init());
    }
    // A second living interface, created after the family one is gone, must also hear the device
    // state through its own listener.
    auto other = makeInterface(kMac, QString::fromLatin1(kRegisterMapPath));
    EXPECT_TRUE(runTask(plain->connect(false)));
    EXPECT_EQ(client().deviceStatus(), PellixDeviceState::authenticated);
    // Both living interfaces heard the authenticated state, each through its own listener.
    EXPECT_EQ(log.messages().filter(QRegularExpression(QStringLiteral("^DeviceStatus: authenticated"))).size(), 2);
    other.reset();
    runTask(plain->disconnect());
    EXPECT_EQ(client().deviceStatus(), PellixDeviceState::idle);
}

TEST_F(GatewayTest, AShortRs485BlockGivesTheDefaultsLikeTheModbusLink)
{
    // A map whose "IdModbusId" covers two registers: the block read answers 4 bytes.
    const QString path = QStringLiteral("assets/data/interfacedef/bt_short_map.json");
    // The map file is written under the test's asset directory; connected() below then loads it by
    // its relative path.
    QFile file(assets->path() + QLatin1Char('/') + path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "len": 2 declares two registers, which is 4 bytes, while the RS-485 block needs 12 bytes.
    // Hence getRs485 gives no value, as the log line reports.
    file.write(R"({"Version": "1.0.0", "Date": "2026-03-02", "Description": "short block",
                  "Modbus Registers": [{"id": "IdModbusId", "address": 130, "type": 3, "datatyp": "raw",
                                        "len": 2, "description": "IdModbusId"}]})");
    file.close();
    auto bt = connected(kMac, path);
    TeeLog log;
    EXPECT_EQ(runTask(bt->getRs485()), std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("IdModbusId holds 4 bytes, 12 are needed")));
    runTask(bt->disconnect());
}

TEST_F(GatewayTest, RequestedFileInManyChunksComesBackWholeAndAMissingFileFails)
{
    auto bt = connected();
    QStringList texts;
    const auto collect = [&texts](bool, int, QString text) { texts << text; };
    // A listener of sent files hears nothing of a fetch.
    QStringList heard;
    // The listener is held in a registration object for the whole test; it must stay silent
    // through the fetches below.
    const FileTransferRegistration listener = bt->listenFileTransfers([&heard](bool, int, QString text) { heard << text; });

    const std::optional<QByteArray> file = runTask(bt->requestFile(QStringLiteral("/loggerData/D1.log"), collect));
    const std::optional<DATA_ARRAY> expected = sim().gatewayFile(kGatewayMac, "/loggerData/D1.log");
    ASSERT_TRUE(expected.has_value());
    ASSERT_EQ(expected->size(), 1500u);
    ASSERT_TRUE(file.has_value());
    // The fetched bytes are compared byte for byte with the 1500-byte file the simulation holds.
    EXPECT_EQ(*file, QByteArray(reinterpret_cast<const char *>(expected->data()), int(expected->size())));
    EXPECT_TRUE(texts.contains(QStringLiteral("File found: /loggerData/D1.log")));
    EXPECT_TRUE(texts.contains(QStringLiteral("File announce received: /loggerData/D1.log")));
    EXPECT_TRUE(texts.contains(QStringLiteral("File data received: 1500 bytes")));
    EXPECT_GT(texts.filter(QStringLiteral("File data received:")).size(), 10); // many chunks

    texts.clear();
    try {
        runTask(bt->requestFile(QStringLiteral("/loggerData/D9.log"), collect));
        ADD_FAILURE() << "a missing file did not fail";
    } catch (const FileSystemError &e) {
        // The error carries the library's failure name in its message and the requested path
        // separately. The progress callback additionally receives both together.
        EXPECT_EQ(e.message(), QStringLiteral("requestFile failed: fsFileNotFound"));
        EXPECT_EQ(e.path(), QStringLiteral("/loggerData/D9.log"));
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("requestFile failed: fsFileNotFound (/loggerData/D9.log)")));
    EXPECT_TRUE(heard.isEmpty()) << heard.join(QLatin1Char('|')).toStdString();

    // A short file after it still arrives.
    EXPECT_EQ(runTask(bt->requestFile(QStringLiteral("/loggerData/History.log"))),
              QByteArray("D1.log|SN:1,SW:65541|Flow:F32:4:0\r\n"));
    runTask(bt->disconnect());
    // After disconnect a fetch gives no value rather than throwing.
    EXPECT_FALSE(runTask(bt->requestFile(QStringLiteral("/loggerData/D1.log"))).has_value());
}

TEST_F(GatewayTest, SendFileReportsProgressAndCompletionAfterAFileRequest)
{
    auto bt = connected();
    // A completed fetch comes first, so the send below shows that a finished file request does not
    // block a later send.
    runTask(bt->requestFile(QStringLiteral("/loggerData/History.log")));

    QStringList texts;
    QList<bool> running;
    const FileTransferRegistration listener = bt->listenFileTransfers([&](bool isRunning, int, QString text) {
        texts << text;
        running << isRunning;
    });
    QByteArray firmware;
    // 700 bytes make the total in the progress text: 700 / 1024 = 0.68359, shown as "0.684 kb".
    for (int i = 0; i < 700; ++i)
        firmware.append(static_cast<char>(i * 7));
    ASSERT_TRUE(runTask(bt->sendFile(QStringLiteral("fw.upk"), firmware)));
    ASSERT_TRUE(waitUntil([&texts] { return texts.contains(QStringLiteral("File transfer successfully done!")); }));
    const QRegularExpression progress(QStringLiteral("^\\d+\\.\\d{3} of 0\\.684 kb \\d+%$"));
    EXPECT_FALSE(texts.filter(progress).isEmpty()) << texts.join(QLatin1Char('|')).toStdString();
    // The last status must report the transfer as no longer running.
    EXPECT_FALSE(running.last());
    const std::optional<DATA_ARRAY> received = sim().receivedFile(kGatewayMac, "fw.upk");
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(received->data()), int(received->size())), firmware);

    // An empty file is refused with false, and so is any send after disconnect.
    EXPECT_FALSE(runTask(bt->sendFile(QStringLiteral("empty.upk"), QByteArray())));
    runTask(bt->disconnect());
    EXPECT_FALSE(runTask(bt->sendFile(QStringLiteral("fw.upk"), firmware)));
}

TEST_F(GatewayTest, AFetchDuringASentFileNeitherHearsNorStopsItAndEveryListenerHearsItToTheEnd)
{
    auto bt = connected();
    const QString done = QStringLiteral("File transfer successfully done!");
    QStringList first;
    QStringList second;
    FileTransferRegistration two = bt->listenFileTransfers([&](bool, int, QString text) { second << text; });
    QStringList fetched;
    const auto collect = [&fetched](bool, int, QString text) { fetched << text; };
    // Both tasks are created inside the listener during the send and awaited only after sendFile
    // returns; std::optional holds them until then.
    std::optional<QCoro::Task<std::optional<QByteArray>>> fetch;
    std::optional<QCoro::Task<>> giveUp;
    // While the gateway reports the file under way: another user drops its listener, and
    // a fetch is tried and, failing, gives up.
    const FileTransferRegistration one = bt->listenFileTransfers([&](bool running, int percent, QString text) {
        first << text;
        // The guard on fetch makes this fire once, at the first report between 1 and 49 percent,
        // while the transfer is clearly under way.
        if (running && percent > 0 && percent < 50 && !fetch) {
            two.reset();
            fetch.emplace(bt->requestFile(QStringLiteral("/loggerData/History.log"), collect));
            giveUp.emplace(bt->cancelFileRequest());
        }
    });
    QByteArray firmware;
    // 96 * 1024 = 98304 bytes. Adding i / 256 changes each 256-byte block, so blocks of the
    // repeating i * 13 pattern are not identical.
    for (int i = 0; i < 96 * 1024; ++i)
        firmware.append(static_cast<char>(i * 13 + i / 256));

    ASSERT_TRUE(runTask(bt->sendFile(QStringLiteral("fw.upk"), firmware)));
    ASSERT_TRUE(waitUntil([&] { return fetch.has_value(); }));
    // The fetch tried mid-send fails with no value, and its cancellation completes without
    // disturbing the send.
    EXPECT_FALSE(runTask(std::move(*fetch)).has_value());
    runTask(std::move(*giveUp));

    // Progress lines contain " kb "; waiting until the last line lacks it means the final status
    // has arrived.
    ASSERT_TRUE(waitUntil([&] { return !first.isEmpty() && !first.last().contains(QLatin1String(" kb ")); }));
    EXPECT_EQ(first.last(), done);
    // The second listener was dropped mid-transfer, so it never hears completion, while the first
    // hears it to the end.
    EXPECT_FALSE(second.contains(done));
    EXPECT_TRUE(fetched.isEmpty()) << fetched.join(QLatin1Char('|')).toStdString();
    const std::optional<DATA_ARRAY> received = sim().receivedFile(kGatewayMac, "fw.upk");
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(received->data()), int(received->size())), firmware);

    // A fetch after the send gets its file, and its statuses do not reach the listeners.
    EXPECT_EQ(runTask(bt->requestFile(QStringLiteral("/loggerData/History.log"), collect)),
              QByteArray("D1.log|SN:1,SW:65541|Flow:F32:4:0\r\n"));
    // The later fetch's statuses went only to collect; the listener's last line is still the
    // completion message.
    EXPECT_EQ(first.last(), done);
    runTask(bt->disconnect());
}

TEST_F(GatewayTest, TlsFailureAndSilentGatewayEndInAClearFailureBackAtIdle)
{
    {
        TeeLog log;
        // The fault makes the handshake fail before any password request, so no password question
        // is asked and the client returns to idle.
        sim().setFault(PellixSimulation::Fault::TlsFailure, true);
        auto bt = makeInterface(kMac);
        auto script = std::make_shared<AuthScript>();
        script->passwordAnswers = {QString::fromLatin1(kStoredPassword)};
        installCallbacks(*bt, script);
        EXPECT_FALSE(runTask(bt->connect(false)));
        EXPECT_TRUE(log.contains(
            QStringLiteral("Bluetooth: TLS failed - error: X509 - Certificate verification failed (simulated)")));
        EXPECT_TRUE(script->passwordQuestions.isEmpty());
        EXPECT_EQ(client().deviceStatus(), PellixDeviceState::idle);
        sim().setFault(PellixSimulation::Fault::TlsFailure, false);
    }
    {
        TeeLog log;
        sim().setFault(PellixSimulation::Fault::NoAnswer, true);
        // The 300 ms limit is reported in the timeout log line. It is raised again to 10 s before
        // the retry.
        CommonBluetooth::setAuthenticationTimeLimit(std::chrono::milliseconds(300));
        auto bt = makeInterface(kMac);
        installCallbacks(*bt, std::make_shared<AuthScript>());
        EXPECT_FALSE(runTask(bt->connect(false)));
        EXPECT_TRUE(log.contains(QStringLiteral("Bluetooth: Authentication timed out after 300 ms.")));
        EXPECT_TRUE(log.contains(QStringLiteral("Bluetooth: Authentication failed or connection dropped.")));
        EXPECT_EQ(client().deviceStatus(), PellixDeviceState::idle);
        sim().setFault(PellixSimulation::Fault::NoAnswer, false);

        // The next attempt starts afresh and succeeds.
        CommonBluetooth::setAuthenticationTimeLimit(std::chrono::seconds(10));
        auto script = std::make_shared<AuthScript>();
        script->passwordAnswers = {QString::fromLatin1(kStoredPassword)};
        // The same interface, with fresh callbacks and the fault cleared, must connect; the
        // timed-out attempt left no state behind.
        installCallbacks(*bt, script);
        EXPECT_TRUE(runTask(bt->connect(false)));
        runTask(bt->disconnect());
    }
}

// Runs last: every line the run wrote into its log files is free of the test secrets.
TEST_F(GatewayTest, ZzLogFilesOfTheRunHoldNoPasswordOrPin)
{
    // Connect once more with a wrong password first and a PIN set-up, so this test alone
    // also exercises every path that handles a secret.
    {
        auto bt = makeInterface(kMac, QString::fromLatin1(kRegisterMapPath));
        auto script = std::make_shared<AuthScript>();
        script->passwordAnswers = {QString::fromLatin1(kWrongPassword), QString::fromLatin1(kStoredPassword)};
        installCallbacks(*bt, script);
        ASSERT_TRUE(runTask(bt->connect(false)));
        runTask(bt->disconnect());
    }
    // A connect to the PIN gateway runs the user PIN set-up, whose success line is checked below.
    runTask(connected(QString::fromLatin1(kPinGatewayMac))->disconnect());

    const QByteArray all = runLogText();
    // The log must hold text, and the two success lines must be present, so an empty or unrelated
    // log cannot pass the secret check vacuously.
    ASSERT_FALSE(all.isEmpty());
    EXPECT_TRUE(all.contains("Bluetooth: Connected and authenticated."));
    EXPECT_TRUE(all.contains("Bluetooth: UserPin configured successfully"));
    // Each of the four secrets used by the tests is searched for in the raw log bytes.
    for (const char *secret : {kStoredPassword, kPinPassword, kWrongPassword, kNewUserPin})
        EXPECT_FALSE(all.contains(secret)) << secret;
}
