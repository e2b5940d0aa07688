// The live-value worker on the simulator and on interface doubles served through
// the communication factory: what each cycle reads and in which order the page
// hears of it, time-outs, stopping, replacing, and the status word in English
// and German.

#include "qr_sensor/com_service_manager.h"
#include "qr_sensor/qr_sensor.h"

#include "interface_doubles.h"
#include "worker_test_support.h"
#include "qr_com_service/communication_service.h"
#include "sensor_config/config_manager.h"
#include "test_support/test_support.h"
#include "units/units.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <ostream>

namespace {

// Everything the page's callbacks received, in order; `journal` may be shared with a
// double so that reads and callbacks land in one list.
struct Events {
    // Own list by default; start can replace it with a double's journal so the double's read lines
    // and the callbacks interleave in one list.
    std::shared_ptr<QStringList> journal = std::make_shared<QStringList>();
    QList<QList<ValueUpdate>> values;  // sensorValue deliveries
    QList<QList<ValueUpdate>> infos;   // deviceInfo deliveries
    QStringList referenceTexts;
    QList<SensorStatusUpdate> statuses;
    int timeouts = 0;
    // Counts every callback of any kind; tests compare it before and after to prove a worker
    // stayed silent.
    int callbacks = 0;
};

// Indexes of a delivery joined by commas: updates for entries 0, 2 and 3 give 0,2,3.
QString indexList(const QList<ValueUpdate> &updates)
{
    QStringList parts;
    for (const ValueUpdate &u : updates)
        parts << QString::number(u.index);
    return parts.join(QLatin1Char(','));
}

SensorValueModelPtr valueModel(const char *name, QList<AccessUnit> units)
{
    // Fixed format N2, no unit-selection parameter and no visibility rule; an empty units list
    // would make the constructor throw.
    return std::make_shared<SensorValueModel>(QString::fromUtf8(name), QStringLiteral("N2"), std::move(units),
                                              QString(), std::nullopt);
}

// The journal lines from the n-th (0-based) "values" line exclusive to the next one
// inclusive: what one whole cycle read and delivered.
QStringList cycleSlice(const QStringList &journal, int n)
{
    QList<qsizetype> marks;
    for (qsizetype i = 0; i < journal.size(); ++i)
        if (journal.at(i).startsWith(QLatin1String("values ")))
            marks << i;
    if (marks.size() < n + 2)
        return {};
    return journal.mid(marks.at(n) + 1, marks.at(n + 1) - marks.at(n));
}

} // namespace

class WorkerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One temporary directory for the whole suite, prepared once before any test.
        s_dirs = new QTemporaryDir;
        ASSERT_TRUE(prepareWorkerSuite(s_dirs->path()));
    }
    static void TearDownTestSuite()
    {
        delete s_dirs;
        s_dirs = nullptr;
    }

    void SetUp() override
    {
        // Rebuilds the sensor's lists for every test, since tests change selections and
        // visibility. The language goes back to English because some cases change it.
        sensor.setConfiguration(*ConfigManager::instance().config());
        setLanguage(QStringLiteral("en"));
    }

    void TearDown() override
    {
        // Every test must leave the manager without a worker.
        runTask(ComServiceManager::instance().stopWorker());
        EXPECT_EQ(ComServiceManager::instance().worker(), nullptr);
    }

    // The language the page hands the worker (null: the page has none).
    void setLanguage(const QString &code) { *language = code; }

    void selectSimulator()
    {
        // The simulator, family RQ, with no interface definition.
        comserv.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
    }

    // Selects a double of the family's Modbus interface (TCP parameters).
    void selectDouble(DeviceFamilyEnum family)
    {
        // TCP parameters with the RQ3xx Modbus definition for any family; the DoubleCreators a
        // test creates beforehand supplies the double.
        comserv.selectSensor(family, ProtocolType::Modbus,
                             std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), 502),
                             QStringLiteral("assets/data/interfacedef/RQ3xx_modbus.json"), false);
    }

    std::shared_ptr<Events> start(QObject *context, std::shared_ptr<const SensorValueModelList> values,
                                  std::shared_ptr<QStringList> journal = {},
                                  std::shared_ptr<const SensorInfoModelList> infos = {})
    {
        auto events = std::make_shared<Events>();
        if (journal)
            events->journal = journal;
        // The default device information is the sensor's own list; runTask waits until startWorker
        // has finished.
        runTask(startWith(context, events, std::move(values), infos ? infos : sensor.deviceInfos));
        return events;
    }

    // Returns the start as an unstarted task, so a test can create two starts before running
    // either.
    QCoro::Task<> startWith(QObject *context, std::shared_ptr<Events> events,
                            std::shared_ptr<const SensorValueModelList> values,
                            std::shared_ptr<const SensorInfoModelList> infos)
    {
        Events *e = events.get();
        return ComServiceManager::instance().startWorker(
            context, &comserv, std::move(infos),
            [events, e](QString text) {
                ++e->callbacks;
                e->referenceTexts << text;
                // The reference text follows "ref " on the line, so an empty text gives the line
                // "ref ".
                e->journal->append(QStringLiteral("ref ") + text);
            },
            [events, e](SensorStatusUpdate status) {
                ++e->callbacks;
                e->statuses << status;
                e->journal->append(QStringLiteral("status"));
            },
            [events, e] {
                ++e->callbacks;
                ++e->timeouts;
                e->journal->append(QStringLiteral("timeout"));
            },
            [events, e](QList<ValueUpdate> updates) {
                ++e->callbacks;
                // Same rule as the journal: the first update's type decides, and an empty delivery
                // counts as values.
                const bool info = !updates.isEmpty() && updates.first().type == ValueUpdateType::deviceInfo;
                (info ? e->infos : e->values) << updates;
                e->journal->append((info ? QStringLiteral("infos ") : QStringLiteral("values "))
                                   + indexList(updates));
            },
            std::move(values), [language = language] { return *language; });
    }

    static inline QTemporaryDir *s_dirs = nullptr;
    std::shared_ptr<QString> language = std::make_shared<QString>(QStringLiteral("en"));
    CommunicationService comserv;
    QrSensor sensor;
};

TEST_F(WorkerTest, OnTheSimulatorEachCycleGivesReferenceTextStatusThenVisibleValues)
{
    selectSimulator();
    SensorValueModelList &actual = *sensor.actualValues; // Flow, Velocity, Gas Temperature, Consumption, Pressure
    actual[0]->setSelectedAccessUnitId(1);               // Flow in m³/min
    actual[1]->setVisible(false);
    QObject page;
    auto events = start(&page, sensor.actualValues);
    // Three value deliveries and exactly one device-information delivery.
    ASSERT_TRUE(waitUntil([&] { return events->values.size() >= 3 && events->infos.size() == 1; }));

    // Device information once: every entry names a defined parameter.
    const QList<ValueUpdate> &infos = events->infos.first();
    // One update per device-information entry, each with its own index and the entry's id as
    // parameter.
    ASSERT_EQ(infos.size(), sensor.deviceInfos->size());
    for (int i = 0; i < infos.size(); ++i) {
        EXPECT_EQ(infos[i].index, i);
        EXPECT_EQ(infos[i].parameter.sId, sensor.deviceInfos->at(i)->id());
    }
    EXPECT_EQ(paraInt(infos[0].value), 12345678); // IdSerial

    // Every cycle: reference text, status, then the values; the device information
    // comes once, somewhere among them.
    QStringList order;
    // Drops the device-information lines and keeps the first word of the rest, so each cycle reads
    // ref, status, values.
    for (const QString &line : *events->journal)
        if (!line.startsWith(QLatin1String("infos")))
            order << line.section(QLatin1Char(' '), 0, 0);
    for (int i = 0; i + 2 < order.size(); i += 3)
        EXPECT_EQ(order.mid(i, 3), (QStringList{"ref", "status", "values"})) << order.join(u' ').toStdString();

    for (const QString &text : events->referenceTexts)
        EXPECT_EQ(text, QStringLiteral("Default, 1013.25 mbar, 0 ") + units().at(1));
    for (const SensorStatusUpdate &status : events->statuses) {
        EXPECT_TRUE(status.decoded);
        EXPECT_EQ(status.severity(), SensorStatusSeverity::ok);
    }
    for (const QList<ValueUpdate> &cycle : events->values) {
        // Index 1, the hidden Velocity, is missing from every delivery.
        ASSERT_EQ(indexList(cycle), QStringLiteral("0,2,3,4"));
        EXPECT_EQ(cycle[0].parameter.sId, QStringLiteral("IdFlowM3min"));
        EXPECT_EQ(cycle[1].parameter.sId, QStringLiteral("IdGasTempC"));
        for (const ValueUpdate &u : cycle) {
            EXPECT_EQ(u.type, ValueUpdateType::sensorValue);
            EXPECT_TRUE(paraReal(u.value).has_value());
        }
    }
}

