#pragma once

#include "pages/history/history_chart_data.h"
#include "shared/page_view_model.h"

#include "history_log/data_log.h"
#include "history_log/history_entries.h"
#include "sensor_interface/sensor_interface.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class CommunicationService;
class Pellix;

// A data log fetched from the sensor, as the decoded and hex dialogs show it.
struct LoadedDataLog {
    HistoryEntry entry;
    QString fileName;
    QByteArray bytes;
    DataLogLayout layout; // record size 0 when the entry describes no whole record
};

// What the history page needs of the connected sensor, looked up when a load starts.
struct HistoryServices {
    // The current interface (null without one) and whether the link is the gateway.
    std::function<SensorInterfacePtr()> currentInterface;
    std::function<bool()> isBluetooth;
    // Fetches a file by its sensor-side path on a gateway interface: its bytes, or none
    // when nothing arrived. Raises FileSystemError for a missing file, other errors for a
    // rejected or broken transfer, and Exception "Bluetooth requestFile not supported
    // (<type>)" for an interface that is no gateway interface.
    // The transfer's reports go to `progress` only.
    std::function<QCoro::Task<std::optional<QByteArray>>(SensorInterfacePtr, QString, FileTransferCallback)> requestFile;
    // Gives up a fetch of this interface that is still under way (never a firmware transfer).
    std::function<QCoro::Task<>(SensorInterfacePtr)> cancelRequest;
    // True while another transfer (a firmware update) holds the gateway's file channel.
    std::function<bool()> fileChannelBusy;

    // The application's: the communication service's interface, gateway requestFile.
    static HistoryServices of(CommunicationService &service, Pellix &gateway);
    // requestFile of a gateway interface (RqBluetooth or CommonBluetooth).
    static QCoro::Task<std::optional<QByteArray>> gatewayRequestFile(SensorInterfacePtr iface, QString path,
                                                                     FileTransferCallback progress);
    // cancelFileRequest of a gateway interface; nothing for another interface.
    static QCoro::Task<> gatewayCancelRequest(SensorInterfacePtr iface);
    // A firmware file going out over `gateway`: its transfer accepted and not yet done.
    static bool gatewaySendsFile(const Pellix &gateway);
};

// The state of the history page (internal edition): the sensor's History.log and data
// logs fetched over the gateway's file transfer, the entry list of the Logger view, and
// the segments of the Chart view. Every load runs on the UI thread; a data log's numbers
// for the chart are collected on a pool thread.
class HistoryPageVm : public PageViewModel {
    Q_OBJECT
public:
    enum View { logger = 0, chart = 1 };

    explicit HistoryPageVm(HistoryServices services, QObject *parent = nullptr);
    ~HistoryPageVm() override;

    // The time a file fetch waits for the sensor (scaled by the delay time base).
    static constexpr std::chrono::seconds fileTimeLimit{45};

