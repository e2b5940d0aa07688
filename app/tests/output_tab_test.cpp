// The Output tab on a value-keeping simulator: the analog read with its one retry and its
// failure, the channels built from the count the sensor reports, the controls of each
// shipped sensor, the relay's option lists and arrangement, and the test current's lifetime.

#include "settings_tab_support.h"

#include "models/configuration/config_navigation_state.h"
#include "pages/config_output/config_output_page.h"
#include "pages/config_output/controls/alarm_out_001.h"
#include "pages/config_output/controls/ana_out_config_001.h"
#include "pages/config_output/controls/ana_out_test_001.h"
#include "pages/config_params/config_groups_view.h"
#include "service/output/output_services.h"

#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/helpers/observable_bool.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"
#include "qr_widgets/qr_controls/config/view_model_builder.h"

#include <QLabel>
#include <QPushButton>

#include <deque>

namespace {

struct OutputScript {
    // Answers of the analog block reads, in turn; the last one repeats. A string throws.
    std::deque<std::variant<std::optional<mA4_20>, QString>> analog;
    int analogReads = 0;
    QStringList factoryModes; // "set" and "quit", in order
};

class OutputSim : public StoreSim {
public:
    OutputSim(std::shared_ptr<StoreScript> script, std::shared_ptr<OutputScript> output)
        : StoreSim(std::move(script)), m_output(std::move(output))
    {
    }
    QCoro::Task<std::optional<mA4_20>> get4_20mASettings() override
    {
        auto output = m_output;
        ++output->analogReads;
        if (output->analog.empty())
            co_return co_await RqSim::get4_20mASettings();
        const auto answer = output->analog.front();
        if (output->analog.size() > 1)
            output->analog.pop_front();
        if (const QString *failure = std::get_if<QString>(&answer))
            throw Exception(*failure);
        co_return std::get<std::optional<mA4_20>>(answer);
    }
    QCoro::Task<> setFactoryMode() override
    {
        m_output->factoryModes << QStringLiteral("set");
        co_return;
    }
    QCoro::Task<> quitFactoryMode() override
    {
        m_output->factoryModes << QStringLiteral("quit");
        co_return;
    }

private:
    std::shared_ptr<OutputScript> m_output;
};

mA4_20 block(int count)
{
    mA4_20 record(count);
    record.channel1 = S4_20mA{1, 14, 0, 0.0, 500.0};
    record.channel2 = S4_20mA{3, 1, 1, -20.0, 100.0};
    record.errorBehaviour = 2;
    return record;
}

} // namespace

class OutputTabTest : public SettingsTabFixture {
protected:
    void SetUp() override
    {
        SettingsTabFixture::SetUp();
        CommunicationFactory::setCreator(InterfaceKind::RqSim, [s = script, o = output](const InterfaceRequest &) {
            return std::make_shared<OutputSim>(s, o);
        });
        comserv().selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
        runTask(comserv().init());
        ASSERT_TRUE(runTask(comserv().connect(false)));
    }

    std::unique_ptr<ConfigOutputPage> makePage()
    {
        auto page = std::make_unique<ConfigOutputPage>(scope, &pageFlag, navigation);
        page->resize(1100, 900);
        page->show();
        waitUntil([&] { return page->groups() && page->analogState() != ConfigOutputPage::AnalogState::reading; });
        return page;
    }

    std::shared_ptr<OutputScript> output = std::make_shared<OutputScript>();
    ObservableBool pageFlag;
    ConfigNavigationState navigation;
};

