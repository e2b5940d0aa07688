/*
 * Exercises the shared dialog and feedback controls through their public calls. The busy dialog is
 * driven through the static LoadingDialog calls, so tests that show it also hide it and then flush
 * deferred deletes, leaving no visible LoadingDialogWidget behind for a later test. Question and
 * info dialogs hand back a task: the test clicks a button, presses Escape or destroys the parent,
 * then lets runTask drive the task to its result. The remaining tests check the notice, blinking
 * text, progress bar, expansion tile, context menu and group box on their own.
 */
#include "widget_test_window.h"

#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/progress_controls.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/helpers/notice.h"

#include "test_support/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

// Scans every widget in the application for a visible busy dialog. A hidden one that is waiting
// for deletion does not count, so a result of one proves that a second show made no second dialog.
QList<LoadingDialogWidget *> busyDialogs()
{
    QList<LoadingDialogWidget *> found;
    for (QWidget *w : QApplication::allWidgets()) {
        // qobject_cast yields null for any other widget type, so this one condition filters by
        // type and by visibility.
        if (auto *d = qobject_cast<LoadingDialogWidget *>(w); d && d->isVisible())
            found << d;
    }
    return found;
}

// Runs pending deleteLater requests at once, so a test can check that a released dialog is really
// gone.
void flushDeletes()
{
    // The DeferredDelete events are sent explicitly because no event loop is running here;
    // processEvents then handles whatever those deletions posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

// Two shows before any hide still make one dialog, and a single hide ends it, so the shows are not
// counted.
TEST(LoadingDialog, ShownTwiceHiddenOnce)
{
    TestWindow w;
    w.show();
    LoadingDialog::show(&w.window, QStringLiteral("Connecting to sensor..."));
    LoadingDialog::show(&w.window, QStringLiteral("Scanning..."));
    ASSERT_TRUE(LoadingDialog::isShown());
    EXPECT_EQ(busyDialogs().size(), 1);
    EXPECT_EQ(LoadingDialog::current()->text(), QStringLiteral("Connecting to sensor...")) << "the first text stays";
    EXPECT_TRUE(LoadingDialog::current()->isModal());
    LoadingDialog::hide();
    EXPECT_FALSE(LoadingDialog::isShown());
    // Flushing before the check makes it cover the deleted dialog as well as the hidden one.
    flushDeletes();
    EXPECT_TRUE(busyDialogs().isEmpty());
    LoadingDialog::hide(); // harmless
}

// Escape and a direct close are both sent to the busy dialog. It must stay visible, so only
// LoadingDialog::hide can end it.
TEST(LoadingDialog, UserCannotCloseIt)
{
    TestWindow w;
    w.show();
    LoadingDialog::show(&w.window, QStringLiteral("Busy"));
    LoadingDialogWidget *d = LoadingDialog::current();
    QTest::keyClick(d, Qt::Key_Escape);
    d->close();
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(LoadingDialog::isShown());
    LoadingDialog::hide();
    // Flushing keeps this dialog out of the busy-dialog counts of later tests.
    flushDeletes();
}

TEST(LoadingDialog, HideWithoutBusyDialogLeavesOtherDialogsAlone)
{
    TestWindow w;
    w.show();
    auto task = AlertInfo::show(&w.window, QStringLiteral("Saved."), QStringLiteral("Information"));
    // The info dialog is found among the window's children; hide with no busy dialog shown must
    // leave it open.
    auto *info = w.window.findChild<AlertInfoDialog *>();
    ASSERT_NE(info, nullptr);
    LoadingDialog::hide();
    EXPECT_TRUE(info->isVisible());
    // Clicking OK lets the task finish, and runTask collects it before the window goes away.
    info->okButton()->click();
    runTask(std::move(task));
}

// A question opened while the busy dialog shows must become the active modal widget, and answering
// it must leave the busy dialog in place.
TEST(Dialogs, DialogOpenedDuringBusyDialogIsAboveIt)
{
    TestWindow w;
    w.show();
    LoadingDialog::show(&w.window, QStringLiteral("Restarting sensor..."));
    auto task = AlertConfirm::show(&w.window, QStringLiteral("Warning"), QStringLiteral("Continue?"),
                                   QStringLiteral("Yes"), QStringLiteral("No"));
    auto *confirm = w.window.findChild<AlertConfirmDialog *>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), confirm) << "the question takes the input, not the busy dialog";
    EXPECT_TRUE(LoadingDialog::isShown());
    confirm->confirmButton()->click();
    // The confirm button yields true in the task's optional result.
    EXPECT_EQ(runTask(std::move(task)), std::optional<bool>(true));
    EXPECT_TRUE(LoadingDialog::isShown());
    LoadingDialog::hide();
    flushDeletes();
}

