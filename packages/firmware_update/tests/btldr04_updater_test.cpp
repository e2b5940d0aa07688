/*
 * Tests the two Bootloader04 updaters against a recording flash device. The Modbus updater enters
 * factory mode, leaves gateway mode and opens the file on the sensor by its bare name. It writes
 * the file in 232-byte chunks at their file offsets, checks the size the sensor reports and closes
 * the file, restoring both modes on every path. The gateway updater hands the whole file over in
 * one call and leaves the verdict to the transfer. Each case writes an image into a temporary
 * directory, runs the update coroutine to its end, and checks the recorded calls, reports and
 * asked waits.
 */
#include "firmware_update/firmware_updater_btldr04.h"

#include "program_files.h"
#include "qr_platform/screen_wake_lock.h"
#include "recording_flash_device.h"
#include "test_support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// One update's outcome: what update() returned, every progress report in order, and the delays the
// updater asked for while it ran.
struct FileRun {
    bool result = false;
    ProgressLog log;
    AskedWaits delays;
};

// The recorder is made before the update starts and read only after runTask returns, so it
// captures every wait asked during the run. The loader description is a default one and the
// signature 0, since the file updaters go by the path.
template<typename Updater>
FileRun run(Updater &updater, const std::shared_ptr<RecordingFlashDevice> &device, const QString &path)
{
    FileRun r;
    DelayRecorder recorder;
    r.result = runTask(updater.update(BtldrDescription{}, 0, device, path, r.log.callback()));
    *r.delays.asked = recorder.asked();
    return r;
}

class FileUpdaterTest : public ::testing::Test {
protected:
    // Writes an image of `size` bytes under the temporary directory and returns its path; `name`
    // may include subdirectories, but the sensor is asked to open only the last part (fw_232.upk
    // for "sub/fw_232.upk").
    QString file(qint64 size, const QString &name = QStringLiteral("fw.upk"))
    {
        return program_files::write(dir.path(), name, program_files::image(size, 0, 0, 0));
    }
    QTemporaryDir dir;
};

} // namespace

// 232 is exactly one chunk, 233 is one byte over, and 1000 is several chunks ending in a short
// one. For 1000 the writes are (0,232), (232,232), (464,232), (696,232) and (928,72).
TEST_F(FileUpdaterTest, ModbusUploadsInChunksAtTheFilePositionAndVerifiesTheSize)
{
    for (const qint64 size : {232, 233, 1000}) {
        SCOPED_TRACE(size);
        const QString path = file(size, QStringLiteral("sub/fw_%1.upk").arg(size));
        auto device = std::make_shared<RecordingFlashDevice>();
        FirmwareUpdaterBtldr04Modbus updater;
        const FileRun r = run(updater, device, path);
        EXPECT_TRUE(r.result);
        // Order matters: factory mode first, then gateway mode off, then the open in write mode.
        EXPECT_EQ(device->calls.mid(0, 3), (QStringList{"setFactoryMode()", "setGatewayMode(0)",
                                                        QStringLiteral("modbusFileOpen(fw_%1.upk,write)").arg(size)}));
        QList<QPair<quint32, int>> expected;
        for (qint64 at = 0; at < size; at += 232)
            expected.append({static_cast<quint32>(at), static_cast<int>(std::min<qint64>(232, size - at))});
        EXPECT_EQ(device->fileWrites, expected);
        // Only the first `size` bytes are compared, because an odd file gains a padding byte.
        EXPECT_EQ(device->file.left(size), program_files::image(size, 0, 0, 0));
        // 17 is the handle the recording device returns (0x11 in the "File opened" text); the
        // status read and the close both use it.
        EXPECT_EQ(device->calls.mid(device->calls.size() - 2), (QStringList{"modbusFileReadStatus(17)", "modbusFileClose(17)"}));
        EXPECT_TRUE(r.log.texts().contains(QStringLiteral("File verification successful: %1").arg(device->file.size()) + " bytes"));
        EXPECT_EQ(r.log.last(),
                  (UpdateProgress{100, "Modbus firmware update completed successfully", false, UpdateState::ok, {}, {}}));
        EXPECT_TRUE(r.log.rises());
        // The open is reported once per update.
        EXPECT_EQ(r.log.texts().filter("File opened (handle: 0x11)").size(), 1);
    }
}

