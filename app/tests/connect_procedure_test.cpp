// The connection procedure of the Connect page, headless: against the simulator,
// the pymodbus fake sensor over Modbus TCP and over RTU (a pseudo-terminal), with a
// sensor and a main unit; "Connection Without Validation"; the service-adapter
// pause; and a table of failures, each with its dialog and the link closed.

#include "connect_fixture.h"

#include "utils/preferences.h"

#include "qr_com_service/communication_factory.h"
#include "rq_modbus/rq_modbus.h"
#include "rq_sim/rq_sim.h"
#include "sensor_config/sensor_type.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

namespace {

// Drives the Connect page's procedure headless through the fixture's connect helper and checks the
// outcome it returns, the UI event trace, recorded delays, log lines, emitted connected signals
// and the requests the fake peer saw. Three helper types bend the environment. FlickeringSim makes
// the link unstable, NoModuleModbus makes a main unit's module silent, and CreatorOverride swaps a
// communication-factory creator for its own lifetime. Fixture state such as settings, ui->events,
// delays, connectedSignals, onDelay and the assets persists across loop iterations, so looped
// tests clear or restore it before each round. The failure table resets assets and branding before
// each case.
const QString loading = QStringLiteral("loading:Connecting to sensor...");
const QString rqMap = QStringLiteral("assets/data/interfacedef/RQ3xx_modbus.json");

// The simulator, but its link answers isConnected with false, true, false, ...
class FlickeringSim : public RqSim {
public:
    // Toggles before answering, so calls return false, true, false and so on, starting with false;
    // once disconnect has run it answers false for good. Two stability polls therefore never both
    // see the link up.
    QCoro::Task<bool> isConnected() override
    {
        m_up = !m_up;
        co_return m_up && !m_closed;
    }
    // Marks the link closed before delegating, so any isConnected call made after or during the
    // base disconnect reports it down.
    QCoro::Task<> disconnect() override
    {
        m_closed = true;
        co_await RqSim::disconnect();
    }

private:
    bool m_up = true;
    bool m_closed = false;
};

// A main unit whose sensor module does not answer.
class NoModuleModbus : public CommonModbus {
public:
    using CommonModbus::CommonModbus;
    // Answers at once with no value, which the procedure must treat like an unreadable module
    // signature.
    QCoro::Task<std::optional<std::uint32_t>> getCodeSignatureSensorModule() override { co_return std::nullopt; }
};

// Replaces one creator of the communication factory while it lives.
class CreatorOverride {
public:
    // setCreator hands back the creator it replaced; that one is kept so the destructor can put it
    // back, undoing the override on scope exit or on std::optional::reset.
    CreatorOverride(InterfaceKind kind, InterfaceCreator creator)
        : m_kind(kind), m_saved(CommunicationFactory::setCreator(kind, std::move(creator)))
    {
    }
    ~CreatorOverride() { CommunicationFactory::setCreator(m_kind, m_saved); }

private:
    InterfaceKind m_kind;
    InterfaceCreator m_saved;
};

// Empty subclass so every test here shares one suite name while using ConnectFixture's members.
class ConnectProcedureTest : public ConnectFixture {};

} // namespace

