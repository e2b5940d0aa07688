// The Output tab's services and view models against the pymodbus fake sensor over Modbus
// TCP and RTU, in both word orders: the analog and relay blocks byte by byte in the sensor's
// store, the requests and guarded factory-mode writes the sensor saw, the pause and fresh
// read after a save, and the test current's lifetime in factory mode.

#include "param_test_support.h"
#include "settings_peer_support.h"

#include "pages/config_output/controls/alarm_out_001.h"
#include "pages/config_output/controls/ana_out_config_001.h"
#include "pages/config_output/controls/ana_out_test_001.h"
#include "service/output/output_services.h"

#include "qr_utils/async.h"

#include <tuple>

using namespace std::chrono_literals;

class OutputPeerTest : public RqPeerTest {
protected:
    void SetUp() override
    {
        const auto [link, order] = GetParam();
        cdab = QLatin1String(order) == QLatin1String("CDAB");
        ASSERT_NO_FATAL_FAILURE(startPeer(QString::fromLatin1(order)));
        ASSERT_NO_FATAL_FAILURE(connectPeer(comserv, link));
        clearLogs();
    }
    void TearDown() override
    {
        setDelayObserver({});
        if (peer)
            peer->command(QStringLiteral("failregs off"));
        RqPeerTest::TearDown();
    }

    void clearLogs() { clearPeerLogs(*peer); }
    QList<Request> requests() { return peerRequests(*peer); }
    QList<Request> writes() { return peerWrites(*peer); }
    // The registers of the guarded commands, in order.
    QList<int> commandRegisters()
    {
        QList<int> out;
        for (const GuardedCommand &c : peerCommands(*peer))
            out << c.address;
        return out;
    }
    QString hr(int address, int bytes) { return peerBytes(*peer, address, bytes); }
    void putBytes(int address, const QString &hex)
    {
        ASSERT_EQ(peer->command(QStringLiteral("put hr bytes %1 %2").arg(address).arg(hex)), QStringLiteral("ok"));
    }

    // 32-bit images in the sensor's word order.
    QString u32(quint32 v) const { return u32Image(v, cdab); }
    QString f32(float f) const { return f32Image(f, cdab); }
    QString channelHex(int value, int unit, int manRange, float scale4, float scale20) const
    {
        return u32(value) + u32(unit) + u32(manRange) + f32(scale4) + f32(scale20);
    }

    CommunicationService comserv;
    bool cdab = false;
};

