// The family Modbus interfaces against the pymodbus fake sensor over Modbus TCP:
// the switch from the plain CommonModbus keeps the one TCP connection (the
// sensor counts them), the analog, relay and display blocks and the status word
// in both word orders with the fields checked by the sensor's own decoder, and
// the headless connection sequence of the connect procedure.

#include "connect_sequence.h"

#include "qr_com_service/communication_service.h"

#include "common_modbus/common_modbus.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "rq_modbus/rq_modbus.h"
#include "sensor_config/asset_bundle.h"
#include "sensor_config/config_manager.h"
#include "sensor_config/sensor_type.h"
#include "th_modbus/th_modbus.h"

#include "test_support/fake_sensor_peer.h"
#include "test_support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// Register map paths relative to the asset root. They are passed to switchSensor and compared with
// ConnectOutcome::definitionPath.
const QString rqMap = QStringLiteral("assets/data/interfacedef/RQ3xx_modbus.json");
const QString thMap = QStringLiteral("assets/data/interfacedef/TH3xx_modbus.json");
// Each block test runs once per word order of the peer.
const char *const profiles[] = {"ABCD", "CDAB"};

// One peer per word-order profile, over TCP only.
std::shared_ptr<FakeSensorPeer> peerFor(const QString &wordOrder)
{
    return FakeSensorPeer::shared({.wordOrder = wordOrder, .rtu = false});
}

// "key=value" pairs of a control answer.
QMap<QString, int> counts(const QString &answer)
{
    // Example: "tcp=1 tcpopen=0" gives {tcp: 1, tcpopen: 0}. A word without "=" gets 0, because
    // its empty value text does not parse.
    QMap<QString, int> out;
    for (const QString &pair : answer.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1).toInt());
    return out;
}

class FamilyModbusPeerTest : public ::testing::Test {
protected:
    // The relay defaults name units of the unit definition of the sensor's
    // configuration, loaded from the shipped files.
    static void SetUpTestSuite()
    {
        // The temporary directory lives for the whole suite and is deleted in TearDownTestSuite.
        // The relay defaults resolve unit labels, so the unit definition has to be loaded before
        // any test runs.
        s_base = new QTemporaryDir;
        ConfigManager &catalogue = ConfigManager::instance();
        ASSERT_TRUE(runTask(catalogue.loadConfig(s_base->path(), QStringLiteral("11111114_en.json"))));
        ASSERT_TRUE(runTask(catalogue.loadUnitdef(s_base->path())));
    }
    static void TearDownTestSuite()
    {
        delete s_base;
        s_base = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Settings are redirected into the test's own temporary directory, so nothing written
        // during a test reaches the user's settings or carries over to the next test.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
    }

    void TearDown() override
    {
        // A test that stopped early can leave its link open; it is closed here before the service
        // is dropped.
        if (service && service->currentInterface())
            runTask(service->disconnect());
        service.reset();
        // The peer is shared between tests, so it is resumed here as well as in usePeer.
        if (peer)
            peer->resume();
        // Undoes the asset root set by the test with its own maps.
        AssetBundle::setRoot(QString());
    }

