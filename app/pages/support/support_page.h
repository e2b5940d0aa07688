#pragma once

#include "shared/page_base.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AppScope;
class LinearProgressBar;
class LogFileViewer;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SupportPageVm;

// The menu page "Support": the brand's contact data, "Start QuickSupport", the log
// export with its mail, and the way to the log file viewer, which opens as a sub-page
// over the window until it is closed.
class SupportPage : public PageBase {
    Q_OBJECT
public:
    explicit SupportPage(AppScope &scope, QWidget *parent = nullptr);

    SupportPageVm *viewModel() const { return m_vm; }
    QPushButton *quickSupportButton() const { return m_quickSupport; }
    QPushButton *sendLogFilesButton() const { return m_sendLogs; }
    QPushButton *showLogFilesButton() const { return m_showLogs; }
    LinearProgressBar *exportProgressBar() const { return m_progressBar; }
    QFrame *card() const { return m_card; }
    // The viewer while it is shown over the page.
    LogFileViewer *logFileViewer() const;

    // "Show Log Files": opens the log file viewer as a sub-page (or gives the open one).
    LogFileViewer *showLogFiles();
    // "Send Log Files": runs the export, then the "Log Files Ready" notice.
    QCoro::Task<> sendLogFiles();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildCard();
    QWidget *contactRow(const QString &label, QWidget *value);
    QFrame *greyBox(QWidget *content);
    QLabel *valueLabel(const QString &text);
    void applyColors();
    void applyIcons();
    void placeCard();
    void showExporting(bool exporting);
    void showProgress(double progress);
    static QCoro::Task<> openViewer(QPointer<SupportPage> self, LogFileViewer *viewer);
    QCoro::Task<> showReady(QString folder);

    AppScope &m_scope;
    SupportPageVm *m_vm;
    QPointer<LogFileViewer> m_viewer;
    QScrollArea *m_scroll;
    QVBoxLayout *m_hostLayout;
    QFrame *m_card;
    QPushButton *m_quickSupport;
    QPushButton *m_sendLogs;
    QPushButton *m_showLogs;
    LinearProgressBar *m_progressBar;
    QLabel *m_progressText;
    QList<QFrame *> m_greyBoxes;
};
