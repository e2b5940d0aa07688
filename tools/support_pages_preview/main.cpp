// Shows the support page or the log file viewer over sample log files in a
// temporary folder.
//
//   support_pages_preview [--page support|exporting|ready|viewer|selected|content]
//                         [--dark|--light] [--width <px>] [--height <px>] [--lang de]
//                         [--screenshot <file.png>]
//
// With --screenshot the page (the notice itself for "ready") is grabbed into the
// file once it is laid out, and the program ends.

#include "pages/log_viewer/log_file_viewer.h"
#include "pages/log_viewer/log_file_viewer_vm.h"
#include "pages/support/support_page.h"
#include "pages/support/support_page_vm.h"
#include "shared/app_config.h"
#include "shared/app_scope.h"

#include "qr_i18n/app_localizations.h"
#include "qr_theme_package/theme_notifier.h"
#include "qr_utils/async.h"
#include "qr_widgets/common/dialogs.h"
#include "sensor_config/config_manager.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// A day of log files, a few with older dates, as the logger names them.
void writeSampleLogs(const QString &folder, qint64 bytesPerFile)
{
    // mkpath creates every missing folder on the path.
    QDir().mkpath(folder);
    const QDateTime now = QDateTime::currentDateTime();
    // Fourteen files, each 37 minutes older than the one before. Files 0–4 keep today's date, 5–9
    // go back one day and 10–13 two days. For example, i = 7 is 259 minutes earlier and one day
    // back.
    for (int i = 0; i < 14; ++i) {
        const QDateTime at = now.addSecs(-i * 37 * 60).addDays(-(i / 5));
        // The name is the minute-resolution timestamp followed by "_app_logs.txt". A file that
        // cannot be opened is skipped, not reported.
        QFile file(folder + QLatin1Char('/') + at.toString(QStringLiteral("yyyy-MM-dd_HH-mm")) + "_app_logs.txt");
        if (!file.open(QIODevice::WriteOnly))
            continue;
        QByteArray text;
        for (int line = 0; text.size() < bytesPerFile; ++line)
            text += QStringLiteral("[INFO] %1.%2: Read holding register %3, value %4 bar\n")
                        .arg(at.addSecs(line % 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                        .arg(line % 1000, 3, 10, QLatin1Char('0'))
                        .arg(1000 + line % 97)
                        .arg(7.25 + (line % 13) * 0.01)
                        .toUtf8();
        file.write(text);
        file.flush();
        // The modification time is set after the flush, so each file carries its sample time
        // rather than the moment it was written.
        file.setFileTime(at, QFileDevice::FileModificationTime);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QCommandLineParser parser;
    parser.addHelpOption();
    // These options are declared here and not through ScreenOptions. Dark is the default, and only
    // --light switches the theme; --dark does not change anything.
    parser.addOption({QStringLiteral("page"), QStringLiteral("support, exporting, ready, viewer, selected or content"),
                      QStringLiteral("page"), QStringLiteral("support")});
    parser.addOption({QStringLiteral("dark"), QStringLiteral("Dark theme (default)")});
    parser.addOption({QStringLiteral("light"), QStringLiteral("Light theme")});
    parser.addOption({QStringLiteral("width"), QStringLiteral("Window width"), QStringLiteral("px"), QStringLiteral("1000")});
    parser.addOption({QStringLiteral("height"), QStringLiteral("Window height"), QStringLiteral("px"), QStringLiteral("720")});
    parser.addOption({QStringLiteral("lang"), QStringLiteral("UI language (en, de)"), QStringLiteral("code"), QStringLiteral("en")});
    parser.addOption({QStringLiteral("screenshot"), QStringLiteral("Grab into this file and quit"), QStringLiteral("file")});
    parser.process(app);
    const QString pageName = parser.value(QStringLiteral("page"));

    // Everything the pages touch lives in a temporary folder: logs, branding, desktop.
    QTemporaryDir root;
    // LOCALAPPDATA and the desktop folder are pointed into the temporary folder before branding is
    // loaded and the page is created.
    qputenv("LOCALAPPDATA", root.filePath(QStringLiteral("AppData")).toLocal8Bit());
    qputenv("XDG_DESKTOP_DIR", root.filePath(QStringLiteral("Desktop")).toLocal8Bit());
    QDir().mkpath(root.filePath(QStringLiteral("Desktop")));
    const QString logs = root.filePath(QStringLiteral("AppData/Halvenit/Kelvio/logs"));
    // "exporting" writes 8 MiB per file, about 112 MiB across all 14 files. Every other page
    // writes 6000 bytes per file.
    writeSampleLogs(logs, pageName == QLatin1String("exporting") ? 8 * 1024 * 1024 : 6000);

    // waitFor blocks until branding has loaded, because brand() is dereferenced on the next line.
    QCoro::waitFor(ConfigManager::instance().loadBranding(root.filePath(QStringLiteral("AppData"))));
    AppConfig::create(ConfigManager::instance().brand()->appname, QStringLiteral("1.0.0"), Edition::customer);
    AppLocalizations::instance().setLanguageCode(parser.value(QStringLiteral("lang")));
    ThemeNotifier theme;
    if (parser.isSet(QStringLiteral("light")))
        theme.setLightMode(Branding::qr);
    else
        theme.setDarkMode(Branding::qr);
    applyTheme(theme.value());

    AppScope scope{LogTarget{}};
    SupportPage page(scope);
    page.resize(parser.value(QStringLiteral("width")).toInt(), parser.value(QStringLiteral("height")).toInt());
    // The export paths start from the temporary root. The log folder and packing folder are then
    // pointed at the sample logs.
    LogExportPaths paths = LogExportPaths::inFolder(root.path());
    paths.logFolder = logs;
    paths.packingFolder = logs + QStringLiteral("/packed");
    page.viewModel()->setExportPaths(paths);
    page.show();

    QWidget *target = &page;
    int settle = 400;
    // "exporting" starts the export directly and grabs after only 250 ms. "ready" clicks the send
    // button and waits 1200 ms. Every other page name except "support" opens the log viewer.
    if (pageName == QLatin1String("exporting")) {
        runDetached(page.viewModel()->sendLogFiles());
        settle = 250;
    } else if (pageName == QLatin1String("ready")) {
        page.sendLogFilesButton()->click();
        settle = 1200;
    } else if (pageName != QLatin1String("support")) {
        LogFileViewer *viewer = page.showLogFiles();
        // This runs 200 ms after the viewer opens, bound to the viewer. "selected" needs more than
        // three files and then selects the second and third. "content" opens the first file in the
        // filtered list.
        QTimer::singleShot(200, viewer, [viewer, pageName] {
            LogFileViewerVm *vm = viewer->viewModel();
            if (pageName == QLatin1String("selected") && vm->filteredFiles().size() > 3) {
                vm->setSelected(vm->filteredFiles().at(1).absoluteFilePath(), true);
                vm->setSelected(vm->filteredFiles().at(2).absoluteFilePath(), true);
            } else if (pageName == QLatin1String("content") && !vm->filteredFiles().isEmpty()) {
                runDetached(viewer->openFile(vm->filteredFiles().first().absoluteFilePath()));
            }
        });
        settle = 700;
    }

    const QString shot = parser.value(QStringLiteral("screenshot"));
    if (!shot.isEmpty()) {
        QTimer::singleShot(settle, &app, [&] {
            QWidget *grabbed = target;
            // For "ready", the grab target becomes the last visible AlertInfoDialog found among
            // the top-level windows. With none found, the page is grabbed.
            if (pageName == QLatin1String("ready")) {
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (qobject_cast<AlertInfoDialog *>(top) && top->isVisible())
                        grabbed = top;
            }
            const bool saved = grabbed->grab().save(shot);
            std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(shot));
            // quit ends the loop with exit code 0 whether or not the save worked.
            QApplication::quit();
        });
    }
    return QApplication::exec();
}
