/*
 * Fills AboutViewModel's state from two detached coroutines that onStart starts together. Each
 * publishes through changed only while the model is still alive.
 */
#include "pages/about/about_view_model.h"

#include "pages/about/update_service.h"

#include "global_logger/global_logger.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"

#include <QCoreApplication>

AboutViewModel::AboutViewModel(QObject *parent) : PageViewModel(parent) {}

void AboutViewModel::onStart()
{
    runDetached(readVersion());
    runDetached(checkForUpdate());
}

QCoro::Task<> AboutViewModel::readVersion()
{
    if (isDisposed())
        co_return;
    m_appVersion = QCoreApplication::applicationVersion();
    emit changed();
}

QCoro::Task<> AboutViewModel::checkForUpdate()
{
    // Taken before the await so that a dispose during the network wait is noticed afterwards. A
    // missing answer and an exception both end as failed rather than answered.
    const Guard guard = this->guard();
    std::optional<bool> answer;
    bool failed = false;
    try {
        answer = co_await UpdateService::isSoftwareUpdateAvailable();
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("Update check failed: ") + errorText(e));
        failed = true;
    }
    if (!guard)
        co_return;
    if (failed || !answer) {
        m_failed = true;
    } else {
        m_answered = true;
        m_available = *answer;
    }
    emit changed();
}
