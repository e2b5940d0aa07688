// The Expert tab on a value-keeping simulator: the sections and controls of each shipped
// sensor, the calibration-date, keypad and password controls' rules, and the actions.

#include "settings_tab_support.h"

#include "dialog_driver.h"

#include "models/configuration/config_navigation_state.h"
#include "pages/change_password/change_password_001.h"
#include "pages/config_expert/config_expert_page.h"
#include "pages/config_expert/controls/param_exp_001.h"
#include "pages/config_params/config_groups_view.h"
#include "service/expert/expert_services.h"

#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/helpers/notice.h"
#include "qr_widgets/helpers/observable_bool.h"
#include "qr_widgets/qr_controls/config/value_listen_expand_section.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using Setting = ParamExpVm001::Setting;

namespace {

QStringList titles(const ConfigGroupsView *groups)
{
    QStringList out;
    for (ValueListenExpandSection *section : groups->sections())
        out << section->title();
    return out;
}

// Dates as a test gives them; records what is written.
class ScriptedDates : public GeneralExpService001 {
public:
    std::optional<QDateTime> last, next;
    QList<QDateTime> written;
    QCoro::Task<std::optional<QDateTime>> getCalDate() override { co_return last; }
    QCoro::Task<std::optional<QDateTime>> getNextCalDate() override { co_return next; }
    QCoro::Task<> setNextCalDate(QDateTime date) override
    {
        written << date;
        co_return;
    }
};

class ScriptedPassword : public ChangePasswordService001 {
public:
    int calls = 0;
    PasswordChangeResult answer = PasswordChangeResult::changed;
    QCoro::Task<PasswordChangeResult> changePassword(QString, QString) override
    {
        ++calls;
        co_return answer;
    }
    QCoro::Task<> offerToStorePassword(QString) override { co_return; }
};

QDateTime local(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

} // namespace

class ExpertTabTest : public SettingsTabFixture {
protected:
    std::unique_ptr<ConfigExpertPage> makePage()
    {
        auto page = std::make_unique<ConfigExpertPage>(scope, &pageFlag, navigation);
        page->resize(1100, 900);
        page->show();
        waitUntil([&] { return page->groups() != nullptr; });
        return page;
    }
    template<typename View>
    View *openControl(ConfigExpertPage &page, const QString &group)
    {
        navigation.expandFlag(group)->setValue(true);
        auto *view = page.groups()->section(group)->content()->findChild<View *>();
        if (!view)
            return nullptr;
        waitUntil([&] {
            auto *b = view->template findChild<ViewModelBuilderBase *>();
            return b && b->state() != ViewModelBuilderBase::State::loading;
        });
        return view;
    }