TEST_F(WorkerTest, ReadsAre2msApartAndCyclesAPauseOf1sApart)
{
    selectSimulator();
    // Records the delays the worker asks for.
    DelayRecorder delays;
    QObject page;
    auto events = start(&page, sensor.actualValues);
    ASSERT_TRUE(waitUntil([&] { return events->values.size() >= 3; }));
    runTask(ComServiceManager::instance().stopWorker());
    // 2 ms between reads, and a pause of 1 s between every two batches of values.
    const QList<std::chrono::milliseconds> asked = delays.asked();
    // n value deliveries are separated by at least n - 1 pauses of 1 s.
    EXPECT_GE(asked.count(std::chrono::milliseconds(1000)), events->values.size() - 1);
    EXPECT_GT(asked.count(std::chrono::milliseconds(2)), 0);
}

TEST_F(WorkerTest, ReadsOnlyVisibleValuesInTheirSelectedUnitThenReferenceAndStatus)
{
    auto state = std::make_shared<DoubleState>();
    DoubleCreators creators(state);
    selectDouble(DeviceFamilyEnum::RQ);
    // Four values: two variants for Flow, one for Velocity, one with IdNotThere, and two for the
    // gas temperature.
    auto values = std::make_shared<SensorValueModelList>(SensorValueModelList{
        valueModel("Flow", {{"IdFlowM3h", "m³/h"}, {"IdFlowLtrMin", "ltr/min"}}),
        valueModel("Velocity", {{"IdVelocityMs", "m/s"}}),
        valueModel("Not defined", {{"IdNotThere", "-"}}),
        valueModel("Gas Temperature", {{"IdGasTempC", "°C"}, {"IdGasTempF", "°F"}}),
    });
    // Selects index 1 by its name.
    values->at(0)->setSelectedUnitByName(QStringLiteral("ltr/min"));
    values->at(1)->setVisible(false);
    QObject page;
    // No device-information entries, so the journal holds only the cycles.
    auto events = start(&page, values, state->journal, std::make_shared<SensorInfoModelList>());
    ASSERT_TRUE(waitUntil([&] { return events->values.size() >= 3; }));

    // Only IdFlowLtrMin and IdGasTempC are read for the values. Velocity is hidden, and the entry
    // with IdNotThere is neither read nor delivered, so the delivery names indexes 0 and 3.
    const QStringList expected = {
        "read IdFlowLtrMin", "read IdGasTempC", "read IdRefPress", "read IdRefTemp", "read IdUnitPress",
        "read IdUnitTemp",   "read IdGasActual", "ref Default, 1013.25 mbar, 0 °C", "read status word",
        "status",            "values 0,3"};
    EXPECT_EQ(cycleSlice(*state->journal, 0), expected);

    // A new selection counts from the next cycle on.
    values->at(0)->setVisible(false);
    values->at(3)->setSelectedAccessUnitId(1);
    // Two more deliveries make sure at least one whole cycle ran after the change.
    const qsizetype seen = events->values.size();
    ASSERT_TRUE(waitUntil([&] { return events->values.size() >= seen + 2; }));
    // The slice ending with the latest delivery, so it is a cycle started after the change.
    const QStringList later = cycleSlice(*state->journal, int(events->values.size()) - 2);
    ASSERT_FALSE(later.isEmpty());
    EXPECT_EQ(later.first(), QStringLiteral("read IdGasTempF"));
    EXPECT_EQ(later.last(), QStringLiteral("values 3"));
}

