// The norm-curve transfer against the pymodbus fake sensor's file window, over Modbus
// TCP and RTU (socat pseudo-terminal), with the sensor's values in both word orders:
// the file's bytes in the sensor's store, the order of the requests and the mode
// commands around them, short and failed writes, read-back failures and a dead sensor.

#include "norm_curve/fac_normcurve_writer_service001.h"

#include "common_modbus/common_modbus.h"
#include "common_modbus/modbus_settings.h"
#include "connection/connection_params.h"
#include "modbus_client/testing/pty_serial_port.h"
#include "normcurve_samples.h"
#include "../../firmware_update/tests/recording_flash_device.h"
#include "qr_com_service/communication_factory.h"
#include "qr_com_service/communication_service.h"
#include "test_support/fake_sensor_peer.h"
#include "test_support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Runs the norm-curve writer service against a fake Modbus sensor for each pairing of a TCP or RTU
// link with ABCD or CDAB word order. The outcome is checked from the sensor's side (the bytes in
// its file store, and the mode-register writes and file commands it logged) and from the client's
// side (delays and progress reports). Before each test the peer is reset, its file store and
// traffic log cleared and the serial number stored. A LongAnswerModbus connection is then built
// and installed as the factory's Modbus interface so the communication service selects it.
enum class Link { tcp, rtu };
struct Setup {
    Link link;
    const char *wordOrder;
};

// Stored at holding register 0. Factory mode is entered with the secured image of this value and
// left with that of its complement.
constexpr std::uint32_t kSerial = 0x12345678;

// The number of reports that are not running: exactly one ends each operation.
qsizetype finals(const ProgressLog &log)
{
    // Counts reports with isUpdateStarted false; a second one would mean an operation reported its
    // end twice.
    return std::count_if(log.reports->begin(), log.reports->end(),
                         [](const UpdateProgress &p) { return !p.isUpdateStarted; });
}

// The Modbus interface, with bytes a test can have added to the answer that reaches the
// end of the image (a sensor that answers more than it was asked).
class LongAnswerModbus : public CommonModbus {
public:
    using CommonModbus::CommonModbus;
    // Empty unless a test sets it.
    QByteArray extra;
    QCoro::Task<QByteArray> modbusFileRead(int handle, std::uint32_t offset, int length) override
    {
        QByteArray answer = co_await CommonModbus::modbusFileRead(handle, offset, length);
        // Only the read whose range ends exactly at 840 gets the extra bytes; with 64-byte chunks
        // that is the read of 8 bytes at 832.
        if (offset + length == NormcurveFile::imageSize)
            answer += extra;
        co_return answer;
    }
};

class NormcurvePeerTest : public ::testing::TestWithParam<Setup> {
protected:
    static void SetUpTestSuite()
    {
        // Routes RTU connections to a pseudo-terminal port so the serial link reaches the peer;
        // the factory is cleared again after the suite.
        CommonModbus::setSerialPortFactory([](const ModbusRTUParams &p) -> std::shared_ptr<ModbusSerialPort> {
            return std::make_shared<PtySerialPort>(p.portName, p.baudRate, p.dataBits, p.stopBits, p.parity);
        });
    }
    static void TearDownTestSuite() { CommonModbus::setSerialPortFactory({}); }

    void SetUp() override
    {
        // The peer is shared per word order, so leftovers from earlier tests are removed in
        // usePeer rather than by starting a new peer.
        peer = FakeSensorPeer::shared({.wordOrder = QString::fromLatin1(GetParam().wordOrder)});
        ASSERT_TRUE(peer && peer->isRunning());
        usePeer(*peer);
    }

