// The history page: the file fetch with its progress, time limit, failures and the
// cancelling of a failed transfer; History.log and data-log loads from the Logger and the
// Chart view; the chart's numbers, time base and palette; the dialogs' texts and parts;
// the page's views and the chart settings page. The link is an interface double whose
// files and transfer reports are scripted (the simulated gateway: history_gateway_test).

#include "pages/history/history_chart_data.h"
#include "pages/history/history_chart_settings_page.h"
#include "pages/history/history_chart_view.h"
#include "pages/history/history_dialogs.h"
#include "pages/history/history_page.h"
#include "pages/history/history_page_vm.h"

#include "common_bluetooth/common_bluetooth.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/outlined_field.h"
#include "qr_widgets/common/text_common.h"
#include "rq_sim/rq_sim.h"
#include "test_support/test_support.h"

#include "../../packages/history_log/tests/log_bytes.h"

#include <QApplication>
#include <QLabel>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One call of the transfer callback.
struct Report {
    // Whether the transfer still runs at this report. A stop (false) below 100 is what the fetch
    // tests treat as a failed transfer, and a stop at 100 as a finished one.
    bool running;
    // Passed on exactly as scripted, even outside 0..100 (the clamping test sends 150 and -5). Any
    // clamping the tests see is therefore done by the page model.
    int percent;
    // The report's message. A non-empty text at a stop becomes the whole error text, as with "File
    // transfer size error!".
    QString text;
};

// The sensor behind the link: its files, what the transfer reports, and what it was asked.
struct ScriptedSensor {
    // Returned by the services' isBluetooth. When false, loadHistory refuses before any request,
    // so requested stays empty and cancels stays 0.
    bool bluetooth = true;
    // Returned by fileChannelBusy and stands for a firmware transfer holding the channel. While it
    // is true, no fetch starts and nothing is cancelled.
    bool channelBusy = false;
    // When false, currentInterface yields nullptr and the load fails with "No sensor interface
    // available" plus the path.
    bool hasInterface = true;
    // Keyed by full path, such as /loggerData/D1.log. A requested path that is absent makes
    // requestFile throw a FileSystemError carrying fsFileNotFound.
    QHash<QString, QByteArray> files;
    QList<Report> reports;        // sent during every request
    bool answer = true;           // false: the request never completes in time
    bool emptyAnswer = false;     // completes without bytes
    // What getRTCount answers. The scripted logs start at 3600 s and add 60 s per record, so 2 h
    // lies above all of them. A runtime below a record's would make the chart index based instead
    // of time based.
    QString runtime = QStringLiteral("0d 2h 0m 0s");
    // Every path asked for, in call order and including repeats. Tests compare it to prove that a
    // second switch to the chart loads nothing.
    QStringList requested;
    // Raised by cancelFileRequest. Each fetch failure is expected to raise it exactly once, and a
    // busy channel never.
    int cancels = 0;
    // True while requestFile holds a non-empty progress callback; a cancel clears it. This lets
    // the failure tests check that no report can reach the page once the fetch was given up.
    bool callbackHeld = false;
};

// Stands in for the sensor link. The services cast the interface pointer back to this type to
// reach requestFile and cancelFileRequest, whose behaviour comes from the shared ScriptedSensor,
// so a test can change the script between two loads of the same page model.
class ScriptedInterface : public RqSim {
public:
    explicit ScriptedInterface(std::shared_ptr<ScriptedSensor> sensor) : m_sensor(std::move(sensor)) {}
    // Giving the fetch up ends its reports.
    QCoro::Task<> cancelFileRequest()
    {
        // Counted first, so a cancel made when no callback is held still counts.
        ++m_sensor->cancels;
        // Dropping the callback ends the reports, because requestFile checks it before each one.
        m_callback = {};
        m_sensor->callbackHeld = false;
        co_return;
    }
    // Replaces the simulator's runtime query with the scripted text.
    QCoro::Task<QString> getRTCount() override { co_return m_sensor->runtime; }

    QCoro::Task<std::optional<QByteArray>> requestFile(QString path, FileTransferCallback progress)
    {
        // Recorded before any check, so a refused, empty or missing file still shows up as
        // requested.
        m_sensor->requested << path;
        // Kept so that a later cancel can drop it; callbackHeld mirrors whether it is set.
        m_callback = std::move(progress);
        m_sensor->callbackHeld = bool(m_callback);
        // The scripted reports are replayed in order before any answer, each only while a callback
        // is still held.
        for (const Report &r : m_sensor->reports)
            if (m_callback)
                m_callback(r.running, r.percent, r.text);
        // A refused answer waits 1000 s on the delay time base. The tests expect the page's own
        // limit to end the fetch first, with an error naming 45s.
        if (!m_sensor->answer) {
            co_await delay(std::chrono::seconds(1000)); // far beyond the time limit, also on a loaded machine
            co_return std::nullopt;
        }
        // Finishing with nullopt and no exception is the "no data received" case, whose error
        // carries progress, state and message.
        if (m_sensor->emptyAnswer)
            co_return std::nullopt;
        // Checked after both refusal cases, so a missing file only fails a request that was
        // answered. The page turns the thrown error into "... not found (fsFileNotFound): path".
        if (!m_sensor->files.contains(path))
            throw FileSystemError(QStringLiteral("requestFile failed: fsFileNotFound"), path);
        co_return m_sensor->files.value(path);
    }

private:
    // Shared with the test and with the lambdas of servicesFor.
    std::shared_ptr<ScriptedSensor> m_sensor;
    // The progress callback of the running request, or empty after a cancel.
    FileTransferCallback m_callback;
};

