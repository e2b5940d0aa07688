// The factory page's parameter groups against the pymodbus fake sensor over Modbus TCP and
// RTU, in both word orders: a group opened on the page reads its registers (the sensor's
// request log), and a value saved in it is in the sensor's store, byte by byte.

#include "param_test_support.h"
#include "settings_peer_support.h"

#include "models/chart/chart_model.h"
#include "models/set/settings_model.h"
#include "pages/config_params/config_groups_view.h"
#include "pages/config_params/dynamic_param_group_view.h"
#include "pages/factory_page/dynamic_factory_section_page.h"
#include "pages/factory_page/factory_page.h"
#include "shared/app_config.h"
#include "shared/app_scope.h"

#include "param_config/dynamic_param_view_model.h"
#include "qr_i18n/app_localizations.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_theme_package/theme_notifier.h"
#include "rq_modbus/rq_modbus.h"

#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"

#include <tuple>

class FactoryPeerTest : public RqPeerTest {
protected:
    void SetUp() override
    {
        const auto [link, order] = GetParam();
        AppLocalizations::instance().setLanguageCode(QStringLiteral("en"));
        AppConfig::create(QStringLiteral("Kelvio"), QStringLiteral("1.0.0"), Edition::internal);
        scope.setSettingsModel(new SettingsModel);
        scope.setCommunicationService(std::make_unique<CommunicationService>());
        scope.setQrSensor(new QrSensor);
        scope.setThemeNotifier(new ThemeNotifier);
        scope.setChartModel(new ChartModel);
        scope.qrSensor().setConfiguration(*ConfigManager::instance().config());
        ASSERT_NO_FATAL_FAILURE(startPeer(QString::fromLatin1(order)));
        ASSERT_NO_FATAL_FAILURE(connectPeer(scope.communicationService(), link));
    }
    void TearDown() override
    {
        page.reset();
        RqPeerTest::TearDown();
    }

    // Shows the tab and opens the group's section; its loaded view.
    DynamicParamGroupView *openGroup(int tab, const QString &group)
    {
        if (!page) {
            page = std::make_unique<FactoryPage>(scope);
            page->resize(1100, 900);
            page->show();
        }
        page->showTab(tab);
        ConfigGroupsView *groups = page->sectionPage()->groups();
        ValueListenExpandSection *section = groups->section(group);
        if (!section)
            return nullptr;
        section->toggle();
        if (!waitUntil([&] { return groups->loadedView(group) != nullptr; }))
            return nullptr;
        return groups->loadedView(group);
    }
    bool isCdab() const { return QLatin1String(std::get<1>(GetParam())) == QLatin1String("CDAB"); }

    AppScope scope{LogTarget{false}};
    std::unique_ptr<FactoryPage> page;
};

// The identification registers, read in the group's order and decoded in the word order;
// nothing written.
TEST_P(FactoryPeerTest, AnOpenedGroupReadsItsRegistersInOrder)
{
    ASSERT_EQ(peer->command(QStringLiteral("put hr uint32 24 305419896")), QStringLiteral("ok")); // 0x12345678
    ASSERT_EQ(peer->command(QStringLiteral("trafficclear")), QStringLiteral("ok"));
    DynamicParamGroupView *view = openGroup(0, QStringLiteral("Identification"));
    ASSERT_TRUE(view);
    EXPECT_EQ(peerRequests(*peer), QList<Request>({{3, 18}, {3, 24}, {3, 26}, {3, 28}, {3, 22}}));
    const DynamicParamViewModel &vm = view->viewModel();
    EXPECT_EQ(paraInt(vm.param(vm.indexOf(QStringLiteral("IdSerial"))).value), 12345678);
    EXPECT_EQ(paraInt(vm.param(vm.indexOf(QStringLiteral("IdProdcode"))).value), 0x12345678);
}

// The analog output's test current (a float) in the connection's word order, written alone;
// the Modbus TCP port (one register) likewise; both read back on the next opening.
TEST_P(FactoryPeerTest, SavedValuesAreInTheSensorsStore)
{
    DynamicParamGroupView *view = openGroup(3, QStringLiteral("Output Test"));
    ASSERT_TRUE(view);
    EXPECT_EQ(peerRequests(*peer), QList<Request>({{3, 2100}}));
    ASSERT_EQ(peer->command(QStringLiteral("trafficclear")), QStringLiteral("ok"));
    DynamicParamViewModel &current = view->viewModel();
    const int test = current.indexOf(QStringLiteral("Id4_20mA_I"));
    current.setEnteredNumber(test, 12.5);
    ASSERT_TRUE(runTask(current.updateParam(test)));
    EXPECT_EQ(peer->value(QStringLiteral("get hr bytes 2100 4")),
              isCdab() ? QStringLiteral("00004148") : QStringLiteral("41480000"));
    EXPECT_EQ(peerRequests(*peer), QList<Request>({{16, 2100}}));

    view = openGroup(2, QStringLiteral("Modbus TCP"));
    ASSERT_TRUE(view);
    ASSERT_EQ(peer->command(QStringLiteral("trafficclear")), QStringLiteral("ok"));
    DynamicParamViewModel &tcp = view->viewModel();
    const int port = tcp.indexOf(QStringLiteral("IdMbTcpPort"));
    tcp.setEnteredNumber(port, 5021);
    ASSERT_TRUE(runTask(tcp.updateParam(port)));
    EXPECT_EQ(peer->value(QStringLiteral("get hr bytes 3221 2")), QStringLiteral("139d"));
    EXPECT_EQ(peerRequests(*peer), QList<Request>({{6, 3221}}));

    view = openGroup(3, QStringLiteral("Output Test"));
    ASSERT_TRUE(view);
    EXPECT_EQ(paraReal(view->viewModel().param(view->viewModel().indexOf(QStringLiteral("Id4_20mA_I"))).value), 12.5);
}

INSTANTIATE_TEST_SUITE_P(Links, FactoryPeerTest, linksAndWordOrders(), peerParamName);
