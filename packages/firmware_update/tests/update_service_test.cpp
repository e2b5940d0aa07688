/*
 * Tests SensorUpdateServiceImpl001 through the communication layer with a scripted simulator.
 * SetUp points CommunicationFactory at one ScriptedSim, and TearDown restores the previous
 * creator. The service is built from a catalog whose lambdas read the fixture's loader and version
 * parameter, so a test changes those between calls. Progress lands in a ProgressLog. The tests
 * cover the choice of updater by boot loader and link, device info and file extensions, header
 * checks before an update, a full Modbus file update, one update per sensor with cancel,
 * forwarding of file-transfer notifications, and what a cancel reports.
 */
#include "firmware_update/firmware_updater_btldr04.h"
#include "firmware_update/sensor_update_service.h"

#include "program_files.h"
#include "qr_com_service/communication_factory.h"
#include "qr_com_service/communication_service.h"
#include "qr_sensor/qr_sensor.h"
#include "recording_flash_device.h"
#include "rq_sim/rq_sim.h"
#include "test_support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The simulator with scripted answers for what the service and the Modbus
// file updater ask, and a file-transfer callback the test can fire.
class ScriptedSim : public RqSim {
public:
    // Answers every getPara call, whatever the parameter; nullopt makes the value unreadable.
    std::optional<ParaValue> version;
    FileTransferListeners transfers;
    // Calls every registered listener as the sensor's transfer notifications would.
    void transfer(bool running, int percent, const QString &text) { transfers.notify(running, percent, text); }
    bool cancelRaises = false;
    int cancels = 0;
    std::chrono::milliseconds writePause{0};
    qint64 written = 0;
    int writes = 0;
    std::function<void(int write)> onWrite;

    QCoro::Task<std::optional<ParaValue>> getPara(Parameter) override { co_return version; }
    FileTransferRegistration listenFileTransfers(FileTransferCallback callback) override
    {
        return transfers.add(std::move(callback));
    }
    QCoro::Task<> sensorUpdateCancel() override
    {
        // Keeps the simulator alive for the whole coroutine.
        auto self = shared_from_this();
        ++cancels;
        if (cancelRaises)
            throw Exception(QStringLiteral("no link"));
        co_return;
    }
    // onWrite sees the 1-based write count before the pause. written records the end offset, so
    // modbusFileReadStatus reports the size reached so far.
    QCoro::Task<int> modbusFileWrite(int, std::uint32_t offset, QByteArray data) override
    {
        auto self = shared_from_this();
        if (onWrite)
            onWrite(++writes);
        co_await delay(writePause);
        written = offset + data.size();
        co_return static_cast<int>(data.size());
    }
    QCoro::Task<FileStatusMap> modbusFileReadStatus(int) override
    {
        co_return FileStatusMap{{QStringLiteral("size"), written}};
    }
};

class UpdateServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = std::make_shared<ScriptedSim>();
        // setCreator hands back the creator it replaces, and TearDown reinstates it. Every
        // interface request gets this same sim, so the test can script what the service talks to.
        previous = CommunicationFactory::setCreator(InterfaceKind::RqSim, [this](const InterfaceRequest &) {
            return sim;
        });
        // Selecting the simulator protocol routes the service's calls to the creator set above.
        communication.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), {}, false);
        sensor.codeSignature = 0x11111114;
        loader = std::make_shared<BtldrDescription>();
        loader->type = BtldrTypeEnum::Bootloader03;
        loader->headerOffset.value = 0;
        // The version datatype is what lets getDeviceInfo format the value as major.minor.
        versionParameter = Parameter{};
        versionParameter->sId = QStringLiteral("IdSwVersion");
        versionParameter->sDatatype = QStringLiteral("version");
        service = std::make_unique<SensorUpdateServiceImpl001>(communication, sensor, catalog());
        service->progressCallback = log.callback();
    }
    void TearDown() override { CommunicationFactory::setCreator(InterfaceKind::RqSim, previous); }

    UpdateCatalog catalog()
    {
        UpdateCatalog c;
        // These lambdas capture this, so a test that resets or replaces loader or versionParameter
        // changes what the service sees on its next call.
        c.bootloader = [this]() { return loader; };
        c.sensorName = []() { return QStringLiteral("RQ310_330"); };
        c.parameter = [this](QString id) { return id == QLatin1String("IdSwVersion") ? versionParameter : std::nullopt; };
        return c;
    }

    std::shared_ptr<ScriptedSim> sim;
    InterfaceCreator previous;
    CommunicationService communication;
    QrSensor sensor;
    std::shared_ptr<BtldrDescription> loader;
    std::optional<Parameter> versionParameter;
    std::unique_ptr<SensorUpdateServiceImpl001> service;
    ProgressLog log;
    QTemporaryDir dir;
};

} // namespace

