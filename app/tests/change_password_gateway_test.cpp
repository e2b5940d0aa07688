// The password control's service against the simulated gateway library through the real
// plug-in: the change end to end with the offer to store the new password, a refused
// change, one the gateway never answers, and no password in any log line or on the console.

#include "pages/change_password/change_password_001.h"
#include "service/expert/expert_services.h"

#include "dialog_driver.h"
#include "gateway_fixture.h"

#include "bluetooth_passwords/bluetooth_password_manager.h"
#include "bluetooth_passwords/memory_secure_storage.h"
#include "connection/connection_params.h"
#include "qr_com_service/communication_service.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/text_common.h"

#include <QSettings>
#include <QTemporaryDir>

namespace {

// Digits only, as the control lets through; checked absent from every log and the console.
const char *const kNewPassword = "5318642097";

class ChangePasswordGatewayTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        m_scale = delayScale();
        setDelayScale(1.0);
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        storage = std::make_shared<MemorySecureStorage>();
        BluetoothPasswordManager::instance().setStorage(storage);
        page = std::make_unique<QWidget>();
        page->show();
        // The communication service only tells the link; the interface made after it owns
        // the gateway's callbacks.
        comserv.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Bluetooth,
                             std::make_shared<BluetoothParams>(QString::fromLatin1(kGatewayMac)),
                             QString::fromLatin1(kRegisterMapPath), false);
        bt = connected();
    }
    void TearDown() override
    {
        runTask(bt->disconnect());
        page.reset();
        setDelayScale(m_scale);
        GatewayTest::TearDown();
    }

    PasswordChangeResult change(const char *current, const char *next)
    {
        ChangePasswordServiceImpl001 service(comserv, client(), page.get());
        return runTask(service.changePassword(QString::fromLatin1(current), QString::fromLatin1(next)));
    }

    double m_scale = 1.0;
    QTemporaryDir m_dir;
    std::shared_ptr<MemorySecureStorage> storage;
    std::unique_ptr<QWidget> page;
    CommunicationService comserv;
    std::shared_ptr<CommonBluetooth> bt;
};

} // namespace

// The gateway accepts: the change counts as done, the user is offered to store the new
// password (the stored one would fail the next connection), and the gateway holds it.
TEST_F(ChangePasswordGatewayTest, AcceptedChangeOffersToStoreTheNewPassword)
{
    ASSERT_TRUE(runTask(BluetoothPasswordManager::instance().savePassword(QString::fromLatin1(kGatewayMac),
                                                                          QString::fromLatin1(kStoredPassword))));
    TeeLog log;
    ChangePasswordServiceImpl001 service(comserv, client(), page.get());
    EXPECT_EQ(runTask(service.changePassword(QString::fromLatin1(kStoredPassword), QString::fromLatin1(kNewPassword))),
              PasswordChangeResult::changed);
    auto offered = startVoid(service.offerToStorePassword(QString::fromLatin1(kNewPassword)));
    auto *save = awaitDialog<AlertConfirmDialog>(QStringLiteral("Save Password"));
    ASSERT_TRUE(save);
    save->confirmButton()->click();
    waitUntil([&] { return offered->done; });
    EXPECT_EQ(runTask(BluetoothPasswordManager::instance().getPassword(QString::fromLatin1(kGatewayMac))),
              QString::fromLatin1(kNewPassword));
    EXPECT_EQ(sim().gatewayPassword(kGatewayMac), std::optional<std::string>(kNewPassword));

    EXPECT_TRUE(log.contains(QStringLiteral("ChangePassword: Sending password change request")));
    EXPECT_TRUE(log.contains(QStringLiteral("ChangePassword: Password changed successfully")));
    const QByteArray files = runLogText();
    EXPECT_FALSE(files.contains(kNewPassword));
    EXPECT_FALSE(files.contains(kStoredPassword));
    for (const QString &line : log.messages()) {
        EXPECT_FALSE(line.contains(QString::fromLatin1(kNewPassword))) << line.toStdString();
        EXPECT_FALSE(line.contains(QString::fromLatin1(kStoredPassword))) << line.toStdString();
    }
}

// A wrong current password: the gateway declines, nothing changes.
TEST_F(ChangePasswordGatewayTest, RefusedChangeIsNotReportedAsDone)
{
    EXPECT_EQ(change(kWrongPassword, kNewPassword), PasswordChangeResult::notChanged);
    EXPECT_EQ(sim().gatewayPassword(kGatewayMac), std::optional<std::string>(kStoredPassword));
}

// The library began the change but the gateway never answers: sent, not confirmed.
TEST_F(ChangePasswordGatewayTest, ChangeWithoutVerdictIsSentButNotConfirmed)
{
    sim().setFault(PellixSimulation::Fault::NoAnswer, true);
    setDelayScale(0.02);
    const PasswordChangeResult result = change(kStoredPassword, kNewPassword);
    setDelayScale(1.0);
    sim().setFault(PellixSimulation::Fault::NoAnswer, false);
    EXPECT_EQ(result, PasswordChangeResult::unconfirmed);
}

// Over a Modbus link nothing is sent to any gateway.
TEST_F(ChangePasswordGatewayTest, OverModbusNothingIsSent)
{
    CommunicationService modbus;
    modbus.selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Modbus,
                        std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), 1), QString(), false);
    ChangePasswordServiceImpl001 service(modbus, client(), page.get());
    TeeLog log;
    EXPECT_EQ(runTask(service.changePassword(QString::fromLatin1(kStoredPassword), QString::fromLatin1(kNewPassword))),
              PasswordChangeResult::notChanged);
    EXPECT_TRUE(log.contains(QStringLiteral("ChangePassword: Cannot change password - not connected via Bluetooth")));
    EXPECT_EQ(sim().gatewayPassword(kGatewayMac), std::optional<std::string>(kStoredPassword));
}
