// The gateway client against a scripted plug-in: request JSON and answers, the device-state
// picture, file-transfer records and the gateway list.
#include "scripted_transport.h"

#include "lib_pellix/pellix.h"

#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace {

// Each test gets a fresh scripted transport attached to the process-wide client, so the fixture
// must undo everything a test registers on that singleton. The helpers raise the plug-in's events
// and build requests with the same register shape each time.
class PellixTest : public ::testing::Test {
protected:
    // Every test starts with a 3.5 s request limit. ModbusRequestOutcomes lowers it to 30 ms, and
    // this keeps that lower limit from reaching later tests.
    void SetUp() override
    {
        transport = attachScriptedTransport();
        Pellix::setRequestTimeLimit(std::chrono::milliseconds(3500));
    }
    void TearDown() override
    {
        // Only the keyed registrations made with addMyListener need removing here. ScopedListeners
        // shows that removeMyListener leaves listen() registrations alone, and those end when
        // their PellixListener is destroyed.
        for (const char *key : {"deviceStatus", "fileTransferStatus", "fileData", "fileAnnounce", "passwordResponse"})
            client().removeMyListener(QLatin1String(key));
        // Detaches the scripted transport so the next test's SetUp can attach a fresh one.
        client().useTransport(nullptr);
    }
    Pellix &client() { return Pellix::instance(); }

    // Only the state code varies. The MAC address and state text are fixed because no test looks
    // at them.
    void status(int code) { transport->raise(QStringLiteral("onStatus"), {{"macAddress", QStringLiteral("AA")}, {"state", code}, {"stateString", QStringLiteral("s")}}); }
    void tls(int code) { transport->raise(QStringLiteral("onTlsStatus"), {{"tlsStatus", code}}); }
    // Per DeviceStateFollowsTheEvents, status 1 counts only once TLS status 4 has been reported.
    // Before that the state stays connected.
    void verdict(int code) { transport->raise(QStringLiteral("onPasswordResponse"), {{"status", code}, {"remoteState", 2}}); }
    // The order matters: status 5 (connected), TLS 4 (encrypted), then an accepted verdict
    // (authenticated). The ASSERT_EQ ends only this helper on failure, so the calling test still
    // runs on.
    void authenticate()
    {
        status(5);
        tls(4);
        verdict(1);
        ASSERT_EQ(client().deviceStatus(), PellixDeviceState::authenticated);
    }

    // Every request reads 2 registers at address 14, in ABCD order, with function code 3 by
    // default. Each construction takes the next reqId, as the first test checks.
    std::shared_ptr<PellixModbusRequest> request(const char *dataType, QVariant data = qint64(0), int fc = 3)
    {
        PellixModbusRegister reg;
        reg.regAddr = 14;
        reg.numRegs = 2;
        reg.endianness = QStringLiteral("ABCD");
        // Names the client does not know, such as "other", map to PellixDataType::other, which
        // some tests use on purpose.
        reg.dataType = pellixDataTypeFromName(QLatin1String(dataType));
        reg.data = std::move(data);
        return std::make_shared<PellixModbusRequest>(1, fc, reg);
    }

    // The data an answer with these hexadecimal bytes decodes to.
    QVariant decoded(const char *dataType, const QJsonArray &data)
    {
        // A fresh request supplies the reqId the answer must carry; an answer with another reqId
        // is refused as wrongRequest.
        auto req = request(dataType);
        // Built as a QJsonObject and re-parsed into nlohmann::json because responseFromJson takes
        // the latter; this also checks that the Qt-written text parses.
        nlohmann::json answer = nlohmann::json::parse(
            QJsonDocument(QJsonObject{{"reqId", QString::number(req->reqId())}, {"id", 1}, {"fc", 3}, {"data", data}})
                .toJson(QJsonDocument::Compact)
                .toStdString());
        // EXPECT rather than ASSERT, so the decoded data is still returned and the caller's
        // comparison still reports it.
        EXPECT_EQ(req->responseFromJson(answer), PellixModBusError::noError);
        // The answer overwrites reg.data, replacing the qint64(0) that request() put there.
        return req->reg.data;
    }

    // Shared with the client through useTransport. Tests set its script and read its calls to see
    // what the client sent.
    std::shared_ptr<ScriptedTransport> transport;
};

// Gateway answers carry their bytes as an array of hexadecimal strings. Tests that want numeric
// elements build a QJsonArray directly.
QJsonArray hex(std::initializer_list<const char *> bytes)
{
    QJsonArray out;
    for (const char *b : bytes)
        out.append(QLatin1String(b));
    return out;
}

} // namespace