TEST(UpdaterChoiceTest, ByBootLoaderAndLink)
{
    using B = BtldrTypeEnum;
    using K = UpdaterKind;
    struct Case {
        B type;
        bool tcp;
        bool gateway;
        K kind;
    };
    // Without a boot loader type there is no updater. Boot loaders 01 and 03 switch to ethernet
    // over TCP. Boot loader 02 uses the L151 updater over either link. A gateway link refuses 01,
    // 02 and 03, while 04 switches to Bluetooth. makeUpdater returns null exactly for none and
    // gatewayRefused.
    const Case cases[] = {
        {B::undef, false, false, K::none},          {B::undef, true, true, K::none},
        {B::Bootloader01, false, false, K::serial}, {B::Bootloader01, true, false, K::ethernet},
        {B::Bootloader03, false, false, K::serial}, {B::Bootloader03, true, false, K::ethernet},
        {B::Bootloader01, false, true, K::gatewayRefused}, {B::Bootloader03, false, true, K::gatewayRefused},
        {B::Bootloader02, false, false, K::serialL151}, {B::Bootloader02, true, false, K::serialL151},
        {B::Bootloader02, false, true, K::gatewayRefused},
        {B::Bootloader04, false, false, K::btldr04Modbus}, {B::Bootloader04, true, false, K::btldr04Modbus},
        {B::Bootloader04, false, true, K::btldr04Bluetooth},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(btldrTypeEnumToString(c.type).toStdString() + (c.tcp ? " tcp" : "") + (c.gateway ? " gateway" : ""));
        EXPECT_EQ(chooseUpdater(c.type, c.tcp, c.gateway), c.kind);
        EXPECT_EQ(makeUpdater(c.kind) != nullptr, c.kind != K::none && c.kind != K::gatewayRefused);
    }
}

TEST_F(UpdateServiceTest, DeviceInfoAndFileExtensions)
{
    sim->version = ParaValue(qint64{0x10005});
    EXPECT_EQ(runTask(service->getDeviceInfo()), (SensorInfo{"RQ310_330", "1.05"}));
    // All ones, a missing value, and a missing parameter each give "unknown".
    sim->version = ParaValue(qint64{0xFFFFFFFF});
    EXPECT_EQ(runTask(service->getDeviceInfo()).swVersion, QStringLiteral("unknown"));
    sim->version.reset();
    EXPECT_EQ(runTask(service->getDeviceInfo()).swVersion, QStringLiteral("unknown"));
    versionParameter.reset();
    sim->version = ParaValue(qint64{0x10005});
    EXPECT_EQ(runTask(service->getDeviceInfo()).swVersion, QStringLiteral("unknown"));

    const std::pair<BtldrTypeEnum, QStringList> extensions[] = {
        {BtldrTypeEnum::undef, {"bin"}}, {BtldrTypeEnum::Bootloader01, {"bin"}},
        {BtldrTypeEnum::Bootloader02, {"bin"}}, {BtldrTypeEnum::Bootloader04, {"upk", "txt"}}};
    for (const auto &[type, list] : extensions) {
        loader->type = type;
        EXPECT_EQ(runTask(service->getUpdateFileExtensions()), list);
    }
}