    bool busy() const { return m_busy; }
    const std::optional<QString> &historyText() const { return m_historyText; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    const std::optional<QString> &statusText() const { return m_statusText; }
    bool transferActive() const { return m_transferActive; }
    int transferPercent() const { return m_transferPercent; }
    const std::optional<QString> &transferLabel() const { return m_transferLabel; }
    const std::optional<QString> &transferMessage() const { return m_transferMessage; }
    int view() const { return m_view; }
    bool chartLoaded() const { return m_chartLoaded; }
    bool showSegmentLabels() const { return m_showSegmentLabels; }
    const QList<HistoryChartSegment> &segments() const { return m_segments; }
    const QHash<QString, bool> &seriesVisibility() const { return m_seriesVisible; }
    // The series' colour; invalid for a name that never reached the chart.
    QColor seriesColor(const QString &name) const { return m_seriesColors.value(name); }
    // The entries of the History.log text held (parsed once per text).
    const QList<HistoryEntry> &entries() const { return m_entries; }
    // The data-log entries, for the Chart view's stepping.
    const QList<HistoryEntry> &dataLogEntries() const { return m_dataLogEntries; }
    int currentDataLogIndex() const { return m_currentIndex; }
    bool canShowPrevious() const { return !m_dataLogEntries.isEmpty() && m_currentIndex > 0; }
    bool canShowNext() const { return !m_dataLogEntries.isEmpty() && m_currentIndex < m_dataLogEntries.size() - 1; }
    // "D2.log (2/3)"; "-" without entries.
    QString currentDataLogText() const;
    // Every series name of the segments, sorted by character code.
    QStringList chartSeriesNames() const;

    // Fetches and keeps History.log.
    QCoro::Task<> loadHistory();
    // Fetches, decodes and charts the data log of `entry`, then shows the decoded dialog.
    QCoro::Task<> loadSelectedDataLog(HistoryEntry entry);
    // The Chart view's loader: the data log at the current index (History.log first when
    // none is held); leaves exactly that log in the chart.
    QCoro::Task<> loadCurrentChartFile();
    QCoro::Task<> showNextChartFile();
    QCoro::Task<> showPreviousChartFile();
    // The bottom bar's choice; the first switch to the Chart view loads its data log.
    void onViewIndexChanged(int index);
    // A saved chart settings page: labels flag and the whole visibility map.
    void applyChartSettings(const QHash<QString, bool> &visibility, bool showSegmentLabels);

    // The page's decoded dialog; the load waits until it closes (the page stays busy).
    void setDecodedDialog(std::function<QCoro::Task<>(LoadedDataLog)> show) { m_showDecoded = std::move(show); }

    // Shows History.log text that was read elsewhere, as a load does (screenshots, tools).
    void showHistoryText(const QString &text);
    // Puts a data log that was read elsewhere into the chart, as a list load does.
    void addDataLogToChart(const LoadedDataLog &log, qint64 nowMs, std::optional<qint64> currentRuntime);

    // Fetches a file over the gateway with the transfer panel's progress, within the time
    // limit; cancels the sensor's transfer on any failure. Never empty.
    QCoro::Task<QByteArray> fetchFile(SensorInterfacePtr iface, QString path, QString label);

signals:
    void stateChanged();

protected:
    void onDispose() override;

private:
    void setBusy(bool busy);
    void setError(std::optional<QString> text);
    void setStatus(std::optional<QString> text);
    void startTransferStatus(const QString &label);
    void finishTransferStatus();
    void setHistoryText(std::optional<QString> text);
    // A fetched History.log: kept, and the chart's segments, visibility and colours emptied.
    void takeHistoryText(const QString &text);
    // A failed load: the error text, no status, the transfer panel hidden.
    void showFailure(const QString &text);
    void prepareChartDataEntries();
    // Puts a decoded log's numbers into the chart: replaces the segment of that name.
    void updateChartFromNumbers(const HistoryChartNumbers &numbers, const QString &fileName, qint64 nowMs,
                                std::optional<qint64> currentRuntime);
    // The interface of a gateway link, or a file failure naming `path`.
    SensorInterfacePtr requireGatewayInterface(const QString &path, const QString &missingPath) const;
    QCoro::Task<std::optional<qint64>> readRuntime(SensorInterfacePtr iface);
    QCoro::Task<HistoryChartNumbers> collectNumbers(QByteArray bytes, DataLogLayout layout);
    // Decodes a fetched data log and draws it with the sensor's runtime (in place of the
    // chart's other files when `replaceChart`); false when the view model went away.
    QCoro::Task<bool> drawDataLog(SensorInterfacePtr iface, QByteArray bytes, DataLogLayout layout, QString name,
                                  bool replaceChart);

    HistoryServices m_services;
    std::function<QCoro::Task<>(LoadedDataLog)> m_showDecoded;
    bool m_busy = false;
    std::optional<QString> m_historyText;
    QList<HistoryEntry> m_entries;
    std::optional<QString> m_errorText;
    std::optional<QString> m_statusText;
    bool m_transferActive = false;
    int m_transferPercent = 0;
    std::optional<QString> m_transferLabel;
    std::optional<QString> m_transferMessage;
    QList<HistoryChartSegment> m_segments;
    QHash<QString, bool> m_seriesVisible;
    QHash<QString, QColor> m_seriesColors;
    int m_view = logger;
    bool m_showSegmentLabels = true;
    bool m_chartLoaded = false;
    QList<HistoryEntry> m_dataLogEntries;
    int m_currentIndex = -1;
    std::shared_ptr<std::atomic_bool> m_stopCollecting;
};
