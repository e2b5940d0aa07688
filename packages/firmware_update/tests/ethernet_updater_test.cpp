/*
 * Tests the Ethernet updater for a Bootloader01 loader. It erases the external flash block by
 * block and writes the image in 240-byte chunks. It then enters factory mode, resets the sensor
 * into its boot loader, and polls the connection until the sensor drops off and returns. Finally
 * it reads the signature and version back to confirm. Each run uses a new updater, a loader whose
 * header starts at offset 0, and a recording device.
 */
#include "firmware_update/firmware_updater_ethernet.h"

#include "program_files.h"
#include "recording_flash_device.h"
#include "test_support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Written into each image and given to the device as its signature and returned version. The
// failure text renders 0x10004 as 1.04.
constexpr quint32 kSignature = 0x11111114;
constexpr quint32 kVersion = 0x10005;

// Only type, header offset and block size are set; the block size alone decides the number of
// erase calls.
BtldrDescription ethernetLoader(qint64 blockSize)
{
    BtldrDescription d;
    d.type = BtldrTypeEnum::Bootloader01;
    d.headerOffset.value = 0;
    d.blockSize.value = blockSize;
    return d;
}

struct EthernetRun {
    bool result = false;
    ProgressLog log;
    AskedWaits delays;
};

// `signature` is the device's signature that the file's must match; passing 0x22 yields a
// mismatch.
EthernetRun run(const std::shared_ptr<RecordingFlashDevice> &device, const QString &path, qint64 blockSize,
                qint64 signature = kSignature)
{
    EthernetRun r;
    FirmwareUpdaterEthernet updater;
    DelayRecorder recorder;
    r.result = runTask(updater.update(ethernetLoader(blockSize), signature, device, path, r.log.callback()));
    *r.delays.asked = recorder.asked();
    return r;
}

// Drops off the network after the restart and comes back with the file's firmware.
std::shared_ptr<RecordingFlashDevice> rebootingDevice()
{
    auto device = std::make_shared<RecordingFlashDevice>();
    // The first status poll sees the sensor gone and the second sees it back, so neither wait
    // needs a delay.
    device->connectionStatus = {false, true};
    device->appSignatureFallback = kSignature;
    device->softwareVersion = kVersion;
    return device;
}

} // namespace

// 241 bytes fit in one 4096-byte block. The write counts are half the byte count: 240 bytes go as
// 120, and the odd last byte goes as 1, zero-padded to two bytes in flash.
TEST(EthernetUpdaterTest, ErasesBlocksWritesChunksAndWaitsForTheReturn)
{
    QTemporaryDir dir;
    const QByteArray bytes = program_files::image(241, 0, kSignature, kVersion);
    const QString path = program_files::write(dir.path(), "fw.bin", bytes);
    auto device = rebootingDevice();
    const EthernetRun r = run(device, path, 4096);

    EXPECT_TRUE(r.result);
    EXPECT_EQ(device->calls,
              (QStringList{"eraseExtFlash(0,1)", "writeExtFlash(0,120)", "writeExtFlash(240,1)", "setFactoryMode()",
                           "resetDeviceToBoot()", "getConnectionStatus()", "getConnectionStatus()",
                           "getCodeSignature()", "getSoftwareVersion()"}));
    EXPECT_EQ(device->extFlash.value(0), bytes.left(240));
    EXPECT_EQ(device->extFlash.value(240), bytes.mid(240) + QByteArray(1, '\0'));
    EXPECT_EQ(r.log.texts().mid(0, 5),
              (QStringList{"Starting Ethernet firmware update...", "Loading firmware file...", "File loaded: 0.2 KB",
                           "Verifying firmware signature...", "Preparing flash memory..."}));
    const int erase = static_cast<int>(r.log.texts().indexOf("Erasing block 1/1"));
    ASSERT_GE(erase, 0);
    // Erasing sits at 5%, early in the scale.
    EXPECT_EQ(r.log.reports->at(erase).percent, 5);
    // 240 of 241 bytes written = 99.59%, shown as 99.6%.
    EXPECT_TRUE(r.log.texts().contains("Writing firmware: 99.6%"));
    EXPECT_TRUE(r.log.rises());
    EXPECT_EQ(r.log.last(),
              (UpdateProgress{100, "Firmware update completed successfully", false, UpdateState::ok, {}, {}}));
    // Off the network at the first reboot poll, back at the first reconnect poll: no wait.
    EXPECT_TRUE(r.delays.asked->isEmpty());
}

