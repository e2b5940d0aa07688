/*
 * Exercises the plug-in's event channel from end to end. Each test issues commands through the
 * fixture's ok and call helpers against the simulated gateway library, then waits for the named
 * events to arrive. It then checks their argument maps, the JSON texts they carry and the lines
 * written to the library's logger. The fixture records every event of a test in arrival order, so
 * checks read events back by name and index and see all earlier events too. Many tests start from
 * connectAuthenticated, which first brings a gateway to an accepted password verdict.
 */
#include "plugin_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Gives an empty object when the text is no JSON or its top level is no object, so a bad payload
// shows up as failing field checks rather than a crash.
QJsonObject parseObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

TEST_F(PluginTest, AScanReportsStatesAndTheGatewayList)
{
    // The stop is issued only once the list has arrived, and the wait for a status with state 2
    // after it makes sure the scan's status events are recorded before they are read.
    ok("startScan");
    ASSERT_TRUE(waitForEvent("onDeviceList"));
    ok("stopScan");
    ASSERT_TRUE(waitForEvent("onStatus", [](const QVariantMap &m) { return m.value("state").toInt() == 2; }));

    // The first status event of the test is the one raised when scanning began, with state 3.
    const QVariantMap scanning = eventMaps("onStatus").first();
    EXPECT_EQ(scanning.value("state"), QVariant(3));
    EXPECT_EQ(scanning.value("stateString"), QVariant("scanning"));
    // Only the type of the MAC field is checked here, not its value.
    EXPECT_EQ(scanning.value("macAddress").typeId(), QMetaType::QString);

    const QString listJson = eventMaps("onDeviceList").first().value("deviceListJson").toString();
    // Printed without blanks or line breaks between the elements.
    EXPECT_FALSE(listJson.contains(": ") || listJson.contains(", ") || listJson.contains('\n')) << listJson.toStdString();
    // The compact text is parsed again to check its fields: the simulation's gateway name comes
    // out under the key gatewayname.
    const QJsonArray gateways = parseObject(listJson).value("gateways").toArray();
    ASSERT_EQ(gateways.size(), 2);
    const QJsonObject first = gateways.at(0).toObject();
    EXPECT_EQ(first.value("macAddress").toString(), kGatewayMac);
    EXPECT_EQ(first.value("gatewayname").toString(), "Compressor room");
    EXPECT_EQ(first.value("rssi").toInt(), -58);
    EXPECT_EQ(first.value("cfgid").toInt(), 7);
    // With a level given, logged matches only lines written at exactly that level.
    EXPECT_TRUE(logged("startScan()", 3));
}

TEST_F(PluginTest, GatewayEntriesThatAreNoJsonAreLeftOut)
{
    // Three entries: a valid object with extra blanks, a cut-off text and an empty string. Only
    // the first survives, reprinted compactly.
    sim().reportDeviceList({R"({"macAddress": "AA:BB",  "rssi": -1})", "{broken", ""});
    ASSERT_TRUE(waitForEvent("onDeviceList"));
    EXPECT_EQ(eventMaps("onDeviceList").first().value("deviceListJson").toString(),
              R"({"gateways":[{"macAddress":"AA:BB","rssi":-1}]})");
    // loggedCount compares whole lines, so the two failures are counted by their bare line, and
    // the longer lines carrying the parser's rest text are not counted.
    EXPECT_EQ(loggedCount("cJSON_Parse() failed"), 2);
    // The rest of the text from where the parser stopped.
    bool restLogged = false;
    const std::string prefix = "cJSON_Parse() failed: ";
    for (const auto &e : sim().logEntries()) {
        // An rfind at position 0 only tests whether the line starts with the prefix.
        if (e.text.rfind(prefix, 0) == 0) {
            const std::string rest = e.text.substr(prefix.size());
            // The rest must be non-empty and a substring of the broken entry, that is, the part
            // the parser did not consume.
            restLogged |= !rest.empty() && std::string("{broken").find(rest) != std::string::npos;
        }
    }
    EXPECT_TRUE(restLogged);
    EXPECT_TRUE(logged("Device: {broken", 0));

    // An empty list still raises an event, with an empty gateways array; the count of 2 waits for
    // this second one.
    sim().reportDeviceList({});
    ASSERT_TRUE(waitForEvent("onDeviceList", 2));
    EXPECT_EQ(eventMaps("onDeviceList").at(1).value("deviceListJson").toString(), R"({"gateways":[]})");
}

