// CommonModbus without a peer: the building blocks (stream writer, guarded-write
// image, block functions, parameter copies, settings), the behaviour without a
// client, and the connection procedure against a scripted serial port (service
// adapter, reconnect).

#include "common_modbus/common_modbus.h"
#include "common_modbus/modbus_settings.h"
#include "modbus_client/modbus_client_rtu.h"
#include "modbus_client/modbus_client_tcp.h"
#include "qr_utils/errors.h"
#include "scripted_serial_port.h"

#include "test_support/test_support.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// RTU parameters on a fixed line: COM7, 38400 baud, odd parity, two stop bits and 7 data bits.
// Callers vary only the unit id and the word order, and the copy test checks every one of these
// fields back.
std::shared_ptr<ModbusRTUParams> rtuParams(int unitId = 1, WordOrder order = WordOrder::ABCD)
{
    return std::make_shared<ModbusRTUParams>(unitId, order, QStringLiteral("COM7"), SerialBaudRate::b38400,
                                             SerialParity::odd, SerialStopBits::two, SerialDataBits::bits7);
}

std::shared_ptr<ModbusTCPParams> tcpParams(WordOrder order = WordOrder::ABCD)
{
    return std::make_shared<ModbusTCPParams>(QStringLiteral("127.0.0.1"), 1, 1, order);
}

// Lower-case hex without separators, so expected byte images can be written as string literals.
QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// The preference store in a temporary folder for the test's lifetime.
class TemporarySettings {
public:
    // Points the user-scope store of both the native and the INI format at the fresh temporary
    // folder. Tests then neither read nor change the real preferences, and each instance starts
    // from an empty store.
    TemporarySettings()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }
    // Writes one key through a QSettings with fixed organization and application names and syncs
    // at once, so the next settings lookup in the test sees the new value.
    void set(const char *key, const QVariant &value)
    {
        QSettings store(QStringLiteral("Halvenit"), QStringLiteral("Kelvio"));
        store.setValue(QLatin1String(key), value);
        store.sync();
    }

private:
    // Holds the folder for the object's lifetime; QTemporaryDir deletes it with its contents on
    // destruction.
    QTemporaryDir m_dir;
};

} // namespace

// --- building blocks ---------------------------------------------------------------------

TEST(ModbusStreamWriter, ThirtyTwoBitValuesTakeTheWordOrderOnlyForTheOrderOfTheirWords)
{
    // Only CDAB swaps the two 16-bit words of writeUint32, so 0x12345678 becomes 5678 1234. BADC
    // and DCBA give the same bytes as ABCD. The plain word 0xABCD written after it is never
    // reordered.
    const struct {
        WordOrder order;
        const char *bytes;
    } cases[] = {
        {WordOrder::ABCD, "12345678abcd"},
        {WordOrder::CDAB, "56781234abcd"},
        {WordOrder::BADC, "12345678abcd"},
        {WordOrder::DCBA, "12345678abcd"},
    };
    for (const auto &c : cases) {
        ModbusStreamWriter writer(c.order);
        writer.writeUint32(0x12345678);
        writer.writeWords({0xABCD});
        EXPECT_EQ(hex(writer.getBytes()), QLatin1String(c.bytes)) << wordOrderName(c.order).toStdString();
    }
}

// Worked example: register 64444 is 0xFBBC, so R | R << 16 = 0xFBBCFBBC. XOR with 0x12345678 and
// mask 0 gives 0xE988ADC4, written low word first as adc4 e988 after the value words 5678 1234.
// For 64448 = 0xFBC0 with value 0, 0xFBC0FBC0 ^ 0x11223344 = 0xEAE2C884, hence c884 eae2.
TEST(CommonModbus, GuardedWriteImageCarriesValueAndRegisterCheck)
{
    // check = (R | R << 16) ^ value ^ mask, words low first, each high byte first.
    EXPECT_EQ(hex(CommonModbus::secureRegisterImage(64444, 0x12345678, 0)), QStringLiteral("56781234adc4e988"));
    // Value 0: zero words, then R ^ G.
    EXPECT_EQ(hex(CommonModbus::secureRegisterImage(64448, 0, 0x11223344)), QStringLiteral("00000000c884eae2"));
    // The same value on another register changes only the check words.
    const QByteArray a = CommonModbus::secureRegisterImage(64444, 7, 0x5AA5C33C);
    // Same value and mask on two registers: the first four bytes hold only the value, while the
    // last four mix in the register number.
    const QByteArray b = CommonModbus::secureRegisterImage(64448, 7, 0x5AA5C33C);
    EXPECT_EQ(a.left(4), b.left(4));
    EXPECT_NE(a.mid(4), b.mid(4));
}