// Each case opens a fresh window and dialog. Confirm gives true, cancel gives false, and Escape
// gives no answer at all, which the optional keeps apart from a No.
TEST(AlertConfirm, ButtonsAndDismissal)
{
    enum class Action { confirm, cancel, escape };
    const struct {
        Action action;
        std::optional<bool> result;
    } cases[] = {{Action::confirm, true}, {Action::cancel, false}, {Action::escape, std::nullopt}};
    for (const auto &c : cases) {
        TestWindow w;
        w.show();
        auto task = AlertConfirm::show(&w.window, QStringLiteral("Warning"), QStringLiteral("Delete?"),
                                       QStringLiteral("OK"), QStringLiteral("Cancel"));
        auto *d = w.window.findChild<AlertConfirmDialog *>();
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->cancelButton()->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(d->confirmButton()->text(), QStringLiteral("OK"));
        switch (c.action) {
        case Action::confirm:
            d->confirmButton()->click();
            break;
        case Action::cancel:
            d->cancelButton()->click();
            break;
        case Action::escape:
            QTest::keyClick(d, Qt::Key_Escape);
            break;
        }
        EXPECT_EQ(runTask(std::move(task)), c.result);
        // Flushing first lets findChild see that the dialog was deleted.
        flushDeletes();
        EXPECT_EQ(w.window.findChild<AlertConfirmDialog *>(), nullptr) << "the dialog is released";
    }
}

// ask folds the outcomes to a bool, so anything but confirm counts as refusal, including the
// dialog dying with its window.
TEST(AlertConfirm, AskTreatsOnlyConfirmAsConsentAndSurvivesTheWindowGoingAway)
{
    // A bare heap window is used so the test can delete it while the dialog is open.
    auto *window = new QWidget;
    window->show();
    auto task = AlertConfirm::ask(window, QStringLiteral("Warning"), QStringLiteral("Delete?"), QStringLiteral("Yes"),
                                  QStringLiteral("No"));
    ASSERT_NE(window->findChild<AlertConfirmDialog *>(), nullptr);
    delete window; // takes the open dialog with it
    // The task must still finish, and with false, after its parent and the dialog are destroyed.
    EXPECT_FALSE(runTask(std::move(task)));
}

// One notice per window: a new one replaces the shown one at once, also when the event
// loop has not turned in between; each leaves by itself after its time.
TEST(Notice, ANewNoticeReplacesTheShownOneAtOnce)
{
    TestWindow w;
    w.show();
    NoticeWidget::show(&w.window, QStringLiteral("Failed to change password."), NoticeWidget::Kind::failure);
    // The second notice gets another parent, w.elsewhere, yet the window ends with exactly this
    // one notice. The replacement therefore spans the whole window, not a single parent.
    NoticeWidget *latest = NoticeWidget::show(w.elsewhere, QStringLiteral("Password changed successfully!"),
                                              NoticeWidget::Kind::success, std::chrono::milliseconds(50));
    const QList<NoticeWidget *> shown = w.window.findChildren<NoticeWidget *>();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first(), latest);
    EXPECT_EQ(latest->text(), QStringLiteral("Password changed successfully!"));
    EXPECT_TRUE(latest->isVisible());
    // The 50 ms lifetime lets the wait see the notice leave by itself.
    EXPECT_TRUE(waitUntil([&] { return w.window.findChildren<NoticeWidget *>().isEmpty(); }));
}

