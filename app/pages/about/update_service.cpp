#include "pages/about/update_service.h"

#include "constants/constants.h"
#include "pages/about/version_info.h"

#include "global_logger/global_logger.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_utils/one_shot.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>
#include <cmath>
#include <memory>

QCoro::Task<std::optional<bool>> UpdateService::isSoftwareUpdateAvailable()
{
    try {
        // The reply emits finished() from inside its own handlers (the answer delivered from
        // the network thread, its transfer timer), and both objects are freed when this
        // frame ends. waitForSignal resumes from the event loop, after that emission has
        // returned, so nothing runs on into a freed reply or timer.
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(constants::sSoftwareUpdateURI())};
        // The time-out follows the time base of the fixed waits (shortened in tests).
        const int timeoutMs = std::max(1, int(std::lround(requestTimeoutMs * delayScale())));
        request.setTransferTimeout(timeoutMs);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        // The transfer time-out ends the reply; the longer limit only guards against a
        // reply that never finishes.
        if (!co_await waitForSignal(reply.get(), &QNetworkReply::finished, std::chrono::milliseconds(2 * timeoutMs)))
            throw Exception(QStringLiteral("The download server did not answer."));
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
        // The file keeps only the message: the reason goes into it, or the line says nothing.
        GlobalLogger::error(QStringLiteral("Online software update error: ") + errorText(e), errorText(e));
    }
    co_return std::nullopt;
}