    ObservableBool pageFlag;
    ConfigNavigationState navigation;
};

// Each family's expert groups; the TH310 shows no flow offset, flow factor, filter time or
// heat rating, which it does not define; the filter type has no rule in the definitions and
// is not shown; the main unit has the keypad and the direction calibration.
TEST_F(ExpertTabTest, EachShippedSensorShowsItsExpertSectionsAndTiles)
{
    struct Case {
        const char *signature;
        QStringList sections;
        QStringList tiles;
    };
    const Case cases[] = {
        {"11111114",
         {"General", "Parameter", "Reset To Factory Defaults", "Optional"},
         {"IdGasOffset", "IdGasFactor", "IdTempOffset", "IdPressOffsetUser", "IdLpRc", "IdFlammable", "IdPressTypRelAbs"}},
        {"1900552533",
         {"General", "Parameter", "Reset To Factory Defaults", "Optional"},
         {"IdTempOffset", "IdPressOffsetUser", "IdPressTypRelAbs"}},
        {"33333333",
         {"General", "Parameter", "Calibrate Touch Buttons", "Reset To Factory Defaults", "Calibrate Direction", "Optional"},
         {"IdGasOffset", "IdGasFactor", "IdTempOffset", "IdPressOffsetUser", "IdLpRc", "IdFlammable", "IdPressTypRelAbs"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.signature);
        useSensor(QString::fromLatin1(c.signature));
        auto page = makePage();
        EXPECT_EQ(titles(page->groups()), c.sections);
        auto *params = openControl<ParamExpView001>(*page, QStringLiteral("Parameter"));
        ASSERT_TRUE(params);
        ASSERT_TRUE(params->viewModel()->isLoaded());
        QStringList tiles;
        for (auto *row : params->findChildren<FieldButtonRow *>())
            tiles << row->objectName().mid(5);
        EXPECT_EQ(tiles, c.tiles);
        EXPECT_TRUE(openControl<GeneralExpView001>(*page, QStringLiteral("General")));
        navigation.expandFlag(QStringLiteral("Reset To Factory Defaults"))->setValue(true);
        EXPECT_TRUE(page->findChild<QPushButton *>(QStringLiteral("restartButton")));
        EXPECT_TRUE(page->findChild<QPushButton *>(QStringLiteral("factoryResetButton")));
        if (c.sections.contains(QStringLiteral("Calibrate Touch Buttons"))) {
            auto *keypad = openControl<KeypadCalibrExpView001>(*page, QStringLiteral("Calibrate Touch Buttons"));
            ASSERT_TRUE(keypad);
            const KeypadCalibrExpModel001 &m = keypad->viewModel()->model();
            EXPECT_EQ(std::vector<int>({m.iRawLeft, m.iRawLeftMin, m.iRawLeftMax, m.iDifLeft, m.iDifLeftMin, m.iDifLeftMax}),
                      std::vector<int>({1, 1, 1, 3, 3, 3}));
            EXPECT_EQ(std::vector<int>({m.iRawRight, m.iRawRightMax, m.iDifRight, m.iDifRightMin, m.iLh, m.iRd}),
                      std::vector<int>({2, 2, 4, 4, 0, 0}));
            keypad->findChild<QPushButton *>(QStringLiteral("setCalButton"))->click();
            EXPECT_TRUE(waitUntil([&] { return keypad->viewModel()->calibrationNotice().startsWith(u"Nothing was sent"); }));
            // "Calibrate" (direction) says that nothing was sent.
            navigation.expandFlag(QStringLiteral("Calibrate Direction"))->setValue(true);
            page->findChild<QPushButton *>(QStringLiteral("calibrateDirectionButton"))->click();
            auto *notice = page->window()->findChild<NoticeWidget *>();
            ASSERT_TRUE(notice);
            EXPECT_TRUE(notice->text().contains(QStringLiteral("nothing was sent"))) << notice->text().toStdString();
        }
        page.reset();
    }
}

// "Default" is two years of absolute time after the last calibration; without both dates
// read, "Default" and "✓" do nothing (a missing date would default to 1972).
TEST_F(ExpertTabTest, CalibrationDateDefaultsAndRefusesUnreadDates)
{
    struct Case {
        QDateTime last;
        QDate expected;
    };
    for (const Case &c : {Case{local(2024, 3, 15), QDate(2026, 3, 15)}, Case{local(2023, 6, 1), QDate(2025, 5, 31)}}) {
        auto dates = std::make_shared<ScriptedDates>();
        dates->last = c.last;
        dates->next = local(2025, 1, 1);
        GeneralExpVm001 vm(dates);
        runTask(vm.init());
        EXPECT_FALSE(vm.isNextCalibrationDateDirty());
        vm.setDefaultNextCalDate();
        EXPECT_EQ(vm.dtNextCalibrationDate()->date(), c.expected);
        EXPECT_TRUE(vm.isNextCalibrationDateDirty());
        runTask(vm.setNextCalibrationDate());
        EXPECT_EQ(dates->written, QList<QDateTime>({*vm.dtNextCalibrationDate()}));
        EXPECT_FALSE(vm.isNextCalibrationDateDirty());
    }

    auto unread = std::make_shared<ScriptedDates>();
    unread->next = local(2025, 1, 1);
    GeneralExpView001 view(unread);
    view.show();
    waitUntil([&] { return view.viewModel() && view.findChild<QPushButton *>(QStringLiteral("defaultButton")); });
    GeneralExpVm001 &vm = *view.viewModel();
    EXPECT_FALSE(vm.datesRead());
    EXPECT_FALSE(view.findChild<QPushButton *>(QStringLiteral("defaultButton"))->isEnabled());
    EXPECT_FALSE(view.findChild<QPushButton *>(QStringLiteral("setButton"))->isEnabled());
    vm.setDefaultNextCalDate();
    EXPECT_EQ(vm.dtNextCalibrationDate(), local(2025, 1, 1));
    runTask(vm.setNextCalibrationDate());
    EXPECT_TRUE(unread->written.isEmpty());
}

// The form's rules as the user types: digits only in the new fields, 8 to 10 of them, the
// confirmation equal, and a current password; "Cancel" in the question sends nothing.
TEST_F(ExpertTabTest, PasswordFormFollowsTheInputAndCancelSendsNothing)
{
    auto service = std::make_shared<ScriptedPassword>();
    ChangePasswordView001 view(service);
    view.show();
    const auto type = [](TextFieldValidateFormat *field, const char *text) {
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), QString::fromUtf8(text));
    };
    type(view.currentField(), "abc-123");
    type(view.newField(), "12a3456b7");
    EXPECT_EQ(view.viewModel().newPassword, QStringLiteral("1234567"));
    EXPECT_FALSE(view.lengthHint()->styleSheet().contains(QStringLiteral("#2e7d32")));
    type(view.confirmField(), "1234567");
    EXPECT_FALSE(view.changeButton()->isEnabled());
    type(view.newField(), "12345678");
    EXPECT_TRUE(view.lengthHint()->styleSheet().contains(QStringLiteral("#2e7d32")));
    type(view.confirmField(), "12345670");
    EXPECT_EQ(view.matchLine()->text(), QStringLiteral("✗ Passwords do not match"));
    EXPECT_FALSE(view.changeButton()->isEnabled());
    type(view.confirmField(), "12345678");
    EXPECT_EQ(view.matchLine()->text(), QStringLiteral("✓ Passwords match"));
    EXPECT_TRUE(view.changeButton()->isEnabled());
    type(view.currentField(), "");
    EXPECT_FALSE(view.changeButton()->isEnabled());
    type(view.currentField(), "abc-123");