// The counter is process-wide, so the test checks consecutiveness and embeds first's own id rather
// than a fixed value. For uint32 over 2 registers, a value of 0 is written as eight hex digits,
// four bytes.
TEST_F(PellixTest, RequestJsonHasTheGatewaysKeyOrderAndConsecutiveIds)
{
    auto first = request("uint32");
    auto second = request("uint32");
    EXPECT_EQ(second->reqId(), first->reqId() + 1);
    EXPECT_EQ(first->toJson(), QStringLiteral(R"({"reqId":"%1","id":1,"fc":3,"regAddr":14,"numRegs":2,)"
                                              R"("dataType":"uint32","endianness":"ABCD","data":"00000000","timeout":3000})")
                                   .arg(first->reqId()));
}

// Worked rows: int16 -2 is two's complement FFFE; int32 -70000 is FFFEEE90; the uint16 list
// concatenates 0001 and 0102 (258 = 0x0102); uint32 258 is padded to eight digits. Edge rows:
// float given an integer 0 yields "0", "other" 255 yields unpadded "FF", and an invalid raw value
// yields an empty string.
TEST_F(PellixTest, ValuesToWriteBecomeUpperCaseHexadecimal)
{
    struct Row {
        const char *type;
        QVariant data;
        const char *hex;
    };
    const QList<Row> rows = {
        {"float", 1.0, "3F800000"},
        {"float", QVariantList{1.0, -2.0}, "3F800000C0000000"},
        {"uint16", QVariantList{qint64(1), qint64(258)}, "00010102"},
        {"uint32", qint64(258), "00000102"},
        {"int16", qint64(-2), "FFFE"},
        {"int32", qint64(-70000), "FFFEEE90"},
        {"raw", QByteArray("\x01\xAB", 2), "01AB"},
        {"uint8", QVariantList{qint64(1), qint64(255)}, "01FF"},
        {"float", qint64(0), "0"},
        {"other", qint64(255), "FF"},
        {"raw", QVariant(), ""},
    };
    for (const Row &row : rows) {
        // Several rows share a type, so on failure the trace narrows the row to its type and the
        // printed expected hex identifies it.
        SCOPED_TRACE(row.type);
        EXPECT_EQ(request(row.type, row.data)->reg.valueToHexString(), QLatin1String(row.hex));
    }
}

// Every gateway name survives the round trip. Matching is case-sensitive, so "Float" is other, and
// "double" is not a gateway type.
TEST_F(PellixTest, DataTypeNamesAreTheGatewaysAndUnknownNamesAreOther)
{
    for (const char *name : {"raw", "uint8", "int8", "int16", "uint16", "int32", "uint32", "float"})
        EXPECT_EQ(pellixDataTypeName(pellixDataTypeFromName(QLatin1String(name))), QLatin1String(name));
    EXPECT_EQ(pellixDataTypeFromName(QStringLiteral("double")), PellixDataType::other);
    EXPECT_EQ(pellixDataTypeFromName(QStringLiteral("Float")), PellixDataType::other);
}

// The same four bytes 42 C8 00 00 decode four ways: float 100.0, uint32 0x42C80000, two int16
// registers as the list [0x42C8 = 17096, 0], and raw as the bytes themselves. FF FE is -2 as int16
// but 65534 as uint16. Numeric elements are taken as register values, and "other" reads 01 02 as
// 258.
TEST_F(PellixTest, AnswersDecodeByDataTypeAndSignedRegistersKeepTheirSign)
{
    EXPECT_EQ(decoded("float", hex({"42", "C8", "00", "00"})), QVariant(100.0));
    EXPECT_EQ(decoded("uint32", hex({"42", "C8", "00", "00"})), QVariant(qint64(0x42C80000)));
    EXPECT_EQ(decoded("int16", hex({"42", "C8", "00", "00"})), QVariant(QVariantList{qint64(17096), qint64(0)}));
    EXPECT_EQ(decoded("raw", hex({"42", "C8", "00", "00"})), QVariant(QByteArray("\x42\xC8\x00\x00", 4)));
    EXPECT_EQ(decoded("int16", hex({"FF", "FE"})), QVariant(qint64(-2)));
    EXPECT_EQ(decoded("uint16", hex({"FF", "FE"})), QVariant(qint64(65534)));
    EXPECT_EQ(decoded("int32", hex({"FF", "FE", "EE", "90"})), QVariant(qint64(-70000)));
    EXPECT_EQ(decoded("uint32", hex({"FF", "FE", "EE", "90"})), QVariant(qint64(0xFFFEEE90)));
    EXPECT_EQ(decoded("uint16", QJsonArray{1, 2}), QVariant(QVariantList{qint64(1), qint64(2)}));
    EXPECT_EQ(decoded("other", hex({"01", "02"})), QVariant(qint64(0x0102)));

    // RecordedLog captures from here on. Too-short data still gives noError inside decoded: float
    // becomes NaN and uint32 becomes 0, each with a log line naming both byte counts.
    RecordedLog log;
    EXPECT_TRUE(std::isnan(decoded("float", hex({"42", "C8"})).toDouble()));
    EXPECT_TRUE(log.contains(QStringLiteral("Float type requires at least 4 bytes, got 2")));
    EXPECT_EQ(decoded("uint32", hex({"42", "C8"})), QVariant(qint64(0)));
    EXPECT_TRUE(log.contains(QStringLiteral("uint32 requires at least 4 bytes, got 2")));
}

