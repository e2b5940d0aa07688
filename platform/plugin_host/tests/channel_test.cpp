/*
 * Runs a PluginHost end to end against the echo test plugin. Each fixture test loads the plugin
 * from ECHO_PLUGIN_PATH and opens a command channel and an event channel on the host's messenger.
 * The tests cover echoed values, error replies, missing methods and handlers, replies and events
 * from other threads, unloading, and failed loads. Calls go through callChannel, which turns every
 * outcome into a CallOutcome, so failures are compared as values instead of escaping as
 * exceptions.
 */
#include "plugin_host/method_channel.h"
#include "plugin_host/plugin_host.h"
#include "plugin_host/tests/channel_call.h"

#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QThread>

#include <map>

namespace {

class EchoHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.loadPlugin(QStringLiteral(ECHO_PLUGIN_PATH), "EchoPluginRegisterWithRegistrar");
        commands = new MethodChannel(host.messenger(), QStringLiteral("echo/command"), &host);
        events = new MethodChannel(host.messenger(), QStringLiteral("echo/event"), &host);
    }

    PluginHost host;
    MethodChannel *commands = nullptr;
    MethodChannel *events = nullptr;
};

// On failure EXPECT_EQ lets the test go on with whatever value the outcome holds, so the reported
// message appears next to any later mismatch.
QVariant call(MethodChannel *channel, const QString &method, const QVariant &args = QVariant())
{
    const CallOutcome outcome = callChannel(channel, method, args);
    EXPECT_EQ(outcome.kind, CallOutcome::Kind::Success) << outcome.message.toStdString();
    return outcome.value;
}

} // namespace

TEST_F(EchoHost, ACallComesBackWithItsValue)
{
    // The values cover non-ASCII text, a plain int, an int needing 64 bits, bytes containing a
    // zero and a nested list, so that each kind has to come back unchanged.
    const QVariantMap args{{"text", QStringLiteral("äb")}, {"n", 7}, {"big", qlonglong(1) << 33},
                           {"bytes", QByteArray("\x00\x01", 2)}, {"list", QVariantList{true, 1.5}}};
    EXPECT_EQ(call(commands, "echo", args).toMap(), args);
    // Echoing no arguments returns an invalid QVariant, the form in which null comes back.
    EXPECT_FALSE(call(commands, "echo").isValid());
}

TEST_F(EchoHost, ErrorsAndMissingMethodsBecomeExceptions)
{
    const CallOutcome failed = callChannel(commands, "fail");
    EXPECT_EQ(failed.kind, CallOutcome::Kind::Error);
    EXPECT_EQ(failed.code, "Error");
    EXPECT_EQ(failed.message, "failed on purpose");

    EXPECT_EQ(callChannel(commands, "noSuchMethod").kind, CallOutcome::Kind::NotImplemented);

    // The plugin drops this reply, and the channel reports that as an error with code NoReply, not
    // as a missing method.
    const CallOutcome dropped = callChannel(commands, "dropReply");
    EXPECT_EQ(dropped.kind, CallOutcome::Kind::Error);
    EXPECT_EQ(dropped.code, "NoReply");

    // A channel name with no handler at all is reported the same way as an unknown method on a
    // live channel.
    MethodChannel nobody(host.messenger(), QStringLiteral("nobody/listens"));
    EXPECT_EQ(callChannel(&nobody, "anything").kind, CallOutcome::Kind::NotImplemented);

    // A value the codec cannot carry fails before anything is sent.
    EXPECT_EQ(callChannel(commands, "echo", QVariant(QDate(2024, 1, 1))).kind, CallOutcome::Kind::Failure);
}

TEST_F(EchoHost, AReplyFromAnotherThreadArrives)
{
    EXPECT_EQ(call(commands, "replyFromThread").toString(), "late");
}

TEST_F(EchoHost, EventsOfPluginThreadsArriveOnTheUiThreadInPerThreadOrder)
{
    // Keyed by the "thread" argument, each list collects that thread's "seq" numbers in the order
    // they arrived.
    std::map<int, QList<int>> seen;
    bool offThread = false;
    QObject::connect(events, &MethodChannel::methodCallReceived, [&](const QString &method, const QVariant &args) {
        offThread |= QThread::currentThread() != qApp->thread();
        if (method == "tick")
            seen[args.toMap().value("thread").toInt()].append(args.toMap().value("seq").toInt());
    });
    call(commands, "emitFromThreads");
    ASSERT_TRUE(waitUntil([&] {
        int total = 0;
        for (const auto &[t, list] : seen)
            total += list.size();
        // The checks below expect 200 events from each thread, so 800 is the total the wait needs
        // before checking.
        return total == 800;
    }));
    EXPECT_FALSE(offThread);
    for (const auto &[t, list] : seen) {
        SCOPED_TRACE(t);
        ASSERT_EQ(list.size(), 200);
        // Each thread's events have to arrive in sequence order, with none lost, even though
        // different threads may interleave.
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(list[i], i);
    }
}

TEST_F(EchoHost, AfterUnloadCallsFindNoPlugin)
{
    EXPECT_EQ(host.loadedPlugins().size(), 1);
    host.unloadPlugins();
    EXPECT_TRUE(host.loadedPlugins().isEmpty());
    EXPECT_FALSE(host.messenger()->hasPlatformHandler("echo/command"));
    // The channel object still exists after unloading, but with no handler registered the call is
    // reported as not implemented.
    EXPECT_EQ(callChannel(commands, "echo", 1).kind, CallOutcome::Kind::NotImplemented);
}

TEST(PluginHostLoading, AMissingLibraryOrFunctionIsReported)
{
    PluginHost host;
    EXPECT_THROW(host.loadPlugin(QStringLiteral("/nonexistent/plugin.so")), Exception);
    try {
        // The library exists but lacks this symbol, and the error message has to name it.
        host.loadPlugin(QStringLiteral(ECHO_PLUGIN_PATH), "NoSuchRegisterFunction");
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().contains("NoSuchRegisterFunction"));
    }
    EXPECT_TRUE(host.loadedPlugins().isEmpty());
}
