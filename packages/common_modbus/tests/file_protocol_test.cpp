// The file protocol over the window at 40800, against the pymodbus fake sensor
// (tests/peers/file_window.py): round trips, answers that do not fit, and
// concurrent transactions on one connection.

#include "common_modbus/common_modbus.h"
#include "common_modbus/modbus_file_protocol.h"
#include "qr_utils/errors.h"

#include "file_flash_peer.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace file_flash_peer;

namespace {

// Deterministic bytes: the same size and seed always give the same data, so a failing size can be
// rerun and compared with the peer's hex dump.
QByteArray testData(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray data(size, '\0');
    for (char &byte : data)
        byte = static_cast<char>(random.bounded(256));
    return data;
}

// Writes the file in chunks of 232 bytes and closes it; answers the counts the
// sensor reported.
QCoro::Task<QList<int>> writeFile(std::shared_ptr<CommonModbus> modbus, QString name, QByteArray data)
{
    const int handle = co_await modbus->modbusFileOpen(name, QStringLiteral("Write"));
    QList<int> written;
    // For 840 bytes the offsets are 0, 232, 464 and 696. data.mid clips the last chunk to 144
    // bytes, so there are four writes.
    for (int offset = 0; offset < data.size(); offset += modbus_file::maxChunk)
        written << co_await modbus->modbusFileWrite(handle, static_cast<std::uint32_t>(offset),
                                                    data.mid(offset, modbus_file::maxChunk));
    // The handle is closed even for empty data, where the loop does not run at all.
    co_await modbus->modbusFileClose(handle);
    co_return written;
}

// What readFile gathers: the status taken right after opening, and all bytes read.
struct ReadBack {
    FileStatusMap status;
    QByteArray data;
};

// Opens the file for reading, takes its status and reads it whole.
QCoro::Task<ReadBack> readFile(std::shared_ptr<CommonModbus> modbus, QString name)
{
    const int handle = co_await modbus->modbusFileOpen(name, QStringLiteral("read"));
    ReadBack result;
    // The status is taken before any read, so its position is still 0.
    result.status = co_await modbus->modbusFileReadStatus(handle);
    for (;;) {
        const QByteArray chunk = co_await modbus->modbusFileRead(handle, static_cast<std::uint32_t>(result.data.size()),
                                                                 modbus_file::maxChunk);
        result.data += chunk;
        // A chunk shorter than 232 bytes marks the end. For a size that is an exact multiple of
        // 232, the loop ends only when a later read returns fewer bytes, such as an empty one.
        if (chunk.size() < modbus_file::maxChunk)
            break;
    }
    co_await modbus->modbusFileClose(handle);
    co_return result;
}

// Runs the action and answers the message of a thrown Exception, or "<no error>" when nothing is
// thrown. Other exception types are not caught here.
QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Exception &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// One peer per test suite (starting and ending the peer is the slow part);
// every test starts from an empty file system.
class FileProtocolTest : public ::testing::Test {
protected:
    // Runs once before the suite. The pseudo-terminal factory is installed before any RTU
    // interface is built, and a failed peer start is kept as text for SetUp to report.
    static void SetUpTestSuite()
    {
        usePtySerialPorts();
        s_peer = std::make_unique<FakeSensorPeer>();
        if (!s_peer->start())
            s_error = s_peer->error();
    }
    // Stops the peer and removes the factory, so later suites build their own serial ports.
    static void TearDownTestSuite()
    {
        s_peer.reset();
        CommonModbus::setSerialPortFactory({});
    }
    // Each test fails at once when the peer is not running. Otherwise it empties the peer's file
    // system and clears any fault left by a previous test.
    void SetUp() override
    {
        ASSERT_TRUE(s_peer->isRunning()) << s_error.toStdString();
        ASSERT_EQ(peer.command(QStringLiteral("fileclear")), QStringLiteral("ok"));
        ASSERT_EQ(peer.command(QStringLiteral("fault none")), QStringLiteral("ok"));
    }

    // The window operations the peer has seen since the test began.
    QJsonArray windowLog() { return peerJson(peer, QStringLiteral("filelog")).array(); }

