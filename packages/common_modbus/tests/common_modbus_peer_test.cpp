// CommonModbus against the pymodbus fake sensor over Modbus TCP and over RTU (a
// socat pseudo-terminal bridged to the sensor's RTU framer): the connection
// procedure and word order, every register data type by parameter with the
// bytes checked in the sensor's store, the guarded-write images and commands,
// and the time-out tracking while the sensor stops answering.

#include "file_flash_peer.h"

#include "common_modbus/common_modbus.h"
#include "common_modbus/modbus_settings.h"
#include "qr_utils/errors.h"
#include "sensor_config/asset_bundle.h"

#include "test_support/fake_sensor_peer.h"
#include "test_support/test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

using file_flash_peer::Link;
using file_flash_peer::linkName;

// One peer per word-order profile, started on first use, ended with the program.
std::shared_ptr<FakeSensorPeer> peerFor(const QString &wordOrder)
{
    return FakeSensorPeer::shared({.wordOrder = wordOrder});
}

// A register map with one register of every data type, written to a folder
// that serves as the asset root while the test runs.
const char *const registerMap = R"({
  "Version": "1", "Date": "2026-01-01", "Description": "test map",
  "Modbus Registers": [
    {"id": "IdI16", "address": 100, "type": 3, "datatyp": "int16", "len": 1, "description": "int16"},
    {"id": "IdU16", "address": 101, "type": 16, "datatyp": "uint16", "len": 1, "description": "uint16"},
    {"id": "IdI32", "address": 102, "type": 3, "datatyp": "int32", "len": 2, "description": "int32"},
    {"id": "IdU32", "address": 104, "type": 3, "datatyp": "uint32", "len": 2, "description": "uint32"},
    {"id": "IdFloat", "address": 106, "type": 3, "datatyp": "float", "len": 2, "description": "float"},
    {"id": "IdDouble", "address": 108, "type": 3, "datatyp": "double", "len": 4, "description": "double"},
    {"id": "IdBool", "address": 112, "type": 3, "datatyp": "bool", "len": 1, "description": "bool"},
    {"id": "IdString", "address": 113, "type": 3, "datatyp": "string", "len": 4, "description": "string"},
    {"id": "IdU32F", "address": 117, "type": 3, "datatyp": "uint32float", "len": 4, "description": "uint32float"},
    {"id": "IdRaw", "address": 121, "type": 3, "datatyp": "raw", "len": 2, "description": "raw"},
    {"id": "IdInput", "address": 160, "type": 4, "datatyp": "uint16", "len": 1, "description": "input register"},
    {"id": "IdDup", "address": 150, "type": 3, "datatyp": "uint16", "len": 1, "description": "first"},
    {"id": "IdDup", "address": 151, "type": 3, "datatyp": "uint16", "len": 1, "description": "second"},
    {"id": "IdModbusId", "address": 130, "type": 3, "datatyp": "raw", "len": 6, "description": "RS-485"},
    {"id": "IdMbTcpTOut", "address": 140, "type": 3, "datatyp": "raw", "len": 1, "description": "TCP time-out"}
  ]
})";

// The path is relative to the asset root. SetUp writes the map to this path and points AssetBundle
// at the temporary folder.
const QString registerMapPath = QStringLiteral("interfacedef/test_modbus.json");

// Only the id and the datatype are filled. The tests leave the datatype empty, so the register
// map's entry is what decides.
Parameter para(const char *id, const char *datatype = "")
{
    Parameter p;
    p.sId = QString::fromLatin1(id);
    p.sDatatype = QString::fromLatin1(datatype);
    return p;
}