    // The sensor of the profile, with the registers of an RQ310_330_v2 and fresh
    // counters. Parameters start in ABCD as the connect procedure builds them.
    void usePeer(const char *profile)
    {
        const QString order = QString::fromLatin1(profile);
        // The peer is shared per profile, so its counters and registers have to be reset below
        // before each use.
        peer = peerFor(order);
        ASSERT_TRUE(peer && peer->isRunning());
        peer->resume();
        ASSERT_TRUE(peer->resetToProfile());
        ASSERT_EQ(peer->command(QStringLiteral("profile RQ310_330_v2")), QStringLiteral("ok"));
        ASSERT_EQ(peer->command(QStringLiteral("trafficclear")), QStringLiteral("ok"));
        // The parameters start in ABCD even for a CDAB peer. The connect updates them in place, as
        // the block tests check through params->wordOrder.
        params = std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), peer->tcpPort(), 1, WordOrder::ABCD);
        // A fresh service per use, so no interface is left over from an earlier iteration.
        service = std::make_unique<CommunicationService>();
    }

    // First connection with the plain interface, then the switch to the family's.
    void connectFamily(DeviceFamilyEnum family, const QString &map)
    {
        // The same sequence as the connect procedure: a plain interface first, then the switch,
        // which must hand over the open client.
        service->selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Modbus, params, QString(), false);
        runTask(service->init());
        ASSERT_TRUE(runTask(service->connect(false)));
        ASSERT_TRUE(runTask(service->switchSensor(family, ProtocolType::Modbus, params, map, false)));
    }

    std::shared_ptr<RqModbus> connectRq(const char *profile)
    {
        usePeer(profile);
        connectFamily(DeviceFamilyEnum::RQ, rqMap);
        // Empty when the current interface is not an RqModbus; callers check it with ASSERT_TRUE.
        return std::dynamic_pointer_cast<RqModbus>(service->currentInterface());
    }

    QString peerValue(const QString &command) { return peer->value(command); }
    // The peer decodes the registers in its own word order, independent of the client under test.
    double peerFloat(int address) { return peerValue(QStringLiteral("get hr float32 %1").arg(address)).toDouble(); }
    qint64 peerU32(int address) { return peerValue(QStringLiteral("get hr uint32 %1").arg(address)).toLongLong(); }
    void put(const char *type, int address, const QString &value)
    {
        // Writes a holding register through the peer's control channel rather than Modbus, so no
        // request is recorded.
        ASSERT_EQ(peer->command(QStringLiteral("put hr %1 %2 %3").arg(QLatin1String(type)).arg(address).arg(value)),
                  QStringLiteral("ok"));
    }

    // The requests the sensor executed since the last trafficclear: "fc:address:count".
    QStringList requests()
    {
        // Each executed request becomes "fc:address:count"; a write of one register at 2044 with
        // function 16 becomes "16:2044:1".
        QStringList out;
        const QJsonArray list = QJsonDocument::fromJson(peerValue(QStringLiteral("requests")).toUtf8()).array();
        for (const auto &entry : list) {
            const QJsonObject r = entry.toObject();
            out << QStringLiteral("%1:%2:%3")
                       .arg(r.value(QStringLiteral("fc")).toInt())
                       .arg(r.value(QStringLiteral("address")).toInt())
                       .arg(r.value(QStringLiteral("count")).toInt());
        }
        return out;
    }

    std::shared_ptr<FakeSensorPeer> peer;
    std::shared_ptr<ModbusTCPParams> params;
    std::unique_ptr<CommunicationService> service;
    QTemporaryDir m_dir;
    static inline QTemporaryDir *s_base = nullptr;
};

} // namespace

// --- the switch keeps the connection ---------------------------------------------------------------