// Numbers outside the register's range, or with a fraction for integer types, make
// responseFromJson throw instead of returning an error code. For example, int16 covers
// -32768..32767, so -32769 and 65536 fail; uint32 stops at 4294967295; raw, int8 and uint8
// elements must be whole numbers that fit their byte; 1e-300 fails as non-integral.
TEST_F(PellixTest, AnswersWithNumbersTheRegisterCannotHoldAreRefused)
{
    struct Case {
        const char *type;
        double value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {{"int16", 1e300},   {"int16", 32768 * 2.0}, {"int16", -32769}, {"uint16", -1},
                          {"uint16", 65536},  {"int32", -1e300},      {"uint32", 4294967296.0},
                          {"uint32", inf},    {"int32", -inf},        {"uint8", 256},    {"uint8", -1},
                          {"uint8", 1e300},   {"int8", -129},         {"int8", 256},     {"raw", 256},
                          {"raw", -1},        {"uint8", 255.9},       {"int16", 1.5},    {"int16", -0.5},
                          {"raw", 0.5},       {"int8", -1.25},        {"uint16", 1e-300}, {"int32", -70000.5},
                          {"uint32", 4294967294.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.value));
        auto req = request(c.type);
        // Built directly as nlohmann::json so doubles such as infinity and 1e300 can be placed
        // without going through JSON text.
        nlohmann::json answer = {{"reqId", QString::number(req->reqId()).toStdString()}, {"id", 1}, {"fc", 3},
                                 {"data", nlohmann::json::array({c.value})}};
        EXPECT_THROW(req->responseFromJson(answer), Exception);
    }
    // NaN cannot be written as JSON; a real in range is still taken.
    EXPECT_EQ(decoded("int16", QJsonArray{-2.0}), QVariant(qint64(-2)));
    // The largest uint32 value, 4294967295, is accepted at the edge where 4294967296 above is
    // refused.
    EXPECT_EQ(decoded("uint32", QJsonArray{4294967295.0}), QVariant(qint64(4294967295)));
    // Byte-sized types decode into a QByteArray, with int8 -1 stored as FF and 127 as 7F.
    EXPECT_EQ(decoded("uint8", QJsonArray{255, 0}), QVariant(QByteArray("\xFF\x00", 2)));
    EXPECT_EQ(decoded("int8", QJsonArray{-1, 127}), QVariant(QByteArray("\xFF\x7F", 2)));
}

// Both parse paths stop at 64 levels: answer text makes setResponse throw, and a device list
// raised as an event is refused inside the event handler and only logged.
TEST_F(PellixTest, DeeplyNestedGatewayJsonIsRefusedAndNeverLoggedWhole)
{
    RecordedLog log;
    auto req = request("uint16");
    // 10000 opening brackets followed by 10000 closing ones: valid JSON, but far deeper than the
    // 64-level limit.
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    const QString answer = QStringLiteral(R"({"reqId":"%1","id":1,"fc":3,"data":%2})")
                               .arg(req->reqId())
                               .arg(QString::fromStdString(deep));
    EXPECT_THROW(req->setResponse(answer), Exception);
    transport->raise(QStringLiteral("onDeviceList"), {{"deviceListJson", QString::fromStdString(deep)}});
    EXPECT_TRUE(log.contains(QStringLiteral("JSON nested deeper than 64 levels")));
    // A shallow but long list is logged by its first elements only.
    auto wide = request("raw");
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < 2000; ++i)
        list.push_back("AB");
    // 2000 elements are within every limit and are accepted. Only the length of the logged lines
    // is checked afterwards.
    wide->responseFromJson({{"reqId", QString::number(wide->reqId()).toStdString()}, {"id", 1}, {"fc", 3}, {"data", list}});
    // Every line recorded in this test, the deep-nesting messages included, must stay under 200
    // characters.
    for (const QString &line : log.messages())
        EXPECT_LT(line.size(), 200) << line.left(80).toStdString();
}

// transferTime must fit a signed 64-bit integer. 1e300, -1e300, infinity and NaN each get a log
// line naming the field, and the event is not taken.
TEST_F(PellixTest, EventNumbersOutsideA64BitIntegerAreBadFields)
{
    RecordedLog log;
    for (double bad : {1e300, -1e300, std::numeric_limits<double>::infinity(), std::nan("")}) {
        transport->raise(QStringLiteral("onFileTransferStatus"),
                         {{"ftResponse", 0}, {"transferTime", bad}, {"currentSize", 1}, {"totalSize", 2}, {"percent", 50}});
        EXPECT_TRUE(log.contains(QStringLiteral("transferTime: number out of range"))) << bad;
    }
}

