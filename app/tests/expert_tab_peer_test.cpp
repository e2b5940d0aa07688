// The Expert tab's services and controls against the pymodbus fake sensor over Modbus TCP
// and RTU, in both word orders: the calibration dates, the offsets and factors byte by byte
// in the sensor's store, the writes that are refused, and the guarded writes of the restart
// and the factory reset.

#include "dialog_driver.h"
#include "param_test_support.h"
#include "settings_peer_support.h"

#include "models/configuration/config_navigation_state.h"
#include "pages/config_expert/config_expert_page.h"
#include "pages/config_expert/controls/general_exp_001.h"
#include "pages/config_expert/controls/param_exp_001.h"
#include "service/expert/expert_services.h"
#include "shared/make_scope.h"

#include "qr_utils/async.h"
#include "qr_utils/time_utils.h"
#include "qr_widgets/common/date_picker_common.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/helpers/notice.h"
#include "qr_widgets/helpers/observable_bool.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>

#include <tuple>

using Setting = ParamExpVm001::Setting;

class ExpertPeerTest : public RqPeerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startPeer(QString::fromLatin1(std::get<1>(GetParam()))));
        ASSERT_NO_FATAL_FAILURE(connectPeer(comserv, std::get<0>(GetParam())));
        clearLogs();
    }
    void TearDown() override
    {
        if (peer)
            peer->command(QStringLiteral("failregs off"));
        RqPeerTest::TearDown();
    }

    bool cdab() const { return QLatin1String(std::get<1>(GetParam())) == QLatin1String("CDAB"); }
    // A 32-bit value's four bytes as the sensor stores them in this word order.
    QString stored32(const QString &abcd) const { return cdab() ? abcd.mid(4) + abcd.left(4) : abcd; }
    void clearLogs() { clearPeerLogs(*peer); }
    QList<Request> writes() { return peerWrites(*peer); }
    QStringList commandRegisters()
    {
        QStringList out;
        for (const GuardedCommand &c : peerCommands(*peer))
            out << QString::number(c.address);
        return out;
    }
    QString hr(int address, int bytes) { return peerBytes(*peer, address, bytes); }
    void put(const QString &what) { ASSERT_EQ(peer->command(QStringLiteral("put hr ") + what), QStringLiteral("ok")); }

    std::unique_ptr<ParamExpVm001> loadedParams()
    {
        auto vm = std::make_unique<ParamExpVm001>(comserv);
        runTask(vm->init());
        EXPECT_TRUE(vm->isLoaded());
        clearLogs();
        return vm;
    }

    CommunicationService comserv;
};

// Both dates are unsigned 32-bit seconds in the connection's word order: 0x12345678 is
// 12 34 56 78 in ABCD and 56 78 12 34 in CDAB.
TEST_P(ExpertPeerTest, CalibrationDatesAreSecondsInTheWordOrder)
{
    put(QStringLiteral("uint32 30 305419896"));
    put(QStringLiteral("uint32 32 1767225600"));
    GeneralExpServiceImpl001 service(comserv);
    EXPECT_EQ(runTask(service.getCalDate()), ToTime(0x12345678));
    EXPECT_EQ(hr(30, 4), stored32(QStringLiteral("12345678")));

    GeneralExpVm001 vm(std::make_shared<GeneralExpServiceImpl001>(comserv));
    runTask(vm.init());
    ASSERT_TRUE(vm.canSetDefault());
    vm.setDefaultNextCalDate();
    EXPECT_TRUE(vm.isNextCalibrationDateDirty());
    clearLogs();
    runTask(vm.setNextCalibrationDate());
    EXPECT_TRUE(vm.saveError().isEmpty()) << vm.saveError().toStdString();
    EXPECT_FALSE(vm.isNextCalibrationDateDirty());
    // 0x12345678 + 63072000 = 0x15F6BD78
    EXPECT_EQ(hr(32, 4), stored32(QStringLiteral("15f6bd78")));
    EXPECT_EQ(writes(), QList<Request>({{16, 32}}));
}