// Builds the page's services around one scripted interface. Each lambda reads the sensor when
// called, so flags changed after construction (bluetooth, hasInterface, channelBusy) take effect
// on the next load.
HistoryServices servicesFor(const std::shared_ptr<ScriptedSensor> &sensor)
{
    // Made once and captured, so every load of one page model reaches the same interface and the
    // same held callback.
    auto iface = std::make_shared<ScriptedInterface>(sensor);
    HistoryServices services;
    services.currentInterface = [sensor, iface]() -> SensorInterfacePtr {
        return sensor->hasInterface ? iface : nullptr;
    };
    services.isBluetooth = [sensor] { return sensor->bluetooth; };
    // The casts rely on the link coming from currentInterface above. They bridge the generic
    // services signature to the scripted calls.
    services.requestFile = [](SensorInterfacePtr link, QString path, FileTransferCallback progress) {
        return std::static_pointer_cast<ScriptedInterface>(link)->requestFile(path, std::move(progress));
    };
    services.cancelRequest = [](SensorInterfacePtr link) {
        return std::static_pointer_cast<ScriptedInterface>(link)->cancelFileRequest();
    };
    services.fileChannelBusy = [sensor] { return sensor->channelBusy; };
    return services;
}

// The path the page requests History.log from. It is also the key of the scripted file and the
// tail of the related error texts.
const QString kHistory = QStringLiteral("/loggerData/History.log");

// T:F32:4:1 and RT:U32:4:0: 16 bytes a record.
QByteArray temperatureLog(int records, quint32 firstRuntime = 3600)
{
    LogBytes bytes;
    // T writes three floats (avg, min, max, the chart's order) and RT a four-byte runtime 60 s
    // apart. Three records make 48 bytes.
    for (int i = 0; i < records; ++i)
        bytes.f32(20.0f + i).f32(19.0f + i).f32(21.0f + i).u(firstRuntime + 60u * quint32(i), 4);
    return bytes;
}

std::shared_ptr<ScriptedSensor> sensorWithLogs()
{
    auto sensor = std::make_shared<ScriptedSensor>();
    // Four entries in all: History.log lists itself and three data logs. The tests check this
    // count of four after each failure to show the held list survives.
    sensor->files.insert(kHistory, QByteArray("History.log|SN:7\n"
                                              "D1.log|SN:1,SW:65541,D:1|T:F32:4:1,RT:U32:4:0\n"
                                              "D2.log|SN:1|T:F32:4:1,RT:U32:4:0\n"
                                              "D3.log|SN:1|T:F32:4:1,RT:U32:4:0\n"));
    // Every data log gets the same three records.
    for (const char *name : {"D1.log", "D2.log", "D3.log"})
        sensor->files.insert(QStringLiteral("/loggerData/") + QLatin1String(name), temperatureLog(3));
    return sensor;
}

// Shortens the delay time base a thousandfold for each test, so waits and the fetch limit pass
// quickly.
class HistoryVmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved so that TearDown restores whatever scale was set before.
        m_scale = delayScale();
        setDelayScale(0.001);
    }
    void TearDown() override { setDelayScale(m_scale); }
    double m_scale = 1.0;
};

// Series names of a segment in drawing order.
QStringList seriesNames(const HistoryChartSegment &segment)
{
    QStringList names;
    for (const HistorySeries &s : segment.series)
        names << s.name;
    return names;
}

} // namespace

// --- The fetch and the History.log load

TEST_F(HistoryVmTest, OnlyTheGatewayLinkReadsAndNothingIsSentOtherwise)
{
    auto sensor = sensorWithLogs();
    sensor->bluetooth = false;
    HistoryPageVm vm(servicesFor(sensor));
    runTask(vm.loadHistory());
    EXPECT_EQ(vm.errorText(), QStringLiteral("Reading History.log and data logs is supported only via Bluetooth connection."));
    // The refusal comes before the transfer: nothing is requested, nothing cancelled, and the
    // model ends neither busy nor transferring.
    EXPECT_TRUE(sensor->requested.isEmpty());
    EXPECT_EQ(sensor->cancels, 0);
    EXPECT_FALSE(vm.busy());
    EXPECT_FALSE(vm.transferActive());

    // The same model tries again. With no interface, the error names the History.log path instead.
    sensor->bluetooth = true;
    sensor->hasInterface = false;
    runTask(vm.loadHistory());
    EXPECT_EQ(vm.errorText(), QStringLiteral("No sensor interface available: /loggerData/History.log"));
}

