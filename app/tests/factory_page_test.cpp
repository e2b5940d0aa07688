// The factory page on a value-keeping simulator: each tab of each shipped sensor lists its
// factory groups in file order with the forms and the register tool in their sections;
// parameter groups load when opened and go with the tab; a failed load offers "Retry";
// names the page has no form for show a notice naming them.

#include "settings_tab_support.h"

#include "app_test_fixture.h"

#include "models/configuration/config_navigation_state.h"
#include "pages/config_params/config_groups_view.h"
#include "pages/config_params/dynamic_param_group_view.h"
#include "pages/factory/fac_normcurve_writer_view001.h"
#include "pages/factory_forms/basic_data_form.h"
#include "pages/factory_forms/form_kit.h"
#include "pages/factory_page/dynamic_factory_section_page.h"
#include "pages/factory_page/factory_page.h"
#include "pages/register_tool/modbus_register_tool_view.h"
#include "shared/app_config.h"
#include "shared/keep_alive_reader.h"

#include "qr_widgets/common/frames.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

namespace {

QStringList titles(const DynamicFactorySectionPage &page)
{
    QStringList out;
    for (ValueListenExpandSection *section : page.findChildren<ValueListenExpandSection *>()) {
        if (section->parentWidget() == page.groups() || section == page.registerToolSection())
            out << section->title();
    }
    return out;
}

// The group names of one factory list of a shipped configuration file, in file order.
QStringList fileGroupNames(const QString &signature, const char *key)
{
    QFile file(sourceDir() + QStringLiteral("/assets/data/senscfg/%1_en.json").arg(signature));
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read %1").arg(file.fileName())};
    QStringList names;
    for (const QJsonValue &group : QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String(key)).toArray())
        names << group.toObject().value(QStringLiteral("name")).toString();
    return names;
}

Config featureGroup(const QString &name, const QStringList &features)
{
    Config group{name, {}, {}, QList<FeatureConfig>{}};
    for (const QString &feature : features)
        group.feature->append(FeatureConfig{{}, feature, {}, {}});
    return group;
}

} // namespace

class FactoryPageTest : public SettingsTabFixture {
protected:
    void SetUp() override
    {
        SettingsTabFixture::SetUp();
        AppConfig::create(QStringLiteral("Kelvio"), QStringLiteral("1.0.0"), Edition::internal);
    }

    std::unique_ptr<FactoryPage> makePage()
    {
        auto page = std::make_unique<FactoryPage>(scope);
        page->resize(1100, 900);
        page->show();
        return page;
    }
    static void open(ValueListenExpandSection *section, bool open = true)
    {
        if (section->isExpanded() != open)
            section->toggle();
    }
};

// Every shipped sensor, every tab: the sections are the file's groups in its order (the
// Special tab ends with the register tool); each feature section holds one form per feature
// entry, the register tool section the tool. Each tab keeps the link busy every 10 s.
TEST_F(FactoryPageTest, EachTabOfEachShippedSensorListsItsGroupsInFileOrderWithTheirForms)
{
    const char *keys[] = {"settingsFactory", "calibrFactory", "interfaceFactory", "specialFactory"};
    for (const char *signature : {"11111114", "1900552533", "33333333", "33333334"}) {
        SCOPED_TRACE(signature);
        useSensor(QString::fromLatin1(signature));
        auto page = makePage();
        ASSERT_EQ(page->tabBar()->count(), 4);
        for (int tab = 0; tab < 4; ++tab) {
            SCOPED_TRACE(keys[tab]);
            page->tabBar()->setCurrentIndex(tab);
            DynamicFactorySectionPage *section = page->sectionPage();
            ASSERT_TRUE(section);
            QStringList expected = fileGroupNames(QString::fromLatin1(signature), keys[tab]);
            if (tab == 3)
                expected << QStringLiteral("Modbus Register Tool");
            EXPECT_EQ(titles(*section), expected);
            EXPECT_TRUE(section->keepAlive()->isActive());
            EXPECT_EQ(section->keepAlive()->interval(), KeepAliveReader::period);

            for (const Config &group : DynamicFactorySectionPage::groupsOf(sensor(), section->section())) {
                if (!group.feature || group.feature->isEmpty())
                    continue;
                ValueListenExpandSection *box = section->groups()->section(group.name);
                open(box);
                ASSERT_TRUE(box->content());
                const int forms = int(box->content()->findChildren<FactoryFormView *>().size() +
                                      box->content()->findChildren<FacNormcurveWriterView001 *>().size());
                EXPECT_EQ(forms, group.feature->size()) << group.name.toStdString();
                EXPECT_FALSE(box->content()->findChild<QWidget *>(QStringLiteral("unknownFeatureNotice")));
                open(box, false);
                EXPECT_FALSE(box->content());
            }
            if (tab == 3) {
                open(section->registerToolSection());
                ASSERT_TRUE(section->registerToolSection()->content());
                EXPECT_TRUE(qobject_cast<ModbusRegisterToolView001 *>(section->registerToolSection()->content()));
            }
        }
    }
}