// With one chunk, the last upload report is 95%, right before verification starts; the full list
// of waits, including the single 20 ms one, is pinned in order.
TEST_F(FileUpdaterTest, ModbusOneChunkReportsNinetyFiveBeforeVerifying)
{
    auto device = std::make_shared<RecordingFlashDevice>();
    FirmwareUpdaterBtldr04Modbus updater;
    const FileRun r = run(updater, device, file(232));
    const QStringList texts = r.log.texts();
    const int verify = static_cast<int>(texts.indexOf("Upload complete, verifying..."));
    ASSERT_GE(verify, 1);
    EXPECT_EQ(r.log.reports->at(verify - 1),
              (UpdateProgress{95, "Uploading... 100.0% (0.23 KB / 0.2 KB)", true, UpdateState::init, {}, {}}));
    EXPECT_EQ(*r.delays.asked, (QList<std::chrono::milliseconds>{500ms, 500ms, 500ms, 500ms, 20ms, 500ms, 500ms, 500ms,
                                                                 500ms}));
}

// The device takes at most 100 bytes per write. The first write offers 232 at 0 and 100 are taken.
// The next write starts at 100 and offers the 200 left, and the last starts at 200 with 100. No
// byte is skipped or sent twice.
TEST_F(FileUpdaterTest, ModbusShortWriteResendsFromTheFirstByteNotTaken)
{
    auto device = std::make_shared<RecordingFlashDevice>();
    device->writeLimit = 100;
    FirmwareUpdaterBtldr04Modbus updater;
    const FileRun r = run(updater, device, file(300));
    EXPECT_TRUE(r.result);
    EXPECT_EQ(device->fileWrites,
              (QList<QPair<quint32, int>>{{0, 232}, {100, 200}, {200, 100}}));
    EXPECT_EQ(device->file, program_files::image(300, 0, 0, 0));
}

// The device claims 1000 bytes for every write, yet the updater still advances one chunk at a
// time. The percent never passes 100, and the last upload text reads 100.0%.
TEST_F(FileUpdaterTest, ModbusSensorClaimingMoreThanTheChunkStillGetsEveryByte)
{
    auto device = std::make_shared<RecordingFlashDevice>();
    device->writeAnswer = 1000;
    FirmwareUpdaterBtldr04Modbus updater;
    const FileRun r = run(updater, device, file(1000));
    EXPECT_EQ(device->fileWrites,
              (QList<QPair<quint32, int>>{{0, 232}, {232, 232}, {464, 232}, {696, 232}, {928, 72}}));
    EXPECT_EQ(device->file, program_files::image(1000, 0, 0, 0));
    for (const int percent : r.log.percents())
        EXPECT_LE(percent, 100);
    EXPECT_TRUE(r.log.texts().filter(QStringLiteral("Uploading... ")).last().startsWith(QStringLiteral("Uploading... 100.0% ")))
        << r.log.texts().join(QLatin1Char('\n')).toStdString();
}

// Cancel is requested from inside the second write. That write completes, no third one follows,
// and cleanup runs in reverse order of setup.
TEST_F(FileUpdaterTest, ModbusCancelStopsBeforeTheNextChunkAndRestores)
{
    auto device = std::make_shared<RecordingFlashDevice>();
    FirmwareUpdaterBtldr04Modbus updater;
    device->onCall = [&](const QString &name) {
        if (name == QLatin1String("modbusFileWrite") && device->count("modbusFileWrite") == 2)
            updater.cancel();
    };
    const FileRun r = run(updater, device, file(1000));
    EXPECT_FALSE(r.result);
    EXPECT_EQ(device->count("modbusFileWrite"), 2); // the chunk under way is finished
    EXPECT_EQ(device->calls.mid(device->calls.size() - 3),
              (QStringList{"modbusFileClose(17)", "setGatewayMode(1)", "quitFactoryMode()"}));
    EXPECT_EQ(r.log.last(), (UpdateProgress{0, "Update canceled", false, UpdateState::nok, {}, {}}));
    // 464 = 2 × 232, the two chunks written before the cancel took effect.
    EXPECT_EQ(device->file.size(), 464); // the written chunks stay

    // A cancel while idle is forgotten by the next update.
    auto next = std::make_shared<RecordingFlashDevice>();
    // A cancel with no update running must not make the next update stop at once.
    updater.cancel();
    EXPECT_TRUE(run(updater, next, file(300)).result);
}

