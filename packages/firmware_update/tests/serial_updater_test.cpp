/*
 * Runs the serial updaters against a RecordingFlashDevice and checks what reached the sensor.
 * FirmwareUpdaterSerial handles the paged boot loader 03 definition, and FirmwareUpdaterSerialL151
 * handles boot loader 02 sectors. run() creates the updater and a DelayRecorder, runs update to
 * completion, and returns the result, the progress reports and the waits asked for. The tests
 * compare exact call sequences, page contents with zero padding, percents and texts, and retry
 * counts. They also check that each failure ends in a single nok report and, once the boot loader
 * was reached, restores the link and leaves factory mode.
 */
#include "firmware_update/firmware_updater_serial.h"

#include "program_files.h"
#include "recording_flash_device.h"
#include "test_support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// This signature and version are written into every test file and answered by healthyDevice. The
// version 0x10005 reads as 1.05.
constexpr quint32 kSignature = 0x11111114;
constexpr quint32 kVersion = 0x10005;

BtldrDescription pagedLoader()
{
    // Header offset 0 matches file(), which writes the header at the start of the image.
    return program_files::pagedLoader(0);
}

// A device whose boot loader answers at once and whose application comes back
// with the file's firmware.
std::shared_ptr<RecordingFlashDevice> healthyDevice()
{
    auto device = std::make_shared<RecordingFlashDevice>();
    // After the reset the application answers with the file's signature and version, so the check
    // after writing passes. The boot loader answers with the recorder's fallback 0x1234.
    device->appSignatureFallback = kSignature;
    device->softwareVersion = kVersion;
    return device;
}

struct UpdateRun {
    bool result = false;
    ProgressLog log;
    AskedWaits delays;
};

// Any test can swap in another loader definition or expected signature; the defaults are the paged
// loader and the file's own signature.
template<typename Updater>
UpdateRun run(const std::shared_ptr<RecordingFlashDevice> &device, const QString &path,
        BtldrDescription loader = pagedLoader(), qint64 signature = kSignature)
{
    UpdateRun r;
    Updater updater;
    // The recorder exists while the update runs, and its list is copied into r.delays afterwards.
    DelayRecorder recorder;
    r.result = runTask(updater.update(loader, signature, device, path, r.log.callback()));
    *r.delays.asked = recorder.asked();
    return r;
}

