// The sensor update page with the real update service and updaters, writing through
// the recording flash device: a whole update, the bar that only rises, Stop where the
// updater can stop, every failure shown with the red mark, Start kept from a second
// update, leaving during an update, and the wake lock held while one runs.
#include "pages/sensor_update/sensor_update_view.h"
#include "pages/sensor_update/sensor_update_vm.h"

#include "firmware_update/sensor_update_service.h"
#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_platform/screen_wake_lock.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/progress_controls.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/qr_controls/open_file_dialog_ctrl.h"
#include "rq_sim/rq_sim.h"
#include "sensor_config/sensor_type.h"
#include "test_support/test_support.h"

#include "../../packages/firmware_update/tests/program_files.h"
#include "../../packages/firmware_update/tests/recording_flash_device.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr quint32 kSignature = 11111114;  // an RQ sensor
constexpr quint32 kOtherSignature = 33333333; // a main unit
constexpr quint32 kVersion = 0x10005;

// Builds the real update service over the simulated RQ connection and writes through a
// RecordingFlashDevice. That device logs each call, fails the calls named in failOn, and runs
// onCall from inside the update, which is where most tests act mid-update.
class SensorUpdatePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The wake lock is replaced by one the tests can read and disable. The ScreenWakeLock
        // instance owns it, and wake keeps only a raw pointer.
        auto lock = std::make_unique<FakeScreenWakeLock>();
        wake = lock.get();
        ScreenWakeLock::setInstance(std::move(lock));
        communication.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), {}, false);
        // The sensor, the device's fallback and the images from binFile all carry kSignature, so a
        // chosen image matches the sensor.
        sensor.codeSignature = kSignature;
        device = std::make_shared<RecordingFlashDevice>();
        device->appSignatureFallback = kSignature;
        device->softwareVersion = kVersion;
        // The default page uses Bootloader04, whose updater sends a Modbus file.
        useLoader(BtldrTypeEnum::Bootloader04);
    }
    void TearDown() override
    {
        // The view holds a reference to *service, so it goes first; after the wake lock instance
        // is cleared, wake must not be used.
        view.reset();
        service.reset();
        ScreenWakeLock::setInstance(nullptr);
    }

    // A new service and page for a sensor with this boot loader (none: no definition loaded).
    void useLoader(std::optional<BtldrTypeEnum> type)
    {
        // Same order as TearDown: the old page goes before the service it refers to.
        view.reset();
        service.reset();
        if (type) {
            // The type is overwritten, so one paged loader description serves every updater kind
            // under test.
            loader = std::make_shared<BtldrDescription>(program_files::pagedLoader(0));
            loader->type = *type;
        } else {
            loader.reset();
        }
        UpdateCatalog catalog;
        // The catalog lambdas read the loader and device members when called, so a device replaced
        // before useLoader is the one the update writes to.
        catalog.bootloader = [this] { return loader; };
        catalog.sensorName = [] { return SensorType::getTypeName(kSignature); };
        catalog.parameter = [](QString) { return std::nullopt; };
        catalog.flashDevice = [this](std::shared_ptr<FlashDevice>) { return device; };
        // Each call builds a new service, so no state from an earlier update carries over.
        service = std::make_unique<SensorUpdateServiceImpl001>(communication, sensor, catalog);
        view = openPage();
    }

    // The percent recorder is connected before the wait, so the first reports are caught. EXPECT
    // is used rather than ASSERT because gtest's ASSERT needs a void function and this one returns
    // the page.
    std::unique_ptr<SensorUpdateView> openPage()
    {
        auto page = std::make_unique<SensorUpdateView>(*service);
        page->resize(800, 600);
        page->show();
        SensorUpdateView *shown = page.get();
        connect(shown);
        EXPECT_TRUE(waitUntil([shown] { return shown->vm().model().sensorInfo.has_value(); }));
        return page;
    }

    // Records the percent shown while the update runs.
    void connect(SensorUpdateView *page)
    {
        // The page is the connection's context, so the connection ends when that page is
        // destroyed. Percents are recorded only while an update runs and has no verdict yet.
        QObject::connect(&page->vm(), &SensorUpdateVm::changed, page, [this, page] {
            const SensorUpdateModel &model = page->vm().model();
            if (model.isUpdateStarted && model.updateState == UpdateState::init)
                shownPercents << model.percent;
        });
    }

    QString file(const QString &name, const QByteArray &bytes) { return program_files::write(dir.path(), name, bytes); }
    // Builds an image of the given size with the sensor's signature and version, so the paged
    // updater takes it as meant for this sensor.
    QString binFile(qint64 size = 1000) { return file("fw.bin", program_files::image(size, 0, kSignature, kVersion)); }

    void choose(const QString &path)
    {
        ASSERT_TRUE(view->filePicker()->acceptFile(path));
        // Waits until the file's header has been read, so its verdict and the state of Start are
        // settled.
        ASSERT_TRUE(waitUntil([&] { return !view->vm().model().isLoading; }));
    }
    // Presses Start and waits until the update has ended.
    void runUpdate()
    {
        // Fails at once if Start is off, instead of waiting for an update that never began.
        ASSERT_TRUE(view->startButton()->isEnabled());
        view->startButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !view->vm().model().isUpdateStarted; }));
    }
    const SensorUpdateModel &model() const { return view->vm().model(); }
    ProgressResultState mark() const { return view->progress()->result(); }
    // Returns the text of the visible label explaining why Stop is not offered, or an empty
    // string.
    QString stopNote() const
    {
        for (QLabel *label : view->findChildren<QLabel *>())
            if (label->isVisible() && label->text().contains(QStringLiteral("cannot be stopped")))
                return label->text();
        return {};
    }

    QTemporaryDir dir;
    CommunicationService communication;
    QrSensor sensor;
    std::shared_ptr<BtldrDescription> loader;
    std::shared_ptr<RecordingFlashDevice> device;
    std::unique_ptr<SensorUpdateServiceImpl001> service;
    std::unique_ptr<SensorUpdateView> view;
    FakeScreenWakeLock *wake = nullptr;
    // Filled by connect for every page opened in the test.
    QList<int> shownPercents;
};

} // namespace

