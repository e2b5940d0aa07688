#include "pages/about/update_service.h"

#include "constants/constants.h"
#include "pages/about/version_info.h"

#include "global_logger/global_logger.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoro/QCoroNetworkReply>

#include <cmath>
#include <memory>

QCoro::Task<std::optional<bool>> UpdateService::isSoftwareUpdateAvailable()
{
    try {
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(constants::sSoftwareUpdateURI())};
        // The time-out follows the time base of the fixed waits (shortened in tests).
        request.setTransferTimeout(std::max(1, int(std::lround(requestTimeoutMs * delayScale()))));
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        co_await reply.get();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError && status == 0)
            throw Exception(reply->errorString());
        if (status != 200) {
            GlobalLogger::info(QStringLiteral("Online software update check failed: %1").arg(status));
            co_return std::nullopt;
        }
        const QString offered = parseOfferedVersion(reply->readAll());
        co_return offered != QCoreApplication::applicationVersion();
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("Online software update error: "), errorText(e));
    }
    co_return std::nullopt;
}
