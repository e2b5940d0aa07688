// The norm-curve writer form: its view model without a window, against files, the
// pymodbus fake sensor (Modbus TCP) and a gateway link; the view offscreen (enabled
// buttons, narrow layout, the sensor-read dialog and its CSV saving).

#include "pages/factory/fac_normcurve_writer_view001.h"
#include "pages/factory/fac_normcurve_writer_vm001.h"
#include "shared/keep_alive_reader.h"

#include "common_modbus/common_modbus.h"
#include "connection/connection_params.h"
#include "normcurve_samples.h"
#include "qr_com_service/communication_factory.h"
#include "qr_com_service/communication_service.h"
#include "qr_widgets/common/progress_controls.h"
#include "qr_widgets/helpers/notice.h"
#include "qr_widgets/qr_controls/open_file_dialog_ctrl.h"
#include "test_support/fake_sensor_peer.h"
#include "test_support/test_support.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using normcurve_samples::csv;

// Every state the view model notified, in order.
struct Changes {
    // One snapshot is taken per changed signal, holding the progress, busy flag and status message
    // read at that moment.
    struct Seen {
        int progress;
        bool busy;
        QString message;
    };
    QList<Seen> seen;
    void watch(FacNormcurveWriterVm001 &vm)
    {
        // The view model is the connection's context, so the slot goes away with it; the Changes
        // object must outlive the notifications it records.
        QObject::connect(&vm, &FacNormcurveWriterVm001::changed, &vm,
                         [this, &vm] { seen.append({vm.progress(), vm.busy(), vm.message()}); });
    }
};

// A form's view model on a CommunicationService whose interface the test chooses.
class NormcurveWriterTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Puts back each factory creator that useInterface replaced, so later cases see the
        // factory as it was.
        for (auto &[kind, creator] : previous)
            CommunicationFactory::setCreator(kind, creator);
        if (modbus)
            runTask(modbus->disconnect());
    }

    void useInterface(InterfaceKind kind, ProtocolType protocol, SensorInterfacePtr sensor, ConnectionParamsPtr params)
    {
        // setCreator returns the creator it replaces, which is saved for TearDown. The new creator
        // ignores the request and returns the given interface, and the assertion confirms that
        // selectSensor picked it up.
        previous.append({kind, CommunicationFactory::setCreator(kind, [sensor](const InterfaceRequest &) { return sensor; })});
        communication.selectSensor(DeviceFamilyEnum::unknown, protocol, std::move(params), {}, false);
        ASSERT_EQ(communication.currentInterface(), sensor);
    }

    // The peer on Modbus TCP; as a link the service counts as the gateway when asked.
    void usePeer(bool asGateway = false)
    {
        // The peer is reset to its profile with its file store and traffic log cleared, so counts
        // such as peerFileOpens start at zero; holding register 0 is set to 4242.
        peer = FakeSensorPeer::shared({});
        ASSERT_TRUE(peer && peer->isRunning());
        ASSERT_TRUE(peer->resetToProfile());
        for (const char *step : {"fileclear", "trafficclear", "put hr uint32 0 4242"})
            ASSERT_EQ(peer->command(step), QStringLiteral("ok"));
        auto params = std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), peer->tcpPort());
        modbus = std::make_shared<CommonModbus>(QString(), params, false);
        runTask(modbus->init());
        // The client is connected before it is handed to the service, so the form finds a live
        // link.
        ASSERT_TRUE(runTask(modbus->connect(false)));
        // As a gateway, the same Modbus client is registered under the Bluetooth kind with
        // Bluetooth parameters. Only the link's declared kind differs, and the gateway case relies
        // on the form refusing by that kind.
        if (asGateway)
            useInterface(InterfaceKind::CommonBluetooth, ProtocolType::Bluetooth, modbus,
                         std::make_shared<BluetoothParams>(QStringLiteral("00:11:22:33:44:55")));
        else
            useInterface(InterfaceKind::CommonModbus, ProtocolType::Modbus, modbus, params);
    }

    // Writes the bytes under the temporary folder and returns the file's path.
    QString file(const QString &name, const QByteArray &bytes) { return normcurve_samples::write(dir.path(), name, bytes); }
    // Counts the peer's file-log entries whose cmd is 1; the double-click case expects exactly
    // one.
    int peerFileOpens()
    {
        int opens = 0;
        for (const auto &entry : QJsonDocument::fromJson(peer->value("filelog").toUtf8()).array())
            opens += entry.toObject()["cmd"].toInt() == 1 ? 1 : 0;
        return opens;
    }

    QTemporaryDir dir;
    CommunicationService communication;
    QList<std::pair<InterfaceKind, InterfaceCreator>> previous;
    std::shared_ptr<FakeSensorPeer> peer;
    std::shared_ptr<CommonModbus> modbus;
    // vm is declared after communication, so the service exists when the view model is built and
    // is destroyed after it.
    FacNormcurveWriterVm001 vm{communication};
};