TEST_F(FamilyModbusPeerTest, SwitchToTheFamilyInterfaceKeepsTheOneTcpConnection)
{
    struct Case {
        DeviceFamilyEnum family;
        QString map;
    };
    // Each family runs on a freshly reset peer and a new service, so the connection counts start
    // from zero.
    for (const Case &c : {Case{DeviceFamilyEnum::RQ, rqMap}, Case{DeviceFamilyEnum::TH, thMap}}) {
        SCOPED_TRACE(deviceFamilyLabel(c.family).toStdString());
        usePeer("ABCD");
        service->selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Modbus, params, QString(), false);
        runTask(service->init());
        ASSERT_TRUE(runTask(service->connect(false)));
        auto plain = std::dynamic_pointer_cast<CommonModbus>(service->currentInterface());
        ASSERT_TRUE(plain);
        // The plain interface's client, kept to compare with the family's client after the switch.
        const std::shared_ptr<ModbusClient> client = plain->modbusClient();
        EXPECT_EQ(runTask(service->getCodeSignatureApp()), std::optional<std::uint32_t>(11111114));
        std::weak_ptr<CommonModbus> dropped = plain;
        // Drops the test's own reference, so dropped can expire once the service releases the
        // plain interface.
        plain.reset();

        ASSERT_TRUE(runTask(service->switchSensor(c.family, ProtocolType::Modbus, params, c.map, false)));
        const SensorInterfacePtr family = service->currentInterface();
        std::shared_ptr<ModbusClient> familyClient;
        if (auto rq = std::dynamic_pointer_cast<RqModbus>(family))
            familyClient = rq->modbusClient();
        else if (auto th = std::dynamic_pointer_cast<ThModbus>(family))
            familyClient = th->modbusClient();
        ASSERT_TRUE(familyClient) << "the family's interface is in place";
        EXPECT_EQ(familyClient, client);
        // The weak_ptr shows that the service released the plain interface; the client survives
        // through the family.
        EXPECT_TRUE(dropped.expired()) << "the plain interface is gone, its client lives on";

        // The family interface reads through the map on the same connection.
        Parameter serial;
        serial.sId = QStringLiteral("IdSerial");
        EXPECT_EQ(paraInt(runTask(family->getPara(serial))), 12345678);
        EXPECT_EQ(runTask(family->getCodeSignatureApp()), std::optional<std::uint32_t>(11111114));
        EXPECT_TRUE(runTask(service->isConnected()));
        const QMap<QString, int> open = counts(peerValue(QStringLiteral("connections")));
        // "tcp" counts every connection opened and "tcpopen" those still open; one of each proves
        // the switch reused the first.
        EXPECT_EQ(open.value(QStringLiteral("tcp")), 1) << "one connection opened in all";
        EXPECT_EQ(open.value(QStringLiteral("tcpopen")), 1);

        // The family's disconnect closes the shared client: the last owner let go.
        runTask(service->disconnect());
        // Polled, because the peer may see the close some time after disconnect returns.
        EXPECT_TRUE(waitUntil(
            [&] { return counts(peerValue(QStringLiteral("connections"))).value(QStringLiteral("tcpopen")) == 0; }));
        EXPECT_FALSE(runTask(service->isConnected()));
        service.reset();
    }
}

// After init without connect the plain client is not open, so switchSensor returns false and the
// RQ interface is left without a CommonModbus. Its operations throw StateError until the service
// runs init on it.
TEST_F(FamilyModbusPeerTest, WithoutAnOpenClientTheFamilyInterfaceConnectsItself)
{
    usePeer("ABCD");
    service->selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Modbus, params, QString(), false);
    runTask(service->init()); // a client, never connected
    EXPECT_FALSE(runTask(service->switchSensor(DeviceFamilyEnum::RQ, ProtocolType::Modbus, params, rqMap, false)));
    auto rq = std::dynamic_pointer_cast<RqModbus>(service->currentInterface());
    ASSERT_TRUE(rq);
    EXPECT_EQ(rq->commonModbus(), nullptr);
    try {
        runTask(rq->getErrorcode());
        ADD_FAILURE() << "an operation before init must fail";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("RqModbus is not initialized"));
    }

    runTask(service->init());
    ASSERT_TRUE(runTask(service->connect(false)));
    EXPECT_EQ(runTask(rq->getCodeSignatureApp()), std::optional<std::uint32_t>(11111114));
    // The family interface's own connect is the only connection the peer ever saw.
    EXPECT_EQ(counts(peerValue(QStringLiteral("connections"))).value(QStringLiteral("tcp")), 1);
}

// A missing map makes switchSensor throw, yet the RQ interface stays current.
TEST_F(FamilyModbusPeerTest, AMapThatCannotBeLoadedFailsTheHandOver)
{
    usePeer("ABCD");
    service->selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Modbus, params, QString(), false);
    runTask(service->init());
    ASSERT_TRUE(runTask(service->connect(false)));
    try {
        runTask(service->switchSensor(DeviceFamilyEnum::RQ, ProtocolType::Modbus, params,
                                      QStringLiteral("assets/data/interfacedef/missing.json"), false));
        ADD_FAILURE() << "the hand-over must fail";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("ModbusConfig can not be loaded!"));
    }
    EXPECT_TRUE(std::dynamic_pointer_cast<RqModbus>(service->currentInterface()));
}

// --- the RQ-family blocks in both word orders ---------------------------------------------------------

