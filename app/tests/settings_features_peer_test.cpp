// The Settings-tab features (average values, gas selection, zero point) against the
// pymodbus fake sensor: the requests each poll and write makes, in order, and what the
// writes put into the sensor's registers.

#include "param_test_support.h"
#include "settings_peer_support.h"

#include "pages/settings_features/avg_values_set_vm.h"
#include "pages/settings_features/gas_set_vm.h"
#include "pages/settings_features/zero_point_set_vm.h"

#include "qr_utils/async.h"
#include "qr_utils/one_shot.h"
#include "rq_modbus/rq_modbus.h"

namespace {

// Ends when closed completes or after 30 seconds; the wait's result is dropped. As the notice
// handler's task it holds the zero-point operation until the test completes closed.
QCoro::Task<> waitFor(OneShot<bool> closed)
{
    co_await closed.wait(std::chrono::seconds(30));
}

// Expected log of plain reads: function code 3 (read holding registers) for each address, in the
// given order, since the log comparisons are order-sensitive.
QList<Request> reads(std::initializer_list<int> addresses)
{
    QList<Request> out;
    for (int address : addresses)
        out << Request{3, address};
    return out;
}

// Pads the name with spaces to 16 bytes, one gas slot of 8 registers, and hex-encodes it for the
// peer's bytes command: "Air" becomes its three letters and 13 spaces, and an empty name becomes
// 16 spaces.
QString gasText(const char *name)
{
    return QString::fromLatin1(QByteArray(name).leftJustified(16, ' ').toHex());
}

} // namespace

class SettingsFeaturesPeerTest : public RqPeerSuite<::testing::Test> {
protected:
    // The delay scale is 0.001 during each test and goes back to 1.0 only after the suite's own
    // teardown, so later tests do not inherit it.
    void SetUp() override { setDelayScale(0.001); }
    void TearDown() override
    {
        RqPeerSuite::TearDown();
        setDelayScale(1.0);
    }

    void connectTo(Link link)
    {
        ASSERT_NO_FATAL_FAILURE(startPeer(QStringLiteral("ABCD")));
        ASSERT_NO_FATAL_FAILURE(connectPeer(comserv, link));
    }

    // put fails the test unless the peer answers ok; get returns the peer's text, such as "1440"
    // for a uint16 or hex digits for bytes.
    void put(const QString &line) { ASSERT_EQ(peer->command(QStringLiteral("put hr ") + line), QStringLiteral("ok")); }
    void clearLog() { ASSERT_EQ(peer->command(QStringLiteral("trafficclear")), QStringLiteral("ok")); }
    QString get(const QString &line) { return peer->value(QStringLiteral("get hr ") + line); }

    // Requests logged since the last clearLog, in arrival order, as function code and address.
    QList<Request> requests() { return peerRequests(*peer); }

    CommunicationService comserv;
};

TEST_F(SettingsFeaturesPeerTest, AveragePollReadsInOrderAndThePressureRowFollowsTheOptionBit)
{
    ASSERT_NO_FATAL_FAILURE(connectTo(Link::tcp));
    put(QStringLiteral("float32 1050 1.5"));
    AvgValuesSetVm vm(comserv);
    runTask(vm.pollOnce());
    // Register 34 comes last among these fifteen reads, and its value decides within the same poll
    // whether the last three reads follow; that is why the poll right after the put already leaves
    // them out.
    const QList<Request> common =
        reads({1050, 1052, 1054, 2000, 1056, 1058, 1060, 2001, 1062, 2003, 1064, 1066, 1068, 2002, 34});
    EXPECT_EQ(requests(), common + reads({1070, 1072, 2005}));
    EXPECT_TRUE(vm.hasPressure());
    // The 1.5 put at 1050 is the first value read and becomes the flow row's minimum.
    EXPECT_EQ(vm.row(AvgValuesSetVm::flow).min, 1.5);
    EXPECT_EQ(vm.row(AvgValuesSetVm::flow).unit, QStringLiteral("m³/h"));

    // 0x1F: no pressure board; the row goes on the next poll.
    put(QStringLiteral("uint16 34 31"));
    clearLog();
    runTask(vm.pollOnce());
    EXPECT_EQ(requests(), common);
    EXPECT_FALSE(vm.hasPressure());
}

TEST_F(SettingsFeaturesPeerTest, TheAveragingTimeIsWrittenWithinItsLimitsAndReadBack)
{
    ASSERT_NO_FATAL_FAILURE(connectTo(Link::tcp));
    AvgValuesSetVm vm(comserv);
    runTask(vm.init());
    EXPECT_EQ(vm.avgTimespan(), 60);
    // 0 and 1441 are refused before any request, each with a message, while 1440 is written.
    for (int refused : {0, 1441}) {
        vm.setAvgTimespan(refused);
        clearLog();
        runTask(vm.writeAvgTimespan());
        EXPECT_TRUE(requests().isEmpty()) << refused;
        EXPECT_FALSE(vm.message().isEmpty());
    }
    vm.setAvgTimespan(1440);
    EXPECT_TRUE(vm.isTimespanDirty());
    clearLog();
    runTask(vm.writeAvgTimespan());
    // A single-register write (6), then a read (3) of the same register; afterwards the value is
    // no longer dirty and the message is empty.
    EXPECT_EQ(requests(), QList<Request>({{6, 2018}, {3, 2018}}));
    EXPECT_EQ(get(QStringLiteral("uint16 2018")), QStringLiteral("1440"));
    EXPECT_FALSE(vm.isTimespanDirty());
    EXPECT_TRUE(vm.message().isEmpty());

    // The reset registers take the two zero bytes.
    put(QStringLiteral("uint16 2026 5"));
    runTask(vm.clearAv());
    EXPECT_EQ(get(QStringLiteral("bytes 2026 2")), QStringLiteral("0000"));
}

