// Flash programming over Modbus against the pymodbus fake sensor
// (tests/peers/flash_registers.py records erases and page writes): a small
// image through the boot loader's registers in both word orders, refused
// blocks and failure answers, and the switch to the boot loader's link.

#include "common_modbus/common_modbus.h"
#include "common_modbus/modbus_flash.h"
#include "qr_utils/errors.h"

#include "file_flash_peer.h"

#include <gtest/gtest.h>

#include <map>

using namespace file_flash_peer;

namespace {

// Each word is first plus i times 0x0101, so words(3, 0x0102) gives 0x0102, 0x0203, 0x0304; both
// bytes change from word to word, and the sum wraps to 16 bits in the cast.
QList<quint16> words(int count, quint16 first)
{
    QList<quint16> result;
    for (int i = 0; i < count; ++i)
        result << static_cast<quint16>(first + i * 0x0101);
    return result;
}

// Each word is written high byte first, so {0x0102, 0x0203} gives "01020203", the form compared
// against the peer's recorded page and external data.
QString hexOf(const QList<quint16> &list)
{
    QByteArray bytes;
    for (quint16 word : list)
        bytes.append(static_cast<char>(word >> 8)).append(static_cast<char>(word & 0xFF));
    return QString::fromLatin1(bytes.toHex());
}

TEST(FlashImages, RegisterImagesAndBootLoaderSettings)
{
    // 3 × 2048 = 6144 = 0x1800 is the start address word, followed by the page count 4.
    EXPECT_EQ(modbus_flash::erasePagesImage(3, 2048, 4).toHex(), "18000004");
    // 40 × 2048 = 81920 keeps its low 16 bits.
    EXPECT_EQ(modbus_flash::erasePagesImage(40, 2048, 1).toHex(), "40000001");
    // With CDAB the low word of each 32-bit value comes first: 0x12340 gives 2340 0001 and the
    // count 1 gives 0001 0000; ABCD puts the high word first, and BADC is expected to give the
    // same image as ABCD.
    EXPECT_EQ(modbus_flash::eraseExtFlashImage(0x12340, 1, WordOrder::CDAB).toHex(), "2340000100010000");
    EXPECT_EQ(modbus_flash::eraseExtFlashImage(0x12340, 1, WordOrder::ABCD).toHex(), "0001234000000001");
    EXPECT_EQ(modbus_flash::eraseExtFlashImage(0x12340, 1, WordOrder::BADC).toHex(), "0001234000000001");
    // The image is a 4-byte address followed by the data: 10 words are 20 bytes, plus 4 gives 24,
    // and under CDAB 0xA0000 gives 0000 000a before the first data word 0102.
    const QByteArray write = modbus_flash::writeExtFlashImage(0xA0000, words(10, 0x0102), WordOrder::CDAB);
    EXPECT_EQ(write.size(), 24);
    EXPECT_EQ(write.left(6).toHex(), "0000000a0102");

    // Known rates such as 115200 and 200 pass through; 100000 falls back to 19200.
    EXPECT_EQ(modbus_flash::bootloaderBaudRate(115200), 115200);
    EXPECT_EQ(modbus_flash::bootloaderBaudRate(200), 200);
    EXPECT_EQ(modbus_flash::bootloaderBaudRate(100000), 19200);
    EXPECT_EQ(modbus_flash::bootloaderWordOrder(QStringLiteral("CDAB")), WordOrder::CDAB);
    EXPECT_EQ(modbus_flash::bootloaderWordOrder(QStringLiteral("ABCD")), WordOrder::ABCD);
    // Lower-case "cdab" is expected to give ABCD, not CDAB.
    EXPECT_EQ(modbus_flash::bootloaderWordOrder(QStringLiteral("cdab")), WordOrder::ABCD);
}

// One peer per word-order profile for the whole program.
class FlashTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { usePtySerialPorts(); }
    // Peers outlive single tests, so they are destroyed only here, before the port factory is
    // reset to empty.
    static void TearDownTestSuite()
    {
        s_peers.clear();
        CommonModbus::setSerialPortFactory({});
    }

