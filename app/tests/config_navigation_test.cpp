// "Jump To Section": the section tables, the navigation each family gets, the sheet over
// every tab of every shipped sensor configuration (each entry opens and scrolls to a
// section that exists, none is left out), the wait and the scroll, the keyboard path from
// the app bar, and the lifetime of a connection's navigation in the main window.

#include "settings_tab_support.h"

#include "app_menu/home_view_model.h"
#include "constants/constants.h"
#include "home_page.h"
#include "models/configuration/config_navigation_state.h"
#include "pages/config_params/config_groups_view.h"
#include "pages/configuration/configuration_page.h"
#include "pages/configuration/dynamic_settings_page.h"
#include "pages/feature_groups/feature_group_page.h"
#include "utils/config_navigation/config_navigation.h"
#include "utils/config_navigation/section_sheet.h"

#include "qr_platform/screen_wake_lock.h"
#include "qr_utils/async.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"

#include <QApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace ConfigSections;

namespace {

// A table as text: "Title: Sub, Sub | Title | ...".
QString listing(ConfigNavigator &table)
{
    // Asks the table for its groups with {2, 2} and writes each group's name, then its sub-group
    // names after a colon, with groups joined by " | ". A group "Analog" with "Channel 1" and
    // "Channel 2" becomes "Analog: Channel 1, Channel 2". Groups without sub-groups get no colon.
    QStringList groups;
    for (const SectionGroup &group : table.getSectionGroups({2, 2})) {
        QString line = table.getGroupName(group.group);
        QStringList subs;
        for (const SectionValue &sub : group.subGroups)
            subs << table.getSubGroupName(sub);
        if (!subs.isEmpty())
            line += QStringLiteral(": ") + subs.join(QStringLiteral(", "));
        groups << line;
    }
    return groups.join(QStringLiteral(" | "));
}

// Section keys in entry order. The tests compare them with section titles and expected display
// names, so a key here is the title the tab shows.
QStringList keysOf(const QList<SectionEntry> &entries)
{
    QStringList keys;
    for (const SectionEntry &entry : entries)
        keys << entry.sectionKey;
    return keys;
}

// The sheet open over the window, if any.
SectionSheet *openSheet()
{
    // Returns the first visible SectionSheet among the top-level widgets, or null. A null result
    // is how the tests see that the sheet has closed.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *sheet = qobject_cast<SectionSheet *>(top); sheet && sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

// Every entry of the sheet, groups followed by their sub-entries.
QList<QTreeWidgetItem *> itemsOf(QTreeWidget *list)
{
    // The iterator walks depth first: each group, then its children, then the next group. An index
    // into this list therefore picks out groups and sub-entries alike, in the order the sheet
    // lists them.
    QList<QTreeWidgetItem *> items;
    for (QTreeWidgetItemIterator it(list); *it; ++it)
        items << *it;
    return items;
}

// The section scroll is found by its object name among the scroll bar's children. Only a running
// animation counts, so one that has already finished is ignored.
QPropertyAnimation *runningScroll(QScrollArea *area)
{
    for (auto *scroll : area->verticalScrollBar()->findChildren<QPropertyAnimation *>(QStringLiteral("sectionScroll"))) {
        if (scroll->state() == QAbstractAnimation::Running)
            return scroll;
    }
    return nullptr;
}

} // namespace

// Every navigation table is listed with {2, 2} and compared as an exact string, so both the order
// and the wording of groups and sub-groups are checked. The Profibus sub-groups appear in their
// "Enum.value" form because these tables give them no title.
TEST(SectionTables, EveryTableHasItsGroupsSubGroupsAndTitlesInOrder)
{
    const struct {
        std::shared_ptr<ConfigNavigator> table;
        const char *listing;
    } cases[] = {
        {std::make_shared<RqSettingsNavigation>(),
         "General | Gas | Units | Parameter | Zero-Point Adjustment | Average Values"},
        {std::make_shared<RqOutputNavigation>(),
         "Analog: Channel 1, Channel 2, Test 4-20mA, Error Behaviour | Pulse / Alarm: Pulse / Alarm"},
        {std::make_shared<RqInterfaceNavigation>(),
         "Modbus Settings | MBus Settings: Interface, Values | Profibus-Dp Settings: "
         "ProfibusSettingsGroupsEnum.interface, ProfibusSettingsGroupsEnum.value | Ethernet Settings: General, "
         "Modbus TCP | Display Settings"},
        {std::make_shared<RqExpertNavigation>(),
         "General | Parameter: Offset, Filter, Press Type | Calibrate Touch Buttons | Reset To Factory Defaults | "
         "Calibrate Direction | Optional: Calibrate Touch Buttons, Calibrate Direction, Raw Data Logging, "
         "Condensate Heater Settings, Advanced Service Menu"},
        {std::make_shared<ThSettingsNavigation>(),
         "General Settings | System Pressure: System Pressure, Internal Pressure Sensor | One Point Calibration"},
        {std::make_shared<ThOutputNavigation>(),
         "Analog: Channel 1, Channel 2, Error Behaviour | Alarm: Channel 1, Channel 2"},
        {std::make_shared<ThInterfaceNavigation>(),
         "Modbus Settings | MBus Settings: Interface, Values | Profibus-Dp Settings: "
         "ProfibusSettingsGroupsEnum.interface, ProfibusSettingsGroupsEnum.value | Ethernet Settings: General, "
         "Modbus TCP, Established Connection | Display Settings: General, Units"},
        {std::make_shared<ThServiceNavigation>(),
         "FilterGrade | Humidity: Humidity Calibration, Temperature Calibration Point | Ambient Temperature | "
         "Analog Output | Auto-Calibration/Boundary: Auto Calibration, Stability Criteria, Temperature Compensation, "
         "Boundary | Standard Offset | One-Point Calibration"},
        {std::make_shared<TbSettingsNavigation>(), "General Settings | Selected Oil"},
        {std::make_shared<TbServiceNavigation>(), "Oil Parameters | Calibration"},
        {std::make_shared<LwSettingsNavigation>(),
         "General Settings | System Pressure: System Pressure, Internal Pressure Sensor | One Point Calibration | "
         "User Offsets"},
        {std::make_shared<LwServiceNavigation>(),
         "FilterGrade | Humidity: Humidity Calibration, Temperature Calibration Point | Ambient Temperature | "
         "Analog Output | Auto-Calibration/Boundary: Auto Calibration, Stability Criteria, Temperature Compensation, "
         "Boundary | Standard Offset | One-Point Calibration | Factory Offsets"},
        {std::make_shared<NpServiceNavigation>(),
         "Analog Output | PID Calibration: Calibration Parameter, Calibration Description, Calibration Item | "
         "PID Calibration Adjustment"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(listing(*c.table).toStdString(), c.listing);
}

// A value the table has no entry for gets the text "Enumeration.value". The match depends on the
// enumeration as well as the position, so a TH value at the same position as an RQ group is still
// not found.
TEST(SectionTables, ValuesOutsideATableGetTheirTextForms)
{
    RqSettingsNavigation settings;
    EXPECT_EQ(settings.getGroupName(RqOutputGroupsEnum::analog), QStringLiteral("RqOutputGroupsEnum.analog"));
    EXPECT_EQ(settings.getGroupName(RqSettingsGroupsEnum::avgValues), QStringLiteral("Average Values"));
    // Same position, other enumeration: not the table's group.
    EXPECT_EQ(settings.getGroupName(ThSettingsGroupsEnum::generalSett), QStringLiteral("ThSettingsGroupsEnum.generalSett"));
    TbServiceNavigation tbService;
    EXPECT_EQ(tbService.getSubGroupName(TbServiceGroupsEnum::calibration), QStringLiteral("TbServiceGroupsEnum.calibration"));
    EXPECT_EQ(tbService.getSubGroupName(NpCalibrationEnum::item), QStringLiteral("NpCalibrationEnum.item"));

    // The TH output table says "Alarm" where the RQ one says "Pulse / Alarm", for the same key.
    EXPECT_EQ(ThOutputNavigation().getGroupName(RqOutputGroupsEnum::pulseAlarm), QStringLiteral("Alarm"));
    EXPECT_EQ(RqOutputNavigation().getGroupName(RqOutputGroupsEnum::pulseAlarm), QStringLiteral("Pulse / Alarm"));
    // Both interface tables give Profibus the sub-groups interface and value.
    for (std::shared_ptr<ConfigNavigator> table :
         {std::shared_ptr<ConfigNavigator>(new RqInterfaceNavigation), std::shared_ptr<ConfigNavigator>(new ThInterfaceNavigation)}) {
        const SectionGroups groups = table->getSectionGroups({2, 2});
        EXPECT_EQ(groups.at(2).group, SectionValue(RqInterfaceGroupsEnum::profibusSettings));
        EXPECT_EQ(groups.at(2).subGroups, (QList<SectionValue>{ProfibusSettingsGroupsEnum::interface,
                                                               ProfibusSettingsGroupsEnum::value}));
    }

    // A new list on every call; the output tables keep the counts handed in.
    RqOutputNavigation output;
    EXPECT_FALSE(output.info());
    SectionGroups first = output.getSectionGroups({3, 1});
    first[0].subGroups.clear();
    EXPECT_EQ(output.getSectionGroups({3, 1}).at(0).subGroups.size(), 4);
    ASSERT_TRUE(output.info());
    EXPECT_EQ(output.info()->analogChannels, 3);
    EXPECT_EQ(output.info()->alarmChannels, 1);
}

// Each family maps to a navigation name and a set of pages. RQ, RK and RW share RqNavigation
// without the service page. TH, GEQ, RY and the unknown family get ThNavigation with all five
// pages. NP has no settings page. Navigators and states must each have exactly those pages as
// keys, in this order, and state() is null for any other page.
TEST(SectionTables, EachFamilyGetsItsNavigationWithAStatePerTable)
{
    using P = ConfigPageEnum;
    const QList<P> all{P::settings, P::output, P::interface, P::service, P::expert};
    const struct {
        DeviceFamilyEnum family;
        const char *navigation;
        QList<P> pages;
    } cases[] = {
        {DeviceFamilyEnum::RQ, "RqNavigation", {P::settings, P::output, P::interface, P::expert}},
        {DeviceFamilyEnum::RK, "RqNavigation", {P::settings, P::output, P::interface, P::expert}},
        {DeviceFamilyEnum::RW, "RqNavigation", {P::settings, P::output, P::interface, P::expert}},
        {DeviceFamilyEnum::TH, "ThNavigation", all},
        {DeviceFamilyEnum::GEQ, "ThNavigation", all},
        {DeviceFamilyEnum::RY, "ThNavigation", all},
        {DeviceFamilyEnum::unknown, "ThNavigation", all},
        {DeviceFamilyEnum::TB, "TbNavigation", all},
        {DeviceFamilyEnum::LW, "LwNavigation", all},
        {DeviceFamilyEnum::NP, "NpNavigation", {P::output, P::interface, P::service, P::expert}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.navigation);
        ConfigNavigation navigation(c.family, {2, 2});
        EXPECT_EQ(navigation.familyNavigation(), QLatin1String(c.navigation));
        EXPECT_EQ(navigation.configNavigationManager().navigators.keys(), c.pages);
        EXPECT_EQ(navigation.configNavigationManager().states.keys(), c.pages);
        for (P page : all)
            EXPECT_EQ(navigation.state(page) != nullptr, c.pages.contains(page));
    }
    // A state made from a table: each group, then its sub-groups, with a flag that is off.
    ConfigNavigation rq(DeviceFamilyEnum::RQ, {2, 2});
    ConfigNavigationState *output = rq.state(P::output);
    EXPECT_EQ(output->keys(), (QStringList{"RqOutputGroupsEnum.analog", "RqAnalogGroupsEnum.channel1",
                                           "RqAnalogGroupsEnum.channel2", "RqAnalogGroupsEnum.test4_20ma",
                                           "RqAnalogGroupsEnum.errorBehaviour", "RqOutputGroupsEnum.pulseAlarm",
                                           "RqPulseAlarmEnum.pulseAlarm"}));
    for (ObservableBool *flag : output->flags())
        EXPECT_FALSE(flag->value());
    // A page the navigation lacks shows no sheet and has no entries.
    EXPECT_TRUE(rq.sectionEntries(P::service).isEmpty());
    QWidget window;
    rq.showSectionNavigator(P::service, &window);
    EXPECT_EQ(openSheet(), nullptr);
}

// Fixture for the sheet tests. Delays are scaled to 0.001, so the 200 ms scroll wait takes a
// fraction of a millisecond, and the observer records every requested duration in waits. TearDown
// closes any sheet still open and restores the observer and the saved scale before the base
// fixture is torn down.
class ConfigNavigationTest : public SettingsTabFixture {
protected:
    void SetUp() override
    {
        SettingsTabFixture::SetUp();
        m_scale = delayScale();
        setDelayScale(0.001);
        setDelayObserver([this](std::chrono::milliseconds asked, std::chrono::milliseconds) { waits << asked; });
    }
    void TearDown() override
    {
        if (SectionSheet *sheet = openSheet())
            sheet->reject();
        setDelayObserver({});
        setDelayScale(m_scale);
        SettingsTabFixture::TearDown();
    }

    // Shows the tab and waits until its sections are there.
    ConfigGroupsView *showTab(ConfigurationPage &page, ConfigPageEnum tab)
    {
        // Selects the tab by its position in page.tabs(), then waits until the tab page holds a
        // visible ConfigGroupsView. A DynamicSettingsPage and a FeatureGroupPage each expose their
        // groups, so both kinds are searched.
        page.showTab(int(page.tabs().indexOf(tab)));
        ConfigGroupsView *groups = nullptr;
        waitUntil([&] {
            if (auto *settings = page.tabPage()->findChild<DynamicSettingsPage *>())
                groups = settings->groups();
            else if (auto *frame = page.tabPage()->findChild<FeatureGroupPage *>())
                groups = frame->groups();
            return groups && groups->isVisible();
        });
        return groups;
    }
    static QScrollArea *scrollAreaOf(ConfigurationPage &page)
    {
        for (auto *area : page.findChildren<QScrollArea *>()) {
            if (area->widget() == page.tabPage())
                return area;
        }
        return nullptr;
    }

    // Requested delays, in the order they were asked, as given to the delay observer before
    // scaling.
    QList<std::chrono::milliseconds> waits;

private:
    // Delay scale in effect before SetUp, put back in TearDown.
    double m_scale = 1.0;
};

// For each shipped sensor and each of its tabs: the sheet lists exactly the table's
// entries whose section the tab shows, in table order; a tap on any entry or sub-entry
// closes the sheet, opens the entry's section and scrolls to it. The sections the
// tables do not name are listed per tab.
TEST_F(ConfigNavigationTest, EveryEntryOfEveryShippedConfigurationReachesItsSection)
{
    using P = ConfigPageEnum;
    // For each shipped sensor configuration and tab: the titles the sheet must list, in table
    // order, and the section titles on the tab that the table does not name. Sensors are passed to
    // useSensor by these signatures.
    const struct {
        const char *signature;
        P tab;
        QStringList entries;
        QStringList notInTable;
    } cases[] = {
        {"11111114", P::settings, {"General", "Gas", "Units", "Parameter", "Zero-Point Adjustment", "Average Values"}, {"Password"}},
        {"11111114", P::output, {"Analog", "Pulse / Alarm"}, {}},
        {"11111114", P::interface, {"Modbus Settings", "Ethernet Settings", "Display Settings"}, {}},
        {"11111114", P::expert, {"General", "Parameter", "Reset To Factory Defaults", "Optional"}, {}},
        {"1900552533", P::settings, {"General Settings", "System Pressure", "One Point Calibration"}, {}},
        {"1900552533", P::output, {"Analog", "Alarm"}, {}},
        {"1900552533", P::interface, {"Modbus Settings", "Display Settings"}, {}},
        {"1900552533", P::expert, {"General", "Parameter", "Reset To Factory Defaults", "Optional"}, {}},
        {"33333333", P::settings, {"General", "Gas", "Units", "Parameter", "Zero-Point Adjustment", "Average Values"}, {"Password"}},
        {"33333333", P::output, {"Analog", "Pulse / Alarm"}, {}},
        {"33333333", P::interface,
         {"Modbus Settings", "MBus Settings", "Profibus-Dp Settings", "Ethernet Settings", "Display Settings"}, {}},
        {"33333333", P::expert,
         {"General", "Parameter", "Calibrate Touch Buttons", "Reset To Factory Defaults", "Calibrate Direction", "Optional"}, {}},
        {"33333334", P::settings, {"General", "Gas", "Units", "Parameter", "Zero-Point Adjustment", "Average Values"}, {"Password"}},
        {"33333334", P::output, {"Analog", "Pulse / Alarm"}, {}},
        {"33333334", P::interface,
         {"Modbus Settings", "MBus Settings", "Profibus-Dp Settings", "Ethernet Settings", "Display Settings"}, {}},
        {"33333334", P::expert,
         {"General", "Parameter", "Calibrate Touch Buttons", "Reset To Factory Defaults", "Calibrate Direction", "Optional"}, {}},
    };
    QString loaded;
    std::unique_ptr<ConfigurationPage> page;
    QList<P> covered;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.signature) + " tab " + std::to_string(int(c.tab)));
        // Cases are grouped by signature, so each sensor is loaded and its page built only once.
        // The old page is destroyed before the next sensor is chosen.
        if (loaded != QLatin1String(c.signature)) {
            page.reset();
            loaded = QString::fromLatin1(c.signature);
            useSensor(loaded);
            page = std::make_unique<ConfigurationPage>(scope);
            page->resize(900, 420);
            page->show();
            covered.clear();
        }
        covered << c.tab;
        ConfigGroupsView *groups = showTab(*page, c.tab);
        ASSERT_TRUE(groups);
        ConfigNavigation *navigation = page->sections();
        ConfigNavigationState *state = page->navigation(c.tab);
        QScrollArea *area = scrollAreaOf(*page);
        ASSERT_TRUE(area);

        // None missing, none dead: the entries are the table's groups the tab shows.
        const QList<SectionEntry> entries = navigation->sectionEntries(c.tab);
        EXPECT_EQ(keysOf(entries), c.entries);
        QStringList notInTable;
        for (ValueListenExpandSection *section : groups->sections()) {
            if (!keysOf(entries).contains(section->title()))
                notInTable << section->title();
        }
        EXPECT_EQ(notInTable, c.notInTable);

        // The sheet is opened once just to count its items, then closed. Each item is then tapped
        // on a freshly opened sheet, so every index is tried.
        navigation->showSectionNavigator(c.tab, page.get());
        SectionSheet *sheet = openSheet();
        ASSERT_TRUE(sheet);
        const int count = int(itemsOf(sheet->list()).size());
        sheet->reject();
        for (int i = 0; i < count; ++i) {
            // Before each tap, every expand flag is cleared and the view is scrolled to the
            // bottom. Each tap must therefore both expand its section and scroll back up to it
            // from a known position.
            for (ObservableBool *flag : state->flags())
                flag->setValue(false);
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            navigation->showSectionNavigator(c.tab, page.get());
            QPointer<SectionSheet> shown = openSheet();
            ASSERT_TRUE(shown);
            QTreeWidgetItem *item = itemsOf(shown->list()).at(i);
            // A sub-entry resolves to its parent's text: tapping it opens and scrolls to the
            // group's section.
            const QString key = item->parent() ? item->parent()->text(0) : item->text(0);
            SCOPED_TRACE(item->text(0).toStdString());
            // The item is scrolled into view first, because the click lands at the centre of its
            // visual rectangle in the viewport.
            shown->list()->scrollToItem(item);
            QTest::mouseClick(shown->list()->viewport(), Qt::LeftButton, {},
                              shown->list()->visualItemRect(item).center());
            // The sheet may already be deleted; a null pointer or a hidden sheet both count as
            // closed.
            EXPECT_TRUE(!shown || !shown->isVisible()) << "a tap closes the sheet";
            ValueListenExpandSection *section = groups->section(key);
            ASSERT_TRUE(section);
            EXPECT_TRUE(section->isExpanded());
            EXPECT_TRUE(state->expandFlag(key)->value());
            QPropertyAnimation *scroll = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (scroll = runningScroll(area)) != nullptr; }));
            const int top = section->mapTo(area->widget(), QPoint(0, 0)).y();
            // The animation ends at the section's top in content coordinates, clamped to the
            // scroll bar's range. A top of 900 with a maximum of 600 ends at 600.
            EXPECT_EQ(scroll->endValue().toInt(), std::clamp(top, 0, area->verticalScrollBar()->maximum()));
            // The animation is jumped straight to its end rather than waited for.
            scroll->setCurrentTime(scroll->duration());
            EXPECT_EQ(area->verticalScrollBar()->value(), std::min(top, area->verticalScrollBar()->maximum()));
            // The section's top must be visible, with its visible region starting at 0, unless it
            // lies below the furthest scroll position.
            EXPECT_TRUE(section->visibleRegion().boundingRect().top() == 0 || top > area->verticalScrollBar()->maximum())
                << "the section's top is in view";
        }
    }
}

