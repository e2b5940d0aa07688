// The gateway scan page against the simulated gateway library through the real plug-in.

#include "dialog_driver.h"
#include "gateway_fixture.h"

#include "models/set/settings_model.h"
#include "pages/ble_scan/ble_scan_view.h"
#include "pages/connect/search_device_page.h"
#include "pages/ble_scan/ble_scan_vm.h"
#include "service/bluetooth_auth/gateway_password_prompt.h"
#include "service/bluetooth_auth/secret_field.h"
#include "shared/app_config.h"
#include "shared/app_scope.h"

#include "bluetooth_passwords/bluetooth_password_manager.h"
#include "bluetooth_passwords/memory_secure_storage.h"
#include "qr_com_service/communication_service.h"
#include "qr_i18n/app_localizations.h"
#include "qr_platform/bluetooth_service.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/helpers/notice.h"

#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

const char *const kUnknownMac = "C0:FF:EE:00:00:04";   // "Unknown", no advertised values: not listed
const char *const kUnnamedMac = "C0:FF:EE:00:00:05";   // "<no name>" with one value: "Unnamed Device"

// The test gateways with the signal strengths of the three thresholds, plus two with
// unknown names.
std::string scanConfig()
{
    // Starts from the shared simulation config and changes only what the scan tests need.
    json config = json::parse(gatewaySimulationConfig());
    auto &gateways = config["gateways"];
    // These strengths sit on the signal edges checked in `SignalBarsFollowTheThresholds`: -69 is
    // still full, -70 gives two bars, and -110 gives none.
    gateways[0]["rssi"] = -69;
    gateways[1]["rssi"] = -70;
    gateways[2]["rssi"] = -110;
    // Copies gateway 1, so the extra entries keep its other fields and differ only in address,
    // name and values.
    json unknown = gateways[1];
    unknown["macAddress"] = kUnknownMac;
    unknown["name"] = "Unknown";
    // An "Unknown" name with no advertised values is the combination the list leaves out.
    unknown["advValues"] = json::array();
    gateways.push_back(unknown);
    json unnamed = gateways[1];
    unnamed["macAddress"] = kUnnamedMac;
    // A padded, mixed-case "<No Name>" with one value whose name is blank. It is listed as
    // "Unnamed Device" with "<No Register Name>: ok".
    unnamed["name"] = " <No Name> ";
    unnamed["advValues"] = json::array({{{"index", 0}, {"name", " "}, {"type", "text"}, {"unit", ""}, {"value", "ok"}}});
    gateways.push_back(unnamed);
    // Serialised back to text, because `loadConfigJson` takes a string.
    return config.dump();
}

class BleScan : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        std::string error;
        // The simulator gets the scan config before any view opens, so the first scan already sees
        // the extra gateways.
        ASSERT_TRUE(sim().loadConfigJson(scanConfig(), &error)) << error;
        ASSERT_TRUE(m_dir.isValid());
        // Settings are written into this test's temporary folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        AppConfig::create(QStringLiteral("Kelvio"), QStringLiteral("1.0.0"), Edition::internal);
        AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
        // A new password storage object each test, so a password saved in one test is absent at
        // the start of the next.
        storage = std::make_shared<MemorySecureStorage>();
        BluetoothPasswordManager::instance().setStorage(storage);
        // The Bluetooth service reports "enabled" unless a test changes it through `radio`.
        radio = std::make_shared<FixedBluetoothService>(BluetoothServiceStatus::enabled);
        BluetoothService::setInstance(radio);
        scope = std::make_unique<AppScope>(LogTarget{});
        scope->setSettingsModel(new SettingsModel);
        scope->setCommunicationService(std::make_unique<CommunicationService>());
    }
    // Teardown order: visible dialogs are rejected so none outlives the view, then the view goes,
    // then an open interface is disconnected. The base fixture is torn down last.
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                d->reject();
        view.reset();
        if (scope && scope->communicationService().currentInterface())
            runTask(scope->communicationService().disconnect());
        scope.reset();
        BluetoothService::setInstance(nullptr);
        GatewayTest::TearDown();
    }
    BleScanView &open()
    {
        view = std::make_unique<BleScanView>(*scope);
        view->resize(900, 700);
        view->show();
        return *view;
    }
    BleScanVm &vm() { return *view->viewModel(); }
    GatewayListModel &rows() { return *vm().listModel(); }
    // Returns -1 when no row has that address, which is how the hidden gateway is checked.
    int rowOf(const char *mac)
    {
        for (int r = 0; r < rows().rowCount(); ++r)
            if (rows().index(r).data(GatewayListModel::MacRole).toString() == QLatin1String(mac))
                return r;
        return -1;
    }
    // The scan runs and the rows are there.
    bool waitForRows(int count)
    {
        // Both conditions at once: rows left from before a restarted scan do not count.
        return waitUntil([&] { return vm().isScanning() && rows().rowCount() == count; });
    }
    void clickRow(int row)
    {
        QListView *list = view->listView();
        const QRect rect = list->visualRect(rows().index(row));
        // Clicks go to the list's viewport, at the centre of the row's visual rectangle.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    QTemporaryDir m_dir;
    std::shared_ptr<MemorySecureStorage> storage;
    std::shared_ptr<FixedBluetoothService> radio;
    std::unique_ptr<AppScope> scope;
    std::unique_ptr<BleScanView> view;
};