    // Starts the peer for a word-order name on first use and reuses it afterwards; a peer that
    // fails to start records a test failure, leaves a null entry so a later call tries again, and
    // yields nullptr. Every call clears the peer's flash record and its fault so each test sees
    // only its own events.
    FakeSensorPeer *peerFor(const QString &wordOrder)
    {
        // operator[] inserts an empty pointer for a name not seen before.
        auto &peer = s_peers[wordOrder];
        if (!peer) {
            FakeSensorPeer::Options options;
            options.wordOrder = wordOrder;
            peer = std::make_unique<FakeSensorPeer>(options);
            if (!peer->start()) {
                ADD_FAILURE() << peer->error().toStdString();
                peer.reset();
                return nullptr;
            }
        }
        EXPECT_EQ(peer->command(QStringLiteral("flashclear")), QStringLiteral("ok"));
        EXPECT_EQ(peer->command(QStringLiteral("fault none")), QStringLiteral("ok"));
        return peer.get();
    }

    // The object holds "events", "pages" and "ext", as read by the tests below.
    static QJsonObject flashRecord(FakeSensorPeer &peer) { return peerJson(peer, QStringLiteral("flash")).object(); }

    static inline std::map<QString, std::unique_ptr<FakeSensorPeer>> s_peers;
};

struct ImageCase {
    const char *wordOrder;
    Link link;
};

class FlashImage : public FlashTest, public ::testing::WithParamInterface<ImageCase> {};

// Arguments are taken by value so the coroutine frame holds its own copies across every
// suspension. Program memory is erased with command 0x00FF, pages from page 3 are erased, and each
// page is selected, loaded in blocks of at most 125 words and committed; then one external page at
// 0x12340 is erased and written in blocks of at most 123 words.
QCoro::Task<> programImage(std::shared_ptr<CommonModbus> modbus, QList<QList<quint16>> pages, QList<quint16> external)
{
    co_await modbus->erasePrgMem(0x00FF);
    co_await modbus->erasePages(3, 2048, static_cast<int>(pages.size()));
    for (int i = 0; i < pages.size(); ++i) {
        const int page = 3 + i;
        co_await modbus->setFlashPage(page);
        // A 128-word page goes as 125 + 3 words, a 40-word page as one block of 40.
        for (qsizetype at = 0; at < pages[i].size(); at += 125)
            co_await modbus->writeFlashPageData(pages[i].mid(at, 125));
        co_await modbus->cmdFlashPage(page);
    }
    co_await modbus->eraseExtFlash(0x12340, 1);
    for (qsizetype at = 0; at < external.size(); at += 123)
        co_await modbus->writeExtFlash(static_cast<std::uint32_t>(0x12340 + at * 2), external.mid(at, 123));
}