class SerialUpdaterTest : public ::testing::Test {
protected:
    // Writes an image with its header at offset 0. A lengthWord of -1 makes the length word equal
    // to the size; any other value lets a test claim a different length.
    QString file(qint64 size, const QString &name = QStringLiteral("fw.bin"), qint64 lengthWord = -1)
    {
        return program_files::write(dir.path(), name, program_files::image(size, 0, kSignature, kVersion, lengthWord));
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SerialUpdaterTest, PagedWritesEveryPageWholeWithZeroPaddingAndWaitsForTheNewFirmware)
{
    // 1000 bytes in 512-byte pages make 2 pages from start page 16, hence erasePages(16,512,2).
    // Each page is 256 words, sent as chunks of 123, 123 and 10 words and then programmed.
    const QString path = file(1000);
    const QByteArray bytes = program_files::image(1000, 0, kSignature, kVersion);
    auto device = healthyDevice();
    const UpdateRun r = run<FirmwareUpdaterSerial>(device, path);

    EXPECT_TRUE(r.result);
    EXPECT_EQ(device->calls,
              (QStringList{"setFactoryMode()", "resetDeviceToBoot()", "connectBtldrSerial(true,115200,CDAB)",
                           "getCodeSignatureBtldr()", "erasePages(16,512,2)", "setFlashPage(16)",
                           "writeFlashPageData(123)", "writeFlashPageData(123)", "writeFlashPageData(10)",
                           "cmdFlashPage(16)", "setFlashPage(17)", "writeFlashPageData(123)",
                           "writeFlashPageData(123)", "writeFlashPageData(10)", "cmdFlashPage(17)",
                           "resetDeviceToBoot()", "connectBtldrSerial(false,115200,CDAB)", "getCodeSignature()",
                           "getSoftwareVersion()"}));
    EXPECT_EQ(device->pages.value(16), bytes.left(512));
    // Page 17 holds the last 488 bytes of the file, followed by 24 zero bytes that complete the
    // page.
    EXPECT_EQ(device->pages.value(17), bytes.mid(512) + QByteArray(24, '\0'));

    const auto &reports = *r.log.reports;
    EXPECT_TRUE(r.log.rises());
    EXPECT_EQ(r.log.last(), (UpdateProgress{100, "Update completed successfully", false, UpdateState::ok, {}, {}}));
    const auto first = std::find_if(reports.begin(), reports.end(),
                                    [](const UpdateProgress &p) { return p.text.startsWith("Writing page 1"); });
    ASSERT_NE(first, reports.end());
    // Writing starts at 8%. Progress then moves through 87 points in proportion to the bytes
    // written: after 512 of 1000 bytes it is 8 + 44544 / 1000 = 52.
    EXPECT_EQ(first->percent, 8);
    EXPECT_EQ(first->text, QStringLiteral("Writing page 1 of 2 (0.0 KB / 1.0 KB)"));
    EXPECT_EQ(first->sector, QStringLiteral("1"));
    EXPECT_TRUE(first->isUpdateStarted);
    EXPECT_EQ((first + 1)->text, QStringLiteral("Writing page 2 of 2 (0.5 KB / 1.0 KB)"));
    EXPECT_EQ((first + 1)->percent, 8 + 512 * 87 / 1000);
    // Every report before the final one stays at or below 95%; the last 5 points belong to the
    // check after writing and to completion.
    for (const auto &p : reports.mid(0, reports.size() - 1))
        EXPECT_LE(p.percent, 95) << p.text.toStdString();
    // No 500 ms verification pause appears, because getCodeSignature answered on its first call.
    EXPECT_EQ(*r.delays.asked, (QList<std::chrono::milliseconds>{50ms, 20ms, 20ms}));
}

TEST_F(SerialUpdaterTest, PagedFileOfWholePagesIsNotPadded)
{
    auto device = healthyDevice();
    // 1024 bytes is exactly two pages, so page 17 is the second half of the file with no padding.
    const UpdateRun r = run<FirmwareUpdaterSerial>(device, file(1024));
    EXPECT_TRUE(r.result);
    EXPECT_EQ(device->pages.keys(), (QList<int>{16, 17}));
    EXPECT_EQ(device->pages.value(17), program_files::image(1024, 0, kSignature, kVersion).mid(512));
    EXPECT_TRUE(device->calls.contains("erasePages(16,512,2)"));
}

TEST_F(SerialUpdaterTest, BootInTheFileNameOnlyIsRefused)
{
    // Only an upper-case BOOT in the file name itself is refused. A folder named BOOT passes, and
    // so does a lower-case boot in the name.
    const QString inFolder = program_files::write(dir.path(), "BOOT/fw.bin", program_files::image(1000, 0, kSignature, kVersion));
    const QString lower = program_files::write(dir.path(), "boot_fw.bin", program_files::image(1000, 0, kSignature, kVersion));
    const QString inName = program_files::write(dir.path(), "fw_BOOT.bin", program_files::image(1000, 0, kSignature, kVersion));
    EXPECT_TRUE(run<FirmwareUpdaterSerial>(healthyDevice(), inFolder).result);
    EXPECT_TRUE(run<FirmwareUpdaterSerial>(healthyDevice(), lower).result);
    auto device = healthyDevice();
    const UpdateRun r = run<FirmwareUpdaterSerial>(device, inName);
    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.log.last(), (UpdateProgress{0, "Bootloader update not implemented", false, UpdateState::nok, {}, {}}));
    // The refusal comes before any call reaches the sensor.
    EXPECT_TRUE(device->calls.isEmpty());
}

TEST_F(SerialUpdaterTest, BootLoaderAnsweringAtTheLastAttemptContinues)
{
    auto device = healthyDevice();
    // The boot loader stays silent for 19 polls and answers on the 20th, the last allowed.
    for (int i = 0; i < 19; ++i)
        device->btldrSignatures << std::nullopt;
    const UpdateRun r = run<FirmwareUpdaterSerial>(device, file(600));
    EXPECT_TRUE(r.result);
    EXPECT_EQ(device->count("getCodeSignatureBtldr"), 20);
    const int at = static_cast<int>(r.log.texts().indexOf("Reconnecting: 19/20..."));
    ASSERT_GE(at, 0);
    // The reconnect reports sit at 5% while the boot loader is awaited.
    EXPECT_EQ(r.log.reports->at(at).percent, 5);
    EXPECT_EQ(r.log.reports->at(at + 1).text, QStringLiteral("Sensor in bootloader mode connected"));
}

