// Discovery against a fake device on 127.0.0.1: it answers the broadcast request
// with the replies a test gives it (good, short, several) and each location
// request with a fixed text, raw bytes or nothing.

#include "device_detection/device_detection.h"
#include "device_detection/testing/fake_discovery_device.h"

#include "qr_utils/errors.h"
#include "test_support/test_support.h"


#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Shorthand for the fake device's 23-byte reply builder.
QByteArray reply(int type, int connections, const char *mac = "0011223344AB")
{
    return FakeDiscoveryDevice::reply(type, connections, mac);
}

// Members are initialised in declaration order, so device and lines exist before detection is
// built with a callback that appends to lines. The constructor body then aims detection at the
// fake device's port with 300 ms waits.
class DeviceDetectionTest : public ::testing::Test {
protected:
    // Generous windows: loopback answers in microseconds; nothing here is timed.
    DeviceDetectionTest() : detection([this](const QString &line) { lines << line; }) { device.aim(detection); }
    FakeDiscoveryDevice device;
    QStringList lines;
    DeviceDetection detection;
};

} // namespace

TEST(DeviceRecord, ReadsTheFieldsOfTheReply)
{
    const Device device(QHostAddress(QStringLiteral("192.168.1.20")), reply(202, 2));
    EXPECT_EQ(device.macText(), QStringLiteral("00:11:22:33:44:ab"));
    EXPECT_EQ(device.deviceTypeValue, 202);
    EXPECT_EQ(device.deviceTypeName, QStringLiteral("RQ3xx"));
    EXPECT_EQ(device.activeConnections, 2);
    // Two active connections show as "1 of 2".
    EXPECT_EQ(device.connectionsText(), QStringLiteral("1 of 2"));
    // The builder writes 0x01 and 0xF6 into bytes 21-22, which read back as 502.
    EXPECT_EQ(Device::getPort(device.rawData), 502);
    // The constructor leaves location empty; only detectDevices fills it.
    EXPECT_EQ(device.location, QString());
    EXPECT_EQ(device.addressText(), QStringLiteral("192.168.1.20"));
}

TEST(DeviceRecord, TypeBytesAndShortReplies)
{
    const struct {
        int byte;
        const char *name;
    } types[] = {{200, "JX310"}, {201, "JX210"}, {202, "RQ3xx"}, {203, "JX260"},
                 {204, "JX360"}, {205, "TH3xx"}, {7, "None"},    {0, "None"}, {255, "None"}};
    // The streamed byte names the failing row; 7, 0 and 255 all map to "None".
    for (const auto &t : types)
        EXPECT_EQ(Device(QHostAddress::LocalHost, reply(t.byte, 1)).deviceTypeName, QLatin1String(t.name)) << t.byte;
    // 22 bytes is one short of the 23 needed, so the constructor throws; getPort checks the length
    // on its own as well.
    EXPECT_THROW(Device(QHostAddress::LocalHost, reply(202, 1).left(22)), Exception);
    EXPECT_THROW(Device::getPort(QByteArray()), Exception);
}

TEST(BroadcastAddress, LastOctetReplacedWhateverTheMask)
{
    const QHostAddress loopback(QStringLiteral("127.0.0.1"));
    const QHostAddress company(QStringLiteral("172.20.5.9"));
    EXPECT_EQ(DeviceDetection::broadcastFor(QHostAddress(QStringLiteral("10.1.2.3")), {}),
              QHostAddress(QStringLiteral("10.1.2.255")));
    EXPECT_EQ(DeviceDetection::broadcastFor(std::nullopt, {loopback, company}),
              QHostAddress(QStringLiteral("172.20.5.255")));
    // A public address is never taken, so the result is none.
    EXPECT_EQ(DeviceDetection::broadcastFor(std::nullopt, {loopback, QHostAddress(QStringLiteral("8.8.8.8"))}),
              std::nullopt);
    // The IPv6 entry is skipped and the IPv4 entry after it is chosen.
    EXPECT_EQ(DeviceDetection::broadcastFor(std::nullopt, {QHostAddress(QStringLiteral("fe80::1")),
                                                           QHostAddress(QStringLiteral("192.168.7.44"))}),
              QHostAddress(QStringLiteral("192.168.7.255")));
}

TEST(LocationText, NulsDroppedMalformedUtf8Refused)
{
    EXPECT_EQ(DeviceDetection::decodeLocation(QByteArray("Hall 3\0\0\0", 9)), QStringLiteral("Hall 3"));
    // A NUL inside the text is removed too, not only trailing ones.
    EXPECT_EQ(DeviceDetection::decodeLocation(QByteArray("Ha\0ll", 5)), QStringLiteral("Hall"));
    EXPECT_EQ(DeviceDetection::decodeLocation(QByteArray("K\xc3\xbc" "che")), QStringLiteral("Küche"));
    // The bytes 0xFF 0xFE are not valid UTF-8, so decoding throws.
    EXPECT_THROW(DeviceDetection::decodeLocation(QByteArray("\xff\xfe")), Exception);
}