TEST_F(FamilyModbusPeerTest, AnalogBlockOf48BytesRoundTripsFieldByField)
{
    for (const char *profile : profiles) {
        SCOPED_TRACE(profile);
        auto rq = connectRq(profile);
        ASSERT_TRUE(rq);
        // The connect detected the peer's word order and wrote it into the shared parameters.
        ASSERT_EQ(params->wordOrder, QLatin1String(profile) == QLatin1String("CDAB") ? WordOrder::CDAB : WordOrder::ABCD);

        mA4_20 two(2);
        two.channel1 = {3, 0x10002, 1, -12.5, 250.0};
        two.channel2 = {5, 7, 0, 0.5, 1.0e6};
        two.errorBehaviour = 2;
        runTask(rq->set4_20mASettings(two));
        // The sensor's own decoder, in its word order, finds each field in its place.
        const int base = 2050;
        EXPECT_EQ(peerU32(base + 0), 3);
        EXPECT_EQ(peerU32(base + 2), 0x10002);
        EXPECT_EQ(peerU32(base + 4), 1);
        EXPECT_DOUBLE_EQ(peerFloat(base + 6), -12.5);
        EXPECT_DOUBLE_EQ(peerFloat(base + 8), 250.0);
        EXPECT_EQ(peerU32(base + 10), 5);
        EXPECT_EQ(peerU32(base + 12), 7);
        EXPECT_EQ(peerU32(base + 14), 0);
        EXPECT_DOUBLE_EQ(peerFloat(base + 16), 0.5);
        EXPECT_DOUBLE_EQ(peerFloat(base + 18), 1.0e6);
        EXPECT_EQ(peerU32(base + 20), 2);
        EXPECT_EQ(peerU32(base + 22), 2);
        EXPECT_EQ(runTask(rq->get4_20mASettings()), std::optional<mA4_20>(two));

        // One channel: its place of the second repeats the first.
        mA4_20 one(1);
        one.channel1 = {4, 9, 0, 2.25, 8.5};
        runTask(rq->set4_20mASettings(one));
        // 20 bytes are the 10 registers of one channel. With a single channel, the block at 2060
        // repeats the one at 2050.
        EXPECT_EQ(peerValue(QStringLiteral("get hr bytes 2050 20")), peerValue(QStringLiteral("get hr bytes 2060 20")));
        // The channel count now reads 1.
        EXPECT_EQ(peerU32(base + 22), 1);
        const std::optional<mA4_20> back = runTask(rq->get4_20mASettings());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->channelCount, 1);
        EXPECT_EQ(back->channel1, one.channel1);
        EXPECT_EQ(back->channel2, one.channel1);

        // Values the sensor stored itself are read in its order.
        put("uint32", base + 0, QStringLiteral("11"));
        put("float32", base + 6, QStringLiteral("-0.75"));
        put("uint32", base + 20, QStringLiteral("3"));
        const std::optional<mA4_20> stored = runTask(rq->get4_20mASettings());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->channel1.value, 11);
        EXPECT_EQ(stored->channel1.scale4mA, -0.75);
        EXPECT_EQ(stored->errorBehaviour, 3);

        // Channel 1 without values writes nothing.
        peer->command(QStringLiteral("trafficclear"));
        // mA4_20(2) has empty channels, so the write is refused before any request reaches the
        // sensor.
        EXPECT_THROW(runTask(rq->set4_20mASettings(mA4_20(2))), Exception);
        EXPECT_TRUE(requests().isEmpty());
        runTask(service->disconnect());
        service.reset();
    }
}

