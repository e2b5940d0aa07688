// The Connect page's view model (serial-port list with a fake enumerator, busy
// guard), the page on the main window frame against the simulator, and the
// Ethernet search against a fake device on 127.0.0.1.

#include "connect_fixture.h"

#include "home_page.h"
#include "pages/actuals/actuals_page.h"
#include "device_detection/testing/fake_discovery_device.h"
#include "pages/connect/search_device_page.h"
#include "pages/connect/search_device_vm.h"
#include "pages/connect/serial_ports.h"
#include "pages/ethernet_search/ethernet_search_view.h"
#include "pages/ethernet_search/ethernet_search_vm.h"
#include "models/set/settings_model.h"
#include "shared/app_scope.h"
#include "utils/preferences.h"

#include "qr_i18n/app_localizations.h"
#include "qr_theme_package/theme_notifier.h"
#include "qr_utils/errors.h"
#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/qr_controls/connection_status_icon.h"
#include "qr_widgets/helpers/dialog_awaiter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QStackedWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QTableView>
#include <QListView>
#include <QTest>
#include <QUdpSocket>

using namespace std::chrono_literals;

namespace {

// Serial ports as the test sets them; `fail` makes the next listing fail.
class FakePorts : public SerialPortEnumerator {
public:
    // The enumerator keeps pointers to the test's own list and flag, so a test changes the listing
    // or makes it fail after the view model already owns the enumerator; both must outlive it.
    explicit FakePorts(QStringList *ports, bool *fail) : m_ports(ports), m_fail(fail) {}
    QStringList listPorts() override
    {
        // The flag is read on each call, so setting it makes only listings made from then on
        // throw; the view model's handling of that exception is what FailedListingDisablesRtu
        // checks.
        if (*m_fail)
            throw Exception(QStringLiteral("no access to the port list"));
        // Returns a copy of the list as it is at the call, so each refreshPorts sees the latest
        // assignment to `ports`.
        return *m_ports;
    }

private:
    QStringList *m_ports;
    bool *m_fail;
};

// Adds to the connect fixture a SearchDeviceVm built on the same settings, service, sensor and
// recording screen as the procedure, with a FakePorts reading `ports` and `failListing`.
class ConnectVmTest : public ConnectFixture {
protected:
    void SetUp() override
    {
        ConnectFixture::SetUp();
        // The view model shares the fixture's settings, so a port or protocol it chooses is what
        // `settings` reports to the test.
        vm = std::make_unique<SearchDeviceVm>(settings, *service, sensor, *ui, ConfigManager::instance(),
                                              ComServiceManager::instance(),
                                              std::make_unique<FakePorts>(&ports, &failListing));
        // Each sensorConnected carries the without-validation flag; the list lets a test check
        // both how many connects succeeded and how.
        QObject::connect(vm.get(), &SearchDeviceVm::sensorConnected,
                         [this](bool withoutValidation) { vmSignals << withoutValidation; });
    }
    void TearDown() override
    {
        // The view model holds references to the service and the recording screen; it is destroyed
        // first, before the base TearDown disconnects and resets the service.
        vm.reset();
        ConnectFixture::TearDown();
    }
    // Builds the port list as the page shows it, with a port that is kept though no longer listed
    // marked " (missing)", so a step can compare the whole list in one check.
    QStringList names() const
    {
        QStringList out;
        for (const SearchDeviceVm::PortItem &item : vm->portItems())
            out << (item.missing ? item.name + QStringLiteral(" (missing)") : item.name);
        return out;
    }
    // Polls the stored preferences until the key holds the value, for at most 5000 in waitUntil's
    // unit, so a store that lands after the call still counts.
    bool saved(const QString &key, const QString &value)
    {
        return waitUntil([&] { return openPreferences()->value(key).toString() == value; }, 5000);
    }

    // Set by each test before refreshPorts; FakePorts reads it through a pointer.
    QStringList ports;
    // When true, the next and later listings throw.
    bool failListing = false;
    std::unique_ptr<SearchDeviceVm> vm;
    // One entry per sensorConnected of the view model, apart from the fixture's `connectedSignals`
    // of the procedure.
    QList<bool> vmSignals;
};

} // namespace

// Ports sort by the number in their name, not as text: COM10 comes after COM3, and a name without
// a number ("/dev/ttyS") comes first.
TEST(SerialPortOrder, ByTheNumberInTheName)
{
    EXPECT_EQ(sortComPortsAsc({QStringLiteral("COM10"), QStringLiteral("COM3"), QStringLiteral("COM1")}),
              (QStringList{QStringLiteral("COM1"), QStringLiteral("COM3"), QStringLiteral("COM10")}));
    EXPECT_EQ(sortComPortsAsc({QStringLiteral("/dev/ttyUSB10"), QStringLiteral("/dev/ttyS"), QStringLiteral("/dev/ttyUSB2")}),
              (QStringList{QStringLiteral("/dev/ttyS"), QStringLiteral("/dev/ttyUSB2"), QStringLiteral("/dev/ttyUSB10")}));
    // A long run of digits does not overflow.
    EXPECT_EQ(sortComPortsAsc({QStringLiteral("COM99999999999999999999999"), QStringLiteral("COM1")}).first(),
              QStringLiteral("COM1"));
}