// The analog block of 48 bytes: what the page reads, what a save writes (factory mode left
// first), the channel count carried through, and a read after the save that gives the same.
TEST_P(OutputPeerTest, AnalogConfigurationIsWrittenByteByByteAndReadBack)
{
    // 500.0 in the sensor's order, as the sensor stores it.
    EXPECT_EQ(f32(500.0f), cdab ? QStringLiteral("000043fa") : QStringLiteral("43fa0000"));
    putBytes(2050, channelHex(1, 14, 0, 0.0f, 500.0f) + channelHex(3, 1, 1, -20.0f, 100.0f) + u32(0) + u32(2));
    AnaOutConfigServiceImpl001 service(comserv);
    AnaOutConfigValues read = runTask(service.getAnaOutputSettings());
    ASSERT_EQ(read.channels.size(), 2);
    EXPECT_EQ(read.iSensorChannelCount, 2);
    EXPECT_TRUE(read.channels[0].xAutoScale);
    EXPECT_FALSE(read.channels[1].xAutoScale);
    EXPECT_EQ(read.channels[0].dfScale20mA, 500.0);
    EXPECT_EQ(read.channels[1].dfScale4mA, -20.0);

    read.channels[1].iValueUnit = 2;
    read.channels[1].xAutoScale = true;
    read.iErrorBehaviourIdx = 1;
    clearLogs();
    runTask(service.setAnaOutputSettings(read));
    EXPECT_EQ(hr(2050, 48), channelHex(1, 14, 0, 0.0f, 500.0f) + channelHex(3, 2, 0, -20.0f, 100.0f) + u32(1) + u32(2));
    // Factory mode is left before the block is written.
    EXPECT_EQ(writes(), QList<Request>({{16, 64444}, {16, 2050}}));
    EXPECT_EQ(commandRegisters(), QList<int>({64444}));
    const AnaOutConfigValues back = runTask(service.getAnaOutputSettings());
    ASSERT_EQ(back.channels.size(), 2);
    EXPECT_EQ(back.channels[1].iValueUnit, 2);
    EXPECT_TRUE(back.channels[1].xAutoScale);
    EXPECT_EQ(back.iErrorBehaviourIdx, 1);

    // One channel: its count goes back as read, and the second place repeats the first.
    putBytes(2050 + 22, u32(1));
    AnaOutConfigValues one = runTask(service.getAnaOutputSettings());
    ASSERT_EQ(one.channels.size(), 1);
    one.channels[0].dfScale20mA = 250.0;
    runTask(service.setAnaOutputSettings(one));
    EXPECT_EQ(hr(2050, 20), channelHex(1, 14, 0, 0.0f, 250.0f));
    EXPECT_EQ(hr(2060, 20), hr(2050, 20));
    EXPECT_EQ(hr(2072, 4), u32(1));
    EXPECT_EQ(runTask(service.getAnaOutputSettings()).channels.size(), 1);

    // No channel 1: refused before the sensor is touched (factory mode included).
    putBytes(2050 + 22, u32(0));
    const AnaOutConfigValues none = runTask(service.getAnaOutputSettings());
    EXPECT_TRUE(none.channels.isEmpty());
    clearLogs();
    EXPECT_THROW(runTask(service.setAnaOutputSettings(none)), Exception);
    EXPECT_TRUE(requests().isEmpty());
}

// The view model's save: the block written, 2 s asked for, the block read again; the page's
// record of the sensor then holds what was read back, and a new display starts from it.
TEST_P(OutputPeerTest, AnalogSaveWaitsThenShowsWhatWasReadBack)
{
    putBytes(2050, channelHex(1, 14, 0, 0.0f, 500.0f) + channelHex(1, 14, 0, 0.0f, 500.0f) + u32(0) + u32(1));
    AnaOutConfigServiceImpl001 service(comserv);
    auto pageModel = std::make_shared<AnaOutConfigModel001>(runTask(service.getAnaOutputSettings()));
    auto vm = std::make_shared<AnaOutConfigVm001>(pageModel, borrowed(service));
    runTask(vm->init());
    vm->onValueChanged(0, DropDownItem{QStringLiteral("Temperature"), 3});
    EXPECT_TRUE(vm->isValueTypeDirty(0) && vm->isUnitDirty(0) && vm->hasPendingScaleRefresh(0));
    EXPECT_EQ(pageModel->channelsList[0]->iValueType, 1) << "edits stay in the view model's copy";

    QList<std::chrono::milliseconds> asked;
    setDelayObserver([&asked](std::chrono::milliseconds a, std::chrono::milliseconds) { asked << a; });
    clearLogs();
    // The sensor works the scales out anew: the read after the save shows them.
    runTask(vm->setConfiguration());
    EXPECT_TRUE(vm->saveError().isEmpty()) << vm->saveError().toStdString();
    EXPECT_TRUE(asked.contains(2000ms));
    const QList<Request> seen = requests();
    const qsizetype written = seen.indexOf(Request{16, 2050});
    ASSERT_GE(written, 0);
    EXPECT_TRUE(seen.mid(written + 1).contains(Request{3, 2050})) << "read again after the write";
    EXPECT_EQ(vm->channels()[0]->iValueType, 3);
    EXPECT_FALSE(vm->isValueTypeDirty(0) || vm->isUnitDirty(0) || vm->hasPendingScaleRefresh(0));
    EXPECT_EQ(pageModel->channelsList[0]->iValueType, 3);
    EXPECT_EQ(pageModel->iSensorChannelCount, 1);

    // A save that fails shows it and keeps the edits marked.
    vm->onScale20mAChanged(0, 80.0);
    ASSERT_EQ(peer->command(QStringLiteral("failregs 2050 24")), QStringLiteral("ok"));
    runTask(vm->setConfiguration());
    EXPECT_FALSE(vm->saveError().isEmpty());
    EXPECT_TRUE(vm->isScale20mADirty(0));
    EXPECT_EQ(pageModel->channelsList[0]->dfScale20mA, 500.0);
}

