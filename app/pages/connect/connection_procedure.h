#pragma once

#include "models/set/serial_settings.h"

#include "connection/connection_params.h"
#include "connection/protocol_type.h"
#include "sensor_config/sensor_type.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class ComServiceManager;
class CommunicationService;
class ConfigManager;
class ConnectUi;
class QrSensor;
class SettingsModel;

// What the Connect page hands to one run of the procedure besides the settings.
struct ConnectRequest {
    bool withoutValidation = false; // "Connection Without Validation"
    bool useServiceAdapter = false;
    QString macFieldText;           // the read-only MAC field of the page
};

// How a run ended.
struct ConnectOutcome {
    enum class Kind {
        connected,  // stable link, identified sensor, definitions loaded
        failed,     // a failure dialog was shown (or would have been, page gone)
        notStarted, // invalid MAC or the page was gone: nothing connected
    };
    Kind kind = Kind::notStarted;
    QString title; // of the failure dialog
    QString text;
    std::uint32_t codeSignature = 0;
    DeviceFamilyEnum family = DeviceFamilyEnum::unknown;
    QString definitionPath;
    bool switched = false; // the family interface took over the open Modbus client

    bool isConnected() const { return kind == Kind::connected; }
};

// The connection procedure of the Connect page: turns the connection settings into
// a connected, identified sensor. connectWithLoading is the frame (MAC check, port
// sync, saving, busy dialog, stopping the live-value worker), connectToSensor the
// procedure itself: first selection with an unknown family, init and connect, the
// code signature (through the sensor module for main units), the brand check, the
// definitions, the family, the interface definition of the protocol, the switch to
// the family's interface on the same link, QrSensor, and the stability wait.
//
// Every failure ends in a dialog that says what failed and leaves the link closed.
// UI thread only; the object may go away while a run waits (the run then ends).
class ConnectionProcedure : public QObject {
    Q_OBJECT
public:
    using Delay = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    using StopWorker = std::function<QCoro::Task<>()>;

    // `catalogue` takes the brand check and the sensor's definitions; `workers` is the
    // live-value worker's manager, stopped before any device traffic.
    ConnectionProcedure(SettingsModel &settings, CommunicationService &service, QrSensor &sensor, ConnectUi &ui,
                        ConfigManager &catalogue, ComServiceManager &workers, QObject *parent = nullptr);
    ~ConnectionProcedure() override;

    // The fixed waits (1 s before connecting, 3 s adapter pause, 200 ms stability
    // polls); the shortenable delay() unless a test records them.
    void setDelay(Delay delay) { m_delay = std::move(delay); }
    // Stops the live-value worker before any device traffic; the given manager's
    // stopWorker unless replaced.
    void setStopWorker(StopWorker stopWorker) { m_stopWorker = std::move(stopWorker); }
    // Frame step for Modbus RTU: brings the chosen COM port in line with the
    // detected ones. Answers a failure text when the chosen port is gone.
    void setPortSync(std::function<std::optional<QString>()> sync) { m_portSync = std::move(sync); }
    // Base folder of the definition files; ProjectDefs::pathLocalAppDataWin() unless set.
    void setDefinitionBase(std::optional<QString> base) { m_base = std::move(base); }

    // HOOK(gateway callbacks): installs the password provider, the password-persist
    // callback and the user-PIN providers on the service right after the first
    // Bluetooth selection (setBluetoothPasswordProvider,
    // setBluetoothPasswordPersistCallback, setBluetoothUserPinSetupProviders, in
    // this order). The Connect page installs BluetoothAuthCallbacks here; without
    // an installer the gateway interface runs without them.
    void setBluetoothCallbacksInstaller(std::function<void(CommunicationService &)> installer)
    {
        m_installBluetoothCallbacks = std::move(installer);
    }

    QCoro::Task<ConnectOutcome> connectWithLoading(ConnectRequest request);

    // "AA:BB:CC:DD:EE:FF" or "aa-bb-..": six hex pairs, one separator throughout.
    static bool isValidMacAddress(const QString &text);
    // Main units report their own signature; the sensor module's sits elsewhere.
    // Also recognised with the two 16-bit halves exchanged.
    static bool isMainUnitSignature(std::uint32_t signature);
    // The parameters of the first selection for the settings (word order ABCD).
    // Throws Exception with the dialog text when the port or unit id is no number.
    static ConnectionParamsPtr buildParams(const SettingsModel &settings, bool useServiceAdapter);
    static ProtocolType protocolTypeOf(InterfaceProtoEnum protocol);

signals:
    // A stable link to an identified sensor. The main window moves to the Actuals
    // page unless the connection was made without validation.
    void sensorConnected(bool withoutValidation);

private:
    struct Failure {
        QString title;
        QString text;
        bool loadingFirst = false; // close the busy dialog before the dialog
    };

    QCoro::Task<std::optional<Failure>> connectToSensor(ConnectRequest request, ConnectOutcome *outcome);
    QCoro::Task<bool> initAndConnect(bool withoutValidation);
    QCoro::Task<bool> waitUntilConnected();
    QCoro::Task<> closeLink();

    SettingsModel &m_settings;
    CommunicationService &m_service;
    QrSensor &m_sensor;
    ConnectUi &m_ui;
    ConfigManager &m_catalogue;
    Delay m_delay;
    StopWorker m_stopWorker;
    std::function<std::optional<QString>()> m_portSync;
    std::function<void(CommunicationService &)> m_installBluetoothCallbacks;
    std::optional<std::optional<QString>> m_base;
};
