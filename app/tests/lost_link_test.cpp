// A link that ends while a sensor is connected: the main window's notice and its log line
// name the cause, for each kind of link against its real peer (the pymodbus fake sensor over
// Modbus TCP and over a socat pseudo-terminal, the simulated gateway library behind the
// gateway plug-in).

#include "app_test_fixture.h"
#include "gateway_fixture.h"

#include "app_menu/home_view_model.h"
#include "home_page.h"

#include "connection/connection_params.h"
#include "qr_com_service/communication_service.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/text_common.h"
#include "rq_bluetooth/rq_bluetooth.h"
#include "test_support/fake_sensor_peer.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString rqMap = QStringLiteral("assets/data/interfacedef/RQ3xx_modbus.json");

QString lostLine(const QString &reason)
{
    return QStringLiteral("Main window: the connection was lost: ") + reason;
}

// The main window over a sensor behind the fake sensor, connected as the Connect page does
// it: the plain interface first, then the RQ family's on the same client.
class LostModbusLinkTest : public AppFixture {
protected:
    void TearDown() override
    {
        home.reset();
        peer.reset();
        AppFixture::TearDown();
    }

    void start(bool rtu)
    {
        FakeSensorPeer::Options options;
        options.rtu = rtu;
        peer = std::make_unique<FakeSensorPeer>(options);
        ASSERT_TRUE(peer->start()) << peer->error().toStdString();
        ConnectionParamsPtr params;
        if (rtu)
            params = std::make_shared<ModbusRTUParams>(1, WordOrder::ABCD, peer->rtuPath(), SerialBaudRate::b19200,
                                                       SerialParity::even, SerialStopBits::one, SerialDataBits::bits8);
        else
            params = std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), peer->tcpPort());

        home = std::make_unique<HomePage>(LogTarget{}, *scope);
        home->resize(1100, 720);
        home->show();
        // A page without live values: nothing but the main window's check uses the link.
        runDetached(home->onMenuItemChanged(int(home->viewModel().menuPages().indexOf(MenuPageEnum::about))));

        CommunicationService &service = scope->communicationService();
        service.selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Modbus, params, QString(), false);
        runTask(service.init());
        ASSERT_TRUE(runTask(service.connect(false)));
        ASSERT_TRUE(runTask(service.switchSensor(DeviceFamilyEnum::RQ, ProtocolType::Modbus, params, rqMap, false)));
        home->onSensorConnected();
        ASSERT_TRUE(home->viewModel().isConnected());
    }

    // The reason the main window's check reported (once) and logged.
    QString lostReason(QSignalSpy &lost)
    {
        if (!waitUntil([&] { return lost.count() > 0; }))
            return QStringLiteral("(no notice)");
        EXPECT_EQ(lost.count(), 1);
        return lost.first().first().toString();
    }

    std::unique_ptr<FakeSensorPeer> peer;
    std::unique_ptr<HomePage> home;
};

} // namespace

// The sensor's server process ends: the peer closes the connection. The live values try to
// connect again before the window's check looks; the notice still names the first cause.
TEST_F(LostModbusLinkTest, TcpPeerWhoseProcessEndedIsNamed)
{
    start(false);
    RecordedLog log;
    QSignalSpy lost(&home->viewModel(), &HomeViewModel::connectionLost);
    home->viewModel().connectionTimer()->stop();
    CommunicationService &service = scope->communicationService();
    ASSERT_TRUE(peer->killPeer());
    ASSERT_TRUE(waitUntil([&] { return !runTask(service.isConnected()); }));
    EXPECT_FALSE(runTask(service.connect(false))) << "the sensor is gone";

    runTask(home->viewModel().checkConnection());
    const QString reason = QStringLiteral("127.0.0.1:%1 closed the connection.").arg(peer->tcpPort());
    EXPECT_EQ(lostReason(lost).toStdString(), reason.toStdString());
    EXPECT_TRUE(log.contains(lostLine(reason))) << log.messages().join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Modbus TCP connection to 127.0.0.1:%1 closed by the peer").arg(peer->tcpPort())));

    AlertConfirmDialog *notice = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        notice = home->findChild<AlertConfirmDialog *>(QStringLiteral("connectionLostNotice"));
        return notice && notice->isVisible();
    }));
    QStringList texts;
    for (const QLabel *label : notice->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("The connection to the sensor was lost.\n") + reason))
        << texts.join('|').toStdString();
    // The window with the notice over it, as the program's screenshot entry draws them.
    const QString folder = qEnvironmentVariable("KELVIO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QPixmap picture = home->grab();
        QPainter painter(&picture);
        painter.drawPixmap(home->mapFromGlobal(notice->mapToGlobal(QPoint(0, 0))), notice->grab());
        painter.end();
        picture.save(folder + QStringLiteral("/connection_lost_notice.png"));
    }
    notice->cancelButton()->click();
}

