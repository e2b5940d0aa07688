#pragma once

#include "pages/history/history_page_vm.h"
#include "shared/page_base.h"

#include <QList>
#include <QPointer>

class AppScope;
class BusySpinner;
class ButtonFilledCommon;
class HistoryChartView;
class LinearProgressBar;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

// The menu page "History" of the internal edition: the sensor's History.log and data
// logs read over the gateway's file transfer. "Logger" lists History.log's entries and
// opens a data log's decoded records; "Chart" draws the data logs over time.
class HistoryPage : public PageBase {
    Q_OBJECT
public:
    HistoryPage(AppScope &scope, QWidget *parent = nullptr);
    // A page on its own services (tests).
    HistoryPage(HistoryServices services, QWidget *parent = nullptr);

    HistoryPageVm *viewModel() const { return m_vm; }
    QTabBar *navigationBar() const { return m_navigation; }
    ButtonFilledCommon *loadHistoryButton() const { return m_loadHistory; }
    QToolButton *chartSettingsButton() const { return m_chartSettings; }
    ButtonFilledCommon *reloadButton() const { return m_reload; }
    QLabel *statusLabel() const { return m_status; }
    QWidget *transferPanel() const { return m_transfer; }
    QLabel *transferLine() const { return m_transferLine; }
    // The Logger view's centred message, or empty when it shows something else.
    QString loggerMessage() const;
    // The "Load" buttons of the entry list, in entry order.
    const QList<QPushButton *> &entryLoadButtons() const { return m_entryLoads; }
    QPlainTextEdit *rawTextView() const { return m_rawText; }
    HistoryChartView *chartView() const { return m_chart; }
    // The Chart view's texts as they are visible now (message, selection, error).
    QStringList chartTexts() const;
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    ButtonFilledCommon *loadSelectedButton() const { return m_loadSelected; }

    // Opens the chart settings page and applies what it saves.
    QCoro::Task<> openChartSettings();

private:
    void build();
    QWidget *buildLoggerView();
    QWidget *buildChartView();
    void sync();
    void syncLogger();
    void syncChart();
    void rebuildEntries();
    QWidget *entryRow(const HistoryEntry &entry, QWidget *parent);

    HistoryPageVm *m_vm;
    ButtonFilledCommon *m_loadHistory = nullptr;
    QToolButton *m_chartSettings = nullptr;
    ButtonFilledCommon *m_reload = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_transfer = nullptr;
    QLabel *m_transferTitle = nullptr;
    LinearProgressBar *m_transferBar = nullptr;
    QLabel *m_transferLine = nullptr;
    QStackedWidget *m_views = nullptr;
    QTabBar *m_navigation = nullptr;

    // Logger view
    QStackedWidget *m_loggerStack = nullptr;
    QLabel *m_loggerMessage = nullptr;
    QScrollArea *m_entryScroll = nullptr;
    QVBoxLayout *m_entryColumn = nullptr;
    QLabel *m_entryHeading = nullptr;
    QList<QPushButton *> m_entryLoads;
    QPlainTextEdit *m_rawText = nullptr;
    const void *m_entriesShown = nullptr;
    std::optional<QString> m_textShown;

    // Chart view
    QStackedWidget *m_chartStack = nullptr;
    QLabel *m_chartError = nullptr;
    QLabel *m_chartName = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    HistoryChartView *m_chart = nullptr;
    QLabel *m_emptyMessage = nullptr;
    QLabel *m_emptySelected = nullptr;
    QLabel *m_emptyError = nullptr;
    QToolButton *m_emptyPrevious = nullptr;
    QToolButton *m_emptyNext = nullptr;
    ButtonFilledCommon *m_loadSelected = nullptr;
    ButtonFilledCommon *m_chartLoadHistory = nullptr;
};