TEST_F(PluginTest, AConnectWithPasswordRaisesTheWholeSequence)
{
    // The configuration of id 7 is added before connecting, so the connect can find it for this
    // gateway.
    EXPECT_EQ(ok("addConfig", QVariantMap{{"config", QString::fromUtf8(kGatewayConfig)}}).toString(), "Config added");
    ok("connect", QVariantMap{{"macAddress", kGatewayMac}});
    ASSERT_TRUE(waitForEvent("onPasswordRequest"));
    // The wrong password 1111 gets status 2 and the simulation's password 2468 gets status 1; the
    // second wait counts both responses.
    ok("sendPassword", QVariantMap{{"password", "1111"}});
    ASSERT_TRUE(waitForEvent("onPasswordResponse"));
    ok("sendPassword", QVariantMap{{"password", "2468"}});
    ASSERT_TRUE(waitForEvent("onPasswordResponse", 2));

    // Library log line events are filtered out so only the connection events are compared in their
    // order.
    QStringList sequence;
    for (const auto &e : events())
        if (e.name != "onMessageCallback")
            sequence << e.name;
    EXPECT_EQ(sequence, (QStringList{"onStatus", "onConnected", "onStatus", "onConfigRemoteInfoReceived", "onTlsStatus",
                                     "onTlsStatus", "onTlsStatus", "onTlsStatus", "onPasswordRequest",
                                     "onPasswordResponse", "onPasswordResponse"}));

    EXPECT_EQ(eventMaps("onConnected").first(), (QVariantMap{{"macAddress", kGatewayMac}}));
    EXPECT_EQ(eventMaps("onStatus").at(1).value("state"), QVariant(5));
    // The file endpoint is registered at state 5, the configuration initialized by id.
    EXPECT_TRUE(sim().isFileEndpointRegistered());
    // The configuration text added earlier is initialized exactly once, matched by the gateway's
    // id 7.
    EXPECT_EQ(sim().initializeTexts(), std::vector<std::string>{kGatewayConfig});

    const QJsonObject info = parseObject(eventMaps("onConfigRemoteInfoReceived").first().value("json").toString());
    EXPECT_EQ(info.keys().size(), 7);
    // 16842752 is hex 01010000, as the logged line shows, and reads back as the text 1.1.0-0 and
    // as a qlonglong.
    EXPECT_EQ(info.value("PellixVersion").toInteger(), 16842752);
    EXPECT_TRUE(logged("Received remote info Ver: 01010000", 2));
    EXPECT_EQ(ok("getRemoteCoreVersion").toString(), "1.1.0-0");
    EXPECT_EQ(ok("getRemoteCoreVersionUint"), QVariant(qlonglong(16842752)));

    const QVariantMap handshake = eventMaps("onTlsStatus").last();
    EXPECT_EQ(handshake,
              (QVariantMap{{"tlsStatus", 4}, {"statusString", "handshakeComplete"}, {"errCode", 0}, {"errorString", ""}}));

    // The password request carries no map at all.
    for (const auto &e : events()) {
        if (e.name == "onPasswordRequest") {
            // A default QVariant is not valid, so this proves the event was raised with no
            // arguments rather than an empty map.
            EXPECT_FALSE(e.arguments.isValid());
        }
    }

    const QVariantMap declined = eventMaps("onPasswordResponse").at(0);
    EXPECT_EQ(declined.value("status"), QVariant(2));
    EXPECT_EQ(declined.value("remoteState"), QVariant(2));
    EXPECT_EQ(declined.value("isSecureConnection"), QVariant(true));
    EXPECT_EQ(eventMaps("onPasswordResponse").at(1).value("status"), QVariant(1));

    ok("disconnect");
    ASSERT_TRUE(waitForEvent("onDisconnected"));
    EXPECT_EQ(eventMaps("onDisconnected").first(), (QVariantMap{{"macAddress", kGatewayMac}}));
    // The endpoint is removed after the disconnect event, hence the polling; the remote core
    // version stays the last one received.
    ASSERT_TRUE(waitUntil([&] { return !sim().isFileEndpointRegistered(); }));
    EXPECT_EQ(ok("getRemoteCoreVersion").toString(), "1.1.0-0");

    // The library's errors reach the application with their code and text.
    sim().reportError(-110, "Connection timed out");
    ASSERT_TRUE(waitForEvent("onError"));
    EXPECT_EQ(eventMaps("onError").first(), (QVariantMap{{"code", -110}, {"text", "Connection timed out"}}));
}