TEST_F(ConnectProcedureTest, SimulatorReachesTheActualsPage)
{
    settings.setProtocol(InterfaceProtoEnum::sim);
    RecordedLog log;
    const ConnectOutcome outcome = connect();

    // The outcome text is streamed so a failed connection shows its reason.
    ASSERT_TRUE(outcome.isConnected()) << outcome.text.toStdString();
    EXPECT_EQ(connectedSignals, QList<bool>{false}) << "the main window moves to Actuals";
    EXPECT_EQ(ui->events, (QStringList{loading, QStringLiteral("hide")}));
    // Even so the simulator still ends on the family interface, per the log lines checked below.
    EXPECT_FALSE(outcome.switched) << "the simulator cannot take over a link: init and connect run again";
    EXPECT_EQ(outcome.codeSignature, RqSim::simulatedCodeSignature);
    EXPECT_EQ(sensor.codeSignature, RqSim::simulatedCodeSignature);
    EXPECT_EQ(sensor.family, std::optional<DeviceFamilyEnum>(DeviceFamilyEnum::RQ));
    EXPECT_FALSE(sensor.actualValues->isEmpty()) << "QrSensor holds the configuration";
    EXPECT_EQ(outcome.definitionPath, rqMap);
    EXPECT_TRUE(runTask(service->isConnected()));
    // The pause before connecting, then two stability polls 200 ms apart.
    ASSERT_GE(delays.size(), 2);
    // The first recorded delay is the pause before connecting; mid(1) must then hold exactly one
    // 200 ms wait between the two polls, so an extra poll or retry fails here.
    EXPECT_EQ(delays.first(), 1000);
    EXPECT_EQ(delays.mid(1), QList<int>{200});

    const QStringList lines = log.messages();
    QStringList expected{QStringLiteral("Communication Server: Init ..."),
                         QStringLiteral("Sensor connected."),
                         QStringLiteral("Read Codesignature..."),
                         QStringLiteral("Codesignature: 11111114"),
                         QStringLiteral("Is sensor supported?"),
                         QStringLiteral("Sensor is supported."),
                         QStringLiteral("Load sensor configuration..."),
                         QStringLiteral("Load bootloader definition..."),
                         QStringLiteral("DeviceFamily:  RQ"),
                         QStringLiteral("Definition of interface:  ") + rqMap,
                         QStringLiteral("Switch to device-specific Modbus interface..."),
                         QStringLiteral("Fallback: reconnect with correct interface..."),
                         QStringLiteral("Sensor is connected."),
                         QStringLiteral("Go to actuals page...")};
    // Checks that the expected lines appear as an ordered subsequence of the log: each search
    // starts after the previous hit. A missing line does not move the start, so the lines after it
    // are still checked.
    qsizetype at = 0;
    for (const QString &line : expected) {
        const qsizetype found = lines.indexOf(line, at);
        EXPECT_GE(found, 0) << "missing or out of order: " << line.toStdString();
        if (found >= 0)
            at = found + 1;
    }
}

TEST_F(ConnectProcedureTest, PeerSensorAndMainUnitEndOnTheFamilyInterfaceOverTheSameLink)
{
    struct Case {
        bool rtu;
        bool mainUnit;
    };
    // All four combinations of transport and device kind, each a full connect and disconnect on
    // fresh peer settings.
    for (const Case &c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(std::string(c.rtu ? "RTU" : "TCP") + (c.mainUnit ? " main unit" : " sensor"));
        usePeer(c.rtu);
        if (c.mainUnit)
            makeMainUnit();
        // Cleared each round because the fixture keeps the signals of earlier rounds.
        connectedSignals.clear();
        RecordedLog log;
        const ConnectOutcome outcome = connect();

        ASSERT_TRUE(outcome.isConnected()) << outcome.text.toStdString();
        EXPECT_EQ(connectedSignals, QList<bool>{false});
        // For a main unit the peer holds a main-unit signature, so 11111114 can only come from the
        // module read.
        EXPECT_EQ(outcome.codeSignature, 11111114u) << "a main unit is known by its sensor module";
        EXPECT_EQ(outcome.family, DeviceFamilyEnum::RQ);
        EXPECT_EQ(outcome.definitionPath, rqMap);
        EXPECT_TRUE(outcome.switched) << "the family interface took over the open client";
        EXPECT_TRUE(std::dynamic_pointer_cast<RqModbus>(service->currentInterface()));
        // The word-order check line is expected only for a main unit over RTU, never for a sensor
        // or for TCP.
        EXPECT_EQ(log.contains(QStringLiteral("Read codesignature of sensor module...")), c.mainUnit);
        EXPECT_EQ(log.contains(QStringLiteral("Check word order for Modbus RTU connection...")), c.mainUnit && c.rtu);
        if (!c.rtu) {
            // Only counted over TCP: one opened connection shows the family interface reused the
            // client rather than reconnecting.
            EXPECT_EQ(peerConnections(QStringLiteral("tcp")), 1) << "one connection opened in all";
            EXPECT_EQ(peerConnections(QStringLiteral("tcpopen")), 1);
        }
        // Closes the link so the next round starts from a disconnected service.
        runTask(service->disconnect());
    }
}

