// The history page against the simulated gateway library through the real plug-in:
// History.log and data logs fetched, decoded and charted; a large log set through the
// library's file setter; the interrupted transfer and the missing file as failures.

#include "pages/history/history_page_vm.h"

#include "gateway_fixture.h"
#include "qr_utils/async.h"

#include "../../packages/history_log/tests/log_bytes.h"

#include <gtest/gtest.h>

namespace {

DATA_ARRAY dataOf(const QByteArray &bytes)
{
    return DATA_ARRAY(bytes.begin(), bytes.end());
}

// The page's 45 s file limit runs on the delay time base, which the test programs shorten
// a thousandfold: a fetch of 1 MiB in 64-byte chunks needs the real base.
class HistoryGatewayTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        m_scale = delayScale();
        setDelayScale(1.0);
    }
    void TearDown() override
    {
        setDelayScale(m_scale);
        GatewayTest::TearDown();
    }
    double m_scale = 1.0;

    HistoryServices servicesFor(const std::shared_ptr<CommonBluetooth> &bt)
    {
        HistoryServices services;
        services.currentInterface = [bt]() -> SensorInterfacePtr { return bt; };
        services.isBluetooth = [] { return true; };
        services.requestFile = &HistoryServices::gatewayRequestFile;
        services.cancelRequest = &HistoryServices::gatewayCancelRequest;
        services.fileChannelBusy = [] { return HistoryServices::gatewaySendsFile(Pellix::instance()); };
        return services;
    }
};

} // namespace

TEST_F(HistoryGatewayTest, HistoryAndADataLogAreFetchedDecodedAndCharted)
{
    auto bt = connected();
    HistoryPageVm vm(servicesFor(bt));
    std::optional<LoadedDataLog> shown;
    vm.setDecodedDialog([&shown](LoadedDataLog log) -> QCoro::Task<> {
        shown = log;
        co_return;
    });
    runTask(vm.loadHistory());
    ASSERT_FALSE(vm.errorText().has_value()) << vm.errorText()->toStdString();
    ASSERT_EQ(vm.entries().size(), 1);
    EXPECT_EQ(vm.entries()[0].value(u"SW"), QStringLiteral("1.05"));

    runTask(vm.loadSelectedDataLog(vm.entries()[0]));
    ASSERT_FALSE(vm.errorText().has_value()) << vm.errorText()->toStdString();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->bytes.size(), 1500);
    EXPECT_EQ(dataLogRecordCount(shown->bytes.size(), shown->layout), 375);
    runTask(bt->disconnect());
}

TEST_F(HistoryGatewayTest, ALargeLogThroughTheFileSetterGoesIntoTheChart)
{
    // T:F32:4:1, RT:U32:4:0, ERR:U16:2:0: 18-byte records, 58,254 of them in 1 MiB.
    const QByteArray history = "D4.log|SN:1|T:F32:4:1,RT:U32:4:0,ERR:U16:2:0\n";
    LogBytes log;
    for (int i = 0; i < 58254; ++i)
        log.f32(float(i % 100)).f32(0).f32(100).u(1000 + quint32(i), 4).u(0, 2);
    sim().setGatewayFile(kGatewayMac, "/loggerData/History.log", dataOf(history));
    sim().setGatewayFile(kGatewayMac, "/loggerData/D4.log", dataOf(log));
    auto bt = connected();
    HistoryPageVm vm(servicesFor(bt));
    runTask(vm.loadCurrentChartFile());
    ASSERT_FALSE(vm.errorText().has_value()) << vm.errorText()->toStdString();
    ASSERT_EQ(vm.segments().size(), 1);
    ASSERT_EQ(vm.segments()[0].series.size(), 3);
    EXPECT_EQ(vm.segments()[0].series[0].points.size(), 58254);
    EXPECT_EQ(vm.statusText(), QStringLiteral("Loaded D4.log (1/1)"));
    runTask(bt->disconnect());
}

TEST_F(HistoryGatewayTest, InterruptedTransferAndMissingFileFail)
{
    auto bt = connected();
    HistoryPageVm vm(servicesFor(bt));
    runTask(vm.loadHistory());
    ASSERT_TRUE(vm.historyText().has_value());

    HistoryEntry missing;
    missing.name = QStringLiteral("D9.log");
    runTask(vm.loadSelectedDataLog(missing));
    EXPECT_EQ(vm.errorText(), QStringLiteral("Data log file not found (fsFileNotFound): /loggerData/D9.log"));

    // The transfer stops half-way through D1.log's 1500 bytes.
    sim().setFault(PellixSimulation::Fault::InterruptedTransfer, true);
    setDelayScale(0.01);
    runTask(vm.loadSelectedDataLog(vm.entries()[0]));
    setDelayScale(1.0);
    sim().setFault(PellixSimulation::Fault::InterruptedTransfer, false);
    ASSERT_TRUE(vm.errorText().has_value());
    EXPECT_TRUE(vm.errorText()->startsWith(QStringLiteral("Error while loading D1.log: "))) << vm.errorText()->toStdString();
    EXPECT_TRUE(vm.segments().isEmpty());
    EXPECT_FALSE(vm.busy());
    EXPECT_EQ(vm.entries().size(), 1) << "the text held before stays";
    runTask(bt->disconnect());
}
