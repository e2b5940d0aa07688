// The sensor update page over the Bluetooth gateway: the gateway plug-in loaded through
// the plug-in host with the simulated gateway library behind it. The page counts the
// update as running from Start until the gateway's verdict, and the screen stays
// awake until then.

#include "pages/sensor_update/sensor_update_view.h"
#include "pages/sensor_update/sensor_update_vm.h"

#include "../../packages/firmware_update/tests/gateway_update_fixture.h"
#include "../../packages/firmware_update/tests/program_files.h"
#include "qr_widgets/common/progress_controls.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/qr_controls/open_file_dialog_ctrl.h"

namespace {

class SensorUpdateGatewayTest : public GatewayUpdateFixture {
protected:
    void SetUp() override
    {
        GatewayUpdateFixture::SetUp();
        page = std::make_unique<SensorUpdateView>(*service);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return page->vm().model().sensorInfo.has_value(); }));
    }
    void TearDown() override
    {
        page.reset();
        GatewayUpdateFixture::TearDown();
    }

    std::unique_ptr<SensorUpdateView> page;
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