TEST_F(PluginTest, ConfigurationsAreKeptPerIdFirstTextFirst)
{
    // Same id 7, different text. Both adds succeed and the library sees id 7 twice, but the
    // connect initializes only the first text.
    const QString second = QString::fromUtf8(kGatewayConfig).replace("RQ3xx", "Other");
    EXPECT_EQ(ok("addConfig", QVariantMap{{"config", QString::fromUtf8(kGatewayConfig)}}).toString(), "Config added");
    EXPECT_EQ(ok("addConfig", QVariantMap{{"config", second}}).toString(), "Config added");
    EXPECT_EQ(sim().addedConfigIds(), (std::vector<uint32_t>{7, 7}));
    connectAuthenticated();
    EXPECT_EQ(sim().initializeTexts(), std::vector<std::string>{kGatewayConfig});
}

TEST_F(PluginTest, AGatewayWithoutConfigurationIsNotInitializedButReported)
{
    // The open gateway has id 8, for which nothing was added, and needs no password, so
    // connectAuthenticated skips that step.
    connectAuthenticated(kOpenGatewayMac);
    EXPECT_TRUE(sim().initializeTexts().empty());
    EXPECT_TRUE(logged(std::string("No configuration found for device: ") + kOpenGatewayMac, 0));
    EXPECT_EQ(eventMaps("onConnected").size(), 1);
}

TEST_F(PluginTest, ModbusRequestsComeBackAsEvents)
{
    connectAuthenticated();
    const QString request =
        R"({"reqId":"1","id":1,"fc":3,"regAddr":16,"numRegs":2,"dataType":"uint32","endianness":"ABCD","data":"00000000","timeout":3000})";
    ok("sendModbusRequestJson", QVariantMap{{"req", request}});
    ASSERT_TRUE(waitForEvent("onModbusResponseJson"));
    const QJsonObject answer = parseObject(eventMaps("onModbusResponseJson").first().value("json").toString());
    EXPECT_EQ(answer.value("reqId").toString(), "1");
    EXPECT_EQ(answer.value("fc").toInt(), 3);
    // Register 16 holds the u32 340 in the simulation, hex 00000154, returned as four hex byte
    // strings in ABCD order.
    EXPECT_EQ(answer.value("data").toArray(), (QJsonArray{"00", "00", "01", "54"}));

    // The authentication state register answers through the same path.
    ok("sendModbusRequestJson", QVariantMap{{"req", R"({"reqId":"2","id":1,"fc":3,"regAddr":4502,"numRegs":2})"}});
    ASSERT_TRUE(waitForEvent("onModbusResponseJson", 2));
    // Register 4502 answers 1 once the password is accepted.
    EXPECT_EQ(parseObject(eventMaps("onModbusResponseJson").at(1).value("json").toString()).value("data").toArray(),
              (QJsonArray{"00", "00", "00", "01"}));

    ok("sendModbusRequest", QVariantMap{{"id", 1}, {"fc", 3}, {"regAddr", 1000}, {"numRegs", 2}});
    ASSERT_TRUE(waitForEvent("onModbusResponse"));
    const QVariantMap raw = eventMaps("onModbusResponse").first();
    EXPECT_EQ(raw.value("id"), QVariant(1));
    EXPECT_EQ(raw.value("regAddr"), QVariant(1000));
    // Register 1000 holds the float 100.0, whose IEEE 754 bytes are 42 C8 00 00, handed over raw
    // with their length.
    EXPECT_EQ(raw.value("data").toByteArray(), QByteArray("\x42\xC8\x00\x00", 4));
    EXPECT_EQ(raw.value("length"), QVariant(qlonglong(4)));
    EXPECT_TRUE(logged("onModbusResponse(int, int, int, DATA_ARRAY &) - Not implemented yet", 0));
}