TEST_F(WorkerTest, ReferenceTextFromTheReferenceConditions)
{
    struct Case {
        const char *what;
        QHash<QString, std::optional<ParaValue>> answers;
        QString text;
    };
    const QString degC = units().at(1);
    // Each case answers only the listed ids differently from the double's defaults.
    const QList<Case> cases = {
        {"all parts",
         {{"IdGasActual", ParaValue(QString::fromLatin1(" Air\0\0", 6))},
          {"IdRefPress", ParaValue(1013.25)},
          {"IdRefTemp", ParaValue(20.0)},
          {"IdUnitTemp", ParaValue(qint64(1))}},
         QStringLiteral("Air, 1013.25 mbar, 20 ") + degC},
        {"fahrenheit, integer pressure",
         {{"IdGasActual", ParaValue(QStringLiteral("N2"))},
          {"IdRefPress", ParaValue(qint64(1000))},
          {"IdRefTemp", ParaValue(68.4)},
          {"IdUnitTemp", ParaValue(qint64(2))}},
         QStringLiteral("N2, 1000.00 mbar, 68 ") + units().at(2)},
        {"no gas answer", {{"IdGasActual", std::nullopt}}, QString()},
        {"pressure not a number", {{"IdRefPress", ParaValue(QStringLiteral("x"))}}, QString()},
        {"pressure unit unreadable", {{"IdUnitPress", std::nullopt}}, QString()},
        {"temperature unit unreadable", {{"IdUnitTemp", ParaValue(QStringLiteral("C"))}}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh state and double for each case, so answers do not carry over.
        auto state = std::make_shared<DoubleState>();
        state->answers = c.answers;
        DoubleCreators creators(state);
        selectDouble(DeviceFamilyEnum::RQ);
        QObject page;
        auto events = start(&page, sensor.displayValues, state->journal);
        ASSERT_TRUE(waitUntil([&] { return !events->values.isEmpty(); }));
        // Stopped before the next case starts its own worker.
        runTask(ComServiceManager::instance().stopWorker());
        ASSERT_FALSE(events->referenceTexts.isEmpty());
        EXPECT_EQ(events->referenceTexts.first(), c.text);
    }
}

TEST_F(WorkerTest, TemperatureUnitOutsideTheTableFailsTheCycleButKeepsItsValues)
{
    auto state = std::make_shared<DoubleState>();
    // A temperature unit code of 500 has no entry in the unit table.
    state->answers = {{"IdUnitTemp", ParaValue(qint64(500))}};
    DoubleCreators creators(state);
    selectDouble(DeviceFamilyEnum::RQ);
    RecordedLog log;
    QObject page;
    auto events = start(&page, sensor.displayValues, state->journal);
    ASSERT_TRUE(waitUntil([&] { return events->values.size() >= 2; }));
    // The failure ends the cycle after the values: no reference text and no status are delivered,
    // yet every display value is.
    EXPECT_TRUE(events->referenceTexts.isEmpty());
    EXPECT_TRUE(events->statuses.isEmpty());
    EXPECT_EQ(events->values.first().size(), sensor.displayValues->size());
    EXPECT_TRUE(log.contains(QStringLiteral("ComServiceWorker: Fehler im Worker: Temperature unit 500")));
}

TEST_F(WorkerTest, OtherFamiliesGetAnEmptyReferenceTextAndAnUndecodedStatus)
{
    auto state = std::make_shared<DoubleState>();
    DoubleCreators creators(state);
    // Same double, but family TH.
    selectDouble(DeviceFamilyEnum::TH);
    QObject page;
    auto events = start(&page, sensor.displayValues, state->journal);
    ASSERT_TRUE(waitUntil([&] { return events->values.size() >= 2; }));
    const QStringList cycle = cycleSlice(*state->journal, 0);
    ASSERT_GE(cycle.size(), 3);
    // The reference text is empty, and status and values still follow in order.
    EXPECT_EQ(cycle.mid(cycle.size() - 3), (QStringList{"ref ", "status", "values 0,1,2"}));
    // No reference reads for this family.
    EXPECT_FALSE(cycle.contains(QStringLiteral("read IdRefPress")));
    for (const SensorStatusUpdate &status : events->statuses)
        EXPECT_EQ(status, SensorStatusUpdate::empty());
}

TEST_F(WorkerTest, StatusWordIsDecodedInTheStoredLanguage)
{
    struct Case {
        const char *what;
        QString language; // null: nothing stored
        std::optional<std::uint32_t> word;
        QStringList warnings, errors;
        bool decoded;
    };
    // The shipped catalogue: bit 0 an error, bit 2 a warning.
    const QList<Case> cases = {
        {"english", QStringLiteral("en"), 5u, {"Flow above the measuring range"}, {"Flow sensor element defective"}, true},
        {"german", QStringLiteral("de"), 5u, {"Durchfluss über dem Messbereich"}, {"Durchfluss-Sensorelement defekt"},
         true},
        {"german upper case", QStringLiteral("DE"), 1u, {}, {"Durchfluss-Sensorelement defekt"}, true},
        {"nothing stored", QString(), 4u, {"Flow above the measuring range"}, {}, true},
        {"empty stored", QStringLiteral(""), 0u, {}, {}, true},
        {"word unreadable", QStringLiteral("de"), std::nullopt, {}, {}, false},
    };
    // Word 5 sets bits 0 and 2, word 1 only bit 0, word 4 only bit 2. An upper-case code still
    // selects German, and a null or empty code gives English. A missing word gives an undecoded
    // status with no texts.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The language the worker asks for while decoding this case.
        setLanguage(c.language);
        auto state = std::make_shared<DoubleState>();
        DoubleCreators creators(state);
        selectDouble(DeviceFamilyEnum::RQ);
        // The double's status word for this case; none makes the read return nothing.
        std::static_pointer_cast<RqModbusDouble>(comserv.currentInterface())->statusWord = c.word;
        RecordedLog log;
        QObject page;
        auto events = start(&page, sensor.displayValues, state->journal);
        // Waits for the first status only, then stops.
        ASSERT_TRUE(waitUntil([&] { return !events->statuses.isEmpty(); }));
        runTask(ComServiceManager::instance().stopWorker());
        const SensorStatusUpdate &status = events->statuses.first();
        EXPECT_EQ(status.warnings, c.warnings);
        EXPECT_EQ(status.errors, c.errors);
        EXPECT_EQ(status.decoded, c.decoded);
        // The null-word message is logged exactly when the word is missing.
        EXPECT_EQ(log.contains(QStringLiteral("ComServiceWorker: getErrorcode returned null.")), !c.word);
    }
}

