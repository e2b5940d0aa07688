#pragma once

#include "shared/page_view_model.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QFileInfoList>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class DesktopOpener;

// The state of the log file viewer: the fetched list of log files, the name and day
// filters, the selection, and opening, deleting and sharing files. No widgets.
//
// The list is fetched when the page opens and after a delete; filters and selection
// act on the fetched list.
class LogFileViewerVm : public PageViewModel {
    Q_OBJECT
public:
    // `opener` shows a folder in the file manager (the share stand-in).
    explicit LogFileViewerVm(DesktopOpener &opener, QObject *parent = nullptr);

    // Fetches the list of log files (empty without a log folder).
    QCoro::Task<> load();
    bool isLoading() const { return m_loading; }
    std::optional<QString> logFolder() const { return m_folder; }
    QFileInfoList files() const { return m_files; }

    void setNameFilter(const QString &text);
    QString nameFilter() const { return m_nameFilter; }
    void setDayFilter(std::optional<QDate> day);
    std::optional<QDate> dayFilter() const { return m_dayFilter; }
    // Empties the name filter and removes the day filter.
    void clearFilters();
    // "Pick Date" without a day filter, else the day as year-month-day without
    // leading zeros ("2024-3-5").
    QString dayFilterText() const;

    // The files whose names contain the name filter (ignoring case) and, with a day
    // filter, were last modified on that local day; newest first.
    static QFileInfoList filter(const QFileInfoList &files, const QString &name, std::optional<QDate> day);
    // The current filtered list: what the page shows.
    const QFileInfoList &filteredFiles() const { return m_filtered; }

    bool isSelected(const QString &path) const { return m_selection.contains(path); }
    void setSelected(const QString &path, bool selected);
    QSet<QString> selection() const { return m_selection; }
    // True when the selection holds as many files as the filtered list: the toggle
    // then reads "Deselect All".
    bool allSelected() const;
    // "Select All" / "Deselect All": clears the selection when allSelected, otherwise
    // selects exactly the files of the filtered list.
    void toggleSelectAll();

    // What "Delete" removes: the selected files that the filter shows, without the
    // file the logger writes this minute. That file, when selected and shown, is
    // named in `kept`.
    QFileInfoList deletableFiles(QString *kept = nullptr) const;
    struct DeleteResult {
        int deleted = 0;
        // Empty on success; otherwise what stopped the deletion.
        QString error;
    };
    // Deletes deletableFiles() one after the other; a failure stops at that file.
    // The list is fetched again either way and the deleted files leave the selection.
    QCoro::Task<DeleteResult> deleteFiles();

    // Hands the selected files to the platform's share stand-in: their folder is shown
    // in the file manager. False (logged) when that failed.
    bool shareSelected();

    // Reads a file whole as UTF-8 text on a worker thread; nothing (logged) on failure.
    QCoro::Task<std::optional<QString>> readFile(QString path);

    // Tests: the folder to list (nothing: no folder) instead of the logger's, and the clock.
    void setLogFolderOverride(std::optional<std::optional<QString>> folder) { m_folderOverride = std::move(folder); }
    void setClock(std::function<std::chrono::system_clock::time_point()> now) { m_now = std::move(now); }

signals:
    void loadingChanged(bool loading);
    // The filtered list changed (files, filters).
    void listChanged();
    void selectionChanged();

private:
    void refilter();
    void setLoading(bool loading);
    // failed() with the viewer's title "Log Files".
    void report(const QString &message);

    DesktopOpener &m_opener;
    std::optional<QString> m_folder;
    std::optional<std::optional<QString>> m_folderOverride;
    std::function<std::chrono::system_clock::time_point()> m_now;
    QFileInfoList m_files;
    QFileInfoList m_filtered;
    QString m_nameFilter;
    std::optional<QDate> m_dayFilter;
    QSet<QString> m_selection;
    bool m_loading = false;
};