TEST(CommonModbus, SettingsGiveTheStoredIdentificationAndMaskOrTheDefaults)
{
    // Each lookup reads the store again, so values set later in the test take effect at once.
    TemporarySettings settings;
    EXPECT_EQ(modbus_settings::serviceAdapterIdentification(), QByteArray("Halvenit Werke"));
    EXPECT_EQ(modbus_settings::serviceAdapterIdentification().size(), 14);
    EXPECT_EQ(modbus_settings::secureWriteGuardMask(), modbus_settings::defaultSecureWriteGuardMask);

    settings.set(modbus_settings::serviceAdapterIdentificationKey, QStringLiteral("Other Adapter"));
    settings.set(modbus_settings::secureWriteGuardMaskKey, QStringLiteral("0x01020304"));
    EXPECT_EQ(modbus_settings::serviceAdapterIdentification(), QByteArray("Other Adapter"));
    EXPECT_EQ(modbus_settings::secureWriteGuardMask(), 0x01020304u);

    RecordedLog log;
    // A text with non-ASCII letters and a mask that needs 33 bits are both rejected, and the
    // defaults come back. Only the rejected mask is checked for a log line.
    settings.set(modbus_settings::serviceAdapterIdentificationKey, QStringLiteral("Grüße"));
    settings.set(modbus_settings::secureWriteGuardMaskKey, QStringLiteral("0x100000000"));
    EXPECT_EQ(modbus_settings::serviceAdapterIdentification(), QByteArray("Halvenit Werke"));
    EXPECT_EQ(modbus_settings::secureWriteGuardMask(), modbus_settings::defaultSecureWriteGuardMask);
    EXPECT_TRUE(log.contains(QStringLiteral("modbus/secureWriteGuardMask is not a 32-bit number")));
}

TEST(CommonModbus, BlockFunctionsFollowTheWordOrder)
{
    const struct {
        WordOrder order;
        const char *bytes;
        bool readable;
    } cases[] = {
        {WordOrder::ABCD, "00aabbccdd00", true},
        {WordOrder::CDAB, "00ccddaabb00", true},
        {WordOrder::BADC, "00bbaaddcc00", false},
        {WordOrder::DCBA, "00ddccbbaa00", false},
    };
    // wrU32 writes four bytes at offset 1 of a six-byte zero block, so the first and last bytes
    // stay zero. ABCD keeps aa bb cc dd, CDAB swaps the two words, BADC swaps the bytes within
    // each word and DCBA reverses all four bytes. Only ABCD and CDAB can be read back; for the
    // other two, rdU32 throws UnimplementedError.
    for (const auto &c : cases) {
        SCOPED_TRACE(wordOrderName(c.order).toStdString());
        const auto modbus = std::make_shared<CommonModbus>(QString(), tcpParams(c.order));
        QByteArray block(6, '\0');
        modbus->wrU32(block, 1, 0xAABBCCDD);
        EXPECT_EQ(hex(block), QLatin1String(c.bytes));
        if (c.readable) {
            EXPECT_EQ(modbus->rdU32(block, 1), 0xAABBCCDDu);
            // -2.75 is exact in binary floating point, so the round trip can be compared for
            // equality.
            modbus->wrFloat(block, 1, -2.75);
            EXPECT_EQ(modbus->rdFloat(block, 1), -2.75);
        } else {
            EXPECT_THROW(modbus->rdU32(block, 1), UnimplementedError);
        }
    }
    const auto modbus = std::make_shared<CommonModbus>(QString(), tcpParams());
    // Three bytes cannot hold four bytes at offset 0, so the write throws.
    QByteArray tooShort(3, '\0');
    EXPECT_THROW(modbus->wrU32(tooShort, 0, 1), Exception);

    // With simulation parameters the block read is not supported, and the error text names
    // 'endian'.
    const auto sim = std::make_shared<CommonModbus>(QString(), std::make_shared<SimParams>());
    try {
        sim->rdU32(QByteArray(4, '\0'), 0);
        FAIL() << "no error";
    } catch (const UnimplementedError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("This connection type does not support 'endian'."));
    }
}