TEST(StatusDecoding, SmallCatalogueInEnglishAndGerman)
{
    // Severity is read without regard to case. The second bit-2 entry has no severity and is
    // reported as an error, as the cases show. The bit-5 entry has no English text.
    const SensorErrorCatalog catalog = SensorErrorCatalog::fromJsonText(R"({
        "defaultLanguage": "en",
        "entries": [
            {"bit": 0, "severity": "error", "text": {"en": "Probe broken", "de": "Sonde defekt"}},
            {"bit": 2, "severity": "Warning", "text": {"en": "Flow high", "de": "Durchfluss hoch"}},
            {"bit": 2, "text": {"en": "Flow limit reached"}},
            {"bit": 5, "severity": "WARNING", "text": {"de": "Spannung niedrig", "fr": "Tension basse"}}
        ]})");
    struct Case {
        quint64 word;
        const char *language;
        QStringList warnings, errors;
        SensorStatusSeverity severity;
    };
    // DE-at and fr_CH select de and fr by their language part, and English for bit 5 falls back to
    // the first text. Both bit-2 entries are reported, one per list, so one bit can give a warning
    // and an error.
    const QList<Case> cases = {
        {5, "en", {"Flow high"}, {"Probe broken", "Flow limit reached"}, SensorStatusSeverity::error},
        {5, "de", {"Durchfluss hoch"}, {"Sonde defekt", "Flow limit reached"}, SensorStatusSeverity::error},
        {5, "DE-at", {"Durchfluss hoch"}, {"Sonde defekt", "Flow limit reached"}, SensorStatusSeverity::error},
        {32, "en", {"Spannung niedrig"}, {}, SensorStatusSeverity::warning}, // no "en": the first text
        {32, "fr_CH", {"Tension basse"}, {}, SensorStatusSeverity::warning},
        {0, "de", {}, {}, SensorStatusSeverity::ok},
        {2, "de", {}, {}, SensorStatusSeverity::ok}, // bit 1 has no entry
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.word).arg(QString::fromUtf8(c.language)).toStdString());
        // Decodes directly, without a worker or interface.
        const SensorStatusUpdate status =
            ComServiceWorker::_decodeStatusFromCatalog(catalog, c.word, QString::fromUtf8(c.language));
        EXPECT_TRUE(status.decoded);
        EXPECT_EQ(status.warnings, c.warnings);
        EXPECT_EQ(status.errors, c.errors);
        EXPECT_EQ(status.severity(), c.severity);
    }
}