// Each error code gives its own text: denied access names the port and the dialout group, a
// missing device says "does not exist", and an I/O error gives no text at all.
TEST(SerialPortProblem, NamesThePortAndTheGroup)
{
    const QString denied = *serialPortProblemText(QStringLiteral("/dev/ttyUSB0"), EACCES);
    EXPECT_TRUE(denied.contains(QStringLiteral("/dev/ttyUSB0")));
    EXPECT_TRUE(denied.contains(QStringLiteral("dialout")));
    EXPECT_TRUE(serialPortProblemText(QStringLiteral("/dev/ttyUSB0"), ENOENT)->contains(QStringLiteral("does not exist")));
    EXPECT_EQ(serialPortProblemText(QStringLiteral("/dev/ttyUSB0"), EIO), std::nullopt);
    // serialPortProblem checks the path itself; a path under a folder that does not exist gives
    // the same "does not exist" text.
    EXPECT_TRUE(serialPortProblem(QStringLiteral("/nonexistent/ttyX"))->contains(QStringLiteral("does not exist")));
}

// A stored port that was never in any listing is not kept as missing: the first listed port
// replaces it, the replacement is logged and saved, and no missing mark is left.
TEST_F(ConnectVmTest, StoredPortNeverSeenIsReplacedByTheFirstDetected)
{
    settings.setComPortName(QStringLiteral("COM1"));
    ports = {QStringLiteral("COM4")};
    RecordedLog log;
    vm->refreshPorts();
    EXPECT_EQ(settings.comPortName(), QStringLiteral("COM4"));
    EXPECT_TRUE(log.contains(QStringLiteral("Selected COM-Port COM1 is not available. Using detected COM-Port: COM4")));
    EXPECT_TRUE(saved(QStringLiteral("modbusComPortName"), QStringLiteral("COM4")));
    EXPECT_TRUE(vm->missingPort().isEmpty());
}

// A stored port the system does not list is kept when it exists as a device (a
// pseudo-terminal bridged to a simulated sensor); a name that is no device is replaced.
TEST_F(ConnectVmTest, StoredPortThatIsADeviceIsKeptAndOffered)
{
    // A real pseudo-terminal gives a device path that no listing contains.
    PtyPair pty;
    ASSERT_TRUE(pty.isValid());
    ports = {QStringLiteral("/dev/ttyS0")};
    // Three rounds: the pseudo-terminal and /dev/null exist as devices and are kept; the made-up
    // path is no device and gives way to the first listed port, /dev/ttyS0.
    for (const auto &[stored, kept] : {std::pair{pty.slavePath(), true},
                                       std::pair{QStringLiteral("/dev/kelvio-no-such-tty"), false},
                                       std::pair{QStringLiteral("/dev/null"), true}}) {
        SCOPED_TRACE(stored.toStdString());
        settings.setComPortName(stored);
        // The list grows by one each round (ttyS1, then ttyS2, then ttyS3), so no two refreshes
        // see the same listing, while /dev/ttyS0 stays first.
        ports << QStringLiteral("/dev/ttyS%1").arg(ports.size()); // a new listing each round
        vm->refreshPorts();
        // Kept means the stored name survives; otherwise the first listed port takes its place.
        EXPECT_EQ(settings.comPortName(), kept ? stored : QStringLiteral("/dev/ttyS0"));
        // A kept device is also offered in the list although the system did not list it; a
        // replaced name is not.
        EXPECT_EQ(names().contains(stored), kept);
        EXPECT_TRUE(vm->missingPort().isEmpty());
    }
}

// The stable links of USB adapters are listed after the ports, each once; a link to a
// file that is no device is not.
TEST(SerialPortList, AddsTheLinksOfAdaptersThatAreDevices)
{
    // The pseudo-terminal is the device the adapter link points at; the temporary folder stands
    // for the folder of stable links.
    PtyPair pty;
    QTemporaryDir links;
    ASSERT_TRUE(pty.isValid() && links.isValid());
    // A link whose name has the form of a stable USB adapter link, pointing at the
    // pseudo-terminal.
    const QString adapter = links.filePath(QStringLiteral("usb-FTDI_FT232R_A50285BI-if00-port0"));
    ASSERT_TRUE(QFile::link(pty.slavePath(), adapter));
    QFile plain(links.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // A link of the same naming kind, pointing at a plain file, which must not be listed.
    ASSERT_TRUE(QFile::link(plain.fileName(), links.filePath(QStringLiteral("usb-not-a-device"))));
    // The enumerator is given the temporary folder to scan for links instead of its default.
    const QStringList listed = LibSerialPortEnumerator(links.path()).listPorts();
    // Listed exactly once, even if the pseudo-terminal behind it were listed on its own too.
    EXPECT_EQ(listed.count(adapter), 1);
    EXPECT_FALSE(listed.contains(links.filePath(QStringLiteral("usb-not-a-device"))));
    EXPECT_FALSE(listed.contains(plain.fileName()));
    // isPseudoTerminal resolves the link before it checks, so the adapter link counts as the
    // pseudo-terminal.
    EXPECT_TRUE(isPseudoTerminal(adapter)) << "links are followed";
    EXPECT_FALSE(isPseudoTerminal(QStringLiteral("/dev/null")));
}

// Each step gives a listing and what must follow: the shown list in number order, with a vanished
// choice added last as missing; the chosen port, which stays COM3 throughout; and whether Connect
// is allowed.
TEST_F(ConnectVmTest, PortListFollowsNamesAndKeepsAVanishedChoiceAsMissing)
{
    settings.setProtocol(InterfaceProtoEnum::modbusRtu);
    settings.setComPortName(QStringLiteral("COM3"));
    struct Step {
        QStringList listed;
        QStringList shown;
        QString chosen;
        bool canConnect;
    };
    // Connect stays allowed in the renamed step, although COM3 is missing, and is refused only
    // when nothing is listed, so canConnect follows the listing rather than the chosen port.
    const QList<Step> steps = {
        {{QStringLiteral("COM10"), QStringLiteral("COM3")}, {QStringLiteral("COM3"), QStringLiteral("COM10")}, QStringLiteral("COM3"), true},
        // Added.
        {{QStringLiteral("COM10"), QStringLiteral("COM3"), QStringLiteral("COM1")},
         {QStringLiteral("COM1"), QStringLiteral("COM3"), QStringLiteral("COM10")}, QStringLiteral("COM3"), true},
        // Renamed: same number of ports, other names; the chosen one is gone.
        {{QStringLiteral("COM10"), QStringLiteral("COM7"), QStringLiteral("COM1")},
         {QStringLiteral("COM1"), QStringLiteral("COM7"), QStringLiteral("COM10"), QStringLiteral("COM3 (missing)")},
         QStringLiteral("COM3"), true},
        // Removed: all gone; the choice stays missing, never swapped.
        {{}, {QStringLiteral("COM3 (missing)")}, QStringLiteral("COM3"), false},
        // Back again.
        {{QStringLiteral("COM3")}, {QStringLiteral("COM3")}, QStringLiteral("COM3"), true},
    };
    // Steps run in order on one view model; each depends on what the one before left behind.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.listed.join(QLatin1Char(',')).toStdString());
        ports = step.listed;
        vm->refreshPorts();
        EXPECT_EQ(names(), step.shown);
        EXPECT_EQ(settings.comPortName(), step.chosen);
        // Ports count as available exactly when the listing has any entry.
        EXPECT_EQ(vm->comPortsAvailable(), !step.listed.isEmpty());
        EXPECT_EQ(vm->canConnect(), step.canConnect);
    }
}

