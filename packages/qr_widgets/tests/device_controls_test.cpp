/*
 * Checks the device controls against their visible behaviour. It covers the DeviceInfo column and
 * cell-width breakpoints in a live window, DeviceBasicInfo's split of references into lines, and
 * ConnectionStatusIcon's first look and updates. For OpenFileDialogCtrl it covers the extension
 * rule, the refusal notice, the shared last folder, cancel and removal while the dialog is open,
 * and the disabled button. A final test reads painted texts through the accessibility interface.
 */
#include "widget_test_window.h"

#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/readable_text.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/helpers/notice.h"
#include "qr_widgets/qr_controls/connection_status_icon.h"
#include "qr_widgets/qr_controls/device_basic_info.h"
#include "qr_widgets/qr_controls/device_info.h"
#include "qr_widgets/qr_controls/open_file_dialog_ctrl.h"

#include "test_support/test_support.h"

#include <QAccessible>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds n entries "Name i" / "Value i"; for example, 5 gives Name 0 to Name 4.
QList<DeviceInfoEntry> entries(int n)
{
    QList<DeviceInfoEntry> list;
    for (int i = 0; i < n; ++i)
        list << DeviceInfoEntry{QStringLiteral("Name %1").arg(i), QStringLiteral("Value %1").arg(i)};
    return list;
}

// Writes one byte so the path names an existing file, which an ExistingFile dialog can select, and
// returns the full path.
QString touch(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

} // namespace

TEST(DeviceInfo, ColumnsFollowTheWindowWidth)
{
    // The breakpoints are checked at both sides: 599 gives 2 columns and 600 gives 3; 1000 gives 3
    // and 1001 gives 4. The cell narrows to 120 below 400.
    EXPECT_EQ(DeviceInfo::columnsForWindowWidth(599), 2);
    EXPECT_EQ(DeviceInfo::columnsForWindowWidth(600), 3);
    EXPECT_EQ(DeviceInfo::columnsForWindowWidth(1000), 3);
    EXPECT_EQ(DeviceInfo::columnsForWindowWidth(1001), 4);
    EXPECT_EQ(DeviceInfo::cellWidthForWindowWidth(399), 120);
    EXPECT_EQ(DeviceInfo::cellWidthForWindowWidth(400), 150);

    // The real control in a window widened step by step.
    const struct {
        int width;
        int columns;
        int rows;
        int cellWidth;
        int fillers;
    } cases[] = {{399, 2, 3, 120, 1}, {599, 2, 3, 150, 1}, {600, 3, 2, 150, 1},
                 {700, 3, 2, 150, 1}, {1000, 3, 2, 150, 1}, {1001, 4, 2, 150, 3}};
    // With 5 entries: 2 columns give 3 rows and 1 filler (2+2+1+1); 3 columns give 2 rows and 1
    // filler (3+2+1); 4 columns give 2 rows and 3 fillers (4+1+3).
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *info = new DeviceInfo(entries(5));
    layout->addWidget(info);
    // The window is sized to the first case before showing, so the first pass already runs at that
    // width.
    window.resize(cases[0].width, 400);
    window.show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        window.resize(c.width, 400);
        // Lets the pending resize and layout events run before the grid is read.
        QCoreApplication::processEvents();
        // If the window did not take the requested width, the case would not exercise its
        // breakpoint, so the test stops.
        ASSERT_EQ(window.width(), c.width);
        EXPECT_EQ(info->columnCount(), c.columns);
        EXPECT_EQ(info->rowCount(), c.rows);
        EXPECT_EQ(info->cellWidth(), c.cellWidth);
        const QList<QWidget *> last = info->rowCells(c.rows - 1);
        EXPECT_EQ(last.size(), c.columns) << "a short last row is filled up";
        int fillers = 0;
        for (QWidget *cell : last) {
            EXPECT_EQ(cell->width(), c.cellWidth);
            // Filler cells are recognised by their object name alone.
            fillers += cell->objectName() == QStringLiteral("deviceInfoFiller");
        }
        EXPECT_EQ(fillers, c.fillers);
    }
}