// 2560 bytes in 256-byte blocks give ten single-block erases; the last starts at 9 × 256 = 2304.
TEST(EthernetUpdaterTest, TenBlocksEraseOneAfterTheOther)
{
    QTemporaryDir dir;
    const QString path = program_files::write(dir.path(), "fw.bin", program_files::image(10 * 256, 0, kSignature, kVersion));
    auto device = rebootingDevice();
    const EthernetRun r = run(device, path, 256);
    EXPECT_TRUE(r.result);
    QStringList erases;
    for (const QString &call : device->calls)
        if (call.startsWith("eraseExtFlash"))
            erases << call;
    EXPECT_EQ(erases.size(), 10);
    EXPECT_EQ(erases.last(), QStringLiteral("eraseExtFlash(2304,1)"));
    // 2560 / 240 = 10.67, so 11 writes.
    EXPECT_EQ(device->count("writeExtFlash"), 11); // 2,560 bytes in chunks of 240
}

TEST(EthernetUpdaterTest, EndingsOfTheRebootAndReconnectWaits)
{
    QTemporaryDir dir;
    const QString path = program_files::write(dir.path(), "fw.bin", program_files::image(300, 0, kSignature, kVersion));

    // Never drops off: 30 reboot polls 1 s apart, then found at the first reconnect poll.
    auto stays = rebootingDevice();
    // With the scripted statuses cleared, every poll returns the fallback, here always connected.
    stays->connectionStatus.clear();
    stays->connectionStatusFallback = true;
    const EthernetRun staying = run(stays, path, 4096);
    EXPECT_TRUE(staying.result);
    EXPECT_EQ(staying.delays.count(1s), 30);
    EXPECT_TRUE(staying.log.texts().contains("Waiting for device reboot: 30s/30 s..."));

    // Never comes back: a failure after 30 reconnect polls.
    auto gone = rebootingDevice();
    gone->connectionStatus.clear();
    // With no fallback set, the sensor never shows as connected, giving 31 status reads and 30
    // one-second waits in all.
    const EthernetRun lost = run(gone, path, 4096);
    EXPECT_FALSE(lost.result);
    EXPECT_EQ(lost.log.last(), (UpdateProgress{0, "Firmware update failed: the device did not reconnect", false,
                                               UpdateState::nok, {}, {}}));
    EXPECT_EQ(lost.delays.count(1s), 30);
    EXPECT_EQ(gone->count("getConnectionStatus"), 31);

    // Comes back with the old firmware.
    auto old = rebootingDevice();
    // The sensor returns but reports the previous version, which counts as a failure.
    old->softwareVersion = 0x10004;
    EXPECT_EQ(run(old, path, 4096).log.last().text, QStringLiteral("Update failed: the sensor runs version 1.04 instead of 1.05"));
}

// Any failure before the restart means resetDeviceToBoot is never called. quitFactoryMode is
// called only when the step that failed was entering factory mode itself.
TEST(EthernetUpdaterTest, FailuresBeforeTheRestart)
{
    QTemporaryDir dir;
    const QString path = program_files::write(dir.path(), "fw.bin", program_files::image(300, 0, kSignature, kVersion));
    struct Case {
        const char *failing;
        QString text;
        bool quitsFactoryMode;
    };
    const Case cases[] = {
        {"eraseExtFlash", "Ethernet update failed: eraseExtFlash failed", false},
        {"writeExtFlash", "Ethernet update failed: writeExtFlash failed", false},
        {"setFactoryMode", "Ethernet update failed: setFactoryMode failed", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        auto device = rebootingDevice();
        device->failOn[c.failing] = 1;
        const EthernetRun r = run(device, path, 4096);
        EXPECT_FALSE(r.result);
        EXPECT_EQ(r.log.last(), (UpdateProgress{0, c.text, false, UpdateState::nok, {}, {}}));
        EXPECT_EQ(device->count("quitFactoryMode"), c.quitsFactoryMode ? 1 : 0);
        EXPECT_EQ(device->count("resetDeviceToBoot"), 0);
    }
    auto device = rebootingDevice();
    // A signature mismatch is found before the device receives any call.
    EXPECT_EQ(run(device, path, 4096, 0x22).log.last().text,
              QStringLiteral("Firmware signature mismatch: File(0x11111114) != Device(0x22)"));
    EXPECT_TRUE(device->calls.isEmpty());
    EXPECT_EQ(run(device, dir.filePath("none.bin"), 4096).log.last().text, QStringLiteral("Firmware file not found"));
}