TEST_F(PluginTest, KeyAndCertificateReachTheApplication)
{
    ok("generatePrivateKey");
    ASSERT_TRUE(waitForEvent("onPrivateKeyGenerated"));
    const QByteArray key = eventMaps("onPrivateKeyGenerated").first().value("keyBin").toByteArray();
    EXPECT_TRUE(key.contains("not a key"));
    // The plug-in hands the key back to the library, after which a certificate can be made.
    ASSERT_EQ(sim().privateKeysSet().size(), 1u);
    // The call answers at once with a progress text; the certificate itself arrives later as an
    // event.
    EXPECT_EQ(ok("generateCertificate").toString(), "Generating certificate...");
    ASSERT_TRUE(waitForEvent("onCertificateGenerated"));
    EXPECT_FALSE(eventMaps("onCertificateGenerated").first().value("certBin").toByteArray().isEmpty());
}

TEST_F(PluginTest, LibraryLinesAreForwardedOnlyWhileSwitchedOn)
{
    ok("switchLibLogger", QVariantMap{{"turnOn", true}});
    LoggerLibC::instance().addMessage(2, "Test", "line one");
    ASSERT_TRUE(waitForEvent("onMessageCallback", [](const QVariantMap &m) {
        return m.value("message").toString().contains("line one");
    }));
    ok("switchLibLogger", QVariantMap{{"turnOn", false}});
    // The count is taken after switching off, so line two must not raise it.
    const int before = eventMaps("onMessageCallback").size();
    LoggerLibC::instance().addMessage(2, "Test", "line two");
    ok("getPluginVersion"); // a round trip: anything raised before it has arrived
    EXPECT_EQ(eventMaps("onMessageCallback").size(), before);
}

TEST_F(PluginTest, AReceivedConfigurationIsLoggedByIdAndSizeOnly)
{
    connectAuthenticated();
    ok("sendConfig", QVariantMap{{"config", QString::fromUtf8(kGatewayConfig)}});
    ASSERT_TRUE(waitForEvent("onConfigReceived"));
    EXPECT_EQ(eventMaps("onConfigReceived").first().value("json").toString(), QString::fromUtf8(kGatewayConfig));
    // The expected line carries only the id and the byte size of the text; the loop below checks
    // that no level 0 line holds the gateway name from it.
    const std::string expected =
        "onConfigReceived: config id 7, size " + std::to_string(std::string(kGatewayConfig).size());
    EXPECT_TRUE(logged(expected, 0));
    for (const auto &e : sim().logEntries()) {
        if (e.level == 0) {
            EXPECT_EQ(e.text.find("RQ3xx"), std::string::npos) << e.text;
        }
    }
}

TEST_F(PluginTest, VersionTextsOfTheRemoteCore)
{
    // The info is zero-initialized and only its version is set to the maximum. This shows each
    // part reads as an unsigned byte, 255.255.255-255, and the numeric form stays 4294967295 when
    // widened to qlonglong.
    pellix_remote_info_t info{};
    info.PellixVersion = 0xFFFFFFFFu;
    sim().reportRemoteInfo(info);
    ASSERT_TRUE(waitForEvent("onConfigRemoteInfoReceived"));
    EXPECT_EQ(ok("getRemoteCoreVersion").toString(), "255.255.255-255");
    EXPECT_EQ(ok("getRemoteCoreVersionUint"), QVariant(qlonglong(4294967295LL)));
    EXPECT_EQ(parseObject(eventMaps("onConfigRemoteInfoReceived").first().value("json").toString())
                  .value("PellixVersion")
                  .toInteger(),
              4294967295LL);
}