    void usePeer(FakeSensorPeer &sensor)
    {
        ASSERT_TRUE(sensor.resetToProfile());
        for (const char *step : {"fileclear", "trafficclear"})
            ASSERT_EQ(sensor.command(step), QStringLiteral("ok"));
        // Operations read this value from register 0 first, as the register-0 failure messages
        // below show.
        ASSERT_EQ(sensor.command(QStringLiteral("put hr uint32 0 %1").arg(kSerial)), QStringLiteral("ok"));
        ConnectionParamsPtr params;
        if (GetParam().link == Link::tcp)
            params = std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), sensor.tcpPort());
        else
            params = std::make_shared<ModbusRTUParams>(1, WordOrder::ABCD, sensor.rtuPath(), SerialBaudRate::b19200,
                                                       SerialParity::even, SerialStopBits::one, SerialDataBits::bits8);
        // The same object is held twice: as CommonModbus for the service and as LongAnswerModbus
        // so tests can set its extra bytes.
        longAnswers = std::make_shared<LongAnswerModbus>(QString(), params, false);
        modbus = longAnswers;
        runTask(modbus->init());
        ASSERT_TRUE(runTask(modbus->connect(false)));
        // The creator captures this and returns whatever modbus holds when it is called; the
        // previous creator comes back in TearDown.
        previous = CommunicationFactory::setCreator(InterfaceKind::CommonModbus,
                                                    [this](const InterfaceRequest &) { return modbus; });
        communication.selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Modbus, params, {}, false);
        ASSERT_EQ(communication.currentInterface(), modbus);
    }

    void TearDown() override
    {
        CommunicationFactory::setCreator(InterfaceKind::CommonModbus, previous);
        if (modbus)
            runTask(modbus->disconnect());
    }

    QJsonArray peerJson(FakeSensorPeer &sensor, const QString &command)
    {
        return QJsonDocument::fromJson(sensor.value(command).toUtf8()).array();
    }

    // The mode commands the sensor received: (register, hex of the written bytes).
    QList<std::pair<int, QString>> modeCommands(FakeSensorPeer &sensor)
    {
        QList<std::pair<int, QString>> result;
        for (const auto &entry : peerJson(sensor, "commands"))
            result.append({entry.toObject()["register"].toInt(), entry.toObject()["hex"].toString()});
        return result;
    }
    static QString secure(std::uint32_t value)
    {
        // Computed with CommonModbus's own helper and the configured guard mask, so the
        // expectation follows any change in either.
        return QString::fromLatin1(
            CommonModbus::secureRegisterImage(64444, value, modbus_settings::secureWriteGuardMask()).toHex());
    }
    // Factory mode, gateway mode 1, the file's work, gateway mode 0, factory mode left.
    void expectModesAround(FakeSensorPeer &sensor)
    {
        // 64444 takes the secured serial first and the secured complement last; 65500 takes 1
        // before the file work and 0 after it.
        const QList<std::pair<int, QString>> expected = {
            {64444, secure(kSerial)}, {65500, "00000001"}, {65500, "00000000"}, {64444, secure(~kSerial)}};
        EXPECT_EQ(modeCommands(sensor), expected);
        // Every write request in order: the file window's only between the two gateway commands.
        QList<int> writes;
        for (const auto &entry : peerJson(sensor, "requests 16"))
            writes << entry.toObject()["address"].toInt();
        // Four mode writes plus at least one file-window write.
        ASSERT_GE(writes.size(), 5);
        EXPECT_EQ(writes.mid(0, 2), QList<int>({64444, 65500}));
        EXPECT_EQ(writes.mid(writes.size() - 2), QList<int>({65500, 64444}));
        for (int address : writes.mid(2, writes.size() - 4))
            EXPECT_EQ(address, 40800);
    }
    // The file commands the sensor executed, in order.
    QList<int> fileCommands(FakeSensorPeer &sensor)
    {
        QList<int> result;
        for (const auto &entry : peerJson(sensor, "filelog")) {
            // Only write entries carry a file command; read entries are counted in the read-back
            // test.
            if (entry.toObject()["op"].toString() == QLatin1String("write"))
                result << entry.toObject()["cmd"].toInt();
        }
        return result;
    }
    // The peer hands the stored file back as hex.
    QByteArray sensorFile(FakeSensorPeer &sensor) { return QByteArray::fromHex(sensor.value("fileget normcurve").toLatin1()); }
    void putSensorFile(const QByteArray &bytes)
    {
        ASSERT_EQ(peer->command("fileput normcurve " + QString::fromLatin1(bytes.toHex())), QStringLiteral("ok"));
    }

    std::shared_ptr<FakeSensorPeer> peer;
    std::shared_ptr<CommonModbus> modbus;
    std::shared_ptr<LongAnswerModbus> longAnswers;
    InterfaceCreator previous;
    CommunicationService communication;
    FacNormcurveWriterService001 service{communication};
    QTemporaryDir dir;
    ProgressLog reports;
};

