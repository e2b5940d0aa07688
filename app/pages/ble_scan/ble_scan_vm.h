#pragma once

#include "shared/page_view_model.h"

#include "lib_pellix/pellix_records.h"

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class BluetoothService;
class Pellix;

// The signal strength of a gateway, by its rssi in dBm.
enum class SignalLevel { full, two, one, weak, none };
struct SignalLook {
    SignalLevel level;
    QColor color;
};
SignalLook signalLook(int rssi);

// Whether a gateway's name counts as unknown: empty, "unknown" or "<no name>" (trimmed,
// any case).
bool isUnknownGatewayName(const QString &name);
// One advertised value as the row shows it: "<name>: <value>[ <unit>]".
QString advertisedValueText(const Register &value);

// The scanned gateways of the client as rows, in the order they were first seen: those
// with a MAC and either a known name or at least one advertised value.
class GatewayListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        MacRole = Qt::UserRole + 1,
        LocationRole,
        ConnectedRole,
        RssiRole,
        ValuesRole, // QStringList, one text per advertised value
    };
    explicit GatewayListModel(Pellix &client, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Takes the client's current list.
    void refresh();
    std::optional<GateWay> gatewayAt(int row) const;

private:
    Pellix &m_client;
    QList<GateWay> m_rows;
};

// The state and the work of the gateway scan page; no widgets. The page reports whether
// it is shown; the view model scans through the gateway client, watches the Bluetooth
// service while a start is owed, and hands a tapped gateway to the selection callback.
// After dispose() it emits nothing and its running work ends at its next step.
class BleScanVm : public PageViewModel {
    Q_OBJECT
public:
    // Connects to the chosen gateway; completes when the connect has ended.
    using OnSelected = std::function<QCoro::Task<>(GateWay gateway)>;

    BleScanVm(Pellix &client, std::shared_ptr<BluetoothService> service, QObject *parent = nullptr);
    ~BleScanVm() override;

    void setOnSelected(OnSelected onSelected) { m_onSelected = std::move(onSelected); }
    // The page is shown ("mounted"); work that needs the page stops when it is not.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }

    bool isScanning() const { return m_isScanning; }
    bool isStarting() const { return m_isStarting; }
    bool isConnecting() const { return m_isConnecting; }
    bool pendingResume() const { return m_pendingResume; }
    bool bluetoothDisabledPending() const { return m_bluetoothDisabledPending; }
    // Why the last start did not lead to a scan; empty while all is well.
    QString statusText() const { return m_statusText; }
    GatewayListModel *listModel() { return &m_model; }

    // The page's set-up: logger switch, key listeners, key set-up, version log; then the
    // automatic first scan after the current event (the first frame).
    void initialize();
    void tryStartAutoScan();
    QCoro::Task<> startScan();
    QCoro::Task<> stopScan();
    QCoro::Task<> connectToGateway(GateWay gateway);
    // A tap on a row's part ("title", "subtitle", "details"): logged, then the selection
    // for a gateway that is not already connected.
    void tapRow(int row, const QString &part);
    void onLifecycleChanged(Qt::ApplicationState state);
    // The page was left (hidden or closed): the scan stops.
    void leavePage();
    // The description of a gateway in the log lines.
    static QString describe(const GateWay &gateway);

    static constexpr std::chrono::milliseconds scanStartWait{3000};
    static constexpr std::chrono::milliseconds servicePollInterval{2000};
    static constexpr std::chrono::milliseconds diagnosticsInterval{2000};
    static constexpr std::chrono::milliseconds noticeInterval{4000};

signals:
    void changed();
    // A short notice for the user (the disabled Bluetooth service).
    void notice(const QString &text);
    // The gateway was handed to the selection callback.
    void gatewayPicked(const GateWay &gateway);
    // The selection ended authenticated: the page closes.
    void closeRequested();

protected:
    // The page's tear-down: polls, the scan, the key listeners.
    void onDispose() override;

private:
    QCoro::Task<> initializeKeys();
    QCoro::Task<> servicePoll(Requests::Ticket ticket);
    QCoro::Task<> diagnosticsLoop(Requests::Ticket ticket);
    QCoro::Task<> waitForScanIdle();
    QCoro::Task<bool> isBluetoothServiceEnabled(bool logStatus);
    void startServicePoll();
    void stopServicePoll() { m_polls.cancel(), m_pollRunning = false; }
    void startDiagnostics();
    void stopDiagnostics() { m_diagnostics.cancel(), m_diagnosticsRunning = false; }
    void showDisabledNotice();
    void setStatusText(const QString &text);
    void setFlag(bool &flag, bool value);

    void openRun();
    void endRun(const QString &reason);
    QString tag() const;
    QString snapshot() const;
    void logTagged(const QString &text, bool withSnapshot = true);
    void logGatewaySnapshot(const QString &source, bool force);
    // The native-call log around a client call.
    int beginNative(const QString &name, const QString &details = QString());
    void endNative(int number, const QString &name);

    Pellix &m_client;
    std::shared_ptr<BluetoothService> m_service;
    GatewayListModel m_model;
    OnSelected m_onSelected;

    bool m_shown = false;
    bool m_isScanning = false;
    bool m_isStarting = false;
    bool m_isConnecting = false;
    bool m_pendingResume = false;
    bool m_bluetoothDisabledPending = false;
    bool m_definitionAdded = false;
    bool m_autoScanRequested = false;
    bool m_autoScanStarted = false;
    bool m_keySetupStarted = false;
    bool m_privateKeyReceived = false;
    QString m_statusText;
    Qt::ApplicationState m_lifecycle = Qt::ApplicationActive;

    int m_runCounter = 0;
    std::optional<int> m_currentRun;
    QElapsedTimer m_runStart;
    bool m_pollRunning = false;
    Requests m_polls;
    bool m_diagnosticsRunning = false;
    Requests m_diagnostics;
    QElapsedTimer m_lastNotice;
    int m_lastSnapshotCount = -1;
    QString m_lastSnapshotDigest;
    QElapsedTimer m_lastSnapshotTime;
    int m_callCounter = 0;
};