TEST_F(HistoryVmTest, FailuresOfTheFetchCancelTheTransferAndKeepTheTextHeld)
{
    // One fetch failure: the script applied after a first good load, the expected start of the
    // error, and a part it must contain. An empty part matches any text.
    struct Case {
        const char *what;
        std::function<void(ScriptedSensor &)> script;
        QString error; // the start of the error text
        QString contains;
    };
    const QList<Case> cases{
        {"missing file", [](ScriptedSensor &s) { s.files.remove(kHistory); },
         QStringLiteral("History file not found (fsFileNotFound): /loggerData/History.log"), {}},
        {"no answer in time", [](ScriptedSensor &s) { s.answer = false; }, QStringLiteral("Error while loading: "),
         QStringLiteral("BLE file request timeout for /loggerData/History.log after 45s")},
        {"stopped at 40 %", [](ScriptedSensor &s) { s.reports = {{false, 40, QString()}}; },
         QStringLiteral("Error while loading: "), QStringLiteral("File transfer failed at 40%")},
        {"size error", [](ScriptedSensor &s) { s.reports = {{false, 10, QStringLiteral("File transfer size error!")}}; },
         QStringLiteral("Error while loading: File transfer size error!"), {}},
        {"no bytes", [](ScriptedSensor &s) { s.emptyAnswer = true; }, QStringLiteral("Error while loading: "),
         QStringLiteral("No data received (progress=0, state=true, message=")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto sensor = sensorWithLogs();
        HistoryPageVm vm(servicesFor(sensor));
        // The first load succeeds, so the final check shows that a failed reload keeps the four
        // entries held before.
        runTask(vm.loadHistory());
        ASSERT_TRUE(vm.historyText().has_value());
        // Applied only now, so the failure hits the second load.
        c.script(*sensor);
        runTask(vm.loadHistory());
        ASSERT_TRUE(vm.errorText().has_value());
        EXPECT_TRUE(vm.errorText()->startsWith(c.error)) << vm.errorText()->toStdString();
        EXPECT_TRUE(vm.errorText()->contains(c.contains)) << vm.errorText()->toStdString();
        // Each failure cancels exactly once and leaves no callback behind, whether or not the
        // sensor answered.
        EXPECT_EQ(sensor->cancels, 1);
        EXPECT_FALSE(sensor->callbackHeld);
        EXPECT_FALSE(vm.busy());
        EXPECT_FALSE(vm.transferActive());
        EXPECT_FALSE(vm.statusText().has_value());
        EXPECT_EQ(vm.entries().size(), 4) << "the text held before stays";
    }
}

TEST_F(HistoryVmTest, ProgressIsClampedAndAStopAtFullIsNoFailure)
{
    auto sensor = sensorWithLogs();
    // 150 and -5 must show as 100 and 0. The last report stops at 100 with a message and counts as
    // completion, not as "failed at 100%".
    sensor->reports = {{true, 150, QString()}, {true, -5, QString()}, {false, 100, QStringLiteral("done")}};
    HistoryPageVm vm(servicesFor(sensor));
    QList<int> percents;
    QStringList statuses;
    // Samples percent and status only while a transfer is active, which is during the replayed
    // reports.
    QObject::connect(&vm, &HistoryPageVm::stateChanged, [&] {
        if (vm.transferActive()) {
            percents << vm.transferPercent();
            statuses << vm.statusText().value_or(QString());
        }
    });
    runTask(vm.loadHistory());
    EXPECT_FALSE(vm.errorText().has_value());
    EXPECT_EQ(vm.statusText(), QStringLiteral("Load completed"));
    EXPECT_TRUE(percents.contains(100));
    EXPECT_TRUE(percents.contains(0));
    EXPECT_FALSE(std::any_of(percents.begin(), percents.end(), [](int p) { return p < 0 || p > 100; }));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Bluetooth transfer: 100%")));
    EXPECT_EQ(sensor->cancels, 0);
    EXPECT_EQ(vm.entries().size(), 4);
}

TEST_F(HistoryVmTest, NoFetchStartsWhileAFirmwareTransferHoldsTheChannel)
{
    auto sensor = sensorWithLogs();
    // The channel check comes before the request: no path is requested and the other transfer is
    // left running.
    sensor->channelBusy = true;
    HistoryPageVm vm(servicesFor(sensor));
    runTask(vm.loadHistory());
    ASSERT_TRUE(vm.errorText().has_value());
    EXPECT_TRUE(vm.errorText()->contains(QStringLiteral("firmware transfer")));
    EXPECT_TRUE(sensor->requested.isEmpty());
    EXPECT_EQ(sensor->cancels, 0) << "the firmware transfer is not cancelled";
}

// --- Data logs from the list

TEST_F(HistoryVmTest, ListLoadsAddSegmentsAndFailuresKeepTheList)
{
    auto sensor = sensorWithLogs();
    HistoryPageVm vm(servicesFor(sensor));
    QList<LoadedDataLog> shown;
    // The dialog is awaited inside the load, so the model must still report busy there.
    vm.setDecodedDialog([&shown, &vm](LoadedDataLog log) -> QCoro::Task<> {
        EXPECT_TRUE(vm.busy()) << "busy while the dialog is open";
        shown << log;
        co_return;
    });
    runTask(vm.loadHistory());
    const QList<HistoryEntry> entries = vm.entries();
    ASSERT_EQ(entries.size(), 4);

    // The first entry is History.log itself. It is refused by name before any request, so only the
    // earlier History.log fetch stays recorded.
    runTask(vm.loadSelectedDataLog(entries[0]));
    EXPECT_EQ(vm.errorText(), QStringLiteral("Invalid data log file name: History.log"));
    EXPECT_EQ(sensor->requested.size(), 1);
    EXPECT_EQ(vm.entries().size(), 4);

    // D1 loaded twice still gives one segment, and D2 adds the second. The dialog opens for all
    // three loads.
    runTask(vm.loadSelectedDataLog(entries[1]));
    runTask(vm.loadSelectedDataLog(entries[1]));
    runTask(vm.loadSelectedDataLog(entries[2]));
    EXPECT_FALSE(vm.errorText().has_value());
    EXPECT_EQ(vm.statusText(), QStringLiteral("Loaded D2.log"));
    ASSERT_EQ(vm.segments().size(), 2);
    EXPECT_EQ(vm.segments()[0].fileName, QStringLiteral("D1.log"));
    EXPECT_EQ(vm.segments()[1].fileName, QStringLiteral("D2.log"));
    ASSERT_EQ(shown.size(), 3);
    // Three records of 16 bytes each.
    EXPECT_EQ(shown[0].bytes.size(), 48);
    EXPECT_EQ(shown[0].layout.recordSize, 16);
    EXPECT_FALSE(vm.chartLoaded()) << "the Chart view's own flag stays";

    // With D3 gone, the failure leaves the four entries and both segments as they were, and the
    // model not busy.
    sensor->files.remove(QStringLiteral("/loggerData/D3.log"));
    runTask(vm.loadSelectedDataLog(entries[3]));
    EXPECT_EQ(vm.errorText(), QStringLiteral("Data log file not found (fsFileNotFound): /loggerData/D3.log"));
    EXPECT_EQ(vm.entries().size(), 4);
    EXPECT_EQ(vm.segments().size(), 2);
    EXPECT_FALSE(vm.busy());
}

TEST_F(HistoryVmTest, ALayoutTheDecoderRefusesFailsTheLoadWithItsText)
{
    auto sensor = sensorWithLogs();
    // The channel definition has a negative byte length. The decoder's refusal follows "Error
    // while loading D1.log: " and the dialog never opens.
    sensor->files.insert(kHistory, QByteArray("D1.log|SN:1|T:F32:-4:0\n"));
    HistoryPageVm vm(servicesFor(sensor));
    bool dialog = false;
    vm.setDecodedDialog([&dialog](LoadedDataLog) -> QCoro::Task<> {
        dialog = true;
        co_return;
    });
    runTask(vm.loadHistory());
    runTask(vm.loadSelectedDataLog(vm.entries()[0]));
    ASSERT_TRUE(vm.errorText().has_value());
    EXPECT_TRUE(vm.errorText()->startsWith(QStringLiteral("Error while loading D1.log: Channel \"T\" has a negative byte length")))
        << vm.errorText()->toStdString();
    EXPECT_FALSE(dialog);
    EXPECT_FALSE(vm.busy());
}

// --- The Chart view's loader

// "Load History.log" (the Chart view offers it when no History.log is held) selects the first
// data log at once: "Selected: D1.log (1/3)" with "Next" possible, before any log is drawn.
TEST_F(HistoryVmTest, LoadingHistorySelectsTheFirstDataLog)
{
    auto sensor = sensorWithLogs();
    HistoryPageVm vm(servicesFor(sensor));
    runTask(vm.loadHistory());
    EXPECT_EQ(vm.currentDataLogIndex(), 0);
    EXPECT_EQ(vm.currentDataLogText(), QStringLiteral("D1.log (1/3)"));
    EXPECT_FALSE(vm.canShowPrevious());
    EXPECT_TRUE(vm.canShowNext());
    // Selecting the first log draws nothing; segments stay empty until a chart load.
    EXPECT_TRUE(vm.segments().isEmpty());
}

TEST_F(HistoryVmTest, SwitchingToTheChartLoadsHistoryThenTheFirstLogOnce)
{
    auto sensor = sensorWithLogs();
    HistoryPageVm vm(servicesFor(sensor));
    // The switch starts the load without awaiting it, hence the wait for chartLoaded.
    vm.onViewIndexChanged(HistoryPageVm::chart);
    ASSERT_TRUE(waitUntil([&] { return vm.chartLoaded(); }));
    // History.log first, then only the first data log.
    EXPECT_EQ(sensor->requested, (QStringList{kHistory, QStringLiteral("/loggerData/D1.log")}));
    EXPECT_EQ(vm.statusText(), QStringLiteral("Loaded D1.log (1/3)"));
    EXPECT_FALSE(vm.canShowPrevious());
    EXPECT_TRUE(vm.canShowNext());
    ASSERT_EQ(vm.segments().size(), 1);
    EXPECT_EQ(seriesNames(vm.segments()[0]), (QStringList{"T.avg", "T.min", "T.max"}));
    // The three T series take the first three palette colours in key order.
    EXPECT_EQ(vm.seriesColor(QStringLiteral("T.avg")), QColor(0x1E88E5));
    EXPECT_EQ(vm.seriesColor(QStringLiteral("T.min")), QColor(0xE53935));
    EXPECT_EQ(vm.seriesColor(QStringLiteral("T.max")), QColor(0x43A047));

    // Leaving and coming back does not load again, because chartLoaded is already set.
    vm.onViewIndexChanged(HistoryPageVm::logger);
    vm.onViewIndexChanged(HistoryPageVm::chart);
    QCoreApplication::processEvents();
    EXPECT_EQ(sensor->requested.size(), 2) << "no second load";

    runTask(vm.showNextChartFile());
    EXPECT_EQ(vm.statusText(), QStringLiteral("Loaded D2.log (2/3)"));
    ASSERT_EQ(vm.segments().size(), 1);
    EXPECT_EQ(vm.segments()[0].fileName, QStringLiteral("D2.log"));

    // When the next log fails, the index stays on the third log, the error is prefixed for chart
    // logs, and chartLoaded is cleared.
    sensor->files.remove(QStringLiteral("/loggerData/D3.log"));
    runTask(vm.showNextChartFile());
    EXPECT_EQ(vm.currentDataLogIndex(), 2) << "the index stays moved";
    ASSERT_TRUE(vm.errorText().has_value());
    EXPECT_TRUE(vm.errorText()->startsWith(QStringLiteral("Error while loading chart logs: ")));
    EXPECT_FALSE(vm.chartLoaded());
}

TEST_F(HistoryVmTest, HistoryWithoutDataLogsSaysSo)
{
    auto sensor = sensorWithLogs();
    // A History.log naming only itself has no data logs, so the index stays at -1.
    sensor->files.insert(kHistory, QByteArray("History.log|SN:7\n"));
    HistoryPageVm vm(servicesFor(sensor));
    runTask(vm.loadCurrentChartFile());
    EXPECT_EQ(vm.errorText(), QStringLiteral("No data log entries found in History.log"));
    EXPECT_EQ(vm.currentDataLogIndex(), -1);
    EXPECT_FALSE(vm.chartLoaded());
}

// --- The chart's numbers and time base

TEST(HistoryChartData, NumbersTimeBaseAndWhatIsNotDrawn)
{
    // T:F32:4:1, RT:U32:4:0, ERR:U16:2:0: 18 bytes a record; 40 bytes: 2 records, 4 left.
    const QList<HistoryFieldDef> fields = parseFieldDefs({"T:F32:4:1", "RT:U32:4:0", "ERR:U16:2:0"});
    const DataLogLayout layout = makeDataLogLayout(fields);
    // T gives three 4-byte floats (12), RT 4 and ERR 2, so a record is 18 bytes. 40 bytes hold two
    // records with 4 left over.
    ASSERT_EQ(layout.recordSize, 18);
    // First record at runtime 100. The second has T.avg NaN, T.min 1e21 and T.max 3 at runtime
    // 160.
    QByteArray bytes = LogBytes().f32(1.5f).f32(1).f32(2).u(100, 4).u(5, 2).f32(NAN).f32(1e21f).f32(3).u(160, 4).u(0, 2);
    // Four trailing bytes, too few for a record: they count as remainder, not as a third record.
    bytes.append("\0\0\0\0", 4);
    EXPECT_EQ(dataLogRecordCount(bytes.size(), layout), 2);
    EXPECT_EQ(dataLogRemainder(bytes.size(), layout), 4);

    const HistoryChartNumbers numbers = collectHistoryChartNumbers(bytes, layout);
    EXPECT_EQ(numbers.keys, (QStringList{"T.avg", "T.min", "T.max"}));
    // values[0] is T.avg, where only the first record's 1.5 remains.
    EXPECT_EQ(numbers.values[0].size(), 1) << "NaN is not drawn";
    // A huge but finite value is kept unchanged.
    EXPECT_EQ(numbers.values[1][1].second, double(1e21f));

    const qint64 now = 1'700'000'000'000;
    // With current runtime 200 s, a record at runtime r sits (200 - r) s before now. So 100 gives
    // now - 100000 ms and 160 gives now - 40000 ms.
    const std::optional<HistoryChartSegment> timed = makeHistoryChartSegment(numbers, "D1.log", now, 200);
    ASSERT_TRUE(timed);
    EXPECT_TRUE(timed->timeBased);
    EXPECT_EQ(timed->series[1].points[0].x(), double(now - 100'000));
    EXPECT_EQ(timed->series[1].points[1].x(), double(now - 40'000));

    // Unknown runtime: none, 0 (a failed read), or below a record's (never in the future).
    for (std::optional<qint64> runtime : {std::optional<qint64>(), std::optional<qint64>(0), std::optional<qint64>(150)}) {
        const std::optional<HistoryChartSegment> indexed = makeHistoryChartSegment(numbers, "D1.log", now, runtime);
        ASSERT_TRUE(indexed);
        EXPECT_FALSE(indexed->timeBased);
        // Index-based x: the second record sits at 1.
        EXPECT_EQ(indexed->series[1].points[1].x(), 1.0);
    }

    // Raw values, runtime texts and status words are no numbers.
    const DataLogLayout rawLayout = makeDataLogLayout(parseFieldDefs({"A:U16:2:0", "RT:U32:4:1", "Error:F32:4:0"}));
    // A takes 2 bytes, RT three 4-byte values (12) and Error 4, 18 bytes in all. None of them
    // yields a chart key, so no segment is made.
    const QByteArray raw = LogBytes().u(1, 2).u(1, 4).u(2, 4).u(3, 4).f32(1);
    EXPECT_TRUE(collectHistoryChartNumbers(raw, rawLayout).keys.isEmpty());
    EXPECT_FALSE(makeHistoryChartSegment(collectHistoryChartNumbers(raw, rawLayout), "D1.log", now, 10));
}

TEST_F(HistoryVmTest, ThirteenSeriesWrapThePalette)
{
    auto sensor = std::make_shared<ScriptedSensor>();
    QStringList channels;
    LogBytes record;
    // Thirteen F32 channels, S00 to S12, with two identical records.
    for (int i = 0; i < 13; ++i) {
        channels << QStringLiteral("S%1:F32:4:0").arg(i, 2, 10, QLatin1Char('0'));
        record.f32(float(i));
    }
    sensor->files.insert(kHistory, ("D1.log|SN:1|" + channels.join(',')).toUtf8());
    sensor->files.insert(QStringLiteral("/loggerData/D1.log"), QByteArray(record) + QByteArray(record));
    HistoryPageVm vm(servicesFor(sensor));
    runTask(vm.loadCurrentChartFile());
    ASSERT_EQ(vm.chartSeriesNames().size(), 13);
    // Colours follow series position around the palette. S12, the thirteenth series, wraps to the
    // first colour; S11, the twelfth, takes the last.
    EXPECT_EQ(vm.seriesColor(QStringLiteral("S12")), historySeriesPalette()[0]);
    EXPECT_EQ(vm.seriesColor(QStringLiteral("S11")), historySeriesPalette()[11]);
}

TEST(HistoryChartData, AxisRulesAndDateLabel)
{
    // Spans of 5 and 9.99 get two decimals, 50 gets one, and 100 or 500 get none.
    for (const auto &[span, decimals] : QList<std::pair<double, int>>{{5, 2}, {50, 1}, {500, 0}, {9.99, 2}, {100, 0}})
        EXPECT_EQ(historyYAxisDecimalPlaces(span), decimals) << span;

    const QDateTime day(QDate(2025, 1, 31), QTime(10, 0));
    // An hour within one day shows one date. Reaching the next day shows both dates joined by a
    // spaced dash.
    EXPECT_EQ(historyDateLabel(day.toMSecsSinceEpoch(), day.addSecs(3600).toMSecsSinceEpoch()), QStringLiteral("31.01.2025"));
    EXPECT_EQ(historyDateLabel(day.toMSecsSinceEpoch(), day.addDays(1).toMSecsSinceEpoch()),
              QStringLiteral("31.01.2025  -  01.02.2025"));

    HistoryChartPlan plan;
    // One red line from (0, 0) to (600, 5).
    plan.lines.append({{QPointF(0, 0), QPointF(600, 5)}, Qt::red});
    plan.maxX = 600;
    plan.maxY = 5;
    QStringList xs;
    for (const auto &[x, text] : plan.xLabels())
        xs << text;
    EXPECT_EQ(xs, (QStringList{"100", "200", "300", "400", "500"})) << "no labels at the ends";
    QStringList ys;
    for (const auto &[y, text] : plan.yLabels())
        ys << text;
    // Y labels at quarters of 5 with two decimals, skipping 0 and 5.
    EXPECT_EQ(ys, (QStringList{"1.25", "2.50", "3.75"}));
}

TEST(HistoryChartData, ReductionKeepsEveryColumnsExtremes)
{
    QList<QPointF> points;
    // A smooth wave of 100000 points with a single spike at 54321, which the reduction must keep.
    for (int i = 0; i < 100000; ++i)
        points.append(QPointF(i, std::sin(i * 0.01) + (i == 54321 ? 10 : 0)));
    const QList<QPointF> reduced = reduceToColumns(points, 0, 99999, 500);
    // 500 columns keep at most two points each (their extremes), so at most 1000.
    EXPECT_LE(reduced.size(), 1000);
    EXPECT_TRUE(reduced.contains(points[54321]));
    EXPECT_TRUE(std::is_sorted(reduced.begin(), reduced.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); }));
    const QList<QPointF> few{QPointF(0, 1), QPointF(1, 2)};
    // Fewer points than columns are returned unchanged.
    EXPECT_EQ(reduceToColumns(few, 0, 1, 500), few);
}

TEST(HistoryChartData, ALongLogsSummaryKeepsEachColumnsMinAndMaxOfAllItsValues)
{
    // One value per record: a slow wave with spikes, none for every 101st record.
    const auto valueOf = [](qint64 i) {
        // Every 101st record has no value. Upward spikes at multiples of 7919 and downward ones at
        // multiples of 4001 are the extremes the columns must keep.
        if (i % 101 == 0)
            return std::numeric_limits<double>::quiet_NaN();
        return 10 * std::sin(double(i) * 0.001) + (i % 7919 == 0 ? 50 : 0) - (i % 4001 == 0 ? 50 : 0);
    };
    // A null runtimeOf places records by number. pixels is the drawing width handed to the
    // summary.
    struct Case {
        const char *what;
        qint64 records;
        std::function<std::optional<quint64>(qint64)> runtimeOf; // none: the record has no runtime
        int pixels;
    };
    const QList<Case> cases{
        {"by record number", 70000, nullptr, 1000},
        {"by runtime, a record a minute and a gap",
         70000, [](qint64 i) { return std::optional<quint64>(1000 + 60 * i + (i > 20000 ? 5'000'000 : 0)); }, 700},
        {"by runtime, every third record without one", 70000,
         [](qint64 i) { return i % 3 == 0 ? std::nullopt : std::optional<quint64>(500 + 10 * i); }, 1400},
        {"by runtime, out of record order", 70000,
         [](qint64 i) { return std::optional<quint64>(100 + (i * 7919) % 70001); }, 333},
        {"more pixels than stretches", 66000, nullptr, 6000},
    };
    const qint64 now = 1'700'000'000'000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<std::pair<quint64, quint64>> range;
        // Runtime range over the records that have one. It stays empty when the case places
        // records by number.
        for (qint64 i = 0; c.runtimeOf && i < c.records; ++i)
            if (const std::optional<quint64> rt = c.runtimeOf(i))
                range = std::pair(range ? std::min(range->first, *rt) : *rt, range ? std::max(range->second, *rt) : *rt);
        // The current runtime is a minute past the last record, so every point lies in the past.
        const std::optional<qint64> current = range ? std::optional<qint64>(range->second + 60) : std::nullopt;

        // The whole series as it would be drawn point by point: (place, value).
        HistoryChartCollector collector({"V"}, c.records, range);
        QList<std::pair<quint64, double>> all;
        // all mirrors what the collector should keep: finite values, and in a timed log only
        // records with a runtime.
        for (qint64 i = 0; i < c.records; ++i) {
            const double value = valueOf(i);
            const std::optional<quint64> runtime = c.runtimeOf ? c.runtimeOf(i) : std::nullopt;
            collector.add(i, runtime, &value);
            if (std::isfinite(value) && (!range || runtime))
                all.append({range ? *runtime : quint64(i), value});
        }
        const std::optional<HistoryChartSegment> segment =
            makeHistoryChartSegment(std::move(collector).finish(), "D1.log", now, current);
        ASSERT_TRUE(segment);
        EXPECT_EQ(segment->timeBased, range.has_value());
        const HistorySeries &series = segment->series.at(0);
        ASSERT_FALSE(series.summary.isEmpty());
        // xOf turns a place into chart x: milliseconds before now in a timed log, the record index
        // otherwise. placeOf inverts it.
        const auto xOf = [&](quint64 place) { return range ? double(now) - double(*current - place) * 1000.0 : double(place); };
        const auto placeOf = [&](double x) { return range ? quint64(*current - qint64(double(now) - x) / 1000) : quint64(x); };

        // The count and bounds are those of every point: the plan's axes stay as they were.
        EXPECT_EQ(series.count, all.size());
        const auto [lowest, highest] = std::minmax_element(all.begin(), all.end(), [](auto a, auto b) { return a.second < b.second; });
        const auto [first, last] = std::minmax_element(all.begin(), all.end());
        EXPECT_EQ(series.minY, lowest->second);
        EXPECT_EQ(series.maxY, highest->second);
        EXPECT_EQ(series.minX, xOf(first->first));
        EXPECT_EQ(series.maxX, xOf(last->first));

        // Equal columns over the places, each at most a pixel wide.
        const qint64 columns = historySummaryColumns(c.pixels);
        EXPECT_GE(columns, std::min(c.pixels, historySummaryBuckets));
        const quint64 from = range ? range->first : 0;
        const quint64 span = (range ? range->second : quint64(c.records - 1)) - from;
        // Columns are linear over the span, with the last place clamped. For 70000 records in 1000
        // columns, place 69999 gives 69999 * 1000 / 69999 = 1000, clamped to 999.
        const auto columnOf = [&](quint64 place) { return std::min<qint64>(columns - 1, qint64((place - from) * columns / span)); };
        QHash<qint64, std::pair<double, double>> expected;
        for (const auto &[place, value] : all) {
            auto it = expected.find(columnOf(place));
            if (it == expected.end())
                expected.insert(columnOf(place), {value, value});
            else
                *it = {std::min(it->first, value), std::max(it->second, value)};
        }
        // Each reduced point must be a real (place, value) of the log. Each expected column must
        // show its minimum and maximum using one or two points.
        const QList<QPointF> reduced = reduceSummary(series.summary, c.pixels);
        const QSet<std::pair<quint64, double>> real(all.begin(), all.end());
        QHash<qint64, QList<double>> shown;
        for (const QPointF &p : reduced) {
            EXPECT_TRUE(real.contains({placeOf(p.x()), p.y()})) << "a point of the log: " << p.x() << ", " << p.y();
            shown[columnOf(placeOf(p.x()))].append(p.y());
        }
        EXPECT_TRUE(std::is_sorted(reduced.begin(), reduced.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); }));
        EXPECT_EQ(shown.size(), expected.size());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QList<double> ys = shown.value(it.key());
            ASSERT_FALSE(ys.isEmpty()) << "column " << it.key();
            EXPECT_LE(ys.size(), 2);
            EXPECT_EQ(*std::min_element(ys.begin(), ys.end()), it->first) << "column " << it.key();
            EXPECT_EQ(*std::max_element(ys.begin(), ys.end()), it->second) << "column " << it.key();
        }
    }

    // A short log keeps every point, and where no reduction is needed they are drawn as they are.
    HistoryChartCollector shortLog({"V"}, 3000, std::nullopt);
    // A 3000-record log has no summary, and every finite point is kept in record order.
    QList<QPointF> points;
    for (qint64 i = 0; i < 3000; ++i) {
        const double value = valueOf(i);
        shortLog.add(i, std::nullopt, &value);
        if (std::isfinite(value))
            points.append(QPointF(double(i), value));
    }
    const std::optional<HistoryChartSegment> whole = makeHistoryChartSegment(std::move(shortLog).finish(), "D1.log", now, {});
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->series[0].summary.isEmpty());
    EXPECT_EQ(whole->series[0].points, points);
    // 1600 columns allow up to two points each, 3200, which is more than the 3000 here, so nothing
    // is reduced.
    EXPECT_EQ(reduceToColumns(whole->series[0].points, 0, 2999, 1600), points);
}