// A sensor never calibrated (last date 0), or whose dates are unknown, still takes a next
// calibration date picked in the calendar: "✓" writes it, "Default" stays off and writes
// nothing, and the last date in the store is left alone.
TEST_P(ExpertPeerTest, APickedNextDateIsWrittenWhenTheLastDateIsUnknown)
{
    struct Case {
        const char *what;
        const char *last, *next; // seconds since 1970, as stored
        bool lastFails;          // the last date's read is answered with an exception
    };
    const Case cases[] = {
        {"never calibrated", "0", "1767225600", false},
        {"both dates 0", "0", "0", false},
        {"last date unreadable, next 0", "1735689600", "0", true},
    };
    const QDateTime picked(QDate(2030, 3, 1), QTime(0, 0));
    const QString expected = stored32(QStringLiteral("%1").arg(quint32(toUnixTime(picked)), 8, 16, QLatin1Char('0')));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        put(QStringLiteral("uint32 30 %1").arg(QLatin1String(c.last)));
        put(QStringLiteral("uint32 32 %1").arg(QLatin1String(c.next)));
        const QString lastStored = hr(30, 4);
        if (c.lastFails) {
            ASSERT_EQ(peer->command(QStringLiteral("failregs 30 2")), QStringLiteral("ok"));
        }
        GeneralExpView001 view(std::make_shared<GeneralExpServiceImpl001>(comserv));
        view.show();
        ASSERT_TRUE(waitUntil([&] { return view.findChild<QPushButton *>(QStringLiteral("setButton")) != nullptr; }));
        ASSERT_EQ(peer->command(QStringLiteral("failregs off")), QStringLiteral("ok"));
        GeneralExpVm001 &vm = *view.viewModel();
        auto *set = view.findChild<QPushButton *>(QStringLiteral("setButton"));
        auto *defaultButton = view.findChild<QPushButton *>(QStringLiteral("defaultButton"));
        auto *date = view.findChild<DatePickerCommon *>(QStringLiteral("nextCalibrationDate"));
        auto *note = view.findChild<QLabel *>(QStringLiteral("datesNotRead"));
        const bool nextShown = QLatin1String(c.next) != QLatin1String("0");
        EXPECT_FALSE(defaultButton->isEnabled());
        EXPECT_EQ(set->isEnabled(), nextShown) << "a date shown can be saved";
        EXPECT_TRUE(note->isVisibleTo(&view) && note->text().contains(QStringLiteral("last"))) << note->text().toStdString();
        clearLogs();
        vm.setDefaultNextCalDate();
        EXPECT_EQ(date->text().isEmpty(), !nextShown) << "no default from an unknown date";

        runDetached(date->selectDate());
        ASSERT_TRUE(date->picker());
        date->picker()->calendar()->setSelectedDate(picked.date());
        date->picker()->accept();
        ASSERT_TRUE(waitUntil([&] { return vm.dtNextCalibrationDate() == picked; }));
        EXPECT_TRUE(vm.isNextCalibrationDateDirty()) << "marked until written";
        EXPECT_FALSE(note->text().contains(QStringLiteral("next"))) << note->text().toStdString();
        ASSERT_TRUE(set->isEnabled());
        set->click();
        EXPECT_TRUE(waitUntil([&] { return hr(32, 4) == expected; })) << hr(32, 4).toStdString();
        EXPECT_TRUE(waitUntil([&] { return !vm.isNextCalibrationDateDirty(); }));
        EXPECT_TRUE(vm.saveError().isEmpty()) << vm.saveError().toStdString();
        EXPECT_EQ(writes(), QList<Request>({{16, 32}}));
        EXPECT_EQ(hr(30, 4), lastStored);
    }
}

// 1.8 entered in °F while the sensor uses °C (2002 = 1) is written as the 1 °C difference.
TEST_P(ExpertPeerTest, FahrenheitOffsetIsWrittenAsCelsiusDifference)
{
    auto vm = loadedParams();
    EXPECT_DOUBLE_EQ(vm->value(Setting::tempOffset), 0.5);
    vm->selectUnit(Setting::tempOffset, DropDownItem{QStringLiteral("°F"), 2});
    EXPECT_TRUE(vm->isDirty(Setting::tempOffset)) << "a new unit marks the tile";
    vm->setValue(Setting::tempOffset, 1.8);
    runTask(vm->save(Setting::tempOffset));
    EXPECT_TRUE(vm->saveError().isEmpty()) << vm->saveError().toStdString();
    EXPECT_EQ(hr(2034, 4), stored32(QStringLiteral("3f800000")));
    EXPECT_EQ(writes(), QList<Request>({{16, 2034}}));
    EXPECT_FALSE(vm->isDirty(Setting::tempOffset));
    EXPECT_DOUBLE_EQ(vm->value(Setting::tempOffset), 1.8) << "the tile keeps the value as entered";
}

