// The Interface tab: the shared frame with its visibility check, the controls of each
// shipped sensor, each control's failure path, and the view models' rules (dirty marks,
// per-field saves, validation, the bus value table) on a value-keeping simulator.

#include "settings_tab_support.h"

#include "dialog_driver.h"

#include "models/configuration/config_navigation_state.h"
#include "pages/config_interface/config_interface_page.h"
#include "pages/config_interface/controls/bus_values.h"
#include "pages/config_interface/controls/display_int_001.h"
#include "pages/config_interface/controls/ethernet_int_001.h"
#include "pages/config_interface/controls/fieldbus_int_001.h"
#include "pages/config_interface/controls/modbus_int_001.h"
#include "pages/config_interface/controls/modbus_tcp_int_001.h"
#include "pages/config_params/config_groups_view.h"
#include "service/interface/device_interface_services.h"
#include "service/interface/fixed_interface_services.h"
#include "shared/keep_alive_reader.h"

#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_fields.h"
#include "rq_sim/rq_sim.h"
#include "qr_widgets/helpers/observable_bool.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"
#include "qr_widgets/qr_controls/config/view_model_builder.h"

#include <QCoro/QCoroSignal>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Switches and values that each InterfaceSim reads at the moment of every call, so a test can flip
// a flag between two reads without building a new simulator. Setting one of the three flags makes
// the matching getter answer std::nullopt. The rs485 value is what getRs485 hands out: its first
// entry, 9, is the id the Modbus RTU view model reports as iModbusId, and a test that sets the
// second entry to 42 sees iBaudRateIdx 42.
struct DeviceScript {
    bool rs485Unread = false;
    bool displayUnread = false;
    bool timeoutUnread = false;
    Rs485Setting rs485{9, 3, 1, 2, 7, 0xABCD};
};

// The store simulator with interface blocks a test can make unreadable.
class InterfaceSim : public StoreSim {
public:
    // Both scripts are held by shared_ptr. The fixture's factory captures the same DeviceScript,
    // so a change the test makes to `device` reaches every simulator made after that change.
    InterfaceSim(std::shared_ptr<StoreScript> script, std::shared_ptr<DeviceScript> device)
        : StoreSim(std::move(script)), m_device(std::move(device))
    {
    }
    // Answers std::nullopt while rs485Unread is set, which is the failed read the controls must
    // show. Otherwise it answers a copy of m_device->rs485 as it is at the time of the call.
    QCoro::Task<std::optional<Rs485Setting>> getRs485() override
    {
        if (m_device->rs485Unread)
            co_return std::nullopt;
        co_return m_device->rs485;
    }
    // The display values are fixed. Only the unread flag changes what this getter answers.
    QCoro::Task<std::optional<displaySetting>> getDisplaySet() override
    {
        if (m_device->displayUnread)
            co_return std::nullopt;
        co_return displaySetting{50, true, true, 11, false};
    }
    // A fixed time-out of 10, which the tests wait for as iTimeout == 10 to know that the Modbus
    // TCP read has landed.
    QCoro::Task<std::optional<int>> getMbTcpTimeout() override
    {
        if (m_device->timeoutUnread)
            co_return std::nullopt;
        co_return 10;
    }

private:
    std::shared_ptr<DeviceScript> m_device;
};

// Keeps the order of groups->sections(). Comparing the result with a QStringList therefore checks
// the order of the sections as well as their names.
QStringList titles(const ConfigGroupsView *groups)
{
    QStringList out;
    for (ValueListenExpandSection *section : groups->sections())
        out << section->title();
    return out;
}

} // namespace

// Before each test, connects the communication service to an InterfaceSim built from the fixture's
// store script and from `device`. Every page and control made in a test reads from that simulator.
class InterfaceTabTest : public SettingsTabFixture {
protected:
    void SetUp() override
    {
        SettingsTabFixture::SetUp();
        // The lambda captures both shared_ptrs by value. A simulator created later, for example on
        // a reconnect, still shares the scripts the test edits.
        CommunicationFactory::setCreator(InterfaceKind::RqSim, [s = script, d = device](const InterfaceRequest &) {
            return std::make_shared<InterfaceSim>(s, d);
        });
        // Select, init, then connect, in that order. If the connect fails, the ASSERT stops the
        // test here, so no test body ever runs without a link.
        comserv().selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
        runTask(comserv().init());
        ASSERT_TRUE(runTask(comserv().connect(false)));
    }