TEST_P(FlashImage, SmallImageIsErasedLoadedAndProgrammed)
{
    const ImageCase param = GetParam();
    FakeSensorPeer *peer = peerFor(QLatin1String(param.wordOrder));
    ASSERT_TRUE(peer);
    const auto modbus = connectTo(*peer, param.link);
    ASSERT_TRUE(modbus);
    // The client must already use the peer's word order, or the multi-register images would be
    // read back wrong.
    ASSERT_EQ(modbus->wordOrder(), *wordOrderFromName(QString::fromLatin1(param.wordOrder)));

    const QList<QList<quint16>> pages{words(128, 0x1000), words(40, 0x2000)};
    const QList<quint16> external = words(133, 0x3000);
    // Collects log records while it is in scope, for the log.contains checks at the end.
    RecordedLog log;
    runTask(programImage(modbus, pages, external));

    const QJsonObject record = flashRecord(*peer);
    QStringList events;
    for (const QJsonValue &event : record.value(QStringLiteral("events")).toArray()) {
        const QJsonObject e = event.toObject();
        // Each event becomes its op followed by the present keys, always in this order, so the
        // strings compare exactly.
        QString text = e.value(QStringLiteral("op")).toString();
        for (const char *key : {"command", "address", "count", "page", "words", "pages"}) {
            if (e.contains(QLatin1String(key)))
                text += QStringLiteral(" %1=%2").arg(QLatin1String(key)).arg(e.value(QLatin1String(key)).toInteger());
        }
        events << text;
    }
    // command=255 is the 0x00FF erase command and address=6144 is page 3 × 2048 bytes.
    const QStringList expected{
        QStringLiteral("erasePrgMem command=255"),
        QStringLiteral("erasePages address=6144 count=2"),
        QStringLiteral("setFlashPage page=3"),
        QStringLiteral("writeFlashPageData words=125"),
        QStringLiteral("writeFlashPageData words=3"),
        QStringLiteral("cmdFlashPage page=3 words=128"),
        QStringLiteral("setFlashPage page=4"),
        QStringLiteral("writeFlashPageData words=40"),
        QStringLiteral("cmdFlashPage page=4 words=40"),
        QStringLiteral("eraseExtFlash address=74560 pages=1"),
        QStringLiteral("writeExtFlash address=74560 words=123"),
        QStringLiteral("writeExtFlash address=74806 words=10"),
    };
    EXPECT_EQ(events, expected);

    // Programmed pages are keyed by page number as a decimal string, external data by its decimal
    // byte address.
    const QJsonObject programmed = record.value(QStringLiteral("pages")).toObject();
    EXPECT_EQ(programmed.value(QStringLiteral("3")).toString(), hexOf(pages[0]));
    EXPECT_EQ(programmed.value(QStringLiteral("4")).toString(), hexOf(pages[1]));
    const QJsonObject ext = record.value(QStringLiteral("ext")).toObject();
    EXPECT_EQ(ext.value(QStringLiteral("74560")).toString(), hexOf(external.mid(0, 123)));
    EXPECT_EQ(ext.value(QStringLiteral("74806")).toString(), hexOf(external.mid(123)));

    EXPECT_TRUE(log.contains(QStringLiteral("erasePages: startAddress=3, pageSize=2048, numberOfPages=2")));
    EXPECT_TRUE(log.contains(QStringLiteral("erasePages: Flash pages erased successfully")));
    EXPECT_TRUE(log.contains(QStringLiteral("writeFlashPageData: size=125 words")));
    EXPECT_TRUE(log.contains(QStringLiteral("eraseExtFlash: address=0x12340, pageCount=1")));
    EXPECT_TRUE(log.contains(QStringLiteral("eraseExtFlash: External flash erased successfully")));
    EXPECT_TRUE(log.contains(QStringLiteral("writeExtFlash: address=0x12340, size=123 words")));
}

// ABCD and CDAB over TCP, plus CDAB over RTU; each case is named from its word order and link
// name.
INSTANTIATE_TEST_SUITE_P(WordOrders, FlashImage,
                         ::testing::Values(ImageCase{"ABCD", Link::tcp}, ImageCase{"CDAB", Link::tcp},
                                           ImageCase{"CDAB", Link::rtu}),
                         [](const auto &info) {
                             return std::string(info.param.wordOrder) + "_" + linkName(info.param.link);
                         });

// A failing step: what it raises, its SEVERE lines, and that the peer
// recorded nothing.
struct FlashFailure {
    const char *name;
    // When set, the peer answers the request with an exception instead of carrying it out.
    bool exceptionAnswer; // the sensor answers with an exception
    const char *step;
    const char *expected;         // the error's text (prefix for refused blocks)
    QList<const char *> severe;   // SEVERE lines of "CommonModbus", in order (prefixes)
    // Whether the raised error must be caught as StateError.
    bool stateError;
};

class FlashFailures : public FlashTest, public ::testing::WithParamInterface<FlashFailure> {};