// What is never written: a value whose read failed (NaN), an offset whose sensor unit cannot
// be read, a factor outside the definition's limits. The store stays as it was.
TEST_P(ExpertPeerTest, RefusedWritesLeaveTheStoreUnchanged)
{
    put(QStringLiteral("float32 2032 1.25"));
    ASSERT_EQ(peer->command(QStringLiteral("failregs 2032 2")), QStringLiteral("ok"));
    auto vm = loadedParams();
    ASSERT_TRUE(std::isnan(vm->value(Setting::flowFactor)));
    EXPECT_TRUE(vm->isDirty(Setting::flowFactor));
    ASSERT_EQ(peer->command(QStringLiteral("failregs off")), QStringLiteral("ok"));
    runTask(vm->save(Setting::flowFactor));
    EXPECT_FALSE(vm->saveError().isEmpty());

    vm->setValue(Setting::flowFactor, 20);
    runTask(vm->save(Setting::flowFactor));
    EXPECT_TRUE(vm->saveError().contains(QStringLiteral("0.1"))) << vm->saveError().toStdString();

    vm->setValue(Setting::tempOffset, 2);
    ASSERT_EQ(peer->command(QStringLiteral("failregs 2002 1")), QStringLiteral("ok"));
    runTask(vm->save(Setting::tempOffset));
    EXPECT_TRUE(vm->saveError().contains(QStringLiteral("unit"))) << vm->saveError().toStdString();
    ASSERT_EQ(peer->command(QStringLiteral("failregs off")), QStringLiteral("ok"));

    EXPECT_TRUE(writes().isEmpty());
    EXPECT_EQ(hr(2032, 4), stored32(QStringLiteral("3fa00000")));
    EXPECT_EQ(hr(2034, 4), stored32(QStringLiteral("3f000000")));
    EXPECT_TRUE(vm->isDirty(Setting::tempOffset));

    vm->setValue(Setting::flowFactor, 2.5);
    runTask(vm->save(Setting::flowFactor));
    EXPECT_EQ(hr(2032, 4), stored32(QStringLiteral("40200000")));
}

// Restart: factory mode, then the restart, as guarded writes (a refused one shows the error
// dialog); the factory reset only after "OK", with factory mode first; "Cancel" sends nothing.
TEST_P(ExpertPeerTest, RestartAndFactoryResetAreGuardedWrites)
{
    // One link to the sensor at a time (an RTU line has one end).
    runTask(comserv.disconnect());
    auto scope = makeScope();
    connectRqToPeer(scope->communicationService(), *peer, std::get<0>(GetParam()));
    ASSERT_TRUE(scope->communicationService().currentInterface());
    clearLogs();
    ObservableBool flag(false);
    ConfigNavigationState navigation;
    ConfigExpertPage page(*scope, &flag, navigation);
    page.show();
    runTask(page.restartSensor());
    EXPECT_EQ(commandRegisters(), QStringList({QStringLiteral("64444"), QStringLiteral("64448")}));
    EXPECT_FALSE(LoadingDialog::isShown());

    // A restart the sensor refuses ends in the error dialog, whose one button reads "OK".
    ASSERT_EQ(peer->command(QStringLiteral("failregs 64444 2")), QStringLiteral("ok"));
    auto refused = startVoid(page.restartSensor());
    auto *error = awaitDialog<AlertInfoDialog>(QStringLiteral("Error"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->okButton()->text(), QStringLiteral("OK"));
    error->okButton()->click();
    waitUntil([&] { return refused->done; });
    ASSERT_EQ(peer->command(QStringLiteral("failregs off")), QStringLiteral("ok"));

    clearLogs();
    auto cancelled = startVoid(page.setFactoryDefaults());
    auto *question = awaitDialog<AlertConfirmDialog>(QStringLiteral("Reset to Factory Defaults"));
    ASSERT_TRUE(question);
    question->cancelButton()->click();
    waitUntil([&] { return cancelled->done; });
    EXPECT_TRUE(commandRegisters().isEmpty());

    auto reset = startVoid(page.setFactoryDefaults());
    question = awaitDialog<AlertConfirmDialog>(QStringLiteral("Reset to Factory Defaults"));
    ASSERT_TRUE(question);
    question->confirmButton()->click();
    waitUntil([&] { return reset->done; });
    EXPECT_EQ(commandRegisters(), QStringList({QStringLiteral("64444"), QStringLiteral("2112")}));
    runTask(scope->communicationService().disconnect());
}

INSTANTIATE_TEST_SUITE_P(Links, ExpertPeerTest, linksAndWordOrders(), peerParamName);