TEST_P(NormcurvePeerTest, WrittenFileEqualsTheImageByteForByte)
{
    const QByteArray image = normcurve_samples::image();
    // Bytes after a valid image in the file stay home.
    const QString path = normcurve_samples::write(dir.path(), "curve.bin", image + "trailing");
    DelayRecorder delays;
    ASSERT_TRUE(runTask(service.writeNormcurveBinaryFile(path, reports.callback()))) << reports.last().text.toStdString();

    EXPECT_EQ(sensorFile(*peer), image);
    expectModesAround(*peer);
    // Command 1 first, one 4 per chunk, and 2 last.
    EXPECT_EQ(fileCommands(*peer), QList<int>({1, 4, 4, 4, 4, 2}));
    // The bar only rises: the factory-mode report (2) is held at the file's 5.
    EXPECT_EQ(reports.percents(), QList<int>({0, 5, 5, 8, 10, 33, 56, 80, 95, 97, 100}));
    // The chunks are 232, 232, 232 and 144 bytes: 232/840 = 27.6%, 464/840 = 55.2%, 696/840 =
    // 82.9%.
    EXPECT_EQ(reports.texts().mid(5, 4), QStringList({"Uploading... 27.6%", "Uploading... 55.2%", "Uploading... 82.9%",
                                                      "Uploading... 100.0%"}));
    EXPECT_EQ(reports.texts().at(1), QStringLiteral("Binary file loaded (840 bytes)"));
    EXPECT_EQ(reports.last(), (UpdateProgress{100, "Normcurve upload completed successfully", false, UpdateState::ok, {}, {}}));
    EXPECT_EQ(finals(reports), 1);
    // One 20 ms pause per chunk sits between the two leading pauses and the last one.
    EXPECT_EQ(delays.asked(), QList<std::chrono::milliseconds>({2000ms, 500ms, 20ms, 20ms, 20ms, 20ms, 500ms}));
}

TEST_P(NormcurvePeerTest, ShortWritesGoOnFromTheFirstByteNotTaken)
{
    const QByteArray image = normcurve_samples::image();
    const QString path = normcurve_samples::write(dir.path(), "curve.bin", image);
    // The peer takes only 200 bytes of each of the first two writes.
    ASSERT_EQ(peer->command("fileshort 200 2"), QStringLiteral("ok"));
    ASSERT_TRUE(runTask(service.writeNormcurveBinaryFile(path, reports.callback()))) << reports.last().text.toStdString();
    EXPECT_EQ(sensorFile(*peer), image);
    // 200, 200, then 232 and the last 208 bytes.
    EXPECT_EQ(fileCommands(*peer), QList<int>({1, 4, 4, 4, 4, 2}));
    // 200/840 = 23.8% and 400/840 = 47.6%, so progress follows the bytes taken, not the bytes
    // sent.
    EXPECT_TRUE(reports.texts().contains("Uploading... 23.8%"));
    EXPECT_TRUE(reports.texts().contains("Uploading... 47.6%"));
}

TEST_P(NormcurvePeerTest, AWriteTheSensorDoesNotTakeFailsAndLeavesBothModes)
{
    const QString path = normcurve_samples::write(dir.path(), "curve.bin", normcurve_samples::image());
    // The first write takes nothing, so the upload ends at offset 0 instead of resending.
    ASSERT_EQ(peer->command("fileshort 0"), QStringLiteral("ok"));
    EXPECT_FALSE(runTask(service.writeNormcurveBinaryFile(path, reports.callback())));
    EXPECT_EQ(reports.last(), (UpdateProgress{0, "Normcurve upload failed: Write failed at offset 0", false,
                                              UpdateState::nok, {}, {}}));
    EXPECT_EQ(finals(reports), 1);
    // After the failed chunk, command 2 still follows, and both modes are left as after a success.
    EXPECT_EQ(fileCommands(*peer), QList<int>({1, 4, 2}));
    expectModesAround(*peer);
}

