// The Interface tab's device services against the pymodbus fake sensor over Modbus TCP and
// RTU, in both word orders: what a save puts into the sensor's registers, byte by byte, the
// requests and guarded writes the sensor saw, and that a failed read is never written back.

#include "dialog_driver.h"
#include "param_test_support.h"
#include "settings_peer_support.h"

#include "pages/config_interface/controls/modbus_int_001.h"
#include "pages/config_interface/controls/modbus_tcp_int_001.h"
#include "service/interface/device_interface_services.h"

#include "qr_utils/async.h"
#include "qr_widgets/common/dialogs.h"

#include "qr_widgets/common/text_common.h"

#include <QPushButton>
#include <QWidget>

#include <tuple>

using namespace std::chrono_literals;

class InterfacePeerTest : public RqPeerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startPeer(QString::fromLatin1(std::get<1>(GetParam()))));
        ASSERT_NO_FATAL_FAILURE(connectPeer(comserv, std::get<0>(GetParam())));
        clearLogs();
    }
    void TearDown() override
    {
        setDelayObserver({});
        RqPeerTest::TearDown();
    }

    void clearLogs() { clearPeerLogs(*peer); }
    QList<Request> requests() { return peerRequests(*peer); }
    QList<Request> writes() { return peerWrites(*peer); }
    // The guarded commands as "register:hex".
    QStringList commands()
    {
        QStringList out;
        for (const GuardedCommand &c : peerCommands(*peer))
            out << QStringLiteral("%1:%2").arg(c.address).arg(c.hex);
        return out;
    }
    QString hr(int address, int bytes) { return peerBytes(*peer, address, bytes); }

    CommunicationService comserv;
};

// Every field of the RS-485 block goes through unchanged, the sixth (not shown) included,
// and the image is the same in both word orders: six big-endian words.
TEST_P(InterfacePeerTest, Rs485BlockIsReadAndWrittenByteByByte)
{
    ASSERT_EQ(peer->command(QStringLiteral("put hr bytes 3000 0001000400010000abcd0007")), QStringLiteral("ok"));
    ModbusIntServiceImpl001 service(comserv, nullptr, {});
    const auto read = runTask(service.getModbusIntSettings());
    EXPECT_EQ(read->iModbusId, 1);
    EXPECT_EQ(read->iBaudRateIdx, 4);
    EXPECT_EQ(read->iParityIdx, 1);
    EXPECT_EQ(read->iStopBitsIdx, 0);
    EXPECT_EQ(read->iWordOrderIdx, 0xABCD);

    clearLogs();
    runTask(service.setModbusIntSettings(ModbusIntSnapshot{17, 3, 1, 2, 0xCDAB}));
    // unit 17, baud 3, parity 2, stop 1, word order CDAB, the sixth as read
    EXPECT_EQ(hr(3000, 12), QStringLiteral("0011000300020001cdab0007"));
    EXPECT_EQ(writes(), QList<Request>({{16, 3000}}));
    EXPECT_TRUE(commands().isEmpty()); // without a page shown: no question, no restart
}

// Rotation, dimming and key lock with the delay in 2044, the brightness (whole number) in
// 2045, the second write at least a second after the first.
TEST_P(InterfacePeerTest, DisplayBlocksAreWrittenWithTheirPauseAndReadBack)
{
    DisplayIntServiceImpl001 service(comserv);
    QList<std::chrono::milliseconds> asked;
    setDelayObserver([&asked](std::chrono::milliseconds a, std::chrono::milliseconds) { asked << a; });
    runTask(service.setDisplaySettings(DisplayIntValues{57.9, true, true, 11, false}));
    setDelayObserver({});
    EXPECT_EQ(hr(2044, 2), QStringLiteral("0b03"));
    EXPECT_EQ(hr(2045, 2), QStringLiteral("0039"));
    EXPECT_EQ(writes(), QList<Request>({{16, 2044}, {16, 2045}}));
    std::chrono::milliseconds between{0};
    for (auto a : asked)
        between += a;
    EXPECT_GE(between, 1000ms);

    const DisplayIntValues back = runTask(service.getDisplaySettings());
    EXPECT_EQ(back.dBrightness, 57.0);
    EXPECT_TRUE(back.xRotate && back.xDim && !back.xKeyLock);
    EXPECT_EQ(back.iDimTimeout, 11);
}

// Unit id, port and word order as parameters, the time-out low byte first; each "✓" writes
// its own register only.
TEST_P(InterfacePeerTest, ModbusTcpValuesAreWrittenOneByOne)
{
    ModbusTcpIntServiceImpl001 service(comserv);
    runTask(service.setUid(17));
    runTask(service.setPort(502));
    runTask(service.setWordOrder(0xCDAB));
    runTask(service.setTimeout(5));
    EXPECT_EQ(hr(3220, 2), QStringLiteral("0011"));
    EXPECT_EQ(hr(3221, 2), QStringLiteral("01f6"));
    EXPECT_EQ(hr(3222, 2), QStringLiteral("0500"));
    EXPECT_EQ(hr(3226, 2), QStringLiteral("cdab"));
    const QList<Request> written = writes();
    ASSERT_EQ(written.size(), 4);
    EXPECT_EQ(written[0].address, 3220);
    EXPECT_EQ(written[1].address, 3221);
    EXPECT_EQ(written[2].address, 3226);
    EXPECT_EQ(written[3].address, 3222);

    EXPECT_EQ(runTask(service.getUid()), 17);
    EXPECT_EQ(runTask(service.getPort()), 502);
    EXPECT_EQ(runTask(service.getWordOrder()), ParaValue(qint64(0xCDAB)));
    EXPECT_EQ(runTask(service.getTimeout()), 5);

    // A word order the parameter does not list (the old stand-in 65535) is never written.
    clearLogs();
    EXPECT_THROW(runTask(service.setWordOrder(65535)), Exception);
    EXPECT_TRUE(writes().isEmpty());
}

