/*
 * The view model of the history page fetches History.log and data logs from the sensor over a
 * gateway's file transfer, keeps the parsed entries and chart segments, and reports changes
 * through stateChanged. HistoryServices supplies every sensor call, so tests can replace them. A
 * load runs from loadHistory, loadSelectedDataLog or loadCurrentChartFile through
 * requireGatewayInterface and fetchFile (a detached request awaited within a time limit, cancelled
 * on failure) to decoding, and chart numbers are collected on a pool thread. m_busy keeps loads
 * from overlapping, and each coroutine checks its Guard after a suspension so a disposed view
 * model is left untouched.
 */
#include "pages/history/history_page_vm.h"

#include "common_bluetooth/common_bluetooth.h"
#include "lib_pellix/pellix.h"
#include "qr_com_service/communication_service.h"
#include "rq_bluetooth/rq_bluetooth.h"

#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_utils/one_shot.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>

namespace {

const QString kBluetoothOnly =
    QStringLiteral("Reading History.log and data logs is supported only via Bluetooth connection.");
const QString kNoInterface = QStringLiteral("No sensor interface available");
const QString kFileChannelBusy =
    QStringLiteral("A firmware transfer is using the gateway's file channel; load again when it has ended.");

QString flagText(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

// The error text of a file failure, as the History.log and list loaders show it.
QString fileFailureText(const FileSystemError &e, const QString &notFoundPrefix, const QString &defaultPath,
                        const QString &emptyText)
{
    // An error without a path falls back to the loader's own path. For example, "fsFileNotFound"
    // with an empty path gives the not-found prefix followed by the History.log path.
    const QString path = e.path().isEmpty() ? defaultPath : e.path();
    // The Bluetooth-only text is checked first and returned on its own, without any path appended.
    if (e.message().contains(kBluetoothOnly))
        return kBluetoothOnly;
    if (e.message().contains(QLatin1String("fsFileNotFound")))
        return notFoundPrefix + path;
    if (!e.message().isEmpty())
        return e.message() + QStringLiteral(": ") + path;
    return emptyText;
}

// A failure's description; a file failure names its path.
QString describe(const std::exception &e)
{
    // Only file errors that carry a path get the "message: path" form; every other failure,
    // including a file error with an empty path, goes through errorText.
    if (const auto *file = dynamic_cast<const FileSystemError *>(&e); file && !file->path().isEmpty())
        return file->message() + QStringLiteral(": ") + file->path();
    return errorText(e);
}

} // namespace

QCoro::Task<std::optional<QByteArray>> HistoryServices::gatewayRequestFile(SensorInterfacePtr iface, QString path,
                                                                          FileTransferCallback progress)
{
    // RqBluetooth is tried before CommonBluetooth; any other interface type ends in the exception
    // below.
    if (const auto rq = std::dynamic_pointer_cast<RqBluetooth>(iface))
        co_return co_await rq->requestFile(path, std::move(progress));
    if (const auto common = std::dynamic_pointer_cast<CommonBluetooth>(iface))
        co_return co_await common->requestFile(path, std::move(progress));
    const SensorInterface &held = *iface;
    // typeid on the referenced object names its dynamic type, so the message shows the concrete
    // interface class.
    throw Exception(QStringLiteral("Bluetooth requestFile not supported (%1)").arg(QString::fromLatin1(typeid(held).name())));
}

QCoro::Task<> HistoryServices::gatewayCancelRequest(SensorInterfacePtr iface)
{
    // Interfaces of any other type do nothing here, so the cleanup after a failed fetch never
    // throws because the type is unsupported.
    if (const auto rq = std::dynamic_pointer_cast<RqBluetooth>(iface))
        co_await rq->cancelFileRequest();
    else if (const auto common = std::dynamic_pointer_cast<CommonBluetooth>(iface))
        co_await common->cancelFileRequest();
}

bool HistoryServices::gatewaySendsFile(const Pellix &gateway)
{
    const FileTransferStatus &status = gateway.fileTransferStatus();
    // Accepted but below 100% counts as busy. An accepted transfer at 100% has finished and does
    // not block a load.
    return status.ftResponse == FileTransferResponse::ftAccepted && status.percent < 100;
}

HistoryServices HistoryServices::of(CommunicationService &service, Pellix &gateway)
{
    HistoryServices services;
    // These lambdas capture the service and the gateway by reference, so the returned services
    // must not outlive either of them.
    services.currentInterface = [&service] { return service.currentInterface(); };
    // An unknown link kind counts as not Bluetooth, so requireGatewayInterface refuses the load
    // with the Bluetooth-only text.
    services.isBluetooth = [&service] { return service.isBluetooth().value_or(false); };
    services.requestFile = &HistoryServices::gatewayRequestFile;
    services.cancelRequest = &HistoryServices::gatewayCancelRequest;
    services.fileChannelBusy = [&gateway] { return gatewaySendsFile(gateway); };
    return services;
}

HistoryPageVm::HistoryPageVm(HistoryServices services, QObject *parent)
    : PageViewModel(parent), m_services(std::move(services)), m_stopCollecting(std::make_shared<std::atomic_bool>(false))
{
}

HistoryPageVm::~HistoryPageVm()
{
    dispose();
}

void HistoryPageVm::onDispose()
{
    // The flag is never reset, so any collection started after dispose stops at its first check.
    m_stopCollecting->store(true);
}

void HistoryPageVm::setBusy(bool busy)
{
    assign(m_busy, busy, &HistoryPageVm::stateChanged);
}

void HistoryPageVm::setError(std::optional<QString> text)
{
    assign(m_errorText, std::move(text), &HistoryPageVm::stateChanged);
}

void HistoryPageVm::setStatus(std::optional<QString> text)
{
    assign(m_statusText, std::move(text), &HistoryPageVm::stateChanged);
}

void HistoryPageVm::startTransferStatus(const QString &label)
{
    // The fields are set directly and stateChanged is emitted once, even when nothing changed, so
    // the panel always restarts at 0%.
    m_transferActive = true;
    m_transferPercent = 0;
    m_transferLabel = label;
    m_transferMessage = QStringLiteral("Starting download...");
    if (!isDisposed())
        emit stateChanged();
}

void HistoryPageVm::finishTransferStatus()
{
    m_transferActive = false;
    m_transferPercent = 0;
    m_transferLabel.reset();
    m_transferMessage.reset();
    if (!isDisposed())
        emit stateChanged();
}

void HistoryPageVm::setHistoryText(std::optional<QString> text)
{
    m_historyText = std::move(text);
    // Entries are parsed only here, which keeps entries() matched to historyText(); nullopt
    // empties the list.
    m_entries = m_historyText ? parseHistoryEntries(*m_historyText) : QList<HistoryEntry>{};
    if (!isDisposed())
        emit stateChanged();
}

void HistoryPageVm::showFailure(const QString &text)
{
    setError(text);
    setStatus(std::nullopt);
    finishTransferStatus();
}

void HistoryPageVm::takeHistoryText(const QString &text)
{
    // A new History.log starts the chart afresh; the labels flag and the view stay.
    setHistoryText(text);
    // m_showSegmentLabels and m_view are left as they are.
    m_segments.clear();
    m_seriesVisible.clear();
    m_seriesColors.clear();
    m_chartLoaded = false;
    m_dataLogEntries.clear();
    m_currentIndex = -1;
    // The Chart view selects the first data log of the new text at once.
    prepareChartDataEntries();
    setStatus(QStringLiteral("Load completed"));
}

QString HistoryPageVm::currentDataLogText() const
{
    if (m_currentIndex < 0 || m_currentIndex >= m_dataLogEntries.size())
        return QStringLiteral("-");
    // For example, index 1 of three entries named D2.log gives "D2.log (2/3)".
    return QStringLiteral("%1 (%2/%3)").arg(m_dataLogEntries[m_currentIndex].name).arg(m_currentIndex + 1).arg(m_dataLogEntries.size());
}

QStringList HistoryPageVm::chartSeriesNames() const
{
    // Names are gathered without duplicates across all segments. QString ordering compares UTF-16
    // code units, so "Z" sorts before "a".
    QStringList names;
    for (const HistoryChartSegment &segment : m_segments)
        for (const HistorySeries &series : segment.series)
            if (!names.contains(series.name))
                names << series.name;
    std::sort(names.begin(), names.end()); // by character code
    return names;
}

void HistoryPageVm::prepareChartDataEntries()
{
    m_dataLogEntries.clear();
    for (const HistoryEntry &entry : m_entries)
        if (entry.isDataLog())
            m_dataLogEntries << entry;
    // An index that is still in range is kept, so stepping survives a re-prepare. An out-of-range
    // one resets to 0, not to the last entry; for example, index 5 with three entries becomes 0.
    if (m_dataLogEntries.isEmpty())
        m_currentIndex = -1;
    else if (m_currentIndex < 0 || m_currentIndex >= m_dataLogEntries.size())
        m_currentIndex = 0;
}

SensorInterfacePtr HistoryPageVm::requireGatewayInterface(const QString &path, const QString &missingPath) const
{
    // The checks run in order: link kind, then interface, then channel. The first two raise
    // FileSystemError, which the list loaders format with fileFailureText; a busy channel raises
    // StateError, which reaches their generic handler.
    if (!m_services.isBluetooth())
        throw FileSystemError(kBluetoothOnly, path);
    SensorInterfacePtr iface = m_services.currentInterface();
    if (!iface)
        throw FileSystemError(kNoInterface, missingPath);
    // fileChannelBusy is optional; an empty function counts as not busy.
    if (m_services.fileChannelBusy && m_services.fileChannelBusy())
        throw StateError(kFileChannelBusy);
    return iface;
}

QCoro::Task<QByteArray> HistoryPageVm::fetchFile(SensorInterfacePtr iface, QString path, QString label)
{
    const Guard guard = this->guard();
    // The state lives in a shared_ptr because the detached request may still call back after a
    // timeout has ended this fetch.
    struct Transfer {
        int progress = 0;
        QString message;
        bool running = true;
        bool failed = false;
        QString failure;
    };
    auto transfer = std::make_shared<Transfer>();
    transfer->message = QStringLiteral("Reading %1 via Bluetooth...").arg(label);
    auto callback = [this, guard, transfer](bool running, int percent, QString text) {
        const int clamped = std::clamp(percent, 0, 100);
        transfer->progress = clamped;
        transfer->message = text;
        transfer->running = running;
        // The shared record is always updated, but the view model's fields only while it is alive.
        if (!guard)
            return;
        m_transferPercent = clamped;
        m_transferMessage = text.isEmpty() ? QStringLiteral("Bluetooth transfer: %1%").arg(clamped) : text;
        m_statusText = m_transferMessage;
        emit stateChanged();
        // A transfer that stops below 100% is a failure. For example, running=false at 40% with
        // empty text records "File transfer failed at 40%".
        if (!running && clamped < 100) {
            transfer->failed = true;
            transfer->failure = text.isEmpty() ? QStringLiteral("File transfer failed at %1%").arg(clamped) : text;
        }
    };

    std::exception_ptr failure;
    QByteArray bytes;
    try {
        // The request runs on by itself; the fetch waits for it at most the time limit.
        OneShot<std::optional<QByteArray>> done;
        // The coroutine takes its inputs as parameters, so its frame owns copies. Captures of this
        // temporary lambda would be destroyed before the task finishes.
        runDetached([](HistoryServices services, SensorInterfacePtr iface, QString path, FileTransferCallback progress,
                       OneShot<std::optional<QByteArray>> done) -> QCoro::Task<> {
            try {
                done.complete(co_await services.requestFile(iface, path, std::move(progress)));
            } catch (...) {
                done.fail(std::current_exception());
            }
        }(m_services, iface, path, callback, done));
        // For example, 45 s becomes 45000 ms times delayScale(); a scale of 2 waits 90000 ms.
        const auto limit = std::chrono::milliseconds(
            qint64(std::chrono::duration_cast<std::chrono::milliseconds>(fileTimeLimit).count() * delayScale()));
        // An empty outer optional means the time limit passed; the inner optional is the request's
        // own result.
        const std::optional<std::optional<QByteArray>> outcome = co_await done.wait(limit);
        if (!outcome)
            throw Exception(QStringLiteral("BLE file request timeout for %1 after %2s").arg(path).arg(fileTimeLimit.count()));
        const Transfer &t = *transfer;
        // Success needs no recorded failure and the transfer either still running or at 100%. Even
        // then, an absent or empty result throws "No data received".
        if (!t.failed && (t.running || t.progress == 100)) {
            if (!outcome->has_value() || (*outcome)->isEmpty())
                throw Exception(QStringLiteral("No data received (progress=%1, state=%2, message=%3)")
                                    .arg(t.progress).arg(flagText(t.running), t.message));
            bytes = **outcome;
        } else if (!t.failure.isEmpty()) {
            throw Exception(t.failure);
        } else {
            throw Exception(QStringLiteral("File transfer failed (progress=%1, state=%2, message=%3)")
                                .arg(t.progress).arg(flagText(t.running), t.message));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The cancel is awaited outside the catch handler because co_await is not allowed inside a
    // handler.
    if (failure) {
        // The sensor's side of this fetch ends too (never another transfer); a failure of
        // that is not the one to report.
        try {
            if (m_services.cancelRequest)
                co_await m_services.cancelRequest(iface);
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    co_return bytes;
}

QCoro::Task<> HistoryPageVm::loadHistory()
{
    // A second call while busy returns silently, with no error shown.
    if (m_busy)
        co_return;
    const Guard guard = this->guard();
    const QString path = QString::fromLatin1(kHistoryLogPath);
    setBusy(true);
    setError(std::nullopt);
    setStatus(std::nullopt);
    startTransferStatus(QStringLiteral("History.log"));
    std::optional<QString> failure;
    try {
        const SensorInterfacePtr iface = requireGatewayInterface(path, path);
        const QByteArray bytes = co_await fetchFile(iface, path, QStringLiteral("history"));
        // If the view model was disposed during the fetch, nothing more is touched, and busy stays
        // set on the dead object.
        if (!guard)
            co_return;
        takeHistoryText(decodeHistoryText(bytes));
        finishTransferStatus();
    } catch (const FileSystemError &e) {
        // FileSystemError derives from std::exception, so it must be caught first to get the
        // file-specific texts.
        failure = fileFailureText(e, QStringLiteral("History file not found (fsFileNotFound): "), path,
                                  QStringLiteral("Failed to load ") + path);
    } catch (const std::exception &e) {
        failure = QStringLiteral("Error while loading: ") + describe(e);
    }
    if (!guard)
        co_return;
    if (failure) {
        showFailure(*failure);
    }
    setBusy(false);
}

QCoro::Task<HistoryChartNumbers> HistoryPageVm::collectNumbers(QByteArray bytes, DataLogLayout layout)
{
    // The worker copies the shared flag, so its stop check never reads through this.
    const std::shared_ptr<std::atomic_bool> stop = m_stopCollecting;
    // A named future: GCC destroys temporaries of a co_await expression twice when they
    // live across the suspension.
    QFuture<HistoryChartNumbers> future = QtConcurrent::run([bytes, layout, stop] {
        // bytes and layout are captured by value, so the pool thread touches no member of the view
        // model.
        return collectHistoryChartNumbers(bytes, layout, [stop] { return stop->load(); });
    });
    co_return co_await future;
}

QCoro::Task<std::optional<qint64>> HistoryPageVm::readRuntime(SensorInterfacePtr iface)
{
    co_return co_await readCurrentRuntimeSeconds(iface->getRTCount());
}

void HistoryPageVm::updateChartFromNumbers(const HistoryChartNumbers &numbers, const QString &fileName, qint64 nowMs,
                                           std::optional<qint64> currentRuntime)
{
    // A log with no records leaves the chart unchanged and emits nothing.
    if (numbers.records <= 0)
        return;
    std::optional<HistoryChartSegment> segment = makeHistoryChartSegment(numbers, fileName, nowMs, currentRuntime);
    if (!segment)
        return;
    // The segment is replaced by file name, so reloading the same log does not add a duplicate.
    m_segments.removeIf([&fileName](const HistoryChartSegment &s) { return s.fileName == fileName; });
    for (const HistorySeries &series : segment->series) {
        // New series start visible; an earlier hidden choice for the same name is kept.
        if (!m_seriesVisible.contains(series.name))
            m_seriesVisible.insert(series.name, true);
        if (!m_seriesColors.contains(series.name)) {
            const QList<QColor> &palette = historySeriesPalette();
            // Colours go by order of first appearance and wrap around the palette. For example,
            // with eight colours the ninth new series gets palette[0].
            m_seriesColors.insert(series.name, palette[m_seriesColors.size() % palette.size()]);
        }
    }
    m_segments.append(std::move(*segment));
    if (!isDisposed())
        emit stateChanged();
}

QCoro::Task<bool> HistoryPageVm::drawDataLog(SensorInterfacePtr iface, QByteArray bytes, DataLogLayout layout,
                                             QString name, bool replaceChart)
{
    const Guard guard = this->guard();
    const HistoryChartNumbers numbers = co_await collectNumbers(bytes, layout);
    if (!guard)
        co_return false;
    // The runtime and "now" belong together: both are taken after the fetch.
    const std::optional<qint64> runtime = co_await readRuntime(iface);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!guard)
        co_return false;
    // When replacing, the chart is cleared even if the new log yields no segment, which leaves it
    // empty.
    if (replaceChart)
        m_segments.clear();
    updateChartFromNumbers(numbers, name, now, runtime);
    co_return true;
}

QCoro::Task<> HistoryPageVm::loadSelectedDataLog(HistoryEntry entry)
{
    const QString name = entry.name;
    // The name is validated before the busy check, so an invalid name sets the error even while
    // another load runs.
    if (!isDataLogName(name)) {
        setError(QStringLiteral("Invalid data log file name: ") + name);
        co_return;
    }
    if (m_busy)
        co_return;
    const Guard guard = this->guard();
    setBusy(true);
    setError(std::nullopt);
    setStatus(QStringLiteral("Loading %1...").arg(name));
    startTransferStatus(name);
    std::optional<QString> failure;
    std::optional<LoadedDataLog> loaded;
    try {
        const SensorInterfacePtr iface = requireGatewayInterface(name, QString());
        const QByteArray bytes = co_await fetchFile(iface, dataLogPath(name), name);
        if (!guard)
            co_return;
        // A layout the decoder refuses (a negative width) fails the load with its text.
        DataLogLayout layout = makeDataLogLayout(parseFieldDefs(entry.channels));
        // drawDataLog returns false only when the view model went away, so this return skips all
        // cleanup.
        const bool drawn = co_await drawDataLog(iface, bytes, layout, name, false);
        if (!drawn)
            co_return;
        setStatus(QStringLiteral("Loaded ") + name);
        finishTransferStatus();
        // The log is handed to the dialog only after it has been charted.
        loaded = LoadedDataLog{entry, name, bytes, std::move(layout)};
    } catch (const FileSystemError &e) {
        failure = fileFailureText(e, QStringLiteral("Data log file not found (fsFileNotFound): "), name,
                                  QStringLiteral("Failed to load ") + name);
    } catch (const std::exception &e) {
        failure = QStringLiteral("Error while loading %1: ").arg(name) + describe(e);
    }
    if (!guard)
        co_return;
    if (failure) {
        showFailure(*failure);
    } else if (loaded && m_showDecoded) {
        co_await m_showDecoded(std::move(*loaded));
        if (!guard)
            co_return;
    }
    setBusy(false);
}

QCoro::Task<> HistoryPageVm::loadCurrentChartFile()
{
    if (m_busy)
        co_return;
    const Guard guard = this->guard();
    // The nested loadHistory sets and clears busy on its own, which is why busy is checked first
    // and set only afterwards.
    if (!m_historyText || m_historyText->isEmpty()) {
        co_await loadHistory();
        if (!guard || !m_historyText || m_historyText->isEmpty())
            co_return;
    }
    prepareChartDataEntries();
    if (m_dataLogEntries.isEmpty()) {
        m_chartLoaded = false;
        setError(QStringLiteral("No data log entries found in History.log"));
        emit stateChanged();
        co_return;
    }
    // The entry is copied because m_dataLogEntries can be rebuilt during the awaits below. The
    // index is in range here because the list is non-empty after prepareChartDataEntries.
    const HistoryEntry entry = m_dataLogEntries[m_currentIndex];
    const QString name = entry.name;
    // The position is built before the fetch so the status names the log that was requested.
    const QString position = QStringLiteral(" (%1/%2)").arg(m_currentIndex + 1).arg(m_dataLogEntries.size());
    m_chartLoaded = false;
    setBusy(true);
    setError(std::nullopt);
    setStatus(QStringLiteral("Loading %1...").arg(name));
    startTransferStatus(name);
    std::optional<QString> failure;
    try {
        // Every failure here, file errors included, gets the generic chart text from describe.
        const SensorInterfacePtr iface = requireGatewayInterface(QString(), QString());
        const QByteArray bytes = co_await fetchFile(iface, dataLogPath(name), name);
        if (!guard)
            co_return;
        const DataLogLayout layout = makeDataLogLayout(parseFieldDefs(entry.channels));
        const bool drawn = co_await drawDataLog(iface, bytes, layout, name, true);
        if (!drawn)
            co_return;
        setStatus(QStringLiteral("Loaded ") + name + position);
        finishTransferStatus();
        m_chartLoaded = true;
    } catch (const std::exception &e) {
        failure = QStringLiteral("Error while loading chart logs: ") + describe(e);
    }
    if (!guard)
        co_return;
    if (failure) {
        showFailure(*failure);
        m_chartLoaded = false;
    }
    setBusy(false);
    // m_chartLoaded is changed directly, so an explicit signal is needed after it.
    emit stateChanged();
}

QCoro::Task<> HistoryPageVm::showNextChartFile()
{
    // Preparing first lets canShowNext and canShowPrevious see the data logs of the current text.
    prepareChartDataEntries();
    if (m_busy || !canShowNext())
        co_return;
    ++m_currentIndex;
    co_await loadCurrentChartFile();
}

QCoro::Task<> HistoryPageVm::showPreviousChartFile()
{
    prepareChartDataEntries();
    if (m_busy || !canShowPrevious())
        co_return;
    --m_currentIndex;
    co_await loadCurrentChartFile();
}

void HistoryPageVm::onViewIndexChanged(int index)
{
    if (index == m_view)
        return;
    m_view = index;
    if (!isDisposed())
        emit stateChanged();
    // The chart loads automatically on the first switch, or after a failed load, and never while
    // another load runs.
    if (index == chart && !m_chartLoaded && !m_busy)
        runDetached(loadCurrentChartFile());
}

void HistoryPageVm::showHistoryText(const QString &text)
{
    takeHistoryText(text);
    prepareChartDataEntries();
}

void HistoryPageVm::addDataLogToChart(const LoadedDataLog &log, qint64 nowMs, std::optional<qint64> currentRuntime)
{
    // Numbers are collected synchronously on the calling thread, without the stop flag.
    updateChartFromNumbers(collectHistoryChartNumbers(log.bytes, log.layout), log.fileName, nowMs, currentRuntime);
    m_chartLoaded = true;
    if (!isDisposed())
        emit stateChanged();
}

void HistoryPageVm::applyChartSettings(const QHash<QString, bool> &visibility, bool showSegmentLabels)
{
    m_showSegmentLabels = showSegmentLabels;
    // The whole visibility map is replaced, not merged with the current one.
    m_seriesVisible = visibility;
    if (!isDisposed())
        emit stateChanged();
}