TEST_F(ConfigNavigationTest, TheSheetListsGroupsAndOpenSubEntriesIndentedAndScrollsAfterItsWait)
{
    useSensor(QStringLiteral("33333334"));
    ConfigurationPage page(scope);
    page.resize(900, 420);
    page.show();
    ConfigNavigation *navigation = page.sections();

    // A navigation whose sections are not shown (a tab still reading what it shows) says so.
    ConfigNavigation unused(DeviceFamilyEnum::RQ, {2, 2});
    unused.showSectionNavigator(ConfigPageEnum::settings, &page);
    ASSERT_TRUE(openSheet());
    EXPECT_FALSE(openSheet()->list()->isVisible());
    EXPECT_TRUE(openSheet()->findChild<QLabel *>(QStringLiteral("noSectionsText"))->isVisible());
    openSheet()->reject();

    // Settings: six plain entries.
    showTab(page, ConfigPageEnum::settings);
    navigation->showSectionNavigator(ConfigPageEnum::settings, &page);
    SectionSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    // Six top-level items and six items in all means no sub-entries, and the list carries the
    // accessible name "Jump To Section".
    EXPECT_EQ(sheet->list()->topLevelItemCount(), 6);
    EXPECT_EQ(itemsOf(sheet->list()).size(), 6);
    EXPECT_EQ(sheet->list()->accessibleName(), QStringLiteral("Jump To Section"));
    // Escape closes it without a choice.
    QTest::keyClick(sheet->list(), Qt::Key_Escape);
    EXPECT_FALSE(openSheet());
    EXPECT_TRUE(waits.isEmpty());

    // Expert: "Parameter" and "Optional" open from the start, their entries 16 further in.
    showTab(page, ConfigPageEnum::expert);
    navigation->showSectionNavigator(ConfigPageEnum::expert, &page);
    sheet = openSheet();
    ASSERT_TRUE(sheet);
    QStringList expandable;
    // Only groups with children are checked: each must start expanded, and each child must sit 16
    // pixels to the right of its group.
    for (int i = 0; i < sheet->list()->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = sheet->list()->topLevelItem(i);
        if (group->childCount() == 0)
            continue;
        expandable << group->text(0);
        EXPECT_TRUE(group->isExpanded());
        for (int j = 0; j < group->childCount(); ++j)
            EXPECT_EQ(sheet->list()->visualItemRect(group->child(j)).left() - sheet->list()->visualItemRect(group).left(), 16);
    }
    EXPECT_EQ(expandable, (QStringList{"Parameter", "Optional"}));
    // The sheet is at most 640 wide, and its bottom edge matches the page's bottom edge in global
    // coordinates.
    EXPECT_LE(sheet->width(), 640);
    EXPECT_EQ(sheet->geometry().bottom(), page.mapToGlobal(QPoint(0, page.height() - 1)).y());

    // A sub-entry opens its group; the page scrolls after 200 ms and a frame, over 200 ms,
    // easing in and out.
    QTreeWidgetItem *rawDataLogging = sheet->list()->findItems(QStringLiteral("Raw Data Logging"),
                                                              Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_TRUE(rawDataLogging);
    // choose() takes the same path as a tap. Picking a sub-entry sets its group's expand flag, and
    // after the delay a scroll animation starts.
    sheet->choose(rawDataLogging);
    EXPECT_TRUE(page.navigation(ConfigPageEnum::expert)->expandFlag(QStringLiteral("Optional"))->value());
    QScrollArea *area = scrollAreaOf(page);
    QPropertyAnimation *scroll = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (scroll = runningScroll(area)) != nullptr; }));
    // Exactly one wait is asked for, of scrollDelay, which is 200 ms; the fixture's scale shortens
    // the real wait.
    EXPECT_EQ(waits, QList<std::chrono::milliseconds>{ConfigNavigation::scrollDelay});
    EXPECT_EQ(ConfigNavigation::scrollDelay, std::chrono::milliseconds(200));
    EXPECT_EQ(scroll->duration(), 200);
    // The Bezier easing is sampled at two points: about 0.13 at a quarter of the way and 0.5 at
    // half way.
    EXPECT_EQ(scroll->easingCurve().type(), QEasingCurve::BezierSpline);
    EXPECT_NEAR(scroll->easingCurve().valueForProgress(0.25), 0.13, 0.02);
    EXPECT_NEAR(scroll->easingCurve().valueForProgress(0.5), 0.5, 0.01);
    const int end = scroll->endValue().toInt();
    EXPECT_GT(end, 0);
    // The scroll runs to its end by itself (and the animation goes with it).
    ASSERT_TRUE(waitUntil([&] { return !runningScroll(area); }));
    EXPECT_EQ(area->verticalScrollBar()->value(), end);

    // A key no section carries, or a section that is gone, changes nothing.
    waits.clear();
    runTask(navigation->scrollToSection(ConfigPageEnum::expert, QStringLiteral("No Such Group")));
    showTab(page, ConfigPageEnum::output); // the expert sections go
    runTask(navigation->scrollToSection(ConfigPageEnum::expert, QStringLiteral("General")));
    EXPECT_FALSE(page.navigation(ConfigPageEnum::expert)->expandFlag(QStringLiteral("General"))->value());
    EXPECT_TRUE(waits.isEmpty());
}