TEST_F(WorkerTest, PeerPausedMidCycleGivesOneTimeoutNoValuesAndStops)
{
    auto state = std::make_shared<DoubleState>();
    DoubleCreators creators(state);
    selectDouble(DeviceFamilyEnum::RQ);
    RecordedLog log;
    QObject page;
    auto events = start(&page, sensor.actualValues, state->journal);
    ASSERT_TRUE(waitUntil([&] { return !events->values.isEmpty() && !events->infos.isEmpty(); }));
    const auto worker = ComServiceManager::instance().worker();

    // The third read from here on finds the peer silent: the third value of the next cycle.
    state->readsUntilPause = 3;
    // Value deliveries so far; the interrupted cycle must add none.
    const qsizetype valuesBefore = events->values.size();
    ASSERT_TRUE(waitUntil([&] { return worker->isLoopDone(); }));
    EXPECT_EQ(events->timeouts, 1);
    EXPECT_EQ(events->values.size(), valuesBefore);
    EXPECT_EQ(events->journal->last(), QStringLiteral("timeout"));
    EXPECT_FALSE(worker->isRunning());
    EXPECT_TRUE(worker->timeoutNotified());
    EXPECT_TRUE(log.contains(QStringLiteral("ComServiceWorker: Timeout detected, worker stopped.")));
    EXPECT_TRUE(log.contains(QStringLiteral("ComServiceWorker: ComServiceWorke completed!")));

    // The page's "No": the peer answers again and a new worker takes over.
    state->paused = false;
    // Clears the pause countdown so the new worker's reads all succeed.
    state->readsUntilPause.reset();
    auto again = start(&page, sensor.actualValues, state->journal);
    ASSERT_TRUE(waitUntil([&] { return !again->values.isEmpty(); }));
    // The new worker reports no time-out, and the old worker's count stays at 1.
    EXPECT_EQ(again->timeouts, 0);
    EXPECT_EQ(events->timeouts, 1);
}

TEST_F(WorkerTest, PeerSilentFromTheStartGivesExactlyOneTimeout)
{
    auto state = std::make_shared<DoubleState>();
    // The double does not answer from the first read on.
    state->paused = true;
    DoubleCreators creators(state);
    selectDouble(DeviceFamilyEnum::RQ);
    RecordedLog log;
    QObject page;
    // Both the device-information pass and the loop run into the time-out.
    auto events = start(&page, sensor.actualValues, state->journal);
    const auto worker = ComServiceManager::instance().worker();
    // Waits until the loop has ended and an unhandled exception has been logged; even then the
    // time-out callback is the only callback.
    ASSERT_TRUE(waitUntil([&] { return worker->isLoopDone() && log.contains(QStringLiteral("Unhandled exception")); }));
    EXPECT_EQ(events->timeouts, 1);
    EXPECT_EQ(events->callbacks, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("ComServiceWorker: ComServiceWorke completed!")));
}