// toHex gives lowercase digits, matching the hex text the peer reports.
QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// The sensor on one link and profile, with a CommonModbus connected to it.
class PeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_assets.isValid());
        QDir(m_assets.path()).mkpath(QStringLiteral("interfacedef"));
        QFile map(m_assets.filePath(registerMapPath));
        ASSERT_TRUE(map.open(QIODevice::WriteOnly));
        map.write(registerMap);
        map.close();
        AssetBundle::setRoot(m_assets.path());
        // Both formats' user scope go to a throwaway folder. setGuardMask and modbus_settings then
        // share a store that lives only for this test.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    }

    // The peer is shared across tests. Resuming it here keeps a test that paused it from breaking
    // the next one. The factory and root are cleared so no state leaks.
    void TearDown() override
    {
        if (modbus)
            runTask(modbus->disconnect());
        if (peer)
            peer->resume();
        CommonModbus::setSerialPortFactory({});
        AssetBundle::setRoot(QString());
    }

    // A CommonModbus on the link to the peer of the profile, with the register
    // map; its parameters start with the other word order than the profile's.
    void open(Link withLink, const char *profile, bool loadMap = true)
    {
        link = withLink;
        const QString order = QString::fromLatin1(profile);
        peer = peerFor(order);
        ASSERT_TRUE(peer && peer->isRunning());
        // An earlier test may have left the shared peer paused, so it is resumed before its store
        // is reset.
        peer->resume();
        ASSERT_TRUE(peer->resetToProfile());

        // The parameters start with the other word order. A connect that ends with the profile's
        // order therefore proves the order was read from the sensor.
        params = file_flash_peer::paramsLearningOrder(*peer, link, order);
        modbus = std::make_shared<CommonModbus>(loadMap ? registerMapPath : QString(), params, false);
        // init must run before loadModbusConfig. Without a map path, the register lookups used by
        // getPara and setPara find nothing.
        runTask(modbus->init());
        if (loadMap) {
            ASSERT_TRUE(runTask(modbus->loadModbusConfig()));
        }
    }

    void connectAs(const char *profile, Link withLink = Link::tcp)
    {
        open(withLink, profile);
        // false asks the sensor for its word order. true would assume ABCD without a request.
        ASSERT_TRUE(runTask(modbus->connect(false)));
    }

    QString peerValue(const QString &command) { return peer->value(command); }

    // The writes the peer's command registers recorded: (register, hex).
    QList<std::pair<int, QString>> commandWrites()
    {
        QList<std::pair<int, QString>> out;
        // The peer answers "commands" with a JSON array of objects holding a register number and
        // the written bytes as hex.
        const QJsonArray writes = QJsonDocument::fromJson(peerValue(QStringLiteral("commands")).toUtf8()).array();
        for (const auto &entry : writes) {
            const QJsonObject w = entry.toObject();
            out.append({w.value(QStringLiteral("register")).toInt(), w.value(QStringLiteral("hex")).toString()});
        }
        return out;
    }

    void setGuardMask(std::uint32_t mask)
    {
        // This is the same store modbus_settings reads. The mask is saved as decimal text, which
        // secureWriteGuardMask parses as base 10.
        QSettings store(QStringLiteral("Halvenit"), QStringLiteral("Kelvio"));
        store.setValue(QLatin1String(modbus_settings::secureWriteGuardMaskKey), QString::number(mask));
        store.sync();
    }

    Link link = Link::tcp;
    std::shared_ptr<FakeSensorPeer> peer;
    ConnectionParamsPtr params;
    std::shared_ptr<CommonModbus> modbus;

private:
    QTemporaryDir m_assets;
    QTemporaryDir m_settings;
};

const Link links[] = {Link::tcp, Link::rtu};
const char *const profiles[] = {"ABCD", "CDAB"};

} // namespace

// --- connection and word order -------------------------------------------------------------------

TEST_F(PeerTest, ConnectTakesTheWordOrderTheSensorReports)
{
    for (Link l : links) {
        for (const char *profile : profiles) {
            SCOPED_TRACE(std::string(linkName(l)) + " " + profile);
            open(l, profile);
            // Only the link's own register may be read: the other one says something else.
            peer->command(QStringLiteral("put hr uint16 %1 0x1234").arg(l == Link::tcp ? 2004 : 3226));
            EXPECT_TRUE(runTask(modbus->connect(false)));
            // wordOrderFromName gives an optional, dereferenced here because both profile names
            // are known orders.
            EXPECT_EQ(params->endian(), *wordOrderFromName(QString::fromLatin1(profile)));
            EXPECT_TRUE(runTask(modbus->isConnected()));
            runTask(modbus->disconnect());
            EXPECT_FALSE(runTask(modbus->isConnected()));
        }
    }
}

TEST_F(PeerTest, AssumedAbcdAsksTheSensorNothing)
{
    for (Link l : links) {
        SCOPED_TRACE(linkName(l));
        open(l, "CDAB");
        // The stats text works as a request fingerprint. An unchanged value after the connect
        // means the sensor saw no request at all.
        const QString before = peerValue(QStringLiteral("stats"));
        RecordedLog log;
        EXPECT_TRUE(runTask(modbus->connect(true)));
        // The peer runs CDAB, yet the order becomes ABCD because connect(true) forces it.
        EXPECT_EQ(params->endian(), WordOrder::ABCD);
        EXPECT_EQ(peerValue(QStringLiteral("stats")), before) << "no request reached the sensor";
        EXPECT_TRUE(log.contains(QStringLiteral("Force wordorder to 0xABCD")));
        runTask(modbus->disconnect());
    }
}