TEST_F(ConnectProcedureTest, MainUnitOverRtuIsForcedToAbcdBeforeTheModuleSignature)
{
    // A main unit that reports the word order CDAB; its sensor module's signature
    // sits in register 54 in ABCD, as the unit answers once forced to ABCD.
    peer = FakeSensorPeer::shared({.wordOrder = QStringLiteral("CDAB"), .rtu = true});
    // resetToProfile and trafficclear make the request log below hold only this connection's
    // traffic.
    ASSERT_TRUE(peer && peer->isRunning());
    ASSERT_TRUE(peer->resetToProfile());
    ASSERT_EQ(peer->command(QStringLiteral("profile RQ310_330_v2")), QStringLiteral("ok"));
    ASSERT_EQ(peer->command(QStringLiteral("put hr uint32 16 33333333")), QStringLiteral("ok"));
    // Written as two 16-bit registers, high word first, so ABCD order: 11111114 >> 16 is 169 into
    // register 54, and 11111114 & 0xFFFF is 35530 into register 55.
    const std::uint32_t module = 11111114;
    ASSERT_EQ(peer->command(QStringLiteral("put hr uint16 54 %1").arg(module >> 16)), QStringLiteral("ok"));
    ASSERT_EQ(peer->command(QStringLiteral("put hr uint16 55 %1").arg(module & 0xFFFF)), QStringLiteral("ok"));
    ASSERT_EQ(peer->command(QStringLiteral("trafficclear")), QStringLiteral("ok"));
    settings.setProtocol(InterfaceProtoEnum::modbusRtu);
    settings.setComPortName(peer->rtuPath());
    RecordedLog log;
    const ConnectOutcome outcome = connect();

    // The sensor was told to answer in ABCD (register 2122) before its module was asked.
    int forced = -1;
    int moduleRead = -1;
    const QJsonArray requests = QJsonDocument::fromJson(peer->value(QStringLiteral("requests")).toUtf8()).array();
    for (int i = 0; i < requests.size(); ++i) {
        const QJsonObject r = requests[i].toObject();
        const int fc = r.value(QStringLiteral("fc")).toInt();
        const int address = r.value(QStringLiteral("address")).toInt();
        // Function codes 6 and 16 are the standard Modbus single- and multiple-register writes, so
        // either form of the write counts.
        if (forced < 0 && (fc == 6 || fc == 16) && address == 2122)
            forced = i;
        // Function code 3 is a holding-register read, so this marks when the module signature was
        // asked for.
        if (moduleRead < 0 && fc == 3 && address == 54)
            moduleRead = i;
    }
    EXPECT_GE(forced, 0);
    // Also fails if the module was never read, since -1 is not greater than any found index.
    EXPECT_GT(moduleRead, forced);
    // 33333333 is a main-unit signature (see MainUnitRule below), so it is what makes the
    // procedure go on to the module.
    EXPECT_TRUE(log.contains(QStringLiteral("Codesignature: 33333333"))) << "read in the reported order CDAB";
    EXPECT_TRUE(log.contains(QStringLiteral("Force word order to ABCD for Modbus RTU connection...")));
    EXPECT_TRUE(log.contains(QStringLiteral("Codesignature sensor module: 11111114")));
    ASSERT_TRUE(outcome.isConnected()) << outcome.text.toStdString();
    EXPECT_EQ(outcome.codeSignature, module);
}

TEST_F(ConnectProcedureTest, ServiceAdapterPausesBeforeTheSignatureWhateverTheProtocol)
{
    for (bool rtu : {true, false}) {
        SCOPED_TRACE(rtu ? "RTU" : "TCP");
        usePeer(rtu);
        // The adapter fixes the serial settings: an odd unit id in the field is not used.
        settings.setUnitId(QStringLiteral("not used"));
        // Cleared each round so the checks see only this connection's waits.
        delays.clear();
        ConnectRequest request;
        request.useServiceAdapter = true;
        const ConnectOutcome outcome = connect(request);
        ASSERT_TRUE(outcome.isConnected()) << outcome.text.toStdString();
        // The 3000 ms wait is the adapter pause; the ordinary 1000 ms pause still comes first.
        EXPECT_TRUE(delays.contains(3000));
        EXPECT_EQ(delays.first(), 1000);
        runTask(service->disconnect());
    }
}

