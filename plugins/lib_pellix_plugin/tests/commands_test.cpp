/*
 * Drives every "pellix/command" method through the test fixture and checks each reply's kind,
 * exact value type and text. Each case row names a method, its arguments and the expected outcome,
 * and expectOutcome compares one row with the fixture's call result. One test covers the idle
 * library. A second repeats the connection-dependent commands after connectAuthenticated and
 * follows the file and password flows through events and the simulator. The last two pin down how
 * arguments of a wrong kind, or an argument that is no map, are read.
 */
#include "plugin_fixture.h"

namespace {

using Kind = CallOutcome::Kind;

// One expected reply: value is used only for Kind::Success and message only for Kind::Error; a
// not-implemented reply checks the kind alone.
struct CommandCase {
    const char *method;
    QVariant arguments;
    Kind kind;
    QVariant value;      // success: the value, of this exact kind
    const char *message; // error: the message
};

QVariant text(const char *t)
{
    return QVariant(QString::fromUtf8(t));
}

QVariant int64(qlonglong v)
{
    return QVariant(v);
}

// ASSERT_EQ inside this void helper ends only the current case on a kind mismatch, so the calling
// loop still checks the remaining rows.
void expectOutcome(const CommandCase &c, const CallOutcome &outcome)
{
    SCOPED_TRACE(c.method);
    ASSERT_EQ(outcome.kind, c.kind) << outcome.message.toStdString();
    if (c.kind == Kind::Success) {
        // Comparing type ids first makes an int reply fail against a qlonglong expectation even
        // when the numbers are equal; the ...Uint version commands expect qlonglong.
        EXPECT_EQ(outcome.value.typeId(), c.value.typeId()) << outcome.value.typeName();
        EXPECT_EQ(outcome.value, c.value);
    } else if (c.kind == Kind::Error) {
        // Every error reply in these tables uses the code "Error"; only the message tells them
        // apart.
        EXPECT_EQ(outcome.code, "Error");
        EXPECT_EQ(outcome.message, QString::fromUtf8(c.message));
    }
}

} // namespace