TEST_F(WorkerTest, ALinkThatComesUpLateIsConnectedOnceForThePassAndTheLoop)
{
    auto state = std::make_shared<DoubleState>();
    // The link is down at first.
    state->linkUp = false;
    DoubleCreators creators(state);
    selectDouble(DeviceFamilyEnum::RQ);
    QObject page;
    auto events = start(&page, sensor.actualValues, state->journal);
    ASSERT_TRUE(waitUntil([&] { return !events->values.isEmpty() && !events->infos.isEmpty(); }));
    // The pass and the loop share one connect: one in total and never two at once.
    EXPECT_EQ(state->connects, 1);
    EXPECT_EQ(state->mostConnectsAtOnce, 1);
    // Both waited for the one connect and then read through the link it opened.
    EXPECT_TRUE(events->infos.first().first().value.has_value());
    EXPECT_TRUE(events->values.first().first().value.has_value());
}

TEST_F(WorkerTest, StopDuringACycleEndsItWithoutALateCallback)
{
    auto state = std::make_shared<DoubleState>();
    DoubleCreators creators(state);
    selectDouble(DeviceFamilyEnum::RQ);
    RecordedLog log;
    QObject page;
    auto events = start(&page, sensor.actualValues, state->journal);
    ASSERT_TRUE(waitUntil([&] { return !events->values.isEmpty() && !events->infos.isEmpty(); }));
    const auto worker = ComServiceManager::instance().worker();

    state->gate->closed = true; // the next read hangs in the middle of a cycle
    // Waits until a read is held at the gate, then records the counts at that moment.
    ASSERT_TRUE(waitUntil([&] { return state->gate->waiting == 1; }));
    const int callbacks = events->callbacks;
    const int reads = state->reads;

    // The stop begins at once: the worker no longer runs, but its loop waits for the held read.
    QCoro::Task<> stopping = ComServiceManager::instance().stopWorker();
    EXPECT_FALSE(worker->isRunning());
    EXPECT_FALSE(worker->isLoopDone()); // the read in progress is not cut off
    state->gate->open();
    // After the gate opens, the stop completes; the held read's result is not delivered and no
    // further read starts.
    runTask(std::move(stopping));

    EXPECT_TRUE(worker->isLoopDone());
    EXPECT_EQ(ComServiceManager::instance().worker(), nullptr);
    EXPECT_EQ(events->callbacks, callbacks);
    EXPECT_EQ(state->reads, reads); // nothing read after the held read
    EXPECT_TRUE(log.contains(QStringLiteral("ComServiceWorker: finished!!!")));
}

TEST_F(WorkerTest, StartWorkerWaitsForTheOldLoopAndTheOldWorkerFallsSilent)
{
    selectSimulator();
    QObject first, second;
    auto a = start(&first, sensor.displayValues);
    ASSERT_TRUE(waitUntil([&] { return !a->values.isEmpty(); }));
    const auto old = ComServiceManager::instance().worker();

    // Starting a second worker first ends the old loop: once start returns, the old loop is done
    // and a new worker runs.
    auto b = start(&second, sensor.actualValues);
    EXPECT_TRUE(old->isLoopDone());
    const auto current = ComServiceManager::instance().worker();
    EXPECT_NE(current, old);
    EXPECT_TRUE(current->isRunning());
    const int aCallbacks = a->callbacks;
    ASSERT_TRUE(waitUntil([&] { return b->values.size() >= 2 && !b->infos.isEmpty(); }));
    // The old page's callbacks stay at their count while the new worker delivers.
    EXPECT_EQ(a->callbacks, aCallbacks);
}

TEST_F(WorkerTest, OfTwoOverlappingStartsOnlyTheLaterOneRuns)
{
    selectSimulator();
    QObject first, second, third;
    auto a = start(&first, sensor.displayValues);
    ASSERT_TRUE(waitUntil([&] { return !a->values.isEmpty(); }));

    auto b = std::make_shared<Events>();
    auto c = std::make_shared<Events>();
    // Both starts are created before either runs; the later one, C, stays running and B never
    // calls back.
    QCoro::Task<> startB = startWith(&second, b, sensor.displayValues, sensor.deviceInfos);
    QCoro::Task<> startC = startWith(&third, c, sensor.displayValues, sensor.deviceInfos);
    runTask(std::move(startB));
    runTask(std::move(startC));

    ASSERT_TRUE(waitUntil([&] { return c->values.size() >= 3; }));
    EXPECT_EQ(b->callbacks, 0);
    const auto running = ComServiceManager::instance().worker();
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(running->isRunning());
}