TEST_F(PeerTest, UnsupportedWordOrderKeepsTheOrderAndTheConnection)
{
    for (Link l : links) {
        SCOPED_TRACE(linkName(l));
        open(l, "ABCD");
        // The register swap is the reverse of the first test's, so here the link reads 0x1234.
        // That is 4660 in the log and is no known order.
        peer->command(QStringLiteral("put hr uint16 %1 0x1234").arg(l == Link::tcp ? 3226 : 2004));
        RecordedLog log;
        EXPECT_TRUE(runTask(modbus->connect(false)));
        // With an ABCD profile, paramsLearningOrder starts at CDAB. The refused value leaves that
        // order untouched rather than dropping the link.
        EXPECT_EQ(params->endian(), WordOrder::CDAB) << "the order the parameters had";
        EXPECT_TRUE(log.contains(QStringLiteral("Unsupported WordOrder: 4660")));
        EXPECT_TRUE(modbus->connectError().isEmpty()) << "the link is up: no reason to keep";
        runTask(modbus->disconnect());
    }
}

TEST_F(PeerTest, ServiceAdapterSequenceOnTheSensorsRtuLink)
{
    open(Link::rtu, "CDAB");
    // The third argument selects the service adapter, and init is repeated for this new instance.
    modbus = std::make_shared<CommonModbus>(QString(), params, true);
    runTask(modbus->init());
    peer->command(QStringLiteral("put hr uint16 2004 0x1234")); // behind the adapter 2499 counts
    // Takes the number after "vendor=" up to the next space: the peer's count of vendor requests
    // so far.
    const int before = peerValue(QStringLiteral("stats")).section(QStringLiteral("vendor="), 1).section(QLatin1Char(' '), 0, 0).toInt();
    RecordedLog log;
    EXPECT_TRUE(runTask(modbus->connect(false)));
    EXPECT_EQ(params->endian(), WordOrder::CDAB);
    const QString stats = peerValue(QStringLiteral("stats"));
    // Exactly one more vendor request was sent during the connect.
    EXPECT_TRUE(stats.contains(QStringLiteral("vendor=%1 ").arg(before + 1))) << stats.toStdString();
    // The settings folder is fresh, so the adapter receives the default identification text from
    // modbus_settings.
    EXPECT_TRUE(stats.endsWith(QStringLiteral("vendor_data=") + hex("Halvenit Werke"))) << stats.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("setConnectionMode succeeded (mode=1)")));
    // A pseudo-terminal has no RTS line to switch; the sequence goes on.
    EXPECT_TRUE(log.contains(QStringLiteral("setRts(true) failed")));
}

TEST_F(PeerTest, ServiceAdapterChoiceHasNoEffectOverTcp)
{
    open(Link::tcp, "CDAB");
    modbus = std::make_shared<CommonModbus>(QString(), params, true);
    runTask(modbus->init());
    // Keeps the stats text before " vendor_data" without its first field. That is the vendor
    // counter, compared after the connect to show no vendor request went out over TCP.
    const QString vendorBefore = peerValue(QStringLiteral("stats")).section(QStringLiteral(" vendor_data"), 0, 0).section(QLatin1Char(' '), 1);
    EXPECT_TRUE(runTask(modbus->connect(false)));
    EXPECT_EQ(params->endian(), WordOrder::CDAB);
    EXPECT_EQ(peerValue(QStringLiteral("stats")).section(QStringLiteral(" vendor_data"), 0, 0).section(QLatin1Char(' '), 1),
              vendorBefore);
}

TEST_F(PeerTest, ClosedPortGivesNoWordOrderAndNoConnection)
{
    // Listening and then closing frees a port that nothing serves, so the connect is refused at
    // once.
    QTcpServer unused;
    ASSERT_TRUE(unused.listen(QHostAddress::LocalHost));
    const quint16 port = unused.serverPort();
    unused.close();
    params = std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), port);
    modbus = std::make_shared<CommonModbus>(QString(), params);
    runTask(modbus->init());
    RecordedLog log;
    EXPECT_FALSE(runTask(modbus->connect(false)));
    // Without a reachable sensor the word order cannot be read. connect fails with this log line
    // instead of falling back to an order.
    EXPECT_TRUE(log.contains(QStringLiteral("WordOrder is null. Sensor cannot be connected!")));
    EXPECT_FALSE(runTask(modbus->getConnectionStatus()));
}