// A single script serves all four modes. Since "answer" raises the answer inside invoke, before
// the command's reply returns, getting noError shows such an early answer is still matched to its
// request.
TEST_F(PellixTest, ModbusRequestOutcomes)
{
    RecordedLog log;
    // Answer raised by the plug-in before its reply, after its reply, never, or wrong.
    QString mode;
    // mode is captured by reference, so each reassignment below changes how the next send is
    // answered.
    transport->script = [this, &mode](const QString &method, const QVariantMap &args) -> QVariant {
        if (method != QLatin1String("sendModbusRequestJson"))
            return QStringLiteral("ok");
        if (mode == QLatin1String("answer"))
            transport->raise(QStringLiteral("onModbusResponseJson"), modbusAnswer(args, {"00", "00", "01", "02"}));
        else if (mode == QLatin1String("exception"))
            transport->raise(QStringLiteral("onModbusResponseJson"), modbusAnswer(args, {}, 131));
        else if (mode == QLatin1String("fails"))
            throw Exception(QStringLiteral("PlatformException(Error, no gateway, null)"));
        return QStringLiteral("Request sent");
    };

    mode = QStringLiteral("answer");
    using Result = PellixModbusResult;
    auto ok = request("uint32");
    // A result pairs the error code with whether the gateway refused the request.
    EXPECT_EQ(runTask(client().sendModbusRequest(ok)), (Result{PellixModBusError::noError, false}));
    EXPECT_EQ(ok->reg.data, QVariant(qint64(258)));
    // Once answered, the request is no longer pending.
    EXPECT_EQ(client().pendingRequestCount(), 0);

    mode = QStringLiteral("exception");
    const Result refused = runTask(client().sendModbusRequest(request("uint32")));
    // Only the gateway's exception answer sets refused; a failed send and a timeout below keep it
    // false.
    EXPECT_EQ(refused, (Result{PellixModBusError::unknownError, true})); // no "error" field
    try {
        // A refused result throws a PellixModbusException carrying the same code.
        refused.raiseIfRefused();
        ADD_FAILURE() << "a refused request did not raise";
    } catch (const PellixModbusException &e) {
        EXPECT_EQ(e.code(), PellixModBusError::unknownError);
    }

    mode = QStringLiteral("fails");
    EXPECT_EQ(runTask(client().sendModbusRequest(request("uint32"))), (Result{PellixModBusError::unknownError, false}));
    EXPECT_TRUE(log.contains(QStringLiteral("Unexpected exception sendModbusRequest! Exception: ")));
    // The failed send leaves nothing pending, just as the answered one did.
    EXPECT_EQ(client().pendingRequestCount(), 0);

    mode = QStringLiteral("silent");
    // Shortened so the silent request times out quickly; SetUp restores 3.5 s for the next test.
    Pellix::setRequestTimeLimit(std::chrono::milliseconds(30));
    auto late = request("uint32");
    EXPECT_EQ(runTask(client().sendModbusRequest(late)), (Result{PellixModBusError::timeout, false}));
    EXPECT_TRUE(log.contains(QStringLiteral("Request %1 timed out").arg(late->reqId())));
    // The last call is the silent request's sendModbusRequestJson, so this late answer carries its
    // reqId, and the client no longer knows it.
    transport->raise(QStringLiteral("onModbusResponseJson"), modbusAnswer(transport->calls.last().arguments, {"00", "00"}));
    EXPECT_TRUE(log.contains(QStringLiteral("Request %1 not found in list").arg(late->reqId())));
}

// One request is reused: a mismatched device id or reqId returns wrongRequest, and an exception
// answer maps its error 2 to illegalDataAddress. These are codes, but empty data throws.
TEST_F(PellixTest, AnswerThatDoesNotMatchFailsWithItsCode)
{
    auto req = request("uint32");
    const auto answer = [&req](const char *text) {
        return nlohmann::json::parse(QString::fromLatin1(text).arg(req->reqId()).toStdString());
    };
    EXPECT_EQ(req->responseFromJson(answer(R"({"reqId":"%1","id":2,"fc":3,"data":["00"]})")), PellixModBusError::wrongRequest);
    EXPECT_EQ(req->responseFromJson(answer(R"({"reqId":"%1","id":1,"fc":131,"error":2})")),
              PellixModBusError::illegalDataAddress);
    EXPECT_EQ(req->responseFromJson(nlohmann::json::parse(R"({"reqId":"0","id":1,"fc":3,"data":["00"]})")),
              PellixModBusError::wrongRequest);
    EXPECT_THROW(req->responseFromJson(answer(R"({"reqId":"%1","id":1,"fc":3,"data":[]})")), Exception);
}