// The serial ports are listed at the start for a serial link only; for another link
// they are listed once the serial link is chosen (or by the poll).
TEST_F(ConnectVmTest, PortsAreListedAtTheStartOrWhenTheSerialLinkIsChosen)
{
    // One listed port, to tell a listing that happened from one that did not.
    ports = {QStringLiteral("COM2")};
    // RTU lists at start; the simulator, standing for any other link, must not.
    for (const InterfaceProtoEnum atStart : {InterfaceProtoEnum::modbusRtu, InterfaceProtoEnum::sim}) {
        SCOPED_TRACE(int(atStart));
        settings.setProtocol(atStart);
        // A fresh view model per round, because what start does depends on the protocol stored
        // before it.
        SearchDeviceVm started(settings, *service, sensor, *ui, ConfigManager::instance(),
                               ComServiceManager::instance(), std::make_unique<FakePorts>(&ports, &failListing));
        // start lists ports only for a serial link, so in the simulator round the list is still
        // empty afterwards.
        started.start();
        const bool serial = atStart == InterfaceProtoEnum::modbusRtu;
        EXPECT_EQ(started.comPortsAvailable(), serial);
        EXPECT_EQ(started.portItems().size(), serial ? 1 : 0);
        // Choosing the serial link lists the ports at once in both rounds, so COM2 is there
        // without a poll.
        started.setProtocol(InterfaceProtoEnum::modbusRtu);
        EXPECT_TRUE(started.comPortsAvailable());
        ASSERT_EQ(started.portItems().size(), 1);
        EXPECT_EQ(started.portItems().first().name, QStringLiteral("COM2"));
        EXPECT_TRUE(started.canConnect());
    }
}

// COM3 is listed, then vanishes while still chosen; a connect must stop with a warning before
// opening any interface and must not swap the choice.
TEST_F(ConnectVmTest, ConnectWithAVanishedPortSaysSoAndOpensNothing)
{
    settings.setProtocol(InterfaceProtoEnum::modbusRtu);
    settings.setComPortName(QStringLiteral("COM3"));
    ports = {QStringLiteral("COM3"), QStringLiteral("COM4")};
    vm->refreshPorts();
    ports = {QStringLiteral("COM4")};
    vm->refreshPorts();
    // The missing port is found before any link is tried, so the only screen event is the alert,
    // with no loading text.
    const ConnectOutcome outcome = runTask(vm->runConnect());
    EXPECT_EQ(outcome.kind, ConnectOutcome::Kind::failed);
    EXPECT_EQ(ui->events, QStringList{QStringLiteral(
                              "alert:Warning|Com Port COM3 is not available. Connect the device or choose another port.")});
    // No interface was opened, so TearDown has nothing to disconnect.
    EXPECT_FALSE(service->currentInterface());
    EXPECT_EQ(settings.comPortName(), QStringLiteral("COM3"));
    // Choosing another port clears the mark.
    vm->chooseComPort(QStringLiteral("COM4"));
    EXPECT_TRUE(vm->missingPort().isEmpty());
}

// A listing that throws after one that worked makes RTU unavailable; the earlier COM1 is not used
// instead.
TEST_F(ConnectVmTest, FailedListingDisablesRtu)
{
    settings.setProtocol(InterfaceProtoEnum::modbusRtu);
    ports = {QStringLiteral("COM1")};
    vm->refreshPorts();
    ASSERT_TRUE(vm->canConnect());
    failListing = true;
    RecordedLog log;
    vm->refreshPorts();
    EXPECT_FALSE(vm->comPortsAvailable());
    EXPECT_FALSE(vm->canConnect());
    // The log line holds the exception's text and a stack trace field, empty for this Exception.
    EXPECT_TRUE(log.contains(QStringLiteral(
        "Available ports can not be detected! Error: no access to the port list\nStackTrace: <none>")));
}

