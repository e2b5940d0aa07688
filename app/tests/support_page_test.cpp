/*
 * Tests the support page: the mail link it builds, the view model's contact data, QuickSupport
 * start, log export and the mail step, and the widget page that drives them. The fixture gives
 * each test a temporary root holding a log folder and a desktop folder, installs a fake desktop
 * opener and a fake process launcher as the global instances, and loads branding from that root.
 * Each view model is built from services(), which reads whatever instances are installed at that
 * moment. So a test that swaps an instance must do it before building the view model.
 */
#include "pages/log_viewer/log_file_viewer.h"
#include "pages/support/mailer.h"
#include "pages/support/support_page.h"
#include "pages/support/support_page_vm.h"
#include "shared/app_scope.h"

#include "qr_platform/desktop_opener.h"
#include "qr_platform/process_launcher.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/progress_controls.h"
#include "sensor_config/config_manager.h"
#include "test_support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A desktop that refuses mail links (no mail program).
class NoMailDesktopOpener : public FakeDesktopOpener {
public:
    // Mail links are turned down without reaching the base fake, so they are never recorded; every
    // other URL goes to the fake as usual.
    bool openUrl(const QUrl &url) override { return url.scheme() != QLatin1String("mailto") && FakeDesktopOpener::openUrl(url); }
};

QString encoded(const QUrl &url)
{
    // Full encoding makes the comparisons below see the exact percent escapes, such as %20 for
    // each space in subject and body.
    return url.toString(QUrl::FullyEncoded);
}

TEST(Mailer, MailLinkIsExact)
{
    EXPECT_EQ(encoded(Mailer::mailLink({QStringLiteral("support@halvenit.example")})),
              QStringLiteral("mailto:support@halvenit.example?subject=QR%20Kelvio%20Log%20Files"
                             "&body=Attached%20App%20Log%20Files"));
    // Several addresses are joined with commas in the link's path, ahead of the one query part.
    EXPECT_EQ(encoded(Mailer::mailLink({QStringLiteral("a@x.example"), QStringLiteral("b@y.example")})),
              QStringLiteral("mailto:a@x.example,b@y.example?subject=QR%20Kelvio%20Log%20Files"
                             "&body=Attached%20App%20Log%20Files"));
    // An address cannot bring headers of its own into the link.
    const QUrl forged = Mailer::mailLink({QStringLiteral("a@x.example?bcc=c@z.example")});
    EXPECT_EQ(encoded(forged), QStringLiteral("mailto:a@x.example%3Fbcc=c@z.example?subject=QR%20Kelvio%20Log%20Files"
                                              "&body=Attached%20App%20Log%20Files"));
}