TEST_P(FlashFailures, RaiseAndLog)
{
    const FlashFailure failure = GetParam();
    FakeSensorPeer *peer = peerFor(QStringLiteral("ABCD"));
    ASSERT_TRUE(peer);
    const auto modbus = connectTo(*peer, Link::tcp);
    ASSERT_TRUE(modbus);
    // Only the exception-answer cases switch the peer's fault on; the others fail before sending.
    if (failure.exceptionAnswer) {
        ASSERT_EQ(peer->command(QStringLiteral("fault exception")), QStringLiteral("ok"));
    }

    RecordedLog log;
    const QString step = QLatin1String(failure.step);
    QString error;
    bool isStateError = false;
    // 126 words is one more than a page block, 124 one more than an external block.
    try {
        if (step == QLatin1String("erasePages"))
            runTask(modbus->erasePages(1, 1024, 1));
        else if (step == QLatin1String("writeFlashPageData"))
            runTask(modbus->writeFlashPageData(words(126, 1)));
        else if (step == QLatin1String("writeExtFlash"))
            runTask(modbus->writeExtFlash(0x100, words(124, 1)));
        else if (step == QLatin1String("eraseExtFlash"))
            runTask(modbus->eraseExtFlash(0x100, 1));
        else if (step == QLatin1String("setFlashPage"))
            runTask(modbus->setFlashPage(7));
        else
            FAIL() << "unknown step";
    } catch (const StateError &e) {
        // StateError is caught first so isStateError tells it apart; any other Exception only
        // fills error.
        error = e.message();
        isStateError = true;
    } catch (const Exception &e) {
        error = e.message();
    }
    // An empty expected prefix, as in both too-long cases, accepts any message; those cases rely
    // on their SEVERE line instead.
    EXPECT_TRUE(error.startsWith(QLatin1String(failure.expected))) << error.toStdString();
    EXPECT_EQ(isStateError, failure.stateError);

    QStringList severe;
    for (const LogRecord &record : log.records()) {
        if (record.level == LogLevel::Severe && record.loggerName == QLatin1String("CommonModbus"))
            severe << record.message;
    }
    // Asserting the count first keeps the index below in range for failure.severe.
    ASSERT_EQ(severe.size(), failure.severe.size()) << severe.join(QLatin1Char('\n')).toStdString();
    for (qsizetype i = 0; i < severe.size(); ++i)
        EXPECT_TRUE(severe[i].startsWith(QLatin1String(failure.severe[i]))) << severe[i].toStdString();

    // Refused blocks never reach the sensor; spoiled answers came after the write.
    const QJsonArray events = flashRecord(*peer).value(QStringLiteral("events")).toArray();
    EXPECT_EQ(events.size(), failure.exceptionAnswer ? 1 : 0);
}

// Each refused erase logs two SEVERE lines, the response code and then the exception wrapping it;
// a too-long block logs one exception line; a refused setFlashPage logs none from CommonModbus and
// raises a StateError naming register 61010 and value 7.
INSTANTIATE_TEST_SUITE_P(
    Steps, FlashFailures,
    ::testing::Values(
        FlashFailure{"ErasePagesAnswer", true, "erasePages", "erasePages failed: serverDeviceFailure",
                     {"erasePages failed with response code: serverDeviceFailure",
                      "erasePages exception: erasePages failed: serverDeviceFailure"},
                     false},
        FlashFailure{"EraseExtFlashAnswer", true, "eraseExtFlash", "eraseExtFlash failed: serverDeviceFailure",
                     {"eraseExtFlash failed with response code: serverDeviceFailure",
                      "eraseExtFlash exception: eraseExtFlash failed: serverDeviceFailure"},
                     false},
        FlashFailure{"PageTooLong", false, "writeFlashPageData", "", {"writeFlashPageData exception: "}, false},
        FlashFailure{"ExternalBlockTooLong", false, "writeExtFlash", "", {"writeExtFlash exception: "}, false},
        FlashFailure{"PageCommandAnswer", true, "setFlashPage", "setU16(61010, 7) failed: serverDeviceFailure", {},
                     true}),
    [](const auto &info) { return std::string(info.param.name); });

// --- boot-loader link ------------------------------------------------------------------

const ModbusRTUParams &rtuParams(const CommonModbus &modbus)
{
    // A dynamic_cast on a reference throws std::bad_cast when the current parameters are not RTU,
    // so the test fails instead of reading a wrong object.
    return dynamic_cast<const ModbusRTUParams &>(*modbus.params());
}

