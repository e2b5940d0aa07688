#pragma once

#include "shared/page_base.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class BusySpinner;
class DesktopOpener;
class LogFileDelegate;
class LogFileListModel;
class LogFileViewerVm;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SubPageBar;

// A log file's text, shown over the viewer: selectable monospace text in a bordered,
// scrolling box under a bar titled with the file name.
class LogFileContentPage : public QWidget {
    Q_OBJECT
public:
    LogFileContentPage(const QString &fileName, const QString &text, QWidget *parent = nullptr);
    QPlainTextEdit *textView() const { return m_text; }
    SubPageBar *bar() const { return m_bar; }

signals:
    void closeRequested();

private:
    SubPageBar *m_bar;
    QPlainTextEdit *m_text;
};

// `LogFileViewer`: the application's log files with a name and a day filter; opens
// a file to read it, deletes (after asking) or shares the selected ones.
class LogFileViewer : public PageBase {
    Q_OBJECT
public:
    explicit LogFileViewer(DesktopOpener &opener, QWidget *parent = nullptr);

    LogFileViewerVm *viewModel() const { return m_vm; }
    SubPageBar *bar() const { return m_bar; }
    QToolButton *deleteButton() const { return m_delete; }
    QToolButton *shareButton() const { return m_share; }
    QToolButton *selectAllButton() const { return m_selectAll; }
    QLineEdit *filterField() const { return m_filter; }
    QPushButton *dateButton() const { return m_date; }
    QPushButton *clearButton() const { return m_clear; }
    QListView *listView() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }
    // The file's page while one is open.
    LogFileContentPage *contentPage() const;
    // True while the three filter controls stand in one row.
    bool isFilterBarInOneRow() const { return m_oneRow; }

    // Fetches the list; the page starts it itself when it is first shown.
    QCoro::Task<> load();
    QCoro::Task<> openFile(QString path);
    QCoro::Task<> pickDate();
    QCoro::Task<> deleteSelected();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildFilterBar();
    void arrangeFilterBar();
    void showList();
    void showSelection();
    void applyIcons();
    void closeContent();

    LogFileViewerVm *m_vm;
    LogFileListModel *m_model;
    LogFileDelegate *m_delegate;
    QStackedWidget *m_pages;
    QWidget *m_listPage;
    SubPageBar *m_bar;
    QToolButton *m_delete;
    QToolButton *m_share;
    QToolButton *m_selectAll;
    QWidget *m_filterBar;
    QHBoxLayout *m_filterTop;
    QHBoxLayout *m_filterBottom;
    QLineEdit *m_filter;
    QPushButton *m_date;
    QPushButton *m_clear;
    QStackedWidget *m_body;
    BusySpinner *m_spinner;
    QWidget *m_spinnerHolder;
    QLabel *m_empty;
    QListView *m_list;
    bool m_oneRow = true;
    bool m_loaded = false;
};