// Per the expectations, the keyed listener runs first, then listen() registrations in the order
// they were made. Ending a registration inside a callback keeps it from being called later in the
// same notification.
TEST_F(PellixTest, ScopedListenersOfOneKeyLiveSideBySideAndEndWithTheirRegistration)
{
    QStringList calls;
    const auto notify = [this] { client().notifyMyListener(QStringLiteral("deviceStatus")); };
    // Held in a unique_ptr so reset() can destroy the listener mid-test, as an owner going away
    // would.
    auto first = std::make_unique<PellixListener>(
        client().listen(QStringLiteral("deviceStatus"), [&calls] { calls << QStringLiteral("first"); }));
    PellixListener second = client().listen(QStringLiteral("deviceStatus"), [&calls] { calls << QStringLiteral("second"); });
    // The keyed kind neither replaces nor removes a registration.
    client().addMyListener(QStringLiteral("deviceStatus"), [&calls] { calls << QStringLiteral("keyed"); });
    notify();
    EXPECT_EQ(calls, (QStringList{"keyed", "first", "second"}));

    calls.clear();
    client().removeMyListener(QStringLiteral("deviceStatus"));
    first.reset(); // its owner went away
    notify();
    EXPECT_EQ(calls, QStringList{"second"});

    // A callback that ends another registration: the ended one is not called any more.
    calls.clear();
    // Default-constructed and inactive until the assignment below. It is declared before ender so
    // ender's callback can capture it.
    PellixListener third;
    PellixListener ender = client().listen(QStringLiteral("deviceStatus"), [&] {
        calls << QStringLiteral("ender");
        // third was registered after ender, so it is ended before its turn in this same
        // notification.
        third.reset();
    });
    third = client().listen(QStringLiteral("deviceStatus"), [&calls] { calls << QStringLiteral("third"); });
    notify();
    EXPECT_EQ(calls, (QStringList{"second", "ender"}));
    EXPECT_FALSE(third.isActive());

    second.reset();
    ender.reset();
    // Once both remaining scoped registrations end, nothing is left under the key.
    EXPECT_FALSE(client().hasMyListener(QStringLiteral("deviceStatus")));
}

// Codes as the expectations map them: 1 initialized, 3 scanning, 2 idle, and 0, 6 and 7 invalid.
// Repeating the same code notifies no one, so the second status(7) leaves notified at 1.
TEST_F(PellixTest, DeviceStateFollowsTheEventsAndALateLinkReportDoesNotDemoteIt)
{
    const std::pair<int, PellixDeviceState> codes[] = {{1, PellixDeviceState::initialized},
                                                        {3, PellixDeviceState::scanning},
                                                        {0, PellixDeviceState::invalid},
                                                        {6, PellixDeviceState::invalid},
                                                        {2, PellixDeviceState::idle}};
    for (const auto &[code, state] : codes) {
        status(code);
        EXPECT_EQ(client().deviceStatus(), state) << code;
    }
    int notified = 0;
    // Added only after the loop, so it counts just the changes from here on.
    client().addMyListener(QStringLiteral("deviceStatus"), [&notified] { ++notified; });
    status(7);
    EXPECT_EQ(client().deviceStatus(), PellixDeviceState::invalid);
    status(7);
    EXPECT_EQ(notified, 1);

    // Status 4 then 5 reaches connected; the verdict below is ignored until TLS status 4 arrives.
    status(4);
    status(5);
    verdict(1); // accepted before the handshake: not authenticated
    EXPECT_EQ(client().deviceStatus(), PellixDeviceState::connected);
    tls(4);
    EXPECT_EQ(client().deviceStatus(), PellixDeviceState::encrypted);
    verdict(1);
    EXPECT_EQ(client().deviceStatus(), PellixDeviceState::authenticated);

    // A "connected" or "connecting" report that arrives now is late.
    status(5);
    status(4);
    EXPECT_EQ(client().deviceStatus(), PellixDeviceState::authenticated);
    tls(4);
    EXPECT_EQ(client().deviceStatus(), PellixDeviceState::authenticated);
    // Idle, unlike connected or connecting, does lower an authenticated state.
    status(2);
    EXPECT_EQ(client().deviceStatus(), PellixDeviceState::idle);
}