// The view model's load asks the sensor for its error behaviour: the one it holds now is
// shown, also when none of the choices carries it.
TEST_P(OutputPeerTest, AnalogLoadShowsTheErrorBehaviourTheSensorHolds)
{
    putBytes(2050, channelHex(1, 14, 0, 0.0f, 500.0f) + channelHex(1, 14, 0, 0.0f, 500.0f) + u32(0) + u32(1));
    AnaOutConfigServiceImpl001 service(comserv);
    auto pageModel = std::make_shared<AnaOutConfigModel001>(runTask(service.getAnaOutputSettings()));
    const DropDownItems choices = *service.getAnaOutErrList();
    ASSERT_EQ(choices.size(), 3);
    struct Case {
        quint32 held;
        QString shown;
    };
    for (const Case &c : {Case{2, QStringLiteral("2 mA is outputed")}, Case{9, QStringLiteral("Unknown value (9)")}}) {
        SCOPED_TRACE(c.held);
        putBytes(2070, u32(c.held));
        clearLogs();
        auto vm = std::make_shared<AnaOutConfigVm001>(pageModel, borrowed(service));
        runTask(vm->init());
        EXPECT_EQ(requests(), QList<Request>({{3, 2050}})) << "one read of the analog block";
        ASSERT_TRUE(vm->selectedErrorBehaviour());
        EXPECT_EQ(vm->selectedErrorBehaviour()->value, c.held);
        EXPECT_EQ(vm->selectedErrorBehaviour()->label.toStdString(), c.shown.toStdString());
        const std::optional<DropDownItem> answer = runTask(service.getAnaOutErr(choices));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->label.toStdString(), c.shown.toStdString());
    }
}

// The relay block: fields left as read go back unchanged (a NaN with its own bits too), the
// chosen mode's fields must have values, and each display reads the sensor anew.
TEST_P(OutputPeerTest, RelayBlockKeepsWhatTheSensorHoldsAndRefusesEmptyModeFields)
{
    // The sensor's "no value": a NaN with every bit set.
    const QString nan = QStringLiteral("ffffffff");
    const QString block = u32(1) + u32(24) + f32(12.5f) + u32(1) + u32(14) + nan + f32(1.5f) + u32(0);
    putBytes(2080, block);
    AlarmOutServiceImpl001 service(comserv);
    auto vm = std::make_shared<AlarmOutVm001>(borrowed(service));
    runTask(vm->init());
    EXPECT_EQ(vm->model().iRelaisModeIdx, 1);
    EXPECT_EQ(vm->model().dfPulseValue, 12.5);
    EXPECT_TRUE(vm->isAlarmValueDirty()) << "a value the sensor did not deliver is marked";
    clearLogs();
    runTask(vm->setAlarmOutSettings());
    EXPECT_TRUE(vm->saveError().isEmpty()) << vm->saveError().toStdString();
    EXPECT_EQ(hr(2080, 32), block);
    EXPECT_EQ(writes(), QList<Request>({{16, 2080}}));
    EXPECT_EQ(requests().last(), (Request{3, 2080})) << "read again after the save";

    // Alarm mode with an empty alarm value: nothing written, the failure shown.
    vm->model().setRelaisModeIdx(2);
    clearLogs();
    runTask(vm->setAlarmOutSettings());
    EXPECT_FALSE(vm->saveError().isEmpty());
    EXPECT_TRUE(writes().isEmpty());
    vm->model().setAlarmValue(40.0);
    runTask(vm->setAlarmOutSettings());
    EXPECT_TRUE(vm->saveError().isEmpty());
    EXPECT_EQ(hr(2080, 32), u32(2) + u32(24) + f32(12.5f) + u32(1) + u32(14) + f32(40.0f) + f32(1.5f) + u32(0));
    EXPECT_FALSE(vm->isModeDirty() || vm->isAlarmValueDirty());

    // A new display reads what the sensor holds now.
    putBytes(2080, u32(0));
    auto again = std::make_shared<AlarmOutVm001>(borrowed(service));
    runTask(again->init());
    EXPECT_EQ(again->model().iRelaisModeIdx, 0);

    // A write the sensor refuses is shown; the edits stay marked.
    again->model().setRelaisModeIdx(1);
    ASSERT_EQ(peer->command(QStringLiteral("failregs 2080 16")), QStringLiteral("ok"));
    runTask(again->setAlarmOutSettings());
    EXPECT_FALSE(again->saveError().isEmpty());
    EXPECT_TRUE(again->isModeDirty());
}