TEST_F(NormcurveWriterTest, CsvWithoutVariantBlocksWritingOnly)
{
    // A CSV whose variant argument is empty fails to parse. The error fills csvError and
    // binaryError alike, leaves no converted image and ends in nok without staying busy.
    runTask(vm.setFile(file("curve.csv", csv(100, "").toUtf8())));
    EXPECT_EQ(vm.message(), QStringLiteral("CSV parse error"));
    EXPECT_EQ(vm.csvError(), QStringLiteral("CSV metadata must contain # variant: NAME"));
    EXPECT_EQ(vm.binaryError(), vm.csvError());
    EXPECT_EQ(vm.state(), UpdateState::nok);
    EXPECT_FALSE(vm.canWrite());
    EXPECT_FALSE(vm.busy());
    EXPECT_FALSE(vm.binaryPath().has_value());

    // A valid image chosen afterwards clears the CSV failure.
    runTask(vm.setBinaryFile(file("good.bin", normcurve_samples::image())));
    EXPECT_TRUE(vm.csvError().isEmpty());
    EXPECT_TRUE(vm.canWrite());
    // binaryInfoSource names the file the shown image came from.
    EXPECT_EQ(vm.binaryInfoSource(), QStringLiteral("good.bin"));
}

TEST_F(NormcurveWriterTest, ConvertedCsvShowsItsImage)
{
    // A valid CSV is converted beside itself as curve.bin, and the state stays init because
    // nothing has been written.
    runTask(vm.setFile(file("curve.csv", csv(100, "AB", "").toUtf8())));
    EXPECT_EQ(vm.binaryPath().value_or(QString()), dir.filePath("curve.bin"));
    EXPECT_EQ(vm.state(), UpdateState::init);
    ASSERT_TRUE(vm.binaryInfo().has_value());
    const QStringList items = vm.binaryInfoItems();
    // Items 0 and 1 are the check mark and the size; item 2, the CRC text, is left out of the
    // comparison.
    EXPECT_EQ(items.mid(0, 2), QStringList({"✓", "840 B"}));
    // An empty third argument to csv gives Gas: -, while the two-argument form in the view case
    // gives Air.
    EXPECT_EQ(items.mid(3), QStringList({"v2.3", "Var: AB", "Gas: -"}));
    EXPECT_TRUE(vm.canWrite());
}

TEST_F(NormcurveWriterTest, AnImageThatFailsItsCheckCannotBeWritten)
{
    QByteArray image = normcurve_samples::image();
    // Zeroing one header byte makes the signature check fail, so no info is kept and writing stays
    // off.
    image[8] = 0;
    runTask(vm.setBinaryFile(file("wrong.bin", image)));
    EXPECT_EQ(vm.message(), QStringLiteral("Binary parse error"));
    EXPECT_EQ(vm.binaryError(), QStringLiteral("Invalid binary signature: expected 0x7E1D1D7E, got 0x7E1D1D00"));
    EXPECT_FALSE(vm.binaryInfo().has_value());
    EXPECT_FALSE(vm.canWrite());
}

TEST_F(NormcurveWriterTest, ADoubleClickStartsOneUpload)
{
    usePeer();
    runTask(vm.setBinaryFile(file("curve.bin", normcurve_samples::image())));
    // The first call sets busy before its first suspension, so the second call, made while the
    // first runs, starts no upload. Awaiting them in reverse order still lets both finish.
    auto first = vm.startUpload();
    EXPECT_TRUE(vm.busy()); // set on the click, before the service reports
    EXPECT_FALSE(vm.canWrite());
    auto second = vm.startUpload();
    runTask(std::move(second));
    runTask(std::move(first));
    EXPECT_FALSE(vm.busy());
    EXPECT_EQ(vm.state(), UpdateState::ok);
    // A single file open on the peer shows that only one transfer ran, and the peer's stored copy
    // equals the image.
    EXPECT_EQ(peerFileOpens(), 1);
    EXPECT_EQ(QByteArray::fromHex(peer->value("fileget normcurve").toLatin1()), normcurve_samples::image());
}

