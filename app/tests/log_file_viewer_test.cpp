/*
 * Exercises the log viewer page and its view model against a temporary folder of files whose
 * modification times are set by hand. It covers filtering by name and day, select-all over the
 * visible rows, deletion that spares hidden and current files, reading, and sharing. It also
 * drives the widget's mouse, keyboard and date-picker paths. A FakeDesktopOpener installed as the
 * process-wide instance in SetUp records what sharing opens, and TearDown removes it. Asynchronous
 * view-model calls are driven to completion with runTask or polled with waitUntil before results
 * are checked.
 */
#include "pages/log_viewer/log_file_list_model.h"
#include "pages/log_viewer/log_file_viewer.h"
#include "pages/log_viewer/log_file_viewer_vm.h"
#include "pages/log_viewer/sub_page_bar.h"
#include "qr_widgets/common/text_common.h"

#include "global_logger/log_queue.h"
#include "qr_platform/desktop_opener.h"
#include "qr_widgets/common/date_picker_common.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_utils/async.h"
#include "test_support/test_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QCalendarWidget>
#include <QToolButton>

#include <gtest/gtest.h>

// Readable names in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using namespace std::chrono_literals;

// Reduces file infos to bare names and keeps their order, which matters because filteredFiles is
// checked newest first.
QStringList names(const QFileInfoList &files)
{
    QStringList list;
    for (const QFileInfo &file : files)
        list.append(file.fileName());
    return list;
}

