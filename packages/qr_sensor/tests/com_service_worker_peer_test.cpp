// The live-value worker on an RqModbus connected to the pymodbus fake sensor over
// Modbus TCP: the order in which the page hears of each cycle, what each cycle
// reads (from the sensor's own request log), and a sensor that stops answering.

#include "qr_sensor/com_service_manager.h"
#include "qr_sensor/qr_sensor.h"

#include "common_modbus/common_modbus.h"
#include "qr_com_service/communication_service.h"
#include "rq_modbus/rq_modbus.h"
#include "sensor_config/config_manager.h"
#include "units/units.h"

#include "test_support/fake_sensor_peer.h"
#include "test_support/test_support.h"
#include "worker_test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <ostream>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// What the page's callbacks received, in order.
struct Events {
    // One entry per callback, named ref, status, timeout, infos or values, giving the order across
    // all four callbacks.
    QStringList journal;
    QList<QList<ValueUpdate>> values;
    QList<QList<ValueUpdate>> infos;
    QStringList referenceTexts;
    QList<SensorStatusUpdate> statuses;
    int timeouts = 0;
};

std::shared_ptr<FakeSensorPeer> sharedPeer()
{
    // A TCP peer (rtu false). SetUp resets its fault mode and profile for each test, so a test
    // does not depend on what an earlier one left set.
    return FakeSensorPeer::shared({.rtu = false});
}

} // namespace

class WorkerPeerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One temporary directory for the whole suite; the unit definitions are loaded from its
        // data folder once, before any test.
        s_dirs = new QTemporaryDir;
        ASSERT_TRUE(prepareWorkerSuite(s_dirs->path()));
        ASSERT_TRUE(runTask(ConfigManager::instance().loadUnitdef(s_dirs->path() + QStringLiteral("/data"))));
    }
    static void TearDownTestSuite()
    {
        delete s_dirs;
        s_dirs = nullptr;
    }

    // An RQ310_330_v2 on the sensor, reached as the connect procedure does: the
    // plain interface first, then the family's on the same connection.
    void SetUp() override
    {
        // Builds the sensor's lists from the loaded configuration before connecting, so the worker
        // later gets filled lists.
        sensor.setConfiguration(*ConfigManager::instance().config());
        peer = sharedPeer();
        ASSERT_TRUE(peer && peer->isRunning());
        ASSERT_EQ(peer->command(QStringLiteral("fault none")), QStringLiteral("ok"));
        ASSERT_EQ(peer->command(QStringLiteral("profile RQ310_330_v2")), QStringLiteral("ok"));
        auto params = std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), peer->tcpPort());
        // First selected with family unknown and no interface definition, then switched to RQ with
        // the RQ3xx Modbus definition over the same parameters, so later reads use the RQ register
        // map.
        comserv.selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Modbus, params, QString(), false);
        runTask(comserv.init());
        ASSERT_TRUE(runTask(comserv.connect(false)));
        ASSERT_TRUE(runTask(comserv.switchSensor(DeviceFamilyEnum::RQ, ProtocolType::Modbus, params,
                                                 QStringLiteral("assets/data/interfacedef/RQ3xx_modbus.json"), false)));
        // The test stops here unless the current interface is an RqModbus; addressOf and the tests
        // need its commonModbus register map.
        rq = std::dynamic_pointer_cast<RqModbus>(comserv.currentInterface());
        ASSERT_TRUE(rq);
        // Clears the peer's request log so the reads made while connecting do not count in a test.
        ASSERT_EQ(peer->command(QStringLiteral("trafficclear")), QStringLiteral("ok"));
    }

    void TearDown() override
    {
        // Stops the worker first so it makes no more reads. resume undoes a test's pause, and
        // disconnect runs only when SetUp got as far as the RqModbus.
        runTask(ComServiceManager::instance().stopWorker());
        if (peer)
            peer->resume();
        if (rq)
            runTask(comserv.disconnect());
    }

    std::shared_ptr<Events> start(QObject *page, std::shared_ptr<const SensorValueModelList> values)
    {
        // Each callback captures the shared pointer, keeping the Events alive as long as the
        // callback, and writes through the raw pointer.
        auto events = std::make_shared<Events>();
        Events *e = events.get();
        runTask(ComServiceManager::instance().startWorker(
            page, &comserv, sensor.deviceInfos,
            [events, e](QString text) {
                e->referenceTexts << text;
                e->journal << QStringLiteral("ref");
            },
            [events, e](SensorStatusUpdate status) {
                e->statuses << status;
                e->journal << QStringLiteral("status");
            },
            [events, e] {
                ++e->timeouts;
                e->journal << QStringLiteral("timeout");
            },
            [events, e](QList<ValueUpdate> updates) {
                // A delivery counts as device information when its first update has type
                // deviceInfo; an empty delivery is filed under values.
                const bool info = !updates.isEmpty() && updates.first().type == ValueUpdateType::deviceInfo;
                (info ? e->infos : e->values) << updates;
                e->journal << (info ? QStringLiteral("infos") : QStringLiteral("values"));
            },
            std::move(values), [] { return QStringLiteral("en"); }));
        return events;
    }

    // The register address of a parameter in the loaded map.
    int addressOf(const QString &id) const
    {
        const std::optional<ModbusRegisterConfig> reg = rq->commonModbus()->findRegisterById(id);
        // -1 when the id is not in the register map.
        return reg ? int(reg->address) : -1;
    }

    // The holding-register reads the sensor executed, as "address:count".
    QStringList reads()
    {
        QStringList out;
        // The peer's request log, a JSON array of objects with address and count fields.
        const QJsonArray list = QJsonDocument::fromJson(peer->value(QStringLiteral("requests 3")).toUtf8()).array();
        for (const auto &entry : list) {
            const QJsonObject r = entry.toObject();
            out << QStringLiteral("%1:%2").arg(r.value(QStringLiteral("address")).toInt()).arg(
                       r.value(QStringLiteral("count")).toInt());
        }
        return out;
    }

    static inline QTemporaryDir *s_dirs = nullptr;
    std::shared_ptr<FakeSensorPeer> peer;
    CommunicationService comserv;
    std::shared_ptr<RqModbus> rq;
    QrSensor sensor;
};