    // Builds the page from the fixture's scope, its "Expand All" flag and its navigation state.
    // The callback only counts its calls in connectPages. The page is sized and shown so its
    // layouts have room, and the wait ends on either end state of loading: groups built, or a
    // failure text. The result of the wait is not checked here; each caller checks groups() or
    // failure() itself.
    std::unique_ptr<ConfigInterfacePage> makePage()
    {
        auto page = std::make_unique<ConfigInterfacePage>(scope, &pageFlag, navigation, [this] { ++connectPages; });
        page->resize(1100, 900);
        page->show();
        waitUntil([&] { return page->groups() || !page->failure().isEmpty(); });
        return page;
    }

    // Starts with every read answered and rs485 at its default, so a test only sets what it needs
    // to change.
    std::shared_ptr<DeviceScript> device = std::make_shared<DeviceScript>();
    // The page's "Expand All" state. A test sets it to open every section, and expects it back at
    // false once the page is gone.
    ObservableBool pageFlag;
    ConfigNavigationState navigation;
    int connectPages = 0;
};

// Each shipped family's interface groups: feature sections with their controls; the TH310's
// display is a parameter group. Opening a section makes its control, which reads the sensor.
TEST_F(InterfaceTabTest, EachShippedSensorShowsItsInterfaceSectionsAndControls)
{
    // A sensor signature for useSensor, with the section titles its page must show, in order.
    struct Case {
        const char *signature;
        QStringList sections;
    };
    const Case cases[] = {
        {"11111114", {"Modbus Settings", "Ethernet Settings", "Display Settings"}},
        {"33333334", {"Modbus Settings", "MBus Settings", "Profibus-Dp Settings", "Ethernet Settings", "Display Settings"}},
        {"33333333", {"Modbus Settings", "MBus Settings", "Profibus-Dp Settings", "Ethernet Settings", "Display Settings"}},
        {"1900552533", {"Modbus Settings", "Display Settings"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.signature);
        // Each pass selects another sensor and builds a new page, so nothing is carried over from
        // the previous case.
        useSensor(QString::fromLatin1(c.signature));
        auto page = makePage();
        ASSERT_TRUE(page->groups());
        EXPECT_EQ(titles(page->groups()), c.sections);
        // The link is kept busy while the tab is shown.
        EXPECT_TRUE(page->keepAlive()->isActive());
        EXPECT_EQ(page->keepAlive()->interval(), std::chrono::milliseconds(10000));

        // Opening the sections is what creates the controls, and each control starts its own
        // sensor read when it is created.
        pageFlag.setValue(true); // "Expand All"
        ValueListenExpandSection *modbus = page->groups()->section(QStringLiteral("Modbus Settings"));
        auto *rtu = modbus->content()->findChild<ModbusIntView001 *>();
        ASSERT_TRUE(rtu);
        // The wait also needs a non-zero iModbusId, so a model that still holds zero does not
        // pass; the simulator answers 9.
        ASSERT_TRUE(waitUntil([&] { return rtu->viewModel() && !rtu->viewModel()->isModbusIdDirty() && rtu->viewModel()->model().iModbusId; }));
        EXPECT_EQ(rtu->viewModel()->model().iModbusId, 9);
        // Signatures that start with '3', and "11111114", carry the Ethernet block. Of the four
        // cases, only "1900552533" goes to the else branch.
        if (QString::fromLatin1(c.signature).startsWith(u'3') || QString::fromLatin1(c.signature) == QLatin1String("11111114")) {
            // The Ethernet block's own sections follow "Expand All" too.
            EXPECT_TRUE(navigation.expandFlag(ConfigInterfacePage::ethernetModbusTcpKey)->value());
            // Searched on the whole page rather than under the Modbus section, because the TCP
            // control sits in the Ethernet block's own sections.
            auto *tcp = page->findChild<ModbusTcpIntView001 *>();
            ASSERT_TRUE(tcp);
            ASSERT_TRUE(waitUntil([&] { return tcp->viewModel() && tcp->viewModel()->model().iTimeout == 10; }));
            EXPECT_TRUE(page->findChild<EthernetIntView001 *>());
            EXPECT_TRUE(page->findChild<DisplayIntView001 *>());
        } else {
            // The TH310's display settings are a parameter group.
            ASSERT_TRUE(waitUntil([&] { return page->groups()->loadedView(QStringLiteral("Display Settings")); }));
        }
        // Destroying the page is the "leaving the tab" step; the checks that follow look at the
        // state it leaves in the fixture's flags.
        page.reset();
        // Leaving the tab closes everything and the button reads "Expand All" again.
        EXPECT_FALSE(pageFlag.value());
        for (ObservableBool *flag : navigation.flags())
            EXPECT_FALSE(flag->value());
    }
}

// A read that fails shows the failure with "Retry", never the defaults; "Retry" reads again.
TEST_F(InterfaceTabTest, AControlWhoseReadFailedShowsTheFailureAndRetries)
{
    useSensor(QStringLiteral("11111114"));
    struct Case {
        const char *name;
        // A pointer to member, so one loop can set and later clear whichever unread flag the case
        // names.
        bool DeviceScript::*unread;
        // Builds the view fresh, and its read starts from construction. For that reason the flag
        // must already be set before this call.
        std::function<QWidget *(CommunicationService &)> make;
        const char *message;
    };
    const Case cases[] = {
        {"Modbus RTU", &DeviceScript::rs485Unread,
         [](CommunicationService &c) { return new ModbusIntView001(std::make_shared<ModbusIntServiceImpl001>(c, nullptr, std::function<void()>())); },
         "The RS-485 setting could not be read from the sensor."},
        {"display", &DeviceScript::displayUnread,
         [](CommunicationService &c) { return new DisplayIntView001(std::make_shared<DisplayIntServiceImpl001>(c)); },
         "The display settings could not be read from the sensor."},
        {"Modbus TCP", &DeviceScript::timeoutUnread,
         [](CommunicationService &c) { return new ModbusTcpIntView001(std::make_shared<ModbusTcpIntServiceImpl001>(c)); },
         "The Modbus TCP time-out could not be read from the sensor."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        (*device).*c.unread = true;
        std::unique_ptr<QWidget> view(c.make(comserv()));
        // The builder inside the view holds the loading state, the failure text and the "Retry"
        // button.
        auto *binding = view->findChild<ViewModelBuilderBase *>();
        ASSERT_TRUE(waitUntil([&] { return binding->state() == ViewModelBuilderBase::State::failed; }));
        EXPECT_EQ(binding->failure(), QString::fromLatin1(c.message));
        // On failure no view is built, so no default values are ever shown in place of the
        // sensor's.
        EXPECT_FALSE(binding->view());
        (*device).*c.unread = false;
        // The flag is cleared before the click, so the repeated read succeeds and the state
        // reaches ready.
        binding->retryButton()->click();
        EXPECT_TRUE(waitUntil([&] { return binding->state() == ViewModelBuilderBase::State::ready; }));
    }
}

// Features with rules: a hidden one takes no room, a group whose features are all hidden
// shows nothing, an inverted rule on a parameter the sensor does not answer shows; a failed
// visibility read shows the failure and "Retry".
TEST_F(InterfaceTabTest, VisibilityRulesAreEvaluatedOnceAndAFailedReadOffersRetry)
{
    useSensor(QStringLiteral("11111114"));
    // Builds a rule that holds when IdFilterType, read as uint32, equals the given value. The
    // invert flag reverses the result.
    const auto rule = [](const char *value, bool invert) {
        DependingOn d;
        d.name = QStringLiteral("rule");
        d.formula.rule = FormulaType::equal;
        d.formula.parameter = QStringLiteral("IdFilterType");
        d.formula.value = QString::fromLatin1(value);
        d.formula.valueType = QStringLiteral("uint32");
        d.invert = invert;
        return d;
    };
    // With IdFilterType at 0: in "Both", the display rule "0" holds and the Modbus rule "5" does
    // not; "Hidden" has only rule "5", so the whole group drops out; "Inverted" has rule "5"
    // inverted, so it shows.
    Config both{QStringLiteral("Both"), {}, {}, QList<FeatureConfig>{}};
    both.feature->append(FeatureConfig{{}, QStringLiteral("DisplayIntView001"), {}, rule("0", false)});
    both.feature->append(FeatureConfig{{}, QStringLiteral("ModbusIntView001"), {}, rule("5", false)});
    Config hidden{QStringLiteral("Hidden"), {}, {}, QList<FeatureConfig>{}};
    hidden.feature->append(FeatureConfig{{}, QStringLiteral("MbusIntView001"), {}, rule("5", false)});
    Config inverted{QStringLiteral("Inverted"), {}, {}, QList<FeatureConfig>{}};
    inverted.feature->append(FeatureConfig{{}, QStringLiteral("ProfibusIntView001"), {}, rule("5", true)});
    script->values[QStringLiteral("IdFilterType")] = qint64(0);

    // Flattens the result to "group/feature" names and sorts them, so the comparison does not
    // depend on the order of the map or of the evaluation.
    const auto visibleNames = [&] {
        auto result = runTask(evaluateVisibleFeatures({both, hidden, inverted}, comserv().currentInterface()));
        QStringList names;
        for (auto it = result.cbegin(); it != result.cend(); ++it)
            for (const FeatureConfig &f : it.value())
                names << it.key() + QLatin1Char('/') + f.name;
        names.sort();
        return names;
    };
    EXPECT_EQ(visibleNames(), QStringList({"Both/DisplayIntView001", "Inverted/ProfibusIntView001"}));
    // With no answer for IdFilterType, the display rule "0" in "Both" fails as well. Only the
    // inverted feature is left.
    script->failReads.insert(QStringLiteral("IdFilterType")); // not answered: false, inverted true
    EXPECT_EQ(visibleNames(), QStringList({"Inverted/ProfibusIntView001"}));
    script->failReads.clear();

    // On the page: a failing read, then "Retry".
    auto config = *ConfigManager::instance().config();
    config.interfaceSettings = QList<Config>{both, hidden, inverted};
    sensor().setConfiguration(config);
    // throwReads makes the read raise an error instead of going unanswered. The page then shows
    // the failure text and no groups at all.
    script->throwReads.insert(QStringLiteral("IdFilterType"));
    auto page = makePage();
    EXPECT_FALSE(page->groups());
    EXPECT_TRUE(page->failure().contains(QStringLiteral("read of IdFilterType failed")));
    script->throwReads.clear();
    // Found by its object name; the page's failure view carries this button.
    page->findChild<QPushButton *>(QStringLiteral("retryButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return page->groups() != nullptr; }));
    EXPECT_EQ(titles(page->groups()), QStringList({"Both", "Inverted"}));
    // Expanding "Both" through its navigation flag creates that group's controls. Only the display
    // control appears, because rule "5" does not hold.
    navigation.expandFlag(QStringLiteral("Both"))->setValue(true);
    QWidget *body = page->groups()->section(QStringLiteral("Both"))->content();
    EXPECT_TRUE(body->findChild<DisplayIntView001 *>());
    EXPECT_FALSE(body->findChild<ModbusIntView001 *>());
}

// Modbus RTU: a read value no option carries shows as what it is, unmarked, and is
// written as read; choosing another option and back clears the mark; "Set" writes the
// sixth word as read.
TEST_F(InterfaceTabTest, ModbusRtuMarksAndWritesWhatWasRead)
{
    useSensor(QStringLiteral("11111114"));
    // The second entry, 42, matches no baud-rate option.
    device->rs485 = Rs485Setting{9, 42, 1, 2, 7, 0xABCD};
    auto service = std::make_shared<ModbusIntServiceImpl001>(comserv(), nullptr, std::function<void()>());
    auto vm = std::make_shared<ModbusIntVm001>(service);
    EXPECT_FALSE(vm->isBaudRateDirty());
    // No view model flag is marked dirty before init, and init itself marks nothing dirty.
    runTask(vm->init());
    // The label is built from the raw value, and the index stays 42, so a save writes back exactly
    // what was read.
    EXPECT_EQ(vm->selectedBaudRate()->label, QStringLiteral("Unknown value (42)")); // no option
    EXPECT_EQ(vm->model().iBaudRateIdx, 42);
    EXPECT_FALSE(vm->isBaudRateDirty());
    // Going to 0 marks parity dirty and coming back to 2 clears the mark. The mark compares the
    // current value with the value read, not with a history of edits.
    vm->model().setParityIdx(0);
    EXPECT_TRUE(vm->isParityDirty());
    vm->model().setParityIdx(2);
    EXPECT_FALSE(vm->isParityDirty());
    vm->model().setModbusId(17);
    EXPECT_TRUE(vm->isModbusIdDirty());
    // With no page shown, the save asks no question before writing. An empty saveError and a
    // cleared mark show that the write went through.
    runTask(vm->setModbusSettings()); // no page shown: no question
    EXPECT_TRUE(vm->saveError().isEmpty());
    EXPECT_FALSE(vm->isModbusIdDirty());
}

// Modbus TCP: a "✓" saves its own field only; the others keep their marks.
TEST_F(InterfaceTabTest, ModbusTcpSavesOneFieldAndKeepsTheOthersMarked)
{
    useSensor(QStringLiteral("11111114"));
    // Seeds the store script with the values the TCP view model reads in init.
    script->values[QStringLiteral("IdMbTcpUi")] = qint64(1);
    script->values[QStringLiteral("IdMbTcpPort")] = qint64(502);
    script->values[QStringLiteral("IdMbTcpByteOrder")] = qint64(0xABCD);
    auto vm = std::make_shared<ModbusTcpIntVm001>(std::make_shared<ModbusTcpIntServiceImpl001>(comserv()));
    runTask(vm->init());
    vm->model().setPort(503);
    vm->model().setUid(2);
    EXPECT_TRUE(vm->isPortDirty() && vm->isUidDirty());
    // Only the port is written: the store holds 503 for it, while the uid stays at 1 and keeps its
    // dirty mark.
    runTask(vm->setPort());
    EXPECT_FALSE(vm->isPortDirty());
    EXPECT_TRUE(vm->isUidDirty());
    EXPECT_EQ(script->values.value(QStringLiteral("IdMbTcpPort")), ParaValue(qint64(503)));
    EXPECT_EQ(script->values.value(QStringLiteral("IdMbTcpUi")), ParaValue(qint64(1)));
}

// On the simulator the word order is its own entry "Default": the control shows every field
// with "Default" chosen, a word order from the list is written, "Default" itself never is.
TEST_F(InterfaceTabTest, ModbusTcpOnTheSimulatorShowsItsOwnWordOrderEntry)
{
    useSensor(QStringLiteral("11111114"));
    // Replaces the creator with a plain RqSim instead of InterfaceSim, then repeats the select,
    // init and connect steps so comserv talks to it.
    CommunicationFactory::setCreator(InterfaceKind::RqSim, [](const InterfaceRequest &) { return std::make_shared<RqSim>(); });
    comserv().selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
    runTask(comserv().init());
    ASSERT_TRUE(runTask(comserv().connect(false)));

    ModbusTcpIntView001 view(std::make_shared<ModbusTcpIntServiceImpl001>(comserv()));
    view.resize(1100, 400);
    view.show();
    auto *binding = view.findChild<ViewModelBuilderBase *>();
    // Waits only until loading ends. The next line then requires ready and prints the failure text
    // if it is not.
    ASSERT_TRUE(waitUntil([&] { return binding->state() != ViewModelBuilderBase::State::loading; }));
    ASSERT_EQ(binding->state(), ViewModelBuilderBase::State::ready) << binding->failure().toStdString();
    ASSERT_TRUE(binding->view());
    ModbusTcpIntVm001 *vm = view.viewModel();
    EXPECT_EQ(vm->model().iTimeout, 10);
    QStringList labels;
    for (const DropDownItem &item : vm->wordOrderList())
        labels << item.label;
    // Two word orders, plus the simulator's own "Default" entry as the last item.
    EXPECT_EQ(labels, (QStringList{"ABCD", "CDAB", "Default"}));
    ASSERT_TRUE(vm->selectedWordOrder());
    EXPECT_EQ(vm->selectedWordOrder()->label, QStringLiteral("Default"));
    EXPECT_FALSE(vm->isWordOrderDirty());
    auto *order = view.findChild<DropDownMenuCommon *>(QStringLiteral("wordOrder"));
    ASSERT_TRUE(order);
    EXPECT_TRUE(waitUntil([&] { return order->isVisibleTo(&view); }));

    // With "Default" chosen, the save writes nothing and sets the error text below.
    runTask(vm->setWordOrder());
    EXPECT_EQ(vm->saveError(), QStringLiteral("Saving failed: Nothing written: choose a word order from the list."));
    // Choosing a list entry by its value marks the word order dirty, and the save that follows
    // succeeds and clears the mark.
    vm->model().setWordOrderIdx(0xCDAB);
    EXPECT_TRUE(vm->isWordOrderDirty());
    runTask(vm->setWordOrder());
    EXPECT_TRUE(vm->saveError().isEmpty());
    EXPECT_FALSE(vm->isWordOrderDirty());
}

// A control left while its read is under way takes no late answer: the read's coroutine
// ends at the view model's guard, whether the view model was disposed or destroyed.
namespace {

// What a held read waits for; the test opens it.
class ReadGate : public QObject {
    Q_OBJECT
signals:
    // Emitted by the test to let a held read go on.
    void opened();
};

} // namespace

// Runs twice: once with the view model only disposed, and once with it disposed and then
// destroyed, while its read is still suspended.
TEST(ControlLifetime, AReadAnsweredAfterTheControlWentIsDropped)
{
    // Reads wait until the test opens the gate.
    class HeldReads : public EthernetIntService001 {
    public:
        ReadGate gate;
        // Suspends until the gate opens, then answers a fixed address.
        QCoro::Task<QString> get(Value) override
        {
            co_await qCoro(&gate, &ReadGate::opened);
            co_return QStringLiteral("10.0.0.9");
        }
        QCoro::Task<> set(Value, QString) override { co_return; }
        bool readsSensor() const override { return true; }
    };
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "disposed");
        auto service = std::make_shared<HeldReads>();
        auto vm = std::make_shared<EthernetIntVm001>(service);
        int changes = 0;
        QObject::connect(vm.get(), &ControlVm::changed, [&changes] { ++changes; });
        // The read starts and stays suspended at the gate until the test opens it.
        QCoro::Task<> read = vm->get(EthernetIntVm001::Value::ipAddress);
        vm->dispose();
        // The weak_ptr shows whether the view model is gone. The model pointer is taken before the
        // reset and is only dereferenced in the pass where nothing is destroyed.
        std::weak_ptr<EthernetIntVm001> left = vm;
        EthernetIntModel001 *model = &vm->model();
        if (destroy)
            vm.reset();
        // Opening the gate resumes the read's coroutine, and runTask runs it to its end.
        emit service->gate.opened();
        runTask(std::move(read));
        // No changed signal is emitted, and in the disposed pass the answer never reaches the
        // model.
        EXPECT_EQ(changes, 0);
        if (!destroy)
            EXPECT_TRUE(model->sIpAddress.isEmpty());
        // Expires exactly when the test reset its own pointer. The suspended read did not keep the
        // view model alive.
        EXPECT_EQ(left.expired(), destroy);
    }
}

// Every notification of the Ethernet control rebuilds it: "Get" on one field and a change of
// the address mode clear the error texts of all fields; typing alone keeps them.
TEST(EthernetValidation, ANotificationClearsTheErrorsOfAllFields)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    // The service is made without a communication service. The view sits in a laid-out window so
    // its fields get built.
    auto *view = new EthernetIntView001(std::make_shared<EthernetIntServiceImpl001>(), &window);
    column->addWidget(view);
    window.resize(1100, 800);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return view->findChild<TextFieldValidateFormat *>(QStringLiteral("HostName")); }));
    auto *ip = view->findChild<TextFieldValidateFormat *>(QStringLiteral("IPAddress"));
    auto *host = view->findChild<TextFieldValidateFormat *>(QStringLiteral("HostName"));
    // The IP field only has text once the initial read has been applied.
    ASSERT_TRUE(waitUntil([&] { return !ip->text().isEmpty(); }));
    // Appends invalid text to both fields and checks that each field shows its own error.
    const auto typeErrors = [&] {
        QTest::keyClicks(ip->lineEdit(), QStringLiteral("999"));
        QTest::keyClicks(host->lineEdit(), QStringLiteral(".."));
        EXPECT_EQ(ip->errorText(), QStringLiteral("Invalid IP address"));
        EXPECT_EQ(host->errorText(), QStringLiteral("Invalid hostname (empty label)"));
    };
    typeErrors();
    // The button is matched by its accessible name, since the view has several buttons.
    for (auto *button : view->findChildren<QPushButton *>()) {
        if (button->accessibleName() == QLatin1String("Get IP Address"))
            button->click();
    }
    ASSERT_TRUE(waitUntil([&] { return ip->errorText().isEmpty(); }));
    // After the rebuild, the field shows the model's value rather than the typed text.
    EXPECT_EQ(ip->text(), view->viewModel()->model().sIpAddress);
    EXPECT_TRUE(host->errorText().isEmpty()) << "the host name's error goes with the rebuild";

    typeErrors();
    // Switching to automatic clears both errors and disables the IP field.
    view->viewModel()->setEthernetSett(EthernetSettingsEnum::automatic);
    EXPECT_TRUE(ip->errorText().isEmpty());
    EXPECT_TRUE(host->errorText().isEmpty());
    EXPECT_FALSE(ip->isEnabled());
}

