// The sensor update page over the Bluetooth gateway: the gateway plug-in loaded through
// the plug-in host with the simulated gateway library behind it. The page counts the
// update as running from Start until the gateway's verdict, and the screen stays
// awake until then.

#include "pages/sensor_update/sensor_update_view.h"
#include "pages/sensor_update/sensor_update_vm.h"

#include "../../packages/common_bluetooth/tests/gateway_fixture.h"
#include "../../packages/firmware_update/tests/program_files.h"
#include "firmware_update/sensor_update_service.h"
#include "qr_com_service/communication_factory.h"
#include "qr_com_service/communication_service.h"
#include "qr_platform/screen_wake_lock.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_widgets/common/progress_controls.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/qr_controls/open_file_dialog_ctrl.h"

#include <QTemporaryDir>

namespace {

class SensorUpdateGatewayTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        auto lock = std::make_unique<FakeScreenWakeLock>();
        wake = lock.get();
        ScreenWakeLock::setInstance(std::move(lock));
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
        page = std::make_unique<SensorUpdateView>(*service);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return page->vm().model().sensorInfo.has_value(); }));
    }
    void TearDown() override
    {
        page.reset();
        service.reset();
        CommunicationFactory::setCreator(InterfaceKind::CommonBluetooth, previous);
        if (bt)
            runTask(bt->disconnect());
        bt.reset();
        ScreenWakeLock::setInstance(nullptr);
        GatewayTest::TearDown();
    }

    FakeScreenWakeLock *wake = nullptr;
    std::shared_ptr<CommonBluetooth> bt;
    InterfaceCreator previous;
    CommunicationService communication;
    QrSensor sensor;
    std::shared_ptr<BtldrDescription> loader;
    std::unique_ptr<SensorUpdateServiceImpl001> service;
    std::unique_ptr<SensorUpdateView> page;
    QTemporaryDir dir;
};

} // namespace

TEST_F(SensorUpdateGatewayTest, TheFileReachesTheSensorAndStartStaysOffUntilTheVerdict)
{
    const QByteArray firmware = program_files::image(20000, 0, 0, 0);
    ASSERT_TRUE(page->filePicker()->acceptFile(program_files::write(dir.path(), "sub/fw.upk", firmware)));
    ASSERT_TRUE(waitUntil([&] { return page->startButton()->isEnabled(); }));

    // Every report the page draws before the verdict: Start off, the screen awake
    // (also after the window let go of the lock).
    bool lockedThroughout = true;
    bool awakeThroughout = true;
    int drawn = 0;
    QObject::connect(&page->vm(), &SensorUpdateVm::changed, page.get(), [&] {
        // From the service's first report on (the page counts as running before it).
        if (page->vm().model().updateState != UpdateState::init || page->vm().model().text.isEmpty())
            return;
        ++drawn;
        wake->disable();
        lockedThroughout = lockedThroughout && !page->startButton()->isEnabled();
        awakeThroughout = awakeThroughout && wake->isAwake();
    });
    page->startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page->vm().model().updateState != UpdateState::init; }));
    EXPECT_GT(drawn, 3);
    EXPECT_TRUE(lockedThroughout);
    EXPECT_TRUE(awakeThroughout);
    EXPECT_EQ(page->vm().model().text, QStringLiteral("File transfer successfully done!"));
    EXPECT_EQ(page->progress()->result(), ProgressResultState::ok);
    // The simulated gateway may give its verdict before sendFile has returned: the
    // update task ends then.
    EXPECT_TRUE(waitUntil([&] { return page->startButton()->isEnabled(); }));
    EXPECT_FALSE(page->vm().model().isUpdateStarted);
    EXPECT_TRUE(waitUntil([&] { return !wake->isAwake(); })) << "the end lets the screen sleep again";
    const auto received = sim().receivedFile(kGatewayMac, "fw.upk");
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(received->data()), int(received->size())), firmware);
}