    auto asked = startVoid(view.confirmAndChange());
    auto *question = awaitDialog<AlertConfirmDialog>(QStringLiteral("Change Password"));
    ASSERT_TRUE(question);
    question->cancelButton()->click();
    waitUntil([&] { return asked->done; });
    EXPECT_EQ(service->calls, 0);

    struct Case {
        PasswordChangeResult answer;
        const char *notice;
        bool cleared;
    };
    for (const Case &c : {Case{PasswordChangeResult::notChanged, "Failed to change password. Please try again.", false},
                          Case{PasswordChangeResult::unconfirmed, "Password change sent, not confirmed by the gateway.", false},
                          Case{PasswordChangeResult::changed, "Password changed successfully!", true}}) {
        service->answer = c.answer;
        auto changed = startVoid(view.confirmAndChange());
        question = awaitDialog<AlertConfirmDialog>(QStringLiteral("Change Password"));
        ASSERT_TRUE(question);
        question->confirmButton()->click();
        waitUntil([&] { return changed->done; });
        auto *notice = view.window()->findChild<NoticeWidget *>();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text(), QString::fromLatin1(c.notice));
        EXPECT_EQ(view.viewModel().newPassword.isEmpty(), c.cleared);
    }
    EXPECT_EQ(service->calls, 3);
}