TEST_F(SensorUpdatePageTest, StartUploadsTheFileWithARisingBarAndTheScreenAwake)
{
    // The bytes vary from one to the next, so a misplaced chunk would show in the comparison
    // below.
    QByteArray bytes(1001, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13 + 1);
    choose(file("sub/fw_2.upk", bytes));
    // A .upk file has no header to read, so the file lines show "---".
    EXPECT_EQ(model().firmwareInfo, (FirmwareInfo{"---", "---", {}}));
    bool controlsLocked = true;
    bool awake = true;
    // Runs inside each device call, that is, only while the update runs.
    device->onCall = [&](const QString &) {
        controlsLocked = controlsLocked && !view->startButton()->isEnabled() && !view->filePicker()->button()->isEnabled()
                         && view->stopButton()->isEnabled();
        wake->disable(); // the window switched to a page that does not want it
        awake = awake && wake->isAwake();
    };
    runUpdate();
    EXPECT_TRUE(controlsLocked) << "Start and the file choice off, Stop on, throughout";
    EXPECT_TRUE(awake) << "the update holds the screen awake whatever the window asks";
    EXPECT_FALSE(wake->isAwake()) << "and lets it go at its end";

    EXPECT_EQ(model().text, QStringLiteral("Modbus firmware update completed successfully"));
    EXPECT_EQ(model().percent, 100);
    EXPECT_EQ(mark(), ProgressResultState::ok);
    EXPECT_TRUE(view->startButton()->isEnabled());
    EXPECT_TRUE(device->calls.contains("modbusFileOpen(fw_2.upk,write)"));
    EXPECT_EQ(device->file.left(bytes.size()), bytes);
    // Each write carries at most 232 bytes. With full 232-byte chunks, the 1001 bytes would take
    // four writes of 232 and one of 73.
    for (const auto &[offset, size] : device->fileWrites)
        EXPECT_LE(size, 232);
    ASSERT_FALSE(shownPercents.isEmpty());
    // The bar never goes back: each percent shown is at least the one before it.
    for (qsizetype i = 1; i < shownPercents.size(); ++i)
        EXPECT_GE(shownPercents[i], shownPercents[i - 1]) << "report " << i;

    // The next file starts with an empty bar, no text and no mark.
    choose(file("fw_3.upk", bytes));
    EXPECT_EQ(model().percent, 0);
    EXPECT_EQ(view->progress()->percent(), 0.0);
    EXPECT_EQ(mark(), ProgressResultState::unknown);
    EXPECT_TRUE(model().text.isEmpty());
}

