#pragma once

#include "qr_sensor/com_service_worker.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <memory>

class CommunicationService;

// Owns the one live-value worker of the application, so that opening another value
// page replaces the running worker instead of adding a second one.
class ComServiceManager {
public:
    // The process-wide manager, created at first use.
    static ComServiceManager &instance();

    ComServiceManager();
    ~ComServiceManager();
    ComServiceManager(const ComServiceManager &) = delete;
    ComServiceManager &operator=(const ComServiceManager &) = delete;

    // The current worker, or null.
    std::shared_ptr<ComServiceWorker> worker() const;

    // Stops the current worker and waits until its loop has ended, then creates a
    // worker with these arguments and starts it. `context` is the page: the worker
    // calls back only while it lives. When another startWorker or stopWorker is
    // called while this one waits, the later call wins and this one starts nothing.
    // `languageCode` answers the UI language for the status texts (the page passes the
    // settings' language); it is asked at every decode.
    QCoro::Task<> startWorker(QObject *context, CommunicationService *comserv,
                              std::shared_ptr<const SensorInfoModelList> infoModels,
                              ReferenceTextCallback onReferenceText, StatusCallback onStatus,
                              TimeoutCallback onTimeout, ValuesCallback onValues,
                              std::shared_ptr<const SensorValueModelList> valueModels,
                              LanguageCodeCallback languageCode);
    // Stops the current worker, waits until its loop has ended and drops it.
    QCoro::Task<> stopWorker();

private:
    struct State {
        std::shared_ptr<ComServiceWorker> worker;
        quint64 lastRequest = 0; // numbers the start and stop calls; the newest one wins
    };

    // Stops and drops workers until none is left or a newer request came in; true
    // when `request` is still the newest.
    static QCoro::Task<bool> stopAll(std::shared_ptr<State> state, quint64 request);

    // Coroutines use only this state after their waits, never `this`.
    std::shared_ptr<State> m_state;
};