// Each choice goes into the settings, the log and the preferences; parity and stop bits are chosen
// by position (1 gives odd, 2 gives two), data bits by the position serial_positions gives.
TEST_F(ConnectVmTest, DropDownChoicesAreStoredSavedAndLogged)
{
    RecordedLog log;
    vm->chooseBaudRate(QStringLiteral("9600"));
    vm->chooseParity(1);
    vm->chooseStopBits(2);
    vm->chooseDataBits(serial_positions::of(SerialDataBits::bits7));
    EXPECT_EQ(settings.baudRate(), SerialBaudRate::b9600);
    EXPECT_EQ(settings.parity(), SerialParity::odd);
    EXPECT_EQ(settings.stopBits(), SerialStopBits::two);
    EXPECT_EQ(settings.dataBits(), SerialDataBits::bits7);
    for (const char *line : {"Baudrate: 9600", "Parity: odd", "StopBits: two", "DataBits: bits7"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line;
    // The baud rate is saved as its position in the list of rates, not as the number 9600.
    EXPECT_TRUE(saved(QStringLiteral("modbusBaudRate"), QString::number(serial_positions::of(SerialBaudRate::b9600))));
    // Picking a device from the Ethernet search sets the IP address and logs it.
    vm->selectEthernetDevice(QStringLiteral("192.168.3.7"));
    EXPECT_EQ(settings.ipAddress(), QStringLiteral("192.168.3.7"));
    EXPECT_TRUE(log.contains(QStringLiteral("Selected Device IP: 192.168.3.7")));
}

// While one connect runs, a second returns at once as notStarted and shows nothing; only the first
// shows the loading text and sends sensorConnected.
TEST_F(ConnectVmTest, ASecondConnectWhileOneRunsDoesNothing)
{
    settings.setProtocol(InterfaceProtoEnum::sim);
    // Creating the task runs runConnect up to its first wait, which is enough for the view model
    // to report busy before the task is awaited.
    QCoro::Task<ConnectOutcome> first = vm->runConnect();
    EXPECT_TRUE(vm->isBusy());
    EXPECT_FALSE(vm->canConnect());
    // The second call finishes without waiting for the first.
    const ConnectOutcome second = runTask(vm->runConnect());
    EXPECT_EQ(second.kind, ConnectOutcome::Kind::notStarted);
    const ConnectOutcome outcome = runTask(std::move(first));
    EXPECT_TRUE(outcome.isConnected());
    EXPECT_FALSE(vm->isBusy());
    // One loading text means the refused second connect did not show its own.
    EXPECT_EQ(ui->events.count(QStringLiteral("loading:Connecting to sensor...")), 1);
    // One successful connect, made with validation (false).
    EXPECT_EQ(vmSignals, QList<bool>{false});
}

// disconnectSensor returns nothing to await; the next connect must wait for that disconnect to
// end, or the late disconnect would cut the new link.
TEST_F(ConnectVmTest, ADisconnectInProgressEndsBeforeTheNextConnect)
{
    settings.setProtocol(InterfaceProtoEnum::sim);
    ASSERT_TRUE(runTask(vm->runConnect()).isConnected());
    vm->disconnectSensor();
    const ConnectOutcome again = runTask(vm->runConnect());
    ASSERT_TRUE(again.isConnected());
    // Checked right after the connect: a disconnect still running would have closed the link by
    // then.
    EXPECT_TRUE(runTask(service->isConnected())) << "the earlier disconnect did not cut the new link";
    vm->disconnectSensor();
    // The second disconnect runs on its own, so the test polls until the link is down.
    EXPECT_TRUE(waitUntil([this] { return !runTask(service->isConnected()); }));
}

// --- the page on the main window frame ------------------------------------------------------------

class ConnectPageTest : public ConnectFixture {
protected:
    // The page takes its objects from an AppScope with its own settings, service, sensor and
    // theme, not the fixture's; the fixture still provides the temporary preferences, assets and
    // definition base.
    void SetUp() override
    {
        ConnectFixture::SetUp();
        scope = std::make_unique<AppScope>(LogTarget{});
        scope->setSettingsModel(new SettingsModel);
        scope->setCommunicationService(std::make_unique<CommunicationService>());
        scope->setQrSensor(new QrSensor);
        scope->setThemeNotifier(new ThemeNotifier);
    }
    void TearDown() override
    {
        // The scope's service is disconnected before the scope is destroyed, since the page's
        // connects use it and not the fixture's service.
        if (scope->communicationService().currentInterface())
            runTask(scope->communicationService().disconnect());
        scope.reset();
        ConnectFixture::TearDown();
    }
    std::unique_ptr<AppScope> scope;
};

TEST_F(ConnectPageTest, ConnectButtonOnTheSimulatorShowsTheActualsPage)
{
    // The full main window frame, so the click goes through the real layout and page switching.
    HomePage home(LogTarget{}, *scope);
    home.resize(1000, 700);
    home.show();
    auto *page = home.findChild<SearchDevicePage *>();
    ASSERT_TRUE(page);
    // The simulator needs no fake sensor.
    page->viewModel().setProtocol(InterfaceProtoEnum::sim);
    auto *connectButton = page->findChild<QWidget *>(QStringLiteral("connectButton"));
    ASSERT_TRUE(connectButton && connectButton->isEnabled());
    // Waits until the layout has given the button a size; a click on a zero-width widget would
    // miss it.
    ASSERT_TRUE(waitUntil([&] { return connectButton->isVisible() && connectButton->width() > 0; }));
    // The page has its own procedure, so the definition base has to be set on it as well as on the
    // fixture's.
    page->viewModel().procedure().setDefinitionBase(base);
    // The button is not covered by the protocol frame: a real click reaches it.
    EXPECT_EQ(home.childAt(connectButton->mapTo(&home, connectButton->rect().center())), connectButton);
    // A real mouse click at the button, not a direct call, so covering widgets would catch it.
    QTest::mouseClick(connectButton, Qt::LeftButton);
    // Waits for either outcome, the actuals page or an alert, so a failure ends at once instead of
    // at the time limit.
    const bool moved = waitUntil([&] {
        return qobject_cast<ActualsPage *>(home.pageStack()->currentWidget()) || home.findChild<AlertInfoDialog *>();
    });
    auto *alert = home.findChild<AlertInfoDialog *>();
    // If an alert came up, its second label holds the message, which is printed with the failure.
    ASSERT_FALSE(alert) << alert->findChildren<QLabel *>().value(1)->text().toStdString();
    EXPECT_TRUE(moved);
    EXPECT_TRUE(qobject_cast<ActualsPage *>(home.pageStack()->currentWidget()));
    // The loading dialog must be gone after a successful connect.
    EXPECT_TRUE(waitUntil([] { return !LoadingDialog::isShown(); }));
    EXPECT_TRUE(runTask(scope->communicationService().isConnected()));

    // Back on the Connect page: connected, Disconnect offered, and a second Connect asks
    // before it closes the working connection.
    runTask(home.onMenuItemChanged(int(home.viewModel().menuPages().indexOf(MenuPageEnum::connect))));
    // Found under the page, which the menu change has brought back.
    auto *disconnectButton = page->findChild<QWidget *>(QStringLiteral("disconnectButton"));
    // Both the view model's state and the enabled Disconnect button must show the working link
    // before the second click.
    ASSERT_TRUE(waitUntil([&] { return page->viewModel().isConnected() && disconnectButton->isEnabled(); }));
    // The counter counts successful connects; kept to see whether the answer to the question
    // starts one.
    const int connections = home.viewModel().connectCounter();
    QTest::mouseClick(connectButton, Qt::LeftButton);
    AlertConfirmDialog *question = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        question = page->findChild<AlertConfirmDialog *>(QStringLiteral("reconnectQuestion"));
        return question && question->isVisible();
    }));
    // Cancel must leave the working link and the counter unchanged.
    question->cancelButton()->click();
    // A short wait gives a wrongly started connect time to show as busy.
    QTest::qWait(50);
    EXPECT_FALSE(page->viewModel().isBusy()) << "Cancel starts nothing";
    EXPECT_TRUE(runTask(scope->communicationService().isConnected()));
    EXPECT_EQ(home.viewModel().connectCounter(), connections);

    QTest::mouseClick(connectButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        question = page->findChild<AlertConfirmDialog *>(QStringLiteral("reconnectQuestion"));
        return question && question->isVisible();
    }));
    // Confirming closes the link and connects again, one more success than before.
    question->confirmButton()->click();
    EXPECT_TRUE(waitUntil([&] { return home.viewModel().connectCounter() == connections + 1; }));
}