TEST_F(ConnectProcedureTest, WithoutValidationReadsNoSignatureAndStaysOnTheConnectPage)
{
    usePeer(false);
    // Whatever the device holds, the RQ336/340 is assumed.
    ASSERT_EQ(peer->command(QStringLiteral("put hr uint32 16 22222222")), QStringLiteral("ok"));
    ConnectRequest request;
    request.withoutValidation = true;
    const ConnectOutcome outcome = connect(request);

    ASSERT_TRUE(outcome.isConnected()) << outcome.text.toStdString();
    // The outcome carries the RQ336/340 signature from the sensor-type table rather than the one
    // the peer holds.
    EXPECT_EQ(outcome.codeSignature, std::uint32_t(SensorType::getCodeSignature(DeviceTypeEnum::RQ336_340)));
    EXPECT_EQ(connectedSignals, QList<bool>{true}) << "the main window stays on the Connect page";
    const QJsonArray requests = QJsonDocument::fromJson(peer->value(QStringLiteral("requests")).toUtf8()).array();
    // Address 16 is where the signature lives and 2004 where the word order is read; no request in
    // the peer's log may touch either.
    for (const auto &entry : requests) {
        const int address = entry.toObject().value(QStringLiteral("address")).toInt();
        EXPECT_NE(address, 16) << "no signature read";
        EXPECT_NE(address, 2004) << "no word-order read";
    }
}