TEST_P(NormcurvePeerTest, AnImageThatFailsItsCheckIsNotSent)
{
    QByteArray image = normcurve_samples::image();
    // Byte 100 lies in the points, so the stored CRC no longer matches and no write request
    // (function 16) is sent at all.
    image[100] = static_cast<char>(image[100] + 1);
    const QString path = normcurve_samples::write(dir.path(), "curve.bin", image);
    EXPECT_FALSE(runTask(service.writeNormcurveBinaryFile(path, reports.callback())));
    EXPECT_TRUE(reports.last().text.startsWith("Normcurve upload failed: CRC mismatch: expected 0x"));
    EXPECT_EQ(peer->value("requests 16"), QStringLiteral("[]"));
}

TEST_P(NormcurvePeerTest, FactoryModeThatCannotBeEnteredIsAFailure)
{
    const QString path = normcurve_samples::write(dir.path(), "curve.bin", normcurve_samples::image());
    // The failing register-0 read stops the operation before any file command, and the file store
    // stays empty.
    ASSERT_EQ(peer->command("fault exception"), QStringLiteral("ok")); // register 0 unreadable once
    EXPECT_FALSE(runTask(service.writeNormcurveBinaryFile(path, reports.callback())));
    EXPECT_EQ(reports.last().text, QStringLiteral("Normcurve upload failed: setFactoryMode failed: register 0 gave no value"));
    EXPECT_EQ(fileCommands(*peer), QList<int>());
    EXPECT_EQ(peer->value("filelist"), QStringLiteral("{}"));
}

TEST_P(NormcurvePeerTest, ReadBackBringsTheImageInSixtyFourByteChunks)
{
    // An empty gas makes the suggested name use gas as its fallback part.
    const QByteArray image = normcurve_samples::image(QStringLiteral("RB7"), QString());
    putSensorFile(image);
    DelayRecorder delays;
    const auto read = runTask(service.readNormcurveFromSensor(reports.callback()));
    ASSERT_TRUE(read.has_value()) << reports.last().text.toStdString();
    EXPECT_EQ(read->bytes, image);
    EXPECT_EQ(read->info, NormcurveFile::inspectBinary(image));
    EXPECT_EQ(read->suggestedFileName, QStringLiteral("normcurve_RB7_gas_v2_3.csv"));
    // The CSV text from the read must rebuild the same image.
    EXPECT_EQ(NormcurveFile::buildNormcurveBinary(NormcurveFile::parseCsv(NormcurveFile::splitLines(read->csvText))), image);

    expectModesAround(*peer);
    // Answer reads: the 8-byte answer header plus 64 data bytes, 13 times, then 8.
    QList<int> answerRegisters;
    for (const auto &entry : peerJson(*peer, "filelog")) {
        if (entry.toObject()["op"].toString() == QLatin1String("read"))
            answerRegisters << entry.toObject()["count"].toInt();
    }
    // 36 registers are 72 bytes: the 8-byte header and 64 data bytes. 13 × 64 = 832, so the last
    // chunk carries 8 data bytes in 4 + 4 registers. mid(1, 14) skips the first read entry.
    EXPECT_EQ(answerRegisters.mid(1, 14), QList<int>(13, 36) << 8);
    // One command 3 per chunk, 14 in all, between 1 and 2.
    EXPECT_EQ(fileCommands(*peer), QList<int>({1}) + QList<int>(14, 3) + QList<int>({2}));
    EXPECT_EQ(reports.percents(), QList<int>({0, 2, 5, 10, 16, 22, 28, 34, 40, 46, 52, 58, 64, 70, 77, 83, 89, 90, 92, 97,
                                              100}));
    // 64/840 = 7.6% after the first chunk and 832/840 = 99.0% after the thirteenth.
    EXPECT_EQ(reports.texts().at(4), QStringLiteral("Reading... 7.6%"));
    EXPECT_EQ(reports.texts().at(16), QStringLiteral("Reading... 99.0%"));
    EXPECT_EQ(reports.texts().at(17), QStringLiteral("Reading... 100.0%"));
    EXPECT_EQ(reports.last(), (UpdateProgress{100, "Normcurve read completed successfully", false, UpdateState::ok, {}, {}}));
    EXPECT_EQ(delays.asked().mid(0, 3), QList<std::chrono::milliseconds>({500ms, 2000ms, 500ms}));
}

