// The sensor update page with the application's update service against the pymodbus
// fake sensor over Modbus TCP (its RQ profile has boot loader 04, so the file is
// uploaded through the Modbus file protocol): what lands in the sensor's file system
// and what the sensor was asked, in order.

#include "actuals_test_support.h"

#include "pages/sensor_update/sensor_update_view.h"
#include "pages/sensor_update/sensor_update_vm.h"

#include "firmware_update/sensor_update_service.h"

#include "qr_widgets/common/progress_controls.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/qr_controls/open_file_dialog_ctrl.h"
#include "sensor_config/config_manager.h"
#include "test_support/fake_sensor_peer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kFileWindow = 40800;

} // namespace

class SensorUpdatePeerTest : public ActualsFixture {
protected:
    void SetUp() override
    {
        ActualsFixture::SetUp();
        ASSERT_TRUE(runTask(ConfigManager::instance().loadBootloader(s_dir->path() + QStringLiteral("/data"))));
        ASSERT_EQ(ConfigManager::instance().bootloader()->type, BtldrTypeEnum::Bootloader04);
        ASSERT_NO_FATAL_FAILURE(connectPeerOverTcp(
            [this] { ASSERT_EQ(peer->command(QStringLiteral("fileclear")), QStringLiteral("ok")); }));
        page = std::make_unique<SensorUpdateView>(scope);
        page->resize(900, 700);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return page->vm().model().sensorInfo.has_value(); }));
    }
    void TearDown() override
    {
        page.reset();
        if (comserv().currentInterface())
            runTask(comserv().disconnect());
        ActualsFixture::TearDown();
    }

    // Chooses the file, presses Start and waits for the update's end.
    void update(const QString &path)
    {
        ASSERT_TRUE(page->filePicker()->acceptFile(path));
        ASSERT_TRUE(waitUntil([&] { return page->startButton()->isEnabled(); }));
        page->startButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !page->vm().model().isUpdateStarted; }, 60000));
    }
    QString write(const QString &relative, const QByteArray &bytes)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QJsonArray writes()
    {
        return QJsonDocument::fromJson(peer->value(QStringLiteral("requests 16")).toUtf8()).array();
    }

    QTemporaryDir dir;
    std::unique_ptr<SensorUpdateView> page;
};

TEST_F(SensorUpdatePeerTest, TheChosenFileLandsUnderItsNameAfterFactoryModeAndGatewayOff)
{
    QByteArray bytes(1000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    update(write(QStringLiteral("releases/2.4/RQ3xx_2.4.upk"), bytes));
    EXPECT_EQ(page->vm().model().text, QStringLiteral("Modbus firmware update completed successfully"));
    EXPECT_EQ(page->progress()->result(), ProgressResultState::ok);
    EXPECT_EQ(QByteArray::fromHex(peer->value(QStringLiteral("fileget RQ3xx_2.4.upk")).toLatin1()), bytes);
    EXPECT_EQ(peer->value(QStringLiteral("filelist")), QStringLiteral("{\"RQ3xx_2.4.upk\": 1000}"));

    // Factory mode (64444) and the gateway off (65500 = 0) before the file window is
    // first written (the open); every chunk at most 232 bytes (8 header bytes + data).
    const QJsonArray requests = writes();
    qsizetype factory = -1, gatewayOff = -1, firstFileWrite = -1;
    int chunks = 0;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const QJsonObject r = requests.at(i).toObject();
        const int address = r.value(QStringLiteral("address")).toInt();
        if (address == 64444 && factory < 0)
            factory = i;
        if (address == 65500 && gatewayOff < 0)
            gatewayOff = i;
        if (address == kFileWindow) {
            if (firstFileWrite < 0)
                firstFileWrite = i;
            EXPECT_LE(r.value(QStringLiteral("count")).toInt() * 2, 8 + 232);
            ++chunks;
        }
    }
    ASSERT_GE(factory, 0);
    ASSERT_GE(gatewayOff, 0);
    EXPECT_LT(factory, firstFileWrite);
    EXPECT_LT(gatewayOff, firstFileWrite);
    EXPECT_TRUE(peer->value(QStringLiteral("commands")).contains(QStringLiteral("\"register\": 65500, \"hex\": \"00000000\"")));
    // open, 5 chunks (4 x 232 + 72), status, close
    EXPECT_EQ(chunks, 1 + 5 + 1 + 1);
}

TEST_F(SensorUpdatePeerTest, AnOddLengthFileEndsWithTheSensorsPaddingByte)
{
    const QByteArray bytes(233, 'o');
    update(write(QStringLiteral("odd.txt"), bytes));
    // The file protocol pads an odd last chunk; the updater counts the padded size as the file's.
    EXPECT_EQ(QByteArray::fromHex(peer->value(QStringLiteral("fileget odd.txt")).toLatin1()), bytes + QByteArray(1, '\0'));
    EXPECT_EQ(page->vm().model().text, QStringLiteral("Modbus firmware update completed successfully"));
    EXPECT_EQ(page->progress()->result(), ProgressResultState::ok);
}

// An empty file holds no firmware: the page says so, Start stays off, and even a start asked
// for directly sends nothing (no file opened, nothing written).
TEST_F(SensorUpdatePeerTest, AnEmptyFileIsRefusedAndNothingReachesTheSensor)
{
    ASSERT_EQ(peer->command(QStringLiteral("trafficclear")), QStringLiteral("ok"));
    const QString path = write(QStringLiteral("empty.upk"), QByteArray());
    ASSERT_TRUE(page->filePicker()->acceptFile(path));
    ASSERT_TRUE(waitUntil([&] { return !page->vm().model().isLoading && page->vm().model().firmwareInfo; }));
    EXPECT_EQ(page->vm().model().text, QStringLiteral("The file is empty: it holds no firmware."));
    EXPECT_EQ(page->progress()->result(), ProgressResultState::nok);
    EXPECT_FALSE(page->startButton()->isEnabled());

    SensorUpdateServiceImpl001 service(comserv(), sensor());
    std::optional<UpdateProgress> reported;
    service.progressCallback = [&](const UpdateProgress &progress) { reported = progress; };
    EXPECT_FALSE(runTask(service.startUpdate(path)));
    ASSERT_TRUE(reported);
    EXPECT_EQ(*reported, (UpdateProgress{0, "The file is empty: it holds no firmware.", false, UpdateState::nok, {}, {}}));
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_EQ(peer->value(QStringLiteral("filelist")), QStringLiteral("{}"));
}
