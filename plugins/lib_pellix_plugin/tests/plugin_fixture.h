#pragma once

#include "plugin_host/method_channel.h"
#include "plugin_host/plugin_host.h"
#include "plugin_host/tests/channel_call.h"

#include "pellix_lib/pellix_simulation.h"

#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <string>

extern const char *const kGatewayMac;     // with password "2468", configuration id 7
extern const char *const kOpenGatewayMac; // without password, configuration id 8
extern const char *const kHistoryContent; // 20 bytes, sent in chunks of 8
extern const char *const kGatewayConfig;  // a configuration text of id 7

// The plug-in loaded through the host, driven through raw channel calls, against the
// simulated gateway library (fast timing; the file-question wait shortened to 200 ms).
class PluginTest : public ::testing::Test {
protected:
    struct Event {
        QString name;
        QVariant arguments;
    };

    void SetUp() override;
    void TearDown() override;

    // Loads the plug-in (again) into a fresh host.
    void loadPlugin();
    void unloadPlugin();

    CallOutcome call(const QString &method, const QVariant &arguments = QVariant());
    // A call that must succeed; gives its value.
    QVariant ok(const QString &method, const QVariant &arguments = QVariant());

    QList<Event> events() const { return m_events; }
    QList<QVariantMap> eventMaps(const QString &name) const;
    QStringList eventNames() const;
    // Waits until at least count events of the name arrived (a hang guard, not a timing check).
    bool waitForEvent(const QString &name, int count = 1);
    bool waitForEvent(const QString &name, const std::function<bool(const QVariantMap &)> &match);
    void clearEvents() { m_events.clear(); }

    // Connects to the gateway with its password, up to the accepted verdict.
    void connectAuthenticated(const char *mac = kGatewayMac);

    // Lines the plug-in and the library wrote into the library's logger.
    bool logged(const std::string &text, int level = -1) const;
    int loggedCount(const std::string &text) const;

    PellixSimulation &sim() { return PellixSimulation::instance(); }

    std::unique_ptr<PluginHost> host;
    MethodChannel *commands = nullptr;
    MethodChannel *eventChannel = nullptr;

private:
    QList<Event> m_events;
};