TEST(BleScanRows, SignalBarsFollowTheThresholds)
{
    struct Case {
        int rssi;
        SignalLevel level;
        QColor color;
    };
    // Each band is given with its upper and lower edge: full from -69 up, two from -70 to -84, one
    // from -85 to -99, weak from -100 to -109, and none from -110 down.
    const Case cases[] = {
        {-40, SignalLevel::full, QColor(0, 168, 143)}, {-69, SignalLevel::full, QColor(0, 168, 143)},
        {-70, SignalLevel::two, QColor(0x9C, 0xCC, 0x65)}, {-84, SignalLevel::two, QColor(0x9C, 0xCC, 0x65)},
        {-85, SignalLevel::one, QColor(0xFF, 0x98, 0x00)}, {-99, SignalLevel::one, QColor(0xFF, 0x98, 0x00)},
        {-100, SignalLevel::weak, QColor(0xFF, 0x57, 0x22)}, {-109, SignalLevel::weak, QColor(0xFF, 0x57, 0x22)},
        {-110, SignalLevel::none, QColor(0xF4, 0x43, 0x36)}, {-127, SignalLevel::none, QColor(0xF4, 0x43, 0x36)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(signalLook(c.rssi).level, c.level) << c.rssi;
        EXPECT_EQ(signalLook(c.rssi).color, c.color) << c.rssi;
    }
}

TEST(BleScanRows, NamesAndAdvertisedValuesAsShown)
{
    // Empty, blank, "unknown" in any case with padding, and "<no name>" in any case all count as
    // unknown names.
    for (const char *name : {"", "  ", "unknown", " UNKNOWN ", "<no name>", "<No Name>"})
        EXPECT_TRUE(isUnknownGatewayName(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(isUnknownGatewayName(QStringLiteral("Dryer")));

    struct Case {
        const char *name;
        QVariant value;
        const char *unit;
        const char *shown;
    };
    // Doubles and integers are both shown with two decimals. A blank unit is dropped without a
    // trailing space, a blank name becomes "<No Register Name>", and a null value is shown as
    // 0.00.
    const Case cases[] = {
        {"Flow", 12.5, "m3/h", "Flow: 12.50 m3/h"},
        {"Count", qint64(7), " ", "Count: 7.00"},
        {" ", QStringLiteral("ok"), "", "<No Register Name>: ok"},
        {"Temp", QVariant(), "°C", "Temp: 0.00 °C"},
    };
    for (const Case &c : cases) {
        Register r;
        r.name = QString::fromUtf8(c.name);
        r.value = c.value;
        r.unit = QString::fromUtf8(c.unit);
        EXPECT_EQ(advertisedValueText(r), QString::fromUtf8(c.shown));
    }
}

TEST_F(BleScan, OpensScanningAndListsTheGatewaysWithTheirSignalBars)
{
    // Records the waits the page asks for, so the 3 s pause before the scan can be checked without
    // sleeping through it.
    DelayRecorder delays;
    RecordedLog log;
    open();
    ASSERT_TRUE(waitUntil([&] { return vm().isScanning() && rows().rowCount() == 4; })) << rows().rowCount();
    EXPECT_TRUE(delays.asked().contains(BleScanVm::scanStartWait)) << "the 3 s wait before the scan";
    EXPECT_TRUE(vm().isScanning());
    EXPECT_EQ(view->searchButton()->text(), QStringLiteral("Stop"));
    EXPECT_EQ(view->scanIcon()->accessibleName(), QStringLiteral("Scanning"));

    EXPECT_EQ(rowOf(kUnknownMac), -1) << "unknown name and no values";
    const QModelIndex first = rows().index(rowOf(kGatewayMac));
    EXPECT_EQ(first.data().toString(), QStringLiteral("Compressor room"));
    EXPECT_EQ(first.data(GatewayListModel::LocationRole).toString(), QStringLiteral("Hall 1"));
    EXPECT_EQ(first.data(GatewayListModel::ValuesRole).toStringList(), QStringList{QStringLiteral("Flow: 12.50 m3/h")});
    EXPECT_EQ(signalLook(first.data(GatewayListModel::RssiRole).toInt()).level, SignalLevel::full);
    EXPECT_EQ(signalLook(rows().index(rowOf(kOpenGatewayMac)).data(GatewayListModel::RssiRole).toInt()).level,
              SignalLevel::two);
    EXPECT_EQ(signalLook(rows().index(rowOf(kPinGatewayMac)).data(GatewayListModel::RssiRole).toInt()).level,
              SignalLevel::none);
    const QModelIndex unnamed = rows().index(rowOf(kUnnamedMac));
    EXPECT_EQ(unnamed.data().toString(), QStringLiteral("Unnamed Device"));
    EXPECT_EQ(unnamed.data(GatewayListModel::ValuesRole).toStringList(),
              QStringList{QStringLiteral("<No Register Name>: ok")});

    // Set-up order, the key set-up without key bytes, the scan's client calls.
    const QStringList lines = log.messages();
    // Index of the first log line containing the text, or -1.
    const auto at = [&](const QString &text) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(text))
                return i;
        return -1;
    };
    // This rules out -1 for the first marker, so the `EXPECT_LT` that follows compares real
    // positions.
    EXPECT_GE(at(QStringLiteral("BleScanView: initState() called")), 0);
    EXPECT_LT(at(QStringLiteral("BleScanView: initState() called")), at(QStringLiteral("begin pellix.addMyListener")));
    EXPECT_LT(at(QStringLiteral("begin pellix.showVersions")), at(QStringLiteral("BleScanView: initState() completed")));
    EXPECT_LT(at(QStringLiteral("BleScanView: initState() completed")), at(QStringLiteral("Private key received: ")));
    EXPECT_LT(at(QStringLiteral("BleScanView: initState() completed")),
              at(QStringLiteral("BleScanView: didChangeDependencies() called")));
    EXPECT_LT(at(QStringLiteral("BleScanView: didChangeDependencies() called")),
              at(QStringLiteral("BleScanView: didChangeDependencies() completed")));
    EXPECT_LT(at(QStringLiteral("BleScanView: didChangeDependencies() completed")),
              at(QStringLiteral("BleScanView: Starting automatic scan")));
    // The private key appears in the log only as a byte count.
    EXPECT_TRUE(log.contains(QStringLiteral("Private key received: %1 bytes").arg(client().keyBin().size())));
    EXPECT_TRUE(log.contains(QStringLiteral("begin pellix.setMfcIdFilter, details=0x0A5E")));
    EXPECT_TRUE(log.contains(QStringLiteral("BleScanView: Starting automatic scan")));
    EXPECT_LT(at(QStringLiteral("Clearing gatewayList before scan")), at(QStringLiteral("begin pellix.startScan")));
    // No log line may contain the key's first 16 bytes in hex, in either case. The check is
    // skipped when the key is empty.
    const QString keyHex = QString::fromLatin1(client().keyBin().left(16).toHex());
    for (const QString &line : lines)
        EXPECT_FALSE(!keyHex.isEmpty() && line.contains(keyHex, Qt::CaseInsensitive)) << line.toStdString();

    // Stop, then Search again: one automatic start only, the list starts empty again.
    view->searchButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !vm().isScanning(); }));
    EXPECT_EQ(view->searchButton()->text(), QStringLiteral("Search"));
    // After the stop, the manufacturer filter is still the maker's company ID.
    EXPECT_EQ(sim().mfcIdFilter(), Pellix::makerCompanyId);
    waitIdle();
    view->searchButton()->click();
    // The list is emptied at the click itself, before the wait ahead of the scan.
    EXPECT_EQ(rows().rowCount(), 0) << "emptied before the wait";
    ASSERT_TRUE(waitForRows(4));
    // The second scan came from the button, so "Starting automatic scan" is still logged only
    // once.
    EXPECT_EQ(log.messages().filter(QStringLiteral("Starting automatic scan")).size(), 1);
}