// Each case gets its own QTemporaryDir root; folder is its logs subdirectory, and opener_ points
// into the fake that DesktopOpener holds after setInstance.
class LogFileViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the temporary directory could not be created, every path below would be meaningless,
        // so the case stops here.
        ASSERT_TRUE(m_root.isValid());
        folder = m_root.filePath(QStringLiteral("logs"));
        QDir().mkpath(folder);
        // The raw pointer is taken before ownership moves into DesktopOpener, so opener_ can still
        // be read inside a case.
        auto opener = std::make_unique<FakeDesktopOpener>();
        opener_ = opener.get();
        DesktopOpener::setInstance(std::move(opener));
    }
    // Resetting the instance keeps one case's fake from reaching the next case.
    void TearDown() override { DesktopOpener::setInstance(nullptr); }

    // A file last modified at `modified` (local time).
    void writeFile(const QString &name, const QDateTime &modified, const QByteArray &text = "line\n")
    {
        // The path is built by hand from folder, so the logs directory made in SetUp must already
        // exist.
        QFile file(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        ASSERT_TRUE(file.flush());
        // The time is set after the flush so the write does not bump it again; the expected
        // orderings and day matches in the cases follow these times.
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    // Three files on two days, and one with other letters in its name.
    void writeThreeDays()
    {
        // The times match the stamps in the names, and notes.txt is the oldest, on a day no other
        // file has. The uppercase APP in the third name is what the case-insensitive name filter
        // needs.
        writeFile(QStringLiteral("2024-03-05_08-00_app_logs.txt"), QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
        writeFile(QStringLiteral("2024-03-05_17-30_app_logs.txt"), QDateTime(QDate(2024, 3, 5), QTime(17, 30)));
        writeFile(QStringLiteral("2024-03-06_09-15_APP_logs.txt"), QDateTime(QDate(2024, 3, 6), QTime(9, 15)));
        writeFile(QStringLiteral("notes.txt"), QDateTime(QDate(2024, 3, 4), QTime(12, 0)));
    }

    // The viewer shown at 800 x 600 over the folder (nothing: no folder), its list fetched.
    static void showLoaded(LogFileViewer &viewer, std::optional<QString> logFolder)
    {
        // Passing nullopt leaves the view model with no folder, which the empty-page case uses.
        // The size is set before show, so layout checks such as the one-row filter bar see 800
        // pixels.
        viewer.viewModel()->setLogFolderOverride(std::move(logFolder));
        viewer.resize(800, 600);
        viewer.show();
        // load() is awaited to the end, so the list model holds its rows before any assertion.
        runTask(viewer.load());
    }

    // Builds a view model with no widget, bound to the fixture's folder and already loaded,
    // sharing the fake opener installed in SetUp.
    std::unique_ptr<LogFileViewerVm> loadedVm()
    {
        auto vm = std::make_unique<LogFileViewerVm>(DesktopOpener::instance());
        vm->setLogFolderOverride(std::optional<QString>(folder));
        runTask(vm->load());
        return vm;
    }

    QString folder;
    FakeDesktopOpener *opener_ = nullptr;
    QTemporaryDir m_root;
};

TEST_F(LogFileViewerTest, FiltersByNameAndDayNewestFirst)
{
    writeThreeDays();
    auto vm = loadedVm();
    struct Case {
        const char *title;
        QString name;
        std::optional<QDate> day;
        QStringList expected;
    };
    // Each row sets both filters, so nothing carries over from the row before; an empty name and a
    // nullopt day mean no filter. On one day the 17:30 file comes before the 08:00 one.
    const QList<Case> cases = {
        {"no filter: all, newest first", {}, std::nullopt,
         {"2024-03-06_09-15_APP_logs.txt", "2024-03-05_17-30_app_logs.txt", "2024-03-05_08-00_app_logs.txt",
          "notes.txt"}},
        {"name ignores case", QStringLiteral("APP"), std::nullopt,
         {"2024-03-06_09-15_APP_logs.txt", "2024-03-05_17-30_app_logs.txt", "2024-03-05_08-00_app_logs.txt"}},
        {"one day", {}, QDate(2024, 3, 5), {"2024-03-05_17-30_app_logs.txt", "2024-03-05_08-00_app_logs.txt"}},
        {"name and day", QStringLiteral("17-30"), QDate(2024, 3, 5), {"2024-03-05_17-30_app_logs.txt"}},
        {"a day without files", {}, QDate(2024, 3, 7), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        vm->setNameFilter(c.name);
        vm->setDayFilter(c.day);
        EXPECT_EQ(names(vm->filteredFiles()), c.expected);
    }
    // After clearing, the day text falls back to the Pick Date prompt. A chosen day is not
    // zero-padded, so 5 March 2024 reads 2024-3-5.
    vm->clearFilters();
    EXPECT_EQ(vm->filteredFiles().size(), 4);
    EXPECT_EQ(vm->dayFilterText(), QStringLiteral("Pick Date"));
    vm->setDayFilter(QDate(2024, 3, 5));
    EXPECT_EQ(vm->dayFilterText(), QStringLiteral("2024-3-5"));
}

TEST_F(LogFileViewerTest, SelectAllActsOnTheVisibleFiles)
{
    writeThreeDays();
    auto vm = loadedVm();
    // With no filter all four rows show, so one toggle selects four.
    vm->toggleSelectAll();
    EXPECT_EQ(vm->selection().size(), 4);
    EXPECT_TRUE(vm->allSelected());

    // A filter that hides some: the toggle reads "Select All" and selects only what shows.
    vm->setNameFilter(QStringLiteral("2024-03-05"));
    // All four stay selected, yet allSelected is false under a filter that hides rows. The next
    // toggle leaves exactly the two visible files selected and drops the hidden ones.
    EXPECT_FALSE(vm->allSelected());
    vm->toggleSelectAll();
    EXPECT_EQ(vm->selection().size(), 2);
    EXPECT_TRUE(vm->allSelected());
    vm->toggleSelectAll();
    // A toggle while every visible row is selected clears the whole selection.
    EXPECT_TRUE(vm->selection().isEmpty());
}

TEST_F(LogFileViewerTest, DeletesOnlyVisibleSelectedFilesAndNeverTheCurrentOne)
{
    // The instant is captured once and the current log's name is derived from it. The clock set
    // below returns the same instant, so the name cannot move on to the next minute before the
    // deletion.
    const auto now = std::chrono::system_clock::now();
    const QString current = LogQueue::logFileName(now);
    struct Case {
        const char *title;
        QString filter;
        QStringList select;
        QStringList remaining;
        QString kept;
    };
    const QString a = QStringLiteral("2024-03-05_08-00_app_logs.txt");
    const QString b = QStringLiteral("2024-03-05_17-30_app_logs.txt");
    const QString c = QStringLiteral("2024-03-06_09-15_APP_logs.txt");
    // remaining always includes current, because it is written in every round and never deleted.
    // kept names current only in the row that selects it.
    const QList<Case> cases = {
        {"all shown and selected", {}, {a, b, c}, {current}, {}},
        {"selected but hidden by the filter stays", QStringLiteral("03-05"), {a, b, c}, {c, current}, {}},
        {"the file written this minute stays", {}, {a, current}, {b, c, current}, current},
        {"nothing selected deletes nothing", {}, {}, {a, b, c, current}, {}},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.title);
        // The folder is emptied before each row, so every row starts from the three dated files
        // plus the current one, with notes.txt removed.
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            QFile::remove(folder + QLatin1Char('/') + name);
        writeThreeDays();
        QFile::remove(folder + QStringLiteral("/notes.txt"));
        writeFile(current, QDateTime::currentDateTime());
        auto vm = loadedVm();
        vm->setClock([now] { return now; });
        // Selection comes before the filter, so the 03-05 row shows that a selected file the
        // filter hides is not deleted.
        for (const QString &name : t.select)
            vm->setSelected(folder + QLatin1Char('/') + name, true);
        vm->setNameFilter(t.filter);
        QString kept;
        // deletableFiles writes, through the pointer, the name of a selected file it holds back.
        // The result stays empty when it holds back none.
        vm->deletableFiles(&kept);
        EXPECT_EQ(kept, t.kept);
        const LogFileViewerVm::DeleteResult result = runTask(vm->deleteFiles());
        EXPECT_TRUE(result.error.isEmpty());
        // entryList sorts by name, so the expected list is sorted the same way before comparing.
        QStringList remaining = QDir(folder).entryList(QDir::Files, QDir::Name);
        QStringList expected = t.remaining;
        expected.sort();
        EXPECT_EQ(remaining, expected);
        // The list is fetched again; deleted files left the selection, the others stay.
        EXPECT_EQ(vm->files().size(), remaining.size());
        for (const QString &path : vm->selection())
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
}

TEST_F(LogFileViewerTest, DeleteFailureStopsReloadsAndIsShown)
{
    writeThreeDays();
    auto vm = loadedVm();
    vm->toggleSelectAll();
    // The newest file goes away behind the viewer's back: its deletion fails.
    QFile::remove(folder + QStringLiteral("/2024-03-06_09-15_APP_logs.txt"));
    QSignalSpy failed(vm.get(), &LogFileViewerVm::failed);
    RecordedLog log;
    const LogFileViewerVm::DeleteResult result = runTask(vm->deleteFiles());
    // Deletion stops at the first failure. The newest file comes first, so none of the other three
    // is removed, deleted stays 0, and the error starts with that file's name. The reload then
    // finds three files, and the selection keeps those three.
    EXPECT_EQ(result.deleted, 0);
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("2024-03-06_09-15_APP_logs.txt: ")));
    // The same error text follows the fixed prefix in the log, and failed is emitted exactly once.
    EXPECT_TRUE(log.contains(QStringLiteral("Exception deleting log files: ") + result.error));
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(vm->files().size(), 3);
    EXPECT_EQ(vm->selection().size(), 3);
}

TEST_F(LogFileViewerTest, OpenReadsUtf8AndReportsAFileThatCannotBeRead)
{
    // The two non-ASCII letters check that the bytes are decoded as UTF-8.
    writeFile(QStringLiteral("a_app_logs.txt"), QDateTime::currentDateTime(), "Grüße\n");
    auto vm = loadedVm();
    EXPECT_EQ(runTask(vm->readFile(folder + QStringLiteral("/a_app_logs.txt"))), std::optional<QString>("Grüße\n"));
    QSignalSpy failed(vm.get(), &LogFileViewerVm::failed);
    RecordedLog log;
    // A missing file yields nullopt, emits failed once and logs under the opening prefix. Only the
    // prefix is matched, because the rest is the error text.
    EXPECT_FALSE(runTask(vm->readFile(folder + QStringLiteral("/gone.txt"))).has_value());
    EXPECT_EQ(failed.size(), 1);
    bool logged = false;
    for (const QString &message : log.messages())
        logged |= message.startsWith(QStringLiteral("Exception opening log file: "));
    EXPECT_TRUE(logged);
}

TEST_F(LogFileViewerTest, ShareShowsTheFolder)
{
    writeThreeDays();
    auto vm = loadedVm();
    // With nothing selected, shareSelected returns false and opens nothing.
    EXPECT_FALSE(vm->shareSelected());
    vm->setSelected(folder + QStringLiteral("/notes.txt"), true);
    RecordedLog log;
    EXPECT_TRUE(vm->shareSelected());
    // Sharing opens the containing folder once, in absolute form, rather than the selected file.
    EXPECT_EQ(opener_->openedFolders, QStringList{QFileInfo(folder).absoluteFilePath()});
    EXPECT_TRUE(log.contains(QStringLiteral("Files shared successfully!")));
}

TEST_F(LogFileViewerTest, WithoutAFolderThePageSaysNoLogFiles)
{
    LogFileViewer viewer(DesktopOpener::instance());
    // An empty optional means no folder at all, and the page shows its empty label instead of the
    // list.
    showLoaded(viewer, std::optional<QString>());
    EXPECT_TRUE(viewer.emptyLabel()->isVisible());
    EXPECT_EQ(viewer.emptyLabel()->text(), QStringLiteral("No log files found."));
}

TEST_F(LogFileViewerTest, PageSelectsOpensAndDeletesAfterAsking)
{
    writeThreeDays();
    LogFileViewer viewer(DesktopOpener::instance());
    showLoaded(viewer, std::optional<QString>(folder));
    QListView *list = viewer.listView();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->model()->rowCount(), 4);
    // At 800 pixels the field and both buttons fit in one row; the check at the end narrows the
    // page to 500.
    EXPECT_TRUE(viewer.isFilterBarInOneRow());

    // Delete and Share appear only with a selection.
    EXPECT_FALSE(viewer.deleteButton()->isVisible());
    EXPECT_FALSE(viewer.shareButton()->isVisible());
    EXPECT_EQ(viewer.selectAllButton()->toolTip(), QStringLiteral("Select All"));
    // Row 0 is the newest file. A click at the centre of checkRect ticks the row, while the click
    // further down at the row's centre opens it.
    const QRect firstRow = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, LogFileDelegate::checkRect(firstRow).center());
    EXPECT_EQ(viewer.viewModel()->selection().size(), 1);
    EXPECT_TRUE(viewer.deleteButton()->isVisible());
    EXPECT_TRUE(viewer.shareButton()->isVisible());

    // A click beside the check box opens the file.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, firstRow.center());
    // Opening is asynchronous, so the case polls until the sub page appears.
    ASSERT_TRUE(waitUntil([&] { return viewer.contentPage() != nullptr; }));
    EXPECT_EQ(viewer.contentPage()->bar()->findChild<QLabel *>(QStringLiteral("subPageTitle"))->text(),
              QStringLiteral("2024-03-06_09-15_APP_logs.txt"));
    EXPECT_EQ(viewer.contentPage()->textView()->toPlainText(), QStringLiteral("line\n"));
    EXPECT_TRUE(viewer.contentPage()->textView()->isReadOnly());
    // Emitting closeRequested directly closes the sub page, and contentPage is null again once it
    // is gone.
    emit viewer.contentPage()->closeRequested();
    ASSERT_TRUE(waitUntil([&] { return viewer.contentPage() == nullptr; }));

    // Delete asks first: Cancel keeps the file, Delete removes it.
    for (bool confirm : {false, true}) {
        QTest::mouseClick(viewer.deleteButton(), Qt::LeftButton);
        AlertConfirmDialog *dialog = nullptr;
        // The case has no handle to the confirmation dialog, so it scans every widget for a
        // visible AlertConfirmDialog.
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget *top : QApplication::allWidgets())
                if (auto *shown = qobject_cast<AlertConfirmDialog *>(top); shown && shown->isVisible())
                    dialog = shown;
            return dialog != nullptr;
        }));
        // The cast gives both arms of the conditional a common QWidget type.
        QTest::mouseClick(confirm ? static_cast<QWidget *>(dialog->confirmButton()) : dialog->cancelButton(),
                          Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
        if (confirm)
            ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 3; }));
        else
            QTest::qWait(50);
        EXPECT_EQ(QFileInfo::exists(folder + QStringLiteral("/2024-03-06_09-15_APP_logs.txt")), !confirm);
    }
    // The deleted row took the selection with it, so Delete is hidden again.
    EXPECT_FALSE(viewer.deleteButton()->isVisible());

    // Narrow: the field above the two buttons.
    viewer.resize(500, 600);
    EXPECT_FALSE(viewer.isFilterBarInOneRow());
    EXPECT_EQ(viewer.dateButton()->width(), 130);
}