TEST_F(SensorUpdatePageTest, StopEndsOnlyAnUpdateThatCanStop)
{
    // The Modbus-file updater stops before its next chunk and closes the file.
    choose(file("fw.upk", QByteArray(2000, 'x')));
    device->onCall = [&](const QString &name) {
        // Stop is pressed during the second write, and the updater stops before a third, so the
        // count stays at 2.
        if (name == QLatin1String("modbusFileWrite") && device->count("modbusFileWrite") == 2) {
            EXPECT_TRUE(view->stopButton()->isEnabled());
            view->stopButton()->click();
        }
    };
    runUpdate();
    EXPECT_EQ(model().text, QStringLiteral("Update canceled"));
    EXPECT_EQ(mark(), ProgressResultState::nok);
    EXPECT_EQ(device->count("modbusFileWrite"), 2);
    const QStringList names = device->names();
    // A close must come after the last write.
    EXPECT_TRUE(names.mid(names.lastIndexOf("modbusFileWrite")).contains("modbusFileClose")) << "the file is closed";
    EXPECT_TRUE(view->startButton()->isEnabled());

    // The paged updater runs to its end: no Stop, and the page says why.
    useLoader(BtldrTypeEnum::Bootloader03);
    choose(binFile());
    bool stopOffered = false;
    QString note;
    // stopOffered is sampled at every device call, so Stop must stay off for the whole paged
    // update.
    device->onCall = [&](const QString &name) {
        stopOffered = stopOffered || view->stopButton()->isEnabled();
        if (name == QLatin1String("erasePages")) {
            note = stopNote();
            // The paged updater ignores this cancel and still completes.
            runTask(view->vm().cancelUpdate()); // what a click would do, were it offered
        }
    };
    runUpdate();
    EXPECT_FALSE(stopOffered);
    EXPECT_FALSE(note.isEmpty());
    EXPECT_EQ(model().text, QStringLiteral("Update completed successfully"));
    EXPECT_EQ(mark(), ProgressResultState::ok);
}