TEST_F(UpdateServiceTest, FirmwareInfoNamesTheFileOrSaysWhyNot)
{
    // The signature is passed as the decimal number 11111114, and the type name comes from
    // SensorType for that number. A successful read sends no progress report.
    const QString good = program_files::write(dir.path(), "fw.bin", program_files::image(400, 0, 11111114, 0x2007B));
    const FirmwareInfo info = runTask(service->getFirmwareInfo(good));
    EXPECT_EQ(info.version, QStringLiteral("2.123"));
    EXPECT_EQ(info.deviceTypeName, SensorType::getTypeName(11111114));
    EXPECT_NE(info.deviceTypeName, QStringLiteral("---"));
    EXPECT_TRUE(log.reports->isEmpty());

    const QString small = program_files::write(dir.path(), "small.bin", QByteArray(116, 'x'));
    // A file too small for a header gives "---" for both fields and a nok report carrying the same
    // text.
    EXPECT_EQ(runTask(service->getFirmwareInfo(small)), (FirmwareInfo{"---", "---", "File is too small"}));
    EXPECT_EQ(log.last(), (UpdateProgress{0, "File is too small", false, UpdateState::nok, {}, {}}));

    const QString truncated =
        program_files::write(dir.path(), "cut.bin", program_files::image(400, 0, 11111114, 0x2007B, 8000));
    // A length word of 8000 in a 400-byte file still yields the version, but the mismatch is
    // reported.
    EXPECT_EQ(runTask(service->getFirmwareInfo(truncated)).version, QStringLiteral("2.123"));
    EXPECT_EQ(log.last().text, QStringLiteral("Header length does not match file length"));

    log.reports->clear();
    // No file at all gives "---" with no message and no report.
    EXPECT_EQ(runTask(service->getFirmwareInfo(std::nullopt)), (FirmwareInfo{"---", "---", {}}));
    // A file sent whole names nothing and is not read here; only an empty one is refused
    // (a missing one is the updater's to report).
    loader->type = BtldrTypeEnum::Bootloader04;
    const QString whole = program_files::write(dir.path(), "fw.upk", QByteArray(3, 'u'));
    EXPECT_EQ(runTask(service->getFirmwareInfo(whole)), (FirmwareInfo{"---", "---", {}}));
    EXPECT_EQ(runTask(service->getFirmwareInfo(dir.filePath("missing.upk"))), (FirmwareInfo{"---", "---", {}}));
    EXPECT_TRUE(log.reports->isEmpty());
    // An empty file sent whole is refused, and the refusal is reported.
    const QString empty = program_files::write(dir.path(), "empty.upk", QByteArray());
    EXPECT_EQ(runTask(service->getFirmwareInfo(empty)),
              (FirmwareInfo{"---", "---", "The file is empty: it holds no firmware."}));
    EXPECT_EQ(log.last().text, QStringLiteral("The file is empty: it holds no firmware."));
}

TEST_F(UpdateServiceTest, StartRefusalsReportWhy)
{
    // Each refusal before start returns false and ends with a nok report at 0%.
    EXPECT_FALSE(runTask(service->startUpdate(std::nullopt)));
    EXPECT_EQ(log.last(), (UpdateProgress{0, "No file selected", false, UpdateState::nok, {}, {}}));
    loader->type = BtldrTypeEnum::undef;
    EXPECT_FALSE(runTask(service->startUpdate(QStringLiteral("x.bin"))));
    EXPECT_EQ(log.last(),
              (UpdateProgress{0, "Firmware update not supported for this device type", false, UpdateState::nok, {}, {}}));
    loader.reset();
    // Without a boot loader description the service raises StateError instead of reporting.
    EXPECT_TRUE(failsWith<StateError>(service->startUpdate(QStringLiteral("x.bin"))));

    // A file whose header names no sensor type and version is not started, nor is an empty
    // file sent whole; the device is never asked.
    loader = std::make_shared<BtldrDescription>();
    loader->type = BtldrTypeEnum::Bootloader03;
    // 50 bytes are too few for a header.
    EXPECT_FALSE(runTask(service->startUpdate(program_files::write(dir.path(), "short.bin", QByteArray(50, 'b')))));
    EXPECT_EQ(log.last(), (UpdateProgress{0, "File is too small", false, UpdateState::nok, {}, {}}));
    loader->type = BtldrTypeEnum::Bootloader04;
    EXPECT_FALSE(runTask(service->startUpdate(program_files::write(dir.path(), "empty.upk", QByteArray()))));
    EXPECT_EQ(log.last(), (UpdateProgress{0, "The file is empty: it holds no firmware.", false, UpdateState::nok, {}, {}}));
    // No updater was created by any of these refusals.
    EXPECT_EQ(service->currentUpdater(), nullptr);
}

TEST_F(UpdateServiceTest, ModbusFileUpdateOnTheSimulatorRunsThroughTheService)
{
    loader->type = BtldrTypeEnum::Bootloader04;
    // The file is sent whole, so a header with signature 0 and version 0 is not checked.
    const QString path = program_files::write(dir.path(), "fw.upk", program_files::image(1000, 0, 0, 0));
    DelayRecorder delays;
    EXPECT_TRUE(runTask(service->startUpdate(path)));
    EXPECT_EQ(service->currentKind(), UpdaterKind::btldr04Modbus);
    EXPECT_EQ(log.reports->first(), (UpdateProgress{0, "Starting firmware update...", true, UpdateState::init, {}, {}}));
    EXPECT_EQ(log.last().text, QStringLiteral("Modbus firmware update completed successfully"));
    EXPECT_TRUE(log.rises());
    EXPECT_EQ(delays.asked().count(20ms), 5); // one pause per chunk
    // The per-sensor updating flag, keyed by the simulator, is cleared once the run ends.
    EXPECT_FALSE(SensorUpdateServiceImpl001::isUpdating(sim.get()));
}

