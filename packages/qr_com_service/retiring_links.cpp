#include "qr_com_service/retiring_links.h"

#include "global_logger/global_logger.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <cmath>

QCoro::Task<> disconnectReplaced(std::shared_ptr<RetiringLinks> links, SensorInterfacePtr replaced)
{
    try {
        co_await replaced->disconnect();
    } catch (const std::exception &e) {
        GlobalLogger::warn(QStringLiteral("Disconnect of the replaced interface failed: ") + errorText(e));
    }
    replaced.reset();
    links->finishOne();
}

void RetiringLinks::retire(SensorInterfacePtr replaced)
{
    if (!replaced)
        return;
    ++m_running;
    // The task holds the interface and this object until the disconnect has ended.
    runDetached(disconnectReplaced(shared_from_this(), std::move(replaced)));
}

void RetiringLinks::finishOne()
{
    if (m_running > 0 && --m_running == 0)
        emit idle();
}

QCoro::Task<> RetiringLinks::waitIdle(std::chrono::milliseconds limit)
{
    // Callers hold this object by a shared pointer for the whole wait. The limit
    // follows the time base of delay(), like every fixed wait.
    const auto scaled = std::chrono::milliseconds(
        std::max<long long>(1, std::llround(static_cast<double>(limit.count()) * delayScale())));
    while (m_running > 0) {
        const auto signalled = co_await qCoro(this, &RetiringLinks::idle, scaled);
        if (!signalled) {
            GlobalLogger::warn(QStringLiteral("A replaced interface is still disconnecting; going on"));
            co_return;
        }
    }
}