// --- Dialog texts

TEST(HistoryDialogs, HexPartsDumpAndStatusBits)
{
    // The split size is one record, 16 bytes. With no channels, or with a zero-length one, it
    // falls back to 512.
    EXPECT_EQ(dataLogSplitBytes(parseFieldDefs({"T:F32:4:1", "RT:U32:4:0"})), 16);
    EXPECT_EQ(dataLogSplitBytes({}), 512);
    EXPECT_EQ(dataLogSplitBytes(parseFieldDefs({"Z:U32:0:0"})), 512);

    // 40 bytes in 16-byte parts give 0..15, 16..31 and 32..39, each titled with its inclusive byte
    // range.
    HexPartModel parts(QByteArray(40, '\x01'), 16);
    EXPECT_EQ(parts.partCount(), 3);
    EXPECT_EQ(parts.title(2), QStringLiteral("Part 3/3  [32..39]"));
    // Empty data still forms one part.
    HexPartModel whole(QByteArray(), 16);
    EXPECT_EQ(whole.partCount(), 1);

    QByteArray twenty;
    for (int i = 0; i < 20; ++i)
        twenty.append(char(i));
    // 16 bytes per line after an eight-digit hex offset, with no newline after the last line.
    EXPECT_EQ(toHexDump(twenty), QStringLiteral("00000000: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n"
                                                "00000010: 10 11 12 13"));
    EXPECT_EQ(toHexDump({}), QString());
    // Eight binary digits per byte of width: a 2-byte word gives 16 digits and a 1-byte word gives
    // 8.
    EXPECT_EQ(formatErrorBits(5, 2), QStringLiteral("0b0000000000000101"));
    EXPECT_EQ(formatErrorBits(9, 1), QStringLiteral("0b00001001"));

    // Of 100000 bytes, the first 65536 are shown and the remaining 34464 are counted as not shown.
    const QByteArray big(100000, 'a');
    const QString preview = dataLogTextPreview(big);
    EXPECT_TRUE(preview.startsWith(QString(65536, QLatin1Char('a'))));
    EXPECT_TRUE(preview.contains(QStringLiteral("34464 more bytes not shown"))) << preview.right(120).toStdString();
    EXPECT_EQ(dataLogTextPreview("abc"), QStringLiteral("abc"));
}