TEST_F(PeerTest, ConnectionStatusIsATestConnectionOverTcpOnly)
{
    open(Link::tcp, "ABCD");
    // Over TCP the status is a separate test connection and leaves the client itself disconnected.
    EXPECT_TRUE(runTask(modbus->getConnectionStatus())) << "without the client being connected";
    EXPECT_FALSE(runTask(modbus->isConnected()));
    open(Link::rtu, "ABCD");
    // Over RTU the status reports false here even though the peer is reachable.
    EXPECT_FALSE(runTask(modbus->getConnectionStatus()));
}

// --- register access by parameter -------------------------------------------------------------------

namespace {

// Each case holds the value to write, the expected store bytes for ABCD and for CDAB, and the
// value expected back from getPara.
struct TypeCase {
    const char *id;
    ParaValue value;
    const char *abcd; // bytes in the sensor's store
    const char *cdab;
    // A null peerType skips the peer-side decode check, used for bool and string.
    const char *peerType; // how the peer decodes the value in its own profile, or null
    ParaValue readBack;
};

// For example, int32 -123456789 is 0xF8A432EB. CDAB swaps the two words (32eb f8a4) without
// swapping bytes. The double 2.5 (0x4004000000000000) has all four words reversed under CDAB.
const TypeCase typeCases[] = {
    {"IdI16", qint64(-2), "fffe", "fffe", "int16", qint64(-2)},
    {"IdU16", qint64(0xBEEF), "beef", "beef", "uint16", qint64(0xBEEF)},
    {"IdI32", qint64(-123456789), "f8a432eb", "32ebf8a4", "int32", qint64(-123456789)},
    {"IdU32", qint64(0x12345678), "12345678", "56781234", "uint32", qint64(0x12345678)},
    {"IdFloat", 1.5, "3fc00000", "00003fc0", "float32", 1.5},
    {"IdDouble", 2.5, "4004000000000000", "0000000000004004", "float64", 2.5},
    {"IdBool", QByteArray::fromHex("0001"), "0001", "0001", nullptr, QByteArray::fromHex("0001")},
    {"IdString", QStringLiteral("AB"), "4142202020202020", "4142202020202020", nullptr, QStringLiteral("AB      ")},
};

} // namespace

TEST_F(PeerTest, EveryDataTypeIsWrittenInTheWordOrderAndReadBack)
{
    for (const char *profile : profiles) {
        connectAs(profile);
        for (const TypeCase &c : typeCases) {
            SCOPED_TRACE(std::string(profile) + " " + c.id);
            // The map contains every id in typeCases, so the lookup is dereferenced without a
            // check.
            const ModbusRegisterConfig reg = *modbus->findRegisterById(QString::fromLatin1(c.id));
            EXPECT_TRUE(runTask(modbus->setPara(para(c.id), c.value)));
            const char *expected = QLatin1String(profile) == QLatin1String("CDAB") ? c.cdab : c.abcd;
            // The register length is in words, so len × 2 bytes are fetched, e.g. 8 for the
            // double.
            EXPECT_EQ(peerValue(QStringLiteral("get hr bytes %1 %2").arg(reg.address).arg(reg.len * 2)),
                      QLatin1String(expected));
            if (c.peerType) {
                // The peer decodes in its own profile, which matches the connection after connect.
                // Its text must equal what the client wrote.
                EXPECT_EQ(peerValue(QStringLiteral("get hr %1 %2").arg(QLatin1String(c.peerType)).arg(reg.address)),
                          paraValueText(c.value));
            }
            const std::optional<ParaValue> read = runTask(modbus->getPara(para(c.id)));
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(*read, c.readBack);
        }
        runTask(modbus->disconnect());
    }
}

