// CommonBluetooth's password exchange against a scripted plug-in, for the orders of events
// that the simulated library does not produce: a password request before the TLS handshake,
// a link that never reports itself secure, a TLS failure while the password waits.
#include "lib_pellix/tests/scripted_transport.h"

#include "common_bluetooth/common_bluetooth.h"

#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace {

const QString kMac = QStringLiteral("C0:FF:EE:00:00:09");
const QString kPassword = QStringLiteral("Kx7-unit-55554444");

QStringList g_askedFor;

QCoro::Task<std::optional<QString>> givePassword(QString mac, std::optional<QString>)
{
    g_askedFor << mac;
    co_return kPassword;
}

class AuthenticationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        transport = attachScriptedTransport();
        CommonBluetooth::setAuthenticationTimeLimit(std::chrono::seconds(5));
        bt = std::make_shared<CommonBluetooth>(QString(), std::make_shared<BluetoothParams>(kMac));
        bt->setPasswordProvider(&givePassword);
    }
    void TearDown() override
    {
        bt.reset();
        Pellix::instance().useTransport(nullptr);
    }

    // Raises events from the event loop, after the current command has its reply.
    void later(std::function<void()> events) { QTimer::singleShot(1, transport.get(), std::move(events)); }
    void status(int code)
    {
        transport->raise(QStringLiteral("onStatus"),
                         {{"macAddress", kMac}, {"state", code}, {"stateString", QStringLiteral("s")}});
    }
    void tls(int code, const QString &error = {})
    {
        transport->raise(QStringLiteral("onTlsStatus"), {{"tlsStatus", code}, {"errorString", error}});
    }

    // The plug-in side shared by the scenarios: the gateway's verdict on a password, the
    // authentication status register (no master PIN), idle after a disconnect.
    QVariant gateway(const QString &method, const QVariantMap &args)
    {
        if (method == QLatin1String("sendPassword")) {
            stateAtPassword = Pellix::instance().deviceStatus();
            later([this] {
                transport->raise(QStringLiteral("onPasswordResponse"),
                                 {{"status", 1}, {"remoteState", 2}, {"isSecureConnection", true}});
            });
        } else if (method == QLatin1String("isSecureConnectionEstablished")) {
            return secure;
        } else if (method == QLatin1String("sendModbusRequestJson")) {
            transport->raise(QStringLiteral("onModbusResponseJson"), modbusAnswer(args, {"00", "00", "00", "00"}));
        } else if (method == QLatin1String("disconnect")) {
            later([this] { status(2); });
        }
        return QStringLiteral("ok");
    }

    // A connect the gateway answers in the usual order: connected, TLS done, then the
    // password request; every other call goes to gateway().
    void scriptConnectInTheUsualOrder()
    {
        transport->script = [this](const QString &method, const QVariantMap &args) -> QVariant {
            if (method == QLatin1String("connect")) {
                later([this] {
                    status(5);
                    tls(4);
                    transport->raise(QStringLiteral("onPasswordRequest"));
                });
                return QStringLiteral("Try to connect...");
            }
            return gateway(method, args);
        };
    }

    std::shared_ptr<ScriptedTransport> transport;
    std::shared_ptr<CommonBluetooth> bt;
    bool secure = true;
    std::optional<PellixDeviceState> stateAtPassword;
};

} // namespace

TEST_F(AuthenticationTest, PasswordRequestedBeforeTheHandshakeIsSentOnlyOverTheEncryptedLink)
{
    transport->script = [this](const QString &method, const QVariantMap &args) -> QVariant {
        if (method == QLatin1String("connect")) {
            // The request comes at once, with the command still unanswered; the handshake later.
            status(4);
            transport->raise(QStringLiteral("onConnected"), {{"macAddress", kMac}});
            transport->raise(QStringLiteral("onPasswordRequest"));
            later([this] {
                status(5);
                tls(1);
                tls(2);
                tls(3);
                tls(4);
            });
            return QStringLiteral("Try to connect...");
        }
        return gateway(method, args);
    };
    ASSERT_TRUE(runTask(bt->connect(false)));
    EXPECT_EQ(stateAtPassword, PellixDeviceState::encrypted);
    const QStringList methods = transport->methods();
    EXPECT_LT(methods.indexOf(QStringLiteral("isSecureConnectionEstablished")), methods.indexOf(QStringLiteral("sendPassword")));
    EXPECT_EQ(methods.count(QStringLiteral("sendPassword")), 1);

    // A late "connected" report leaves the link authenticated.
    status(5);
    EXPECT_TRUE(runTask(bt->isConnected()));
    EXPECT_TRUE(bt->holdsSecret());
    runTask(bt->disconnect());
    EXPECT_FALSE(bt->holdsSecret());
}