TEST_F(BleScan, DisabledBluetoothShowsWhyPollsAndStartsWhenItComesOn)
{
    // With no adapter the page treats Bluetooth as disabled, keeps a start pending and polls.
    radio->setStatus(BluetoothServiceStatus::noAdapter);
    DelayRecorder delays;
    RecordedLog log;
    open();
    ASSERT_TRUE(waitUntil([&] { return vm().bluetoothDisabledPending(); }));
    EXPECT_TRUE(vm().pendingResume());
    EXPECT_FALSE(vm().isScanning());
    EXPECT_EQ(view->statusLabel()->text(),
              QStringLiteral("Bluetooth is disabled. Please enable Bluetooth to scan for devices."));
    EXPECT_TRUE(view->statusLabel()->isVisible());
    // The notice need not be a child of the view, so all widgets are searched when it is not.
    auto *notice = view->findChild<NoticeWidget *>();
    if (!notice)
        for (QWidget *w : QApplication::allWidgets())
            if ((notice = qobject_cast<NoticeWidget *>(w)))
                break;
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), view->statusLabel()->text());

    // A second refused start within 4 s shows no second notice.
    QSignalSpy notices(&vm(), &BleScanVm::notice);
    // The refused start is awaited. The spy, set up after the first notice, sees none.
    runTask(vm().startScan());
    EXPECT_EQ(notices.size(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("session ended (bluetooth service disabled")));

    // The poll asks every 2 s; the start follows by itself once the service is on.
    const int before = radio->queries();
    // Two more queries after `before` show the poll repeating, not just the first query.
    ASSERT_TRUE(waitUntil([&] { return radio->queries() > before + 1; }));
    EXPECT_TRUE(delays.asked().contains(BleScanVm::servicePollInterval));
    EXPECT_EQ(rows().rowCount(), 0);
    // Nothing else is clicked: the poll alone starts the scan once the service is on.
    radio->setStatus(BluetoothServiceStatus::enabled);
    ASSERT_TRUE(waitUntil([&] { return vm().isScanning(); })) << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(
        QStringLiteral("BleScanView: Bluetooth service enabled during polling. Retrying pending BLE scan start.")));
    EXPECT_FALSE(vm().pendingResume());
    EXPECT_TRUE(view->statusLabel()->text() != QStringLiteral("Bluetooth is disabled. Please enable Bluetooth to scan for devices."));
    EXPECT_TRUE(waitForRows(4));
}