TEST_F(SensorUpdatePageTest, EachFailureShowsItsTextWithTheRedMark)
{
    struct Case {
        const char *name;
        std::optional<BtldrTypeEnum> loader;
        const char *failingCall; // nullptr: none
        bool removeFile;
        QString expected;
    };
    const Case cases[] = {
        {"file gone before Start", BtldrTypeEnum::Bootloader04, nullptr, true, "Firmware file does not exist"},
        {"file cannot be opened on the sensor", BtldrTypeEnum::Bootloader04, "modbusFileOpen", false,
         "Modbus update failed: modbusFileOpen failed"},
        {"flash erase fails", BtldrTypeEnum::Bootloader03, "erasePages", false, "Update failed: erasePages failed"},
        {"page write fails", BtldrTypeEnum::Bootloader03, "cmdFlashPage", false,
         "Error writing page 0: cmdFlashPage failed"},
        {"no updater for the boot loader", BtldrTypeEnum::undef, nullptr, false,
         "Firmware update not supported for this device type"},
        {"no boot-loader definition (start raises)", std::nullopt, nullptr, false,
         "No boot-loader definition is loaded."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device per case, so the failures and recorded calls of one case do not reach the
        // next.
        device = std::make_shared<RecordingFlashDevice>();
        device->appSignatureFallback = kSignature;
        device->softwareVersion = kVersion;
        // Listing a call in failOn makes that device call fail.
        if (c.failingCall)
            device->failOn[c.failingCall] = 0;
        useLoader(c.loader);
        // Bootloader04 takes a Modbus .upk file, and the other loaders take a bin image.
        const QString path = c.loader == BtldrTypeEnum::Bootloader04 ? file("fw.upk", QByteArray(500, 'u')) : binFile();
        choose(path);
        // The file is removed after its header is read but before Start.
        if (c.removeFile)
            QFile::remove(path);
        runUpdate();
        EXPECT_EQ(model().text, c.expected);
        EXPECT_EQ(mark(), ProgressResultState::nok);
        EXPECT_TRUE(view->startButton()->isEnabled()) << "a failed update may be started again";
    }

    // A header that cannot be read shows its text at once, the file lines "---", and the
    // file is not offered for an update; nor is an empty file sent whole.
    useLoader(BtldrTypeEnum::Bootloader03);
    choose(file("short.bin", QByteArray(10, 'b')));
    EXPECT_EQ(model().text, QStringLiteral("File is too small"));
    EXPECT_EQ(mark(), ProgressResultState::nok);
    EXPECT_EQ(model().firmwareInfo, (FirmwareInfo{"---", "---", "File is too small"}));
    EXPECT_FALSE(view->startButton()->isEnabled());
    useLoader(BtldrTypeEnum::Bootloader04);
    choose(file("empty.upk", QByteArray()));
    EXPECT_EQ(model().text, QStringLiteral("The file is empty: it holds no firmware."));
    EXPECT_EQ(mark(), ProgressResultState::nok);
    EXPECT_FALSE(view->startButton()->isEnabled());
    // Start is off, and clicking a disabled button does nothing, so the device sees no call.
    device->calls.clear();
    view->startButton()->click();
    EXPECT_TRUE(device->calls.isEmpty());
    useLoader(BtldrTypeEnum::Bootloader03);
    // A file built for another sensor names its type and keeps Start off.
    choose(file("other.bin", program_files::image(1000, 0, kOtherSignature, kVersion)));
    EXPECT_EQ(model().firmwareInfo->deviceTypeName, SensorType::getTypeName(kOtherSignature));
    EXPECT_EQ(mark(), ProgressResultState::unknown) << "a new choice clears the mark";
    EXPECT_FALSE(view->startButton()->isEnabled());
}

TEST_F(SensorUpdatePageTest, NoSecondUpdateStartsWhileOneRuns)
{
    // Moments at which the updater itself reports the update as not started (or
    // Stop was pressed on one that runs on), and Start would be offered again.
    struct Case {
        const char *name;
        BtldrTypeEnum loader;
        const char *atCall;
        bool pressStop;
    };
    const Case cases[] = {
        {"Modbus file, preparing", BtldrTypeEnum::Bootloader04, "setGatewayMode", false},
        {"Modbus file, closing", BtldrTypeEnum::Bootloader04, "modbusFileClose", false},
        {"paged serial, erasing", BtldrTypeEnum::Bootloader03, "erasePages", false},
        {"paged serial, after Stop", BtldrTypeEnum::Bootloader03, "setFlashPage", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        device = std::make_shared<RecordingFlashDevice>();
        device->appSignatureFallback = kSignature;
        device->softwareVersion = kVersion;
        useLoader(c.loader);
        choose(c.loader == BtldrTypeEnum::Bootloader04 ? file("fw.upk", QByteArray(700, 'u')) : binFile());
        bool startOffered = false;
        std::unique_ptr<SensorUpdateView> again;
        device->onCall = [&](const QString &name) {
            // again is made only once, at the first matching call; later calls return here.
            if (name != QLatin1String(c.atCall) || again)
                return;
            // In the Stop case the cancel goes to the paged updater, which runs on.
            if (c.pressStop)
                runTask(view->vm().cancelUpdate());
            startOffered = view->startButton()->isEnabled();
            // Called directly, as a click that got past the disabled button would.
            runTask(view->vm().startUpdate()); // a click that slipped through does nothing
            // Nor does a page made again: it shows the update running.
            again = std::make_unique<SensorUpdateView>(*service);
            again->show();
            startOffered = startOffered || again->startButton()->isEnabled() || !again->vm().model().isUpdateStarted;
        };
        runUpdate();
        EXPECT_FALSE(startOffered);
        // setFactoryMode once shows the second startUpdate began nothing.
        EXPECT_EQ(device->count("setFactoryMode"), 1) << "one update only";
        EXPECT_EQ(mark(), ProgressResultState::ok);
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->vm().model().isUpdateStarted) << "the page made again sees the end";
        EXPECT_EQ(again->progress()->result(), ProgressResultState::ok);
    }
}

TEST_F(SensorUpdatePageTest, LeavingDuringAnUpdateAsksAndLeavesItRunning)
{
    // With no update running, confirmLeave gives true at once and asks nothing.
    EXPECT_TRUE(runTask(view->confirmLeave())) << "nothing runs: no question";
    const QString path = file("fw.upk", QByteArray(1500, 'u'));
    choose(path);
    std::optional<bool> first;
    std::optional<bool> second;
    QString shownAgain;
    std::optional<FirmwareInfo> headerAgain;
    device->onCall = [&](const QString &name) {
        // Acts only at the first write, since first is set by the time of any later one.
        if (name != QLatin1String("modbusFileWrite") || first)
            return;
        // "Stay", then "Leave".
        for (bool leave : {false, true}) {
            // The question stays pending until a button is clicked; runTask then collects its
            // answer.
            auto asked = view->confirmLeave();
            AlertConfirmDialog *dialog = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                for (AlertConfirmDialog *shown : view->findChildren<AlertConfirmDialog *>())
                    if (shown->isVisible())
                        dialog = shown;
                return dialog != nullptr;
            }));
            (leave ? dialog->confirmButton() : dialog->cancelButton())->click();
            (leave ? second : first) = runTask(std::move(asked));
        }
        // The page is destroyed mid-update and a new one made on the same service, which must show
        // the running update.
        view.reset(); // the main window drops the page
        view = openPage();
        shownAgain = view->filePicker()->shownText();
        headerAgain = model().firmwareInfo;
    };
    view->startButton()->click();
    // view is checked because the callback replaces it while this wait runs.
    ASSERT_TRUE(waitUntil([&] { return first.has_value() && view && !view->vm().model().isUpdateStarted; }));
    EXPECT_EQ(first, false);
    EXPECT_EQ(second, true);
    EXPECT_EQ(shownAgain, path) << "the page made again names the file it updates";
    EXPECT_EQ(headerAgain, (FirmwareInfo{"---", "---", {}}));
    EXPECT_EQ(model().text, QStringLiteral("Modbus firmware update completed successfully"));
    EXPECT_EQ(device->file.left(1500), QByteArray(1500, 'u')) << "the update went on without its page";
}