// Each test gets a fresh temporary root and fresh fakes; the raw fake pointers are kept so tests
// can read what was opened or launched.
class SupportPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QTemporaryDir can fail to create its folder; every path below depends on it, so setup
        // stops here.
        ASSERT_TRUE(m_root.isValid());
        paths = LogExportPaths::inFolder(m_root.path());
        // The export reads from the log folder and writes under the desktop folder, so both must
        // exist before a test runs.
        QDir().mkpath(paths.logFolder);
        QDir().mkpath(paths.desktop);
        auto opener = std::make_unique<FakeDesktopOpener>();
        opener_ = opener.get();
        // setInstance takes the fake, and opener_ stays meaningful only while that fake remains
        // the installed instance.
        DesktopOpener::setInstance(std::move(opener));
        auto launcher = std::make_unique<FakeProcessLauncher>();
        launcher_ = launcher.get();
        ProcessLauncher::setInstance(std::move(launcher));
        // runTask drives the load to its end, so the brand is ready before any test reads contact
        // data.
        runTask(ConfigManager::instance().loadBranding(m_root.filePath(QStringLiteral("AppData"))));
    }
    void TearDown() override
    {
        // Clearing the instances keeps these fakes from reaching later tests.
        DesktopOpener::setInstance(nullptr);
        ProcessLauncher::setInstance(nullptr);
    }

    void writeLog(const QString &name, const QByteArray &text)
    {
        // Log files go into the folder the export reads from.
        QFile file(paths.logFolder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QString path(const QString &relative) const { return m_root.filePath(relative); }

    // The page's services: the catalogue and the fakes put in above.
    static SupportServices services()
    {
        return {ConfigManager::instance(), DesktopOpener::instance(), ProcessLauncher::instance()};
    }

    LogExportPaths paths;
    FakeDesktopOpener *opener_ = nullptr;
    FakeProcessLauncher *launcher_ = nullptr;
    QTemporaryDir m_root;
};

TEST_F(SupportPageTest, ContactDataComeFromTheBrand)
{
    SupportPageVm vm(services());
    const auto brand = ConfigManager::instance().brand();
    // The address text joins four lines: address, street, then postcode and city with one space
    // between them.
    EXPECT_EQ(vm.addressText(), brand->address + "\n" + brand->street + "\n" + brand->postcode + " " + brand->city);
    EXPECT_EQ(vm.phone(), brand->phone);
    EXPECT_EQ(vm.mail(), brand->mail);
    EXPECT_EQ(vm.supportMail(), brand->supportMail);
    // The loaded branding keeps a separate support mailbox, and the page must use that one.
    EXPECT_NE(vm.supportMail(), vm.mail());
}

TEST_F(SupportPageTest, QuickSupportStartsTheProgramOrOpensItsPage)
{
    const QString installed = path(QStringLiteral("quicksupport"));
    QFile program(installed);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    // With the owner execute bit set, the file counts as an installed program.
    program.setPermissions(program.permissions() | QFile::ExeOwner);
    const QString notExecutable = path(QStringLiteral("readme.txt"));
    QFile plain(notExecutable);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Same folder, but without an execute bit, so it must be treated as not installed.
    plain.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QUrl page(QStringLiteral("https://quicksupport.example/download"));

    struct Case {
        const char *title;
        QString program;
        QUrl page;
        bool launcherWorks;
        bool expectStarted;
        bool expectPage;
        bool expectOk;
    };
    // launcherWorks sets the fake launcher's result; the expect flags say whether a launch
    // happens, whether the page is opened, and what startQuickSupport returns.
    const QList<Case> cases = {
        {"installed: started without arguments", installed, page, true, true, false, true},
        {"not installed: the download page", path(QStringLiteral("missing")), page, true, false, true, true},
        {"not executable: the download page", notExecutable, page, true, false, true, true},
        {"no program configured: the download page", QString(), page, true, false, true, true},
        {"the program fails to start", installed, page, false, true, false, false},
        {"no page the browser may open", QString(), QUrl(QStringLiteral("file:///etc/passwd")), true, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // The fakes outlive each case, so their records and result are reset before each one.
        launcher_->calls.clear();
        launcher_->result = c.launcherWorks;
        opener_->openedUrls.clear();
        SupportPageVm vm(services());
        vm.setQuickSupportConfig({c.program, c.page});
        QSignalSpy failed(&vm, &SupportPageVm::failed);
        // RecordedLog gathers records only while it exists, so it is made before the call under
        // test.
        RecordedLog log;
        EXPECT_EQ(vm.startQuickSupport(), c.expectOk);
        // The launcher is called at most once, and only when the program counts as installed; a
        // failed launch does not fall back to the page.
        ASSERT_EQ(launcher_->calls.size(), c.expectStarted ? 1 : 0);
        if (c.expectStarted) {
            EXPECT_EQ(launcher_->calls[0].program, installed);
            EXPECT_TRUE(launcher_->calls[0].arguments.isEmpty());
        }
        // A file URL is never opened, and that case fails, just as a failed launch does.
        EXPECT_EQ(opener_->openedUrls, c.expectPage ? QList<QUrl>{c.page} : QList<QUrl>{});
        EXPECT_EQ(failed.size(), c.expectOk ? 0 : 1);
        bool logged = false;
        for (const LogRecord &record : log.records())
            logged |= record.level == LogLevel::Warning && record.message.startsWith("Could not launch QuickSupport: ");
        EXPECT_EQ(logged, !c.expectOk);
    }
}

TEST_F(SupportPageTest, ExportReportsProgressAndTheReadyFolder)
{
    // A 3 MiB log file for the export to pack; it must come out as log_part_1.zip in the desktop
    // folder.
    writeLog(QStringLiteral("2024-05-01_09-03_app_logs.txt"), QByteArray(3 * 1024 * 1024, 'x'));
    SupportPageVm vm(services());
    vm.setExportPaths(paths);
    QSignalSpy exporting(&vm, &SupportPageVm::exportingChanged);
    QSignalSpy ready(&vm, &SupportPageVm::logFilesReady);
    QSignalSpy failed(&vm, &SupportPageVm::failed);
    runTask(vm.sendLogFiles());
    EXPECT_EQ(failed.size(), 0);
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready[0][0].toString(), paths.desktopFolder());
    // Two changes: exporting turns on at the start and off at the end.
    EXPECT_EQ(exporting.size(), 2);
    EXPECT_FALSE(vm.isExporting());
    EXPECT_DOUBLE_EQ(vm.progress(), 1.0);
    EXPECT_TRUE(QFileInfo::exists(paths.desktopFolder() + QStringLiteral("/log_part_1.zip")));

    // OK: the folder in the file manager, then the mail program.
    vm.openLogFolderAndMail();
    EXPECT_EQ(opener_->openedFolders, QStringList{paths.desktopFolder()});
    ASSERT_EQ(opener_->openedUrls.size(), 1);
    EXPECT_EQ(opener_->openedUrls[0], Mailer::mailLink({vm.supportMail()}));
    EXPECT_EQ(failed.size(), 0);
}

TEST_F(SupportPageTest, ExportFailuresAreShownAndASecondExportIsRefused)
{
    SupportPageVm vm(services());
    // With no desktop set, the export stops before it writes anything; argument 1 of failed is the
    // message, argument 0 the title.
    LogExportPaths noDesktop = paths;
    noDesktop.desktop.clear();
    vm.setExportPaths(noDesktop);
    QSignalSpy failed(&vm, &SupportPageVm::failed);
    QSignalSpy ready(&vm, &SupportPageVm::logFilesReady);
    runTask(vm.sendLogFiles());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][1].toString(), QStringLiteral("No desktop folder was found, so the log files could not be saved."));
    EXPECT_EQ(ready.size(), 0);

    // A target folder that cannot be made (a plain file stands in its place).
    writeLog(QStringLiteral("b_app_logs.txt"), "line\n");
    // A plain file at the target path blocks the export's folder creation.
    QFile blocker(paths.desktopFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    vm.setExportPaths(paths);
    failed.clear();
    runTask(vm.sendLogFiles());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toString(), QStringLiteral("Log Files Not Saved"));
    EXPECT_EQ(failed[0][1].toString(), QStringLiteral("The folder %1 could not be created.").arg(paths.desktopFolder()));
    EXPECT_EQ(ready.size(), 0);
    EXPECT_FALSE(vm.isExporting());
    // The blocker is removed so the last part can create the folder.
    ASSERT_TRUE(QFile::remove(paths.desktopFolder()));

    // A second press while the first export runs is refused.
    writeLog(QStringLiteral("a_app_logs.txt"), QByteArray(8 * 1024 * 1024, 'y'));
    vm.setExportPaths(paths);
    failed.clear();
    // The task is held, not awaited; the check below needs sendLogFiles to set the exporting flag
    // before it first suspends.
    QCoro::Task<> first = vm.sendLogFiles();
    ASSERT_TRUE(vm.isExporting());
    // The second call ends with a failure at once and leaves the running export alone.
    runTask(vm.sendLogFiles());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][1].toString(), QStringLiteral("A log export is already running."));
    // The first export still completes and reports its folder once.
    runTask(std::move(first));
    EXPECT_EQ(ready.size(), 1);
}