TEST(HistoryDialogs, DecodedDialogCountsRecordsAndOffersErrDetails)
{
    LoadedDataLog log;
    log.entry.name = QStringLiteral("D1.log");
    log.entry.channels = {"T:F32:4:1", "RT:U32:4:0", "ERR:U16:2:0"};
    log.fileName = log.entry.name;
    log.layout = makeDataLogLayout(parseFieldDefs(log.entry.channels));
    // Runtime 90061 s = 86400 + 3600 + 60 + 1, shown as 1d 1h 1m 1s. Status 5 in a two-byte field
    // shows as 0x0005.
    log.bytes = LogBytes().f32(1).f32(1).f32(1).u(90061, 4).u(5, 2).f32(2).f32(2).f32(2).u(0, 4).u(0, 2);
    // Four trailing bytes add the remainder line; the plain-text case without a remainder omits
    // it.
    log.bytes.append("\0\0\0\0", 4);
    DecodedLogDialog dialog(log);
    EXPECT_EQ(dialog.summaryTexts(),
              (QStringList{"Bytes: 40", "Fields: 3", "Records: 2", "Remainder bytes: 4"}));
    ASSERT_TRUE(dialog.table());
    EXPECT_EQ(dialog.model()->rowCount(), 2);
    EXPECT_EQ(dialog.model()->data(dialog.model()->index(0, 3), Qt::DisplayRole).toString(), QStringLiteral("1d 1h 1m 1s"));
    EXPECT_EQ(dialog.model()->data(dialog.model()->index(0, 4), Qt::DisplayRole).toString(), QStringLiteral("0x0005"));
    EXPECT_TRUE(dialog.errDetailsButton()->isEnabled());

    LoadedDataLog text = log;
    text.entry.channels.clear();
    // No channels means no records, so the bytes are shown as text.
    text.layout = makeDataLogLayout({});
    text.bytes = "plain text";
    DecodedLogDialog plain(text);
    EXPECT_EQ(plain.summaryTexts(), (QStringList{"Bytes: 10", "Fields: 0", "Records: 0"}));
    ASSERT_TRUE(plain.textView());
    EXPECT_EQ(plain.textView()->toPlainText(), QStringLiteral("plain text"));

    // A file shorter than one record (18 bytes) is all remainder, shown with the file as text.
    LoadedDataLog shortLog = log;
    shortLog.bytes = "short";
    DecodedLogDialog shortDialog(shortLog);
    EXPECT_EQ(shortDialog.summaryTexts(), (QStringList{"Bytes: 5", "Fields: 3", "Records: 0", "Remainder bytes: 5"}));
    ASSERT_TRUE(shortDialog.textView());

    // Status 0 over 16 bits with no entries shows the no-warnings text.
    ErrDetailsDialog none(0, 16, {});
    EXPECT_TRUE(none.texts().contains(QStringLiteral("Status: 0b0000000000000000\n\nNo warnings or errors set.")));
    // Entries for bits 0 and 2 match the set bits of status 5.
    ErrDetailsDialog some(5, 16, {{0, SensorMessageSeverity::warning, "Low"}, {2, SensorMessageSeverity::error, "High"}});
    const QStringList texts = some.texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Status: 0b0000000000000101")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Bit 0")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Bit 2")));
}

