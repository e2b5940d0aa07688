// The register tool over the simulated Bluetooth gateway: values written and read back, and a
// read or write the sensor refuses shown as failed, never as a value or as success.

#include "qt_print.h"
#include "register_tool/modbus_register_tool_service_impl.h"
#include "register_tool/modbus_register_tool_vm.h"

#include "qr_com_service/communication_service.h"

#include <QSettings>
#include <QTemporaryDir>

#include "../../common_bluetooth/tests/gateway_fixture.h"

namespace {

// A fixture that connects a CommunicationService to the simulated Bluetooth gateway and puts the
// register tool service on top of it.
class RegisterToolGatewayTest : public GatewayTest {
protected:
    // Both settings formats are redirected to the temporary directory before the base SetUp runs,
    // so any settings created while connecting land there. m_settings is declared before the other
    // members, so its directory already exists.
    void SetUp() override
    {
        // The stored list goes to a preference file of the test's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
        GatewayTest::SetUp();
    }

    void TearDown() override
    {
        // There is only something to disconnect when a sensor was selected.
        if (communication.currentInterface())
            runTask(communication.disconnect());
        GatewayTest::TearDown();
    }

    void connectGateway()
    {
        // The connection uses the gateway's address and the register map. The scripted
        // authentication answers the single password prompt with the stored password, then init
        // and connect run in that order.
        auto params = std::make_shared<BluetoothParams>(QString::fromLatin1(kGatewayMac));
        communication.selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Bluetooth, params,
                                   QString::fromLatin1(kRegisterMapPath), false);
        auto script = std::make_shared<AuthScript>();
        script->passwordAnswers = {QString::fromLatin1(kStoredPassword)};
        installCallbacks(*communication.currentInterface()->authHooks(), script);
        runTask(communication.init());
        ASSERT_TRUE(runTask(communication.connect(false)));
    }

    QTemporaryDir m_settings;
    CommunicationService communication;
    // The service holds the communication member, which is declared above it and so is constructed
    // first.
    std::shared_ptr<ModbusRegisterToolService001> service =
        std::make_shared<ModbusRegisterToolServiceImpl001>(communication);
};

ModbusRegisterDefinition001 reg(qint64 address, ModbusDataType type, std::optional<ParaValue> value = std::nullopt)
{
    ModbusRegisterDefinition001 d;
    d.address = address;
    d.dataType = type;
    d.value = std::move(value);
    return d;
}

} // namespace

TEST_F(RegisterToolGatewayTest, RefusedReadsAndWritesAreShownAsFailed)
{
    connectGateway();
    ModbusRegisterToolVm001 vm(service);
    runTask(vm.init());
    // Registers 200 and 204 exist on the gateway; 999 does not, for either type.
    const ModbusRegisterDefinition001 definitions[] = {
        reg(200, ModbusDataType::uint32, qint64(0xCAFE0001)),
        reg(204, ModbusDataType::double_, -0.25),
        reg(999, ModbusDataType::uint32, qint64(7)), // no such register
        reg(999, ModbusDataType::float_, 1.0),
    };
    for (const ModbusRegisterDefinition001 &d : definitions)
        runTask(vm.addRegister(d));

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The last two definitions use the missing register, so the gateway refuses them.
        const bool refused = i >= 2;
        // The entered value is saved before the write so the read-back can be compared with it.
        const std::optional<ParaValue> entered = vm.registers()[i].value;
        runTask(vm.writeRegister(i));
        EXPECT_EQ(vm.registers()[i].statusText->startsWith(QStringLiteral("Error: ")), refused)
            << vm.registers()[i].statusText->toStdString();
        // The value is cleared before reading, so a successful read must have supplied it and a
        // refused one must leave it empty.
        vm.setRegisterValue(i, std::nullopt);
        runTask(vm.readRegister(i));
        const QString status = *vm.registers()[i].statusText;
        if (refused) {
            EXPECT_TRUE(status.startsWith(QStringLiteral("Error: "))) << status.toStdString();
            EXPECT_FALSE(vm.registers()[i].value.has_value()) << "no stand-in value";
        } else {
            EXPECT_EQ(status, QStringLiteral("Read successful."));
            EXPECT_EQ(vm.registers()[i].value, entered);
        }
    }
}