TEST(CommonModbus, CopiesOfConnectionParams)
{
    const auto tcp = std::make_shared<ModbusTCPParams>(QStringLiteral("sensor.local"), 5020, 5, WordOrder::CDAB);
    // The copy must be a new object of the same dynamic type, with host, port and word order kept.
    const auto tcpCopy = std::dynamic_pointer_cast<ModbusTCPParams>(CommonModbus::copyConnectionParams(tcp));
    ASSERT_TRUE(tcpCopy);
    EXPECT_NE(tcpCopy.get(), tcp.get());
    EXPECT_EQ(tcpCopy->host, QStringLiteral("sensor.local"));
    EXPECT_EQ(tcpCopy->port, 5020);
    EXPECT_EQ(tcpCopy->unitId, 1);
    EXPECT_EQ(tcpCopy->wordOrder, WordOrder::CDAB);

    const auto rtu = rtuParams(7, WordOrder::CDAB);
    const auto rtuCopy = std::dynamic_pointer_cast<ModbusRTUParams>(CommonModbus::copyConnectionParams(rtu));
    ASSERT_TRUE(rtuCopy);
    EXPECT_EQ(rtuCopy->unitId, 7);
    EXPECT_EQ(rtuCopy->wordOrder, WordOrder::CDAB);
    EXPECT_EQ(rtuCopy->portName, QStringLiteral("COM7"));
    EXPECT_EQ(rtuCopy->baudRate, SerialBaudRate::b38400);
    EXPECT_EQ(rtuCopy->parity, SerialParity::odd);
    EXPECT_EQ(rtuCopy->stopBits, SerialStopBits::two);
    EXPECT_EQ(rtuCopy->dataBits, SerialDataBits::bits7);

    // Bluetooth parameters keep their MAC text and word order in the copy as well.
    const auto gateway = std::make_shared<BluetoothParams>(QStringLiteral("AA:BB"), 9, WordOrder::CDAB);
    const auto gatewayCopy = std::dynamic_pointer_cast<BluetoothParams>(CommonModbus::copyConnectionParams(gateway));
    ASSERT_TRUE(gatewayCopy);
    EXPECT_EQ(gatewayCopy->macAddress, QStringLiteral("AA:BB"));
    EXPECT_EQ(gatewayCopy->unitId, 1);
    EXPECT_EQ(gatewayCopy->wordOrder, WordOrder::CDAB);

    EXPECT_TRUE(std::dynamic_pointer_cast<SimParams>(CommonModbus::copyConnectionParams(std::make_shared<SimParams>())));
    // A null pointer has nothing to copy, so the call throws rather than answering null.
    EXPECT_THROW(CommonModbus::copyConnectionParams(nullptr), Exception);
}

TEST(CommonModbus, ClientKindFollowsTheParams)
{
    // TCP parameters give a TCP client and RTU parameters an RTU client. Simulation parameters
    // have no client kind and raise the message below.
    EXPECT_TRUE(std::dynamic_pointer_cast<ModbusClientTcp>(CommonModbus::initModbusClient(tcpParams())));
    EXPECT_TRUE(std::dynamic_pointer_cast<ModbusClientRtu>(CommonModbus::initModbusClient(rtuParams())));
    try {
        CommonModbus::initModbusClient(std::make_shared<SimParams>());
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Connection params not supported!"));
    }
    // Function codes map to element types: 1 to coil, 2 to discrete input, 4 to input register and
    // 16 to holding register. Code 5 has no mapping and throws.
    EXPECT_EQ(CommonModbus::getModbusElementType(16), ModbusElementType::holdingRegister);
    EXPECT_EQ(CommonModbus::getModbusElementType(1), ModbusElementType::coil);
    EXPECT_EQ(CommonModbus::getModbusElementType(2), ModbusElementType::discreteInput);
    EXPECT_EQ(CommonModbus::getModbusElementType(4), ModbusElementType::inputRegister);
    EXPECT_THROW(CommonModbus::getModbusElementType(5), Exception);
}

