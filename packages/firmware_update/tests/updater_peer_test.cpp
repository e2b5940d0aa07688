// The paged, Ethernet and Modbus-file updaters through the flash-device adapter
// against the pymodbus fake sensor, over Modbus RTU (pseudo-terminal bridged by
// socat) and Modbus TCP.

#include "firmware_update/firmware_updater_btldr04.h"
#include "firmware_update/firmware_updater_ethernet.h"
#include "firmware_update/firmware_updater_serial.h"
#include "firmware_update/sensor_flash_device_adapter.h"

#include "common_modbus/common_modbus.h"
#include "connection/connection_params.h"
#include "modbus_client/testing/pty_serial_port.h"
#include "program_files.h"
#include "recording_flash_device.h"
#include "sensor_config/asset_bundle.h"
#include "test_support/fake_sensor_peer.h"
#include "test_support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Parameter of every test case: the Modbus link to the fake sensor. linkName turns it into the TCP
// or RTU suffix of each test name.
enum class Link { tcp, rtu };

// The signature passed to every flash update() and stamped into the images. It equals the value
// SetUp puts at holding register 65000, so only images carrying it pass checkProgramFile.
constexpr quint32 kSignature = 11111114; // the RQ310_330_v2 profile
// Version stamped into the images. The failure test expects the peer to report it after the
// update, so an image built with kVersion + 1 can never match.
constexpr quint32 kVersion = 10203;      // its IdSwVersion
const QString kRegisterMap = QStringLiteral("assets/data/interfacedef/RQ3xx_modbus.json");

Parameter versionParameter()
{
    Parameter p;
    p.sId = QStringLiteral("IdSwVersion");
    p.sDatatype = QStringLiteral("version");
    return p;
}

// Every updater gets this description. FirmwareOfAnotherVersionIsAFailure copies it and moves its
// headerOffset to 512.
BtldrDescription pagedLoader()
{
    return program_files::pagedLoader(1024);
}

class UpdaterPeerTest : public ::testing::TestWithParam<Link> {
protected:
    static void SetUpTestSuite()
    {
        // RTU connections open a pseudo-terminal port at the peer's rtuPath instead of a serial
        // device. The factory is installed once per suite and cleared in TearDownTestSuite.
        CommonModbus::setSerialPortFactory([](const ModbusRTUParams &params) -> std::shared_ptr<ModbusSerialPort> {
            return std::make_shared<PtySerialPort>(params.portName, params.baudRate, params.dataBits, params.stopBits,
                                                   params.parity);
        });
    }
    static void TearDownTestSuite() { CommonModbus::setSerialPortFactory({}); }

    // Order matters: the asset root makes kRegisterMap resolvable, and the peer is started and
    // seeded before CommonModbus connects. The adapter is built last over the connected client.
    void SetUp() override
    {
        AssetBundle::setRoot(sourceDir());
        peer = std::make_unique<FakeSensorPeer>();
        ASSERT_TRUE(peer->start()) << peer->error().toStdString();
        ASSERT_EQ(peer->command("profile RQ310_330_v2"), QStringLiteral("ok"));
        ASSERT_EQ(peer->command("put hr uint32 0 12345678"), QStringLiteral("ok"));      // serial number
        ASSERT_EQ(peer->command("put hr uint32 65000 11111114"), QStringLiteral("ok")); // boot loader signature
        modbus = std::make_shared<CommonModbus>(kRegisterMap, params(), false);
        runTask(modbus->init());
        ASSERT_TRUE(runTask(modbus->loadModbusConfig()));
        ASSERT_TRUE(runTask(modbus->connect(false)));
        device = std::make_shared<_SensorFlashDeviceAdapter>(modbus, versionParameter());
    }
    void TearDown() override
    {
        // modbus is still null when an ASSERT in SetUp failed before it was built, and gtest runs
        // TearDown anyway.
        if (modbus)
            runTask(modbus->disconnect());
        // Resetting the peer stops the fake sensor only after the client has disconnected.
        peer.reset();
        AssetBundle::setRoot(QString());
    }