namespace {

// Fails whenever awaited. The co_return is only there to make the function a coroutine.
QCoro::Task<std::shared_ptr<const SensorErrorCatalog>> unloadableCatalogue()
{
    throw Exception(QStringLiteral("err_RQ3xx.json: file not found"));
    co_return std::shared_ptr<const SensorErrorCatalog>();
}

} // namespace

// A status word with bits set whose catalogue cannot be loaded shows its bits and the
// failure, not "No warnings or errors set."; a word without bits needs no catalogue.
TEST(HistoryDialogs, ErrDetailsSayWhenTheStatusCatalogueCouldNotBeLoaded)
{
    QWidget context;
    context.show();
    // Status 5 needs the catalogue, so its failure is shown. Status 0 gets the no-warnings text
    // without one.
    for (const quint64 word : {quint64(5), quint64(0)}) {
        SCOPED_TRACE(word);
        // The dialog is opened by a coroutine. The test finds it as a child of the context widget,
        // rejects it, then lets the task finish.
        QCoro::Task<> showing = ErrDetailsDialog::showAbove(&context, word, 16, unloadableCatalogue);
        ErrDetailsDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = context.findChild<ErrDetailsDialog *>()) != nullptr; }));
        const QStringList texts = dialog->texts();
        if (word != 0) {
            EXPECT_TRUE(texts.contains(QStringLiteral("Status: 0b0000000000000101"))) << texts.join(" | ").toStdString();
            EXPECT_TRUE(texts.contains(
                QStringLiteral("The status catalogue could not be loaded: err_RQ3xx.json: file not found")));
            EXPECT_FALSE(texts.join(QLatin1Char('\n')).contains(QStringLiteral("No warnings or errors set.")));
        } else {
            EXPECT_TRUE(texts.contains(QStringLiteral("Status: 0b0000000000000000\n\nNo warnings or errors set.")));
        }
        dialog->reject();
        runTask(std::move(showing));
        // Carries out the dialog's deferred deletion before the next round, so findChild cannot
        // return the old dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// --- The page