// While a connect runs over a working link, the page must show it as connecting, not as connected.
TEST_F(ConnectPageTest, WhileTheProcedureRunsTheStatusSaysConnecting)
{
    SearchDevicePage page(*scope, nullptr);
    page.viewModel().setProtocol(InterfaceProtoEnum::sim);
    page.viewModel().procedure().setDefinitionBase(base);
    page.show();
    auto *status = page.findChild<ConnectionStatusIcon *>(QStringLiteral("connectionStatus"));
    auto *text = page.findChild<TextCommon *>(QStringLiteral("connectionStatusText"));
    auto *disconnectButton = page.findChild<QWidget *>(QStringLiteral("disconnectButton"));
    ASSERT_TRUE(status && text && disconnectButton);
    // The first run makes the link that the second run starts over.
    ASSERT_TRUE(runTask(page.viewModel().runConnect()).isConnected());
    ASSERT_TRUE(waitUntil([&] { return page.viewModel().isConnected() && status->isConnected(); }));
    EXPECT_EQ(text->text(), QStringLiteral("Connected"));
    EXPECT_TRUE(disconnectButton->isEnabled());

    // A second run starts over a working link: what the page shows while it runs.
    QSet<QString> seen;
    // Records the status text, the icon state and the Disconnect button only at changes while
    // busy; the set keeps each distinct combination once.
    QObject::connect(&page.viewModel(), &SearchDeviceVm::changed, &page, [&] {
        if (page.viewModel().isBusy())
            seen << QStringLiteral("%1|%2|%3").arg(text->text()).arg(status->isConnected()).arg(disconnectButton->isEnabled());
    });
    ASSERT_TRUE(runTask(page.viewModel().runConnect()).isConnected());
    // Exactly one combination while busy: the text says connecting, the icon is not connected, and
    // Disconnect is disabled.
    EXPECT_EQ(seen, QSet<QString>{QStringLiteral("Connecting...|0|0")});
    // After the run the icon and button return to the connected state.
    EXPECT_TRUE(waitUntil([&] { return status->isConnected() && disconnectButton->isEnabled(); }));
}