// Every command, with the gateway library idle (nothing connected).
TEST_F(PluginTest, EveryCommandRepliesAsSpecifiedWhileNothingIsConnected)
{
    const QByteArray tenBytes(10, 'x');
    // With nothing connected, commands that need a link fail while scans, filters, requests and
    // version queries succeed. getPluginVersionUint's 16842752 is 0x01010000, whose bytes highest
    // first give "1.1.0-0". getRemoteCoreVersion reads 0.0.0-0 because no remote info has arrived.
    // "StartScan" differs from "startScan" only in case and is not implemented.
    const std::vector<CommandCase> cases = {
        {"getPlatformVersion", {}, Kind::Success, text("Windows "), nullptr},
        {"addConfig", QVariantMap{{"config", QString::fromUtf8(kGatewayConfig)}}, Kind::Success, text("Config added"), nullptr},
        {"addConfig", QVariantMap{{"config", "{not json"}}, Kind::Error, {}, "Config not added"},
        {"addConfig", {}, Kind::Error, {}, "Config not added"},
        {"setMfcIdFilter", QVariantMap{{"mfcId", 70000}}, Kind::Success, text("Filter set"), nullptr},
        {"startScan", {}, Kind::Success, text("Scan started"), nullptr},
        {"stopScan", {}, Kind::Success, text("Scan stopped"), nullptr},
        {"sendModbusRequest", QVariantMap{{"id", 1}, {"fc", 3}, {"regAddr", 16}, {"numRegs", 2}}, Kind::Success,
         text("Request sent"), nullptr},
        {"sendModbusRequestJson", QVariantMap{{"req", "{}"}}, Kind::Success, text("Request sent"), nullptr},
        {"sendFile", QVariantMap{{"fileName", "fw.upk"}}, Kind::Error, {}, "File not sent"},
        {"sendFile", QVariantMap{{"fileName", "fw.upk"}, {"fileData", tenBytes}}, Kind::Error, {}, "File not sent"},
        {"requestFile", QVariantMap{{"fileUrl", "/loggerData/History.log"}}, Kind::Error, {}, "Cant request file. "},
        {"deleteFile", QVariantMap{{"fileUrl", "/loggerData/D1.log"}}, Kind::Error, {}, "Cant delete file. "},
        {"setFileStatusCode", QVariantMap{{"ftStatusCode", 1}}, Kind::Success, text("Setting status..."), nullptr},
        {"setFileTransferResponse", QVariantMap{{"ftResponse", 0}}, Kind::Success, text("Setting response..."), nullptr},
        {"cancelFileTransfer", {}, Kind::Error, {}, "File transfer not cancelled"},
        {"sendConfig", QVariantMap{{"config", QString::fromUtf8(kGatewayConfig)}}, Kind::Error, {}, "Config not sent"},
        {"setPassword", QVariantMap{{"oldPassword", "2468"}, {"newPassword", "1357"}}, Kind::Error, {}, "Password not set"},
        {"clearPassword", QVariantMap{{"oldPassword", "2468"}}, Kind::Error, {}, "Password not cleared"},
        {"sendPassword", QVariantMap{{"password", "2468"}}, Kind::Error, {}, "Password not sent"},
        {"generateCertificate", {}, Kind::Error, {}, "Certificate generation failed"},
        {"generatePrivateKey", {}, Kind::Success, text("Generating private key..."), nullptr},
        {"passwordStatus", {}, Kind::Success, QVariant(int(0)), nullptr},
        {"isPasswordValid", QVariantMap{{"password", "2468"}}, Kind::Success, QVariant(true), nullptr},
        {"isPasswordValid", QVariantMap{{"password", "1"}}, Kind::Success, QVariant(false), nullptr},
        {"switchLibLogger", QVariantMap{{"turnOn", false}}, Kind::Success, text("Library logger switched"), nullptr},
        {"isSecureConnectionEstablished", {}, Kind::Success, QVariant(false), nullptr},
        {"getPluginVersion", {}, Kind::Success, text("1.1.0-0"), nullptr},
        {"getPluginVersionUint", {}, Kind::Success, int64(16842752), nullptr},
        {"getCentralVersion", {}, Kind::Success, text("3.2.1-0-sim"), nullptr},
        {"getCentralVersionUint", {}, Kind::Success, int64(0x03020100), nullptr},
        {"getCoreVersion", {}, Kind::Success, text("1.1.0-0-sim"), nullptr},
        {"getCoreVersionUint", {}, Kind::Success, int64(0x01010000), nullptr},
        {"getBluetoothVersion", {}, Kind::Success, text("2.0.3-0-sim"), nullptr},
        {"getBluetoothVersionUint", {}, Kind::Success, int64(0x02000300), nullptr},
        {"getModbusVersion", {}, Kind::Success, text("1.4.0-2-sim"), nullptr},
        {"getModbusVersionUint", {}, Kind::Success, int64(0x01040002), nullptr},
        {"getRemoteCoreVersion", {}, Kind::Success, text("0.0.0-0"), nullptr},
        {"getRemoteCoreVersionUint", {}, Kind::Success, int64(0), nullptr},
        {"connect", QVariantMap{{"macAddress", "AA:BB:CC:DD:EE:FF"}}, Kind::Success, text("Try to connect..."), nullptr},
        {"disconnect", {}, Kind::Success, text("Disconnect from device..."), nullptr},
        {"StartScan", {}, Kind::NotImplemented, {}, nullptr},
        {"noSuchCommand", {}, Kind::NotImplemented, {}, nullptr},
    };
    // Every row runs even after a failed one, and each failure is traced with its method name
    // through SCOPED_TRACE.
    for (const auto &c : cases)
        expectOutcome(c, call(c.method, c.arguments));
}

