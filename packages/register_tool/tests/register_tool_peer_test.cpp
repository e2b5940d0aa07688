// The register tool against real peers: the pymodbus fake sensor over Modbus TCP and RTU in
// both word orders (every type written and read back, the sensor's store checked byte by byte
// with the neighbouring registers untouched, a guarded write in the sensor's logs), and the
// simulated gateway (failed reads and writes shown as failed).

#include "file_flash_peer.h"
#include "qt_print.h"
#include "register_tool/modbus_register_tool_service_impl.h"
#include "register_tool/modbus_register_tool_vm.h"

#include "common_modbus/common_modbus.h"
#include "common_modbus/modbus_settings.h"
#include "connection/connection_params.h"
#include "qr_com_service/communication_service.h"
#include "qr_utils/errors.h"

#include "test_support/fake_sensor_peer.h"
#include "test_support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using file_flash_peer::Link;

// One data type's write test: the value written, and the hex text expected in the sensor's
// registers for each word order.
struct TypeCase {
    ModbusDataType type;
    int wordCount;
    ParaValue value;
    const char *abcd; // the registers' bytes in the sensor's store
    const char *cdab;
    // The peer type is null for types the peer cannot decode itself, and then only the raw store
    // is checked.
    const char *peerType; // how the peer reads the value in its own order, or null
};

// For types other than string and raw, the word count of 2 is ignored. "AB" in three words fills
// six bytes, the rest with blanks. Types that fit one register, and byte strings, look the same in
// both orders.
const TypeCase typeCases[] = {
    {ModbusDataType::int16, 2, qint64(-2), "fffe", "fffe", "int16"},
    {ModbusDataType::uint16, 2, qint64(65535), "ffff", "ffff", "uint16"},
    {ModbusDataType::boolean, 2, qint64(1), "0001", "0001", nullptr},
    {ModbusDataType::int32, 2, qint64(-123456789), "f8a432eb", "32ebf8a4", "int32"},
    {ModbusDataType::uint32, 2, qint64(0x12345678), "12345678", "56781234", "uint32"},
    {ModbusDataType::float_, 2, 1.5, "3fc00000", "00003fc0", "float32"},
    {ModbusDataType::double_, 2, 2.5, "4004000000000000", "0000000000004004", "float64"},
    {ModbusDataType::uint32float, 2, 12.5, "0000000c3f000000", "000c000000003f00", nullptr},
    {ModbusDataType::string, 3, QStringLiteral("AB"), "414220202020", "414220202020", nullptr},
    {ModbusDataType::raw, 3, QByteArray::fromHex("010203040506"), "010203040506", "010203040506", nullptr},
};

// Every type is written at this address, with one neighbouring register on each side used as a
// guard.
constexpr int kAddress = 500;

class RegisterToolPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    }

    void TearDown() override
    {
        if (communication.currentInterface())
            runTask(communication.disconnect());
        // Clears the serial port factory so an RTU test leaves nothing behind for the next test.
        CommonModbus::setSerialPortFactory({});
    }

    // Connected to the peer of the profile over the link; the connection learns the order.
    void connect(Link link, const char *profile)
    {
        // The peer is shared per word order. It is reset to its profile and its traffic log
        // cleared, so request checks see only this test's traffic.
        const QString order = QString::fromLatin1(profile);
        peer = FakeSensorPeer::shared({.wordOrder = order});
        ASSERT_TRUE(peer && peer->isRunning());
        ASSERT_TRUE(peer->resetToProfile());
        ASSERT_EQ(peer->command(QStringLiteral("trafficclear")), QStringLiteral("ok"));
        const ConnectionParamsPtr params = file_flash_peer::paramsLearningOrder(*peer, link, order);
        communication.selectSensor(DeviceFamilyEnum::unknown, ProtocolType::Modbus, params, QString(), false);
        runTask(communication.init());
        ASSERT_TRUE(runTask(communication.connect(false)));
        // The connection must have learned the same word order the peer was started with.
        ASSERT_EQ(params->endian(), *wordOrderFromName(order));
    }

    QString store(int address, int registers)
    {
        // Returns the hex text of registers*2 bytes starting at the address.
        return peer->value(QStringLiteral("get hr bytes %1 %2").arg(address).arg(registers * 2));
    }

    QJsonArray peerList(const QString &command)
    {
        // QJsonDocument::array() returns an empty array when the output is not a JSON array, so
        // unreadable output counts as no entries.
        return QJsonDocument::fromJson(peer->value(command).toUtf8()).array();
    }

    CommunicationService communication;
    ModbusRegisterToolServiceImpl001 service{communication};
    std::shared_ptr<FakeSensorPeer> peer;

