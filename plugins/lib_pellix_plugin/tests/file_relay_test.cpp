/*
 * Tests how the plug-in relays file transfers between the simulated gateway library and the
 * application. It covers files requested from the gateway, files sent to it, the gateway's own
 * file requests and deletions, and cancellation or unloading during a transfer. Announces and
 * gateway questions hold the library until the application answers through setFileTransferResponse
 * or setFileStatusCode. Unanswered ones end after the wait that the fixture shortens to 200 ms.
 * Progress is followed through onFileTransferStatus, whose ftResponse the tests match as 0
 * accepted, 1 refused, 3 size error and 4 end.
 */
#include "plugin_fixture.h"

#include <chrono>
#include <future>

namespace {

// Predicate for waitForEvent: matches a status event by its ftResponse code.
bool statusWith(const QVariantMap &m, int ftResponse)
{
    return m.value("ftResponse").toInt() == ftResponse;
}

} // namespace

TEST_F(PluginTest, ARequestedFileArrivesInChunksAfterTheAnnounceIsAccepted)
{
    connectAuthenticated();
    // History.log holds kHistoryContent, 20 bytes, which the simulation sends in chunks of 8.
    ok("requestFile", QVariantMap{{"fileUrl", "/loggerData/History.log"}});
    ASSERT_TRUE(waitForEvent("onFileAnnounce"));
    const QVariantMap announce = eventMaps("onFileAnnounce").first();
    EXPECT_EQ(announce.value("fileName"), QVariant("History.log"));
    EXPECT_EQ(announce.value("fileSize"), QVariant(qlonglong(20)));
    EXPECT_EQ(announce.value("fileHandle").typeId(), QMetaType::Int);
    // The status raised with the announce, before any answer, reports 0 with no error.
    EXPECT_EQ(eventMaps("onFileStatus").first(), (QVariantMap{{"ftStatus", 0}, {"error", 0}}));

    // Accepting with 0 lets the library send; waiting for the end status makes sure all data
    // events have arrived.
    ok("setFileTransferResponse", QVariantMap{{"ftResponse", 0}});
    ASSERT_TRUE(waitForEvent("onFileTransferStatus", [](const QVariantMap &m) { return statusWith(m, 4); }));

    QByteArray received;
    QList<int> sizes;
    for (const auto &m : eventMaps("onFileData")) {
        EXPECT_EQ(m.value("fileHandle"), announce.value("fileHandle"));
        received += m.value("fileData").toByteArray();
        sizes << m.value("fileData").toByteArray().size();
    }
    EXPECT_EQ(received, QByteArray(kHistoryContent));
    // 20 bytes in chunks of 8 give 8, 8 and 4.
    EXPECT_EQ(sizes, (QList<int>{8, 8, 4}));

    const QList<QVariantMap> progress = eventMaps("onFileTransferStatus");
    ASSERT_GE(progress.size(), 4);
    // After the first chunk, 8 of 20 bytes is 40 percent.
    EXPECT_EQ(progress.first().value("currentSize"), QVariant(qlonglong(8)));
    EXPECT_EQ(progress.first().value("totalSize"), QVariant(qlonglong(20)));
    EXPECT_EQ(progress.first().value("percent"), QVariant(40));
    EXPECT_EQ(progress.first().value("transferTime").typeId(), QMetaType::LongLong);
    EXPECT_EQ(progress.last().value("currentSize"), QVariant(qlonglong(20)));
}

TEST_F(PluginTest, AnAnnounceWithoutAnswerIsRejectedAfterTheWait)
{
    connectAuthenticated();
    ok("requestFile", QVariantMap{{"fileUrl", "/loggerData/History.log"}});
    // Nobody answers the announce, so after the 200 ms wait the plug-in refuses with 1 itself and
    // logs the timeout at level 0.
    ASSERT_TRUE(waitForEvent("onFileTransferStatus", [](const QVariantMap &m) { return statusWith(m, 1); }));
    EXPECT_TRUE(logged("Timeout waiting for file announce response", 0));
    EXPECT_TRUE(eventMaps("onFileData").isEmpty());
}

TEST_F(PluginTest, TheAnnounceAnswerIsPassedOnUnchecked)
{
    connectAuthenticated();
    ok("requestFile", QVariantMap{{"fileUrl", "/loggerData/History.log"}});
    ASSERT_TRUE(waitForEvent("onFileAnnounce"));
    // An arbitrary code 9 is passed on without a check: the library logs it as the refusal code
    // and no timeout occurs.
    ok("setFileTransferResponse", QVariantMap{{"ftResponse", 9}});
    ASSERT_TRUE(waitUntil([&] { return logged("File History.log refused with 9"); }));
    EXPECT_FALSE(logged("Timeout waiting for file announce response"));
}