TEST(EthernetValidation, AddressesHostNamesAndMacAddresses)
{
    // A static validator, its input, and the expected error text; an empty error means the input
    // is valid. For example, "1.2.3" has only three parts, 64 'a' is one over the 63-character
    // label limit, and 256 'a' is one over the 255-character total.
    struct Case {
        QString (*validate)(const QString &);
        QString text;
        QString error;
    };
    const QString label = QStringLiteral("Invalid hostname (allowed: letters, digits, hyphen; labels cannot start/end with -)");
    const Case cases[] = {
        {&EthernetIntVm001::validateIp, "192.168.1.256", "Invalid IP address"},
        {&EthernetIntVm001::validateIp, "1.2.3", "Invalid IP address"},
        {&EthernetIntVm001::validateIp, "0.0.0.0", ""},
        {&EthernetIntVm001::validateIp, "255.255.255.255", ""},
        {&EthernetIntVm001::validateIp, "", "Required"},
        {&EthernetIntVm001::validateHostName, "sensor.", "Invalid hostname (empty label)"},
        {&EthernetIntVm001::validateHostName, "-sensor", label},
        {&EthernetIntVm001::validateHostName, "sensor-", label},
        {&EthernetIntVm001::validateHostName, QString(64, u'a'), "Hostname label too long (max 63 chars)"},
        {&EthernetIntVm001::validateHostName, QString(256, u'a'), "Hostname too long (max 255 chars)"},
        {&EthernetIntVm001::validateHostName, "rq-024b454c5610.local", ""},
        {&EthernetIntVm001::validateMac, "02-4b-45-4c-56-10", ""},
        {&EthernetIntVm001::validateMac, "02-4B-45-4C-56", "Invalid MAC address"},
        {&EthernetIntVm001::validateMac, "02:4B:45:4C:56:10", "Invalid MAC address"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.validate(c.text), c.error) << c.text.toStdString();
}

TEST(BusValueTable, RowsNumberChooseUnitsAndComeBackAsDefaults)
{
    auto vm = std::make_shared<ProfibusIntVm001>(std::make_shared<ProfibusIntServiceImpl001>());
    // Fills six rows numbered 1 to 6.
    runTask(vm->getProfiValues());
    BusValueList &rows = vm->model().busValues;
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows.row(5)->iNr, 6);
    EXPECT_EQ(rows.row(0)->sSelectedValue->label, QStringLiteral("Temperature"));
    EXPECT_EQ(rows.row(0)->selectedUnit->label, QStringLiteral("°C"));

    // Choosing a unit and then another value resets the units to that value's three items, with
    // m³/h chosen.
    vm->updateUnitSelection(1, rows.row(1)->unitItems[2]);
    vm->updateValueSelection(1, rows.row(1)->valueItems[2]); // Flow Rate: units reset
    EXPECT_EQ(rows.row(1)->unitItems.size(), 3);
    EXPECT_EQ(rows.row(1)->selectedUnit->label, QStringLiteral("m³/h"));
    // Choosing the same value again keeps the unit that was chosen, here L/min.
    vm->updateUnitSelection(1, rows.row(1)->unitItems[1]);
    vm->updateValueSelection(1, rows.row(1)->valueItems[2]); // the same value keeps the unit
    EXPECT_EQ(rows.row(1)->selectedUnit->label, QStringLiteral("L/min"));

    // Deleting the row at index 2 renumbers the rest from 1 to 5.
    vm->deleteProfiValue(2);
    ASSERT_EQ(rows.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rows.row(i)->iNr, i + 1);
    vm->insertProfiValue();
    EXPECT_EQ(rows.row(5)->iNr, 6);
    // After clearing, an inserted row starts again at number 1.
    vm->clearProfiValues();
    vm->insertProfiValue();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.row(0)->iNr, 1);

    // The table model shows the rows and edits a row's value by the option's index.
    BusValueTableModel model(rows);
    EXPECT_EQ(model.rowCount(), 1);
    // The value column is edited by the option's index; index 1 gives Pressure, and the unit
    // follows to bar.
    EXPECT_TRUE(model.setData(model.index(0, BusValueTableModel::value), 1, Qt::EditRole));
    EXPECT_EQ(model.data(model.index(0, BusValueTableModel::value), Qt::DisplayRole).toString(), QStringLiteral("Pressure"));
    EXPECT_EQ(model.data(model.index(0, BusValueTableModel::unit), Qt::DisplayRole).toString(), QStringLiteral("bar"));
    // Reloading through the view model shows in the table model built on the same list: six rows
    // again.
    runTask(vm->getProfiValues());
    EXPECT_EQ(model.rowCount(), 6);
}

// M-Bus: the "Values" section takes no input unless "Unit As String" is ticked; the rows stay.
TEST(MbusControl, ValuesAreInertWithoutUnitAsString)
{
    MbusIntView001 view(std::make_shared<MbusIntServiceImpl001>());
    view.resize(900, 700);
    view.show();
    // Waits until the view model exists and holds its six rows.
    ASSERT_TRUE(waitUntil([&] { return view.viewModel() && view.viewModel()->model().busValues.size() == 6; }));
    auto *values = view.findChild<ValueListenExpandSection *>(QStringLiteral("mbusValuesSection"));
    // Opening the section is what creates the table.
    values->toggle();
    auto *table = view.findChild<BusValueTableView *>();
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->isEnabled());
    // Unticking disables the table but does not remove any of its rows.
    view.viewModel()->model().setUnitAsString(false);
    EXPECT_FALSE(table->isEnabled());
    EXPECT_EQ(view.viewModel()->model().busValues.size(), 6);
    view.viewModel()->model().setUnitAsString(true);
    EXPECT_TRUE(table->isEnabled());
}

#include "interface_tab_test.moc"