TEST_F(SettingsFeaturesPeerTest, GasesAreWrittenAndReadBackByTheirSlotIndex)
{
    ASSERT_NO_FATAL_FAILURE(connectTo(Link::tcp));
    // Slots start at 2200 and lie 8 registers apart: Air in slot 0, slot 1 empty, Nitrogen in slot
    // 2; 2022 = 2 selects slot 2.
    put(QStringLiteral("bytes 2200 ") + gasText("Air"));
    put(QStringLiteral("bytes 2208 ") + gasText(""));
    put(QStringLiteral("bytes 2216 ") + gasText("Nitrogen"));
    for (int slot = 3; slot < GasSetVm::gasSlots; ++slot)
        put(QStringLiteral("bytes %1 ").arg(2200 + 8 * slot) + gasText(""));
    put(QStringLiteral("uint16 2022 2"));
    GasSetVm vm(comserv);
    runTask(vm.load());
    ASSERT_EQ(vm.options().size(), 2 + 7);
    EXPECT_EQ(vm.options()[1].label, QStringLiteral("Nitrogen (real)"));
    // Slot 2 is Nitrogen, the second non-empty name.
    ASSERT_TRUE(vm.selected());
    EXPECT_EQ(vm.selected()->value, 1);

    struct Case {
        qint64 choice;
        const char *index;
        const char *sub;
    };
    // Option values differ from slot indexes: choice 1, the second named gas, writes index 2, and
    // 107 writes index 0 with sub-gas 7.
    for (const Case &c : {Case{0, "0", "0"}, Case{1, "2", "0"}, Case{107, "0", "7"}}) {
        vm.choose(c.choice);
        ASSERT_TRUE(runTask(vm.setGas())) << c.choice;
        EXPECT_EQ(get(QStringLiteral("uint16 2022")), QLatin1String(c.index)) << c.choice;
        EXPECT_EQ(get(QStringLiteral("uint16 2023")), QLatin1String(c.sub)) << c.choice;
        ASSERT_TRUE(vm.selected());
        EXPECT_EQ(vm.selected()->value, c.choice);
        EXPECT_FALSE(vm.isDirty());
    }

    // Half a write: the index is taken, the sub-gas register fails. The failure is shown
    // and what the sensor holds now is read again.
    ASSERT_EQ(peer->command(QStringLiteral("failregs 2023 1")), QStringLiteral("ok"));
    vm.choose(1);
    clearLog();
    EXPECT_FALSE(runTask(vm.setGas()));
    ASSERT_EQ(peer->command(QStringLiteral("failregs off")), QStringLiteral("ok"));
    EXPECT_FALSE(vm.message().isEmpty());
    // Only 2022 is read again; it holds 2 from the half write, so the saved choice is 1 rather
    // than the earlier 107.
    EXPECT_EQ(requests(), QList<Request>({{6, 2022}, {6, 2023}, {3, 2022}}));
    ASSERT_TRUE(vm.saved());
    EXPECT_EQ(vm.saved()->value, 1);
}