TEST_F(PluginTest, AnAnswerGivenBeforehandIsTakenByTheNextAnnounce)
{
    connectAuthenticated();
    // The answer is stored before any announce exists and is taken by the next one, so the five
    // bytes of D1.log arrive without a wait.
    ok("setFileTransferResponse", QVariantMap{{"ftResponse", 0}});
    ok("requestFile", QVariantMap{{"fileUrl", "/loggerData/D1.log"}});
    ASSERT_TRUE(waitForEvent("onFileTransferStatus", [](const QVariantMap &m) { return statusWith(m, 4); }));
    EXPECT_EQ(eventMaps("onFileData").first().value("fileData").toByteArray(), QByteArray("\x01\x02\x03\x04\x05", 5));
    EXPECT_FALSE(logged("Timeout waiting for file announce response"));
}

TEST_F(PluginTest, TheGatewaysOwnFileQuestionsWaitForTheApplication)
{
    // Unanswered: 2 (error) after the wait, for a request and for a deletion.
    auto request = sim().gatewayRequestsFile("/config/a.json");
    ASSERT_TRUE(waitForEvent("onFileRequest"));
    EXPECT_EQ(eventMaps("onFileRequest").first(), (QVariantMap{{"fileUrl", "/config/a.json"}}));
    // The simulation's future becomes ready once the library has its answer; wait_for with zero
    // seconds only polls it.
    ASSERT_TRUE(waitUntil([&] { return request.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // 2 is the plug-in's own answer after the wait ran out.
    EXPECT_EQ(request.get(), 2);
    EXPECT_TRUE(logged("Timeout waiting for file request response", 0));

    // Only the deletion's answer and its timeout line are checked here.
    auto deletion = sim().gatewayDeletesFile("/config/a.json");
    ASSERT_TRUE(waitUntil([&] { return deletion.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(deletion.get(), 2);
    EXPECT_TRUE(logged("Timeout waiting for file delete response", 0));

    // Answered in time: the application's status.
    auto answered = sim().gatewayRequestsFile("/config/b.json");
    ASSERT_TRUE(waitForEvent("onFileRequest", 2));
    // The application's code 1 becomes the gateway's answer.
    ok("setFileStatusCode", QVariantMap{{"ftStatusCode", 1}});
    ASSERT_TRUE(waitUntil([&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answered.get(), 1);
}

TEST_F(PluginTest, ASentFileReportsItsProgressAndEnd)
{
    connectAuthenticated();
    // The call returns at once with a text while the transfer runs on in the background.
    EXPECT_EQ(ok("sendFile", QVariantMap{{"fileName", "fw.upk"}, {"fileData", QByteArray(10, 'f')}}).toString(),
              "Sending file...");
    ASSERT_TRUE(waitForEvent("onFileTransferStatus", [](const QVariantMap &m) { return statusWith(m, 4); }));
    // The first status (accepted) still carries the total size set by the send.
    const QVariantMap first = eventMaps("onFileTransferStatus").first();
    EXPECT_EQ(first.value("ftResponse"), QVariant(0));
    EXPECT_EQ(first.value("totalSize"), QVariant(qlonglong(10)));
    EXPECT_EQ(first.value("currentSize"), QVariant(qlonglong(0)));
    // The simulation keeps what the gateway received under its MAC and file name; all 10 bytes
    // must match.
    EXPECT_EQ(sim().receivedFile(kGatewayMac, "fw.upk"), DATA_ARRAY(10, 'f'));
    EXPECT_TRUE(logged("Before Sending file: fw.upk, size: 10", 3));
    EXPECT_TRUE(logged("After Sending file: fw.upk, size: 10, response: 0", 3));

    // The handle of the finished send stays active: progress of another transfer is ignored.
    clearEvents();
    ok("setFileTransferResponse", QVariantMap{{"ftResponse", 0}});
    ok("requestFile", QVariantMap{{"fileUrl", "/loggerData/History.log"}});
    ASSERT_TRUE(waitForEvent("onFileTransferStatus", [](const QVariantMap &m) { return statusWith(m, 4); }));
    // The requested file's progress carries handle 2 against the kept handle 1 and is dropped with
    // a level 0 line; only its end status gets through.
    EXPECT_EQ(eventMaps("onFileTransferStatus").size(), 1); // only the end
    EXPECT_TRUE(logged("lib_pellix::LibPellixPluginCApi::onFileTransferProgress File handle mismatch: expected 1, got 2", 0));
}

TEST_F(PluginTest, AnInterruptedTransferEndsWithASizeError)
{
    connectAuthenticated();
    // The fault stops the simulated transfer early, so the sizes differ, status 3 follows and
    // nothing is stored on the gateway.
    sim().setFault(PellixSimulation::Fault::InterruptedTransfer, true);
    ok("sendFile", QVariantMap{{"fileName", "fw.upk"}, {"fileData", QByteArray(40, 'f')}});
    ASSERT_TRUE(waitForEvent("onFileTransferStatus", [](const QVariantMap &m) { return statusWith(m, 3); }));
    EXPECT_FALSE(sim().receivedFile(kGatewayMac, "fw.upk").has_value());
}

TEST_F(PluginTest, ACancelledTransferStaysCancelled)
{
    // A slow transfer: the cancellation comes while it runs.
    sim().loadConfigJson(R"({"timing":{"fileChunkSize":1,"fileChunkDelayMs":5,"linkStepMs":1,"answerDelayMs":1},
        "gateways":[{"macAddress":"C0:FF:EE:00:00:09","cfgid":1}]})");
    // Earlier events are cleared, so the three status events waited for below belong to this
    // transfer.
    clearEvents();
    // This gateway has no password in the new configuration, so connectAuthenticated skips that
    // step.
    connectAuthenticated("C0:FF:EE:00:00:09");
    ok("sendFile", QVariantMap{{"fileName", "fw.upk"}, {"fileData", QByteArray(2000, 'f')}});
    // Three status events show the transfer is under way; at one byte per 5 ms chunk, 2000 bytes
    // take about 10 s.
    ASSERT_TRUE(waitForEvent("onFileTransferStatus", 3));
    EXPECT_EQ(ok("cancelFileTransfer").toString(), "File transfer cancelled");
    ASSERT_TRUE(waitUntil([&] { return logged("canceled"); }));
    // A round trip, so any late status events have arrived before they are checked for the end
    // code 4.
    ok("getPluginVersion");
    for (const auto &m : eventMaps("onFileTransferStatus"))
        EXPECT_NE(m.value("ftResponse"), QVariant(4));
    // A second cancellation finds the transfer over.
    EXPECT_EQ(call("cancelFileTransfer").kind, CallOutcome::Kind::Error);
    EXPECT_FALSE(sim().receivedFile("C0:FF:EE:00:00:09", "fw.upk").has_value());
}

TEST_F(PluginTest, UnloadingWhileAFileQuestionWaitsEndsAtOnce)
{
    // The full five-minute wait: only the release on unloading can end it quickly.
    ::unsetenv("LIB_PELLIX_PLUGIN_WAIT_MS");
    // The plug-in is loaded again so that it starts without the shortened wait.
    unloadPlugin();
    loadPlugin();
    connectAuthenticated();
    ok("requestFile", QVariantMap{{"fileUrl", "/loggerData/History.log"}});
    ASSERT_TRUE(waitForEvent("onFileAnnounce"));
    // This gateway question queues behind the pending announce on the library's file thread.
    auto request = sim().gatewayRequestsFile("/queued/behind/the/announce");

    const auto started = std::chrono::steady_clock::now();
    // Unloading must release the pending announce wait rather than sit out the full wait.
    unloadPlugin();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)); // hang guard
    // The library's file thread goes on: the announce was refused, the queued question
    // finds no plug-in and gets the library's own answer.
    ASSERT_TRUE(waitUntil([&] { return logged("File History.log refused with 1"); }));
    // 2 is the library's own answer, since no plug-in is loaded any more.
    EXPECT_EQ(request.get(), 2);
    EXPECT_FALSE(logged("Timeout waiting for file announce response"));
}

TEST_F(PluginTest, UnloadingWhileASendRunsCancelsItCleanly)
{
    // logLevel 3 keeps the level 3 lines; 5000 one-byte chunks at 2 ms take about 10 s, long
    // enough to unload during the send.
    sim().loadConfigJson(R"({"logLevel":3,"timing":{"fileChunkSize":1,"fileChunkDelayMs":2,"linkStepMs":1,"answerDelayMs":1},
        "gateways":[{"macAddress":"C0:FF:EE:00:00:09","cfgid":1}]})");
    connectAuthenticated("C0:FF:EE:00:00:09");
    ok("sendFile", QVariantMap{{"fileName", "fw.upk"}, {"fileData", QByteArray(5000, 'f')}});
    ASSERT_TRUE(waitForEvent("onFileTransferStatus", 3));
    // Unloading cancels the running send, which the library logs as canceled.
    unloadPlugin();
    ASSERT_TRUE(waitUntil([&] { return logged("canceled"); }));
    EXPECT_FALSE(sim().receivedFile("C0:FF:EE:00:00:09", "fw.upk").has_value());

    // A new plug-in works with the library as before.
    loadPlugin();
    EXPECT_EQ(ok("getPluginVersion").toString(), "1.1.0-0");
}