TEST(DeviceBasicInfo, ReferencesOnOneOrTwoLines)
{
    // The font comes from a header instance, so measured widths match what the widget would use.
    const QFont font = DeviceBasicInfo(QStringLiteral("x")).nameFont();
    const QString four = QStringLiteral("A, B, ,C, D");
    // Ten pixels more than the four-part text's advance, so that text fits on one line.
    const int wide = QFontMetrics(font).horizontalAdvance(four) + 10;
    const struct {
        const char *name;
        QString text;
        int width;
        QStringList lines;
    } cases[] = {
        {"two parts, narrow", QStringLiteral("A, B"), 5, {QStringLiteral("A, B")}},
        {"empty parts do not count", QStringLiteral("A, , B,"), 5, {QStringLiteral("A, , B,")}},
        {"four parts fitting", four, wide, {four}},
        {"four parts not fitting", four, 20, {QStringLiteral("A, B"), QStringLiteral("C, D")}},
        {"five parts", QStringLiteral("A,B,C,D,E"), 20, {QStringLiteral("A, B"), QStringLiteral("C, D, E")}},
    };
    // The cases show that two counted parts stay on one line even at 5 px, that empty parts are
    // not counted and the text stays as typed, that four parts split two and two only when they do
    // not fit, and that five parts split as 2 and 3, joined with ", ".
    for (const auto &c : cases)
        EXPECT_EQ(DeviceBasicInfo::referenceLines(c.text, font, c.width), c.lines) << c.name;
}

TEST(ConnectionStatusIcon, FirstLookThenUpdates)
{
    // The first look is "Disconnected"; the connected look arrives later, so the test polls for
    // it.
    ConnectionStatusIcon icon(true);
    EXPECT_EQ(icon.iconKind(), CommonIcon::BluetoothDisabled);
    EXPECT_EQ(icon.toolTip(), QStringLiteral("Disconnected"));
    ASSERT_TRUE(waitUntil([&] { return icon.iconKind() == CommonIcon::Link; }));
    EXPECT_EQ(icon.toolTip(), QStringLiteral("Connected"));
    // An explicit flag change updates the icon and tool tip without waiting.
    icon.setConnected(false);
    EXPECT_EQ(icon.iconKind(), CommonIcon::LinkOff) << "a changed flag updates at once";
    EXPECT_EQ(icon.toolTip(), QStringLiteral("Disconnected"));
    QSignalSpy pressed(&icon, &QAbstractButton::clicked);
    icon.click();
    EXPECT_EQ(pressed.size(), 1);
}

TEST(OpenFileDialogCtrl, ExtensionCheck)
{
    const struct {
        const char *file;
        QStringList allowed;
        bool accepted;
    } cases[] = {{"curve.csv", {QStringLiteral("csv")}, true},   {"curve.CSV", {QStringLiteral("csv")}, true},
                 {"notes.txt", {QStringLiteral("csv")}, false},  {"fw.upk", {QStringLiteral("bin"), QStringLiteral("upk")}, true},
                 {"noext", {QStringLiteral("csv")}, false},      {"anything.xyz", {}, true}};
    // The cases cover the case-insensitive suffix, a refused other suffix, one of several allowed,
    // a missing suffix, and an empty list accepting anything.
    for (const auto &c : cases)
        EXPECT_EQ(OpenFileDialogCtrl::extensionAllowed(QString::fromUtf8(c.file), c.allowed), c.accepted) << c.file;
}

