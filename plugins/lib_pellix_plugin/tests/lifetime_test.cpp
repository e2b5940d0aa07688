#include "plugin_fixture.h"

TEST_F(PluginTest, ASecondRegistrationTakesOverTheChannels)
{
    host->loadPlugin(QStringLiteral(LIB_PELLIX_PLUGIN_PATH));
    EXPECT_EQ(host->loadedPlugins().size(), 2);
    EXPECT_EQ(ok("getPluginVersion").toString(), "1.1.0-0");

    // Library lines arrive once: one logger callback, one event channel.
    ok("switchLibLogger", QVariantMap{{"turnOn", true}});
    LoggerLibC::instance().addMessage(2, "Test", "only once");
    ok("getPluginVersion");
    ASSERT_TRUE(waitForEvent("onMessageCallback"));
    int copies = 0;
    for (const auto &m : eventMaps("onMessageCallback"))
        copies += m.value("message").toString().contains("only once");
    EXPECT_EQ(copies, 1);

    // Callbacks reach the newer plug-in.
    ok("startScan");
    ASSERT_TRUE(waitForEvent("onDeviceList"));
    ok("stopScan");

    unloadPlugin();
    LoggerLibC::instance().addMessage(2, "Test", "after unloading"); // no plug-in code runs any more
}

TEST_F(PluginTest, AfterUnloadingLibraryLinesRaiseNothing)
{
    ok("switchLibLogger", QVariantMap{{"turnOn", true}});
    QList<QString> seen;
    MethodChannel *observer = eventChannel;
    QObject::connect(observer, &MethodChannel::methodCallReceived,
                     [&](const QString &name, const QVariant &) { seen << name; });
    host->unloadPlugins();
    LoggerLibC::instance().addMessage(2, "Test", "late line");
    // A round trip: anything sent before it has arrived. No plug-in answers any more.
    EXPECT_EQ(call("getPluginVersion").kind, CallOutcome::Kind::NotImplemented);
    EXPECT_FALSE(seen.contains("onMessageCallback"));
    EXPECT_FALSE(host->messenger()->hasPlatformHandler("pellix/command"));
}