// The test current: factory mode, then the float at 2100; the sensor stays in factory mode
// until the test ends; a current outside 2-22 mA is not sent; a refused write ends the test.
TEST_P(OutputPeerTest, TestCurrentStaysInFactoryModeUntilTheTestEnds)
{
    AnaOutTestServiceImpl001 service(comserv);
    const AnaOutTestLimits limits = service.getTestCurrentLimits();
    EXPECT_EQ(limits.minimum, 2.0);
    EXPECT_EQ(limits.maximum, 22.0);
    auto vm = std::make_shared<AnaOutTestVm001>(borrowed(service));
    runTask(vm->init());
    EXPECT_EQ(vm->dfTest4_20mA(), 0.0);
    EXPECT_FALSE(vm->isCurrentDirty());
    vm->setDfTest4_20mA(12.5);
    EXPECT_TRUE(vm->isCurrentDirty());
    runTask(vm->setTest4_20maValue());
    EXPECT_FALSE(vm->isCurrentDirty());
    EXPECT_EQ(hr(2100, 4), cdab ? QStringLiteral("00004148") : QStringLiteral("41480000"));
    EXPECT_EQ(writes(), QList<Request>({{16, 64444}, {16, 2100}}));
    EXPECT_EQ(commandRegisters(), QList<int>({64444}));
    EXPECT_TRUE(service.isTestRunning());

    // Closing the section disposes the view model: factory mode is left.
    vm->dispose();
    ASSERT_TRUE(waitUntil([&] { return commandRegisters().size() == 2; }));
    EXPECT_FALSE(service.isTestRunning());
    const QList<GuardedCommand> list = peerCommands(*peer);
    const auto value = [&](int i) { return list[i].hex.left(8).toUInt(nullptr, 16); };
    EXPECT_EQ(value(1), value(0) ^ 0xFFFFFFFFu) << "the complement of the code";

    clearLogs();
    for (const double outside : {1.9, 22.5}) {
        EXPECT_THROW(runTask(service.setTest4_20maValue(outside)), Exception);
    }
    EXPECT_TRUE(requests().isEmpty());

    ASSERT_EQ(peer->command(QStringLiteral("failregs 2100 2")), QStringLiteral("ok"));
    EXPECT_THROW(runTask(service.setTest4_20maValue(4.0)), Exception);
    EXPECT_EQ(commandRegisters(), QList<int>({64444, 64444})) << "entered, then left after the failure";
    EXPECT_FALSE(service.isTestRunning());
}

INSTANTIATE_TEST_SUITE_P(LinksAndWordOrders, OutputPeerTest, linksAndWordOrders(), peerParamName);
