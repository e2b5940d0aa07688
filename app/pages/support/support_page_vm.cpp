/*
 * Holds the support page's state without widgets. It reads the brand's contact data once, starts
 * the remote-support program or opens its download page, and runs the log export. During an export
 * the worker's callback writes done and total counts into a shared atomic struct; a timer on the
 * view model's thread polls it and emits progressChanged only when the value changes.
 * exportingChanged marks the start and end. Success stores the folder and emits logFilesReady, and
 * openLogFolderAndMail later uses that folder. Failures go through fail() with a title and a
 * message.
 */
#include "pages/support/support_page_vm.h"

#include "pages/support/mailer.h"

#include "global_logger/global_logger.h"
#include "qr_platform/desktop_opener.h"
#include "qr_platform/process_launcher.h"
#include "sensor_config/config_manager.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#ifndef KELVIO_QUICKSUPPORT_PROGRAM
#error "KELVIO_QUICKSUPPORT_PROGRAM must be defined by the build"
#endif
#ifndef KELVIO_QUICKSUPPORT_DOWNLOAD_PAGE
#error "KELVIO_QUICKSUPPORT_DOWNLOAD_PAGE must be defined by the build"
#endif

// Both values come from build definitions; the #error checks above stop the build if either is
// missing.
QuickSupportConfig QuickSupportConfig::configured()
{
    return {QStringLiteral(KELVIO_QUICKSUPPORT_PROGRAM), QUrl(QStringLiteral(KELVIO_QUICKSUPPORT_DOWNLOAD_PAGE))};
}

// m_opener starts as the services' opener and can be replaced by setDesktopOpener. With no brand
// record, the default brand is used. The address has three lines: address, street, then postcode
// and city joined by a space.
SupportPageVm::SupportPageVm(SupportServices services, QObject *parent)
    : PageViewModel(parent), m_services(services), m_opener(&services.opener),
      m_quickSupport(QuickSupportConfig::configured()), m_progressTimer(makeTimer(100))
{
    const ConfigManager &catalogue = m_services.catalogue;
    const BrandConfig brand = catalogue.hasBrand() ? *catalogue.brand() : BrandConfig::defaultBrand();
    m_address = brand.address + QLatin1Char('\n') + brand.street + QLatin1Char('\n') + brand.postcode
                + QLatin1Char(' ') + brand.city;
    m_phone = brand.phone;
    m_mail = brand.mail;
    m_supportMail = brand.supportMail;
    // The worker only stores its count; the bar follows it a few times a second.
    connect(m_progressTimer, &QTimer::timeout, this, &SupportPageVm::pollProgress);
}

SupportPageVm::~SupportPageVm() = default;

// The program is launched only if its path is non-empty, names an existing file and is executable;
// otherwise the download page is opened. If the program exists but fails to start, the download
// page is not tried. Either failure is logged and reported with the same prefix.
bool SupportPageVm::startQuickSupport()
{
    QString error;
    const QFileInfo program(m_quickSupport.program);
    if (!m_quickSupport.program.isEmpty() && program.isFile() && program.isExecutable()) {
        if (m_services.launcher.startDetached(program.absoluteFilePath(), {}))
            return true;
        error = QStringLiteral("%1 could not be started").arg(program.absoluteFilePath());
    } else if (m_opener->openUrl(m_quickSupport.downloadPage)) {
        return true;
    } else {
        error = QStringLiteral("the browser could not open %1").arg(m_quickSupport.downloadPage.toString());
    }
    GlobalLogger::warn(QStringLiteral("Could not launch QuickSupport: ") + error);
    fail(QStringLiteral("QuickSupport"), QStringLiteral("Could not launch QuickSupport: ") + error + QLatin1Char('.'));
    return false;
}

// Returns early on an unchanged value, so the timer and the signal change only on real
// transitions; the timer runs only while exporting.
void SupportPageVm::setExporting(bool exporting)
{
    if (m_exporting == exporting)
        return;
    m_exporting = exporting;
    if (exporting)
        m_progressTimer->start();
    else
        m_progressTimer->stop();
    emit exportingChanged(exporting);
}

// Returns with no active export. A total of 0 gives 0.0 instead of a division by zero. Example:
// done 300 of total 1200 gives 0.25, and it is emitted only if it differs from the last value.
void SupportPageVm::pollProgress()
{
    if (!m_exportProgress)
        return;
    const qint64 total = m_exportProgress->total.load();
    const double progress = total > 0 ? double(m_exportProgress->done.load()) / double(total) : 0.0;
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit progressChanged(progress);
}

// Refuses if disposed, if this view model is already exporting, or if the exporter reports a run
// elsewhere. The lambda holds its own shared_ptr to the progress struct, so the worker can keep
// writing even after m_exportProgress is reset.
QCoro::Task<> SupportPageVm::sendLogFiles()
{
    if (isDisposed())
        co_return;
    if (m_exporting || LogExporter::isRunning()) {
        fail(QStringLiteral("Log Files"), QStringLiteral("A log export is already running."));
        co_return;
    }
    QPointer<SupportPageVm> self(this);
    auto progress = std::make_shared<ExportProgress>();
    m_exportProgress = progress;
    m_progress = 0;
    setExporting(true);
    // Uses the paths set for tests when present, otherwise the current ones.
    const LogExportPaths paths = m_paths ? *m_paths : LogExportPaths::current();
    LogExporter::Progress report = [progress](qint64 done, qint64 total) {
        progress->total = total;
        progress->done = done;
    };
    // Task and arguments outside the co_await expression (GCC 12 destroys its
    // temporaries twice).
    QCoro::Task<LogExportResult> exporting = LogExporter::exportLogs(paths, std::move(report));
    const LogExportResult result = co_await std::move(exporting);
    // Returns without touching members if the view model was destroyed during the export.
    if (!self)
        co_return;
    // A last poll sends the final counts to the page before the bar is hidden.
    pollProgress();
    setExporting(false);
    m_exportProgress.reset();
    // A view model disposed during the export emits nothing.
    if (isDisposed())
        co_return;
    if (result.ok) {
        m_readyFolder = result.desktopFolder;
        emit logFilesReady(result.desktopFolder);
    } else {
        fail(QStringLiteral("Log Files Not Saved"), result.error);
    }
}

// Uses the folder of the last successful export. Both steps are tried on their own; any problems
// are collected and reported once, joined by newlines. The mail step is skipped when no support
// address is set.
void SupportPageVm::openLogFolderAndMail()
{
    QStringList problems;
    if (!m_opener->openFolder(m_readyFolder)) {
        GlobalLogger::error(QStringLiteral("Could not open the folder ") + m_readyFolder);
        problems.append(QStringLiteral("The folder %1 could not be opened.").arg(m_readyFolder));
    }
    if (m_supportMail.isEmpty()) {
        GlobalLogger::error(QStringLiteral("Could not open the mail client: no support address is configured."));
        problems.append(QStringLiteral("No support mail address is configured."));
    } else if (!Mailer::sendEmail(*m_opener, {m_supportMail})) {
        problems.append(QStringLiteral("Could not open the mail client. Please send the files to %1.").arg(m_supportMail));
    }
    if (!problems.isEmpty())
        fail(QStringLiteral("Log Files"), problems.join(QLatin1Char('\n')));
}