TEST_F(HistoryVmTest, PageShowsItsViewsAndAFailedListLoadKeepsTheList)
{
    auto sensor = sensorWithLogs();
    HistoryPage page(servicesFor(sensor));
    page.resize(900, 600);
    page.show();
    HistoryPageVm &vm = *page.viewModel();
    // Before any load, the logger view shows the placeholder message.
    EXPECT_EQ(page.loggerMessage(), QStringLiteral("No data loaded yet."));
    page.loadHistoryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !vm.busy() && vm.historyText(); }));
    EXPECT_EQ(page.entryLoadButtons().size(), 4);
    EXPECT_EQ(page.statusLabel()->text(), QStringLiteral("Load completed"));

    page.entryLoadButtons()[0]->click(); // History.log is no data log
    ASSERT_TRUE(waitUntil([&] { return vm.errorText().has_value(); }));
    EXPECT_TRUE(page.loggerMessage().isEmpty()) << "the list stays";
    EXPECT_EQ(page.statusLabel()->text(), QStringLiteral("Invalid data log file name: History.log"));

    // Index 1 of the navigation bar is the chart view; switching to it loads the first data log.
    page.navigationBar()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return vm.chartLoaded() && !vm.busy(); }));
    EXPECT_FALSE(page.previousButton()->isEnabled());
    EXPECT_TRUE(page.nextButton()->isEnabled());
    EXPECT_TRUE(page.chartTexts().contains(QStringLiteral("D1.log (1/3)")));
    // T gives three lines. The runtime of 2 h lies above every record, so the x axis is a time
    // axis.
    EXPECT_EQ(page.chartView()->plan().lines.size(), 3);
    EXPECT_TRUE(page.chartView()->plan().timeAxis);
    EXPECT_FALSE(page.chartView()->dateLabel()->text().isEmpty());

    // Hiding all three series empties the plan but keeps their names for the settings page.
    vm.applyChartSettings({{"T.avg", false}, {"T.min", false}, {"T.max", false}}, false);
    EXPECT_TRUE(page.chartView()->plan().empty());
    EXPECT_EQ(vm.chartSeriesNames().size(), 3);
}

TEST(HistoryChartSettings, CopiesTheMapAndReportsItOnSave)
{
    // A series missing from the map shows checked; B was mapped to false.
    HistoryChartSettingsPage page({"A", "B"}, {{"B", false}}, true);
    ASSERT_EQ(page.seriesChecks().size(), 2);
    EXPECT_TRUE(page.seriesChecks()[0]->value());
    EXPECT_FALSE(page.seriesChecks()[1]->value());
    std::optional<HistoryChartSettingsResult> saved;
    QObject::connect(&page, &HistoryChartSettingsPage::saved, [&saved](const HistoryChartSettingsResult &r) { saved = r; });
    // Unchecking A and the segment labels. Saving then reports the whole map, with A and B both
    // false.
    page.seriesChecks()[0]->box()->click();
    page.segmentLabelsCheck()->box()->click();
    page.saveButton()->click();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->seriesVisible.value("A"), false);
    EXPECT_EQ(saved->seriesVisible.value("B"), false);
    EXPECT_FALSE(saved->showSegmentLabels);

    HistoryChartSettingsPage empty({}, {}, true);
    EXPECT_TRUE(empty.seriesChecks().isEmpty());
}