TEST_F(PeerTest, BlockTypesOnBothWordOrders)
{
    for (const char *profile : profiles) {
        SCOPED_TRACE(profile);
        connectAs(profile);
        const bool cdab = QLatin1String(profile) == QLatin1String("CDAB");

        // uint32float: written big-endian on every word order, read in the connection's.
        EXPECT_TRUE(runTask(modbus->setPara(para("IdU32F"), 12.5)));
        // The bytes are the same on both orders: 0x0000000C is 12 and 0x3F000000 is the float 0.5,
        // together 12.5.
        EXPECT_EQ(peerValue(QStringLiteral("get hr bytes 117 8")), QStringLiteral("0000000c3f000000"));
        // Each 32-bit half has its two words swapped for CDAB. This shows that the read, unlike
        // the write, follows the connection's order.
        peer->command(cdab ? QStringLiteral("put hr bytes 117 000c000000003f00")
                           : QStringLiteral("put hr bytes 117 0000000c3f000000"));
        EXPECT_EQ(runTask(modbus->getPara(para("IdU32F"))), std::optional<ParaValue>(12.5));
        // A negative value is refused by throwing rather than being stored.
        EXPECT_THROW(runTask(modbus->setPara(para("IdU32F"), -1.0)), Exception);

        // Text longer than the register is cut; the string of a failed read is empty.
        EXPECT_TRUE(runTask(modbus->setPara(para("IdString"), QStringLiteral("ABCDEFGHIJ"))));
        // Only the first 8 bytes, "ABCDEFGH", fit the four registers. "IJ" is dropped.
        EXPECT_EQ(peerValue(QStringLiteral("get hr bytes 113 8")), QStringLiteral("4142434445464748"));

        // raw is written as it is and cannot be read.
        RecordedLog log;
        EXPECT_TRUE(runTask(modbus->setPara(para("IdRaw"), QByteArray::fromHex("01020304"))));
        EXPECT_EQ(peerValue(QStringLiteral("get hr bytes 121 4")), QStringLiteral("01020304"));
        EXPECT_FALSE(runTask(modbus->getPara(para("IdRaw"))).has_value());
        EXPECT_TRUE(log.contains(QStringLiteral("_readModbusValue do not support datatype raw!")));

        // A block of the wrong length and a value of the wrong kind are refused before sending.
        EXPECT_THROW(runTask(modbus->setPara(para("IdRaw"), QByteArray::fromHex("01"))), Exception);
        EXPECT_THROW(runTask(modbus->setPara(para("IdI32"), QStringLiteral("12"))), Exception);
        runTask(modbus->disconnect());
    }
}

TEST_F(PeerTest, RegisterTablesDuplicatesAndMissingParameters)
{
    connectAs("ABCD");
    peer->command(QStringLiteral("put ir uint16 160 77"));
    // Type 4 in the map selects the input register table, which the peer fills with "put ir".
    EXPECT_EQ(runTask(modbus->getPara(para("IdInput"))), std::optional<ParaValue>(qint64(77)));
    // An input register cannot be written: the client refuses.
    EXPECT_THROW(runTask(modbus->setPara(para("IdInput"), qint64(1))), Exception);

    // Two registers with one id: the later one counts.
    RecordedLog log;
    EXPECT_TRUE(runTask(modbus->setPara(para("IdDup"), qint64(9))));
    EXPECT_EQ(peerValue(QStringLiteral("get hr uint16 151")), QStringLiteral("9"));
    // Both entries are logged, so the lookup walks every register and the last match wins.
    EXPECT_EQ(log.messages().filter(QStringLiteral("mbreg.sId: IdDup")).size(), 2);

    EXPECT_FALSE(runTask(modbus->getPara(para("IdNone"))).has_value());
    // A missing id returns none for a read and false for a write instead of throwing.
    EXPECT_FALSE(runTask(modbus->setPara(para("IdNone"), qint64(1))));
    EXPECT_TRUE(log.contains(QStringLiteral("Modbusregister for parameter IdNone not found!")));
}

TEST_F(PeerTest, FailedReadsGiveNoneAndFailedWritesFalseOrAnError)
{
    connectAs("ABCD");
    modbus->modbusClient()->setResponseTimeout(60ms);
    // Exception code 4 is the Modbus server device failure, which the client names
    // serverDeviceFailure below.
    peer->command(QStringLiteral("fault exception 4"));
    EXPECT_FALSE(runTask(modbus->getPara(para("IdU32F"))).has_value());
    // A failed string read returns an empty string rather than none.
    EXPECT_EQ(runTask(modbus->getPara(para("IdString"))), std::optional<ParaValue>(QString()));
    // A failed numeric write returns false, but the block write below throws a StateError naming
    // the address.
    EXPECT_FALSE(runTask(modbus->setPara(para("IdFloat"), 1.0)));
    try {
        runTask(modbus->setPara(para("IdBool"), QByteArray::fromHex("0001")));
        FAIL() << "no error";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("setBytes(112) failed: serverDeviceFailure"));
    }
}