// Wide (buttons beside the protocol choice, text size 20) when the window is wider than
// 600, whatever room the docked drawer leaves the page.
TEST_F(ConnectPageTest, TheLayoutFollowsTheWindowWidth)
{
    // A port listing keeps the page from depending on the machine's real ports.
    QStringList listed{QStringLiteral("COM1")};
    bool fail = false;
    // The window stands for the main window: a fixed 300 px drawer, then the page with stretch 1.
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *drawer = new QWidget(&window);
    drawer->setFixedWidth(300);
    row->addWidget(drawer);
    // The page is given the window as parent, so the width it follows is the window's.
    auto *page = new SearchDevicePage(*scope, std::make_unique<FakePorts>(&listed, &fail), &window);
    row->addWidget(page, 1);
    // The footer holds the buttons in the narrow layout; in the wide one they sit beside the
    // protocol choice.
    auto *footer = page->findChild<QWidget *>(QStringLiteral("connectFooter"));
    auto *connectButton = page->findChild<QWidget *>(QStringLiteral("connectButton"));
    ASSERT_TRUE(footer && connectButton);
    window.resize(600, 700);
    window.show();
    // The drawer docks only on a wide window (900 px here): the page then has 600 px.
    struct Case {
        int windowWidth;
        bool drawer;
        bool wide;
    };
    // 600 is narrow, 601 is wide; at 900 the drawer leaves the page 600 px, as in the first case,
    // and the layout must still be wide.
    for (const Case &c : {Case{600, false, false}, Case{601, false, true}, Case{900, true, true}}) {
        drawer->setVisible(c.drawer);
        window.resize(c.windowWidth, 700);
        // Lets the resize reach the page's layout before the checks.
        QCoreApplication::processEvents();
        ASSERT_EQ(window.width(), c.windowWidth);
        EXPECT_EQ(footer->isVisible(), !c.wide) << c.windowWidth;
        // The wide layout uses text size 20; any other size counts as narrow.
        EXPECT_EQ(connectButton->font().pixelSize() == 20, c.wide) << c.windowWidth;
    }
}

// Which fields show depends on the protocol, the service adapter option and whether any port is
// listed.
TEST_F(ConnectPageTest, SectionsFollowTheProtocolAndTheServiceAdapter)
{
    QStringList listed{QStringLiteral("COM1")};
    bool fail = false;
    SearchDevicePage page(*scope, std::make_unique<FakePorts>(&listed, &fail));
    page.resize(900, 700);
    page.show();
    SearchDeviceVm &vm = page.viewModel();
    // isVisibleTo(&page) asks whether the widget shows as part of the page; an absent widget
    // counts as not shown.
    const auto shown = [&](const char *name) {
        auto *widget = page.findChild<QWidget *>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(&page);
    };
    vm.setProtocol(InterfaceProtoEnum::modbusTcp);
    EXPECT_TRUE(shown("ipAddressField"));
    EXPECT_FALSE(shown("comPortChoice"));
    vm.setProtocol(InterfaceProtoEnum::modbusRtu);
    EXPECT_TRUE(shown("comPortChoice") && shown("unitIdField") && shown("parityChoice"));
    // With the service adapter only the port remains: unit id, baud rate, parity and stop bits are
    // hidden.
    vm.setUseServiceAdapter(true);
    EXPECT_TRUE(shown("comPortChoice"));
    EXPECT_FALSE(shown("unitIdField") || shown("baudRateChoice") || shown("parityChoice") || shown("stopBitsChoice"));
    // An empty listing replaces the port choice with a no-port text and disables Connect.
    listed.clear();
    vm.refreshPorts();
    EXPECT_TRUE(shown("noComPortText"));
    EXPECT_FALSE(page.findChild<QWidget *>(QStringLiteral("connectButton"))->isEnabled());
    vm.setProtocol(InterfaceProtoEnum::bluetooth);
    EXPECT_TRUE(shown("macAddressField") && shown("gatewaySearchButton"));
    // The simulator shows none of the link fields and needs no port, so Connect is enabled again.
    vm.setProtocol(InterfaceProtoEnum::sim);
    EXPECT_FALSE(shown("ipAddressField") || shown("comPortChoice") || shown("macAddressField"));
    EXPECT_TRUE(page.findChild<QWidget *>(QStringLiteral("connectButton"))->isEnabled());
}

// The Connect page keeps its English texts in German, also those another page's German
// table has ("IP Address", "Baud Rate", "Parity", "Stop Bits" on the Interface tab).
TEST_F(ConnectPageTest, ReadsTheSameInGerman)
{
    // A listed port, so the port choice shows rather than the no-port text.
    QStringList listed{QStringLiteral("COM1")};
    bool fail = false;
    SearchDevicePage page(*scope, std::make_unique<FakePorts>(&listed, &fail));
    page.resize(900, 700);
    page.show();
    // Collects accessible names, label texts and button texts of all visible widgets for each of
    // the four protocols, in the same order each time.
    const auto texts = [&] {
        QStringList all;
        for (InterfaceProtoEnum protocol : {InterfaceProtoEnum::modbusTcp, InterfaceProtoEnum::modbusRtu,
                                            InterfaceProtoEnum::bluetooth, InterfaceProtoEnum::sim}) {
            page.viewModel().setProtocol(protocol);
            for (QWidget *widget : page.findChildren<QWidget *>()) {
                if (!widget->isVisibleTo(&page))
                    continue;
                all << widget->accessibleName();
                if (auto *label = qobject_cast<QLabel *>(widget))
                    all << label->text();
                if (auto *button = qobject_cast<QAbstractButton *>(widget))
                    all << button->text();
            }
        }
        return all;
    };
    const QStringList english = texts();
    // Guards the comparison: without these texts an empty or partial list would match in both
    // languages.
    ASSERT_TRUE(english.contains(QStringLiteral("Baud Rate")) && english.contains(QStringLiteral("IP Address")));
    AppLocalizations::instance().setLanguageCode(QStringLiteral("de"));
    const QStringList german = texts();
    // English is restored before the check, so a failure does not leave German for later tests.
    AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
    // Compared as joined text, so a failure prints both lists in full.
    EXPECT_EQ(german.join(" | ").toStdString(), english.join(" | ").toStdString());
}

