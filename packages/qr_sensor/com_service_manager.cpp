/*
 * Keeps at most one live-value worker by numbering each start and stop request in a shared State
 * and letting only the newest request act after its waits. startWorker and stopWorker both
 * increment lastRequest and then run stopAll, which stops and drops workers until none is left. A
 * start that is still the newest afterwards installs its new worker and starts it.
 */
#include "qr_sensor/com_service_manager.h"

#include <utility>

ComServiceManager &ComServiceManager::instance()
{
    static ComServiceManager manager;
    return manager;
}

ComServiceManager::ComServiceManager() : m_state(std::make_shared<State>()) {}

ComServiceManager::~ComServiceManager() = default;

std::shared_ptr<ComServiceWorker> ComServiceManager::worker() const
{
    return m_state->worker;
}

QCoro::Task<bool> ComServiceManager::stopAll(std::shared_ptr<State> state, quint64 request)
{
    // Loops because another call can install a new worker while old->stop() is awaited.
    while (state->worker) {
        const std::shared_ptr<ComServiceWorker> old = state->worker;
        co_await old->stop();
        // The worker is reset only when nobody replaced it during the wait, so a worker that
        // another call installed is not dropped without being stopped.
        if (state->worker == old)
            state->worker.reset();
        // Example: start #3 arrives while #2 waits; lastRequest becomes 3, so #2 returns false and
        // starts nothing.
        if (state->lastRequest != request)
            co_return false;
    }
    co_return state->lastRequest == request;
}

QCoro::Task<> ComServiceManager::startWorker(QObject *context, CommunicationService *comserv,
                                             std::shared_ptr<const SensorInfoModelList> infoModels,
                                             ReferenceTextCallback onReferenceText, StatusCallback onStatus,
                                             TimeoutCallback onTimeout, ValuesCallback onValues,
                                             std::shared_ptr<const SensorValueModelList> valueModels,
                                             LanguageCodeCallback languageCode)
{
    // Built before anything is stopped: bad arguments leave the running worker alone.
    auto next = std::make_shared<ComServiceWorker>(context, comserv, std::move(infoModels),
                                                   std::move(onReferenceText), std::move(onStatus),
                                                   std::move(onTimeout), std::move(onValues), std::move(valueModels),
                                                   std::move(languageCode));
    std::shared_ptr<State> state = m_state;
    const quint64 request = ++state->lastRequest;
    if (!co_await stopAll(state, request))
        co_return;
    state->worker = next;
    co_await next->start();
}

QCoro::Task<> ComServiceManager::stopWorker()
{
    std::shared_ptr<State> state = m_state;
    const quint64 request = ++state->lastRequest;
    co_await stopAll(state, request);
}