TEST_F(SupportPageTest, WithoutAMailProgramTheFolderStillOpensAndTheFailureIsShown)
{
    auto opener = std::make_unique<NoMailDesktopOpener>();
    NoMailDesktopOpener *noMail = opener.get();
    // Installed before services() is called, so the view model picks up this opener.
    DesktopOpener::setInstance(std::move(opener));
    SupportPageVm vm(services());
    vm.setExportPaths(paths);
    // The export runs before the spy exists, so the spy counts only the mail failure.
    runTask(vm.sendLogFiles());
    QSignalSpy failed(&vm, &SupportPageVm::failed);
    RecordedLog log;
    vm.openLogFolderAndMail();
    EXPECT_EQ(noMail->openedFolders, QStringList{paths.desktopFolder()});
    EXPECT_TRUE(log.contains(QStringLiteral("Could not open the mail client.")));
    ASSERT_EQ(failed.size(), 1);
    // The failure message names the support address, so the user knows where to send the files by
    // hand.
    EXPECT_TRUE(failed[0][1].toString().contains(vm.supportMail()));
}

// A desktop handed to the view model takes the folder and the mail link in place of the
// scope's, which is left alone.
TEST_F(SupportPageTest, AHandedDesktopTakesTheFolderAndTheMail)
{
    NoMailDesktopOpener noMail;
    SupportPageVm vm(services());
    // The opener lives on the stack and is passed by reference; it must outlive every use the view
    // model makes of it.
    vm.setDesktopOpener(noMail);
    vm.setExportPaths(paths);
    runTask(vm.sendLogFiles());
    QSignalSpy failed(&vm, &SupportPageVm::failed);
    vm.openLogFolderAndMail();
    EXPECT_EQ(noMail.openedFolders, QStringList{paths.desktopFolder()});
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][1].toString(),
              QStringLiteral("Could not open the mail client. Please send the files to %1.").arg(vm.supportMail()));
    // The installed fake sees neither the folder nor the mail link.
    EXPECT_TRUE(opener_->openedFolders.isEmpty());
    EXPECT_TRUE(opener_->openedUrls.isEmpty());
}