private:
    QTemporaryDir m_settings;
};

const Link links[] = {Link::tcp, Link::rtu};
const char *const profiles[] = {"ABCD", "CDAB"};

std::string trace(Link link, const char *profile)
{
    return std::string(link == Link::tcp ? "TCP " : "RTU ") + profile;
}

} // namespace

TEST_F(RegisterToolPeerTest, EveryTypeWritesItsOwnRegistersInTheWordOrderAndReadsThemBack)
{
    for (Link link : links) {
        for (const char *profile : profiles) {
            // A new connection for each link and order; the disconnect at the end of the loop
            // allows the next selectSensor.
            connect(link, profile);
            const bool cdab = QLatin1String(profile) == QLatin1String("CDAB");
            for (const TypeCase &c : typeCases) {
                SCOPED_TRACE(trace(link, profile) + " " + modbusDataTypeLabel(c.type).toStdString());
                // The number of registers the type really occupies. This may differ from
                // c.wordCount.
                const int count = static_cast<int>(registerCountOf(c.type, c.wordCount));
                // Neighbours on both sides hold a pattern the write must leave alone.
                peer->command(QStringLiteral("put hr bytes %1 %2").arg(kAddress - 1).arg(QStringLiteral("a5").repeated((count + 2) * 2)));
                runTask(service.writeRegister(kAddress, c.value, c.type, c.wordCount, false));
                const QString expected = QLatin1String(cdab ? c.cdab : c.abcd);
                // "a5a5" is exactly one register, so each neighbour must be unchanged.
                EXPECT_EQ(store(kAddress - 1, count + 2), QStringLiteral("a5a5") + expected + QStringLiteral("a5a5"));
                if (c.peerType) {
                    // The peer's own decoding of the registers must give the same text as the
                    // written value. This checks the meaning, not just the bytes.
                    EXPECT_EQ(peer->value(QStringLiteral("get hr %1 %2").arg(QLatin1String(c.peerType)).arg(kAddress)),
                              paraValueText(c.value));
                }
                const std::optional<ParaValue> read = runTask(service.readRegister(kAddress, c.type, c.wordCount));
                ASSERT_TRUE(read.has_value());
                // A text reads back with the blanks that filled its registers.
                EXPECT_EQ(*read, c.type == ModbusDataType::string ? ParaValue(QStringLiteral("AB    ")) : c.value);
            }
            // Disconnecting here lets the next connect select a sensor again.
            runTask(communication.disconnect());
        }
    }
}