// The RQ sensors show the analog block and the relay; the configuration has the channels the
// sensor reports (at most two), each section open; the TH310 has parameter groups only and
// is not asked for an analog block.
TEST_F(OutputTabTest, EachShippedSensorShowsItsOutputSections)
{
    struct Case {
        const char *signature;
        QStringList sections;
        bool analog;
    };
    const Case cases[] = {
        {"11111114", {"Analog", "Pulse / Alarm"}, true},
        {"33333334", {"Analog", "Pulse / Alarm"}, true},
        {"1900552533", {"Analog", "Alarm"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.signature);
        useSensor(QString::fromLatin1(c.signature));
        output->analogReads = 0;
        auto page = makePage();
        ASSERT_TRUE(page->groups());
        QStringList titles;
        for (ValueListenExpandSection *section : page->groups()->sections())
            titles << section->title();
        EXPECT_EQ(titles, c.sections);
        if (!c.analog) {
            EXPECT_EQ(output->analogReads, 0);
            EXPECT_EQ(page->analogState(), ConfigOutputPage::AnalogState::unavailable);
            EXPECT_TRUE(page->analogFailure().isEmpty());
            continue;
        }
        pageFlag.setValue(true); // "Expand All" reaches the block's own sections
        auto *config = page->findChild<AnaOutConfigView001 *>();
        ASSERT_TRUE(config);
        ASSERT_TRUE(waitUntil([&] { return config->viewModel() && !config->viewModel()->valueTypeList().isEmpty(); }));
        EXPECT_EQ(config->viewModel()->channels().size(), 2);
        EXPECT_EQ(config->findChildren<ValueListenExpandSection *>().size(), 2);
        for (auto *section : config->findChildren<ValueListenExpandSection *>())
            EXPECT_TRUE(section->isExpanded());
        EXPECT_TRUE(page->findChild<AnaOutTestView001 *>());
        EXPECT_TRUE(page->findChild<AlarmOutView001 *>());
        // The page's read, then the control's read of the error behaviour the sensor holds.
        EXPECT_EQ(output->analogReads, 2);
        page.reset();
        EXPECT_FALSE(navigation.expandFlag(ConfigOutputPage::configurationKey)->value());
        EXPECT_FALSE(navigation.expandFlag(ConfigOutputPage::testKey)->value());
    }
}

// One more read when the first gives nothing; after two a failure with "Retry", never a
// configuration without channels; the channels follow the count the sensor reports.
TEST_F(OutputTabTest, AnalogReadRetriesOnceAndShowsAFailureWithRetry)
{
    useSensor(QStringLiteral("11111114"));
    struct Case {
        const char *name;
        std::deque<std::variant<std::optional<mA4_20>, QString>> answers;
        ConfigOutputPage::AnalogState state;
        int reads;
        int channels;
    };
    const Case cases[] = {
        {"second read answers", {std::optional<mA4_20>(), std::optional<mA4_20>(block(1))}, ConfigOutputPage::AnalogState::ready, 2, 1},
        {"nothing twice", {std::optional<mA4_20>()}, ConfigOutputPage::AnalogState::unavailable, 2, 0},
        {"an error twice", {QStringLiteral("no answer")}, ConfigOutputPage::AnalogState::unavailable, 2, 0},
        {"count 0", {std::optional<mA4_20>(block(0))}, ConfigOutputPage::AnalogState::ready, 1, 0},
        {"count 3", {std::optional<mA4_20>(block(3))}, ConfigOutputPage::AnalogState::ready, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        output->analog = c.answers;
        output->analogReads = 0;
        auto page = makePage();
        EXPECT_EQ(page->analogState(), c.state);
        EXPECT_EQ(output->analogReads, c.reads);
        if (c.state == ConfigOutputPage::AnalogState::ready) {
            ASSERT_TRUE(page->analogModel());
            EXPECT_EQ(page->analogModel()->iNumOfChannels, c.channels);
            continue;
        }
        EXPECT_FALSE(page->analogModel());
        EXPECT_FALSE(page->analogFailure().isEmpty());
        navigation.expandFlag(QStringLiteral("Analog"))->setValue(true);
        auto *unavailable = page->findChild<QWidget *>(QStringLiteral("analogUnavailable"));
        ASSERT_TRUE(unavailable);
        auto *retry = unavailable->findChild<QPushButton *>(QStringLiteral("retryButton"));
        ASSERT_TRUE(retry);
        EXPECT_TRUE(page->findChild<ValueListenExpandSection *>(QStringLiteral("analogTestSection")))
            << "the test stays";
        output->analog = {std::optional<mA4_20>(block(2))};
        retry->click();
        ASSERT_TRUE(waitUntil([&] { return page->analogState() == ConfigOutputPage::AnalogState::ready; }));
        EXPECT_TRUE(page->findChild<ValueListenExpandSection *>(QStringLiteral("analogConfigurationSection")));
    }
    output->analog.clear();
}

// The service's lists: the 26 alarm units in unit-number order with "Ncfm", the four pulse
// units, the channel's units by quantity (none for "none", a failure for no quantity).
TEST_F(OutputTabTest, OptionListsAreThoseOfTheOutputs)
{
    useSensor(QStringLiteral("11111114"));
    const DropDownItems alarm = getAlarmUnitOptions();
    ASSERT_EQ(alarm.size(), 26);
    QStringList labels;
    QList<qint64> numbers;
    for (const DropDownItem &item : alarm) {
        labels << item.label;
        numbers << item.value;
    }
    EXPECT_EQ(numbers, (QList<qint64>{1, 2, 10, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 46, 52, 53, 57, 71, 72, 73, 74, 75,
                                      76, 79, 80, 87}));
    EXPECT_EQ(labels[12], QStringLiteral("Ncfm"));
    const DropDownItems pulse = getPulsUnitOptions();
    EXPECT_EQ(pulse, (DropDownItems{{{}, 24}, {{}, 25}, {{}, 26}, {{}, 47}}));
    EXPECT_EQ(pulse.first().label, QStringLiteral("m³"));

    AnaOutConfigServiceImpl001 service(comserv());
    EXPECT_EQ(service.getValueUnitsList(0), DropDownItems{});
    EXPECT_FALSE(service.getValueUnitsList(3)->isEmpty());
    EXPECT_THROW(service.getValueUnitsList(7), Exception) << "no quantity has the number 7";
    // A quantity number from the sensor that names no quantity shows no units.
    auto shared = std::make_shared<AnaOutConfigServiceImpl001>(comserv());
    AnaOutConfigVm001 vm(nullptr, shared);
    AnaOutChannelModel001 unknown;
    unknown.setValueType(7);
    EXPECT_EQ(vm.loadUnits(unknown), DropDownItems{});
    AlarmOutServiceImpl001 relay(comserv());
    const DropDownItems modes = *relay.getRelaisModes();
    ASSERT_EQ(modes.size(), 3);
    EXPECT_EQ(modes[1].label, QStringLiteral("Pulse"));
}

// Choosing "none" as a channel's quantity gives the unit number of no unit, so a save has
// one; a quantity change shows "---" in the scales that were not typed in, and the hint.
TEST_F(OutputTabTest, QuantityChangesMarkTheScalesForARefresh)
{
    useSensor(QStringLiteral("11111114"));
    auto model = std::make_shared<AnaOutConfigModel001>(anaOutConfigFromRecord(block(2)));
    auto service = std::make_shared<AnaOutConfigServiceImpl001>(comserv());
    AnaOutConfigView001 view(service, model);
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.viewModel() && !view.viewModel()->valueTypeList().isEmpty(); }));
    AnaOutConfigVm001 &vm = *view.viewModel();
    vm.onScale4mAChanged(0, 5.0);
    vm.onValueChanged(0, DropDownItem{QStringLiteral("Temperature"), 3});
    const DropDownItems temperatures = *service->getValueUnitsList(3);
    EXPECT_EQ(vm.channels()[0]->iValueUnit, temperatures.first().value);
    auto *channel = view.findChild<QWidget *>(QStringLiteral("channel1"));
    ASSERT_TRUE(channel);
    auto *scale4 = channel->findChild<TextFieldNumWithUnit2 *>(QStringLiteral("scale4mA"));
    auto *scale20 = channel->findChild<TextFieldNumWithUnit2 *>(QStringLiteral("scale20mA"));
    EXPECT_EQ(scale4->valueText(), QStringLiteral("5.00")) << "a typed scale keeps its value";
    EXPECT_EQ(scale20->valueText(), QStringLiteral("---"));
    EXPECT_FALSE(scale20->isEnabled());
    EXPECT_FALSE(channel->findChild<QLabel *>(QStringLiteral("scaleHint"))->isHidden());

    vm.onValueChanged(1, DropDownItem{QStringLiteral("none"), 0});
    EXPECT_EQ(vm.channels()[1]->iValueUnit, 0);
    EXPECT_EQ(model->channelsList[0]->iValueType, 1) << "the page's record holds the sensor's values";
}

