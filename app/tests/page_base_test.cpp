// The page pattern: the view-model base (start, dispose, guard, change-only setters,
// silence after dispose), the page base (start on first show, dispose on destruction,
// failures shown), the one sub-page frame and the app-bar actions a page declares.

#include "shared/page_base.h"
#include "shared/page_view_model.h"

#include "qr_utils/async.h"
#include "qr_widgets/common/dialogs.h"
#include "test_support/test_support.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

// What a read waits for; the test opens it.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// A view model with one value, one timer and a wait that a test ends.
class SampleVm : public PageViewModel {
    Q_OBJECT
public:
    // The timer comes from makeTimer rather than a bare QTimer, and the first test expects dispose
    // to leave it stopped after onStart has started it.
    explicit SampleVm(QObject *parent = nullptr) : PageViewModel(parent), timer(makeTimer(1000)) {}
    // Disposes on destruction as well; the first test shows a second dispose does not run
    // onDispose again, so an earlier explicit dispose leaves the counters unchanged here.
    ~SampleVm() override { dispose(); }

    // assign compares with m_value and emits valueChanged only on a change: the values 1, 1, 2
    // give two signals in the first test.
    void setValue(int value) { assign(m_value, value, &SampleVm::valueChanged); }
    int value() const { return m_value; }
    void report(const QString &title, const QString &message) { fail(title, message); }

    // Waits for `gate`, then writes the value: what a read does.
    QCoro::Task<> readLater(std::shared_ptr<Gate> gate, int value)
    {
        // The guard is taken before the wait, so after it, it reports false once the view model
        // has been disposed or destroyed meanwhile.
        const Guard guard = this->guard();
        // The wait ends on opened or after ten seconds; in both cases the guard is checked next.
        co_await qCoro(gate.get(), &Gate::opened, std::chrono::seconds(10));
        // Returning here keeps a disposed view model unchanged and keeps a destroyed one from
        // being touched at all.
        if (!guard)
            co_return;
        setValue(value);
    }

    QTimer *timer;
    // These counters let tests prove that start and dispose each run their hooks at most once.
    int starts = 0;
    int disposals = 0;

signals:
    void valueChanged();

protected:
    // Only the first start reaches this hook, so the timer is started once, and the first test
    // sees it active.
    void onStart() override
    {
        ++starts;
        timer->start();
    }
    void onDispose() override { ++disposals; }

private:
    int m_value = 0;
};

class SamplePage : public PageBase {
    Q_OBJECT
public:
    // The view model has no parent here; setViewModel hands it to the page, and the page test
    // shows it dies with the page.
    explicit SamplePage(QWidget *parent = nullptr) : PageBase(parent), vm(new SampleVm)
    {
        setViewModel(vm);
    }
    QList<AppBarAction> appBarActions() const override
    {
        // One declared action with an id, icon, label and an empty callback.
        return {{QStringLiteral("sampleAction"), AppBarIcon::fullscreen, "Fullscreen", [] {}}};
    }
    SampleVm *vm;
};

TEST(PageViewModelTest, StartsOnceDisposesOnceAndThenStaysSilent)
{
    SampleVm vm;
    QSignalSpy changed(&vm, &SampleVm::valueChanged);
    QSignalSpy failed(&vm, &PageViewModel::failed);
    // The second start must not run onStart again, so starts stays 1.
    vm.start();
    vm.start();
    EXPECT_EQ(vm.starts, 1);
    EXPECT_TRUE(vm.timer->isActive());

    // Setters emit on a change only.
    for (int value : {1, 1, 2})
        vm.setValue(value);
    EXPECT_EQ(changed.count(), 2);
    vm.report(QStringLiteral("Title"), QStringLiteral("Message"));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed[0][0].toString(), QStringLiteral("Title"));
    EXPECT_EQ(failed[0][1].toString(), QStringLiteral("Message"));

    // After dispose, setters, fail and even direct emits reach no receiver, and start is refused.
    vm.dispose();
    vm.dispose();
    EXPECT_EQ(vm.disposals, 1);
    EXPECT_FALSE(vm.timer->isActive()) << "its timers stop";
    EXPECT_FALSE(vm.guard());
    vm.setValue(3);
    vm.report(QStringLiteral("Title"), QStringLiteral("Late"));
    emit vm.valueChanged(); // even a direct emit goes nowhere
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(failed.count(), 1);
    vm.start();
    EXPECT_EQ(vm.starts, 1) << "no start after dispose";
}