// A read that failed leaves the control without values: "Set" writes nothing, neither in
// the RS-485 block nor in the Modbus TCP registers, and the time-out reads as none.
TEST_P(InterfacePeerTest, AFailedReadIsNeverWrittenBack)
{
    ModbusIntServiceImpl001 rtu(comserv, nullptr, {});
    // Asked to save a block it never read, the service writes nothing.
    const QString block = hr(3000, 12);
    EXPECT_THROW(runTask(rtu.setModbusIntSettings(ModbusIntSnapshot{17, 3, 1, 2, 0xCDAB})), Exception);
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_EQ(hr(3000, 12), block);
    ASSERT_EQ(peer->command(QStringLiteral("failregs 3000 6")), QStringLiteral("ok"));
    EXPECT_THROW(runTask(rtu.getModbusIntSettings()), Exception);
    auto vm = std::make_shared<ModbusIntVm001>(std::shared_ptr<ModbusIntService001>(&rtu, [](auto *) {}));
    EXPECT_THROW(runTask(vm->init()), Exception);
    clearLogs();
    runTask(vm->setModbusSettings());
    EXPECT_FALSE(vm->saveError().isEmpty());
    EXPECT_TRUE(writes().isEmpty());

    ModbusTcpIntServiceImpl001 tcp(comserv);
    ASSERT_EQ(peer->command(QStringLiteral("failregs 3222 1")), QStringLiteral("ok"));
    EXPECT_EQ(runTask(tcp.getTimeout()), std::nullopt);
    auto tcpVm = std::make_shared<ModbusTcpIntVm001>(std::shared_ptr<ModbusTcpIntService001>(&tcp, [](auto *) {}));
    EXPECT_THROW(runTask(tcpVm->init()), Exception);
    clearLogs();
    runTask(tcpVm->setUid());
    runTask(tcpVm->setTimeout());
    EXPECT_TRUE(writes().isEmpty());
    ASSERT_EQ(peer->command(QStringLiteral("failregs off")), QStringLiteral("ok"));
}

// "Set", then "Yes": the block, the guarded factory-mode and restart writes with their codes,
// the notice, the disconnect and the Connect page. "No": no restart, the rest the same.
TEST_P(InterfacePeerTest, SaveAsksAboutTheRestartThenDisconnectsAndShowsTheConnectPage)
{
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        if (!comserv.currentInterface() || !runTask(comserv.isConnected())) {
            TearDown();
            SetUp();
        }
        QWidget page;
        page.show();
        int connectPages = 0;
        ModbusIntServiceImpl001 service(comserv, &page, [&connectPages] { ++connectPages; });
        runTask(service.getModbusIntSettings());
        clearLogs();
        auto save = startVoid(service.setModbusIntSettings(ModbusIntSnapshot{17, 3, 1, 2, 0xCDAB}));
        auto *question = awaitDialog<AlertConfirmDialog>(QStringLiteral("Information"));
        ASSERT_TRUE(question);
        EXPECT_TRUE(dialogText(question).contains(QStringLiteral("Do you want to restart the sensor?")));
        (yes ? question->confirmButton() : question->cancelButton())->click();
        auto *notice = awaitDialog<AlertInfoDialog>(QStringLiteral("Information"));
        ASSERT_TRUE(notice);
        EXPECT_TRUE(dialogText(notice).contains(QStringLiteral("Restarting the sensor connection...")));
        EXPECT_FALSE(dialogText(notice).contains(QStringLiteral("not confirmed")));
        notice->okButton()->click();
        ASSERT_TRUE(waitUntil([&] { return save->done; }));
        EXPECT_EQ(hr(3000, 12).left(4), QStringLiteral("0011"));
        const QStringList guarded = commands();
        if (yes) {
            ASSERT_EQ(guarded.size(), 2);
            EXPECT_TRUE(guarded[0].startsWith(QStringLiteral("64444:")));
            EXPECT_TRUE(guarded[1].startsWith(QStringLiteral("64448:0000000")));
        } else {
            EXPECT_TRUE(guarded.isEmpty());
        }
        EXPECT_EQ(connectPages, 1);
        EXPECT_FALSE(comserv.currentInterface() && runTask(comserv.isConnected()));
    }
}

INSTANTIATE_TEST_SUITE_P(Links, InterfacePeerTest, linksAndWordOrders(), peerParamName);