TEST_F(WorkerPeerTest, EachCycleReadsTheVisibleValuesThenReferenceAndStatusAndReportsInOrder)
{
    SensorValueModelList &actual = *sensor.actualValues;
    ASSERT_GE(actual.size(), 3);
    // Selects the first value's second unit variant and hides the second value, so the expected
    // cycle differs from the default one.
    actual[0]->setSelectedAccessUnitId(1);
    actual[1]->setVisible(false);
    // Stores 5 in the status register at 1018, setting bits 0 and 2, which give the one warning
    // and one error checked below.
    ASSERT_EQ(peer->command(QStringLiteral("put hr uint32 1018 5")), QStringLiteral("ok"));

    // What one cycle must read: the visible values in their selected unit, then
    // the reference conditions, the gas and the status word, and nothing else.
    QStringList cycle;
    QList<int> visible;
    // Expected reads, as address:len, of each visible value's selected variant, in list order.
    for (int i = 0; i < actual.size(); ++i) {
        if (!actual[i]->isVisible())
            continue;
        const QString id = actual[i]->selectedAccessUnit().uid;
        const std::optional<ModbusRegisterConfig> reg = rq->commonModbus()->findRegisterById(id);
        ASSERT_TRUE(reg) << id.toStdString();
        cycle << QStringLiteral("%1:%2").arg(reg->address).arg(reg->len);
        visible << i;
    }
    // At least one value must be hidden, or the check that hidden values are never read would
    // check nothing.
    ASSERT_LT(visible.size(), actual.size());
    for (const char *id : {"IdRefPress", "IdRefTemp", "IdUnitPress", "IdUnitTemp", "IdGasActual"}) {
        const auto reg = rq->commonModbus()->findRegisterById(QString::fromLatin1(id));
        ASSERT_TRUE(reg) << id;
        cycle << QStringLiteral("%1:%2").arg(reg->address).arg(reg->len);
    }
    // The status word: address 1018, two registers, as written by the put command above.
    const QString statusRead = QStringLiteral("1018:2");

    QObject page;
    auto events = start(&page, sensor.actualValues);
    // The device-information pass interleaves with the first cycles; the log
    // starts again once it has delivered.
    ASSERT_TRUE(waitUntil([&] { return !events->infos.isEmpty(); }));
    ASSERT_EQ(peer->command(QStringLiteral("trafficclear")), QStringLiteral("ok"));
    // Counts deliveries from the clear on. At least four more deliveries mean at least four status
    // reads in the log.
    const qsizetype delivered = events->values.size();
    ASSERT_TRUE(waitUntil([&] { return events->values.size() >= delivered + 4; }));
    // Stopping before the log is read keeps it from growing meanwhile.
    runTask(ComServiceManager::instance().stopWorker());

    // The sensor's log, cut at the status-word reads: every whole cycle reads
    // exactly the list.
    const QStringList log = reads();
    QList<qsizetype> marks;
    for (qsizetype i = 0; i < log.size(); ++i)
        if (log.at(i) == statusRead)
            marks << i;
    ASSERT_GE(marks.size(), 3);
    // Each pair of neighbouring status reads brackets one cycle: with marks at 6 and 14,
    // log.mid(7, 7) must equal cycle. The partial cycles before the first mark and after the last
    // are not checked.
    for (int k = 0; k + 1 < marks.size(); ++k)
        EXPECT_EQ(log.mid(marks[k] + 1, marks[k + 1] - marks[k] - 1), cycle) << "cycle " << k + 1;
    for (int i = 0; i < actual.size(); ++i) {
        if (visible.contains(i))
            continue;
        // No unit variant of a hidden value may appear in the log, whichever is selected; the
        // check looks for two-register reads only.
        for (const AccessUnit &unit : actual[i]->accessUnitList())
            EXPECT_FALSE(log.contains(QStringLiteral("%1:2").arg(addressOf(unit.uid)))) << unit.uid.toStdString();
    }

    // The page hears of each cycle as reference text, status, values; the device
    // information once.
    QStringList order = events->journal;
    // The device information must arrive exactly once; removing it leaves only the per-cycle
    // triplets.
    EXPECT_EQ(order.removeAll(QStringLiteral("infos")), 1);
    ASSERT_GE(order.size(), 9);
    // Steps of three from the start; a trailing incomplete group is not checked.
    for (int i = 0; i + 2 < order.size(); i += 3)
        EXPECT_EQ(order.mid(i, 3), (QStringList{"ref", "status", "values"})) << order.join(u' ').toStdString();

    for (const QString &text : events->referenceTexts)
        EXPECT_EQ(text, QStringLiteral("Air, 1013.25 mbar, 20 ") + units().at(1));
    for (const SensorStatusUpdate &status : events->statuses) {
        EXPECT_TRUE(status.decoded);
        EXPECT_EQ(status.warnings, QStringList{QStringLiteral("Flow above the measuring range")});
        EXPECT_EQ(status.errors, QStringList{QStringLiteral("Flow sensor element defective")});
    }
    for (const QList<ValueUpdate> &updates : events->values) {
        // Each delivery holds one update per visible value, and its index is the position in the
        // actual values list, not in the delivery.
        ASSERT_EQ(updates.size(), visible.size());
        for (int k = 0; k < updates.size(); ++k) {
            EXPECT_EQ(updates[k].index, visible[k]);
            EXPECT_EQ(updates[k].parameter.sId, actual[visible[k]]->selectedAccessUnit().uid);
            EXPECT_TRUE(paraReal(updates[k].value).has_value());
        }
    }
    // The first visible value is the flow in its second unit, as the sensor stores it.
    EXPECT_EQ(events->values.first().first().parameter.sId, QStringLiteral("IdFlowM3min"));
    EXPECT_EQ(paraReal(events->values.first().first().value), 0.25);

    const QList<ValueUpdate> &infos = events->infos.first();
    ASSERT_FALSE(infos.isEmpty());
    // The first device-information entry is the serial number.
    EXPECT_EQ(infos.first().parameter.sId, QStringLiteral("IdSerial"));
    EXPECT_EQ(paraInt(infos.first().value), 12345678);
}