// Each way the paged update can stop: its final text, and the calls that must
// (or must not) have reached the sensor.
TEST_F(SerialUpdaterTest, PagedFailuresEndWithTheirTextAndRestoreTheLink)
{
    // setup changes the device script, loader definition, file path or expected signature before
    // the run; the defaults are a healthy run.
    struct Case {
        const char *name;
        std::function<void(RecordingFlashDevice &, BtldrDescription &, QString &, qint64 &)> setup;
        QString text;
        QStringList lastCalls; // the last calls; empty: the sensor was never touched
    };
    const QString good = file(1000);
    // A length word of 4000 in a 1000-byte file causes the length mismatch.
    const QString truncated = file(1000, "truncated.bin", 4000);
    // Once the sensor has been switched over, a failure ends by turning the boot-loader serial
    // link off and leaving factory mode, in that order.
    const QStringList restore{"connectBtldrSerial(false,115200,CDAB)", "quitFactoryMode()"};
    // Checks run before the sensor is touched: start page 128 × 512 = 65536 = 0x10000, which needs
    // more than 16 bits. The fourth writeFlashPageData is the first chunk of page 17, since each
    // page takes three chunks; its error names page 1 because pages are counted from 0.
    const QList<Case> cases{
        {"other sensor type", [](auto &, auto &, auto &, qint64 &sig) { sig = 0xabc; },
         "Firmware signature mismatch: File(0x11111114) != Device(0xabc)", {}},
        {"missing file", [&](auto &, auto &, QString &p, auto &) { p = dir.filePath("none.bin"); },
         "File does not exist", {}},
        {"header too short", [&](auto &, auto &, QString &p, auto &) {
             // 100 bytes is below the 117 the header needs.
             p = program_files::write(dir.path(), "tiny.bin", QByteArray(100, 'x'));
         }, "Failed to read firmware header", {}},
        {"truncated file", [&](auto &, auto &, QString &p, auto &) { p = truncated; },
         "Header length does not match file length", {}},
        {"page size 0", [](auto &, BtldrDescription &d, auto &, auto &) { d.pageSize.value = 0; },
         "Update failed: the boot-loader definition gives a page size of 0", {}},
        {"start address beyond 16 bits", [](auto &, BtldrDescription &d, auto &, auto &) { d.startPage = 128; },
         "Update failed: the flash start address 0x10000 does not fit the boot loader's erase request", {}},
        {"factory mode refused", [](RecordingFlashDevice &d, auto &, auto &, auto &) { d.failOn["setFactoryMode"] = 1; },
         "Update failed: setFactoryMode failed", {"setFactoryMode()", "quitFactoryMode()"}},
        {"boot loader never answers", [](RecordingFlashDevice &d, auto &, auto &, auto &) { d.btldrSignatureFallback.reset(); },
         "Failed to connect to bootloader after multiple attempts", QStringList{"getCodeSignatureBtldr()"} + restore},
        {"erase refused", [](RecordingFlashDevice &d, auto &, auto &, auto &) { d.failOn["erasePages"] = 1; },
         "Update failed: erasePages failed", QStringList{"erasePages(16,512,2)"} + restore},
        {"second page write refused", [](RecordingFlashDevice &d, auto &, auto &, auto &) { d.failOn["writeFlashPageData"] = 4; },
         "Error writing page 1: writeFlashPageData failed", QStringList{"writeFlashPageData(123)"} + restore},
        {"program command refused", [](RecordingFlashDevice &d, auto &, auto &, auto &) { d.failOn["cmdFlashPage"] = 1; },
         "Error writing page 0: cmdFlashPage failed", QStringList{"cmdFlashPage(16)"} + restore},
        {"sensor never returns", [](RecordingFlashDevice &d, auto &, auto &, auto &) { d.appSignatureFallback.reset(); },
         "Update failed: the sensor did not come back after the update", {"getCodeSignature()"}},
        {"sensor returns with the old firmware", [](RecordingFlashDevice &d, auto &, auto &, auto &) { d.softwareVersion = 0x10002; },
         "Update failed: the sensor runs version 1.02 instead of 1.05", {"getSoftwareVersion()"}},
        {"version unreadable", [](RecordingFlashDevice &d, auto &, auto &, auto &) { d.softwareVersion.reset(); },
         "Update failed: the sensor's software version could not be read after the update", {"getSoftwareVersion()"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto device = healthyDevice();
        BtldrDescription loader = pagedLoader();
        QString path = good;
        qint64 signature = kSignature;
        c.setup(*device, loader, path, signature);
        const UpdateRun r = run<FirmwareUpdaterSerial>(device, path, loader, signature);
        EXPECT_FALSE(r.result);
        // Exactly one report leaves the init state, and it is this final nok report at 0%.
        EXPECT_EQ(r.log.last(), (UpdateProgress{0, c.text, false, UpdateState::nok, {}, {}}));
        EXPECT_EQ(std::count_if(r.log.reports->begin(), r.log.reports->end(),
                                [](const UpdateProgress &p) { return p.updateState != UpdateState::init; }),
                  1);
        EXPECT_TRUE(r.log.rises());
        if (c.lastCalls.isEmpty())
            EXPECT_TRUE(device->calls.isEmpty()) << device->calls.join(' ').toStdString();
        else
            EXPECT_EQ(device->calls.mid(device->calls.size() - c.lastCalls.size()), c.lastCalls);
    }
}

TEST_F(SerialUpdaterTest, PagedVerificationPollsSixtyTimesHalfASecondApart)
{
    auto device = healthyDevice();
    // The application never answers, so verification runs out its polls.
    device->appSignatureFallback.reset();
    const UpdateRun r = run<FirmwareUpdaterSerial>(device, file(600));
    EXPECT_EQ(device->count("getCodeSignature"), 60);
    // One 500 ms wait is asked for each of the 60 polls.
    EXPECT_EQ(r.delays.count(500ms), 60);
    const QStringList texts = r.log.texts();
    const int at = static_cast<int>(texts.indexOf("Device verification: 60/60..."));
    ASSERT_GE(at, 0);
    // Verification percents run above the 95 that writing ends at: poll 12 shows 96 and poll 60
    // shows 99.
    EXPECT_EQ(r.log.reports->at(at).percent, 99);
    EXPECT_EQ(r.log.reports->at(texts.indexOf("Device verification: 12/60...")).percent, 96);
}

TEST_F(SerialUpdaterTest, SectorUpdaterWritesFixedSectorsFromPageTwo)
{
    BtldrDescription loader = pagedLoader();
    // Boot loader 02 selects sector writing: no factory mode and no serial link switching, one
    // erasePrgMem(48), and 4096-byte sectors from page 2.
    loader.type = BtldrTypeEnum::Bootloader02;
    const QString path = file(8193);
    const QByteArray bytes = program_files::image(8193, 0, kSignature, kVersion);
    auto device = healthyDevice();
    // With no boot-loader signature answer the update still proceeds, as the expected calls below
    // show.
    device->btldrSignatureFallback.reset(); // not looked at
    const UpdateRun r = run<FirmwareUpdaterSerialL151>(device, path, loader);

    EXPECT_TRUE(r.result);
    QStringList expected{"resetDeviceToBoot()", "getCodeSignatureBtldr()", "erasePrgMem(48)"};
    // 8193 bytes make 3 sectors: two full ones and one holding a single byte. Each sector is 2048
    // words, sent as 16 × 123 + 80.
    for (int page = 2; page <= 4; ++page) {
        expected << QStringLiteral("setFlashPage(%1)").arg(page);
        for (int i = 0; i < 16; ++i)
            expected << "writeFlashPageData(123)";
        expected << "writeFlashPageData(80)" << QStringLiteral("cmdFlashPage(%1)").arg(page);
    }
    expected << "resetDeviceToBoot()" << "getCodeSignature()" << "getSoftwareVersion()";
    EXPECT_EQ(device->calls, expected);
    EXPECT_EQ(device->pages.value(2), bytes.left(4096));
    // The third sector is that one byte followed by 4095 zero bytes.
    EXPECT_EQ(device->pages.value(4), bytes.mid(8192) + QByteArray(4095, '\0'));
    // Sector reports rise in steps of 32: 30, 62, then 94 before "Writing page 3 of 3". 8192 of
    // 8193 bytes rounds to 8.0 KB of 8.0 KB.
    EXPECT_EQ(r.log.percents().mid(0, 10), (QList<int>{1, 1, 1, 1, 1, 3, 5, 30, 62, 94}));
    EXPECT_EQ(r.log.reports->at(9).text, QStringLiteral("Writing page 3 of 3 (8.0 KB / 8.0 KB)"));
    EXPECT_EQ(r.log.last().updateState, UpdateState::ok);
    EXPECT_EQ(*r.delays.asked, (QList<std::chrono::milliseconds>{5ms, 20ms, 20ms, 20ms}));
}

TEST_F(SerialUpdaterTest, SectorFailuresTouchNoFactoryModeOrLinkSettings)
{
    BtldrDescription loader = pagedLoader();
    loader.type = BtldrTypeEnum::Bootloader02;
    auto device = healthyDevice();
    // A sector takes 17 chunks, so the 18th call fails; the error text numbers sectors from 0.
    device->failOn["writeFlashPageData"] = 18; // first chunk of the second sector
    const UpdateRun r = run<FirmwareUpdaterSerialL151>(device, file(8192), loader);
    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.log.last().text, QStringLiteral("Error writing sector 1: writeFlashPageData failed"));
    EXPECT_EQ(device->count("setFactoryMode") + device->count("connectBtldrSerial") + device->count("quitFactoryMode"), 0);

    auto erase = healthyDevice();
    erase->failOn["erasePrgMem"] = 1;
    // 217 bytes is one byte above the header minimum, enough to get past the file checks to the
    // erase.
    EXPECT_EQ(run<FirmwareUpdaterSerialL151>(erase, file(100 + 117), loader).log.last().text,
              QStringLiteral("Update failed: erasePrgMem failed"));
}