TEST_F(ConnectProcedureTest, EveryFailureEndsInADialogWithTheLinkClosed)
{
    // One failure scenario each: arrange bends the environment, title and text are the expected
    // dialog, loadingShown defaults to true and request to a plain request.
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString title;
        QString text;
        bool loadingShown = true;
        ConnectRequest request = {};
    };
    const QString config = QStringLiteral("assets/data/senscfg/11111114_en.json");
    // Returns a closure rather than acting at once, so the asset is removed only when the case's
    // arrange runs.
    const auto withoutAsset = [this](const QString &path) { return [this, path] { putAsset(path, std::nullopt); }; };
    // A configuration of 11111114 with another definition file name under `key`.
    const auto configNaming = [this, config](const char *key, const char *file) {
        // Captures key and file as pointers; they point at string literals from the case table,
        // which live for the whole program.
        return [this, config, key, file] {
            QJsonObject object = QJsonDocument::fromJson(asset(config)).object();
            object.insert(QLatin1String(key), QLatin1String(file));
            putAsset(config, QJsonDocument(object).toJson());
        };
    };
    // Declared outside the table so arrange lambdas can fill it by reference; resetting it
    // restores the factory's creator.
    std::optional<CreatorOverride> override;

    const QList<Case> cases = {
        {"invalid MAC",
         [this] { settings.setProtocol(InterfaceProtoEnum::bluetooth); },
         QStringLiteral("Warning"), QStringLiteral("Invalid Mac-Address"), false},
        {"port not a number",
         [this] { usePeer(false); settings.setPort(QStringLiteral("50x2")); },
         QStringLiteral("Error"), QStringLiteral("Port \"50x2\" is not a valid port number.")},
        {"unit id not a number",
         [this] { usePeer(true); settings.setUnitId(QStringLiteral("abc")); },
         QStringLiteral("Error"), QStringLiteral("Unit ID \"abc\" is not a valid unit id (0 to 255).")},
        {"nobody listening",
         [this] {
             usePeer(false);
             // The server is destroyed when the lambda returns, so by the time connect runs
             // nothing listens on the port it was given.
             QTcpServer probe; // a port that was free a moment ago
             probe.listen(QHostAddress::LocalHost);
             settings.setPort(QString::number(probe.serverPort()));
         },
         QStringLiteral("Warning"), QStringLiteral("Sensor can not be connected.\nConnection refused")},
        {"address that is none",
         [this] { usePeer(false); settings.setIpAddress(QStringLiteral("999.1.2.3")); },
         QStringLiteral("Error"), QStringLiteral("\"999.1.2.3\" is not a valid IP address.")},
        {"sensor silent",
         [this] { usePeer(false); peer->command(QStringLiteral("fault silent 5")); },
         QStringLiteral("Warning"), QStringLiteral("Sensor can not be connected.\nThe sensor did not answer.")},
        {"serial port missing",
         [this] {
             usePeer(true);
             settings.setComPortName(m_dir.filePath(QStringLiteral("ttyGone")));
         },
         QStringLiteral("Warning"),
         QStringLiteral("Sensor can not be connected.\nThe serial port %1 does not exist. Check the cable and "
                        "choose the port again.")
             .arg(m_dir.filePath(QStringLiteral("ttyGone")))},
        {"no signature",
         [this] {
             usePeer(false);
             // The adapter pause comes right before the signature read: spoil that one answer.
             onDelay = [this](int ms) {
                 // onDelay is called for each recorded wait; arming a Modbus exception at the 3000
                 // ms adapter pause spoils only the signature read that follows it. The request
                 // must turn the service adapter on, since only the adapter path waits 3000 ms,
                 // per the adapter test above.
                 if (ms == 3000)
                     peer->command(QStringLiteral("fault exception 1"));
             };
         },
         QStringLiteral("Information"), QStringLiteral("Codesignature can not be read from sensor."), true,
         ConnectRequest{false, true, {}}},
        {"main unit without module",
         [this, &override] {
             // The peer now holds a main-unit signature, so the procedure goes on to ask the
             // module through the overridden interface.
             usePeer(false);
             makeMainUnit();
             // Replaces the plain Modbus interface with one whose module read yields nothing,
             // giving the same dialog as an unreadable signature.
             override.emplace(InterfaceKind::CommonModbus, [](const InterfaceRequest &r) -> SensorInterfacePtr {
                 return std::make_shared<NoModuleModbus>(r.definitionPath, r.params, r.useServiceAdapter);
             });
         },
         QStringLiteral("Information"), QStringLiteral("Codesignature can not be read from sensor.")},
        {"not supported",
         [this] { usePeer(false); peer->command(QStringLiteral("put hr uint32 16 22222222")); },
         QStringLiteral("Warning"), QStringLiteral("Sensor not supported!")},
        {"no configuration",
         [this, withoutAsset, config] { usePeer(false); withoutAsset(config)(); },
         QStringLiteral("Information"), QStringLiteral("Sensorconfig can not be read.")},
        {"no parameter definition",
         [this, configNaming] { usePeer(false); configNaming("paradef", "missing.json")(); },
         QStringLiteral("Information"), QStringLiteral("Parameterdefinition can not be read.")},
        {"no unit definition",
         [this, configNaming] { usePeer(false); configNaming("unitdef", "missing.json")(); },
         QStringLiteral("Information"), QStringLiteral("Definition of units can not be read.")},
        {"no error-code definition",
         [this, configNaming] { usePeer(false); configNaming("errdef", "missing.json")(); },
         QStringLiteral("Information"), QStringLiteral("Definition of error codes can not be read.")},
        {"no bootloader definition",
         [this, configNaming] { usePeer(false); configNaming("bootloader", "missing")(); },
         QStringLiteral("Information"), QStringLiteral("Bootloader definition can not be read.")},
        {"no interface definition for the protocol",
         [this, config] {
             usePeer(false);
             // Leaves only a Sim entry in sensorInterface, so a Modbus TCP connection finds no
             // interface definition for its protocol.
             QJsonObject object = QJsonDocument::fromJson(asset(config)).object();
             QJsonArray onlySim;
             onlySim.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("Sim")},
                                        {QStringLiteral("definition"), QStringLiteral("RQ3xx_modbus.json")}});
             object.insert(QStringLiteral("sensorInterface"), onlySim);
             putAsset(config, QJsonDocument(object).toJson());
         },
         QStringLiteral("Error"), QStringLiteral("Definition of interface can not be found!")},
        {"signature the sensor-type table does not know",
         [this, config] {
             usePeer(false);
             // 12121212 is added to the brand's supported list and given a copy of the shipped
             // configuration, so the support and configuration steps pass and the failure comes
             // from the sensor-type lookup.
             ASSERT_EQ(peer->command(QStringLiteral("put hr uint32 16 12121212")), QStringLiteral("ok"));
             QJsonObject brand = QJsonDocument::fromJson(asset(QStringLiteral("assets/data/branding/qr/branding.json")))
                                     .object();
             QJsonArray supported = brand.value(QStringLiteral("supportedSensors")).toArray();
             supported.append(QJsonObject{{QStringLiteral("signature"), 12121212}});
             brand.insert(QStringLiteral("supportedSensors"), supported);
             putAsset(QStringLiteral("assets/data/branding/qr/branding.json"), QJsonDocument(brand).toJson());
             // ConfigManager is a singleton holding the loaded brand, so the changed file matters
             // only after reloading.
             runTask(ConfigManager::instance().loadBranding(base));
             putAsset(QStringLiteral("assets/data/senscfg/12121212_en.json"), asset(config));
         },
         QStringLiteral("Error"), QStringLiteral("Sensor type of code signature 12121212 is unknown.")},
        {"not stable",
         [this, &override] {
             // The flickering link reports down on one of the two stability polls, so the
             // procedure gives up with the generic warning.
             settings.setProtocol(InterfaceProtoEnum::sim);
             override.emplace(InterfaceKind::RqSim,
                              [](const InterfaceRequest &) -> SensorInterfacePtr { return std::make_shared<FlickeringSim>(); });
         },
         QStringLiteral("Warning"), QStringLiteral("Sensor can not be connected.")},
    };

    const QString brandPath = QStringLiteral("assets/data/branding/qr/branding.json");
    // Shipped contents are saved once before any case changes them, so each case can start from
    // them again.
    const QByteArray shippedConfig = asset(config);
    const QByteArray shippedBrand = asset(brandPath);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the shipped definitions and brand, a plain sensor, nothing recorded.
        putAsset(config, shippedConfig);
        putAsset(brandPath, shippedBrand);
        putAsset(QStringLiteral("assets/data/senscfg/12121212_en.json"), std::nullopt);
        runTask(ConfigManager::instance().loadBranding(base));
        settings.setMacAddress(SettingsModel::noSensorSelected);
        settings.setUnitId(QStringLiteral("1"));
        ui->events.clear();
        connectedSignals.clear();
        onDelay = nullptr;
        // Restores the factory creator a previous case may have overridden before the next arrange
        // runs.
        override.reset();

        c.arrange();
        const ConnectOutcome outcome = connect(c.request);

        EXPECT_FALSE(outcome.isConnected()) << outcome.codeSignature;
        // The fake UI records a dialog as alert:title|text; it must appear exactly once.
        const QString alert = QStringLiteral("alert:%1|%2").arg(c.title, c.text);
        EXPECT_TRUE(ui->events.contains(alert)) << ui->events.join(QStringLiteral(" / ")).toStdString();
        EXPECT_EQ(ui->events.count(alert), 1);
        // Only the invalid-MAC case fails before the busy dialog opens.
        EXPECT_EQ(ui->events.contains(loading), c.loadingShown);
        EXPECT_FALSE(ui->loading) << "the busy dialog is closed at the end";
        // linkUpAtAlert records whether the link was reported up when the alert appeared; it must
        // be down.
        EXPECT_FALSE(ui->linkUpAtAlert) << "no \"Connected\" beside the failure";
        EXPECT_FALSE(runTask(service->isConnected()));
        EXPECT_TRUE(connectedSignals.isEmpty());
        // Cleared again so the last case's hook and creator do not outlive the loop.
        onDelay = nullptr;
        override.reset();
    }
}