TEST_P(NormcurvePeerTest, ReadBackFailuresCloseTheFileAndLeaveBothModes)
{
    QByteArray wrongCrc = normcurve_samples::image();
    wrongCrc[700] = static_cast<char>(wrongCrc[700] ^ 0x10);
    // The expected text comes from inspectBinary itself, so it names the stored and computed CRCs
    // exactly as worded there.
    const QString crcMessage = [&] {
        try {
            NormcurveFile::inspectBinary(wrongCrc);
        } catch (const Exception &e) {
            return e.message();
        }
        return QString();
    }();
    const std::pair<QByteArray, QString> cases[] = {
        {wrongCrc, "Normcurve read failed: " + crcMessage},
        {QByteArray(), "Normcurve read failed: Read failed at offset 0"},
        {normcurve_samples::image().left(100), "Normcurve read failed: Read failed at offset 100"},
    };
    for (const auto &[file, message] : cases) {
        // Each case starts from a reset peer and a cleared traffic log, so the mode and command
        // checks see only this run.
        ASSERT_TRUE(peer->resetToProfile());
        ASSERT_EQ(peer->command("trafficclear"), QStringLiteral("ok"));
        putSensorFile(file);
        reports = ProgressLog();
        DelayRecorder delays;
        EXPECT_FALSE(runTask(service.readNormcurveFromSensor(reports.callback())).has_value());
        EXPECT_EQ(reports.last(), (UpdateProgress{0, message, false, UpdateState::nok, {}, {}}));
        // Command 2 comes last in every case, as after a successful read.
        EXPECT_EQ(fileCommands(*peer).last(), 2) << message.toStdString();
        expectModesAround(*peer);
        // Only an empty first chunk is asked for again, after a pause.
        EXPECT_EQ(delays.asked().count(500ms), file.isEmpty() ? 3 : 2) << message.toStdString();
        // Clearing the store keeps this case's file from the next one.
        ASSERT_EQ(peer->command("fileclear"), QStringLiteral("ok"));
    }
}

// Bytes a long answer brings beyond the 840 stay in what was read: an image whose header
// does not claim them fails the size check with the count, and the file is closed.
TEST_P(NormcurvePeerTest, BytesBeyondTheImageStayAndTheSizeCheckJudgesThem)
{
    QByteArray image = normcurve_samples::image();
    // Little-endian 0x4C, 0x03 is 0x034C = 844.
    image[0] = static_cast<char>(0x4C); // header size word 844 instead of 840
    image[1] = static_cast<char>(0x03);
    putSensorFile(image);
    // Four extra bytes on the final chunk make the read 844 bytes, matching the header's claim, so
    // the check reports the byte count and not a header mismatch.
    longAnswers->extra = QByteArray(4, '\x7f');
    DelayRecorder delays;
    EXPECT_FALSE(runTask(service.readNormcurveFromSensor(reports.callback())).has_value());
    EXPECT_EQ(reports.last(), (UpdateProgress{0, "Normcurve read failed: Invalid binary size: expected 840 bytes, got 844",
                                              false, UpdateState::nok, {}, {}}));
    EXPECT_EQ(fileCommands(*peer).last(), 2);
    expectModesAround(*peer);
}

TEST_P(NormcurvePeerTest, RestartEntersFactoryModeAndRestarts)
{
    EXPECT_TRUE(runTask(service.restartSensor(reports.callback())));
    const auto commands = modeCommands(*peer);
    // Restart writes only the secured serial to 64444 and then one command to 64448; no gateway
    // mode and no factory-mode exit are written.
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands.at(0), std::make_pair(64444, secure(kSerial)));
    EXPECT_EQ(commands.at(1).first, 64448);
    EXPECT_EQ(reports.last(), (UpdateProgress{100, "Sensor restart triggered", false, UpdateState::ok, {}, {}}));
}

