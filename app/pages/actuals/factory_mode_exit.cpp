#include "pages/actuals/factory_mode_exit.h"

#include "global_logger/global_logger.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

bool g_pending = false;

QCoro::Task<> leaveThenQuit(SensorInterfacePtr iface, std::shared_ptr<bool> done, QPointer<QEventLoop> loop)
{
    co_await FactoryModeExit::leave(std::move(iface));
    *done = true;
    if (loop)
        loop->quit();
}

} // namespace

QCoro::Task<> FactoryModeExit::leave(SensorInterfacePtr iface)
{
    if (!iface)
        co_return;
    // Pending only once it is known not to have arrived, so that a quit still under
    // way is not sent a second time by the next tab.
    bool arrived = false;
    try {
        co_await iface->quitFactoryMode();
        // The sensor may not answer the guarded write although the link is up; only
        // a link that is down keeps the exit pending.
        arrived = co_await iface->isConnected();
    } catch (const std::exception &e) {
        GlobalLogger::warn(QStringLiteral("Factory mode could not be left: ") + errorText(e));
    }
    g_pending = !arrived;
}

QCoro::Task<> FactoryModeExit::leavePending(SensorInterfacePtr iface)
{
    if (!g_pending || !iface)
        co_return;
    GlobalLogger::info(QStringLiteral("Leaving the factory mode left on by a lost connection."));
    co_await leave(std::move(iface));
}

bool FactoryModeExit::isPending()
{
    return g_pending;
}

void FactoryModeExit::setPending(bool pending)
{
    g_pending = pending;
}

void FactoryModeExit::leaveBeforeExit(SensorInterfacePtr iface, std::chrono::milliseconds limit)
{
    if (!iface)
        return;
    QEventLoop loop;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    auto done = std::make_shared<bool>(false);
    runDetached(leaveThenQuit(std::move(iface), done, QPointer<QEventLoop>(&loop)));
    if (!*done)
        loop.exec();
}