// The test expects an opacity near 0.7 at 700 of 2000 ms. Stopping pauses the animation and forces
// full opacity, and restarting resumes near 0.7 rather than from the start.
TEST(BlinkingText, StopsOpaqueAndResumesWhereItStopped)
{
    BlinkingText text(QStringLiteral("Waiting"), true);
    EXPECT_EQ(text.animation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(text.animation()->duration(), 2000);
    text.animation()->setCurrentTime(700);
    EXPECT_NEAR(text.opacity(), 0.7, 0.01);
    text.setBlinking(false);
    EXPECT_DOUBLE_EQ(text.opacity(), 1.0);
    EXPECT_EQ(text.animation()->state(), QAbstractAnimation::Paused);
    text.setBlinking(true);
    EXPECT_EQ(text.animation()->state(), QAbstractAnimation::Running);
    // The wider tolerance allows for time passing once the animation runs again.
    EXPECT_NEAR(text.opacity(), 0.7, 0.05);
    EXPECT_TRUE(text.font().bold());
}

// The cases show the mark at 100 % with an ok or nok result and no mark with an unknown result,
// even at 140 %.
TEST(ProgressBarCommon, FillAndResultMark)
{
    const struct {
        double percent;
        ProgressResultState result;
        bool mark;
    } cases[] = {{50, ProgressResultState::unknown, false}, {100, ProgressResultState::nok, true},
                 {100, ProgressResultState::ok, true}, {140, ProgressResultState::unknown, false}};
    for (const auto &c : cases) {
        ProgressBarCommon bar;
        bar.setPercent(c.percent);
        bar.setResult(c.result);
        bar.setStatusText(QStringLiteral("Writing"));
        // std::min mirrors the expected clamp: 140 gives a fraction of 1.0 and 50 gives 0.5.
        EXPECT_DOUBLE_EQ(bar.bar()->fraction(), std::min(c.percent, 100.0) / 100.0);
        EXPECT_EQ(!bar.resultMark()->isHidden(), c.mark);
        // Every case also checks the defaults: a 7 px bar and a status text of at most three
        // lines.
        EXPECT_EQ(bar.bar()->height(), 7);
        EXPECT_EQ(bar.statusText()->maxLines(), 3);
    }
    ProgressBarCommon tall;
    tall.setBarHeight(12);
    EXPECT_EQ(tall.bar()->height(), 12);
}

// The constructor flag sets the start state. setExpanded from the owner changes it without the
// signal, a header click reports the user's toggle, and repeating the owner's value does not undo
// that toggle.
TEST(ExpansionTileCommon, StartsAsTheFlagSaysAndFollowsTheOwner)
{
    ExpansionTileCommon tile(QStringLiteral("Average values"), true);
    auto *content = new TextCommon(QStringLiteral("content"));
    tile.addContent(content);
    tile.show();
    QSignalSpy spy(&tile, &ExpansionTileCommon::expansionChanged);
    EXPECT_TRUE(tile.isExpanded());
    EXPECT_TRUE(content->isVisible());
    tile.setExpanded(false);
    EXPECT_FALSE(tile.isExpanded());
    EXPECT_FALSE(content->isVisible());
    EXPECT_EQ(spy.size(), 0) << "the owner's changes are not reported";
    tile.header()->click();
    EXPECT_TRUE(tile.isExpanded());
    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(spy.last().at(0).toBool());
    // false equals the last owner value, so the user's expansion must stay.
    tile.setExpanded(false);
    EXPECT_TRUE(tile.isExpanded()) << "an unchanged owner flag leaves the user's choice";
}

TEST(ContextMenuCommon, ReportsTheValueOfTheChosenEntry)
{
    ContextMenuCommon menu({{QStringLiteral("Delete"), QStringLiteral("delete")}});
    QSignalSpy spy(&menu, &ContextMenuCommon::selected);
    // Index 3 is past the single entry, so only the valid choice emits.
    menu.choose(0);
    menu.choose(3);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.last().at(0).toString(), QStringLiteral("delete"));
}

TEST(GroupBoxCommon, TakesAtLeastOneHundredPixels)
{
    // Both the size hint and the set minimum must reach 100 px despite the long title.
    GroupBoxCommon box(QStringLiteral("A very long group title that has to shrink"), new TextCommon(QStringLiteral("x")));
    EXPECT_GE(box.minimumSizeHint().width(), 100);
    EXPECT_GE(box.minimumWidth(), 100);
}
