// Values the sensor could not give, against the pymodbus fake sensor over Modbus TCP and RTU
// in both word orders: registers answered with an exception, a calibration date of 0, a gas
// table without names. Each feature shows the value as unknown, never as a value, and its
// save writes nothing: the peer's request log holds no write and its store is unchanged.

#include "settings_peer_support.h"

#include "pages/config_expert/controls/general_exp_001.h"
#include "pages/config_expert/controls/param_exp_001.h"
#include "pages/settings_features/gas_set_view.h"
#include "pages/settings_features/gas_set_vm.h"
#include "pages/settings_features/zero_point_set_view.h"
#include "pages/settings_features/zero_point_set_vm.h"
#include "service/expert/expert_services.h"
#include "shared/app_scope.h"
#include "shared/make_scope.h"

#include "qr_utils/async.h"
#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_common.h"

#include <QLabel>

namespace {

enum class Feature { zeroPoint, gas, pressureType, flowOffset, calibrationDates };

struct Unreadable {
    const char *what;
    Feature feature;
    QStringList puts;         // what the sensor holds ("put" commands)
    QString failWhileLoading; // a "failregs" while the feature loads ("" for none)
    QString failWhileSaving;  // a "failregs" while it saves
};

} // namespace

class UnreadValuesPeerTest : public RqPeerTest {
protected:
    void SetUp() override
    {
        setDelayScale(0.001);
        scope = makeScope();
        ASSERT_NO_FATAL_FAILURE(startPeer(wordOrder()));
        ASSERT_NO_FATAL_FAILURE(connectPeer(scope->communicationService(), std::get<0>(GetParam())));
    }
    void TearDown() override
    {
        if (peer)
            peer->command(QStringLiteral("failregs off"));
        RqPeerTest::TearDown();
        setDelayScale(1.0);
    }

    QString wordOrder() const { return QString::fromLatin1(std::get<1>(GetParam())); }
    void command(const QString &line) { ASSERT_EQ(peer->command(line), QStringLiteral("ok")) << line.toStdString(); }
    // The settings registers and the calibration dates, as the sensor stores them.
    QString store() { return peerBytes(*peer, 2000, 92) + peerBytes(*peer, 30, 8); }

    // Loads the feature with the case's values unreadable, checks they show as unknown, and
    // saves; the peer's logs were cleared before the save.
    void loadAndSave(const Unreadable &c);

    std::unique_ptr<AppScope> scope;
};

void UnreadValuesPeerTest::loadAndSave(const Unreadable &c)
{
    CommunicationService &comserv = scope->communicationService();
    const auto beforeSave = [&] {
        command(QStringLiteral("failregs off"));
        if (!c.failWhileSaving.isEmpty())
            command(c.failWhileSaving);
        clearPeerLogs(*peer);
    };
    switch (c.feature) {
    case Feature::zeroPoint: {
        ZeroPointSetView view(*scope);
        ZeroPointSetVm &vm = view.vm();
        vm.setNoticeHandler({}); // a limit information would not hold the test
        runTask(vm.init());
        runTask(vm.pollOnce());
        vm.pollTimer()->stop();
        if (!vm.mode())
            EXPECT_EQ(view.modeGroup()->currentIndex(), -1) << "an unread mode is no mode";
        if (!vm.zeroPointUnit())
            EXPECT_FALSE(view.messageLabel()->text().isEmpty()) << "an unread unit is said";
        beforeSave();
        runTask(vm.setZeroPoint(0.5));
        EXPECT_TRUE(vm.maxValueNotice().isEmpty()) << vm.maxValueNotice().toStdString();
        EXPECT_FALSE(vm.message().isEmpty());
        EXPECT_FALSE(vm.message().contains(QStringLiteral("nan"), Qt::CaseInsensitive));
        break;
    }
    case Feature::gas: {
        GasSetView view(*scope);
        runTask(view.vm().load());
        ASSERT_TRUE(view.vm().isLoaded());
        ASSERT_TRUE(view.gasField()->selectedItem());
        EXPECT_EQ(view.gasField()->selectedItem()->label, QStringLiteral("Unknown value (0)"));
        EXPECT_FALSE(view.setButton()->isEnabled());
        beforeSave();
        EXPECT_FALSE(runTask(view.vm().setGas()));
        break;
    }
    case Feature::pressureType:
    case Feature::flowOffset: {
        ParamExpVm001 vm(comserv);
        runTask(vm.init());
        ASSERT_TRUE(vm.isLoaded());
        const ParamExpVm001::Setting setting = c.feature == Feature::pressureType ? ParamExpVm001::Setting::pressType
                                                                                  : ParamExpVm001::Setting::flowOffset;
        ASSERT_TRUE(vm.isShown(setting));
        if (c.feature == Feature::pressureType) {
            EXPECT_EQ(vm.selectedPressType(), std::nullopt) << "shown as " << vm.selectedPressType()->label.toStdString();
        } else {
            EXPECT_DOUBLE_EQ(vm.value(setting), 0.5);
            EXPECT_EQ(vm.selectedUnit(setting), std::nullopt) << vm.selectedUnit(setting)->label.toStdString();
        }
        EXPECT_TRUE(vm.isDirty(setting)) << "the tile is marked";
        beforeSave();
        runTask(vm.save(setting));
        EXPECT_TRUE(vm.saveError().contains(QStringLiteral("Nothing written"))) << vm.saveError().toStdString();
        break;
    }
    case Feature::calibrationDates: {
        GeneralExpVm001 vm(std::make_shared<GeneralExpServiceImpl001>(comserv));
        runTask(vm.init());
        const bool lastKnown = vm.dtCalibrationDate().has_value();
        const bool nextKnown = vm.dtNextCalibrationDate().has_value();
        EXPECT_FALSE(lastKnown && nextKnown) << "a date of 0 is unknown";
        beforeSave();
        if (!lastKnown) {
            // "Default" has nothing to count the two years from.
            EXPECT_FALSE(vm.canSetDefault());
            const std::optional<QDateTime> shown = vm.dtNextCalibrationDate();
            vm.setDefaultNextCalDate();
            EXPECT_EQ(vm.dtNextCalibrationDate(), shown) << "no default from an unknown date";
        }
        if (!nextKnown) {
            // No date shown: "✓" has nothing the user saw to write.
            EXPECT_FALSE(vm.canSave());
            runTask(vm.setNextCalibrationDate());
            EXPECT_FALSE(vm.saveError().isEmpty());
        }
        break;
    }
    }
}