// The relay's fields per mode and their arrangement by the window's width.
TEST_F(OutputTabTest, RelayFieldsFollowTheModeAndTheWindowWidth)
{
    useSensor(QStringLiteral("11111114"));
    QWidget window;
    auto *view = new AlarmOutView001(std::make_shared<AlarmOutServiceImpl001>(comserv()), &window);
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return view->viewModel() && !view->viewModel()->modeList().isEmpty(); }));
    AlarmOutVm001 &vm = *view->viewModel();
    EXPECT_EQ(vm.model().iRelaisModeIdx, 2); // the simulator's alarm output
    auto *value = view->findChild<QWidget *>(QStringLiteral("alarmValue"));
    auto *direction = view->findChild<QWidget *>(QStringLiteral("alarmDirection"));
    auto *hysteresis = view->findChild<QWidget *>(QStringLiteral("alarmHysteresis"));
    const auto rows = [&] {
        QCoreApplication::processEvents();
        return std::make_tuple(value->y() == direction->y(), direction->y() == hysteresis->y());
    };
    for (const auto &[width, valueBeside, directionBeside] :
         {std::make_tuple(800, true, true), std::make_tuple(600, false, true), std::make_tuple(400, false, false)}) {
        SCOPED_TRACE(width);
        window.resize(width, 600);
        ASSERT_TRUE(waitUntil([&] { return window.width() == width; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(rows(), std::make_tuple(valueBeside, directionBeside));
    }
    vm.model().setRelaisModeIdx(1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->findChild<QWidget *>(QStringLiteral("pulseValue"))->isHidden());
    EXPECT_TRUE(value->isHidden());
    vm.model().setRelaisModeIdx(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->findChild<QWidget *>(QStringLiteral("pulseValue"))->isHidden());
}

// Closing the test section leaves factory mode, and only when a send entered it.
TEST_F(OutputTabTest, ClosingTheTestSectionEndsTheTest)
{
    useSensor(QStringLiteral("11111114"));
    auto page = makePage();
    navigation.expandFlag(QStringLiteral("Analog"))->setValue(true);
    ObservableBool *test = navigation.expandFlag(ConfigOutputPage::testKey);
    test->setValue(true);
    auto *view = page->findChild<AnaOutTestView001 *>();
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return view->viewModel() && !view->viewModel()->unitList().isEmpty(); }));
    view->viewModel()->setDfTest4_20mA(12.5);
    runTask(view->viewModel()->setTest4_20maValue());
    EXPECT_EQ(output->factoryModes, QStringList{QStringLiteral("set")});
    EXPECT_EQ(script->writes.last().first, QStringLiteral("Id4_20mA_I"));
    test->setValue(false);
    ASSERT_TRUE(waitUntil([&] { return output->factoryModes.size() == 2; }));
    EXPECT_EQ(output->factoryModes.last(), QStringLiteral("quit"));
    // Opened and closed without a send: factory mode is not touched.
    test->setValue(true);
    test->setValue(false);
    page.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(output->factoryModes.size(), 2);
}
