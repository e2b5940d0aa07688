// The update service with the gateway file updater on a real gateway interface:
// the gateway plug-in loaded through the plug-in host, with the simulated gateway
// library behind it.

#include "firmware_update/sensor_update_service.h"

#include "../../common_bluetooth/tests/gateway_fixture.h"
#include "program_files.h"
#include "qr_com_service/communication_factory.h"
#include "qr_com_service/communication_service.h"
#include "qr_platform/screen_wake_lock.h"
#include "qr_sensor/qr_sensor.h"
#include "recording_flash_device.h"

#include <QTemporaryDir>

namespace {

class GatewayUpdateTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        ScreenWakeLock::setInstance(std::make_unique<FakeScreenWakeLock>());
        bt = connected();
        previous = CommunicationFactory::setCreator(InterfaceKind::CommonBluetooth,
                                                    [this](const InterfaceRequest &) { return bt; });
        communication.selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Bluetooth,
                                   std::make_shared<BluetoothParams>(QString::fromLatin1(kGatewayMac)), {}, false);
        loader = std::make_shared<BtldrDescription>();
        loader->type = BtldrTypeEnum::Bootloader04;
        UpdateCatalog catalog;
        catalog.bootloader = [this]() { return loader; };
        catalog.sensorName = []() { return QStringLiteral("RQ310_330"); };
        catalog.parameter = [](QString) { return std::nullopt; };
        service = std::make_unique<SensorUpdateServiceImpl001>(communication, sensor, catalog);
        service->progressCallback = log.callback();
    }
    void TearDown() override
    {
        service.reset();
        CommunicationFactory::setCreator(InterfaceKind::CommonBluetooth, previous);
        if (bt)
            runTask(bt->disconnect());
        bt.reset();
        ScreenWakeLock::setInstance(nullptr);
        GatewayTest::TearDown();
    }

    std::shared_ptr<CommonBluetooth> bt;
    InterfaceCreator previous;
    CommunicationService communication;
    QrSensor sensor;
    std::shared_ptr<BtldrDescription> loader;
    std::unique_ptr<SensorUpdateServiceImpl001> service;
    ProgressLog log;
    QTemporaryDir dir;
};

} // namespace

TEST_F(GatewayUpdateTest, FileReachesTheSensorAndTheTransferGivesTheVerdict)
{
    const QByteArray firmware = program_files::image(5000, 0, 0, 0);
    const QString path = program_files::write(dir.path(), "sub/fw.upk", firmware);
    ASSERT_TRUE(runTask(service->startUpdate(path)));
    EXPECT_EQ(service->currentKind(), UpdaterKind::btldr04Bluetooth);
    ASSERT_TRUE(waitUntil([&] { return log.last().updateState != UpdateState::init; }));
    EXPECT_EQ(log.last(), (UpdateProgress{100, "File transfer successfully done!", false, UpdateState::ok, {}, {}}));
    EXPECT_TRUE(log.rises());
    // The simulated gateway may finish before sendFile returns; the updater's
    // "initiated" report must then not hide the verdict (it is the last report either way).
    EXPECT_TRUE(log.texts().contains("Starting sensor update via Bluetooth..."));
    const auto received = sim().receivedFile(kGatewayMac, "fw.upk");
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(received->data()), int(received->size())), firmware);
    // The transfer's verdict ends the busy state: a second update may start.
    EXPECT_FALSE(SensorUpdateServiceImpl001::isUpdating(bt.get()));
}

TEST_F(GatewayUpdateTest, BootLoadersThatNeedTheSerialLinkAreRefusedBeforeTheSensorIsTouched)
{
    for (const BtldrTypeEnum type : {BtldrTypeEnum::Bootloader01, BtldrTypeEnum::Bootloader02, BtldrTypeEnum::Bootloader03}) {
        loader->type = type;
        log.reports->clear();
        const QString path = program_files::write(dir.path(), "fw.bin", program_files::image(5000, 0, 11111114, 1));
        EXPECT_FALSE(runTask(service->startUpdate(path)));
        ASSERT_EQ(log.reports->size(), 1);
        EXPECT_EQ(log.last(), (UpdateProgress{0,
                                              "Firmware update of this sensor is not possible over the Bluetooth "
                                              "gateway; connect it over Modbus",
                                              false, UpdateState::nok, {}, {}}));
    }
}
