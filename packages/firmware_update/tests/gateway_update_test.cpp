// The update service with the gateway file updater on a real gateway interface:
// the gateway plug-in loaded through the plug-in host, with the simulated gateway
// library behind it.

#include "gateway_update_fixture.h"
#include "program_files.h"
#include "recording_flash_device.h"

namespace {

class GatewayUpdateTest : public GatewayUpdateFixture {
protected:
    void SetUp() override
    {
        GatewayUpdateFixture::SetUp();
        service->progressCallback = log.callback();
    }

    ProgressLog log;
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