TEST_F(UpdateServiceTest, OneUpdateAtATimePerSensorAndCancelStopsIt)
{
    loader->type = BtldrTypeEnum::Bootloader04;
    // 5000 bytes make more than two chunks, so the second write comes while more data remains to
    // send.
    const QString path = program_files::write(dir.path(), "fw.upk", program_files::image(5000, 0, 0, 0));

    // While the second chunk is written: a second service object on the same sensor
    // (the page was rebuilt) tries to start, then Stop is pressed.
    SensorUpdateServiceImpl001 other(communication, sensor, catalog());
    ProgressLog otherLog;
    other.progressCallback = otherLog.callback();
    std::optional<bool> second;
    bool updatingDuringRun = false;
    bool cancellableDuringRun = false;
    // On the second write this records the updating state and whether cancel is possible. It then
    // starts a second update on other and requests a cancel, both detached, so they proceed while
    // this write pauses.
    sim->onWrite = [&](int write) {
        if (write != 2)
            return;
        updatingDuringRun = SensorUpdateServiceImpl001::isUpdating(sim.get());
        cancellableDuringRun = service->canCancel();
        runDetached([](SensorUpdateServiceImpl001 *s, QString p, std::optional<bool> *out) -> QCoro::Task<> {
            *out = co_await s->startUpdate(p);
        }(&other, path, &second));
        runDetached(service->cancelUpdate());
    };
    // The canceled run returns false.
    EXPECT_FALSE(runTask(service->startUpdate(path)));
    EXPECT_TRUE(updatingDuringRun);
    EXPECT_TRUE(cancellableDuringRun);
    ASSERT_TRUE(waitUntil([&] { return second.has_value(); }));
    EXPECT_FALSE(*second);
    // The second service's start is refused without any report, because the sensor is already
    // updating.
    EXPECT_TRUE(otherLog.reports->isEmpty());
    EXPECT_EQ(sim->writes, 2); // stopped before the third chunk
    EXPECT_EQ(sim->cancels, 1);
    EXPECT_EQ(log.last(), (UpdateProgress{0, "Update canceled", false, UpdateState::nok, {}, {}}));
    EXPECT_FALSE(SensorUpdateServiceImpl001::isUpdating(sim.get()));
    EXPECT_FALSE(service->canCancel());
}

// The undef loader refuses the start, but the listener is registered by then.
TEST_F(UpdateServiceTest, FileTransferReportsJoinTheStream)
{
    loader->type = BtldrTypeEnum::undef;
    runTask(service->startUpdate(QStringLiteral("x.upk"))); // registers the listener
    ASSERT_FALSE(sim->transfers.isEmpty());
    log.reports->clear();
    sim->transfer(true, 40, QStringLiteral("40.000 of 100.000 kb 40%"));
    sim->transfer(true, 30, QStringLiteral("30.000 of 100.000 kb 30%"));
    sim->transfer(false, 100, QStringLiteral("File transfer successfully done!"));
    sim->transfer(false, 60, QStringLiteral("File transfer canceled!"));
    sim->transfer(false, 100, QStringLiteral("File transfer crc error!"));
    // While running, the percent is held at the highest so far, so 30 shows as 40. A finished
    // transfer takes the percent it gives, and the canceled one reports nok.
    EXPECT_EQ(*log.reports,
              (QList<UpdateProgress>{{40, "40.000 of 100.000 kb 40%", true, UpdateState::init, {}, {}},
                                     {40, "30.000 of 100.000 kb 30%", true, UpdateState::init, {}, {}},
                                     {100, "File transfer successfully done!", false, UpdateState::ok, {}, {}},
                                     {60, "File transfer canceled!", false, UpdateState::nok, {}, {}},
                                     {100, "File transfer crc error!", false, UpdateState::ok, {}, {}}}));

    // The listener goes with the service.
    service.reset();
    // Destroying the service removes its listener, so the late notification adds no report.
    EXPECT_TRUE(sim->transfers.isEmpty());
    sim->transfer(false, 100, QStringLiteral("late"));
    EXPECT_EQ(log.reports->size(), 5);
}

TEST_F(UpdateServiceTest, CancelReportsOnlyWhatHappened)
{
    // A cancel with no update running still reports "Update canceled".
    runTask(service->cancelUpdate());
    EXPECT_EQ(log.last(), (UpdateProgress{0, "Update canceled", false, UpdateState::nok, {}, {}}));
    log.reports->clear();
    // When the simulator's cancel raises, nothing is reported.
    sim->cancelRaises = true;
    runTask(service->cancelUpdate());
    EXPECT_TRUE(log.reports->isEmpty());
}