TEST_F(NormcurveWriterTest, WriteReadVerifyKeepsBusyAndOnlyRises)
{
    usePeer();
    runTask(vm.setBinaryFile(file("curve.bin", normcurve_samples::image())));
    Changes changes;
    changes.watch(vm);
    // The write, read-back and compare run as one task, and the result carries the bytes read from
    // the sensor.
    const NormcurveWriteReadVerifyResult result = runTask(vm.writeReadVerify());
    EXPECT_TRUE(result.success) << result.summary.toStdString();
    EXPECT_EQ(result.summary, "Write/Read/Verify successful (CRC " + vm.binaryInfo()->crcText + ")");
    ASSERT_TRUE(result.sensorRead.has_value());
    EXPECT_EQ(result.sensorRead->bytes, normcurve_samples::image());
    EXPECT_EQ(vm.message(), QStringLiteral("Write/Read/Verify successful"));
    // After the verify, the shown info comes from the image read from the sensor.
    EXPECT_EQ(vm.binaryInfoSource(), QStringLiteral("Sensor image"));

    // The last notification is left out of the loop. Every earlier one is busy and never lowers
    // progress, while the last ends with busy false at 100.
    ASSERT_GE(changes.seen.size(), 20);
    int highest = 0;
    for (qsizetype i = 0; i + 1 < changes.seen.size(); ++i) {
        EXPECT_TRUE(changes.seen[i].busy) << i << " " << changes.seen[i].message.toStdString();
        EXPECT_GE(changes.seen[i].progress, highest) << changes.seen[i].message.toStdString();
        highest = std::max(highest, changes.seen[i].progress);
    }
    EXPECT_FALSE(changes.seen.last().busy);
    EXPECT_EQ(changes.seen.last().progress, 100);
    // At least one notification carries a read percentage with one decimal place.
    EXPECT_TRUE(std::any_of(changes.seen.begin(), changes.seen.end(),
                            [](const Changes::Seen &s) { return s.message == "Read: Reading... 7.6%"; }));
}

TEST_F(NormcurveWriterTest, VerifyCatchesAHeaderByteTheCrcDoesNotCover)
{
    usePeer();
    const QByteArray image = normcurve_samples::image();
    runTask(vm.setBinaryFile(file("curve.bin", image)));
    // The sensor's copy changes its version byte between the write and the read-back.
    QByteArray changed = image;
    // Only byte 12 differs, so a CRC check over the covered part still passes and only the
    // byte-by-byte compare catches it.
    changed[12] = 0x04;
    bool patched = false;
    // The peer's file is replaced once, at the first notification whose message starts with Read:,
    // after the write and before the bytes come back.
    QObject::connect(&vm, &FacNormcurveWriterVm001::changed, &vm, [&] {
        if (!patched && vm.message().startsWith(QLatin1String("Read: "))) {
            patched = true;
            peer->command("fileput normcurve " + QString::fromLatin1(changed.toHex()));
        }
    });
    const NormcurveWriteReadVerifyResult result = runTask(vm.writeReadVerify());
    EXPECT_FALSE(result.success);
    // The summary names the first differing byte with both values. Progress still reaches 100, and
    // the info shows the version read from the sensor.
    EXPECT_EQ(result.summary, QStringLiteral("Verify failed: byte 12 differs (expected 0x03, got 0x04)"));
    EXPECT_EQ(vm.message(), QStringLiteral("Verify failed (image differs)"));
    EXPECT_EQ(vm.state(), UpdateState::nok);
    EXPECT_EQ(vm.progress(), 100);
    EXPECT_EQ(vm.binaryInfo()->versionText, QStringLiteral("2.4"));
}