// The library's error counts as a link's reason only when the disconnection follows it
// (log lines between do not matter); a new link starts without one.
TEST_F(PellixTest, AnErrorRightBeforeTheDisconnectionIsTheLinksReason)
{
    // The error text comes with spaces around it; the expected reason has them trimmed.
    const auto error = [this](int code, const QString &text) {
        transport->raise(QStringLiteral("onError"), {{"code", code}, {"text", text}});
    };
    const auto connected = [this] { transport->raise(QStringLiteral("onConnected"), {{"macAddress", QStringLiteral("AA")}}); };
    const auto disconnected = [this] {
        transport->raise(QStringLiteral("onDisconnected"), {{"macAddress", QStringLiteral("AA")}});
    };
    // A forwarded log line between the error and the disconnection does not cut the link between
    // them.
    const auto logLine = [this] { transport->raise(QStringLiteral("onMessageCallback"), {{"message", QStringLiteral("x")}}); };

    connected();
    error(8, QStringLiteral(" Connection timeout "));
    logLine();
    disconnected();
    EXPECT_EQ(client().disconnectReason().toStdString(), "Connection timeout");
    status(2);
    // An idle status after the disconnection keeps the reason.
    EXPECT_EQ(client().disconnectReason().toStdString(), "Connection timeout") << "kept past the idle report";

    connected();
    EXPECT_TRUE(client().disconnectReason().isEmpty());
    error(-1, QStringLiteral("Modbus request refused: not authenticated"));
    // Any status event after the error detaches it, so the disconnection that follows has no
    // reason.
    status(5); // the link went on after that error
    disconnected();
    EXPECT_TRUE(client().disconnectReason().isEmpty());

    connected();
    error(19, QString());
    disconnected();
    // With empty text, the reason is built from the code.
    EXPECT_EQ(client().disconnectReason().toStdString(), "error 19");
}

// TLS code 7 maps to error, errorCode reads 0 when no code field is sent, and errorString takes
// the event's text. A state given as a string ends the handling at that field: the state stays
// idle and the field is named in the log.
TEST_F(PellixTest, EventsWithMissingFieldsStopAtTheFieldAndTlsDefaultsApply)
{
    RecordedLog log;
    transport->raise(QStringLiteral("onTlsStatus"), {{"tlsStatus", 7}, {"errorString", QStringLiteral("bad")}});
    EXPECT_EQ(client().tlsStatus(), TlsStatus::error);
    EXPECT_EQ(client().errorCode(), 0);
    EXPECT_EQ(client().errorString(), QStringLiteral("bad"));
    transport->raise(QStringLiteral("onStatus"), {{"macAddress", QStringLiteral("AA")}, {"state", QStringLiteral("5")}});
    EXPECT_EQ(client().deviceStatus(), PellixDeviceState::idle);
    EXPECT_TRUE(log.contains(QStringLiteral("Unexpected exception _methodCallHandler! Exception: state: not an integer")));
    // An event name the client has no handler for is logged by name and otherwise ignored.
    transport->raise(QStringLiteral("onFileRequest"), {{"fileUrl", QStringLiteral("/x")}});
    EXPECT_TRUE(log.contains(QStringLiteral("Unknown method call received: onFileRequest")));
}

// First run: the script reports progress 0 and then complete before sendFile's reply returns. The
// reply then keeps ftComplete, and only the two events notify. Second run, in the usual order: the
// reply sets accepted with a total of 10 bytes and notifies once, making 3.
TEST_F(PellixTest, ALateSendFileReplyDoesNotOverwriteTheTransferState)
{
    authenticate();
    int notified = 0;
    client().addMyListener(QStringLiteral("fileTransferStatus"), [&notified] { ++notified; });
    auto progress = [this](int response, int current) {
        transport->raise(QStringLiteral("onFileTransferStatus"),
                         {{"ftResponse", response}, {"transferTime", 0}, {"currentSize", current},
                          {"totalSize", 10}, {"percent", current * 10}});
    };
    bool eventsFirst = true;
    // Captures eventsFirst by reference, so clearing it below switches the order for the later
    // sends.
    transport->script = [&](const QString &method, const QVariantMap &) -> QVariant {
        if (method == QLatin1String("sendFile") && eventsFirst) {
            progress(0, 5);
            progress(4, 10); // the whole small file went through before the reply
        }
        return QStringLiteral("Sending file...");
    };
    ASSERT_TRUE(runTask(client().sendFile(QStringLiteral("fw"), QByteArray(10, 'x'))));
    EXPECT_EQ(client().fileTransferStatus().ftResponse, FileTransferResponse::ftComplete);
    EXPECT_EQ(notified, 2);

    eventsFirst = false; // the usual order: the reply, then the gateway's reports
    ASSERT_TRUE(runTask(client().sendFile(QStringLiteral("fw"), QByteArray(10, 'x'))));
    EXPECT_EQ(client().fileTransferStatus().ftResponse, FileTransferResponse::ftAccepted);
    EXPECT_EQ(client().fileTransferStatus().totalSize, 10);
    EXPECT_EQ(notified, 3);
    EXPECT_FALSE(runTask(client().sendFile(QStringLiteral("fw"), QByteArray(10, 'x')))); // one at a time
    // A file request is refused too while a send is accepted and unfinished.
    EXPECT_FALSE(runTask(client().requestFile(QStringLiteral("/a"))));
}