TEST_F(AuthenticationTest, PasswordIsNotSentWhenTheLibraryDoesNotReportASecureLink)
{
    secure = false;
    RecordedLog log;
    scriptConnectInTheUsualOrder();
    EXPECT_FALSE(runTask(bt->connect(false)));
    EXPECT_FALSE(transport->methods().contains(QStringLiteral("sendPassword")));
    EXPECT_TRUE(log.contains(QStringLiteral("Bluetooth: Secure connection not established, password not sent.")));
    // A failed attempt leaves the gateway disconnected and idle.
    EXPECT_TRUE(transport->methods().contains(QStringLiteral("disconnect")));
    EXPECT_EQ(Pellix::instance().deviceStatus(), PellixDeviceState::idle);
}

TEST_F(AuthenticationTest, TlsFailureWhileThePasswordWaitsForTheHandshakeDropsThePassword)
{
    RecordedLog log;
    transport->script = [this](const QString &method, const QVariantMap &args) -> QVariant {
        if (method == QLatin1String("connect")) {
            transport->raise(QStringLiteral("onPasswordRequest"));
            later([this] {
                status(5);
                tls(5, QStringLiteral("certificate rejected"));
            });
            return QStringLiteral("Try to connect...");
        }
        return gateway(method, args);
    };
    g_askedFor.clear();
    EXPECT_FALSE(runTask(bt->connect(false)));
    EXPECT_EQ(g_askedFor, QStringList{kMac}); // asked before the connection event, for the gateway being connected
    EXPECT_FALSE(transport->methods().contains(QStringLiteral("sendPassword")));
    EXPECT_TRUE(log.contains(QStringLiteral("Bluetooth: TLS failed - rejected: certificate rejected")));
    EXPECT_EQ(Pellix::instance().deviceStatus(), PellixDeviceState::idle);
    for (const QString &message : log.messages())
        EXPECT_FALSE(message.contains(kPassword)) << message.toStdString();
}

QCoro::Task<std::optional<QString>> failingProvider(QString, std::optional<QString>)
{
    throw Exception(QStringLiteral("the dialog could not be shown"));
    co_return std::nullopt;
}

TEST_F(AuthenticationTest, AFailingPasswordProviderEndsTheAttempt)
{
    bt->setPasswordProvider(&failingProvider);
    scriptConnectInTheUsualOrder();
    EXPECT_FALSE(runTask(bt->connect(false)));
    EXPECT_EQ(Pellix::instance().deviceStatus(), PellixDeviceState::idle);
}

TEST_F(AuthenticationTest, ConnectOnlyFromIdleAndAlreadyAuthenticatedAnswersAtOnce)
{
    // Construction only switches the library's logger on.
    EXPECT_EQ(transport->methods(), QStringList{QStringLiteral("switchLibLogger")});
    status(4);
    EXPECT_FALSE(runTask(bt->connect(false)));
    EXPECT_EQ(transport->methods().count(QStringLiteral("connect")), 0);

    status(5);
    tls(4);
    transport->raise(QStringLiteral("onPasswordResponse"), {{"status", 1}});
    auto params = std::make_shared<BluetoothParams>(kMac, 1, WordOrder::CDAB);
    auto family = std::make_shared<CommonBluetooth>(QString(), params);
    EXPECT_TRUE(runTask(family->connect(true)));
    EXPECT_EQ(params->wordOrder, WordOrder::ABCD);
    EXPECT_EQ(family->isForced(), true);
    EXPECT_EQ(transport->methods().count(QStringLiteral("connect")), 0);
    EXPECT_EQ(transport->methods().count(QStringLiteral("sendPassword")), 0);
}