TEST_F(FamilyModbusPeerTest, RelayBlockOf32BytesRoundTripsFieldByField)
{
    for (const char *profile : profiles) {
        SCOPED_TRACE(profile);
        auto rq = connectRq(profile);
        ASSERT_TRUE(rq);
        SRelaisSettings relais;
        relais.relaisMode = 1;
        relais.pulseUnit = 0x20001;
        relais.pulseValue = 0.125;
        relais.pulsePolarity = 1;
        relais.alarmUnit = 4;
        relais.alarmValue = 1234.5;
        relais.alarmHysteresis = -2.0;
        relais.alarmLimit = 1;
        runTask(rq->setRelaisSettings(relais));
        // Eight two-register fields from 2080 to 2095 make the 32-byte block.
        const int base = 2080;
        EXPECT_EQ(peerU32(base + 0), 1);
        EXPECT_EQ(peerU32(base + 2), 0x20001);
        EXPECT_DOUBLE_EQ(peerFloat(base + 4), 0.125);
        EXPECT_EQ(peerU32(base + 6), 1);
        EXPECT_EQ(peerU32(base + 8), 4);
        EXPECT_DOUBLE_EQ(peerFloat(base + 10), 1234.5);
        EXPECT_DOUBLE_EQ(peerFloat(base + 12), -2.0);
        EXPECT_EQ(peerU32(base + 14), 1);

        // Changed by the peer itself, so the read below must decode values that the client did not
        // write.
        put("float32", base + 4, QStringLiteral("3.5"));
        put("uint32", base + 8, QStringLiteral("65539"));
        const std::optional<SRelaisSettings> back = runTask(rq->getRelaisSettings());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->relaisMode, 1);
        EXPECT_EQ(back->pulseUnit, 0x20001);
        EXPECT_DOUBLE_EQ(back->pulseValue, 3.5);
        EXPECT_EQ(back->pulsePolarity, 1);
        EXPECT_EQ(back->alarmUnit, 65539);
        EXPECT_DOUBLE_EQ(back->alarmValue, 1234.5);
        EXPECT_DOUBLE_EQ(back->alarmHysteresis, -2.0);
        EXPECT_EQ(back->alarmLimit, 1);

        // A sensor that does not answer: the read fails instead of giving defaults.
        peer->command(QStringLiteral("fault exception"));
        EXPECT_THROW(runTask(rq->getRelaisSettings()), Exception);
        runTask(service->disconnect());
        service.reset();
    }
}

TEST_F(FamilyModbusPeerTest, DisplayBlocksOfTwoBytesAndTheStatusWord)
{
    struct Case {
        displaySetting set;
        const char *rotateLcd; // bytes in the sensor
        const char *backlight;
        displaySetting read;   // what comes back (dimTimeout keeps its low 8 bits)
    };
    // Only the low 8 bits of dimTimeout survive. For example, 300 minus 256 reads back as 44,
    // while 10 and 0 fit and return unchanged.
    const Case cases[] = {
        {{0x1234, true, false, 300, true}, "2c05", "1234", {0x1234, true, false, 44, true}},
        {{255, false, true, 10, false}, "0a02", "00ff", {255, false, true, 10, false}},
        {{0, false, false, 0, false}, "0000", "0000", {0, false, false, 0, false}},
    };
    for (const char *profile : profiles) {
        SCOPED_TRACE(profile);
        auto rq = connectRq(profile);
        ASSERT_TRUE(rq);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.rotateLcd);
            peer->command(QStringLiteral("trafficclear"));
            runTask(rq->setDisplaySet(c.set));
            // Two bytes each, no word order: the same in both profiles.
            EXPECT_EQ(peerValue(QStringLiteral("get hr bytes 2044 2")), QLatin1String(c.rotateLcd));
            EXPECT_EQ(peerValue(QStringLiteral("get hr bytes 2045 2")), QLatin1String(c.backlight));
            // Two single-register writes with function 16, first 2044, then 2045.
            EXPECT_EQ(requests(), (QStringList{"16:2044:1", "16:2045:1"}));
            EXPECT_EQ(runTask(rq->getDisplaySet()), std::optional<displaySetting>(c.read));
        }
        // Raw bytes stored by the sensor must decode into the flag fields checked below.
        put("bytes", 2044, QStringLiteral("0a03"));
        const std::optional<displaySetting> flags = runTask(rq->getDisplaySet());
        ASSERT_TRUE(flags);
        EXPECT_EQ(flags->dimTimeout, 10);
        EXPECT_TRUE(flags->rotate);
        EXPECT_TRUE(flags->dim);
        EXPECT_FALSE(flags->keyLock);

        // A refused first write skips the pause and the brightness.
        peer->command(QStringLiteral("trafficclear"));
        peer->command(QStringLiteral("fault exception"));
        EXPECT_THROW(runTask(rq->setDisplaySet(cases[0].set)), StateError);
        EXPECT_EQ(requests(), (QStringList{"16:2044:1"}));

        // The status word at 1018 in the connection's word order.
        put("uint32", 1018, QStringLiteral("0x80010005"));
        EXPECT_EQ(runTask(rq->getErrorcode()), std::optional<std::uint32_t>(0x80010005u));
        runTask(service->disconnect());
        service.reset();
    }
}