TEST(OpenFileDialogCtrl, RefusedFileShowsTheNoticeAndKeepsThePath)
{
    QTemporaryDir dir;
    // The last folder is process-wide and outlives each test, so it is cleared first.
    OpenFileDialogCtrl::resetLastFolder();
    TestWindow w;
    auto *ctrl = w.add(new OpenFileDialogCtrl(QStringLiteral("Open Norm Curve"),
                                              {QStringLiteral("csv"), QStringLiteral("bin")}));
    w.show();
    EXPECT_EQ(ctrl->shownText(), QStringLiteral("No file selected"));
    QSignalSpy spy(ctrl, &OpenFileDialogCtrl::fileSelected);
    EXPECT_FALSE(ctrl->acceptFile(touch(dir, QStringLiteral("notes.txt"))));
    // The notice is found as a child of the test window.
    auto *notice = w.window.findChild<NoticeWidget *>();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("Invalid file type. Allowed: csv, bin"));
    EXPECT_EQ(spy.size(), 0);
    EXPECT_FALSE(ctrl->path().has_value());
    // A refused file leaves the shared folder unset.
    EXPECT_FALSE(OpenFileDialogCtrl::lastFolder().has_value());

    const QString good = touch(dir, QStringLiteral("curve.CSV"));
    EXPECT_TRUE(ctrl->acceptFile(good));
    ASSERT_EQ(spy.size(), 1);
    // The signal carries the path exactly as it was passed in.
    EXPECT_EQ(spy.last().at(0).toString(), good);
    EXPECT_EQ(ctrl->shownText(), good);
    // The stored folder is the accepted file's absolute directory.
    EXPECT_EQ(OpenFileDialogCtrl::lastFolder(), QFileInfo(good).absolutePath());
}

TEST(OpenFileDialogCtrl, DialogStartsInTheLastFolderOfAnyChooser)
{
    QTemporaryDir dir;
    OpenFileDialogCtrl::resetLastFolder();
    TestWindow w;
    auto *first = w.add(new OpenFileDialogCtrl(QStringLiteral("Open"), {QStringLiteral("bin")}));
    auto *second = w.add(new OpenFileDialogCtrl(QStringLiteral("Open Update File"), {QStringLiteral("bin")}));
    w.show();
    // The first chooser sets the shared folder that the second one must start in.
    ASSERT_TRUE(first->acceptFile(touch(dir, QStringLiteral("a.bin"))));

    const QString chosen = touch(dir, QStringLiteral("b.bin"));
    QSignalSpy spy(second, &OpenFileDialogCtrl::fileSelected);
    // The coroutine runs until it suspends on the dialog, so the dialog already exists when
    // runDetached returns.
    runDetached(second->pickFile());
    QFileDialog *dialog = second->fileDialog();
    ASSERT_NE(dialog, nullptr);
    // The second dialog opens in the folder the first chooser accepted from.
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(dir.path()).absolutePath());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open Update File"));
    dialog->selectFile(chosen);
    static_cast<QDialog *>(dialog)->accept();
    // The choice reaches the signal through the resumed coroutine, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return spy.size() == 1; }));
    EXPECT_EQ(QFileInfo(spy.last().at(0).toString()), QFileInfo(chosen));
}

TEST(OpenFileDialogCtrl, CancelledOrRemovedChooserChangesNothing)
{
    QTemporaryDir dir;
    TestWindow w;
    auto *ctrl = w.add(new OpenFileDialogCtrl(QStringLiteral("Open"), {QStringLiteral("csv")},
                                              QStringLiteral("/previous/curve.csv")));
    w.show();
    QSignalSpy spy(ctrl, &OpenFileDialogCtrl::fileSelected);
    runDetached(ctrl->pickFile());
    ASSERT_NE(ctrl->fileDialog(), nullptr);
    ctrl->fileDialog()->reject();
    // The dialog object goes away after it closes, so fileDialog turns null.
    ASSERT_TRUE(waitUntil([&] { return ctrl->fileDialog() == nullptr; }));
    EXPECT_EQ(spy.size(), 0);
    // A cancelled dialog keeps the initial path.
    EXPECT_EQ(ctrl->shownText(), QStringLiteral("/previous/curve.csv"));

    // Removed while its dialog is open: a wrong file then shows no notice.
    runDetached(ctrl->pickFile());
    QPointer<QFileDialog> dialog = ctrl->fileDialog();
    ASSERT_NE(dialog, nullptr);
    // The control is deleted while its coroutine is suspended; the guard must stop acceptFile from
    // running.
    delete ctrl;
    dialog->selectFile(touch(dir, QStringLiteral("wrong.txt")));
    static_cast<QDialog *>(dialog)->accept();
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    // No notice appears, because the refused file never reached acceptFile.
    EXPECT_EQ(w.window.findChild<NoticeWidget *>(), nullptr);
}