    // Static inline members hold one peer for whichever suite of this fixture or its parameterized
    // subclasses is running; each suite's teardown resets it.
    static inline std::unique_ptr<FakeSensorPeer> s_peer;
    static inline QString s_error;
    // Bound when each test object is built, after SetUpTestSuite created the peer. If start failed
    // the object still exists, and SetUp reports the stored error.
    FakeSensorPeer &peer = *s_peer;
};

TEST(FileProtocolRequests, BlocksCarryHeaderNameAndPadding)
{
    // 'a.txt' has 5 bytes and gets one zero pad byte to reach 6, while 'ab' is even and is sent
    // unpadded. The second header byte follows the padded length: 06 and 02.
    const QByteArray open = modbus_file::openRequest(QStringLiteral("a.txt"), QStringLiteral("Write"));
    EXPECT_EQ(open.toHex(), QByteArray("0106000000020000") + QByteArray("a.txt").toHex() + "00");
    EXPECT_EQ(modbus_file::openRequest(QStringLiteral("ab"), QStringLiteral("read")).toHex(), "0102000000010000" "6162");

    // The 231 data bytes are padded to 232 behind the 8-byte header. In the header, e8 is 232,
    // then comes handle 0013 and offset 01020304.
    const QByteArray write = modbus_file::writeRequest(0x13, 0x01020304, QByteArray(231, 'x'));
    EXPECT_EQ(write.size(), 8 + 232);
    EXPECT_EQ(write.left(8).toHex(), "04e8001301020304");
    EXPECT_EQ(write.back(), '\0');

    // Offset 70000 is 0x00011170, more than 16 bits, and is carried in four bytes.
    EXPECT_EQ(modbus_file::readRequest(0x1234, 70000, 232).toHex(), "03e8123400011170");
    // Close and status blocks carry the handle and are zero-filled to 14 and 10 bytes.
    EXPECT_EQ(modbus_file::closeRequest(0x13).toHex(), "0200001300000000" "000000000000");
    EXPECT_EQ(modbus_file::statusRequest(0x13).toHex(), "0500001300000000" "0000");
}

class FileRoundTrip : public FileProtocolTest, public ::testing::WithParamInterface<std::tuple<Link, int>> {};

TEST_P(FileRoundTrip, WrittenFileReadsBackWithItsStatus)
{
    // Each size runs over both links. For example, 66000 bytes give 285 chunks: 284 full ones and
    // one of 112 bytes.
    const auto [link, size] = GetParam();
    const auto modbus = connectTo(peer, link);
    ASSERT_TRUE(modbus);
    const QByteArray data = testData(size, static_cast<quint32>(size));

    const QList<int> written = runTask(writeFile(modbus, QStringLiteral("curve.bin"), data));
    int total = 0;
    for (int count : written)
        total += count;
    // The sensor's reported counts add up to the size, with one write per 232-byte chunk, rounded
    // up.
    EXPECT_EQ(total, size);
    EXPECT_EQ(written.size(), (size + modbus_file::maxChunk - 1) / modbus_file::maxChunk);
    // The peer's own copy, as hex, must match the data byte for byte.
    EXPECT_EQ(peer.value(QStringLiteral("fileget curve.bin")), QString::fromLatin1(data.toHex()));

    const ReadBack back = runTask(readFile(modbus, QStringLiteral("curve.bin")));
    EXPECT_EQ(back.data, data);
    EXPECT_EQ(back.status.value(QStringLiteral("size")), size);
    EXPECT_EQ(back.status.value(QStringLiteral("position")), 0);
    EXPECT_EQ(back.status.value(QStringLiteral("flags")), 1); // open for reading
    EXPECT_EQ(back.status.value(QStringLiteral("error")), 0);

    // Every transaction is one write of the window followed by one read.
    const QJsonArray log = windowLog();
    // An odd count would mean a window write without its read.
    ASSERT_EQ(log.size() % 2, 0);
    for (qsizetype i = 0; i < log.size(); i += 2) {
        EXPECT_EQ(log[i].toObject().value(QStringLiteral("op")).toString(), QStringLiteral("write")) << i;
        EXPECT_EQ(log[i + 1].toObject().value(QStringLiteral("op")).toString(), QStringLiteral("read")) << i;
    }
}

// 66000 bytes: offsets beyond 16 bits, written and read.
INSTANTIATE_TEST_SUITE_P(Sizes, FileRoundTrip,
                         ::testing::Combine(::testing::Values(Link::tcp, Link::rtu), ::testing::Values(840, 10240, 66000)),
                         [](const auto &info) {
                             // Gives test names such as TCP_840 and RTU_66000.
                             return std::string(linkName(std::get<0>(info.param))) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST_F(FileProtocolTest, ChunkLimitsAreCheckedBeforeAnythingIsSent)
{
    const auto modbus = connectTo(peer, Link::tcp);
    ASSERT_TRUE(modbus);
    // The upper-case mode text "WRITE" is accepted for opening, as are "Write" and "write"
    // elsewhere.
    const int handle = runTask(modbus->modbusFileOpen(QStringLiteral("odd.bin"), QStringLiteral("WRITE")));
    // The window-operation count before the oversized calls must not change, which shows the
    // limits are checked before sending.
    const qsizetype before = windowLog().size();

    EXPECT_EQ(errorOf([&] { runTask(modbus->modbusFileWrite(handle, 0, QByteArray(233, 'a'))); }),
              QStringLiteral("Data too large: 233 > 232"));
    EXPECT_EQ(errorOf([&] { runTask(modbus->modbusFileRead(handle, 0, 234)); }),
              QStringLiteral("Length too large: 234 > 232"));
    EXPECT_EQ(windowLog().size(), before);

    // An odd block is padded with one zero byte, and the sensor counts the pad.
    EXPECT_EQ(runTask(modbus->modbusFileWrite(handle, 0, QByteArray(231, 'a'))), 232);
    // The stored file is the 231 bytes plus the zero pad, and the write reports 232.
    EXPECT_EQ(peer.value(QStringLiteral("fileget odd.bin")), QString::fromLatin1((QByteArray(231, 'a') + '\0').toHex()));
    runTask(modbus->modbusFileClose(handle));
}

// Answers that do not fit the request: each raises its text and the next
// transaction works again.
struct BadAnswer {
    const char *name;
    const char *fault;     // filefault kind armed before the step, or ""
    const char *step;      // open-missing, read-on-write, status, close, write
    const char *expected;  // %1: the handle opened for the case
};

class FileErrorAnswers : public FileProtocolTest, public ::testing::WithParamInterface<BadAnswer> {};

TEST_P(FileErrorAnswers, RaiseTheirMessage)
{
    const BadAnswer bad = GetParam();
    const auto modbus = connectTo(peer, Link::tcp);
    ASSERT_TRUE(modbus);
    ASSERT_EQ(peer.command(QStringLiteral("fileput present.bin 0102030405060708")), QStringLiteral("ok"));
    const int handle = runTask(modbus->modbusFileOpen(QStringLiteral("present.bin"), QStringLiteral("read")));
    const int writeHandle = runTask(modbus->modbusFileOpen(QStringLiteral("out.bin"), QStringLiteral("write")));
    // Faults are armed after both opens, so they hit only the step under test.
    if (*bad.fault) {
        ASSERT_EQ(peer.command(QStringLiteral("filefault %1").arg(QLatin1String(bad.fault))), QStringLiteral("ok"));
    }

    const QString step = QLatin1String(bad.step);
    const QString error = errorOf([&] {
        if (step == QLatin1String("open-missing"))
            runTask(modbus->modbusFileOpen(QStringLiteral("missing.bin"), QStringLiteral("read")));
        else if (step == QLatin1String("read-on-write"))
            runTask(modbus->modbusFileRead(writeHandle, 0, 8));
        else if (step == QLatin1String("status"))
            runTask(modbus->modbusFileReadStatus(handle));
        else if (step == QLatin1String("close"))
            runTask(modbus->modbusFileClose(handle));
        else if (step == QLatin1String("write"))
            runTask(modbus->modbusFileWrite(writeHandle, 0, QByteArray("abcd")));
        else
            FAIL() << "unknown step";
    });
    QString expected = QString::fromLatin1(bad.expected);
    // %1 becomes the read handle and %2 the number after it, both in lower-case hex without
    // leading zeros.
    if (expected.contains(QLatin1String("%1")))
        expected = expected.arg(QString::number(handle, 16), QString::number(handle + 1, 16));
    EXPECT_EQ(error, expected);

    // The connection and the file window are usable afterwards.
    const int again = runTask(modbus->modbusFileOpen(QStringLiteral("present.bin"), QStringLiteral("read")));
    EXPECT_EQ(runTask(modbus->modbusFileRead(again, 4, 4)), QByteArray::fromHex("05060708"));
}

INSTANTIATE_TEST_SUITE_P(
    Window, FileErrorAnswers,
    ::testing::Values(
        // The sensor's own error answers (command | 0x80, error code).
        BadAnswer{"MissingFile", "", "open-missing", "Invalid response command"},
        BadAnswer{"ReadOnWriteHandle", "", "read-on-write", "Invalid response command"},
        // Spoiled answers.
        BadAnswer{"WrongCommand", "cmd", "status", "Invalid response command"},
        BadAnswer{"NonZeroLength", "len", "close", "Invalid len in response"},
        BadAnswer{"OtherHandle", "handle", "close", "Handle mismatch in response: expected 0x%1, got 0x%2"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FileProtocolTest, WrongUnitIdIsReadOnceMoreAfterAWarning)
{
    const auto modbus = connectTo(peer, Link::tcp);
    ASSERT_TRUE(modbus);
    ASSERT_EQ(peer.command(QStringLiteral("fileput f.bin 00112233")), QStringLiteral("ok"));
    const int handle = runTask(modbus->modbusFileOpen(QStringLiteral("f.bin"), QStringLiteral("read")));

    RecordedLog log;
    // 'unit 1' spoils the unit id of one answer. The read of the answer is retried once and
    // succeeds, with one warning.
    ASSERT_EQ(peer.command(QStringLiteral("filefault unit 1")), QStringLiteral("ok"));
    EXPECT_EQ(runTask(modbus->modbusFileRead(handle, 0, 4)), QByteArray::fromHex("00112233"));
    EXPECT_EQ(log.messages().count(QStringLiteral("Modbus FileIO read returned wrong unit id, retrying once (unitId=1)")),
              1);

    // Twice: one warning, then the failure; the write of the request is not repeated.
    const qsizetype writesBefore = windowLog().size();
    // 'unit 2' spoils both tries, giving a second warning and then the error naming
    // requestRxWrongUnitId.
    ASSERT_EQ(peer.command(QStringLiteral("filefault unit 2")), QStringLiteral("ok"));
    EXPECT_EQ(errorOf([&] { runTask(modbus->modbusFileRead(handle, 0, 4)); }),
              QStringLiteral("Modbus FileIO transaction (read) failed: requestRxWrongUnitId"));
    EXPECT_EQ(log.messages().count(QStringLiteral("Modbus FileIO read returned wrong unit id, retrying once (unitId=1)")),
              2);
    // Only the read of the answer is repeated, so the window log grows by three, not four.
    EXPECT_EQ(windowLog().size(), writesBefore + 3); // write, read, read
}

TEST_F(FileProtocolTest, FailedWriteOfTheRequestReadsNothing)
{
    const auto modbus = connectTo(peer, Link::tcp);
    ASSERT_TRUE(modbus);
    const int handle = runTask(modbus->modbusFileOpen(QStringLiteral("w.bin"), QStringLiteral("write")));
    const qsizetype before = windowLog().size();
    // The request write gets a Modbus exception answer, which the message reports as
    // serverDeviceFailure.
    ASSERT_EQ(peer.command(QStringLiteral("fault exception")), QStringLiteral("ok"));
    EXPECT_EQ(errorOf([&] { runTask(modbus->modbusFileWrite(handle, 0, QByteArray("ab"))); }),
              QStringLiteral("Modbus FileIO transaction (write) failed: serverDeviceFailure"));
    EXPECT_EQ(windowLog().size(), before + 1); // the write arrived; its answer was spoiled; no read followed
}

TEST_F(FileProtocolTest, SendFileIsNotAvailableOverModbus)
{
    // Built but never initialized or connected, yet sendFile raises before any traffic.
    const auto modbus = std::make_shared<CommonModbus>(QString(), paramsFor(peer, Link::tcp), false);
    EXPECT_THROW(runTask(modbus->sendFile(QStringLiteral("fw.upk"), QByteArray("x"))), UnimplementedError);
}

// --- concurrency --------------------------------------------------------------------

struct Concurrent {
    // Results in await order: the reads of A then B, and the statuses of B then A.
    QList<QByteArray> reads;
    QList<FileStatusMap> statuses;
};

// Starts a read and a status on each interface before awaiting any of them
// (tasks run eagerly up to their first wait), so all transactions are in
// flight at once.
QCoro::Task<Concurrent> runConcurrently(std::shared_ptr<CommonModbus> first, std::shared_ptr<CommonModbus> second,
                                        int handleA, int handleB)
{
    // Creating each task starts it up to its first wait, so all four transactions are issued
    // before the first co_await.
    auto readA = first->modbusFileRead(handleA, 0, 200);
    auto statusB = second->modbusFileReadStatus(handleB);
    auto readB = second->modbusFileRead(handleB, 0, 100);
    auto statusA = first->modbusFileReadStatus(handleA);
    Concurrent result;
    result.reads << co_await std::move(readA);
    result.statuses << co_await std::move(statusB);
    result.reads << co_await std::move(readB);
    result.statuses << co_await std::move(statusA);
    co_return result;
}

TEST_F(FileProtocolTest, ConcurrentTransactionsOnOneConnectionDoNotInterleave)
{
    const auto first = connectTo(peer, Link::tcp);
    ASSERT_TRUE(first);
    // A family interface takes over the same client, as after identification.
    auto second = std::make_shared<CommonModbus>(QString(), paramsFor(peer, Link::tcp), false);
    // setModbusClient gives the second object the first one's client, so both send over one
    // connection.
    runTask(second->setModbusClient(first->modbusClient()));

    const QByteArray a = testData(400, 1);
    const QByteArray b = testData(300, 2);
    ASSERT_EQ(peer.command(QStringLiteral("fileput a.bin %1").arg(QString::fromLatin1(a.toHex()))), QStringLiteral("ok"));
    ASSERT_EQ(peer.command(QStringLiteral("fileput b.bin %1").arg(QString::fromLatin1(b.toHex()))), QStringLiteral("ok"));
    const int handleA = runTask(first->modbusFileOpen(QStringLiteral("a.bin"), QStringLiteral("read")));
    const int handleB = runTask(second->modbusFileOpen(QStringLiteral("b.bin"), QStringLiteral("read")));
    const qsizetype before = windowLog().size();

    const Concurrent result = runTask(runConcurrently(first, second, handleA, handleB));
    EXPECT_EQ(result.reads.value(0), a.left(200));
    EXPECT_EQ(result.reads.value(1), b.left(100));
    // statuses[0] belongs to B (300 bytes) and statuses[1] to A (400 bytes), matching the await
    // order.
    EXPECT_EQ(result.statuses.value(0).value(QStringLiteral("size")), 300);
    EXPECT_EQ(result.statuses.value(1).value(QStringLiteral("size")), 400);

    // On the wire: each write of the window is followed by the read of its answer.
    const QJsonArray log = windowLog();
    // Four transactions, each one window write plus one read.
    ASSERT_EQ(log.size(), before + 4 * 2);
    for (qsizetype i = before; i < log.size(); i += 2) {
        EXPECT_EQ(log[i].toObject().value(QStringLiteral("op")).toString(), QStringLiteral("write")) << i;
        EXPECT_EQ(log[i + 1].toObject().value(QStringLiteral("op")).toString(), QStringLiteral("read")) << i;
    }
}

} // namespace