TEST_F(BleScan, ARefusedScanSaysWhyInsteadOfClaimingToScan)
{
    // While this connection is held, the gateway library refuses a scan start.
    auto busy = connected(); // the client is not idle while a gateway is connected
    RecordedLog log;
    open();
    // A non-empty status text is the sign that the refused start has finished.
    ASSERT_TRUE(waitUntil([&] { return !vm().statusText().isEmpty(); }));
    EXPECT_FALSE(vm().isScanning());
    EXPECT_EQ(view->searchButton()->text(), QStringLiteral("Search"));
    EXPECT_TRUE(view->searchButton()->isEnabled());
    // The status names the library's state instead of showing a scan that never ran.
    EXPECT_TRUE(view->statusLabel()->text().contains(QStringLiteral("could not be started (gateway state: authenticated)")))
        << view->statusLabel()->text().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("session ended (start refused by the gateway library")));
    runTask(busy->disconnect());
}

TEST_F(BleScan, PickingConnectsWithAWrongThenTheRightPasswordAndClosesAfterAuthentication)
{
    // The wrong password is stored first, so the first connect attempt is refused.
    ASSERT_TRUE(runTask(BluetoothPasswordManager::instance().savePassword(QString::fromLatin1(kGatewayMac),
                                                                          QString::fromLatin1(kWrongPassword))));
    open();
    ASSERT_TRUE(waitForRows(4));
    QSignalSpy picked(view.get(), &BleScanView::gatewayPicked);
    QSignalSpy closed(view.get(), &BleScanView::closeRequested);
    QSignalSpy connectedSpy(view.get(), &BleScanView::connected);
    RecordedLog log;
    clickRow(rowOf(kGatewayMac));
    ASSERT_TRUE(waitUntil([&] { return picked.size() == 1; }));
    EXPECT_TRUE(vm().isConnecting());
    EXPECT_FALSE(vm().isScanning()) << "the scan stops before the connect";
    // The pick is written to the settings before authentication: protocol, address and location
    // "Hall 1".
    SettingsModel &settings = scope->settingsModel();
    EXPECT_EQ(settings.protocol(), InterfaceProtoEnum::bluetooth);
    EXPECT_EQ(settings.macAddress(), QString::fromLatin1(kGatewayMac));
    EXPECT_EQ(settings.bluetoothLocation(), QStringLiteral("Hall 1"));

    // The stored password is refused: "Warning", then the empty prompt.
    auto *warning = awaitDialog<AlertInfoDialog>(QStringLiteral("Warning"));
    ASSERT_TRUE(warning);
    // A second tap while the connect runs is ignored.
    clickRow(rowOf(kOpenGatewayMac));
    EXPECT_TRUE(log.contains(
        QStringLiteral("BleScanView: _connectToGateway ignored because a connection is already in progress.")));
    EXPECT_EQ(picked.size(), 1);
    EXPECT_EQ(closed.size(), 0);
    // Confirming the warning opens the password prompt.
    warning->okButton()->click();
    auto *prompt = awaitDialog<GatewayPasswordDialog>();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(closed.size(), 0) << "the page stays while the password is asked";
    // The right password is typed, and saving it is confirmed in the follow-up dialog.
    prompt->field()->setText(QString::fromLatin1(kStoredPassword));
    prompt->connectButton()->click();
    auto *save = awaitDialog<AlertConfirmDialog>(QStringLiteral("Save Password"));
    ASSERT_TRUE(save);
    save->confirmButton()->click();

    // The page asks to close only after authentication, together with one `connected` signal.
    ASSERT_TRUE(waitUntil([&] { return closed.size() == 1; }));
    EXPECT_EQ(connectedSpy.size(), 1);
    EXPECT_FALSE(vm().isConnecting());
    EXPECT_EQ(client().deviceStatus(), PellixDeviceState::authenticated);
    EXPECT_TRUE(runTask(scope->communicationService().isConnected()));
    // The stored password is now the one that worked, in place of the wrong one.
    EXPECT_EQ(runTask(BluetoothPasswordManager::instance().getPassword(QString::fromLatin1(kGatewayMac))),
              QString::fromLatin1(kStoredPassword));
    EXPECT_EQ(QSettings(QStringLiteral("Halvenit"), QStringLiteral("Kelvio")).value(QStringLiteral("bluetoothMac")).toString(), QString::fromLatin1(kGatewayMac))
        << "the pick is saved";
}