TEST_F(PeerTest, AddressOperationsAndFixedReads)
{
    for (const char *profile : profiles) {
        SCOPED_TRACE(profile);
        connectAs(profile);
        const bool cdab = QLatin1String(profile) == QLatin1String("CDAB");

        // setU32 is big-endian on every order; getU32 reads in the connection's order.
        runTask(modbus->setU32(200, 0x00ABCDEF));
        // 0x00ABCDEF is stored high word first even under CDAB.
        EXPECT_EQ(peerValue(QStringLiteral("get hr bytes 200 4")), QStringLiteral("00abcdef"));
        peer->command(QStringLiteral("put hr uint32 200 305419896"));
        // 305419896 is 0x12345678, stored in the peer's profile order and read back in the
        // matching connection order.
        EXPECT_EQ(runTask(modbus->getU32(200)), std::optional<std::uint32_t>(305419896));

        // setFloat writes in the order getFloat reads.
        runTask(modbus->setFloat(210, -6.25));
        EXPECT_EQ(peerValue(QStringLiteral("get hr float32 210")), QStringLiteral("-6.25"));
        // -6.25 is 0xC0C80000, so CDAB stores the low word c0c8 last.
        EXPECT_EQ(peerValue(QStringLiteral("get hr bytes 210 4")), cdab ? QStringLiteral("0000c0c8") : QStringLiteral("c0c80000"));
        EXPECT_EQ(runTask(modbus->getFloat(210)), std::optional<double>(-6.25));

        runTask(modbus->setU16(220, 0x1234));
        EXPECT_EQ(runTask(modbus->getU16(220)), std::optional<qint64>(0x1234));

        peer->command(QStringLiteral("put hr uint32 16 11111114"));
        peer->command(QStringLiteral("put hr uint32 54 22222222"));
        peer->command(QStringLiteral("put hr uint32 65000 33333333"));
        peer->command(QStringLiteral("put hr uint32 14 93784"));
        EXPECT_EQ(runTask(modbus->getCodeSignatureApp()), std::optional<std::uint32_t>(11111114));
        EXPECT_EQ(runTask(modbus->getCodeSignatureSensorModule()), std::optional<std::uint32_t>(22222222));
        EXPECT_EQ(runTask(modbus->getCodeSignatureBtldr()), std::optional<std::uint32_t>(33333333));
        // 93784 = 86400 + 7200 + 180 + 4, i.e. 1 day, 2 hours, 3 minutes, 4 seconds.
        EXPECT_EQ(runTask(modbus->getRTCount()), QStringLiteral("1d 2h 3m 4s"));
        runTask(modbus->disconnect());
    }

    // BADC and DCBA have no float write.
    connectAs("ABCD");
    // The order is changed after the connect. The float write must refuse BADC without sending
    // anything, which the unchanged stats confirm.
    std::dynamic_pointer_cast<ModbusTCPParams>(params)->wordOrder = WordOrder::BADC;
    const QString before = peerValue(QStringLiteral("stats"));
    EXPECT_THROW(runTask(modbus->setFloat(210, 1.0)), UnsupportedError);
    EXPECT_EQ(peerValue(QStringLiteral("stats")), before);
}

TEST_F(PeerTest, Rs485AndTcpTimeoutBlocks)
{
    connectAs("ABCD");
    // The six words are unit id 5, baud index 3, parity index 1, stop bits index 2, word order
    // 0x00CD and 7.
    peer->command(QStringLiteral("put hr bytes 130 000500030001000200cd0007"));
    const Rs485Setting read = runTask(modbus->getRs485()).value();
    EXPECT_EQ(read.unitId, 5);
    EXPECT_EQ(read.baudRateIdx, 3);
    EXPECT_EQ(read.parityIdx, 1);
    EXPECT_EQ(read.stopBitsIdx, 2);
    EXPECT_EQ(read.wordOrder, 0xCD);
    EXPECT_EQ(read.sixthSetting, 7);
    Rs485Setting written;
    written.unitId = 9;
    written.wordOrder = 0xCDAB;
    runTask(modbus->setRs485(written));
    // Fields left unset go out as 4, 2, 0 and 0 (baud, parity, stop bits, sixth setting), next to
    // unit 9 and 0xCDAB.
    EXPECT_EQ(peerValue(QStringLiteral("get hr bytes 130 12")), QStringLiteral("0009000400020000cdab0000"));

    runTask(modbus->setMbTcpTimeout(300));
    // 300 is 0x012C and is stored low byte first ("2c01"), unlike the other registers.
    // getMbTcpTimeout still reads back 300.
    EXPECT_EQ(peerValue(QStringLiteral("get hr bytes 140 2")), QStringLiteral("2c01"));
    EXPECT_EQ(runTask(modbus->getMbTcpTimeout()), std::optional<int>(300));

    // An unreadable block is not read: none, never the defaults.
    peer->command(QStringLiteral("fault exception"));
    // A block that fails to read gives none, never a partly filled default struct.
    EXPECT_EQ(runTask(modbus->getRs485()), std::nullopt);

    // Without the registers in the map: an error naming the block, and nothing is sent.
    const auto plain = std::make_shared<CommonModbus>(QString(), params);
    // This instance has no map but shares the connected client. Any request it sent would show up
    // in the stats.
    runTask(plain->setModbusClient(modbus->modbusClient()));
    const QString before = peerValue(QStringLiteral("stats"));
    // Runs the task and returns the exception's message, or "no error" when nothing was thrown.
    const auto failure = [](auto task) -> QString {
        try {
            runTask(std::move(task));
        } catch (const Exception &e) {
            return e.message();
        }
        return QStringLiteral("no error");
    };
    EXPECT_EQ(failure(plain->getRs485()), QStringLiteral("IdModbusId is not available on this sensor"));
    EXPECT_EQ(failure(plain->setRs485(written)), QStringLiteral("IdModbusId is not available on this sensor"));
    EXPECT_EQ(failure(plain->getMbTcpTimeout()), QStringLiteral("IdMbTcpTOut is not available on this sensor"));
    EXPECT_EQ(failure(plain->setMbTcpTimeout(5)), QStringLiteral("IdMbTcpTOut is not available on this sensor"));
    EXPECT_EQ(peerValue(QStringLiteral("stats")), before);
}