TEST(OpenFileDialogCtrl, DisabledButtonOpensNothing)
{
    TestWindow w;
    auto *ctrl = w.add(new OpenFileDialogCtrl(QStringLiteral("Open"), {}));
    ctrl->setEnabledFlag(false);
    w.show();
    // Neither a click nor a direct call opens a dialog while the button is disabled.
    ctrl->button()->click();
    runDetached(ctrl->pickFile());
    EXPECT_EQ(ctrl->fileDialog(), nullptr);
}

// Painted texts read on the accessibility bus as what they show: the header, the
// device-information cells, a plain text, a group's title; a new text reaches the bus.
TEST(ReadableText, PaintedTextsReadOnTheBusAsTheyShow)
{
    TestWindow w;
    auto *header = w.add(new DeviceBasicInfo(QStringLiteral("RQ 310"), QStringLiteral("Flow sensor"),
                                             QStringLiteral("SN 42")));
    auto *info = w.add(new DeviceInfo(entries(3)));
    auto *status = w.add(new TextCommon(QStringLiteral("Disconnected")));
    auto *group = w.add(new GroupBoxCommon(QStringLiteral("Connection type")));
    w.show();
    const auto busName = [](const QWidget *widget) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(widget));
        return iface ? iface->text(QAccessible::Name) : QString();
    };
    const auto role = [](const QWidget *widget) {
        return QAccessible::queryAccessibleInterface(const_cast<QWidget *>(widget))->role();
    };

    // Only non-empty header labels are read; the expected list fixes the order in which they are
    // found.
    QStringList headerTexts;
    for (const ElidedLabel *label : header->findChildren<ElidedLabel *>()) {
        if (!label->text().isEmpty())
            headerTexts << busName(label);
    }
    EXPECT_EQ(headerTexts, (QStringList{QStringLiteral("RQ 310"), QStringLiteral("SN 42"), QStringLiteral("Flow sensor")}));
    QStringList cells;
    for (const ElidedLabel *label : info->findChildren<ElidedLabel *>()) {
        EXPECT_EQ(role(label), QAccessible::StaticText);
        cells << busName(label);
    }
    // Three entries give six labels, a name and a value each, so any filler cells add no labels.
    EXPECT_EQ(cells.size(), 6);
    EXPECT_TRUE(cells.contains(QStringLiteral("Name 2")) && cells.contains(QStringLiteral("Value 2")));
    EXPECT_EQ(role(status), QAccessible::StaticText);
    EXPECT_EQ(busName(status), QStringLiteral("Disconnected"));
    status->setText(QStringLiteral("Connected"));
    // A changed text reaches the accessibility interface at once.
    EXPECT_EQ(busName(status), QStringLiteral("Connected"));
    EXPECT_EQ(readableText(status), QStringLiteral("Connected"));
    EXPECT_EQ(role(group), QAccessible::Grouping);
    EXPECT_EQ(busName(group), QStringLiteral("Connection type"));
    status->setAccessibleName(QStringLiteral("Connection status"));
    // An explicit accessible name overrides the shown text.
    EXPECT_EQ(busName(status), QStringLiteral("Connection status")) << "the owner's name wins";
}