TEST_F(SettingsFeaturesPeerTest, ZeroPointSetAndCalibrateWriteModeThenValueAndMinusOneIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(connectTo(Link::tcp));
    put(QStringLiteral("float32 1074 1000"));
    put(QStringLiteral("uint16 2019 1"));
    ZeroPointSetVm vm(comserv);
    runTask(vm.init());
    EXPECT_EQ(vm.mode(), ZeroPointMode::lowFlowCutOff);
    runTask(vm.pollOnce());
    ASSERT_TRUE(vm.zeroPointUnit());

    clearLog();
    runTask(vm.setZeroPoint(0.5));
    // The range register 1074 is read first, then the mode goes out with a single write (6) and
    // the value with a multiple write (16); 0.5 is 3f000000 in IEEE 754 big-endian form.
    EXPECT_EQ(requests(), QList<Request>({{3, 1074}, {6, 2019}, {16, 2020}}));
    EXPECT_EQ(get(QStringLiteral("bytes 2020 4")), QStringLiteral("3f000000"));
    EXPECT_EQ(vm.calibrationStatus(), ZPointCalibrStatusEnum::set);

    // At the measuring range: the notice, nothing written; the operation (and with it the
    // polling) waits until the notice is closed.
    OneShot<bool> closed;
    QString shown;
    // setZeroPoint awaits the task this handler returns, so the operation stays counted as running
    // until closed is completed.
    vm.setNoticeHandler([closed, &shown](QString title, QString text) {
        shown = title + QStringLiteral(": ") + text;
        return waitFor(closed);
    });
    clearLog();
    bool done = false;
    // A capture-less coroutine lambda that takes pointers keeps its arguments in the coroutine
    // frame, so nothing refers to the lambda object after this statement.
    runDetached([](ZeroPointSetVm *vm, bool *done) -> QCoro::Task<> {
        co_await vm->setZeroPoint(1000);
        *done = true;
    }(&vm, &done));
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringLiteral("Information: Max Val = 1000.0 m³/h"));
    EXPECT_FALSE(done);
    EXPECT_EQ(vm.operationsRunning(), 1);
    closed.complete(true);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(vm.maxValueNotice(), QStringLiteral("Max Val = 1000.0 m³/h"));
    EXPECT_EQ(requests(), reads({1074}));

    // -1 would start a calibration: refused, nothing read or written.
    clearLog();
    // -1 is refused before even the range read, and the 0.5 from the first write stays in the
    // sensor.
    runTask(vm.setZeroPoint(-1.0));
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_FALSE(vm.message().isEmpty());
    EXPECT_EQ(get(QStringLiteral("bytes 2020 4")), QStringLiteral("3f000000"));

    // Exactly the minimum, 0, is written.
    clearLog();
    runTask(vm.setZeroPoint(0.0));
    EXPECT_EQ(requests(), QList<Request>({{3, 1074}, {6, 2019}, {16, 2020}}));
    EXPECT_EQ(get(QStringLiteral("bytes 2020 4")), QStringLiteral("00000000"));
}

TEST_F(SettingsFeaturesPeerTest, CalibrateWritesMinusOneOverRtu)
{
    ASSERT_NO_FATAL_FAILURE(connectTo(Link::rtu));
    ZeroPointSetVm vm(comserv);
    clearLog();
    runTask(vm.calibrateZeroPoint());
    // Unlike setting, calibrating reads no range first: mode 0 goes to 2019 and -1.0 to 2020,
    // stored as bf800000.
    EXPECT_EQ(requests(), QList<Request>({{6, 2019}, {16, 2020}}));
    EXPECT_EQ(get(QStringLiteral("uint16 2019")), QStringLiteral("0"));
    EXPECT_EQ(get(QStringLiteral("bytes 2020 4")), QStringLiteral("bf800000"));
    EXPECT_EQ(vm.calibrationStatus(), ZPointCalibrStatusEnum::running);
}

// Answers slowed to 1.5 s: ticks during a poll start no second poll, and a write waits
// for the running poll (and says so) before its first request.
TEST_F(SettingsFeaturesPeerTest, APollRunsAloneAndAWriteWaitsForIt)
{
    ASSERT_NO_FATAL_FAILURE(connectTo(Link::tcp));
    put(QStringLiteral("float32 1074 1000"));
    ZeroPointSetVm vm(comserv);
    vm.setMode(ZeroPointMode::zeroPoint);
    // With each answer taking 1.5 s, the poll started next is still waiting when the following
    // lines run.
    ASSERT_EQ(peer->command(QStringLiteral("delay 1500")), QStringLiteral("ok"));
    runDetached(vm.pollOnce());
    ASSERT_TRUE(vm.isPollRunning());
    runTask(vm.pollOnce()); // a tick during the poll: skipped at once
    bool waited = false;
    bool done = false;
    runDetached([](ZeroPointSetVm *vm, bool *done) -> QCoro::Task<> {
        co_await vm->setZeroPoint(0.25);
        *done = true;
    }(&vm, &done));
    // Read right after runDetached returns; the write must already be waiting for this to be true.
    waited = vm.isWaitingForPoll();
    ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
    ASSERT_EQ(peer->command(QStringLiteral("delay 0")), QStringLiteral("ok"));
    EXPECT_TRUE(waited);
    // One poll (unit, value, status), then the write's requests.
    EXPECT_EQ(requests(), QList<Request>({{3, 2000}, {3, 2020}, {3, 1018}, {3, 1074}, {6, 2019}, {16, 2020}}));
}

// A write the sensor answers with an exception is shown, never reported as done.
TEST_F(SettingsFeaturesPeerTest, AFailedWriteIsShown)
{
    ASSERT_NO_FATAL_FAILURE(connectTo(Link::tcp));
    put(QStringLiteral("float32 1074 1000"));
    ZeroPointSetVm vm(comserv);
    runTask(vm.init());
    runTask(vm.pollOnce());
    // The two registers of the float at 2020 fail, so the value write gets an exception answer.
    ASSERT_EQ(peer->command(QStringLiteral("failregs 2020 2")), QStringLiteral("ok"));
    runTask(vm.setZeroPoint(0.5));
    ASSERT_EQ(peer->command(QStringLiteral("failregs off")), QStringLiteral("ok"));
    EXPECT_FALSE(vm.message().isEmpty());
    EXPECT_NE(vm.calibrationStatus(), ZPointCalibrStatusEnum::set);
}