// --- guarded write and device commands ------------------------------------------------------------------

namespace {

QString guardedImage(int reg, std::uint32_t value, std::uint32_t mask)
{
    return hex(CommonModbus::secureRegisterImage(reg, value, mask));
}

} // namespace

// Seven calls are made, but only six command-register writes are expected.
// writeSecureRegister(3000) is checked in the store instead.
TEST_F(PeerTest, DeviceCommandsWriteTheSameImagesOnEveryWordOrder)
{
    constexpr std::uint32_t mask = 0x0F1E2D3C;
    constexpr std::uint32_t code = 0x00C0FFEE;
    for (Link l : links) {
        for (const char *profile : profiles) {
            SCOPED_TRACE(std::string(linkName(l)) + " " + profile);
            open(l, profile);
            setGuardMask(mask);
            ASSERT_TRUE(runTask(modbus->connect(false)));
            // setFactoryMode and quitFactoryMode take their code from register 0. The error
            // message in the next test names that register.
            peer->command(QStringLiteral("put hr uint32 0 %1").arg(code));

            runTask(modbus->setFactoryMode());
            runTask(modbus->quitFactoryMode());
            runTask(modbus->resetDevice());
            runTask(modbus->resetDeviceToBoot());
            runTask(modbus->setFactoryDefaults());
            runTask(modbus->setGatewayMode(1));
            runTask(modbus->writeSecureRegister(3000, 0x01020304));

            // In call order: factory mode writes the code, quitting writes its complement, the two
            // resets write 0, factory defaults write the plain code, and gateway mode writes 1.
            const QList<std::pair<int, QString>> expected = {
                {64444, guardedImage(64444, code, mask)},
                {64444, guardedImage(64444, ~code, mask)},
                {64448, guardedImage(64448, 0, mask)},
                {64452, guardedImage(64452, 0, mask)},
                {2112, QStringLiteral("00c0ffee")},
                {65500, QStringLiteral("00000001")},
            };
            EXPECT_EQ(commandWrites(), expected);
            // Independently of the image builder: value words low first, check = R ^ value ^ mask.
            EXPECT_EQ(expected.first().second, QStringLiteral("ffee00c0") + QStringLiteral("%1%2")
                                                                               .arg((0xFBBC ^ 0xFFEE ^ 0x2D3C), 4, 16, QLatin1Char('0'))
                                                                               .arg((0xFBBC ^ 0x00C0 ^ 0x0F1E), 4, 16, QLatin1Char('0')));
            // An ordinary register receives the same 8-byte guarded image as a command register.
            EXPECT_EQ(peerValue(QStringLiteral("get hr bytes 3000 8")), guardedImage(3000, 0x01020304, mask));
            runTask(modbus->disconnect());
        }
    }
}

TEST_F(PeerTest, ForcedWordOrderIsResetOnDisconnect)
{
    connectAs("CDAB");
    runTask(modbus->forceWordOrder(true));
    EXPECT_TRUE(modbus->isWordOrderForced());
    EXPECT_EQ(params->endian(), WordOrder::CDAB) << "the parameters are the connect procedure's concern";
    RecordedLog log;
    runTask(modbus->disconnect());
    EXPECT_TRUE(log.contains(QStringLiteral("Reset forced word order to default (0xABCD)...")));
    EXPECT_FALSE(modbus->isWordOrderForced());
    using W = QList<std::pair<int, QString>>;
    // Forcing writes 0x0000ABCD to 2122, and disconnect writes 0 there to undo it.
    EXPECT_EQ(commandWrites(), (W{{2122, QStringLiteral("0000abcd")}, {2122, QStringLiteral("00000000")}}));

    // A closed client sends nothing, forced or not.
    ASSERT_TRUE(runTask(modbus->connect(false)));
    runTask(modbus->forceWordOrder(true));
    runTask(modbus->modbusClient()->disconnect());
    runTask(modbus->disconnect());
    // Only the second force reached the sensor. The reset on disconnect was skipped because the
    // client was already closed.
    EXPECT_EQ(commandWrites().size(), 3);
}

