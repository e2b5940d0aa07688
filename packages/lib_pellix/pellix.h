#pragma once

#include "lib_pellix/pellix_enums.h"
#include "lib_pellix/pellix_modbus.h"
#include "lib_pellix/pellix_records.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class HostMessenger;
class PellixTransport;

// Named callbacks. Two kinds share the keys:
// - addMyListener: one callback per key; a later one under the key replaces the earlier
//   one, and removeMyListener removes whichever callback is there (the pages' kind).
// - listen: a registration of its own, any number per key, that ends when the returned
//   Registration goes (its owner's member or local), so objects that listen to the same
//   key never replace or remove each other's callbacks.
class MyListenable {
public:
    using Listener = std::function<void()>;

    class Registration;

    void addMyListener(const QString &key, Listener callback);
    void removeMyListener(const QString &key);
    [[nodiscard]] Registration listen(const QString &key, Listener callback);
    // Calls the key's callbacks at once: the keyed one, then the registrations in the order
    // they were made. A callback may end registrations; an ended one is not called. Without
    // any logs "No listener found for key: <key>".
    void notifyMyListener(const QString &key);
    bool hasMyListener(const QString &key) const;

private:
    struct Scoped {
        quint64 id;
        QString key;
        Listener callback;
    };
    using ScopedList = std::vector<Scoped>;

    std::map<QString, Listener> m_listeners;
    std::shared_ptr<ScopedList> m_scoped = std::make_shared<ScopedList>();
    quint64 m_nextId = 0;
};

// One callback registered with MyListenable::listen; ends its registration when it goes or
// is reset. Move-only; an empty one (default or moved from) registers nothing.
class MyListenable::Registration {
public:
    Registration() = default;
    Registration(Registration &&other) noexcept;
    Registration &operator=(Registration &&other) noexcept;
    Registration(const Registration &) = delete;
    Registration &operator=(const Registration &) = delete;
    ~Registration() { reset(); }

    void reset();
    bool isActive() const { return !m_list.expired() && m_id != 0; }

private:
    friend class MyListenable;
    Registration(std::weak_ptr<ScopedList> list, quint64 id) : m_list(std::move(list)), m_id(id) {}

    std::weak_ptr<ScopedList> m_list;
    quint64 m_id = 0;
};

using PellixListener = MyListenable::Registration;

// The application's end of the gateway channels: it sends commands on "pellix/command"
// and keeps one picture of the gateway world from the events on "pellix/event" (gateway
// list, device, TLS and password state, connected MAC, key and certificate, file transfer).
// Users learn of changes through the named callbacks of MyListenable and, for the gateway
// list, the signal gatewaysChanged. One client per process, created at first use, never
// destroyed; UI thread only. Events are handled one at a time, each to its end.
class Pellix : public QObject, public MyListenable {
    Q_OBJECT
public:
    static Pellix &instance();

    // The client's own version, answered for the name "lib_pellix" without a command.
    static constexpr const char *clientVersion = "3.3.0.0";
    // The maker's Bluetooth company identifier, the advertising filter of a scan.
    static constexpr int makerCompanyId = 0x0A5E;

    // Connects the client to the channels of the plug-in host (start-up).
    void attachMessenger(HostMessenger *messenger);
    // Connects the client to another channel pair. A new plug-in connection starts a new
    // picture: every state goes back to its value at creation and pending requests are
    // dropped. Listeners stay registered.
    void useTransport(std::shared_ptr<PellixTransport> transport);

    // How long a Modbus request waits for its answer after the plug-in's reply (3.5 s).
    static std::chrono::milliseconds requestTimeLimit();
    static void setRequestTimeLimit(std::chrono::milliseconds limit);

    // --- State (read by the users; written by the client)
    PellixDeviceState deviceStatus() const { return m_deviceStatus; }
    const QString &statusMac() const { return m_statusMac; }
    const QString &stateString() const { return m_stateString; }
    const QString &connectedMac() const { return m_connectedMac; }
    const QByteArray &keyBin() const { return m_keyBin; }
    const QByteArray &certBin() const { return m_certBin; }
    RemotePasswordState remoteState() const { return m_remoteState; }
    PasswordAuthStatus authStatus() const { return m_authStatus; }
    bool isSecureConnection() const { return m_isSecureConnection; }
    TlsStatus tlsStatus() const { return m_tlsStatus; }
    const QString &statusString() const { return m_statusString; }
    int errorCode() const { return m_errorCode; }
    const QString &errorString() const { return m_errorString; }
    // Why the gateway library ended the last link: the error it reported right before the
    // disconnection (onError, then onDisconnected with nothing but log lines between), as
    // its text ("error <code>" without one); empty when it gave none. Cleared when a link
    // comes up.
    const QString &disconnectReason() const { return m_disconnectReason; }
    const FileTransferStatus &fileTransferStatus() const { return m_fileTransferStatus; }
    const FileOpStatus &fileOpStatus() const { return m_fileOpStatus; }
    const FileAnnounceInfo &fileAnnounceInfo() const { return m_fileAnnounceInfo; }
    // Scanned gateways by MAC, in the order they were first seen.
    const QList<QString> &gatewayOrder() const { return m_gatewayOrder; }
    const QMap<QString, GateWay> &gateways() const { return m_gateways; }
    // The scan page starts each scan with an empty list.
    void clearGateways();
    int pendingRequestCount() const { return static_cast<int>(m_pendingRequests.size()); }