TEST_F(DeviceDetectionTest, FindsTheDevicesWithTheirLocations)
{
    device.discoveryReplies = {reply(202, 1), reply(205, 2, "AABBCCDDEEFF")};
    // The trailing NULs are part of the 19 bytes and disappear in decoding.
    device.locationReply = QByteArray("Compressor room\0\0\0\0", 19);
    const QList<Device> found = runTask(detection.detectDevices({}));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].deviceTypeName, QStringLiteral("RQ3xx"));
    EXPECT_EQ(found[1].deviceTypeName, QStringLiteral("TH3xx"));
    EXPECT_EQ(found[1].macText(), QStringLiteral("aa:bb:cc:dd:ee:ff"));
    for (const Device &d : found) {
        EXPECT_EQ(d.location, QStringLiteral("Compressor room"));
        EXPECT_EQ(d.addressText(), QStringLiteral("127.0.0.1"));
    }
    // The request went out as specified: discovery, then one location request per device.
    ASSERT_EQ(device.requests.size(), 3);
    // These are the same bytes as discoveryRequest; the second request is the location request for
    // the first device.
    EXPECT_EQ(device.requests[0], QByteArray::fromHex("A11502 0000FF"));
    EXPECT_EQ(device.requests[1], QByteArray::fromHex("4C4F4300FF"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Sent Broadcast on port %1").arg(device.port())));
    EXPECT_TRUE(lines.contains(QStringLiteral("From 127.0.0.1")));
}

TEST_F(DeviceDetectionTest, AShortReplyIsSkippedAndTheSearchGoesOn)
{
    // A 2-byte reply and a 22-byte reply both fail the length check; only the third, with 23
    // bytes, becomes a device.
    device.discoveryReplies = {QByteArray::fromHex("0102"), reply(202, 1).left(22), reply(204, 1)};
    device.locationReply = QByteArray("A");
    const QList<Device> found = runTask(detection.detectDevices({}));
    ASSERT_EQ(found.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(found[0].deviceTypeName, QStringLiteral("JX360"));
    EXPECT_EQ(lines.filter(QStringLiteral("From 127.0.0.1")).size(), 3) << "every reply is logged";
    // Each rejected reply is logged with the length error text.
    EXPECT_EQ(lines.filter(QStringLiteral("Error: Discovery reply too short")).size(), 2);
}

TEST_F(DeviceDetectionTest, TypeFilterKeepsOnlyThoseTypes)
{
    device.discoveryReplies = {reply(202, 1), reply(205, 1), reply(7, 1)};
    device.locationReply = QByteArray("x");
    // Type byte 7 maps to none and 202 to rq3xx, so only the 205 reply passes the th3xx filter.
    const QList<Device> found = runTask(detection.detectDevices({DeviceType::th3xx}));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].deviceTypeValue, 205);
    // Replies removed by the filter are still logged as received.
    EXPECT_EQ(lines.filter(QStringLiteral("From ")).size(), 3);
}

TEST_F(DeviceDetectionTest, LocationRepliesEmptyMalformedOrMissing)
{
    const struct {
        std::optional<QByteArray> reply;
        QString location;
    } cases[] = {
        {QByteArray("\0\0\0", 3), QStringLiteral("?")}, // only NULs
        {QByteArray("\xc3\x28"), QStringLiteral(" ")},  // malformed UTF-8
        {std::nullopt, QStringLiteral("?")},            // no answer in time
    };
    // A NUL-only reply decodes to an empty string, so the location is "?". The bytes 0xC3 0x28 are
    // malformed UTF-8, so the location is " ". With no reply, the timeout runs out and the
    // location is "?".
    for (const auto &c : cases) {
        device.discoveryReplies = {reply(202, 1)};
        device.locationReply = c.reply;
        const QList<Device> found = runTask(detection.detectDevices({}));
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].location, c.location);
    }
}

TEST_F(DeviceDetectionTest, NoAnswerGivesAnEmptyList)
{
    // With no discovery replies set, the fake stays silent, the window ends and no location
    // request is sent.
    const QList<Device> found = runTask(detection.detectDevices({}));
    EXPECT_TRUE(found.isEmpty());
    EXPECT_TRUE(lines.contains(QStringLiteral("Timeout reached. Closing socket.")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Operation completed.")));
}

TEST_F(DeviceDetectionTest, TheOwnerMayGoAwayWhileASearchWaits)
{
    device.discoveryReplies = {reply(202, 1)};
    device.locationReply = QByteArray("Hall");
    auto owned = std::make_unique<DeviceDetection>([this](const QString &line) { lines << line; });
    device.aim(*owned);
    // The call runs up to its first wait, so the request is already sent before the owner is
    // destroyed.
    QCoro::Task<QList<Device>> running = owned->detectDevices({});
    owned.reset(); // the page closed during the 3 s collection
    const QList<Device> found = runTask(std::move(running));
    ASSERT_EQ(found.size(), 1);
    // The location is fetched through the coroutine's own copy of the detector, after the owner is
    // gone.
    EXPECT_EQ(found[0].location, QStringLiteral("Hall"));
}