TEST_F(BleScan, ACancelledPasswordLeavesThePageOpenAndReady)
{
    open();
    ASSERT_TRUE(waitForRows(4));
    QSignalSpy closed(view.get(), &BleScanView::closeRequested);
    RecordedLog log;
    // This gateway has no stored password, so the prompt opens directly.
    clickRow(rowOf(kPinGatewayMac));
    auto *prompt = awaitDialog<GatewayPasswordDialog>();
    ASSERT_TRUE(prompt) << log.messages().join(QLatin1Char('\n')).toStdString();
    prompt->reject();
    ASSERT_TRUE(waitUntil([&] { return !vm().isConnecting(); }));
    EXPECT_EQ(closed.size(), 0);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->searchButton()->isEnabled());
    EXPECT_EQ(view->searchButton()->text(), QStringLiteral("Search"));
}

TEST_F(BleScan, AConnectedGatewayIsNotSelectable)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return vm().isScanning() && rows().rowCount() == 4; }));
    int calls = 0;
    // Replaces the selection handler with a counter, to show that it is never reached.
    view->setOnSelected([&calls](GateWay) -> QCoro::Task<> {
        ++calls;
        co_return;
    });
    RecordedLog log;
    GateWay gateway = *rows().gatewayAt(0);
    // A copy of the first row, marked as connected, is passed straight to `connectToGateway`.
    gateway.isConnected = true;
    runTask(vm().connectToGateway(gateway));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("BleScanView: Selection blocked because gateway is already connected (")));
    EXPECT_TRUE(vm().isScanning()) << "nothing else happened";
}