    // --- Commands
    QCoro::Task<bool> startScan();
    QCoro::Task<> stopScan();
    QCoro::Task<> setMfcIdFilter();
    QCoro::Task<> addConfig(QString config);
    QCoro::Task<bool> connect(QString macAddress);
    QCoro::Task<> disconnect();
    QCoro::Task<bool> sendPassword(QString password);
    QCoro::Task<bool> setPassword(QString oldPassword, QString newPassword);
    QCoro::Task<bool> requestPrivateKey();
    QCoro::Task<bool> switchLibLogger();
    // While the returned token lives, every occurrence of these texts in the gateway
    // library's forwarded log lines and errors is replaced by "***" before the text is
    // logged or kept (a password change switches the forwarding on around its command).
    [[nodiscard]] std::shared_ptr<const QStringList> maskInLibraryLog(QStringList secrets);
    QCoro::Task<> showVersions();
    QCoro::Task<QString> getLibraryVersionString(QString name);
    // Whether the gateway library reports the link as secure (TLS session established);
    // false when the call fails.
    QCoro::Task<bool> isSecureConnectionEstablished();

    // Sends the request and waits for its answer: noError, timeout (no answer within the
    // time limit after the plug-in's reply) or unknownError (not sent); an exception answer
    // or an answer that does not match gives its value, marked refused. Never raises.
    QCoro::Task<PellixModbusResult> sendModbusRequest(std::shared_ptr<PellixModbusRequest> request);

    QCoro::Task<bool> sendFile(QString fileName, QByteArray data);
    QCoro::Task<bool> requestFile(QString fileUrl);
    // Accepts the announced file; the answer to the gateway goes out without waiting.
    void setFileAnnounceResponse();
    QCoro::Task<bool> _setFileTransferResponse();
    QCoro::Task<bool> cancelFileTransfer();

signals:
    // Once per gateway entry of each device-list event.
    void gatewaysChanged();
    // After every notification of "deviceStatus", for waits on a state.
    void deviceStatusChanged();

private:
    Pellix();
    ~Pellix() override;

    void resetState();
    void setDeviceStatus(PellixDeviceState state);
    void _methodCallHandler(const QString &name, const QVariant &arguments);
    // Hands an event to its handler by name; a handler raises on a field it cannot read.
    void handleEvent(const QString &name, const QVariantMap &fields);
    void onDeviceList(const QVariantMap &fields);
    void onConnected(const QVariantMap &fields);
    void onDisconnected(const QVariantMap &fields);
    void onError(const QVariantMap &fields);
    void onStatus(const QVariantMap &fields);
    void onModbusResponse(const QVariantMap &fields);
    void onModbusResponseJson(const QVariantMap &fields);
    void onFileTransferStatus(const QVariantMap &fields);
    void onFileAnnounce(const QVariantMap &fields);
    void onFileData(const QVariantMap &fields);
    void onFileStatus(const QVariantMap &fields);
    void onPrivateKeyGenerated(const QVariantMap &fields);
    void onCertificateGenerated(const QVariantMap &fields);
    void onPasswordRequest(const QVariantMap &fields);
    void onPasswordResponse(const QVariantMap &fields);
    void onTlsStatus(const QVariantMap &fields);
    void onConfigRemoteInfoReceived(const QVariantMap &fields);
    void onMessageCallback(const QVariantMap &fields);

    // The text with the secrets of the living maskInLibraryLog tokens replaced by "***".
    QString masked(QString text);
    // One command; raises what the transport raises.
    QCoro::Task<QVariant> call(QString method, QVariant arguments = QVariant());
    // A command whose text reply is compared with "Error".
    QCoro::Task<bool> textCommand(QString method, QVariant arguments, QString failureText, QString operation);

    std::shared_ptr<PellixTransport> m_transport;

    PellixDeviceState m_deviceStatus = PellixDeviceState::idle;
    QString m_statusMac;
    QString m_stateString;
    QString m_connectedMac;
    QByteArray m_keyBin;
    QByteArray m_certBin;
    RemotePasswordState m_remoteState = RemotePasswordState::unknown;
    PasswordAuthStatus m_authStatus = PasswordAuthStatus::invalid;
    bool m_isSecureConnection = false;
    TlsStatus m_tlsStatus = TlsStatus::error;
    QString m_statusString;
    int m_errorCode = 0;
    QString m_errorString;
    // The library's last error while no other event has come since (see disconnectReason).
    QString m_pendingError;
    QString m_disconnectReason;
    FileTransferStatus m_fileTransferStatus;
    FileOpStatus m_fileOpStatus;
    FileAnnounceInfo m_fileAnnounceInfo;
    QList<QString> m_gatewayOrder;
    QMap<QString, GateWay> m_gateways;
    std::vector<std::weak_ptr<const QStringList>> m_logMasks;
    std::map<qint64, std::shared_ptr<PellixModbusRequest>> m_pendingRequests;
    // Counts the gateway's file-transfer events, so a command's reply that arrives after
    // them does not overwrite the state they reported.
    quint64 m_transferEvents = 0;
};