// The commands whose reply depends on a connected, authenticated gateway.
TEST_F(PluginTest, ConnectionDependentCommandsSucceedWhenAuthenticated)
{
    // After connectAuthenticated the commands that failed while idle succeed, and passwordStatus
    // reads 2 instead of 0.
    connectAuthenticated();
    const std::vector<CommandCase> cases = {
        {"isSecureConnectionEstablished", {}, Kind::Success, QVariant(true), nullptr},
        {"passwordStatus", {}, Kind::Success, QVariant(int(2)), nullptr},
        {"sendConfig", QVariantMap{{"config", QString::fromUtf8(kGatewayConfig)}}, Kind::Success, text("Config sent"), nullptr},
        {"sendPassword", QVariantMap{{"password", "2468"}}, Kind::Success, text("Sending password..."), nullptr},
        {"deleteFile", QVariantMap{{"fileUrl", "/loggerData/D1.log"}}, Kind::Success, text("Deleting file..."), nullptr},
        {"sendFile", QVariantMap{{"fileName", "fw.upk"}, {"fileData", QByteArray(10, 'x')}}, Kind::Success,
         text("Sending file..."), nullptr},
    };
    for (const auto &c : cases)
        expectOutcome(c, call(c.method, c.arguments));
    // sendFile replies before the transfer runs, so its result is seen only through the
    // onFileStatus event and a transfer status with ftResponse 4.
    ASSERT_TRUE(waitForEvent("onFileStatus"));
    ASSERT_TRUE(waitForEvent("onFileTransferStatus", [](const QVariantMap &m) { return m.value("ftResponse").toInt() == 4; }));

    // requestFile starts only after the send has finished; the gateway's announcement is answered
    // with ftResponse 0 before the next transfer status is awaited.
    expectOutcome({"requestFile", QVariantMap{{"fileUrl", "/loggerData/History.log"}}, Kind::Success,
                   text("Requesting file..."), nullptr},
                  call("requestFile", QVariantMap{{"fileUrl", "/loggerData/History.log"}}));
    ASSERT_TRUE(waitForEvent("onFileAnnounce"));
    ok("setFileTransferResponse", QVariantMap{{"ftResponse", 0}});
    ASSERT_TRUE(waitForEvent("onFileTransferStatus", 3));

    expectOutcome({"setPassword", {}, Kind::Success, text("Setting password..."), nullptr},
                  call("setPassword", QVariantMap{{"oldPassword", "2468"}, {"newPassword", "1357"}}));
    // The reply comes before the simulator records the change, so the test polls until the gateway
    // holds the new password.
    ASSERT_TRUE(waitUntil([&] { return sim().gatewayPassword(kGatewayMac) == std::optional<std::string>("1357"); }));
    // The password just set, 1357, is the old one for clearing; afterwards the gateway holds no
    // password at all.
    expectOutcome({"clearPassword", {}, Kind::Success, text("Clearing password..."), nullptr},
                  call("clearPassword", QVariantMap{{"oldPassword", "1357"}}));
    ASSERT_TRUE(waitUntil([&] { return !sim().gatewayPassword(kGatewayMac).has_value(); }));
}

TEST_F(PluginTest, ArgumentsOfTheWrongKindTakeTheirDefault)
{
    // Only the low 16 bits of the manufacturer id reach the library.
    ok("setMfcIdFilter", QVariantMap{{"mfcId", 70000}});
    // 70000 is 0x11170; keeping the low 16 bits leaves 0x1170, which is 4464 (70000 − 65536).
    EXPECT_EQ(sim().mfcIdFilter(), 4464);

    // A text where a 32-bit integer is read: logged under the reader's tag, 0 passed on.
    ok("setMfcIdFilter", QVariantMap{{"mfcId", "1234"}});
    EXPECT_EQ(sim().mfcIdFilter(), 0);
    EXPECT_TRUE(logged("Failed to get value from map for key mfcId: type mismatch", 0));
    bool taggedByReader = false;
    // The mismatch is reported under the reading helper's tag, not the plug-in's kLogTag, so the
    // tag is searched among all simulator entries.
    for (const auto &e : sim().logEntries())
        taggedByReader |= e.tag == "lib_pellix::getValueFromMap";
    EXPECT_TRUE(taggedByReader);

    // A 64-bit integer counts as another kind than a 32-bit one.
    sim().clearLog();
    // A qlonglong argument arrives as a 64-bit integer, which the 32-bit reader rejects like a
    // text and replaces by 0.
    ok("setMfcIdFilter", QVariantMap{{"mfcId", qlonglong(5)}});
    EXPECT_EQ(sim().mfcIdFilter(), 0);
    EXPECT_TRUE(logged("Failed to get value from map for key mfcId: type mismatch"));

    // An absent key takes the default without a message.
    sim().clearLog();
    // The log is cleared before this call, so the absence of any type-mismatch line shows the
    // missing key was read without a message.
    ok("setMfcIdFilter", QVariantMap{});
    EXPECT_FALSE(logged("type mismatch"));
}

TEST_F(PluginTest, AnArgumentThatIsNoMapCountsAsAnEmptyMap)
{
    // "connect" with a list: the library is asked to connect to an empty address.
    EXPECT_EQ(ok("connect", QVariantList{QStringLiteral("C0:FF:EE:00:00:01")}).toString(), "Try to connect...");
    // The empty address shows in the error text as two blanks between "to" and "timed"; the test
    // waits because the timeout is reported after the reply.
    ASSERT_TRUE(waitUntil([&] { return logged("onError: -110, Connection to  timed out"); }));
    // A plain integer argument is treated the same way and still gets the usual reply.
    EXPECT_EQ(ok("connect", QVariant(42)).toString(), "Try to connect...");
}