TEST_F(ConnectProcedureTest, InvalidMacSavesAndConnectsNothing)
{
    settings.setProtocol(InterfaceProtoEnum::bluetooth);
    // The placeholder text, five groups, mixed separators and a non-hex digit are each rejected.
    for (const char *mac : {"No sensor selected...", "AA:BB:CC:DD:EE", "AA:BB-CC:DD:EE:FF", "GG:BB:CC:DD:EE:FF"}) {
        ui->events.clear();
        ConnectRequest request;
        request.macFieldText = QString::fromLatin1(mac);
        // Calls the procedure directly with the MAC field text, bypassing the fixture's connect
        // helper.
        const ConnectOutcome outcome = runTask(procedure->connectWithLoading(request));
        EXPECT_EQ(outcome.kind, ConnectOutcome::Kind::notStarted) << mac;
        EXPECT_EQ(ui->events, QStringList{QStringLiteral("alert:Warning|Invalid Mac-Address")}) << mac;
    }
    // Validation fails before anything is saved, so the protocol key never reaches the
    // preferences.
    EXPECT_FALSE(openPreferences()->contains(QStringLiteral("comProtocol"))) << "nothing saved";
    EXPECT_FALSE(service->currentInterface()) << "nothing selected";
    // Lower case and dash separators are accepted.
    EXPECT_TRUE(ConnectionProcedure::isValidMacAddress(QStringLiteral("aa:bb:cc:dd:ee:ff")));
    EXPECT_TRUE(ConnectionProcedure::isValidMacAddress(QStringLiteral("AA-BB-CC-DD-EE-0F")));
}