TEST(CommonModbus, WithoutClientConnectIsFalseAndOperationsRaise)
{
    RecordedLog log;
    const auto modbus = std::make_shared<CommonModbus>(QString(), tcpParams());
    // init() was never run, so there is no client. connect and both status queries answer false
    // instead of throwing, and the status query logs the reason.
    EXPECT_FALSE(runTask(modbus->connect(false)));
    EXPECT_FALSE(runTask(modbus->isConnected()));
    EXPECT_FALSE(runTask(modbus->getConnectionStatus()));
    EXPECT_TRUE(log.contains(QStringLiteral("getConnectionStatus error: ModbusClient is not initialized")));
    runTask(modbus->disconnect());
    // Register access without a client is a StateError, unlike connect, which only answers false.
    EXPECT_THROW(runTask(modbus->getU32(0)), StateError);
    EXPECT_THROW(runTask(modbus->setU32(2122, 1)), StateError);
    // No request ever went out, and no time-out is reported.
    EXPECT_FALSE(modbus->IsTimeoutDetected());
    // A plain object has no register map: parameters are not found, without traffic.
    Parameter para;
    para.sId = QStringLiteral("IdAvTime");
    EXPECT_FALSE(runTask(modbus->getPara(para)).has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("findRegisterById(IdAvTime) skipped because Modbus config is not loaded yet.")));
    EXPECT_TRUE(log.contains(QStringLiteral("Modbusregister for parameter IdAvTime not found!")));
    // Sending a file is unavailable on this class even before any connection exists.
    EXPECT_THROW(runTask(modbus->sendFile(QStringLiteral("a.bin"), QByteArray("x"))), UnimplementedError);
}

TEST(CommonModbus, HandOverSharesTheClientOfAPlainObject)
{
    const auto plain = std::make_shared<CommonModbus>(QString(), tcpParams());
    // init() creates the client that takeClientFrom hands over. The receiver then holds the very
    // same client object and the same file transaction lock object.
    runTask(plain->init());
    const auto family = std::make_shared<CommonModbus>(QString(), tcpParams());
    EXPECT_TRUE(runTask(family->takeClientFrom(plain)));
    EXPECT_EQ(family->modbusClient(), plain->modbusClient());
    EXPECT_EQ(family->fileTransactionLock(), plain->fileTransactionLock());

    const auto noClient = std::make_shared<CommonModbus>(QString(), tcpParams());
    // A source that never ran init() has no client, so the hand-over answers false instead of
    // throwing.
    EXPECT_FALSE(runTask(std::make_shared<CommonModbus>(QString(), tcpParams())->takeClientFrom(noClient)));

    // A register map that cannot be loaded fails the hand-over.
    const auto mapped = std::make_shared<CommonModbus>(QStringLiteral("interfacedef/none.json"), tcpParams());
    // The register-map path given at construction cannot be loaded, so taking an existing client
    // throws and the log names the path.
    RecordedLog log;
    try {
        runTask(mapped->initWithExistingClient(plain->modbusClient()));
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("ModbusConfig can not be loaded!"));
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Modbus configuration can not be loaded from interfacedef/none.json")));
    // A null client is refused with an exception.
    EXPECT_THROW(runTask(mapped->setModbusClient(nullptr)), Exception);
}

// --- connection procedure on a scripted serial port --------------------------------------------