// Each failure ends with a 0% nok report. Cleanup undoes only what had been done: the file is
// closed exactly once when it was opened, and not at all when the open fails. A refused factory
// mode is followed by quitFactoryMode alone, with no gateway-mode restore.
TEST_F(FileUpdaterTest, ModbusFailuresCloseTheFileAndRestoreTheModes)
{
    struct Case {
        const char *name;
        std::function<void(RecordingFlashDevice &)> setup;
        QString text;
        QStringList lastCalls;
    };
    const QStringList restore{"setGatewayMode(1)", "quitFactoryMode()"};
    // An even 1000-byte file has no padding byte, so a reported size of 1001 is refused just like
    // 999.
    const QList<Case> cases{
        {"size one short", [](RecordingFlashDevice &d) { d.reportedSize = 999; },
         "Modbus update failed: File size mismatch. Expected: 1000, Got: 999", QStringList{"modbusFileClose(17)"} + restore},
        {"size one over on an even file", [](RecordingFlashDevice &d) { d.reportedSize = 1001; },
         "Modbus update failed: File size mismatch. Expected: 1000, Got: 1001", QStringList{"modbusFileClose(17)"} + restore},
        {"status read fails", [](RecordingFlashDevice &d) { d.failOn["modbusFileReadStatus"] = 1; },
         "Modbus update failed: modbusFileReadStatus failed", QStringList{"modbusFileClose(17)"} + restore},
        {"write fails", [](RecordingFlashDevice &d) { d.failOn["modbusFileWrite"] = 3; },
         "Modbus update failed: modbusFileWrite failed", QStringList{"modbusFileClose(17)"} + restore},
        {"sensor takes nothing", [](RecordingFlashDevice &d) { d.writeLimit = 0; },
         "Modbus update failed: the sensor took no bytes at offset 0", QStringList{"modbusFileClose(17)"} + restore},
        {"open fails", [](RecordingFlashDevice &d) { d.failOn["modbusFileOpen"] = 1; },
         "Modbus update failed: modbusFileOpen failed", QStringList{"modbusFileOpen(fw.upk,write)"} + restore},
        {"gateway mode refused", [](RecordingFlashDevice &d) { d.failOn["setGatewayMode"] = 1; },
         "Modbus update failed: setGatewayMode failed", QStringList{"setGatewayMode(0)"} + restore},
        {"factory mode refused", [](RecordingFlashDevice &d) { d.failOn["setFactoryMode"] = 1; },
         "Modbus update failed: setFactoryMode failed", {"setFactoryMode()", "quitFactoryMode()"}},
    };
    const QString path = file(1000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<RecordingFlashDevice>();
        c.setup(*device);
        FirmwareUpdaterBtldr04Modbus updater;
        const FileRun r = run(updater, device, path);
        EXPECT_FALSE(r.result);
        EXPECT_EQ(r.log.last(), (UpdateProgress{0, c.text, false, UpdateState::nok, {}, {}}));
        EXPECT_EQ(device->calls.mid(device->calls.size() - c.lastCalls.size()), c.lastCalls);
        EXPECT_EQ(device->count("modbusFileClose"), c.lastCalls.contains("modbusFileClose(17)") ? 1 : 0);
    }
    FirmwareUpdaterBtldr04Modbus updater;
    auto untouched = std::make_shared<RecordingFlashDevice>();
    // A missing file is reported before the device receives any call.
    EXPECT_EQ(run(updater, untouched, dir.filePath("none.upk")).log.last().text, QStringLiteral("Firmware file does not exist"));
    EXPECT_TRUE(untouched->calls.isEmpty());
}