    ConnectionParamsPtr params() const
    {
        // TCP goes to the peer's loopback port. RTU uses unit 1, ABCD word order, 19200 baud, 8E1.
        // expectApplicationLink checks these same RTU values again after each update.
        if (GetParam() == Link::tcp)
            return std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), peer->tcpPort());
        return std::make_shared<ModbusRTUParams>(1, WordOrder::ABCD, peer->rtuPath(), SerialBaudRate::b19200,
                                                 SerialParity::even, SerialStopBits::one, SerialDataBits::bits8);
    }

    // Text that is not a JSON object gives an empty object. A missing key then fails an assertion
    // instead of crashing.
    QJsonObject peerJson(const QString &command) { return QJsonDocument::fromJson(peer->value(command).toUtf8()).object(); }

    // The application link's settings are back: the RTU baud rate and the word order.
    void expectApplicationLink()
    {
        // Only the RTU parameters carry the baud rate checked here.
        if (GetParam() != Link::rtu)
            return;
        // If an update left params of another type behind, the cast yields null and the ASSERT
        // stops the check.
        const auto *rtu = dynamic_cast<const ModbusRTUParams *>(modbus->params().get());
        ASSERT_NE(rtu, nullptr);
        EXPECT_EQ(rtu->baudRate, SerialBaudRate::b19200);
        EXPECT_EQ(rtu->wordOrder, WordOrder::ABCD);
    }

    void killMidway(FirmwareUpdater &updater, const QString &fileName, const QString &killAt);

    // Holds each test's image files and is removed together with the fixture.
    QTemporaryDir dir;
    std::unique_ptr<FakeSensorPeer> peer;
    std::shared_ptr<CommonModbus> modbus;
    std::shared_ptr<_SensorFlashDeviceAdapter> device;
};

const auto kLinks = ::testing::Values(Link::tcp, Link::rtu);
std::string linkName(const ::testing::TestParamInfo<Link> &info)
{
    return info.param == Link::tcp ? "TCP" : "RTU";
}

// The boot loaders' own updaters by link: paged over RTU, Ethernet over TCP.
TEST_P(UpdaterPeerTest, FirmwareLandsInTheSensorsFlash)
{
    // Worked case: on RTU the 3000 bytes fill pages 16 to 21 of 512 bytes each. That is 3072
    // bytes, so the last 72 bytes are zero padding, and the first event erases 6 pages from
    // address 16 * 512 = 8192.
    const QByteArray image = program_files::image(3000, 1024, kSignature, kVersion);
    const QString path = program_files::write(dir.path(), "fw.bin", image);
    ProgressLog log;
    bool done = false;
    if (GetParam() == Link::rtu) {
        FirmwareUpdaterSerial updater;
        done = runTask(updater.update(pagedLoader(), kSignature, device, path, log.callback()));
        const QJsonObject pages = peerJson("flash")["pages"].toObject();
        ASSERT_EQ(pages.size(), 6) << log.last().text.toStdString();
        QByteArray flashed;
        for (int page = 16; page < 22; ++page)
            flashed += QByteArray::fromHex(pages[QString::number(page)].toString().toLatin1());
        EXPECT_EQ(flashed, image + QByteArray(6 * 512 - 3000, '\0'));
        const QJsonArray events = peerJson("flash")["events"].toArray();
        EXPECT_EQ(events.first().toObject()["op"].toString(), QStringLiteral("erasePages"));
        EXPECT_EQ(events.first().toObject()["address"].toInt(), 16 * 512);
        EXPECT_EQ(events.first().toObject()["count"].toInt(), 6);
    } else {
        FirmwareUpdaterEthernet updater;
        done = runTask(updater.update(pagedLoader(), kSignature, device, path, log.callback()));
        const QJsonObject ext = peerJson("flash")["ext"].toObject();
        QByteArray written;
        // On TCP, ext is keyed by byte offset in steps of 240. Offsets 0 to 2880 give 13 pieces,
        // the last one 120 bytes, and together they equal the image with no padding.
        for (int at = 0; at < 3000; at += 240)
            written += QByteArray::fromHex(ext[QString::number(at)].toString().toLatin1());
        EXPECT_EQ(written, image);
    }
    // Either updater must end with an ok verdict and a progress bar that never fell. The client
    // must still be connected with its application settings back.
    EXPECT_TRUE(done) << log.last().text.toStdString();
    EXPECT_EQ(log.last().updateState, UpdateState::ok);
    EXPECT_TRUE(log.rises());
    expectApplicationLink();
    EXPECT_TRUE(runTask(modbus->isConnected()));
}

TEST_P(UpdaterPeerTest, FirmwareOfAnotherVersionIsAFailure)
{
    // The header sits at 512 and the loader is moved to match. Because the image declares kVersion
    // + 1 while the peer keeps reporting kVersion, runsFirmware returns false. notReturnedText
    // then reaches its last branch.
    const QString path = program_files::write(dir.path(), "fw.bin", program_files::image(700, 1024 - 512, kSignature, kVersion + 1));
    BtldrDescription loader = pagedLoader();
    loader.headerOffset.value = 512;
    ProgressLog log;
    std::unique_ptr<FirmwareUpdater> updater;
    if (GetParam() == Link::rtu)
        updater = std::make_unique<FirmwareUpdaterSerial>();
    else
        updater = std::make_unique<FirmwareUpdaterEthernet>();
    EXPECT_FALSE(runTask(updater->update(loader, kSignature, device, path, log.callback())));
    EXPECT_EQ(log.last().text, QStringLiteral("Update failed: the sensor runs version 0.10203 instead of 0.10204"));
    expectApplicationLink();
}

