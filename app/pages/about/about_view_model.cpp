#include "pages/about/about_view_model.h"

#include "pages/about/update_service.h"

#include "global_logger/global_logger.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"

#include <QCoreApplication>

AboutViewModel::AboutViewModel(QObject *parent) : QObject(parent) {}

AboutViewModel::~AboutViewModel()
{
    dispose();
}

void AboutViewModel::start()
{
    runDetached(readVersion());
    runDetached(checkForUpdate());
}

void AboutViewModel::dispose()
{
    *m_alive = false;
}

QCoro::Task<> AboutViewModel::readVersion()
{
    if (!*m_alive)
        co_return;
    m_appVersion = QCoreApplication::applicationVersion();
    emit changed();
}

QCoro::Task<> AboutViewModel::checkForUpdate()
{
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<bool> answer;
    bool failed = false;
    try {
        answer = co_await UpdateService::isSoftwareUpdateAvailable();
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("Update check failed: ") + errorText(e));
        failed = true;
    }
    if (!*alive)
        co_return;
    if (failed || !answer) {
        m_failed = true;
    } else {
        m_answered = true;
        m_available = *answer;
    }
    emit changed();
}