TEST_F(SupportPageTest, PageRunsTheExportAndOpensTheViewer)
{
    writeLog(QStringLiteral("a_app_logs.txt"), "line\n");
    AppScope scope{LogTarget{}};
    QWidget window;
    auto *page = new SupportPage(scope, &window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(page);
    window.resize(900, 700);
    window.show();
    // The paths are set on the page's own view model before the button is pressed.
    page->viewModel()->setExportPaths(paths);

    for (QPushButton *button : {page->quickSupportButton(), page->sendLogFilesButton(), page->showLogFilesButton()})
        EXPECT_FALSE(button->accessibleName().isEmpty());
    // The progress bar stays hidden until an export runs.
    EXPECT_FALSE(page->exportProgressBar()->isVisible());

    // Send Log Files: the bar while it runs, then the notice.
    QTest::mouseClick(page->sendLogFilesButton(), Qt::LeftButton);
    AlertInfoDialog *dialog = nullptr;
    // waitUntil keeps events flowing until the condition holds; the notice is looked up by its
    // object name.
    ASSERT_TRUE(waitUntil([&] {
        dialog = window.findChild<AlertInfoDialog *>(QStringLiteral("logFilesReadyDialog"));
        return dialog && dialog->isVisible();
    }));
    // Once the notice shows, the export is over and the button is enabled again.
    EXPECT_TRUE(page->sendLogFilesButton()->isEnabled());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Log Files Ready"));
    // The notice text sits in one of the dialog's labels, so every label is gathered and searched.
    const QStringList texts = [&] {
        QStringList all;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            all.append(label->text());
        return all;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("The log files have been saved to:\n\n%1\n\nYou can attach and send them "
                                              "using your email client.")
                                   .arg(paths.desktopFolder())));
    EXPECT_EQ(dialog->okButton()->text(), QStringLiteral("OK"));
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    // Pressing OK opens the mail link and the folder, as openLogFolderAndMail does.
    ASSERT_TRUE(waitUntil([&] { return opener_->openedUrls.size() == 1; }));
    EXPECT_EQ(opener_->openedFolders, QStringList{paths.desktopFolder()});

    // Show Log Files: the viewer over the page; its back button returns.
    QTest::mouseClick(page->showLogFilesButton(), Qt::LeftButton);
    // The viewer exists only while shown; after closing, the page drops it and logFileViewer()
    // returns null.
    LogFileViewer *viewer = page->logFileViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    // Emitting closeRequested directly stands for pressing the viewer's back button.
    emit viewer->closeRequested();
    EXPECT_TRUE(waitUntil([&] { return page->logFileViewer() == nullptr; }));
    EXPECT_TRUE(page->showLogFilesButton()->isVisible());
}

} // namespace