TEST_P(UnreadValuesPeerTest, AValueThatCouldNotBeReadIsShownAsUnknownAndNeverWritten)
{
    // Fifteen slots of NUL bytes: the sensor has no gas table.
    QStringList noGasTable;
    for (int slot = 0; slot < GasSetVm::gasSlots; ++slot)
        noGasTable << QStringLiteral("bytes %1 %2").arg(2200 + 8 * slot).arg(QString(32, QLatin1Char('0')));
    const QString maxFlow = QStringLiteral("float32 1074 1000");
    const QString cutOff = QStringLiteral("uint16 2019 1");
    const QList<Unreadable> cases = {
        // A low-flow cut-off sensor whose mode cannot be read: "Set" would switch it to zero point.
        {"zero-point mode", Feature::zeroPoint, {maxFlow, cutOff}, QStringLiteral("failregs 2019 1"), {}},
        {"zero-point flow unit", Feature::zeroPoint, {maxFlow, cutOff}, QStringLiteral("failregs 2000 1"), {}},
        {"maximum flow", Feature::zeroPoint, {cutOff}, {}, QStringLiteral("failregs 1074 2")},
        {"gas of a sensor without gas table", Feature::gas, noGasTable, {}, {}},
        {"absolute/relative pressure", Feature::pressureType, {QStringLiteral("uint16 2025 1")},
         QStringLiteral("failregs 2025 1"), {}},
        // 0.5 l/min: taken for m³/h it would go out as 8.33 l/min.
        {"unit of the flow offset", Feature::flowOffset,
         {QStringLiteral("uint16 2000 16"), QStringLiteral("float32 2030 0.5")}, QStringLiteral("failregs 2000 1"), {}},
        {"last calibration date 0", Feature::calibrationDates, {QStringLiteral("uint32 30 0")}, {}, {}},
        {"next calibration date 0", Feature::calibrationDates, {QStringLiteral("uint32 32 0")}, {}, {}},
    };
    for (const Unreadable &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(startPeer(wordOrder()));
        for (const QString &line : c.puts)
            ASSERT_NO_FATAL_FAILURE(command(QStringLiteral("put hr ") + line));
        const QString stored = store();
        if (!c.failWhileLoading.isEmpty())
            ASSERT_NO_FATAL_FAILURE(command(c.failWhileLoading));
        ASSERT_NO_FATAL_FAILURE(loadAndSave(c));
        const QList<Request> writes = peerWrites(*peer);
        command(QStringLiteral("failregs off"));
        EXPECT_TRUE(writes.isEmpty()) << "fc" << writes.value(0).fc << "@" << writes.value(0).address;
        EXPECT_EQ(store(), stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, UnreadValuesPeerTest, linksAndWordOrders(), peerParamName);