TEST_F(WorkerPeerTest, APausedSensorGivesExactlyOneTimeoutAndTheWorkerStops)
{
    // A 100 ms response timeout and the fast clock make the time-out appear soon after the pause.
    rq->modbusClient()->setResponseTimeout(100ms);
    rq->commonModbus()->setClock(&fastNow);
    RecordedLog log;
    QObject page;
    auto events = start(&page, sensor.actualValues);
    // Waits for steady state: two cycles and the device information delivered.
    ASSERT_TRUE(waitUntil([&] { return events->values.size() >= 2 && !events->infos.isEmpty(); }));
    const auto worker = ComServiceManager::instance().worker();
    ASSERT_TRUE(worker);

    // The peer stops answering; the worker must notice, report once and end its loop.
    ASSERT_TRUE(peer->pause());
    ASSERT_TRUE(waitUntil([&] { return worker->isLoopDone(); }));
    EXPECT_EQ(events->timeouts, 1);
    EXPECT_EQ(events->journal.last(), QStringLiteral("timeout")) << "nothing after the time-out";
    EXPECT_FALSE(worker->isRunning());
    EXPECT_TRUE(worker->timeoutNotified());
    EXPECT_TRUE(comserv.isTimeoutDetected());
    EXPECT_TRUE(log.contains(QStringLiteral("ComServiceWorker: Timeout detected, worker stopped.")));
    EXPECT_TRUE(log.contains(QStringLiteral("ComServiceWorker: ComServiceWorke completed!")));

    // The stopped worker stays silent while the sensor comes back.
    const QStringList journal = events->journal;
    ASSERT_TRUE(peer->resume());
    EXPECT_EQ(peer->command(QStringLiteral("ping")), QStringLiteral("ok"));
    // A direct read succeeds again, after which the service no longer reports a time-out.
    EXPECT_EQ(runTask(rq->getErrorcode()), std::optional<std::uint32_t>(0u)) << "the link answers again";
    EXPECT_FALSE(comserv.isTimeoutDetected());
    EXPECT_EQ(events->journal, journal);
}