// The announce listener answers at once, which goes out as setFileTransferResponse. Chunks under
// handle 3 append: 4 of 10 bytes is not complete, and 10 of 10 is.
TEST_F(PellixTest, FileDataIsCollectedUnderTheAcceptedHandleOnly)
{
    authenticate();
    QList<bool> completeAtNotify;
    client().addMyListener(QStringLiteral("fileData"),
                           [&] { completeAtNotify << client().fileTransferStatus().isComplete; });
    client().addMyListener(QStringLiteral("fileAnnounce"), [this] { client().setFileAnnounceResponse(); });
    ASSERT_TRUE(runTask(client().requestFile(QStringLiteral("/loggerData/D1.log"))));
    transport->raise(QStringLiteral("onFileAnnounce"),
                     {{"fileHandle", 3}, {"fileName", QStringLiteral("D1.log")}, {"fileSize", 10}});
    EXPECT_EQ(transport->calls.last().method, QStringLiteral("setFileTransferResponse"));
    transport->raise(QStringLiteral("onFileData"), {{"fileHandle", 3}, {"fileData", QByteArray("0123")}});
    transport->raise(QStringLiteral("onFileData"), {{"fileHandle", 3}, {"fileData", QByteArray("456789")}});
    EXPECT_EQ(completeAtNotify, (QList<bool>{false, true}));
    EXPECT_EQ(client().fileTransferStatus().data, QByteArray("0123456789"));

    // Data under another handle aborts the transfer.
    transport->raise(QStringLiteral("onFileData"), {{"fileHandle", 9}, {"fileData", QByteArray("x")}});
    // The cancel command is sent asynchronously, so waitUntil polls the recorded methods instead
    // of checking right away.
    EXPECT_TRUE(waitUntil([this] { return transport->methods().contains(QStringLiteral("cancelFileTransfer")); }));
    EXPECT_EQ(client().fileTransferStatus().ftResponse, FileTransferResponse::ftCanceled);
}

// At status 5 (connected, not authenticated), scanning, connecting and both file commands return
// false without a single transport call.
TEST_F(PellixTest, CommandsThatNeedAStateSendNothingWithoutIt)
{
    status(5);
    EXPECT_FALSE(runTask(client().startScan()));
    EXPECT_FALSE(runTask(client().connect(QString())));
    EXPECT_FALSE(runTask(client().sendFile(QStringLiteral("fw"), QByteArray("ab"))));
    EXPECT_FALSE(runTask(client().requestFile(QStringLiteral("/a"))));
    EXPECT_TRUE(transport->calls.isEmpty());

    // The library's own version is answered without calling the transport.
    EXPECT_EQ(runTask(client().getLibraryVersionString(QStringLiteral("lib_pellix"))), QStringLiteral("3.3.0.0"));
    EXPECT_TRUE(transport->calls.isEmpty());
    transport->script = [](const QString &, const QVariantMap &) { return QVariant(); };
    // An empty reply to getCoreVersion yields "unknown".
    EXPECT_EQ(runTask(client().getLibraryVersionString(QStringLiteral("Core"))), QStringLiteral("unknown"));
    EXPECT_EQ(transport->calls.last().method, QStringLiteral("getCoreVersion"));

    transport->script = [](const QString &, const QVariantMap &) -> QVariant { return QStringLiteral("Error"); };
    // A reply of "Error" makes switchLibLogger return false, though it did send turnOn true.
    EXPECT_FALSE(runTask(client().switchLibLogger()));
    EXPECT_EQ(transport->calls.last().arguments.value(QStringLiteral("turnOn")), QVariant(true));
}