TEST_F(RegisterToolPeerTest, ValuesATypeCannotHoldAreRefusedBeforeAnythingIsSent)
{
    connect(Link::tcp, "CDAB");
    struct Case {
        ModbusDataType type;
        ParaValue value;
        bool secure;
        QString message;
    };
    // Each case fails before any request: out-of-range integers, a value of the wrong kind, five
    // characters where two words hold four bytes, two bytes where raw needs exactly four, and
    // secure writes for float and string.
    const Case cases[] = {
        {ModbusDataType::uint16, qint64(65536), false, QStringLiteral("Value 65536 is outside 0 to 65535 for uint16.")},
        {ModbusDataType::int16, qint64(-32769), false, QStringLiteral("Value -32769 is outside -32768 to 32767 for int16.")},
        {ModbusDataType::boolean, qint64(2), false, QStringLiteral("Value 2 is outside 0 to 1 for bool.")},
        {ModbusDataType::uint32, 1.5, false, QStringLiteral("Expected an integer value.")},
        {ModbusDataType::float_, QStringLiteral("x"), false, QStringLiteral("Expected a float value.")},
        {ModbusDataType::string, QStringLiteral("ABCDE"), false, QStringLiteral("String exceeds the configured register length.")},
        {ModbusDataType::raw, QByteArray("\x01\x02", 2), false, QStringLiteral("Raw value must have 4 bytes.")},
        {ModbusDataType::float_, 1.0, true, QStringLiteral("Secure writes are not supported for float registers.")},
        {ModbusDataType::string, QStringLiteral("A"), true, QStringLiteral("Secure writes are not supported for string registers.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        try {
            // A write that does not throw is a failure. The expected path is the catch below,
            // which compares the message exactly.
            runTask(service.writeRegister(kAddress, c.value, c.type, 2, c.secure));
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // Modbus function 16 (write multiple registers) and 6 (write single register) must never have
    // reached the peer.
    EXPECT_TRUE(peerList(QStringLiteral("requests 16")).isEmpty());
    EXPECT_TRUE(peerList(QStringLiteral("requests 6")).isEmpty());
}

TEST_F(RegisterToolPeerTest, AGuardedWriteRunsInFactoryModeAndLandsWithItsCheckCode)
{
    constexpr std::uint32_t code = 0x00C0FFEE;
    for (Link link : links) {
        for (const char *profile : profiles) {
            SCOPED_TRACE(trace(link, profile));
            connect(link, profile);
            // The value at register 0 is the code that the write must send twice to register
            // 64444, first as it is and then bitwise inverted.
            peer->command(QStringLiteral("put hr uint32 0 %1").arg(code));
            // Clears the peer's command log so only this write's commands are compared.
            peer->command(QStringLiteral("commandsclear"));
            ModbusRegisterDefinition001 d;
            d.address = 3000;
            d.dataType = ModbusDataType::int32;
            d.writeSecureRegister = true;
            d.value = qint64(0x01020304);
            // A shared_ptr with a deleter that does nothing, because the view model needs a shared
            // pointer but the service is a fixture member.
            auto shared = std::shared_ptr<ModbusRegisterToolService001>(&service, [](auto *) {});
            ModbusRegisterToolVm001 vm(shared);
            runTask(vm.addRegister(d));
            runTask(vm.writeRegister(0));
            EXPECT_EQ(vm.registers()[0].statusText, QStringLiteral("Write successful."));

            // The expected register contents are built with the same mask and image function the
            // tool uses.
            const std::uint32_t mask = modbus_settings::secureWriteGuardMask();
            const auto image = [mask](int reg, std::uint32_t value) {
                return QString::fromLatin1(CommonModbus::secureRegisterImage(reg, value, mask).toHex());
            };
            // The guarded image of an int32 value occupies four registers at 3000.
            EXPECT_EQ(store(3000, 4), image(3000, 0x01020304));
            QStringList commands;
            for (const auto &entry : peerList(QStringLiteral("commands")))
                commands.append(QStringLiteral("%1 %2").arg(entry.toObject().value(QStringLiteral("register")).toInt())
                                    .arg(entry.toObject().value(QStringLiteral("hex")).toString()));
            EXPECT_EQ(commands, (QStringList{QStringLiteral("64444 ") + image(64444, code),
                                             QStringLiteral("64444 ") + image(64444, ~code)}));
            QStringList writes;
            for (const auto &entry : peerList(QStringLiteral("requests 16")))
                writes.append(QStringLiteral("%1+%2").arg(entry.toObject().value(QStringLiteral("address")).toInt())
                                  .arg(entry.toObject().value(QStringLiteral("count")).toInt()));
            // Three writes of four registers each: a command at 64444, the guarded value at 3000,
            // then a command at 64444 again.
            EXPECT_EQ(writes, (QStringList{"64444+4", "3000+4", "64444+4"}));
            runTask(communication.disconnect());
        }
    }
}

TEST_F(RegisterToolPeerTest, TheSimulatorRefusesByteAndGuardedWritesSoTheCardShowsTheFailure)
{
    // The simulator needs no peer and no parameters beyond SimParams.
    communication.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
    runTask(communication.init());
    ASSERT_TRUE(runTask(communication.connect(false)));
    auto shared = std::shared_ptr<ModbusRegisterToolService001>(&service, [](auto *) {});
    ModbusRegisterToolVm001 vm(shared);
    ModbusRegisterDefinition001 plain;
    plain.address = 3000;
    plain.dataType = ModbusDataType::uint32;
    plain.value = qint64(7);
    ModbusRegisterDefinition001 guarded = plain;
    guarded.writeSecureRegister = true;
    runTask(vm.addRegister(plain));
    runTask(vm.addRegister(guarded));
    runTask(vm.writeRegister(0));
    runTask(vm.writeRegister(1));
    // Both refusals reach the card as status text starting with "Error: " instead of throwing out
    // of writeRegister.
    EXPECT_EQ(vm.registers()[0].statusText, QStringLiteral("Error: Byte writes are not supported by RqSim."));
    EXPECT_EQ(vm.registers()[1].statusText, QStringLiteral("Error: Secure register writes are not supported by RqSim."));
}