TEST_F(NormcurveWriterTest, GatewayLinkRefusesAtOnceAndIsNotKeptAlive)
{
    // Whatever the form would send over this link reaches the peer.
    usePeer(true);
    // Traffic is cleared after connecting, so any request seen later came from the form.
    ASSERT_EQ(peer->command("trafficclear"), QStringLiteral("ok"));
    // The gateway kind is refused with the message and nok, and busy is not left set.
    EXPECT_FALSE(runTask(vm.readFromSensor()).has_value());
    EXPECT_EQ(vm.message(), QStringLiteral("Normcurve transfer is supported only via Modbus connection."));
    EXPECT_EQ(vm.state(), UpdateState::nok);
    EXPECT_FALSE(vm.busy());
    // Restart and a keep-alive read on this link also send nothing, so the request log stays an
    // empty array.
    runTask(vm.restartSensor());
    runTask(vm.keepAlive()->readOnce());
    EXPECT_EQ(peer->value("requests"), QStringLiteral("[]"));
}

TEST_F(NormcurveWriterTest, KeepAliveReadsOneFloatEveryTenSeconds)
{
    usePeer();
    EXPECT_EQ(vm.keepAlive()->interval(), std::chrono::milliseconds(10000));
    vm.start();
    EXPECT_TRUE(vm.keepAlive()->isActive());
    // readOnce is called directly instead of waiting out the ten-second timer.
    runTask(vm.keepAlive()->readOnce());
    // The peer's request log is fetched with the argument 3. Its last entry must be a read of two
    // registers at address 1000.
    const QJsonArray reads = QJsonDocument::fromJson(peer->value("requests 3").toUtf8()).array();
    ASSERT_FALSE(reads.isEmpty());
    EXPECT_EQ(reads.last().toObject()["address"].toInt(), 1000);
    EXPECT_EQ(reads.last().toObject()["count"].toInt(), 2);

    Changes changes;
    changes.watch(vm);
    // After dispose the keep-alive is stopped and the view model emits no more changed signals,
    // even when a file is loaded.
    vm.dispose();
    EXPECT_FALSE(vm.keepAlive()->isActive());
    runTask(vm.setBinaryFile(file("curve.bin", normcurve_samples::image())));
    EXPECT_TRUE(changes.seen.isEmpty());
}

// --- The view

class NormcurveWriterViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(900, 700);
        // The view is a child of the plain window, which owns and deletes it; only the window is
        // resized and shown.
        view = new FacNormcurveWriterView001(communication, &window);
        window.show();
    }
    QTemporaryDir dir;
    CommunicationService communication;
    QWidget window;
    FacNormcurveWriterView001 *view = nullptr;
};

TEST_F(NormcurveWriterViewTest, ButtonsFollowTheState)
{
    // Before a file is chosen, write and verify are off, while read and restart need no file.
    EXPECT_FALSE(view->writeButton()->isEnabled());
    EXPECT_FALSE(view->verifyButton()->isEnabled());
    EXPECT_TRUE(view->readButton()->isEnabled());
    EXPECT_TRUE(view->restartButton()->isEnabled());
    EXPECT_TRUE(view->binaryInfoLabel()->isHidden());

    const QString path = normcurve_samples::write(dir.path(), "c.csv", csv(100, "DN50").toUtf8());
    ASSERT_TRUE(view->csvPicker()->acceptFile(path));
    // The case polls for binary info before checking the buttons and the label.
    ASSERT_TRUE(waitUntil([&] { return view->viewModel()->binaryInfo().has_value(); }));
    EXPECT_TRUE(view->writeButton()->isEnabled());
    // The converted image goes beside the CSV with a .bin suffix and appears in the binary picker.
    EXPECT_EQ(view->binaryPicker()->path().value_or(QString()), dir.filePath("c.bin"));
    EXPECT_TRUE(view->binaryInfoLabel()->text().startsWith("c.bin:   ✓   840 B   CRC 0x"));
    EXPECT_TRUE(view->binaryInfoLabel()->text().endsWith("Var: DN50   Gas: Air"));

    // No sensor: the read fails at once, with the failure mark.
    runTask(view->read());
    EXPECT_EQ(view->progressBar()->result(), ProgressResultState::nok);
    EXPECT_EQ(view->progressBar()->statusText()->text(), QStringLiteral("No sensor interface available"));
    EXPECT_EQ(view->sensorReadDialog(), nullptr);
}