// One gatewaysChanged signal per entry, so 3 for three entries. The second M1 entry updates the
// first in place: the order stays M1, M2, the name becomes G2, and the value list keeps both
// indexes, with index 0 now 2.5 and index 1's null as an invalid QVariant. "address" is accepted
// for M2's MAC.
TEST_F(PellixTest, GatewayListIsFilledInPlaceAndRejectsBadEntries)
{
    auto list = [this](const char *entries) {
        transport->raise(QStringLiteral("onDeviceList"),
                         {{"deviceListJson", QStringLiteral(R"({"gateways":[%1]})").arg(QLatin1String(entries))}});
    };
    int changes = 0;
    auto connection = QObject::connect(&client(), &Pellix::gatewaysChanged, [&changes] { ++changes; });
    list(R"({"macAddress":"M1","gatewayname":"G","rssi":-50,"cfgid":1,
             "advValues":[{"index":0,"name":"Flow","type":"float","unit":"m3/h","value":1.5},
                          {"index":1,"name":"T","type":"float","unit":"C","value":null}]},
            {"address":"M2","gatewayname":"H","rssi":-60,"cfgid":1},
            {"macAddress":"M1","gatewayname":"G2","rssi":-40,"cfgid":1,
             "advValues":[{"index":0,"name":"Flow","type":"float","unit":"m3/h","value":2.5}]})");
    EXPECT_EQ(changes, 3);
    ASSERT_EQ(client().gatewayOrder(), (QList<QString>{QStringLiteral("M1"), QStringLiteral("M2")}));
    const GateWay m1 = client().gateways().value(QStringLiteral("M1"));
    EXPECT_EQ(m1.gatewayname, QStringLiteral("G2"));
    EXPECT_EQ(m1.location, QStringLiteral("Unknown"));
    EXPECT_FALSE(m1.isConnected);
    ASSERT_EQ(m1.advValues.size(), 2u);
    EXPECT_EQ(m1.advValue(0)->value, QVariant(2.5));
    EXPECT_FALSE(m1.advValue(1)->value.isValid());
    EXPECT_EQ(client().gateways().value(QStringLiteral("M2")).macAddress, QStringLiteral("M2"));

    RecordedLog log;
    // M3's string rssi ends the handling there, so M4 after it is never added.
    list(R"({"macAddress":"M3","gatewayname":"K","rssi":"-60","cfgid":1},{"macAddress":"M4","gatewayname":"L","rssi":-1,"cfgid":1})");
    EXPECT_TRUE(log.contains(QStringLiteral("Unexpected exception _methodCallHandler! Exception: rssi: not an integer")));
    EXPECT_FALSE(client().gateways().contains(QStringLiteral("M4")));
    // No gatewayname here, and fromJson throws.
    nlohmann::json noName = nlohmann::json::parse(R"({"macAddress":"M5","rssi":1,"cfgid":1})");
    GateWay g;
    EXPECT_THROW(g.fromJson(noName), Exception);
    // The client outlives this test, and the connected lambda captures a local counter.
    QObject::disconnect(connection);
}

// Out-of-range codes fall back: transfer response 7 becomes ftUnknown, Modbus error 99
// unknownError, TLS 8 error, and remote password state 3 unknown. pellixText prefixes each value
// with its enum's name.
TEST(PellixEnums, UnknownCodesFallBackAndTextsAreQualified)
{
    EXPECT_EQ(fileTransferResponseFromInt(7), FileTransferResponse::ftUnknown);
    EXPECT_EQ(pellixModBusErrorFromInt(99), PellixModBusError::unknownError);
    EXPECT_EQ(tlsStatusFromInt(8), TlsStatus::error);
    EXPECT_EQ(remotePasswordStateFromInt(3), RemotePasswordState::unknown);
    EXPECT_EQ(pellixModBusErrorFromInt(2), PellixModBusError::illegalDataAddress);
    EXPECT_EQ(pellixText(PellixModBusError::timeout), QStringLiteral("PellixModBusError.timeout"));
    EXPECT_EQ(pellixText(PellixDeviceState::authenticated), QStringLiteral("PellixDeviceState.authenticated"));
}

// While a mask lives, the texts it names never reach the log through the library's
// forwarded lines; once it is dropped, lines pass unchanged.
TEST_F(PellixTest, ForwardedLibraryLinesAreMaskedWhileAMaskLives)
{
    // Captures lines from here, so both the masked line and the later unmasked one can be found.
    RecordedLog log;
    {
        // The mask lasts until the end of this block; an error that ends the link while it lives
        // is stored already masked.
        const auto mask = client().maskInLibraryLog({QStringLiteral("24681357"), QString(), QStringLiteral("97531")});
        transport->raise(QStringLiteral("onMessageCallback"),
                         {{"message", QStringLiteral("setPassword(24681357, 97531) begun")}});
        // An error that ends the link is kept as its reason, masked too.
        transport->raise(QStringLiteral("onError"), {{"code", 3}, {"text", QStringLiteral("24681357 refused")}});
        transport->raise(QStringLiteral("onDisconnected"), {{"macAddress", QStringLiteral("AA")}});
    }
    // Read after the mask is gone: the stored reason stays masked.
    EXPECT_EQ(client().disconnectReason().toStdString(), "*** refused");
    transport->raise(QStringLiteral("onMessageCallback"), {{"message", QStringLiteral("later 97531")}});
    EXPECT_TRUE(log.contains(QStringLiteral("onMessageCallback: setPassword(***, ***) begun")));
    EXPECT_TRUE(log.contains(QStringLiteral("onMessageCallback: later 97531")));
    // The first masked text never appears in any captured line, including the stored reason's log
    // lines.
    for (const QString &line : log.messages())
        EXPECT_FALSE(line.contains(QStringLiteral("24681357"))) << line.toStdString();
}