TEST_F(SensorUpdatePageTest, APageMadeAgainShowsTheLatestUpdateNotAnEarlierPagesHeaderVerdict)
{
    useLoader(BtldrTypeEnum::Bootloader03);
    choose(file("short.bin", QByteArray(10, 'b')));
    ASSERT_EQ(model().text, QStringLiteral("File is too small"));
    // A new page on the same service, while the header verdict belonged to the old page alone.
    view.reset();
    view = openPage();
    EXPECT_EQ(model().text, QString()) << "the verdict belonged to the page that chose the file";
    EXPECT_EQ(mark(), ProgressResultState::unknown);
    EXPECT_EQ(view->filePicker()->shownText(), QStringLiteral("No file selected"));

    // After an update, the page made again shows its outcome and file, whatever was chosen later.
    const QString updated = binFile();
    choose(updated);
    runUpdate();
    // A later file choice must not replace what a new page shows about the last update.
    choose(file("short.bin", QByteArray(10, 'b')));
    view.reset();
    view = openPage();
    EXPECT_EQ(model().text, QStringLiteral("Update completed successfully"));
    EXPECT_EQ(mark(), ProgressResultState::ok);
    EXPECT_EQ(view->filePicker()->shownText(), updated);
    EXPECT_EQ(model().firmwareInfo->deviceTypeName, SensorType::getTypeName(kSignature));
}

TEST_F(SensorUpdatePageTest, TheUpdatersReportsReadEnglishInGermanToo)
{
    // The page shows the report as the updater gives it, in either language and across a
    // language switch.
    AppLocalizations::instance().setLanguageCode(QStringLiteral("de"));
    choose(file("fw.upk", QByteArray(300, 'u')));
    runUpdate();
    EXPECT_EQ(model().text, QStringLiteral("Modbus firmware update completed successfully"));
    EXPECT_EQ(view->progress()->statusText()->text(), QStringLiteral("Modbus firmware update completed successfully"));
    // Switching back to English leaves the shown text the same.
    AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
    EXPECT_EQ(view->progress()->statusText()->text(), QStringLiteral("Modbus firmware update completed successfully"));
}
