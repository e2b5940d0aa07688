#pragma once

#include "pages/connect/connection_procedure.h"

#include "models/set/serial_settings.h"
#include "shared/page_view_model.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class CommunicationService;
class ConnectUi;
class QrSensor;
class QTimer;
class SerialPortEnumerator;
class SettingsModel;

// The state of the Connect page without widgets: the protocol and the fields of
// each link (kept in SettingsModel: edits stored at once, drop-downs and check
// boxes also saved), the serial ports (listed every 2 s), the two page options,
// the link status, and Connect / Disconnect with the connection procedure.
//
// Connect is refused while a connect runs; a disconnect still in progress is
// awaited before a new connect starts. A port that vanishes while chosen stays
// chosen and is reported as missing; it is never swapped for another port behind
// the user's back. UI thread only.
class SearchDeviceVm : public PageViewModel {
    Q_OBJECT
public:
    // One entry of the COM-port drop-down; `missing` for the chosen port that vanished.
    struct PortItem {
        QString name;
        bool missing = false;
    };

    SearchDeviceVm(SettingsModel &settings, CommunicationService &service, QrSensor &sensor, ConnectUi &ui,
                   ConfigManager &catalogue, ComServiceManager &workers, std::unique_ptr<SerialPortEnumerator> ports,
                   QObject *parent = nullptr);
    ~SearchDeviceVm() override;

    SettingsModel &settings() const { return m_settings; }
    ConnectionProcedure &procedure() const { return *m_procedure; }

    InterfaceProtoEnum protocol() const;
    bool withoutValidation() const { return m_withoutValidation; }
    bool useServiceAdapter() const { return m_useServiceAdapter; }
    bool comPortsAvailable() const { return m_comPortsAvailable; }
    // The ports of the last listing, sorted; the vanished chosen port last.
    QList<PortItem> portItems() const;
    QString missingPort() const { return m_missingPort; }
    bool isConnected() const { return m_connected; }
    bool isBusy() const { return m_busy; }
    // Connect is possible: not busy, and Modbus RTU only with a port.
    bool canConnect() const;
    std::optional<ConnectOutcome> lastOutcome() const { return m_lastOutcome; }

    // Option lists of the Modbus RTU drop-downs.
    static QList<SerialChoice> baudRateChoices();
    static QList<SerialChoice> parityChoices();
    static QList<SerialChoice> stopBitsChoices();
    static QList<SerialChoice> dataBitsChoices();

    void setProtocol(InterfaceProtoEnum protocol);
    void setIpAddress(const QString &text);
    void setPort(const QString &text);
    void setUnitId(const QString &text);
    void chooseComPort(const QString &name);
    void chooseBaudRate(const QString &label);
    void chooseParity(int value);
    void chooseStopBits(int value);
    void chooseDataBits(int value);
    void setUseServiceAdapter(bool on);
    void setWithoutValidation(bool on);
    // The Ethernet search's pick: its IP address becomes the Modbus TCP address.
    void selectEthernetDevice(const QString &ipAddress);
    // The gateway scan's pick: stored, then connected at once.
    QCoro::Task<ConnectOutcome> selectGateway(QString mac, QString location, QString name, int advValues);

    // One listing of the serial ports (the poll calls it every 2 s).
    void refreshPorts();
    // A stored port that was never among the listed ones is replaced by the first
    // listed port (logged and saved). True when it was replaced.
    bool syncSelectedComPortWithAvailablePorts();

    // Connect button: runs the procedure unless one runs or connecting is not possible.
    void connectSensor();
    // The same, awaitable (tests, the main window's connect action).
    QCoro::Task<ConnectOutcome> runConnect();
    // Disconnect button: closes the link when one is open (not awaited).
    void disconnectSensor();
    // Asks the service whether the link is up and updates isConnected().
    QCoro::Task<> refreshStatus();

signals:
    // Anything the page shows has changed.
    void changed();
    void busyChanged(bool busy);
    void connectedChanged(bool connected);
    // A stable link to an identified sensor (see ConnectionProcedure).
    void sensorConnected(bool withoutValidation);

protected:
    // Starts the 2 s port poll and the 1 s status poll (first pass at once).
    void onStart() override;

private:
    void save();
    void setBusy(bool busy);
    void notify();
    void listPortsForSerialLink();
    QCoro::Task<> runDisconnect();
    std::optional<QString> portSyncBeforeConnect();

    SettingsModel &m_settings;
    CommunicationService &m_service;
    ConnectUi &m_ui;
    std::unique_ptr<SerialPortEnumerator> m_enumerator;
    ConnectionProcedure *m_procedure;
    QTimer *m_portTimer;
    QTimer *m_statusTimer;

    bool m_withoutValidation = false;
    bool m_useServiceAdapter = false;
    bool m_comPortsAvailable = false;
    bool m_portsListed = false;
    bool m_portsAsked = false;
    QStringList m_ports;
    QString m_missingPort;
    bool m_connected = false;
    bool m_busy = false;
    bool m_statusPollRunning = false;
    std::optional<QCoro::Task<>> m_pendingDisconnect;
    std::optional<ConnectOutcome> m_lastOutcome;
};
