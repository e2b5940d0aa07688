/*
 * Checks SettingsModel against its preference store, which each test redirects to a temporary
 * folder. The tests cover defaults from an empty or corrupted store, saving and loading again, and
 * a key-by-key fallback on unusable values with a log line. They also check that setters only
 * notify and that a declined user-PIN question is written at once. Enumerations are stored as list
 * positions and texts as typed, and the gateway's MAC address and location are written but not
 * read back. The serial_positions helpers map each enumeration to its store position and back, and
 * the serial_choices helpers build the connect page's lists and map a chosen item to a model
 * value.
 */
#include "models/set/settings_model.h"

#include "qr_utils/errors.h"
#include "test_support/test_support.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// True when saving raised the project's Exception (awaited inside a coroutine:
// runTask cannot hand an exception out of a task).
QCoro::Task<bool> saveFails(SettingsModel &model)
{
    // Only the project's Exception counts as a failure; a normal end returns false, and any other
    // exception passes on to the caller.
    try {
        co_await model.saveSettings();
    } catch (const Exception &) {
        co_return true;
    }
    co_return false;
}

// Points the preference store ("Halvenit"/"Kelvio") at a temporary folder.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Both formats in the user scope point at the temporary folder, so the model's store lands
        // there whichever format it opens; each test gets a fresh folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }
    // The path of the INI file that the tests read and write directly.
    QString storeFile() const { return m_dir.filePath(QStringLiteral("Halvenit/Kelvio.conf")); }
    // Creates the folder and truncates the file, so a test can plant hand-written or garbage
    // content before loading.
    void writeRaw(const QByteArray &content)
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("Halvenit")));
        QFile file(storeFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    QVariant stored(const QString &key) const
    {
        // A separate QSettings opened on the file as INI reads what is on disk, not what the model
        // holds.
        QSettings store(storeFile(), QSettings::IniFormat);
        return store.value(key);
    }
    // The values of a model whose store gave nothing usable; the gateway fields show placeholder
    // text rather than an empty string.
    static void expectDefaults(const SettingsModel &m)
    {
        EXPECT_EQ(m.protocol(), InterfaceProtoEnum::sim);
        EXPECT_EQ(m.ipAddress(), QString());
        EXPECT_EQ(m.port(), QStringLiteral("502"));
        EXPECT_EQ(m.comPortName(), QStringLiteral("COM1"));
        EXPECT_EQ(m.unitId(), QStringLiteral("1"));
        EXPECT_EQ(m.baudRate(), SerialBaudRate::b19200);
        EXPECT_EQ(m.parity(), SerialParity::even);
        EXPECT_EQ(m.stopBits(), SerialStopBits::one);
        EXPECT_EQ(m.dataBits(), SerialDataBits::bits8);
        EXPECT_FALSE(m.xUseServiceAdapter());
        EXPECT_TRUE(m.isAskForUserPinAllowed());
        EXPECT_EQ(m.sensorType(), QString());
        EXPECT_FALSE(m.isFactory());
        EXPECT_EQ(m.macAddress(), QStringLiteral("No sensor selected..."));
        EXPECT_EQ(m.bluetoothLocation(), QStringLiteral("No sensor selected..."));
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SettingsStore, EmptyStoreLoadsTheDefaultsAndNotifiesOnce)
{
    SettingsModel model;
    QSignalSpy changed(&model, &SettingsModel::changed);
    EXPECT_FALSE(model.isLoaded());
    runTask(model.loadSettings());
    EXPECT_TRUE(model.isLoaded());
    // Loading many fields still emits changed only once.
    EXPECT_EQ(changed.count(), 1);
    expectDefaults(model);
    EXPECT_FALSE(QFile::exists(storeFile())) << "loading writes nothing";
}

TEST_F(SettingsStore, SavedSettingsComeBackExceptTheGateway)
{
    SettingsModel model;
    runTask(model.loadSettings());
    model.setProtocol(InterfaceProtoEnum::modbusRtu);
    model.setIpAddress(QStringLiteral("192.168.1.40"));
    model.setPort(QStringLiteral("1502"));
    model.setComPortName(QStringLiteral("/dev/ttyUSB0"));
    model.setUnitId(QStringLiteral("17"));
    model.setBaudRate(SerialBaudRate::b115200);
    model.setParity(SerialParity::odd);
    model.setStopBits(SerialStopBits::two);
    model.setDataBits(SerialDataBits::bits7);
    model.setMacAddress(QStringLiteral("aa:bb:cc:dd:ee:ff"));
    model.setBluetoothLocation(QStringLiteral("Hall 3"));
    model.setXUseServiceAdapter(true);
    // After saving, modbusRtu is stored as position 2, b115200 as 13, odd parity as 1, two stop
    // bits as 2 and bits7 as 2; the PIN flag is the text true.
    runTask(model.saveSettings());

    // The stored form: positions for the enumerations, texts as typed, gateway written.
    EXPECT_EQ(stored(QStringLiteral("comProtocol")).toInt(), 2);
    EXPECT_EQ(stored(QStringLiteral("modbusBaudRate")).toInt(), 13);
    EXPECT_EQ(stored(QStringLiteral("modbusParity")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("modbusStopBits")).toInt(), 2);
    EXPECT_EQ(stored(QStringLiteral("modbusDataBits")).toInt(), 2);
    EXPECT_EQ(stored(QStringLiteral("modbusUnitId")).toString(), QStringLiteral("17"));
    EXPECT_EQ(stored(QStringLiteral("bluetoothMac")).toString(), QStringLiteral("aa:bb:cc:dd:ee:ff"));
    EXPECT_EQ(stored(QStringLiteral("bluetoothLocation")).toString(), QStringLiteral("Hall 3"));
    EXPECT_EQ(stored(QStringLiteral("isAskForUserPinAllowed")).toString(), QStringLiteral("true"));
    {
        QSettings store(storeFile(), QSettings::IniFormat);
        // Fifteen keys, counting the gateway's MAC address and location, which are saved even
        // though a new model ignores them.
        EXPECT_EQ(store.allKeys().size(), 15);
    }

    SettingsModel next;
    runTask(next.loadSettings());
    EXPECT_EQ(next.protocol(), InterfaceProtoEnum::modbusRtu);
    EXPECT_EQ(next.ipAddress(), QStringLiteral("192.168.1.40"));
    EXPECT_EQ(next.port(), QStringLiteral("1502"));
    EXPECT_EQ(next.comPortName(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(next.unitId(), QStringLiteral("17"));
    EXPECT_EQ(next.baudRate(), SerialBaudRate::b115200);
    EXPECT_EQ(next.parity(), SerialParity::odd);
    EXPECT_EQ(next.stopBits(), SerialStopBits::two);
    EXPECT_EQ(next.dataBits(), SerialDataBits::bits7);
    EXPECT_TRUE(next.xUseServiceAdapter());
    EXPECT_TRUE(next.isAskForUserPinAllowed());
    // The gateway has to be chosen again in every run.
    EXPECT_EQ(next.macAddress(), QStringLiteral("No sensor selected..."));
    EXPECT_EQ(next.bluetoothLocation(), QStringLiteral("No sensor selected..."));
}

TEST_F(SettingsStore, EachUnusableStoredValueFallsBackToItsDefault)
{
    // Each case is one key with an unusable value and a check that the model kept that key's
    // default. Some values are out of range (comProtocol 4 and -1, baud position 18 against
    // b921600 at 17, parity 3 and 5, stop bits 0 and 3, data bits 4). Some are not whole numbers
    // (tcp, 1.5, an empty value), some are a list or byte array where text belongs, and some are
    // boolean words the store rejects (maybe, yes, and 0 for the PIN flag, whose stored form is
    // true or false).
    const struct {
        const char *line;
        std::function<bool(const SettingsModel &)> isDefault;
    } cases[] = {
        {"comProtocol=4", [](auto &m) { return m.protocol() == InterfaceProtoEnum::sim; }},
        {"comProtocol=-1", [](auto &m) { return m.protocol() == InterfaceProtoEnum::sim; }},
        {"comProtocol=tcp", [](auto &m) { return m.protocol() == InterfaceProtoEnum::sim; }},
        {"comProtocol=1.5", [](auto &m) { return m.protocol() == InterfaceProtoEnum::sim; }},
        {"modbusBaudRate=18", [](auto &m) { return m.baudRate() == SerialBaudRate::b19200; }},
        {"modbusBaudRate=99999999999", [](auto &m) { return m.baudRate() == SerialBaudRate::b19200; }},
        {"modbusParity=5", [](auto &m) { return m.parity() == SerialParity::even; }},
        {"modbusParity=3", [](auto &m) { return m.parity() == SerialParity::even; }}, // mark: no serial-port setting
        {"modbusStopBits=0", [](auto &m) { return m.stopBits() == SerialStopBits::one; }}, // "none": no serial port takes it
        {"modbusStopBits=3", [](auto &m) { return m.stopBits() == SerialStopBits::one; }},
        {"modbusDataBits=4", [](auto &m) { return m.dataBits() == SerialDataBits::bits8; }}, // 9 bits: same
        {"modbusDataBits=", [](auto &m) { return m.dataBits() == SerialDataBits::bits8; }},
        {"modbusPort=502, 503", [](auto &m) { return m.port() == QStringLiteral("502"); }}, // read back as a list
        {"modbusIp=@ByteArray(\\x1\\x2)", [](auto &m) { return m.ipAddress().isEmpty(); }},
        {"useServiceAdapter=maybe", [](auto &m) { return !m.xUseServiceAdapter(); }},
        {"isAskForUserPinAllowed=0", [](auto &m) { return m.isAskForUserPinAllowed(); }},
        {"isFactory=yes", [](auto &m) { return !m.isFactory(); }},
    };
    // The file is rewritten for each case, and the model and log are fresh each time, so no case
    // sees another's value or log line.
    for (const auto &c : cases) {
        // Each bad line sits between valid ones, which must still load.
        writeRaw(QByteArray("[General]\nmodbusComPortName=COM7\n") + c.line + "\nmodbusUnitId=9\n");
        RecordedLog log;
        SettingsModel model;
        runTask(model.loadSettings());
        EXPECT_TRUE(c.isDefault(model)) << c.line;
        EXPECT_EQ(model.comPortName(), QStringLiteral("COM7")) << c.line;
        EXPECT_EQ(model.unitId(), QStringLiteral("9")) << c.line;
        EXPECT_TRUE(log.contains(QStringLiteral("is not valid, its default is used"))) << c.line;
    }
}

TEST_F(SettingsStore, EveryListPositionThatASerialPortTakesIsAccepted)
{
    // The lowest or highest accepted position of each list: protocol 3 is bluetooth, baud 0 is
    // b200, parity 1 is odd, stop bits 2 is two and data bits 0 is bits5; isFactory and sensorType
    // load as well.
    writeRaw("[General]\ncomProtocol=3\nmodbusBaudRate=0\nmodbusParity=1\nmodbusStopBits=2\nmodbusDataBits=0\n"
             "useServiceAdapter=true\nisFactory=true\nsensorType=RQ310\n");
    SettingsModel model;
    runTask(model.loadSettings());
    EXPECT_EQ(model.protocol(), InterfaceProtoEnum::bluetooth);
    EXPECT_EQ(model.baudRate(), SerialBaudRate::b200);
    EXPECT_EQ(model.parity(), SerialParity::odd);
    EXPECT_EQ(model.stopBits(), SerialStopBits::two);
    EXPECT_EQ(model.dataBits(), SerialDataBits::bits5);
    EXPECT_TRUE(model.xUseServiceAdapter());
    EXPECT_TRUE(model.isFactory());
    EXPECT_EQ(model.sensorType(), QStringLiteral("RQ310"));
}

TEST_F(SettingsStore, ACorruptedStoreLoadsTheDefaultsAndIsRewrittenOnSave)
{
    // 4096 bytes from a fixed formula, so every run plants the same content; the load must still
    // end with all defaults.
    QByteArray noise;
    for (int i = 0; i < 4096; ++i)
        noise.append(char((i * 7919 + 13) % 256));
    writeRaw(noise);
    SettingsModel model;
    runTask(model.loadSettings());
    expectDefaults(model);

    model.setUnitId(QStringLiteral("5"));
    // Saving replaces the corrupted content: the next load reads the unit id 5 and defaults
    // elsewhere, such as b19200.
    runTask(model.saveSettings());
    SettingsModel next;
    runTask(next.loadSettings());
    EXPECT_EQ(next.unitId(), QStringLiteral("5"));
    EXPECT_EQ(next.baudRate(), SerialBaudRate::b19200);
}

TEST_F(SettingsStore, UserPinQuestionStaysOffAfterItWasDeclined)
{
    SettingsModel model;
    runTask(model.loadSettings());
    QSignalSpy changed(&model, &SettingsModel::changed);
    // Declining takes no argument, notifies once and writes false to the store itself, with no
    // saveSettings call.
    runTask(model.setAskForUserPinAllowed());
    EXPECT_FALSE(model.isAskForUserPinAllowed());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(stored(QStringLiteral("isAskForUserPinAllowed")).toString(), QStringLiteral("false"));

    SettingsModel next;
    runTask(next.loadSettings());
    EXPECT_FALSE(next.isAskForUserPinAllowed());
    // A later save keeps the declined state, since the loaded false is written back.
    runTask(next.saveSettings());
    EXPECT_EQ(stored(QStringLiteral("isAskForUserPinAllowed")).toString(), QStringLiteral("false"));
}

TEST_F(SettingsStore, SettersNotifyOnlyOnAChangeAndDoNotSave)
{
    SettingsModel model;
    runTask(model.loadSettings());
    QSignalSpy changed(&model, &SettingsModel::changed);
    // The loaded values again: nothing changed, nobody is told.
    model.setPort(QStringLiteral("502"));
    model.setProtocol(InterfaceProtoEnum::sim);
    model.setXUseServiceAdapter(false);
    EXPECT_EQ(changed.count(), 0);
    // Four changes notify: the port once despite two calls with 1502, then the protocol, the baud
    // rate and the MAC address; nothing reaches the store file.
    model.setPort(QStringLiteral("1502"));
    model.setPort(QStringLiteral("1502"));
    model.setProtocol(InterfaceProtoEnum::modbusTcp);
    model.setBaudRate(SerialBaudRate::b9600);
    model.setMacAddress(QStringLiteral("AA:BB"));
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(model.port(), QStringLiteral("1502"));
    EXPECT_FALSE(QFile::exists(storeFile()));

    // Declining the user-PIN question twice notifies once.
    runTask(model.setAskForUserPinAllowed());
    // The second decline changes nothing, so the count rises only from 4 to 5.
    runTask(model.setAskForUserPinAllowed());
    EXPECT_EQ(changed.count(), 5);
}

TEST_F(SettingsStore, SaveIntoAnUnwritableStoreFails)
{
    // The store's folder cannot be created: a file stands where it belongs.
    QFile blocker(m_dir.filePath(QStringLiteral("Halvenit")));
    // A plain file named like the store's folder makes creating that folder fail; loading still
    // works on defaults, and only the save raises the Exception.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsModel model;
    runTask(model.loadSettings());
    EXPECT_TRUE(runTask(saveFails(model)));
}

TEST(SerialChoices, TheConnectPageListsOfferOnlyWhatASerialPortTakes)
{
    using namespace serial_choices;
    // Parity items carry the numeric code, not the list position: the order is none, even, odd
    // with values 0, 2, 1. Stop bits carry positions 1 and 2, data bits positions 0 to 3, and baud
    // items the rate itself.
    EXPECT_EQ(parityChoices(), (QList<SerialChoice>{{QStringLiteral("none"), 0}, {QStringLiteral("even"), 2},
                                                    {QStringLiteral("odd"), 1}}));
    EXPECT_EQ(stopBitsChoices(), (QList<SerialChoice>{{QStringLiteral("one"), 1}, {QStringLiteral("two"), 2}}));
    EXPECT_EQ(dataBitsChoices(), (QList<SerialChoice>{{QStringLiteral("bits5"), 0},
                                                      {QStringLiteral("bits6"), 1},
                                                      {QStringLiteral("bits7"), 2},
                                                      {QStringLiteral("bits8"), 3}}));
    EXPECT_EQ(baudRateChoices({9600, 19200}),
              (QList<SerialChoice>{{QStringLiteral("9600"), 9600}, {QStringLiteral("19200"), 19200}}));
}

TEST(SerialPositions, EveryEntryRoundTripsThroughItsStorePosition)
{
    using namespace serial_positions;
    // Every baud rate maps to a position and back; positions run from 0 for b200 through 8 for
    // b19200 to 17 for b921600, the highest the store accepts.
    for (SerialBaudRate rate : serialBaudRates())
        EXPECT_EQ(baudRateAt(of(rate)), rate);
    EXPECT_EQ(of(SerialBaudRate::b200), 0);
    EXPECT_EQ(of(SerialBaudRate::b19200), 8);
    EXPECT_EQ(of(SerialBaudRate::b921600), 17);
    // Even sits at position 2 and odd at 1, the value the save test found stored for odd parity.
    for (SerialParity p : {SerialParity::none, SerialParity::odd, SerialParity::even})
        EXPECT_EQ(parityAt(of(p)), p);
    EXPECT_EQ(of(SerialParity::even), 2);
    for (SerialStopBits b : {SerialStopBits::one, SerialStopBits::two})
        EXPECT_EQ(stopBitsAt(of(b)), b);
    EXPECT_EQ(of(SerialStopBits::one), 1);
    for (SerialDataBits b : {SerialDataBits::bits5, SerialDataBits::bits6, SerialDataBits::bits7, SerialDataBits::bits8})
        EXPECT_EQ(dataBitsAt(of(b)), b);
    EXPECT_EQ(of(SerialDataBits::bits8), 3);
}

TEST(SerialChoices, AChosenItemMapsBackToTheModelValue)
{
    using namespace serial_choices;
    // Parity by its numeric code; an unknown code selects none.
    EXPECT_EQ(parityFromChoice(2), SerialParity::even);
    EXPECT_EQ(parityFromChoice(1), SerialParity::odd);
    EXPECT_EQ(parityFromChoice(0), SerialParity::none);
    EXPECT_EQ(parityFromChoice(9), SerialParity::none);
    EXPECT_EQ(parityFromChoice(-1), SerialParity::none);
    // Stop and data bits by position; every offered item maps to its own entry.
    for (const SerialChoice &c : stopBitsChoices())
        EXPECT_EQ(stopBitsLabel(stopBitsFromChoice(c.value)), c.label);
    for (const SerialChoice &c : dataBitsChoices())
        EXPECT_EQ(dataBitsLabel(dataBitsFromChoice(c.value)), c.label);
    // Out-of-range positions give the first entry: stop bits 0 and 7 give one, data bits 4 and -3
    // give bits5.
    EXPECT_EQ(stopBitsFromChoice(0), SerialStopBits::one);
    EXPECT_EQ(stopBitsFromChoice(7), SerialStopBits::one);
    EXPECT_EQ(dataBitsFromChoice(4), SerialDataBits::bits5);
    EXPECT_EQ(dataBitsFromChoice(-3), SerialDataBits::bits5);
    // Baud rate by its label.
    EXPECT_EQ(baudRateFromLabel(QStringLiteral("921600")), SerialBaudRate::b921600);
    // An unknown or non-numeric label gives b200, the first rate, unlike loading from the store,
    // whose fallback for baud rate is b19200.
    EXPECT_EQ(baudRateFromLabel(QStringLiteral("1234")), SerialBaudRate::b200);
    EXPECT_EQ(baudRateFromLabel(QStringLiteral("fast")), SerialBaudRate::b200);
    EXPECT_EQ(parityFromChoice(3), SerialParity::none); // mark has no serial-port setting
}