TEST_F(WorkerTest, AWorkerWhosePageIsGoneStopsWithoutCallingBack)
{
    selectSimulator();
    auto page = std::make_unique<QObject>();
    auto events = start(page.get(), sensor.displayValues);
    ASSERT_TRUE(waitUntil([&] { return !events->values.isEmpty(); }));
    const auto worker = ComServiceManager::instance().worker();
    // Destroying the page context must end the worker without any further callback.
    page.reset();
    const int callbacks = events->callbacks;
    ASSERT_TRUE(waitUntil([&] { return worker->isLoopDone(); }));
    EXPECT_FALSE(worker->isRunning());
    EXPECT_EQ(events->callbacks, callbacks);
}

TEST_F(WorkerTest, DeviceInformationEnumerationsShowTheLabelOfTheirLowFourBits)
{
    auto state = std::make_shared<DoubleState>();
    // Answers for two enumerations; only the low four bits count, so 0x23 gives 3 and 0x25 gives
    // 5.
    state->answers = {{"IdFilterType", ParaValue(qint64(0x23))}, {"IdUnitPress", ParaValue(qint64(0x25))}};
    DoubleCreators creators(state);
    selectDouble(DeviceFamilyEnum::RQ);
    auto infos = std::make_shared<SensorInfoModelList>(SensorInfoModelList{
        std::make_shared<SensorInfoModel>(QStringLiteral("Filter"), QStringLiteral("IdFilterType"), QString(),
                                          QStringLiteral("IdFilterType")),
        std::make_shared<SensorInfoModel>(QStringLiteral("Unit"), QStringLiteral("IdUnitPress"), QString(),
                                          QStringLiteral("IdUnitPress")),
        std::make_shared<SensorInfoModel>(QStringLiteral("Nothing"), QStringLiteral("IdNotThere"), QString(),
                                          QStringLiteral("IdNotThere")),
        std::make_shared<SensorInfoModel>(QStringLiteral("Serial"), QStringLiteral("IdSerial"), QString(),
                                          QStringLiteral("IdSerial")),
    });
    QObject page;
    // No values, so only the device-information pass reports.
    auto events = start(&page, std::make_shared<SensorValueModelList>(), state->journal, infos);
    ASSERT_TRUE(waitUntil([&] { return !events->infos.isEmpty(); }));
    const QList<ValueUpdate> &updates = events->infos.first();
    // The IdNotThere entry is left out, so the indexes are 0, 1 and 3.
    ASSERT_EQ(indexList(updates), QStringLiteral("0,1,3"));
    EXPECT_EQ(paraText(updates[0].value), QStringLiteral("Median"));
    EXPECT_EQ(paraText(updates[1].value), QStringLiteral("Unknown")); // 0x25 & 0x0F = 5: no such option
    EXPECT_EQ(paraInt(updates[2].value), 12345678);
}

TEST_F(WorkerTest, NoSensorSelectedFailsEveryCycleAndGoesOn)
{
    // No sensor is selected in this test.
    RecordedLog log;
    QObject page;
    auto events = start(&page, sensor.displayValues);
    const auto worker = ComServiceManager::instance().worker();
    // Waits for two logged cycle failures, since the worker tries again after each one.
    ASSERT_TRUE(waitUntil([&] {
        int failures = 0;
        for (const QString &m : log.messages())
            failures += m == QStringLiteral("ComServiceWorker: Fehler im Worker: Sensor is not selected.");
        return failures >= 2;
    }));
    // The worker keeps running yet never calls the page.
    EXPECT_TRUE(worker->isRunning());
    EXPECT_EQ(events->callbacks, 0);
}