TEST_F(NormcurveWriterViewTest, NarrowBelow550PutsVerifyUnderTheRow)
{
    // 549 and 550 sit on either side of the 550-pixel limit, and 420 checks a width well below it.
    for (const auto &[width, narrow] : {std::pair{549, true}, std::pair{550, false}, std::pair{420, true}}) {
        window.resize(width, 700);
        // Processing events lets the resize reach the layout before the check.
        QCoreApplication::processEvents();
        EXPECT_EQ(view->isNarrow(), narrow) << width;
        // The verify button's grid is the second item of its parent's layout; row 1 means the
        // button moved below the row.
        auto *grid = qobject_cast<QGridLayout *>(view->verifyButton()->parentWidget()->layout()->itemAt(1)->layout());
        ASSERT_NE(grid, nullptr);
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(view->verifyButton()), &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, narrow ? 1 : 0) << width;
    }
}

TEST_F(NormcurveWriterViewTest, SensorReadDialogListsThePointsAndSavesThem)
{
    const QByteArray image = normcurve_samples::image();
    // The dialog is built from a sample read result, and the save check compares against
    // normcurve_samples::image, so the two samples must describe the same curve.
    NormcurveSensorReadDialog *dialog = view->showSensorReadDialog(normcurve_samples::readResult());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("NormCurve — Sensor-Daten"));
    EXPECT_EQ(dialog->table()->width(), 360);
    QStandardItemModel *rows = dialog->rows();
    ASSERT_EQ(rows->rowCount(), 100);
    EXPECT_EQ(rows->headerData(1, Qt::Horizontal).toString(), QStringLiteral("vel [m/s]"));
    // The index column counts from 1. Values lose trailing zeros, so 3.000 becomes 3, and text
    // that is not a number passes through unchanged.
    EXPECT_EQ(rows->item(0, 0)->text(), QStringLiteral("1"));
    EXPECT_EQ(rows->item(99, 0)->text(), QStringLiteral("100"));
    EXPECT_EQ(rows->item(0, 2)->text(), QStringLiteral("3"));
    EXPECT_EQ(NormcurveSensorReadDialog::formatTableValue("3.000"), QStringLiteral("3"));
    EXPECT_EQ(NormcurveSensorReadDialog::formatTableValue("n/a"), QStringLiteral("n/a"));

    const QString target = dir.filePath("saved.csv");
    EXPECT_TRUE(dialog->saveTo(target));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved CSV is parsed and converted back and must yield exactly the sample image, so
    // saving keeps every field the converter needs.
    EXPECT_EQ(NormcurveFile::buildNormcurveBinary(NormcurveFile::parseCsv(NormcurveFile::splitLines(QString::fromUtf8(saved.readAll())))),
              image);
    // Saving into a folder that does not exist returns false.
    EXPECT_FALSE(dialog->saveTo(dir.filePath("missing/folder/x.csv")));
    EXPECT_TRUE(dialog->isVisible()); // the dialog stays open after saving
}

// Every control the keyboard reaches has a name a screen reader can say, in the form and
// in the dialog.
TEST_F(NormcurveWriterViewTest, FocusableControlsHaveNames)
{
    const NormcurveSensorReadResult read = normcurve_samples::readResult();
    // The form and the opened dialog are checked with the same rule.
    for (QWidget *root : {static_cast<QWidget *>(view), static_cast<QWidget *>(view->showSensorReadDialog(read))}) {
        int focusable = 0;
        for (QWidget *w : root->findChildren<QWidget *>()) {
            // Skipped are widgets that never take focus, widgets hidden under root, top-level
            // widgets, and direct children of scroll areas.
            if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(root) || w->parentWidget() == nullptr ||
                qobject_cast<QAbstractScrollArea *>(w->parentWidget()))
                continue;
            ++focusable;
            const auto *button = qobject_cast<QAbstractButton *>(w);
            // A button counts as named if it has visible text; any other widget needs an
            // accessible name.
            EXPECT_FALSE(w->accessibleName().isEmpty() && (!button || button->text().isEmpty()))
                << w->metaObject()->className();
        }
        // Requiring at least three counted controls keeps the skip rule from passing by skipping
        // everything.
        EXPECT_GE(focusable, 3);
    }
}

} // namespace