// A parameter group is read when opened and keeps its view while open; another tab drops
// the section page, so coming back shows every section closed and reads the group anew.
TEST_F(FactoryPageTest, AGroupLoadsWhenOpenedAndAnotherTabDropsIt)
{
    useSensor(QStringLiteral("11111114"));
    auto page = makePage();
    DynamicFactorySectionPage *settings = page->sectionPage();
    const QString identification = QStringLiteral("Identification");
    script->reads.clear();
    open(settings->groups()->section(identification));
    ASSERT_TRUE(waitUntil([&] { return settings->groups()->loadedView(identification) != nullptr; }));
    EXPECT_EQ(script->reads, QStringList({"IdSerial", "IdProdcode", "IdPartnr", "IdProddate", "IdHwVersion"}));
    EXPECT_EQ(settings->groups()->loadedView(identification)->tiles().size(), 5);

    QPointer<DynamicFactorySectionPage> left(settings);
    page->tabBar()->setCurrentIndex(1);
    EXPECT_FALSE(left) << "the tab's page goes with the tab";
    EXPECT_EQ(page->vm().selectedSection(), FactoryDynamicSection::calibr);
    page->showTab(3);
    EXPECT_EQ(page->tabBar()->currentIndex(), 3) << "a tab chosen through the page is marked in the bar";
    page->tabBar()->setCurrentIndex(0);
    settings = page->sectionPage();
    EXPECT_FALSE(settings->groups()->section(identification)->isExpanded());
    EXPECT_FALSE(settings->groups()->loadedView(identification));

    script->reads.clear();
    open(settings->groups()->section(identification));
    ASSERT_TRUE(waitUntil([&] { return settings->groups()->loadedView(identification) != nullptr; }));
    EXPECT_EQ(script->reads.size(), 5) << "read anew";
}

// A load that fails shows the failure and "Retry" in its section; "Retry" reads again.
TEST_F(FactoryPageTest, AFailedGroupLoadShowsTheFailureWithRetry)
{
    useSensor(QStringLiteral("11111114"));
    auto page = makePage();
    page->showTab(2);
    ConfigGroupsView *groups = page->sectionPage()->groups();
    const QString rs485 = QStringLiteral("RS-485");
    script->throwReads.insert(QStringLiteral("IdParity"));
    open(groups->section(rs485));
    ASSERT_TRUE(waitUntil([&] { return !groups->failure(rs485).isEmpty(); }));
    EXPECT_FALSE(groups->loadedView(rs485));
    QWidget *body = groups->section(rs485)->content();
    ASSERT_TRUE(body);
    auto *text = body->findChild<QLabel *>();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().contains(QStringLiteral("read of IdParity failed"))) << text->text().toStdString();
    script->throwReads.clear();
    auto *retry = body->findChild<QPushButton *>(QStringLiteral("retryButton"));
    ASSERT_TRUE(retry);
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return groups->loadedView(rs485) != nullptr; }));
    EXPECT_TRUE(groups->failure(rs485).isEmpty());
}