TEST_F(BleScan, ClosingDuringAScanStopsItAndRemovesTheListeners)
{
    open();
    ASSERT_TRUE(waitForRows(4));
    // The key listener exists while the scan runs, so its removal below is observable.
    EXPECT_TRUE(client().hasMyListener(QStringLiteral("privateKeyGenerated")));
    QSignalSpy closed(view.get(), &BleScanView::closeRequested);
    RecordedLog log;
    view->closeButton()->click();
    EXPECT_EQ(closed.size(), 1);
    // Destroying the view, not the close click, removes the listeners and ends the session.
    view.reset();
    EXPECT_FALSE(client().hasMyListener(QStringLiteral("privateKeyGenerated")));
    EXPECT_FALSE(client().hasMyListener(QStringLiteral("certificateGenerated")));
    EXPECT_TRUE(log.contains(QStringLiteral("session ended (dispose")));
    EXPECT_TRUE(log.contains(QStringLiteral("BleScanView: dispose() completed")));
    // Waits for the client to become idle before teardown. The outcome is not asserted.
    waitUntil([&] { return client().deviceStatus() == PellixDeviceState::idle; });
}

// The Connect page's Bluetooth "Search" opens the scan page; a pick runs the connection
// procedure's Bluetooth branch with the password callbacks over the Connect page.
TEST_F(BleScan, TheConnectPageOpensTheScanAndConnectsThePickThroughItsProcedure)
{
    // The page gets a sensor object and the Bluetooth protocol, so its Search button opens the
    // scan.
    scope->setQrSensor(new QrSensor);
    scope->settingsModel().setProtocol(InterfaceProtoEnum::bluetooth);
    SearchDevicePage connectPage(*scope);
    connectPage.resize(1000, 760);
    connectPage.show();
    QAbstractButton *search = nullptr;
    // Finds the button by its accessible name; if several match, the last one found is used.
    for (auto *b : connectPage.findChildren<QAbstractButton *>())
        if (b->accessibleName() == QStringLiteral("Search gateways"))
            search = b;
    ASSERT_TRUE(search);
    search->click();
    // The scan page opens inside a separate top-level window, so the test waits for a visible one
    // that contains a `BleScanView`.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->findChild<BleScanView *>())
                return true;
        return false;
    }));
    BleScanView *scan = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && (scan = w->findChild<BleScanView *>()))
            break;
    ASSERT_TRUE(scan);
    GatewayListModel &found = *scan->viewModel()->listModel();
    ASSERT_TRUE(waitUntil([&] { return scan->viewModel()->isScanning() && found.rowCount() == 4; }));
    int row = -1;
    for (int r = 0; r < found.rowCount(); ++r)
        if (found.index(r).data(GatewayListModel::MacRole).toString() == QLatin1String(kGatewayMac))
            row = r;
    RecordedLog log;
    // The row is tapped through the view model instead of a mouse click.
    scan->viewModel()->tapRow(row, QStringLiteral("title"));

    // No stored password: the prompt opens at once; cancelled, the procedure ends
    // "Sensor can not be connected." and the scan page stays open and idle.
    auto *prompt = awaitDialog<GatewayPasswordDialog>();
    ASSERT_TRUE(prompt) << log.messages().join(QLatin1Char('\n')).toStdString();
    // The address is saved before the password is asked for.
    EXPECT_EQ(scope->settingsModel().macAddress(), QString::fromLatin1(kGatewayMac));
    EXPECT_TRUE(log.contains(QStringLiteral("Communication Server: Init ...")));
    prompt->reject();
    auto *warning = awaitDialog<AlertInfoDialog>(QStringLiteral("Warning"));
    ASSERT_TRUE(warning);
    EXPECT_TRUE(dialogText(warning).contains(QStringLiteral("Sensor can not be connected.")));
    warning->okButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !scan->viewModel()->isConnecting(); }));
    EXPECT_TRUE(scan->isVisible());
    // `QPointer` becomes null once the page is deleted, so the wait shows that closing destroyed
    // it.
    QPointer<BleScanView> guard(scan);
    scan->closeButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !guard; })) << "the dialog and the page went away";
}

TEST_F(BleScan, TextsAreEnglishInGermanToo)
{
    // The texts of this page stay English under German, including the "Unnamed Device" label.
    AppLocalizations::instance().setLanguageCode(QStringLiteral("de"));
    open();
    ASSERT_TRUE(waitForRows(4));
    EXPECT_EQ(view->closeButton()->text(), QStringLiteral("Close"));
    EXPECT_EQ(rows().index(rowOf(kUnnamedMac)).data().toString(), QStringLiteral("Unnamed Device"));
    // Switching back while the page is open leaves the button text unchanged.
    AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
    EXPECT_EQ(view->closeButton()->text(), QStringLiteral("Close"));
}

} // namespace