namespace {

// A CommonModbus on RTU parameters that start with the CDAB order. It is driven by an RTU client
// on a scripted serial port, which records RTS changes, vendor frames, read addresses and a
// journal of port events.
struct ScriptedLink {
    explicit ScriptedLink(bool serviceAdapter, int unitId = 1)
        : port(std::make_shared<ScriptedSerialPort>())
        , params(rtuParams(unitId, WordOrder::CDAB))
        , modbus(std::make_shared<CommonModbus>(QString(), params, serviceAdapter))
    {
        // Short response time-outs: unanswered requests end quickly.
        runTask(modbus->setModbusClient(ModbusClientRtu::create(port, 40ms)));
        // The probe value 1.5 (in the CDAB order the parameters start with)
        // and the word order behind the adapter.
        port->registers.insert(1000, 0x0000);
        // 1.5 as an IEEE float is 0x3FC00000; putting the low word first places 0x0000 at 1000 and
        // 0x3FC0 at 1001.
        port->registers.insert(1001, 0x3FC0);
        // Both word-order registers hold 0xABCD by default. Tests that expect CDAB overwrite the
        // register they read with 0xCDAB.
        port->registers.insert(2499, 0xABCD);
        port->registers.insert(2004, 0xABCD);
    }

    std::shared_ptr<ScriptedSerialPort> port;
    std::shared_ptr<ModbusRTUParams> params;
    std::shared_ptr<CommonModbus> modbus;
};

} // namespace

TEST(CommonModbusServiceAdapter, PowerCyclesSwitchesTheAdapterProbesAndReadsTheWordOrder)
{
    TemporarySettings settings;
    RecordedLog log;
    ScriptedLink link(true, 5);
    // connect(false) reads the word order from the device instead of assuming ABCD.
    EXPECT_TRUE(runTask(link.modbus->connect(false)));

    // One RTS pulse, raised and then dropped, comes before the adapter is switched.
    EXPECT_EQ(link.port->rtsChanges, (QList<bool>{true, false}));
    ASSERT_EQ(link.port->vendorFrames.size(), 1);
    // Unit 1 whatever the sensor's; FF FC, 7 words, 14 bytes, the identification text.
    const QByteArray frame = link.port->vendorFrames.first();
    // 0x64 is function 100, as the journal shows. The frame gives 7 words and 0x0e = 14 bytes for
    // the default identification, and it goes to unit 1 although the link uses unit 5.
    EXPECT_EQ(hex(frame.left(7)), QStringLiteral("0164fffc00070e"));
    EXPECT_EQ(frame.mid(7, 14), QByteArray("Halvenit Werke"));
    // Probe, then the word order from 2499 (not 2004).
    EXPECT_EQ(link.port->readAddresses, (QList<int>{1000, 2499}));
    // 0xABCD at 2499 turns the starting CDAB order into ABCD.
    EXPECT_EQ(link.params->wordOrder, WordOrder::ABCD);
    EXPECT_TRUE(log.contains(QStringLiteral("setConnectionMode succeeded (mode=1)")));
    EXPECT_TRUE(log.contains(QStringLiteral("getFloat(1000) succeeded with value 1.5 after 1 attempt(s)")));

    // The filter keeps only open, RTS and frame entries. The first four entries then show the
    // open, the RTS pulse and only after that the vendor frame.
    const QStringList order = link.port->journal.filter(QRegularExpression(QStringLiteral("^(open|rts|frame)")));
    EXPECT_EQ(order.mid(0, 4), (QStringList{"open", "rts 1", "rts 0", "frame fc=100"}));
}

TEST(CommonModbusServiceAdapter, IllegalFunctionCountsAsReady)
{
    RecordedLog log;
    ScriptedLink link(true);
    // An illegal-function answer to the vendor frame still counts as a switched adapter, so the
    // probe and the word-order read go on.
    link.port->vendorAnswer = ScriptedSerialPort::VendorAnswer::illegalFunction;
    link.port->registers.insert(2499, 0xCDAB);
    link.port->silentReads.insert(1000, 2); // the sensor answers the third probe
    EXPECT_TRUE(runTask(link.modbus->connect(false)));
    EXPECT_EQ(link.port->vendorFrames.size(), 1);
    // Two silent reads plus the answering one give three reads of 1000, then one read of 2499.
    // 0xCDAB at 2499 keeps the CDAB order.
    EXPECT_EQ(link.port->readAddresses, (QList<int>{1000, 1000, 1000, 2499}));
    EXPECT_EQ(link.params->wordOrder, WordOrder::CDAB);
    EXPECT_TRUE(log.contains(QStringLiteral("setConnectionMode not supported by device (mode=1)")));
    EXPECT_TRUE(log.contains(QStringLiteral("getFloat(1000) returned null. Retry 2/10 in 500 ms...")));
    EXPECT_TRUE(log.contains(QStringLiteral("getFloat(1000) succeeded with value 1.5 after 3 attempt(s)")));
}