// Names the factory has no form for (no feature id at all, a configuration feature) show
// a notice titled with the name; a name given twice shows two forms, each with its own view
// model; a group with neither parameters nor features shows its title and stays empty. An
// empty list shows no section: on the Special tab only the register tool, and that only in
// the internal edition.
TEST_F(FactoryPageTest, FeatureNamesWithoutFormShowANoticeAndEmptyGroupsTheirTitle)
{
    useSensor(QStringLiteral("11111114"));
    SensorConfiguration config = *ConfigManager::instance().config();
    config.settingsFactory = QList<Config>{
        featureGroup(QStringLiteral("Odd"), {"NoSuchView001", "GasSetView", "FacBasicDataView001", "FacBasicDataView001"}),
        Config{QStringLiteral("Nothing"), {}, {}, {}},
    };
    config.specialFactory = QList<Config>{};
    sensor().setConfiguration(config);
    auto page = makePage();
    DynamicFactorySectionPage *settings = page->sectionPage();
    EXPECT_EQ(titles(*settings), QStringList({"Odd", "Nothing"}));

    ValueListenExpandSection *odd = settings->groups()->section(QStringLiteral("Odd"));
    open(odd);
    QStringList noticed;
    for (GroupBoxCommon *notice : odd->content()->findChildren<GroupBoxCommon *>(QStringLiteral("unknownFeatureNotice"))) {
        noticed << notice->title();
        EXPECT_TRUE(notice->findChild<QLabel *>()->text().contains(notice->title()));
    }
    EXPECT_EQ(noticed, QStringList({"NoSuchView001", "GasSetView"}));
    const auto forms = odd->content()->findChildren<FacBasicDataView001 *>();
    ASSERT_EQ(forms.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return forms[0]->viewModel() && forms[1]->viewModel(); }));
    EXPECT_NE(forms[0]->viewModel(), forms[1]->viewModel());

    ValueListenExpandSection *nothing = settings->groups()->section(QStringLiteral("Nothing"));
    open(nothing);
    EXPECT_TRUE(nothing->isExpanded());
    EXPECT_FALSE(nothing->content());
    QTest::qWait(100);
    saveScreenshotIfAsked(*page, QStringLiteral("factory_notices"));

    page->showTab(3);
    EXPECT_EQ(titles(*page->sectionPage()), QStringList({"Modbus Register Tool"}));
    page.reset();
    AppConfig::create(QStringLiteral("Kelvio"), QStringLiteral("1.0.0"), Edition::customer);
    page = makePage();
    page->showTab(3);
    EXPECT_EQ(titles(*page->sectionPage()), QStringList());
    EXPECT_FALSE(page->sectionPage()->registerToolSection());
}

// The tabs' labels: only the first is translated. With KELVIO_SCREENSHOT_DIR set, each tab
// is saved with a section open, in both languages and themes, wide and narrow.
TEST_F(FactoryPageTest, TabLabelsAndScreenshots)
{
    useSensor(QStringLiteral("11111114"));
    auto page = makePage();
    const char *opened[] = {"Identification", "Norm Curve", "Modbus TCP", "Output Test"};
    for (const char *language : {"en", "de"}) {
        AppLocalizations::instance().setLanguageCode(QString::fromLatin1(language));
        QStringList labels;
        for (int i = 0; i < page->tabBar()->count(); ++i)
            labels << page->tabBar()->tabText(i);
        EXPECT_EQ(labels, QString::fromLatin1(language) == QLatin1String("en")
                              ? QStringList({"Settings", "Calibration", "Interface", "Special"})
                              : QStringList({"Einstellungen", "Calibration", "Interface", "Special"}));
        if (qEnvironmentVariableIsEmpty("KELVIO_SCREENSHOT_DIR"))
            continue;
        for (bool dark : {false, true}) {
            dark ? scope.themeNotifier().setDarkMode(Branding::qr) : scope.themeNotifier().setLightMode(Branding::qr);
            applyTheme(scope.themeNotifier().value());
            for (int tab = 0; tab < 4; ++tab) {
                page->showTab(tab);
                ConfigGroupsView *groups = page->sectionPage()->groups();
                open(groups->section(QString::fromLatin1(opened[tab])));
                if (tab == 3)
                    open(page->sectionPage()->registerToolSection());
                waitUntil([&] { return groups->loadedView(QString::fromLatin1(opened[tab])) != nullptr; }, 500);
                for (int width : {1100, 420}) {
                    page->resize(width, 800);
                    QTest::qWait(100);
                    saveScreenshotIfAsked(*page, QStringLiteral("factory_%1_%2_%3_%4")
                                                     .arg(tab)
                                                     .arg(QLatin1String(language), dark ? QStringLiteral("dark")
                                                                                        : QStringLiteral("light"))
                                                     .arg(width));
                }
            }
        }
    }
}