TEST_F(FlashTest, BootLoaderLinkTakesItsBaudRateAndWordOrderAndGoesBack)
{
    FakeSensorPeer *peer = peerFor(QStringLiteral("CDAB"));
    ASSERT_TRUE(peer);
    auto modbus = std::make_shared<CommonModbus>(QString(), paramsFor(*peer, Link::rtu), false);
    // Kept to check afterwards that the boot loader link got its own parameters object rather than
    // changing this one.
    const ConnectionParamsPtr application = modbus->params();
    runTask(modbus->init());
    ASSERT_TRUE(runTask(modbus->connect(true)));
    const std::shared_ptr<ModbusClient> applicationClient = modbus->modbusClient();

    // Entering builds a new client at 115200 with CDAB and disconnects the application client.
    runTask(modbus->connectBtldrSerial(true, 115200, QStringLiteral("CDAB")));
    EXPECT_EQ(rtuParams(*modbus).baudRate, SerialBaudRate::b115200);
    EXPECT_EQ(rtuParams(*modbus).wordOrder, WordOrder::CDAB);
    EXPECT_NE(modbus->modbusClient(), applicationClient);
    EXPECT_FALSE(applicationClient->isConnected());
    EXPECT_TRUE(runTask(modbus->isConnected()));
    // The boot loader's link speaks CDAB: the peer of that profile reads the address back.
    runTask(modbus->eraseExtFlash(0x12340, 1));
    EXPECT_EQ(flashRecord(*peer).value(QStringLiteral("events")).toArray().last().toObject().value(
                  QStringLiteral("address")),
              0x12340);
    // The application link's parameters are not touched.
    EXPECT_EQ(dynamic_cast<const ModbusRTUParams &>(*application).baudRate, SerialBaudRate::b19200);
    EXPECT_EQ(application->endian(), WordOrder::ABCD);

    // Leaving restores the saved application settings, 19200 and ABCD on the same port, and
    // reconnects.
    runTask(modbus->connectBtldrSerial(false, 115200, QStringLiteral("CDAB")));
    EXPECT_EQ(rtuParams(*modbus).baudRate, SerialBaudRate::b19200);
    EXPECT_EQ(rtuParams(*modbus).wordOrder, WordOrder::ABCD);
    EXPECT_EQ(rtuParams(*modbus).portName, peer->rtuPath());
    EXPECT_TRUE(runTask(modbus->isConnected()));

    // A rate the boot loaders do not know falls back to 19200.
    runTask(modbus->connectBtldrSerial(true, 100000, QStringLiteral("ABCD")));
    EXPECT_EQ(rtuParams(*modbus).baudRate, SerialBaudRate::b19200);
    EXPECT_EQ(rtuParams(*modbus).wordOrder, WordOrder::ABCD);
    runTask(modbus->disconnect());
}

TEST_F(FlashTest, BootLoaderLinkNeedsASerialLinkAndAnEntry)
{
    FakeSensorPeer *peer = peerFor(QStringLiteral("ABCD"));
    ASSERT_TRUE(peer);
    const auto fresh = std::make_shared<CommonModbus>(QString(), paramsFor(*peer, Link::tcp), false);
    runTask(fresh->init());
    // Leaving before any entry is refused with StateError.
    EXPECT_THROW(runTask(fresh->connectBtldrSerial(false, 19200, QStringLiteral("ABCD"))), StateError);

    const auto modbus = connectTo(*peer, Link::tcp);
    ASSERT_TRUE(modbus);
    // Entering from a TCP link is refused with UnsupportedError.
    EXPECT_THROW(runTask(modbus->connectBtldrSerial(true, 115200, QStringLiteral("CDAB"))), UnsupportedError);
    // The link was closed and the parameters saved before the refusal, so
    // leaving restores the TCP link.
    EXPECT_FALSE(runTask(modbus->isConnected()));
    // Rate and word order are given as 0 and an empty name here; leaving still restores the TCP
    // link.
    runTask(modbus->connectBtldrSerial(false, 0, QString()));
    EXPECT_TRUE(runTask(modbus->isConnected()));
    EXPECT_EQ(modbus->params()->typeName(), QStringLiteral("ModbusTCPParams"));
}

} // namespace