TEST_F(ConnectProcedureTest, PageGoneBeforeTheFrameStartsSavesButDoesNotConnect)
{
    settings.setProtocol(InterfaceProtoEnum::sim);
    // With the page no longer shown the procedure stops before any UI event or interface
    // selection.
    ui->shown = false;
    const ConnectOutcome outcome = connect();
    EXPECT_EQ(outcome.kind, ConnectOutcome::Kind::notStarted);
    EXPECT_TRUE(ui->events.isEmpty());
    EXPECT_FALSE(service->currentInterface());
    // The settings are still saved, but may land after connect returns, so the check polls until
    // the key appears.
    EXPECT_TRUE(waitUntil([] { return openPreferences()->contains(QStringLiteral("comProtocol")); }));
}

TEST_F(ConnectProcedureTest, BluetoothSelectsTheFamilyInterfaceAndConnectsItAgain)
{
    // The gateway interfaces are replaced by the simulator: what counts here is which
    // interface the procedure asks for, in which order, and where the callbacks go in.
    auto requests = std::make_shared<QList<InterfaceRequest>>();
    const auto recordAndSimulate = [requests](const InterfaceRequest &request) -> SensorInterfacePtr {
        requests->append(request);
        return std::make_shared<RqSim>();
    };
    CreatorOverride plain(InterfaceKind::CommonBluetooth, recordAndSimulate);
    CreatorOverride family(InterfaceKind::RqBluetooth, recordAndSimulate);
    int installedAfterSelections = -1;
    // Records how many selections had happened when the callbacks were installed.
    procedure->setBluetoothCallbacksInstaller(
        [&](CommunicationService &) { installedAfterSelections = int(requests->size()); });

    settings.setProtocol(InterfaceProtoEnum::bluetooth);
    settings.setMacAddress(QStringLiteral("AA:BB:CC:DD:EE:FF"));
    RecordedLog log;
    const ConnectOutcome outcome = connect();

    ASSERT_TRUE(outcome.isConnected()) << outcome.text.toStdString();
    EXPECT_EQ(installedAfterSelections, 1) << "the callbacks go in right after the first selection";
    ASSERT_EQ(requests->size(), 2);
    // The first selection is made before the family is known; the second uses the RQ family and
    // its definition file.
    EXPECT_EQ((*requests)[0].family, DeviceFamilyEnum::unknown);
    EXPECT_EQ((*requests)[1].family, DeviceFamilyEnum::RQ);
    EXPECT_EQ((*requests)[1].definitionPath, rqMap);
    // params is compared as a pointer: both selections must share one object, which still carries
    // the MAC from the settings.
    EXPECT_EQ((*requests)[0].params, (*requests)[1].params) << "one parameters object for both selections";
    EXPECT_EQ((*requests)[0].params->macAdr(), QStringLiteral("AA:BB:CC:DD:EE:FF"));
    EXPECT_TRUE(log.contains(QStringLiteral("Communication Server: selectSensor (Bluetooth) ...")));
    // Bluetooth selects and connects the family interface again instead of switching the open
    // client, so the Modbus switch line must not appear.
    EXPECT_FALSE(log.contains(QStringLiteral("Switch to device-specific Modbus interface...")));
}

TEST(MainUnitRule, RecognisedAlsoWithExchangedHalves)
{
    // Each main-unit signature is accepted as is and with its 16-bit halves exchanged, as a
    // word-order mix-up would give. For 33333333, split as 508 and 41045, the swap is 41045 *
    // 65536 + 508 = 2689925628.
    for (qint64 signature : {33333333LL, 33333332LL, 33333338LL}) {
        const auto value = std::uint32_t(signature);
        EXPECT_TRUE(ConnectionProcedure::isMainUnitSignature(value)) << signature;
        EXPECT_TRUE(ConnectionProcedure::isMainUnitSignature((value << 16) | (value >> 16))) << signature;
    }
    // A sensor signature and a close neighbour of the main-unit values are rejected.
    EXPECT_FALSE(ConnectionProcedure::isMainUnitSignature(11111114));
    EXPECT_FALSE(ConnectionProcedure::isMainUnitSignature(33333334));
}