// The sensor dies with a request of ours unread: its end resets the connection.
TEST_F(LostModbusLinkTest, TcpPeerThatResetsTheConnectionIsNamed)
{
    start(false);
    RecordedLog log;
    QSignalSpy lost(&home->viewModel(), &HomeViewModel::connectionLost);
    ASSERT_TRUE(peer->pause());
    Parameter serial;
    serial.sId = QStringLiteral("IdSerial");
    auto answered = std::make_shared<bool>(false);
    runDetached([](SensorInterfacePtr iface, Parameter p, std::shared_ptr<bool> done) -> QCoro::Task<> {
        co_await iface->getPara(std::move(p));
        *done = true;
    }(scope->communicationService().currentInterface(), serial, answered));
    ASSERT_TRUE(peer->killPeer());

    const QString reason = QStringLiteral("127.0.0.1:%1 closed the connection.").arg(peer->tcpPort());
    EXPECT_EQ(lostReason(lost).toStdString(), reason.toStdString());
    EXPECT_TRUE(log.contains(lostLine(reason)));
    EXPECT_TRUE(log.contains(QStringLiteral("Modbus TCP connection to 127.0.0.1:%1 lost: %2").arg(peer->tcpPort()).arg(reason)))
        << "the link saw the reset, not an orderly close";
    EXPECT_TRUE(waitUntil([&] { return *answered; }));
}

// The pseudo-terminal of a Modbus RTU link hangs up (its bridge ends, as a serial adapter
// that is pulled out).
TEST_F(LostModbusLinkTest, SerialPortThatHungUpIsNamed)
{
    start(true);
    RecordedLog log;
    QSignalSpy lost(&home->viewModel(), &HomeViewModel::connectionLost);
    ASSERT_TRUE(peer->killBridge());

    const QString reason =
        QStringLiteral("The serial port %1 was removed or closed (the line hung up).").arg(peer->rtuPath());
    EXPECT_EQ(lostReason(lost).toStdString(), reason.toStdString());
    EXPECT_TRUE(log.contains(lostLine(reason)));
}

namespace {

// The main window's state over an RQ sensor behind the simulated gateway.
class LostGatewayLinkTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        ScreenWakeLock::setInstance(std::make_unique<FakeScreenWakeLock>());
    }
    void TearDown() override
    {
        vm.reset();
        if (service.currentInterface())
            runTask(service.disconnect());
        GatewayTest::TearDown();
    }

    // As the Connect page does it (the plain gateway interface authenticates, the RQ
    // family's goes on over that link), or by the family's interface alone.
    void connect(bool throughPlainInterface)
    {
        auto params = std::make_shared<BluetoothParams>(QString::fromLatin1(kGatewayMac));
        auto script = std::make_shared<AuthScript>();
        script->passwordAnswers = {QString::fromLatin1(kStoredPassword)};
        if (throughPlainInterface) {
            service.selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Bluetooth, params, QString(), false);
            service.setBluetoothPasswordProvider(passwordProviderFor(script));
            runTask(service.init());
            ASSERT_TRUE(runTask(service.connect(false)));
        }
        service.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Bluetooth, params,
                             QString::fromLatin1(kRegisterMapPath), false);
        ASSERT_NE(dynamic_cast<RqBluetooth *>(service.currentInterface().get()), nullptr);
        runTask(service.init());
        service.setBluetoothPasswordProvider(passwordProviderFor(script));
        ASSERT_TRUE(runTask(service.connect(false)));
        vm = std::make_unique<HomeViewModel>(service, sensor, Edition::customer, nullptr);
        vm->start();
        vm->onSensorConnected();
    }

    CommunicationService service;
    QrSensor sensor;
    std::unique_ptr<HomeViewModel> vm;
};

} // namespace

// The gateway drops the link by itself and tells the library why.
TEST_F(LostGatewayLinkTest, GatewayThatDropsTheLinkIsNamedWithItsReason)
{
    const QString reason =
        QStringLiteral("The connection to the Bluetooth gateway %1 broke off (Connection timeout).").arg(kGatewayMac);
    for (const bool throughPlainInterface : {true, false}) {
        SCOPED_TRACE(throughPlainInterface ? "connected as the Connect page does" : "connected by the family's interface");
        connect(throughPlainInterface);
        TeeLog log;
        QSignalSpy lost(vm.get(), &HomeViewModel::connectionLost);
        sim().dropLink(8, "Connection timeout");

        ASSERT_TRUE(waitUntil([&] { return lost.count() > 0; }));
        EXPECT_EQ(lost.first().first().toString().toStdString(), reason.toStdString());
        EXPECT_TRUE(log.contains(lostLine(reason))) << log.messages().join('\n').toStdString();
        EXPECT_FALSE(runTask(service.isConnected()));
        vm.reset();
        waitIdle();
    }
}