// The main window: the sheet opens from the app bar by keyboard, Enter on an entry opens
// its section; each connection makes a new navigation, and the old one is released only
// after the configuration page using it is gone.
TEST_F(ConfigNavigationTest, TheMainWindowOpensTheSheetByKeyboardAndKeepsANavigationPerConnection)
{
    // The download server and the screen wake lock are replaced for the test, and German is set as
    // the language. The names checked below are still the English ones.
    constants::setDownloadServerForTests(QStringLiteral("http://127.0.0.1:9"));
    ScreenWakeLock::setInstance(std::make_unique<FakeScreenWakeLock>());
    useSensor(QStringLiteral("11111114"));
    AppLocalizations::instance().setLanguageCode(QStringLiteral("de"));
    auto home = std::make_unique<HomePage>(LogTarget{false}, scope);
    home->resize(1100, 720);
    home->show();
    // Each onSensorConnected gives the view model a new navigation. A weak_ptr follows it without
    // keeping it alive.
    home->onSensorConnected();
    std::weak_ptr<ConfigNavigation> first = home->viewModel().configNavigation();
    ASSERT_FALSE(first.expired());
    // Changing the menu page is asynchronous, so the task runs detached and the test polls until
    // the current page is a ConfigurationPage using that navigation.
    runDetached(home->onMenuItemChanged(int(home->viewModel().menuPages().indexOf(MenuPageEnum::config))));
    QPointer<ConfigurationPage> page;
    ASSERT_TRUE(waitUntil([&] { return (page = qobject_cast<ConfigurationPage *>(home->currentPage())) != nullptr; }));
    EXPECT_EQ(page->sections(), first.lock().get());

    QToolButton *jump = nullptr;
    // The jump button is polled for among the page action buttons by its object name, because it
    // appears only once the page has set them up.
    ASSERT_TRUE(waitUntil([&] {
        for (QToolButton *button : home->pageActionButtons())
            if (button->objectName() == QLatin1String("jumpToSectionButton"))
                jump = button;
        return jump != nullptr;
    }));
    EXPECT_EQ(jump->accessibleName(), QStringLiteral("Jump To Section"));
    // The button takes Tab focus, Space opens the sheet, and focus moves to the sheet's list.
    EXPECT_TRUE(jump->focusPolicy() & Qt::TabFocus);
    jump->setFocus();
    QTest::keyClick(jump, Qt::Key_Space);
    SectionSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = openSheet()) != nullptr; }));
    EXPECT_EQ(QApplication::focusWidget(), sheet->list());
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Jump To Section"));
    // Down then Return picks the second settings entry, which must set the "Gas" expand flag and
    // close the sheet.
    QTest::keyClick(sheet->list(), Qt::Key_Down);
    QTest::keyClick(sheet->list(), Qt::Key_Return);
    EXPECT_FALSE(openSheet());
    EXPECT_TRUE(page->navigation(ConfigPageEnum::settings)->expandFlag(QStringLiteral("Gas"))->value());

    // A new connection: a new navigation; the old one goes after its page.
    QPointer<ConfigNavigation> old = first.lock().get();
    QPointer<QWidget> oldSections = page->tabPage();
    bool sectionsGoneFirst = false;
    QObject::connect(old, &QObject::destroyed, [&] { sectionsGoneFirst = oldSections.isNull(); });
    // After reconnecting, the view model holds a new navigation, but the old one survives while
    // the page it belongs to is shown. It must be destroyed later, and only after that page.
    home->onSensorConnected();
    EXPECT_NE(home->viewModel().configNavigation().get(), old.data());
    EXPECT_FALSE(old.isNull()) << "the page shown still uses it";
    ASSERT_TRUE(waitUntil([&] { return old.isNull(); }));
    EXPECT_TRUE(sectionsGoneFirst);
    EXPECT_TRUE(page.isNull());
    // The configuration page that replaces it uses the new navigation.
    ASSERT_TRUE(waitUntil([&] { return (page = qobject_cast<ConfigurationPage *>(home->currentPage())) != nullptr; }));
    EXPECT_EQ(page->sections(), home->viewModel().configNavigation().get());
    home.reset();
}