// A link's section is made when its protocol is first chosen: it then shows the stored
// settings, and the keyboard goes from the protocol choice to its first field.
TEST_F(ConnectPageTest, ASectionMadeWhenFirstChosenShowsTheStoredSettingsAndFollowsTheChoice)
{
    // COM7 is listed, so the stored port can be chosen at once.
    QStringList listed{QStringLiteral("COM1"), QStringLiteral("COM7")};
    bool fail = false;
    // The page reads the scope's settings, so these are the ones given stored values here.
    SettingsModel &settings = scope->settingsModel();
    // Starting on the simulator leaves the other sections unmade until their protocol is chosen.
    settings.setProtocol(InterfaceProtoEnum::sim);
    settings.setIpAddress(QStringLiteral("10.1.2.3"));
    settings.setPort(QStringLiteral("5020"));
    settings.setComPortName(QStringLiteral("COM7"));
    settings.setUnitId(QStringLiteral("17"));
    settings.setBaudRate(SerialBaudRate::b38400);
    settings.setParity(SerialParity::even);
    settings.setMacAddress(QStringLiteral("AA:BB:CC:00:11:22"));
    settings.setBluetoothLocation(QStringLiteral("Hall 3"));
    SearchDevicePage page(*scope, std::make_unique<FakePorts>(&listed, &fail));
    page.resize(900, 700);
    page.show();
    SearchDeviceVm &vm = page.viewModel();
    const auto text = [&](const char *name) {
        auto *field = page.findChild<TextFieldCommon *>(QLatin1String(name));
        return field ? field->text() : QStringLiteral("<none>");
    };
    const auto chosen = [&](const char *name) {
        auto *choice = page.findChild<DropDownMenuCommon *>(QLatin1String(name));
        return choice && choice->selectedItem() ? choice->selectedItem()->label : QStringLiteral("<none>");
    };
    // Starts at the last button of the protocol choice and follows the focus chain to the first
    // visible widget that takes Tab focus, or stops at the page itself if none comes before it.
    const auto firstAfterChoice = [&]() -> QWidget * {
        auto *choice = page.findChild<RadioGroupCommon *>(QStringLiteral("protocolChoice"));
        // The last button's index is the count of buttons minus one.
        QWidget *next = choice->button(int(choice->findChildren<QAbstractButton *>().size()) - 1);
        do
            next = next->nextInFocusChain();
        while (next != &page && !(next->isVisible() && (next->focusPolicy() & Qt::TabFocus)));
        return next;
    };
    vm.setProtocol(InterfaceProtoEnum::modbusTcp);
    EXPECT_EQ(text("ipAddressField"), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(text("portField"), QStringLiteral("5020"));
    // For TCP the first field after the choice is the edit box inside the IP address field.
    EXPECT_EQ(firstAfterChoice(), page.findChild<TextFieldCommon *>(QStringLiteral("ipAddressField"))->lineEdit());
    vm.setProtocol(InterfaceProtoEnum::modbusRtu);
    EXPECT_EQ(chosen("comPortChoice"), QStringLiteral("COM7"));
    EXPECT_EQ(text("unitIdField"), QStringLiteral("17"));
    EXPECT_EQ(chosen("baudRateChoice"), QStringLiteral("38400"));
    EXPECT_EQ(chosen("parityChoice"), serial_choices::parityLabel(SerialParity::even));
    // For RTU the keyboard goes first to the service adapter check box.
    EXPECT_EQ(firstAfterChoice(), page.findChild<CheckboxCommon *>(QStringLiteral("serviceAdapterCheck"))->box());
    vm.setProtocol(InterfaceProtoEnum::bluetooth);
    EXPECT_EQ(text("macAddressField"), QStringLiteral("AA:BB:CC:00:11:22"));
    EXPECT_EQ(text("locationField"), QStringLiteral("Hall 3"));
    EXPECT_EQ(firstAfterChoice(), page.findChild<CheckboxCommon *>(QStringLiteral("bleWithoutValidationCheck"))->box());
    // Back to a section made before: still in its place in the keyboard order.
    vm.setProtocol(InterfaceProtoEnum::modbusTcp);
    // A section made earlier, shown again, keeps its place in the keyboard order.
    EXPECT_EQ(firstAfterChoice(), page.findChild<TextFieldCommon *>(QStringLiteral("ipAddressField"))->lineEdit());
}

// --- Ethernet search ------------------------------------------------------------------------------

namespace {

// Three devices answering from 127.0.0.1: two RQ3xx, one TH3xx; location "Hall".
void makeThreeDevices(FakeDiscoveryDevice &devices)
{
    // Three discovery replies; their MACs end 01, 02 and 03, which the checks below use to name
    // the devices.
    devices.discoveryReplies = {FakeDiscoveryDevice::reply(202, 2, "AABBCC000001"),
                                FakeDiscoveryDevice::reply(205, 1, "AABBCC000002"),
                                FakeDiscoveryDevice::reply(202, 3, "AABBCC000003")};
    // The location reply keeps its trailing zero byte (five bytes); the location read from it must
    // still be "Hall".
    devices.locationReply = QByteArray("Hall\0", 5);
}

// Shortens each device to the last two characters of its MAC text, e.g. "aa:bb:cc:00:00:03" gives
// "03".
QStringList macs(const QList<Device> &devices)
{
    QStringList out;
    for (const Device &d : devices)
        out << d.macText().right(2);
    return out;
}

} // namespace

TEST(EthernetSearch, FindsFiltersAndPicks)
{
    FakeDiscoveryDevice devices;
    makeThreeDevices(devices);
    std::optional<Device> picked;
    // The pick callback stores the chosen device so the test can check which one it was.
    EthernetSearchView view([&](const Device &d) { picked = d; });
    bool closed = false;
    QObject::connect(&view, &EthernetSearchView::closeRequested, [&] { closed = true; });
    EthernetSearchVm &vm = view.viewModel();
    // Points the view model's detection at the fake device, so the search gets the three replies.
    devices.aim(vm.detection());
    // The filter column starts at the IP address.
    EXPECT_EQ(vm.filterColumn(), FilterColumn::ipAddress);

    runTask(vm.search());
    ASSERT_EQ(vm.foundDevices().size(), 3);
    EXPECT_EQ(vm.foundDevices()[0].location, QStringLiteral("Hall"));
    // Type names are listed once each, so three devices give two names.
    EXPECT_EQ(vm.typeNames(), (QStringList{QStringLiteral("RQ3xx"), QStringLiteral("TH3xx")}));
    EXPECT_EQ(vm.model()->rowCount(), 3);
    // Column 4 of the first row shows "1 of 2".
    EXPECT_EQ(vm.model()->index(0, 4).data().toString(), QStringLiteral("1 of 2"));

    struct Step {
        const char *column;
        std::optional<QString> filter;
        QStringList shown;
        QString filterAfter;
    };
    // Each step chooses a column, may set a filter, then checks the shown devices and the filter
    // text: choosing Type alone sets the filter to the first type name, choosing Location alone
    // clears it, and an unknown column shows nothing.
    const QList<Step> steps = {
        {"MAC Address", QStringLiteral("CC:00:00:02"), {QStringLiteral("02")}, QStringLiteral("CC:00:00:02")},
        {"Type", std::nullopt, {QStringLiteral("01"), QStringLiteral("03")}, QStringLiteral("RQ3xx")},
        {"Type", QStringLiteral("TH3xx"), {QStringLiteral("02")}, QStringLiteral("TH3xx")},
        {"Location", std::nullopt, {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")}, QString()},
        {"Connections", QStringLiteral("0"), {QStringLiteral("02")}, QStringLiteral("0")},
        {"IP Address", QStringLiteral("127.0"), {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")},
         QStringLiteral("127.0")},
        {"no such column", QStringLiteral("10.0"), {}, QStringLiteral("10.0")},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.column);
        vm.chooseColumn(QString::fromLatin1(step.column));
        if (step.filter)
            vm.setFilterText(*step.filter);
        // The uppercase filter "CC:00:00:02" still finds the MAC that macText gives in lowercase.
        EXPECT_EQ(macs(vm.shownDevices()), step.shown);
        EXPECT_EQ(vm.filterText(), step.filterAfter);
    }
    // A new search shows all, although the filter text is still there.
    runTask(vm.search());
    // The search shows all three devices, although the filter text from the last step is kept.
    EXPECT_EQ(vm.shownDevices().size(), 3);
    EXPECT_EQ(vm.filterText(), QStringLiteral("10.0"));

    // At 749 px the devices show as cards and the table is hidden; from 750 px the table shows.
    view.resize(749, 600);
    view.show();
    EXPECT_TRUE(view.findChild<QListView *>(QStringLiteral("deviceCards"))->isVisible());
    EXPECT_FALSE(view.findChild<QTableView *>(QStringLiteral("deviceTable"))->isVisible());
    view.resize(750, 600);
    EXPECT_TRUE(view.findChild<QTableView *>(QStringLiteral("deviceTable"))->isVisible());
    // In its frame over the main window the layout follows the main window, not the
    // narrower frame.
    for (const auto &[windowWidth, table] : {std::pair{749, false}, std::pair{750, true}}) {
        // An owner window of the given width with a dialog frame 80 px narrower over it: at 750
        // the frame is only 670 wide, yet the table must show.
        QWidget owner;
        owner.resize(windowWidth, 600);
        QDialog frame(&owner);
        auto *frameLayout = new QVBoxLayout(&frame);
        EthernetSearchView framed([](const Device &) {});
        frameLayout->addWidget(&framed);
        frame.resize(windowWidth - 80, 500);
        frame.show();
        EXPECT_EQ(framed.findChild<QTableView *>(QStringLiteral("deviceTable"))->isVisible(), table) << windowWidth;
    }

    // Choosing the third device sends the one whose MAC ends in 03 to the callback and asks to
    // close the view.
    view.choose(2);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->macText(), QStringLiteral("aa:bb:cc:00:00:03"));
    EXPECT_TRUE(closed);
}