// 233 bytes are padded with one byte to 234, and verification expects 234, the padded size.
TEST_F(FileUpdaterTest, ModbusOddFileCountsThePaddingByte)
{
    auto device = std::make_shared<RecordingFlashDevice>();
    FirmwareUpdaterBtldr04Modbus updater;
    const FileRun r = run(updater, device, file(233));
    EXPECT_TRUE(r.result);
    EXPECT_EQ(device->file.size(), 234);
    EXPECT_TRUE(r.log.texts().contains("File verification successful: 234 bytes"));
}

TEST_F(FileUpdaterTest, GatewayHandsTheWholeFileOverAndLeavesTheVerdictToTheTransfer)
{
    // The fake lock becomes the global instance so the test can see whether the screen is kept
    // awake; it is reset to null at the end so later tests don't see it.
    auto lock = std::make_unique<FakeScreenWakeLock>();
    FakeScreenWakeLock *wake = lock.get();
    ScreenWakeLock::setInstance(std::move(lock));

    auto device = std::make_shared<RecordingFlashDevice>();
    bool awakeWhileHandedOver = false;
    // Records the wake state at the moment of each device call, here only the hand-over.
    device->onCall = [&](const QString &) { awakeWhileHandedOver = wake->isAwake(); };
    FirmwareUpdaterBtldr04Bluetooth updater;
    const FileRun r = run(updater, device, file(3000, "dir/fw.txt"));
    EXPECT_TRUE(r.result);
    // A single call carries the bare file name and the full byte count.
    EXPECT_EQ(device->calls, (QStringList{"startBluetoothUpdate(fw.txt,3000)"}));
    EXPECT_EQ(r.log.texts(), (QStringList{"Starting Bluetooth firmware update...", "Loading firmware file...",
                                          "Loading file... 2.9 KB / 2.9 KB", "File loaded: 2.9 KB",
                                          "Starting sensor update via Bluetooth...",
                                          "Bluetooth update initiated - file transfer in progress..."}));
    // Loading ends at 50%, and the updater stops at 70% in the init state with isUpdateStarted
    // set, leaving 100% to the transfer's verdict.
    EXPECT_EQ(r.log.percents(), (QList<int>{0, 0, 50, 50, 60, 70}));
    EXPECT_TRUE(r.log.last().isUpdateStarted);
    EXPECT_EQ(r.log.last().updateState, UpdateState::init);
    // The updater holds the screen awake while it works; the service holds it on
    // until the gateway's verdict.
    EXPECT_TRUE(awakeWhileHandedOver);
    EXPECT_FALSE(wake->isAwake());
    EXPECT_EQ(*r.delays.asked, (QList<std::chrono::milliseconds>{500ms}));

    auto refusing = std::make_shared<RecordingFlashDevice>();
    // The device rejects the file in sendFile: the update fails, and the lock is released here as
    // well.
    refusing->sendFileAccepted = false;
    const FileRun refused = run(updater, refusing, file(3000));
    EXPECT_FALSE(refused.result);
    EXPECT_EQ(refused.log.last(), (UpdateProgress{0, "Failed to initiate Bluetooth update", false, UpdateState::nok, {}, {}}));
    EXPECT_FALSE(wake->isAwake());

    auto failing = std::make_shared<RecordingFlashDevice>();
    failing->failOn["startBluetoothUpdate"] = 1;
    EXPECT_EQ(run(updater, failing, file(3000)).log.last().text,
              QStringLiteral("Bluetooth update failed: startBluetoothUpdate failed"));
    // A missing file gives its own text, distinct from the Modbus updater's.
    EXPECT_EQ(run(updater, failing, dir.filePath("none.txt")).log.last().text, QStringLiteral("File does not exist"));
    EXPECT_FALSE(wake->isAwake());
    ScreenWakeLock::setInstance(nullptr);
}