// An upload runs on when its form is closed; a form opened again meanwhile must not start
// a second operation on the sensor beside it: read, write and restart are refused, sending
// nothing, until the first has left both modes; then the sensor takes operations again.
TEST_P(NormcurvePeerTest, ASecondOperationIsRefusedWhileOneRuns)
{
    const QByteArray image = normcurve_samples::image();
    const QString path = normcurve_samples::write(dir.path(), "curve.bin", image);
    // The task starts and suspends at its first wait on the sensor; it is held, not awaited, so
    // the three calls below run while it is unfinished.
    QCoro::Task<bool> upload = service.writeNormcurveBinaryFile(path, reports.callback());
    ASSERT_EQ(finals(reports), 0) << "the upload waits for the sensor";

    const QString busy = QStringLiteral("Another normcurve operation is still running on this sensor.");
    ProgressLog second;
    EXPECT_FALSE(runTask(service.readNormcurveFromSensor(second.callback())).has_value());
    EXPECT_FALSE(runTask(service.writeNormcurveBinaryFile(path, second.callback())));
    EXPECT_FALSE(runTask(service.restartSensor(second.callback())));
    // One refusal per call and no other report.
    ASSERT_EQ(second.reports->size(), 3);
    for (const UpdateProgress &report : *second.reports)
        EXPECT_EQ(report, (UpdateProgress{0, busy, false, UpdateState::nok, {}, {}}));

    // Running the held task to its end must still give a normal upload.
    ASSERT_TRUE(runTask(std::move(upload))) << reports.last().text.toStdString();
    EXPECT_EQ(sensorFile(*peer), image);
    EXPECT_EQ(fileCommands(*peer), QList<int>({1, 4, 4, 4, 4, 2}));
    expectModesAround(*peer);
    // Once the upload has left both modes, a new operation is accepted.
    EXPECT_TRUE(runTask(service.restartSensor(second.callback())));
}

// The sensor dies in the middle of the upload: the write fails, and leaving both modes
// is still tried: the gateway command fails, and factory mode is left as far as the
// interface can (it reads the serial number first, which fails).
TEST_P(NormcurvePeerTest, DeadSensorEndsTheWriteAsAFailure)
{
    // A private peer, so killing it leaves the shared peer for later tests.
    FakeSensorPeer own({.wordOrder = QString::fromLatin1(GetParam().wordOrder)});
    ASSERT_TRUE(own.start()) << own.error().toStdString();
    // Restores the creator and disconnects from the shared peer before the connection is rebuilt
    // against the private one.
    TearDown();
    usePeer(own);
    const QString path = normcurve_samples::write(dir.path(), "curve.bin", normcurve_samples::image());
    RecordedLog log;
    FakeSensorPeer *sensor = &own;
    // The callback appends to the log's shared list and kills the peer at the first chunk report,
    // mid-upload.
    const ProgressCallback kill = [list = reports.reports, sensor](const UpdateProgress &p) {
        list->append(p);
        if (p.text == QLatin1String("Uploading... 27.6%"))
            sensor->killPeer();
    };
    EXPECT_FALSE(runTask(service.writeNormcurveBinaryFile(path, kill)));
    EXPECT_EQ(reports.last().updateState, UpdateState::nok);
    EXPECT_TRUE(reports.last().text.startsWith("Normcurve upload failed: ")) << reports.last().text.toStdString();
    EXPECT_EQ(finals(reports), 1);
    const QString messages = log.messages().join('\n');
    EXPECT_TRUE(messages.contains("Failed to disable gateway after normcurve write")) << messages.toStdString();
    EXPECT_TRUE(messages.contains("getU32(0) failed")) << messages.toStdString();
    // Disconnecting and dropping the interface here lets the fixture's TearDown, which still runs,
    // skip its disconnect.
    runTask(modbus->disconnect());
    modbus.reset();
}

// Four instances; the name joins link and word order, as TCP_CDAB.
INSTANTIATE_TEST_SUITE_P(Links, NormcurvePeerTest,
                         ::testing::Values(Setup{Link::tcp, "ABCD"}, Setup{Link::tcp, "CDAB"}, Setup{Link::rtu, "ABCD"},
                                           Setup{Link::rtu, "CDAB"}),
                         [](const ::testing::TestParamInfo<Setup> &info) {
                             return std::string(info.param.link == Link::tcp ? "TCP_" : "RTU_") + info.param.wordOrder;
                         });

} // namespace
