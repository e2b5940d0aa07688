#pragma once

// The real gateway plug-in, loaded through the plug-in host, with the simulated gateway
// library behind it: the client Pellix talks to it over "pellix/command" and "pellix/event".

#include "common_bluetooth/common_bluetooth.h"
#include "lib_pellix/pellix.h"
#include "pellix_lib/pellix_simulation.h"
#include "plugin_host/plugin_host.h"
#include "global_logger/logger.h"
#include "sensor_config/parameter_config.h"

#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QMutex>
#include <QTemporaryDir>

#include <memory>
#include <optional>

extern const char *const kPinGatewayMac;   // master PIN set, no user PIN yet
extern const char *const kOpenGatewayMac;  // no password
extern const char *const kStoredPassword;  // of kGatewayMac
extern const char *const kPinPassword;     // of kPinGatewayMac
extern const char *const kWrongPassword;
extern const char *const kNewUserPin;
extern const char *const kGatewayMac;      // master and user PIN set
extern const char *const kRegisterMapPath; // asset path of the test register map

// Writes a record into the application's log files as GlobalLogger does.
void writeToLogFiles(const LogRecord &record);

// Records every log record of the test and still writes it to the log files, so that the
// files of the run hold everything the code logged.
class TeeLog {
public:
    TeeLog();
    ~TeeLog();
    QStringList messages() const;
    bool contains(const QString &text) const;

private:
    mutable QMutex m_mutex;
    QStringList m_messages;
};

// Points LOCALAPPDATA at a temporary folder for the whole run and starts the application
// logger there (registered once by each test program that links the fixture).
QString runLogFolder();
// Everything the run wrote into its log files so far (flushed first).
QByteArray runLogText();

// What the connect page's callbacks were asked and what they answered.
struct AuthScript {
    QList<std::optional<QString>> passwordAnswers; // answered in turn; none once used up
    QList<std::optional<QString>> pinAnswers;
    QList<std::pair<QString, std::optional<QString>>> passwordQuestions; // (mac, message)
    QStringList pinQuestions;
    QList<std::pair<QString, QString>> persisted; // (mac, password)
};

BluetoothPasswordProvider passwordProviderFor(const std::shared_ptr<AuthScript> &script);
BluetoothUserPinProvider pinProviderFor(const std::shared_ptr<AuthScript> &script);
BluetoothPasswordPersistCallback persistCallbackFor(const std::shared_ptr<AuthScript> &script);
void installCallbacks(BluetoothAuthHooks &hooks, const std::shared_ptr<AuthScript> &script);

// Every value the simulated sensor of the test gateways starts with.
std::string gatewaySimulationConfig();
// A register map with one parameter of every data type and the RQ blocks.
QByteArray testRegisterMap();

Parameter parameter(const QString &id, const QString &dataType);

class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    PellixSimulation &sim() { return PellixSimulation::instance(); }
    Pellix &client() { return Pellix::instance(); }

    std::shared_ptr<CommonBluetooth> makeInterface(const QString &mac, const QString &configPath = QString());
    // An initialised interface whose provider answers the gateway's right password (and
    // the new user PIN), with the test register map or the one at `configPath`.
    std::shared_ptr<CommonBluetooth> prepared(const QString &mac = QString::fromLatin1(kGatewayMac),
                                              const QString &configPath = QString::fromLatin1(kRegisterMapPath));
    // prepared(), then connected.
    std::shared_ptr<CommonBluetooth> connected(const QString &mac = QString::fromLatin1(kGatewayMac),
                                               const QString &configPath = QString::fromLatin1(kRegisterMapPath));
    void waitIdle();

    std::unique_ptr<PluginHost> host;
    std::unique_ptr<QTemporaryDir> assets;
};