TEST_F(FamilyModbusPeerTest, ForcedWordOrderCanBeUndone)
{
    auto rq = connectRq("CDAB");
    ASSERT_TRUE(rq);
    // Empties the peer's log of register writes, so only the two forceWordOrder writes remain.
    peer->command(QStringLiteral("commandsclear"));
    runTask(rq->forceWordOrder(true));
    runTask(rq->forceWordOrder(false));
    const QJsonArray writes = QJsonDocument::fromJson(peerValue(QStringLiteral("commands")).toUtf8()).array();
    QStringList images;
    for (const auto &w : writes)
        images << QStringLiteral("%1=%2").arg(w.toObject().value(QStringLiteral("register")).toInt())
                      .arg(w.toObject().value(QStringLiteral("hex")).toString());
    // Both calls write register 2122; the second clears the value the first one set.
    EXPECT_EQ(images, (QStringList{"2122=0000abcd", "2122=00000000"}));
    // The sensor is back in its own order, as the connection expects.
    put("uint32", 1018, QStringLiteral("0x00020001"));
    EXPECT_EQ(runTask(rq->getErrorcode()), std::optional<std::uint32_t>(0x00020001u));
}

TEST_F(FamilyModbusPeerTest, BlocksMissingFromTheMapAreNotRequested)
{
    // A map with the status word only, and one with a short analog block.
    QTemporaryDir assets;
    ASSERT_TRUE(assets.isValid());
    QDir(assets.path()).mkpath(QStringLiteral("interfacedef"));
    // Writes a minimal map with the header fields and a "Modbus Registers" array holding the given
    // entries.
    const auto writeMap = [&](const char *name, const char *registers) {
        QFile file(assets.filePath(QStringLiteral("interfacedef/") + QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(R"({"Version": "1", "Date": "2026-01-01", "Description": "test", "Modbus Registers": [)")
                   + registers + "]}");
    };
    // Only the status word: the analog, relay and display blocks are all missing.
    writeMap("bare.json", R"({"id": "IdStatus", "address": 1018, "type": 3, "datatyp": "uint32", "len": 2, "description": "status"})");
    // The analog block with len 10, which is 20 bytes, too short for the 48-byte block.
    writeMap("short.json", R"({"id": "IdAnalogSettings", "address": 2050, "type": 3, "datatyp": "bool", "len": 10, "description": "short"})");
    // The relative map paths resolve against this root; TearDown resets it.
    AssetBundle::setRoot(assets.path());

    usePeer("ABCD");
    connectFamily(DeviceFamilyEnum::RQ, QStringLiteral("interfacedef/bare.json"));
    auto rq = std::dynamic_pointer_cast<RqModbus>(service->currentInterface());
    ASSERT_TRUE(rq);
    peer->command(QStringLiteral("trafficclear"));

    // A missing analog block reads as empty settings, with no request sent.
    const std::optional<mA4_20> analog = runTask(rq->get4_20mASettings());
    ASSERT_TRUE(analog);
    EXPECT_EQ(analog->channelCount, 0);
    EXPECT_EQ(analog->errorBehaviour, 0);
    EXPECT_TRUE(analog->channel1.isEmpty());
    // A missing relay block gives mode 0, the default units looked up by label, and NaN values.
    const std::optional<SRelaisSettings> relais = runTask(rq->getRelaisSettings());
    ASSERT_TRUE(relais);
    const auto units = ConfigManager::instance().units();
    EXPECT_EQ(relais->relaisMode, 0);
    EXPECT_EQ(relais->pulseUnit, units->findByLabel(QStringLiteral("m³"))->value);
    EXPECT_EQ(relais->alarmUnit, units->findByLabel(QStringLiteral("m³/h"))->value);
    EXPECT_TRUE(std::isnan(relais->pulseValue) && std::isnan(relais->alarmValue) && std::isnan(relais->alarmHysteresis));
    // The display blocks are missing: an error, not the defaults passed off as read.
    EXPECT_THROW(runTask(rq->getDisplaySet()), Exception);
    // A block the map lacks is not written, and the caller is told.
    mA4_20 one(1);
    one.channel1 = {1, 2, 0, 0.0, 10.0};
    EXPECT_THROW(runTask(rq->set4_20mASettings(one)), Exception);
    EXPECT_THROW(runTask(rq->setRelaisSettings(SRelaisSettings{})), Exception);
    EXPECT_THROW(runTask(rq->setDisplaySet(displaySetting{})), Exception);
    // None of the missing blocks caused any traffic on the peer.
    EXPECT_TRUE(requests().isEmpty()) << requests().join(u' ').toStdString();
    runTask(service->disconnect());

    // A fresh peer and service for the second map; the earlier service was disconnected just
    // above.
    usePeer("ABCD");
    connectFamily(DeviceFamilyEnum::RQ, QStringLiteral("interfacedef/short.json"));
    auto shortMap = std::dynamic_pointer_cast<RqModbus>(service->currentInterface());
    ASSERT_TRUE(shortMap);
    try {
        runTask(shortMap->get4_20mASettings());
        ADD_FAILURE() << "a 20-byte block cannot hold the analog settings";
    } catch (const Exception &e) {
        // Ten registers give 20 bytes, while the analog settings need 48.
        EXPECT_EQ(e.message(), QStringLiteral("IdAnalogSettings: 20 bytes read, 48 expected"));
    }
}

// --- the connection sequence of the connect procedure ---------------------------------------------------

TEST_F(FamilyModbusPeerTest, ConnectionSequenceEndsWithTheFamilysInterfaceOnTheSameClient)
{
    // Runs the complete connect procedure from connect_sequence.h once per word order.
    for (const char *profile : profiles) {
        SCOPED_TRACE(profile);
        QTemporaryDir base;
        ASSERT_TRUE(base.isValid());
        // Branding loaded into a temporary directory supplies the supported-sensor list that
        // connectSequence checks the signature against.
        runTask(ConfigManager::instance().loadBranding(base.path()));
        usePeer(profile);

        const ConnectOutcome outcome =
            runTask(connectSequence(service.get(), ProtocolType::Modbus, params, base.path()));
        EXPECT_EQ(outcome.failure, QString());
        EXPECT_EQ(outcome.signature, 11111114u);
        EXPECT_EQ(SensorType::getType(outcome.signature), DeviceTypeEnum::RQ310_330_v2);
        EXPECT_EQ(outcome.family, DeviceFamilyEnum::RQ);
        EXPECT_EQ(outcome.definitionPath, rqMap);
        // The open client was handed over, so no second init or connect ran.
        EXPECT_TRUE(outcome.switched) << "the family interface took over the open client";

        auto rq = std::dynamic_pointer_cast<RqModbus>(service->currentInterface());
        ASSERT_TRUE(rq);
        // The parameters built in ABCD now carry the order that the connect detected.
        EXPECT_EQ(params->wordOrder,
                  QLatin1String(profile) == QLatin1String("CDAB") ? WordOrder::CDAB : WordOrder::ABCD);
        const QMap<QString, int> open = counts(peerValue(QStringLiteral("connections")));
        // A single connection from the first connect to the end of the sequence.
        EXPECT_EQ(open.value(QStringLiteral("tcp")), 1) << "the same client from the first connect on";
        EXPECT_EQ(open.value(QStringLiteral("tcpopen")), 1);
        EXPECT_EQ(service->isBluetooth(), false);
        EXPECT_EQ(service->isModbusTcp(), true);

        // The family's register map and the sensor's word order are in use.
        Parameter gas;
        gas.sId = QStringLiteral("IdGasActual");
        // Read through the family map. The text and value below come from the register profile
        // loaded into the peer in usePeer.
        const std::optional<QString> text = paraText(runTask(rq->getPara(gas)));
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->startsWith(QStringLiteral("Air")));
        Parameter refPress;
        refPress.sId = QStringLiteral("IdRefPress");
        EXPECT_EQ(paraReal(runTask(rq->getPara(refPress))), 1013.25);
        // A status word of 0 is read back from the peer's fresh profile.
        EXPECT_EQ(runTask(rq->getErrorcode()), std::optional<std::uint32_t>(0u));
        runTask(service->disconnect());
        service.reset();
    }
}