TEST_F(LogFileViewerTest, KeyboardAndDatePick)
{
    writeThreeDays();
    LogFileViewer viewer(DesktopOpener::instance());
    showLoaded(viewer, std::optional<QString>(folder));
    QListView *list = viewer.listView();

    // Space ticks the current row, Enter opens it.
    list->setFocus();
    // Row 1 is the 17:30 file of 5 March, the second newest.
    list->setCurrentIndex(list->model()->index(1, 0));
    // Space ticks the current row without opening it, and Return then opens that same row.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(viewer.viewModel()->isSelected(folder + QStringLiteral("/2024-03-05_17-30_app_logs.txt")));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return viewer.contentPage() != nullptr; }));
    // The opened text view carries the file's name as its accessible name.
    EXPECT_EQ(viewer.contentPage()->textView()->accessibleName(), QStringLiteral("2024-03-05_17-30_app_logs.txt"));
    emit viewer.contentPage()->closeRequested();
    ASSERT_TRUE(waitUntil([&] { return viewer.contentPage() == nullptr; }));

    // The date picker runs from 1 January 2000 to today; a chosen day filters.
    EXPECT_EQ(viewer.dateButton()->text(), QStringLiteral("Pick Date"));
    // pickDate waits for the dialog's answer, so it runs detached while the case finds the dialog
    // and answers it.
    runDetached(viewer.pickDate());
    DatePickerDialog *picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        picker = viewer.findChild<DatePickerDialog *>();
        return picker && picker->isVisible();
    }));
    // Any day from 1 January 2000 to today can be picked.
    EXPECT_EQ(picker->calendar()->minimumDate(), QDate(2000, 1, 1));
    EXPECT_EQ(picker->calendar()->maximumDate(), QDate::currentDate());
    picker->calendar()->setSelectedDate(QDate(2024, 3, 5));
    picker->accept();
    // The filter is applied only after the dialog closes, so the case polls dayFilter.
    ASSERT_TRUE(waitUntil([&] { return viewer.viewModel()->dayFilter().has_value(); }));
    EXPECT_EQ(viewer.dateButton()->text(), QStringLiteral("2024-3-5"));
    // 5 March has two files.
    EXPECT_EQ(list->model()->rowCount(), 2);
    // Clear drops the day filter, so the label returns to Pick Date and all four rows show again.
    QTest::mouseClick(viewer.clearButton(), Qt::LeftButton);
    EXPECT_EQ(viewer.dateButton()->text(), QStringLiteral("Pick Date"));
    EXPECT_EQ(list->model()->rowCount(), 4);
}

} // namespace
