#pragma once

#include "shared/page_view_model.h"

#include "log_export/log_exporter.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

class ConfigManager;
class DesktopOpener;
class ProcessLauncher;
class QTimer;

// Where the remote-support program is looked for, and the page offered when it is
// not installed.
struct QuickSupportConfig {
    QString program;
    QUrl downloadPage;

    // The values this build was configured with.
    static QuickSupportConfig configured();
};

// What the support page talks to.
struct SupportServices {
    const ConfigManager &catalogue; // the brand's contact data
    DesktopOpener &opener;          // folders, the download page, the mail link
    ProcessLauncher &launcher;      // the remote-support program
};

// The state and actions of the support page: the brand's contact data, starting the
// remote-support program, the log export and the log mail. No widgets.
class SupportPageVm : public PageViewModel {
    Q_OBJECT
public:
    explicit SupportPageVm(SupportServices services, QObject *parent = nullptr);
    ~SupportPageVm() override;

    // Contact data of the brand record (read once).
    QString addressText() const { return m_address; }
    QString phone() const { return m_phone; }
    QString mail() const { return m_mail; }
    // The recipient of the log mail.
    QString supportMail() const { return m_supportMail; }

    // Starts the remote-support program when it is installed, else opens its download
    // page in the browser. False (logged, and `failed` emitted) when neither worked.
    bool startQuickSupport();

    // Packs the log files into the desktop folder on a worker thread. Emits
    // `logFilesReady` or `failed` at the end. A second call while one runs is refused.
    QCoro::Task<> sendLogFiles();
    bool isExporting() const { return m_exporting; }
    // Share of the log bytes packed so far, 0 to 1, while exporting.
    double progress() const { return m_progress; }
    // The folder of the last successful export.
    QString readyFolder() const { return m_readyFolder; }

    // The "OK" of the ready notice: shows the desktop folder in the file manager,
    // then opens the mail program. Each failure is logged and reported.
    void openLogFolderAndMail();

    // Tests: the folders and the remote-support program to use.
    void setExportPaths(std::optional<LogExportPaths> paths) { m_paths = std::move(paths); }
    void setQuickSupportConfig(QuickSupportConfig config) { m_quickSupport = std::move(config); }
    // Tests and the page's screenshot states: the desktop that takes the folder and the
    // mail link in place of the scope's (it must outlive the view model).
    void setDesktopOpener(DesktopOpener &opener) { m_opener = &opener; }

signals:
    void exportingChanged(bool exporting);
    void progressChanged(double progress);
    void logFilesReady(const QString &folder);

private:
    struct ExportProgress {
        std::atomic<qint64> done{0};
        std::atomic<qint64> total{0};
    };

    void setExporting(bool exporting);
    void pollProgress();

    SupportServices m_services;
    DesktopOpener *m_opener;
    QString m_address;
    QString m_phone;
    QString m_mail;
    QString m_supportMail;
    QuickSupportConfig m_quickSupport;
    std::optional<LogExportPaths> m_paths;
    bool m_exporting = false;
    double m_progress = 0;
    QString m_readyFolder;
    // Written by the export's worker thread, read by the poll timer.
    std::shared_ptr<ExportProgress> m_exportProgress;
    QTimer *m_progressTimer;
};