TEST(PageViewModelTest, ACoroutineStopsAtItsGuardWhenTheViewModelGoesWhileItWaits)
{
    struct Case {
        const char *what;
        bool dispose;
        bool destroy;
        int value; // -1: the view model is gone
    };
    // Traced: alive, the coroutine writes 7; disposed, its guard is false and the value stays 0;
    // destroyed, vm is null and the comparison uses -1.
    for (const Case &c : {Case{"still alive", false, false, 7}, Case{"disposed meanwhile", true, false, 0},
                          Case{"destroyed meanwhile", false, true, -1}}) {
        auto vm = std::make_unique<SampleVm>();
        auto gate = std::make_shared<Gate>();
        // readLater holds its guard and waits on the gate, so the dispose or reset below happens
        // while it waits.
        QCoro::Task<> reading = vm->readLater(gate, 7);
        if (c.dispose)
            vm->dispose();
        if (c.destroy)
            vm.reset();
        // Opening the gate resumes the coroutine, and runTask drives it to its end before the
        // value is checked.
        emit gate->opened();
        runTask(std::move(reading));
        EXPECT_EQ(vm ? vm->value() : -1, c.value) << c.what;
    }
}

TEST(PageViewModelTest, LatestRequestWins)
{
    SampleVm vm;
    PageViewModel::Requests requests;
    // Each next invalidates the handle it gave before; cancel and the view model's dispose
    // invalidate the current one too.
    const auto first = requests.next(vm);
    EXPECT_TRUE(first);
    const auto second = requests.next(vm);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    requests.cancel();
    EXPECT_FALSE(second);
    const auto third = requests.next(vm);
    vm.dispose();
    EXPECT_FALSE(third);
}

TEST(PageBaseTest, StartsItsViewModelWhenFirstShownAndDisposesItWhenDestroyed)
{
    auto *page = new SamplePage;
    QPointer<SampleVm> vm = page->vm;
    EXPECT_EQ(vm->starts, 0) << "not before it is shown";
    // Hiding and showing again must not start the view model a second time.
    page->show();
    page->hide();
    page->show();
    EXPECT_EQ(vm->starts, 1);
    EXPECT_EQ(page->pageViewModel(), vm.data());
    // The one failure helper: an information dialog with title and message.
    vm->report(QStringLiteral("Save failed"), QStringLiteral("The sensor did not answer."));
    AlertInfoDialog *dialog = nullptr;
    // The dialog appears asynchronously, so the test polls until it exists and is visible.
    ASSERT_TRUE(waitUntil([&] { return (dialog = page->findChild<AlertInfoDialog *>()) && dialog->isVisible(); }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save failed"));
    bool shown = false;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        shown |= label->text() == QLatin1String("The sensor did not answer.");
    EXPECT_TRUE(shown);
    dialog->reject();
    // Deleting the page deletes the view model it was given, which turns the QPointer null.
    delete page;
    EXPECT_TRUE(vm.isNull()) << "the page owns its view model";
}

TEST(PageBaseTest, ASubPageOpensInTheFrameAndClosesItByItsRequest)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    auto *page = new SamplePage;
    QPointer<SamplePage> guard(page);
    // open shows the page in a frame parented to the window and returns a task that ends when the
    // page asks to close.
    QCoro::Task<> open = SubPage::open(&window, page, QStringLiteral("Sample"));
    QWidget *frame = SubPage::frameOf(page);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Sample"));
    EXPECT_EQ(frame->parentWidget(), &window);
    EXPECT_EQ(page->vm->starts, 1) << "shown in the frame, the page's view model runs";
    // closeRequested ends the open task; the page disappears only after events run, so the test
    // waits for the QPointer to clear.
    emit page->closeRequested();
    runTask(std::move(open));
    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); })) << "the frame takes the page with it";
}

TEST(PageBaseTest, DisconnectedViewIsTranslatedAndNamed)
{
    // The view must set its label text and its accessible name without any further setup.
    DisconnectedView view;
    auto *text = view.findChild<QLabel *>(QStringLiteral("disconnectedText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Disconnected"));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Disconnected"));
}

} // namespace

#include "page_base_test.moc"
