#pragma once

#include "qr_sensor/sensor_info_model.h"
#include "qr_sensor/sensor_value_model.h"
#include "qr_utils/one_shot.h"
#include "sensor_config/parameter_config.h"
#include "sensor_config/sensor_error_catalog.h"
#include "sensor_interface/para_value.h"
#include "sensor_interface/sensor_interface.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CommunicationService;

// Which list a ValueUpdate belongs to.
enum class ValueUpdateType {
    sensorValue = 0, // the page's value models
    deviceInfo = 1,  // the device-information models
};

// One reading for the page.
struct ValueUpdate {
    ValueUpdateType type = ValueUpdateType::sensorValue;
    Parameter parameter;
    int index = 0; // position of the model in its list
    // What getPara answered (for enumerated device information: the option's label);
    // none when the read gave nothing or the link was down.
    std::optional<ParaValue> value;
};

enum class SensorStatusSeverity { ok, warning, error };

// The decoded status word for the page.
struct SensorStatusUpdate {
    QStringList warnings;
    QStringList errors;
    bool decoded = false; // the word was decoded through the status catalogue

    // error when there is an error text, else warning when there is a warning text, else ok.
    SensorStatusSeverity severity() const;
    // No messages, not decoded: links without a status word, and unreadable words.
    static SensorStatusUpdate empty() { return {}; }

    bool operator==(const SensorStatusUpdate &) const = default;
};

using ValuesCallback = std::function<void(QList<ValueUpdate> updates)>;
using ReferenceTextCallback = std::function<void(QString text)>;
using StatusCallback = std::function<void(SensorStatusUpdate status)>;
using TimeoutCallback = std::function<void()>;
// The UI language for the status texts ("en", "de"), asked at every decode so that a
// language change applies from the next cycle.
using LanguageCodeCallback = std::function<QString()>;

// Keeps the values of one value page current. After start it reads the device
// information once and then, every second, the selected unit variant of every
// visible value (2 ms between reads); for RQ-family links also the reference
// conditions and the status word. Everything it learns goes to the page through
// the four callbacks; it never writes a model. It stops on stop(), when the link
// keeps timing out, and when the page (the context object) is destroyed.
//
// No thread: the device-information pass and the loop are coroutines on the UI
// thread that interleave with the pages at their waits. The worker is owned by a
// shared_ptr; each coroutine keeps it alive until it ends.
//
// Callbacks are called on the UI thread, only while the worker runs and its context
// lives: a stopped, replaced or orphaned worker never calls back. The
// CommunicationService must outlive the worker (the application's one lives until exit).
//
// The pass and the loop share one connect: while one of them connects a link that is
// down, the other waits for that connect instead of starting a second one.
class ComServiceWorker : public std::enable_shared_from_this<ComServiceWorker> {
public:
    // Every argument is required; a missing one raises Exception.
    ComServiceWorker(QObject *context, CommunicationService *comserv,
                     std::shared_ptr<const SensorInfoModelList> infoModels, ReferenceTextCallback onReferenceText,
                     StatusCallback onStatus, TimeoutCallback onTimeout, ValuesCallback onValues,
                     std::shared_ptr<const SensorValueModelList> valueModels, LanguageCodeCallback languageCode);
    ~ComServiceWorker();

    ComServiceWorker(const ComServiceWorker &) = delete;
    ComServiceWorker &operator=(const ComServiceWorker &) = delete;

    // Starts the device-information pass and the loop without waiting for them and
    // returns 1 ms later. A running worker only logs.
    QCoro::Task<> start();
    // Ends the run and waits until the loop has ended: a read in progress finishes,
    // the rest of the cycle is dropped and nothing more is called back. A running
    // 1-second pause is waited out.
    QCoro::Task<> stop();

    bool isRunning() const { return m_isRunning; }
    bool timeoutNotified() const { return m_timeoutNotified; }
    // True once the loop has ended (false before start).
    bool isLoopDone() const { return m_loopDone && m_loopDone->isDone(); }

    // The UI language for the status texts: the caller's language code in lower case;
    // "en" when it is empty or asking for it fails.
    QString _getSelectedLanguageCode() const;
    // The messages of the word in catalogue order: warnings to `warnings`, every other
    // severity to `errors`; decoded is true. Errors of the catalogue reach the caller.
    static SensorStatusUpdate _decodeStatusFromCatalog(const SensorErrorCatalog &catalog, quint64 word,
                                                       const QString &language);
    // "<gas>, <pressure, 2 decimals> mbar, <temperature, 0 decimals> <unit label>", or
    // the empty text when a part is missing (no gas answer, a reference value not a
    // number, a unit unreadable). The pressure unit only has to be readable: the
    // pressure is always in mbar. A temperature unit outside the unit table raises Exception.
    static QString _referenceText(const std::optional<QString> &gas, double pressure, double temperature,
                                  std::optional<qint64> pressureUnit, std::optional<qint64> temperatureUnit);

    // How long stop() waits for the loop before it gives up with an error log.
    static constexpr std::chrono::milliseconds loopWaitLimit{30000};

private:
    // Connects the selected sensor when it is not connected; whether it is now.
    QCoro::Task<bool> _ensureConnected();
    QCoro::Task<> _loadDeviceInfo();
    QCoro::Task<> _runLoop();
    QCoro::Task<> _runCycle();
    QCoro::Task<> _readRqState(SensorInterfacePtr iface);
    QCoro::Task<std::optional<ParaValue>> _getParaWithTimeoutCheck(SensorInterfacePtr iface, Parameter parameter);
    QCoro::Task<std::optional<ParaValue>> _getParaByIdWithTimeoutCheck(SensorInterfacePtr iface, QString id);
    // Raises the time-out marker when `iface` reports a run of time-outs.
    void _checkTimeoutDetected(const SensorInterface &iface);
    QCoro::Task<> _waitForLoop(OneShot<bool> done);

    // Whether the run goes on: running and the page still there. A page that has
    // gone ends the run here.
    bool keepGoing();

    QPointer<QObject> m_context;
    CommunicationService *m_comserv;
    std::shared_ptr<const SensorValueModelList> m_valueModels;
    std::shared_ptr<const SensorInfoModelList> m_infoModels;
    ValuesCallback m_onValues;
    ReferenceTextCallback m_onReferenceText;
    StatusCallback m_onStatus;
    TimeoutCallback m_onTimeout;
    LanguageCodeCallback m_languageCode;
    bool m_isRunning = false;
    bool m_timeoutNotified = false;
    std::optional<OneShot<bool>> m_loopDone;
    // The outcome of the connect in progress, while one runs.
    std::optional<OneShot<bool>> m_connecting;
    // The readings of the current cycle; one list serves all cycles.
    QList<ValueUpdate> m_updates;
};