TEST(CommonModbusServiceAdapter, AdapterThatNeverAnswersFailsAfterElevenRequests)
{
    RecordedLog log;
    ScriptedLink link(true);
    link.port->vendorAnswer = ScriptedSerialPort::VendorAnswer::never;
    EXPECT_FALSE(runTask(link.modbus->connect(false)));
    // One request plus ten retries gives eleven frames. After the last failure no register is
    // read, and connect answers false.
    EXPECT_EQ(link.port->vendorFrames.size(), 11);
    EXPECT_TRUE(link.port->readAddresses.isEmpty()) << "no probe and no word-order read";
    EXPECT_TRUE(log.contains(QStringLiteral("setConnectionMode returned requestTimeout. Retry 10/10 in 500 ms...")));
    EXPECT_TRUE(log.contains(QStringLiteral("setConnectionMode failed after 10 retries (requestTimeout)")));
    // The client stays connected.
    EXPECT_TRUE(runTask(link.modbus->isConnected()));
}

TEST(CommonModbusServiceAdapter, AssumedAbcdSkipsOnlyTheWordOrderRead)
{
    ScriptedLink link(true);
    link.port->registers.insert(2499, 0xCDAB);
    link.port->silentReads.insert(1000, 10); // the probe gives up; the connection still counts
    RecordedLog log;
    // connect(true) still pulses RTS, switches the adapter and probes. It never reads 2499 and
    // forces ABCD, even though 2499 holds 0xCDAB.
    EXPECT_TRUE(runTask(link.modbus->connect(true)));
    EXPECT_EQ(link.port->rtsChanges, (QList<bool>{true, false}));
    EXPECT_EQ(link.port->vendorFrames.size(), 1);
    // All ten probe reads stay silent, yet connect still answers true.
    EXPECT_EQ(link.port->readAddresses, QList<int>(10, 1000));
    EXPECT_EQ(link.params->wordOrder, WordOrder::ABCD);
    EXPECT_TRUE(log.contains(QStringLiteral("getFloat(1000) failed after 10 retries")));
    EXPECT_TRUE(log.contains(QStringLiteral("Force wordorder to 0xABCD")));
}

TEST(CommonModbusServiceAdapter, WithoutTheAdapterTheSensorsOwnRegisterIsRead)
{
    ScriptedLink link(false);
    link.port->registers.insert(2004, 0xCDAB);
    EXPECT_TRUE(runTask(link.modbus->connect(false)));
    // Without the adapter there is no RTS pulse and no vendor frame, and the order comes from 2004
    // alone.
    EXPECT_TRUE(link.port->rtsChanges.isEmpty());
    EXPECT_TRUE(link.port->vendorFrames.isEmpty());
    EXPECT_EQ(link.port->readAddresses, (QList<int>{2004}));
    EXPECT_EQ(link.params->wordOrder, WordOrder::CDAB);
}

TEST(CommonModbusConnect, ReconnectWaitsUntilThePortIsClosed)
{
    ScriptedLink link(false);
    // Closing takes 30 ms. onClosed runs when the close ends and records whether the client had
    // already logged its connect; the client must not log it before the close completes.
    link.port->closeTime = 30ms;
    EXPECT_TRUE(runTask(link.modbus->connect(false)));
    link.port->journal.clear();
    RecordedLog log;
    bool connectStartedEarly = false;
    link.port->onClosed = [&] { connectStartedEarly = log.contains(QStringLiteral("ModbusClient: Connect...")); };
    EXPECT_TRUE(runTask(link.modbus->connect(false)));
    EXPECT_FALSE(connectStartedEarly) << "the connect went on before the port was closed";
    EXPECT_TRUE(log.contains(QStringLiteral("ModbusClient is connected. Disconnect...")));
    // The journal was cleared after the first connect, so it starts with the reconnect's close and
    // then the new open.
    EXPECT_EQ(link.port->journal.mid(0, 3), (QStringList{"close begins", "close ends", "open"}));
}