TEST_F(PeerTest, FactoryModeWithoutCodeWritesNothingAndFails)
{
    connectAs("ABCD");
    modbus->modbusClient()->setResponseTimeout(60ms);
    // The peer stops answering. The 60 ms time-out keeps the failed read of register 0 short.
    peer->command(QStringLiteral("fault silent"));
    try {
        runTask(modbus->setFactoryMode());
        FAIL() << "no error";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("setFactoryMode failed: register 0 gave no value"));
    }
    peer->command(QStringLiteral("fault silent 2"));
    // Neither call throws while the peer is silent, yet the check below shows no command register
    // was written.
    runTask(modbus->quitFactoryMode());
    runTask(modbus->setFactoryDefaults());
    EXPECT_TRUE(commandWrites().isEmpty());

    // A write the sensor refuses.
    peer->command(QStringLiteral("fault exception"));
    try {
        runTask(modbus->resetDevice());
        FAIL() << "no error";
    } catch (const StateError &e) {
        // A refused guarded write throws a StateError carrying the Modbus error name.
        EXPECT_EQ(e.message(), QStringLiteral("writeSecureRegister failed: serverDeviceFailure"));
    }
    peer->command(QStringLiteral("fault exception"));
    RecordedLog log;
    try {
        runTask(modbus->resetDeviceToBoot());
        FAIL() << "no error";
    } catch (const Exception &e) {
        // resetDeviceToBoot wraps the same error with its own prefix and also logs it.
        EXPECT_EQ(e.message(),
                  QStringLiteral("resetDeviceToBoot failed: writeSecureRegister failed: serverDeviceFailure"));
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Error in resetDeviceToBoot: writeSecureRegister failed: serverDeviceFailure")));
}

// --- time-out tracking ------------------------------------------------------------------------------

TEST_F(PeerTest, TimeoutsLastingMoreThanTwoSecondsAreDetectedUntilOneSuccess)
{
    for (Link l : links) {
        SCOPED_TRACE(linkName(l));
        connectAs("ABCD", l);
        modbus->modbusClient()->setResponseTimeout(150ms);
        const auto start = steady_clock::now();
        auto clock = start;
        // The lambda reads the local clock by reference, so each assignment below moves the time
        // the tracker sees without waiting.
        modbus->setClock([&clock] { return clock; });
        peer->command(QStringLiteral("put hr float32 1000 4.5"));

        EXPECT_TRUE(runTask(modbus->getFloat(1000)).has_value());
        EXPECT_FALSE(modbus->IsTimeoutDetected());

        ASSERT_TRUE(peer->pause());
        // A first time-out only starts a run. Nothing is detected until the run has lasted more
        // than 2 s.
        EXPECT_FALSE(runTask(modbus->getFloat(1000)).has_value());
        EXPECT_FALSE(modbus->IsTimeoutDetected());
        clock = start + 1s;
        EXPECT_FALSE(runTask(modbus->getFloat(1000)).has_value()) << "a later time-out keeps the run's start";
        clock = start + 2s;
        EXPECT_FALSE(modbus->IsTimeoutDetected()) << "exactly 2 s is not more than 2 s";
        clock = start + 2s + 1us;
        EXPECT_TRUE(modbus->IsTimeoutDetected());
        // Both spellings report the same state.
        EXPECT_TRUE(modbus->isTimeoutDetected());

        ASSERT_TRUE(peer->resume());
        // Let the sensor answer the requests it missed; those late answers are dropped.
        runTask(QCoro::sleepFor(200ms));
        ASSERT_EQ(peer->command(QStringLiteral("ping")), QStringLiteral("ok"));
        peer->command(QStringLiteral("fault exception"));
        EXPECT_FALSE(runTask(modbus->getFloat(1000)).has_value());
        EXPECT_TRUE(modbus->IsTimeoutDetected()) << "an exception answer neither ends nor starts a run";

        // One successful read ends the run, and detection clears at once.
        EXPECT_EQ(runTask(modbus->getFloat(1000)), std::optional<double>(4.5));
        EXPECT_FALSE(modbus->IsTimeoutDetected());
        runTask(modbus->disconnect());
    }
}