TEST_P(UpdaterPeerTest, ModbusFileLandsInTheSensorsFileSystem)
{
    // A file with no signature or version. update() gets signature 0, since this path does not
    // check the sensor's type.
    const QByteArray bytes = program_files::image(1001, 0, 0, 0);
    const QString path = program_files::write(dir.path(), "firmware/fw.upk", bytes);
    ProgressLog log;
    FirmwareUpdaterBtldr04Modbus updater;
    EXPECT_TRUE(runTask(updater.update(pagedLoader(), 0, device, path, log.callback()))) << log.last().text.toStdString();
    // The peer stores the file under its own name without the "firmware/" folder. It holds the
    // 1001 bytes plus one zero byte, which is the 1002 the verification text reports.
    EXPECT_EQ(QByteArray::fromHex(peer->value("fileget fw.upk").toLatin1()), bytes + QByteArray(1, '\0'));
    EXPECT_EQ(log.last().text, QStringLiteral("Modbus firmware update completed successfully"));
    EXPECT_TRUE(log.texts().contains("File verification successful: 1002 bytes"));
    const QString commands = peer->value("commands");
    // The command log is searched as raw JSON text, so the spacing in these literals must match
    // the peer's output exactly.
    EXPECT_TRUE(commands.contains("\"register\": 64444")); // factory mode
    EXPECT_TRUE(commands.contains("\"register\": 65500, \"hex\": \"00000000\"")); // gateway off
}

// The sensor goes away in the middle of the upload: the update fails within
// the link's time-outs and the application link's settings are back.
void UpdaterPeerTest::killMidway(FirmwareUpdater &updater, const QString &fileName, const QString &killAt)
{
    // A 20000-byte image keeps the upload running long enough that the report starting with killAt
    // arrives before the end.
    const QString path = program_files::write(dir.path(), fileName, program_files::image(20000, 1024, kSignature, kVersion));
    ProgressLog log;
    FakeSensorPeer *sensor = peer.get();
    // Appends to the same list that log reads, then stops the peer from inside the matching
    // report. The sensor thus vanishes synchronously while the updater is mid-upload.
    const ProgressCallback kill = [reports = log.reports, sensor, killAt](const UpdateProgress &p) {
        reports->append(p);
        if (p.text.startsWith(killAt))
            sensor->stop();
    };
    EXPECT_FALSE(runTask(updater.update(pagedLoader(), kSignature, device, path, kill)));
    EXPECT_FALSE(peer->isRunning());
    // The final report must be the failure verdict: nok, not started, percent 0.
    EXPECT_EQ(log.last().updateState, UpdateState::nok);
    EXPECT_FALSE(log.last().isUpdateStarted);
    EXPECT_EQ(log.last().percent, 0);
    // The kill text is matched either exactly or as a prefix, because the percent report may carry
    // more text after it.
    EXPECT_TRUE(log.texts().contains(killAt) || std::any_of(log.reports->begin(), log.reports->end(),
                                                            [&](const UpdateProgress &p) { return p.text.startsWith(killAt); }));
    expectApplicationLink();
}

TEST_P(UpdaterPeerTest, KilledPeerEndsTheFlashUpdateAsAFailure)
{
    if (GetParam() == Link::rtu) {
        FirmwareUpdaterSerial updater;
        // The serial updater reports per page and the Ethernet updater by percent, so each gets
        // its own kill text.
        killMidway(updater, QStringLiteral("fw.bin"), QStringLiteral("Writing page 3"));
    } else {
        FirmwareUpdaterEthernet updater;
        killMidway(updater, QStringLiteral("fw.bin"), QStringLiteral("Writing firmware: 10"));
    }
}

TEST_P(UpdaterPeerTest, KilledPeerEndsTheFileUpdateAsAFailure)
{
    FirmwareUpdaterBtldr04Modbus updater;
    killMidway(updater, QStringLiteral("fw.upk"), QStringLiteral("Uploading... 10"));
}

INSTANTIATE_TEST_SUITE_P(Links, UpdaterPeerTest, kLinks, linkName);

} // namespace
